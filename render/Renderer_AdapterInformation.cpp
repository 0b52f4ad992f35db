/*
 * Queries display 0 and the window system for what they offer, switches a window in and out of
 * full screen, and keeps a record of the rendering contexts in being. An Adapter reads the display
 * modes first, then opens a short-lived dummy context, because extensions and pixel format
 * attributes can be read only while a context is current. Full-screen requests go through the mode
 * table, which turns a wish into an offered mode before SDL sees it. Textures hold a context's
 * ContextLife record, which outlives the context and tells them whether their GL names still mean
 * anything. The adapter and the list of live contexts are plain globals without ownership.
 */
#include "render/Renderer_AdapterInformation.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>

#include "core/PAL_ThreadManager.h"
#include "core/PAL_Window.h"
#include "render/Internal_GLEntryPoints.h"
#include "render/Renderer_Diagnostics.h"

namespace Renderer {

namespace {
// Does not own the adapter: SmartPtrs keep it alive, and its destructor clears this pointer.
Adapter* g_adapter = nullptr;
int g_handleCount = 0;

// Colour bits as the desktop reports them: a 24-bit colour in a 32-bit pixel counts as 32.
int32_t ColorBitsOf(uint32_t format) { return static_cast<int32_t>(SDL_BYTESPERPIXEL(format)) * 8; }

// The display queries need the video subsystem; it is reference counted by SDL.
void StartVideo(const char* enclosingFunction)
{
    PAL::PrepareWin32Check("SDL_InitSubSystem", enclosingFunction, __LINE__, __FILE__);
    bool failed = SDL_InitSubSystem(SDL_INIT_VIDEO) != 0;
    // The error text is read only after a failure, since SDL does not clear an old message when a
    // call succeeds.
    PAL::CheckWin32Result(failed, failed ? SDL_GetError() : nullptr);
}
} // namespace

// ---- display modes ----

void DisplayModes::Fill()
{
    std::vector<DisplayMode> modes;
    // A negative count signals an error; the loop then does not run and an empty list replaces the
    // old one. If reading a mode fails further on, the modes read up to there are kept.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            break;
        // Drivers without real modes report an empty one; it is nothing to switch to.
        if (mode.w <= 0 || mode.h <= 0)
            continue;
        modes.push_back({mode.w, mode.h, ColorBitsOf(mode.format), mode.refresh_rate});
    }
    SetModes(modes);
}

// The one way in for a mode list: the table is derived from m_modes, so both have to change
// together, and the dump shows the table just built.
void DisplayModes::SetModes(const std::vector<DisplayMode>& modes)
{
    m_modes = modes;
    BuildTable();
    WriteDump();
}

// Sorts the flat list into depth, then resolution, then refresh rates. A depth or resolution
// enters only along with a mode, so none built here is left without a rate.
void DisplayModes::BuildTable()
{
    m_table.clear();
    for (const DisplayMode& mode : m_modes)
        m_table[mode.colorBits];
    for (const DisplayMode& mode : m_modes)
        m_table[mode.colorBits][Resolution{mode.width, mode.height}].insert(mode.refreshRate);
}

// Writes each depth on its own line with its resolutions and their rates beneath. It is only a
// diagnostic: if the file cannot be opened, the mode list works as before.
void DisplayModes::WriteDump() const
{
    std::FILE* file = OpenDiagnosticFile("\\DisplayModes.txt");
    if (!file)
        return;
    std::fputs("Color Bits    Resolution    Refresh Rates\n", file);
    std::fputs("==========    ==========    =============\n", file);
    for (const auto& [depth, resolutions] : m_table) {
        std::fprintf(file, "%d\n", depth);
        for (const auto& [resolution, rates] : resolutions) {
            std::fprintf(file, "%17d", resolution.width);
            std::fputs(" X ", file);
            std::fprintf(file, "%4d", resolution.height);
            std::fputs("    ", file);
            for (int32_t rate : rates)
                std::fprintf(file, "%d ", rate);
            std::fputs("\n", file);
        }
    }
    std::fclose(file);
}

// Starts and quits the video subsystem around the query, so it works with or without an adapter
// alive; SDL's count ends where it began.
DisplayMode DisplayModes::GetCurrentDisplayMode()
{
    StartVideo("Renderer::DisplayModes::GetCurrentDisplayMode");
    SDL_DisplayMode mode{};
    PAL::PrepareWin32Check("SDL_GetCurrentDisplayMode", "Renderer::DisplayModes::GetCurrentDisplayMode", __LINE__,
                           __FILE__);
    bool failed = SDL_GetCurrentDisplayMode(0, &mode) != 0;
    PAL::CheckWin32Result(failed, failed ? SDL_GetError() : nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return {mode.w, mode.h, ColorBitsOf(mode.format), mode.refresh_rate};
}

// Narrows the table step by step: depth, then resolution within that depth, then rate within that
// resolution. As each step searches only what the one before it left, the parts of the result
// belong to one offered mode, and Offers accepts it.
DisplayMode DisplayModes::FindBestMode(const DisplayMode& wanted) const
{
    // Nothing offered: the wanted mode, which the mode test then refuses.
    if (m_table.empty())
        return wanted;
    DisplayMode best = wanted;

    // Takes the first depth not below the wanted one, or else the deepest. With 16 and 32 on
    // offer, 24 gives 32 and 48 gives 32 as well.
    auto depth = m_table.lower_bound(wanted.colorBits);
    if (depth == m_table.end())
        depth = std::prev(m_table.end());
    best.colorBits = depth->first;

    const Resolutions& resolutions = depth->second;
    if (resolutions.empty()) {
        best.refreshRate = 60;
        return best;
    }
    // The same rule in the order that Resolution's comparison defines: the first entry not below
    // the wanted one, or the last entry.
    auto resolution = resolutions.lower_bound(Resolution{wanted.width, wanted.height});
    if (resolution == resolutions.end())
        resolution = std::prev(resolutions.end());
    best.width = resolution->first.width;
    best.height = resolution->first.height;

    const RefreshRates& rates = resolution->second;
    if (rates.empty()) {
        best.refreshRate = 60;
    } else {
        // With rates 60, 75 and 144, a wish for 70 gives 75 and a wish for 200 gives 144.
        auto rate = rates.lower_bound(wanted.refreshRate);
        best.refreshRate = rate != rates.end() ? *rate : *rates.rbegin();
    }
    return best;
}

std::vector<int32_t> DisplayModes::GetColorDepths() const
{
    std::vector<int32_t> depths;
    for (const auto& entry : m_table)
        depths.push_back(entry.first);
    return depths;
}

// The depth has to match exactly, unlike in FindBestMode; one that is not in the table gives an
// empty list. GetColorDepths returns the values that do match.
std::vector<Resolution> DisplayModes::GetResolutions(int32_t colorDepth) const
{
    std::vector<Resolution> list;
    auto depth = m_table.find(colorDepth);
    if (depth != m_table.end())
        for (const auto& entry : depth->second)
            list.push_back(entry.first);
    return list;
}

std::vector<int32_t> DisplayModes::GetRefreshRates(int32_t colorDepth, const Resolution& resolution) const
{
    std::vector<int32_t> list;
    auto depth = m_table.find(colorDepth);
    if (depth == m_table.end())
        return list;
    auto entry = depth->second.find(resolution);
    if (entry != depth->second.end())
        list.assign(entry->second.begin(), entry->second.end());
    return list;
}

// Compares with the modes as SDL reported them, so a mode assembled by hand passes only if it
// equals one of them.
bool DisplayModes::Offers(const DisplayMode& mode) const
{
    return std::find(m_modes.begin(), m_modes.end(), mode) != m_modes.end();
}

// ---- window-system extensions and contexts ----

void OpenGLExtensions::Fill()
{
    unused.clear();
    SplitExtensionString(QueryWindowSystemExtensions(), windowSystem);
}

DummyRenderContext::DummyRenderContext()
{
    // Whatever context was current comes back when the dummy goes.
    m_previousWindow = SDL_GL_GetCurrentWindow();
    // Has to be read before the dummy is made, as SDL_GL_CreateContext makes the new context
    // current by itself.
    m_previousContext = SDL_GL_GetCurrentContext();
    m_window = new PAL::Window(100, 100);
    PAL::PrepareWin32Check("SDL_GL_CreateContext", "Renderer::DummyRenderContext::DummyRenderContext", __LINE__,
                           __FILE__);
    m_context = SDL_GL_CreateContext(m_window->GetHandle());
    PAL::CheckWin32Result(m_context == nullptr, m_context ? nullptr : SDL_GetError());
    PAL::PrepareWin32Check("SDL_GL_MakeCurrent", "Renderer::DummyRenderContext::DummyRenderContext", __LINE__,
                           __FILE__);
    bool failed = SDL_GL_MakeCurrent(m_window->GetHandle(), m_context) != 0;
    PAL::CheckWin32Result(failed, failed ? SDL_GetError() : nullptr);
    FetchEntryPoints();
}

// The context is released and deleted before its window goes, and only then is the previous one
// made current. The entry points are fetched again because those in use came from the dummy, and
// on some platforms they differ between contexts.
DummyRenderContext::~DummyRenderContext()
{
    PAL::PrepareWin32Check("SDL_GL_MakeCurrent", "Renderer::DummyRenderContext::~DummyRenderContext", __LINE__,
                           __FILE__);
    bool failed = SDL_GL_MakeCurrent(m_window->GetHandle(), nullptr) != 0;
    PAL::CheckWin32Result(failed, failed ? SDL_GetError() : nullptr);
    SDL_GL_DeleteContext(m_context);
    delete m_window;
    if (m_previousContext) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_previousWindow), m_previousContext);
        FetchEntryPoints();
    }
}

// ---- contexts ----

namespace {
// The contexts that exist, for finding the current one's record.
std::vector<ContextLife*> g_liveContexts;
} // namespace

// The null test matters: once the context is gone m_context is null, and SDL also returns null
// when nothing is current, so the comparison alone would call a dead context current.
bool ContextLife::IsCurrent() const { return m_context && SDL_GL_GetCurrentContext() == m_context; }

// True only when GL deleted the name at once, which tells the caller that bindings may have
// changed. With another context current the name is queued instead, because the same number there
// may belong to a different texture.
bool ContextLife::DeleteTexture(uint32_t name)
{
    if (!IsAlive() || name == 0)
        return false;
    if (!IsCurrent()) {
        m_leftTextures.push_back(name);
        return false;
    }
    const GLuint glName = name;
    glDeleteTextures(1, &glName);
    return true;
}

// Deletes the names queued by DeleteTexture, so it has an effect only while this context is
// current. True means that names were deleted and cached bindings may be out of date.
bool ContextLife::DeleteLeftNames()
{
    if (m_leftTextures.empty() || !IsCurrent())
        return false;
    glDeleteTextures(static_cast<GLsizei>(m_leftTextures.size()), m_leftTextures.data());
    m_leftTextures.clear();
    return true;
}

ContextLife* GetCurrentContextLife()
{
    // Without a context nothing asks SDL, which may not even have its video started.
    if (g_liveContexts.empty())
        return nullptr;
    // A current context that no RenderingContext made, such as the dummy, has no record and gives
    // null.
    void* current = SDL_GL_GetCurrentContext();
    for (ContextLife* life : g_liveContexts)
        if (life->m_context == current)
            return life;
    return nullptr;
}

// A record is made and listed only if the context was created. Entry points and extensions are
// left to MakeCurrent, which has to run before they are used.
RenderingContext::RenderingContext(PAL::Window* window) : m_window(window)
{
    m_pixelFormat = window ? window->GetPixelFormat() : 0;
    PAL::PrepareWin32Check("SDL_GL_CreateContext", "Renderer::RenderingContext::RenderingContext", __LINE__, __FILE__);
    m_context = window ? SDL_GL_CreateContext(window->GetHandle()) : nullptr;
    PAL::CheckWin32Result(m_context == nullptr, m_context ? nullptr : (window ? SDL_GetError() : "no window"));
    if (m_context) {
        m_life = CORE_NEW ContextLife;
        m_life->m_context = m_context;
        g_liveContexts.push_back(m_life.Get());
    }
}

RenderingContext::~RenderingContext()
{
    if (!m_context)
        return;
    // The names of this context go with it; textures that outlive it see it gone.
    g_liveContexts.erase(std::find(g_liveContexts.begin(), g_liveContexts.end(), m_life.Get()));
    // Cleared before the texture cache is let go, so that textures released from here on find no
    // live context and leave GL alone. It also keeps the record from matching a later context that
    // SDL places at the same address.
    m_life->m_context = nullptr;
    m_life->m_leftTextures.clear();
    m_life->m_textureCache = nullptr;
    // Only this context is let go: another one that is current (a second renderer going while
    // the first one draws) stays current.
    if (SDL_GL_GetCurrentContext() == m_context) {
        PAL::PrepareWin32Check("SDL_GL_MakeCurrent", "Renderer::RenderingContext::~RenderingContext", __LINE__,
                               __FILE__);
        bool failed = SDL_GL_MakeCurrent(m_window->GetHandle(), nullptr) != 0;
        PAL::CheckWin32Result(failed, failed ? SDL_GetError() : nullptr);
    }
    SDL_GL_DeleteContext(m_context);
}

// A null window means the one already held. For a new window the context is first released from
// the old one, while m_window still names it.
bool RenderingContext::MakeCurrent(PAL::Window* window)
{
    if (window) {
        PAL::PrepareWin32Check("SDL_GL_MakeCurrent", "Renderer::RenderingContext::MakeCurrent", __LINE__, __FILE__);
        bool failed = SDL_GL_MakeCurrent(m_window->GetHandle(), nullptr) != 0;
        PAL::CheckWin32Result(failed, failed ? SDL_GetError() : nullptr);
        m_window = window;
    }
    // Without its context the program cannot draw: a refusal is reported and ends it.
    PAL::PrepareWin32Check("SDL_GL_MakeCurrent", "Renderer::RenderingContext::MakeCurrent", __LINE__, __FILE__);
    bool failed = SDL_GL_MakeCurrent(m_window->GetHandle(), m_context) != 0;
    PAL::CheckWin32Result(failed, failed ? SDL_GetError() : nullptr);
    if (failed)
        return false;
    // Both steps depend on the context made current just above.
    FetchEntryPoints();
    m_extensions.Fill();
    return true;
}

// ---- the adapter ----

Adapter::Adapter()
{
    // This reference to the video subsystem is held for the adapter's life and given back in the
    // destructor.
    StartVideo("Renderer::Adapter::Adapter");
    m_displayModes.Fill();
    // A starting request rather than a real mode; FindBestMode maps it to an offered one, so its
    // 16 bits become 32 where only 32 is on offer.
    m_wantedMode = DisplayMode{100, 100, 16, 60};
    {
        // The block ends the dummy's life as soon as the queries are done, which brings back the
        // context that was current before.
        DummyRenderContext dummy;
        SplitExtensionString(QueryWindowSystemExtensions(), m_extensions);
        m_swapControl = WindowSystemHasSwapControl(m_extensions) ? 1 : 0;
        m_multisample = WindowSystemHasMultisample(m_extensions) ? 1 : 0;
        FillPixelFormats();
    }
}

Adapter::~Adapter()
{
    // If a newer adapter has taken over the global, it must stay there when an older one goes.
    if (g_adapter == this)
        g_adapter = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Adapter::FillPixelFormats()
{
    // A window's pixel format is fixed when SDL creates it; the list holds the one the current
    // (dummy) context was given.
    auto attribute = [](SDL_GLattr name) {
        int value = 0;
        return SDL_GL_GetAttribute(name, &value) == 0 ? value : 0;
    };
    PixelFormat format;
    // Counted from 1, because ChoosePixelFormat returns 0 for no match.
    format.index = 1;
    format.redBits = attribute(SDL_GL_RED_SIZE);
    format.greenBits = attribute(SDL_GL_GREEN_SIZE);
    format.blueBits = attribute(SDL_GL_BLUE_SIZE);
    format.alphaBits = attribute(SDL_GL_ALPHA_SIZE);
    // Alpha is included: 8 bits in each of the four channels make 32, and without alpha the sum is
    // 24.
    format.colorBits = format.redBits + format.greenBits + format.blueBits + format.alphaBits;
    format.depthBits = attribute(SDL_GL_DEPTH_SIZE);
    format.stencilBits = attribute(SDL_GL_STENCIL_SIZE);
    format.swapMethod = attribute(SDL_GL_DOUBLEBUFFER) ? 1 : 0;
    if (m_multisample) {
        format.samples = attribute(SDL_GL_MULTISAMPLESAMPLES);
        format.sampleBuffers = format.samples != 0 ? 1 : 0;
    }
    m_pixelFormats.assign(1, format);
    m_multisampleCounts.clear();
    if (m_multisample)
        m_multisampleCounts.push_back(format.samples);
}

// Each compared value must be at least what is asked. A format with 24 depth bits, 8 stencil bits
// and no samples serves a request for 16, 8 and 0, but one for 4 samples gets 0.
int32_t Adapter::ChoosePixelFormat(const PixelFormat& request)
{
    // The window already has its format; this names the listed one that serves the request.
    // Colour depth is not compared: the desktop counts 32 bits where the format has 24.
    for (const PixelFormat& format : m_pixelFormats)
        if (format.depthBits >= request.depthBits && format.stencilBits >= request.stencilBits &&
            format.samples >= request.samples)
            return format.index;
    return 0;
}

bool Adapter::TestFullScreenMode() { return m_displayModes.Offers(m_displayModes.FindBestMode(m_wantedMode)); }

bool Adapter::ChangeDisplayMode(const DisplayMode& mode)
{
    DisplayMode best = m_displayModes.FindBestMode(mode);
    if (!m_displayModes.Offers(best) || !m_displayWindow || !m_displayWindow->GetHandle())
        return false;
    // The pixel format stays zero, which leaves the choice to SDL; the colour depth of the best
    // mode is not passed on.
    SDL_DisplayMode sdlMode{};
    sdlMode.w = best.width;
    sdlMode.h = best.height;
    sdlMode.refresh_rate = best.refreshRate;
    SDL_Window* window = m_displayWindow->GetHandle();
    // Sets the mode to use in full screen, so it comes before the switch itself.
    if (SDL_SetWindowDisplayMode(window, &sdlMode) != 0)
        return false;
    return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

// m_fullScreen changes only when the switch succeeds, so a refused request can be tried again.
// Asking for full screen while already in it does nothing, even if the wanted mode has changed.
void Adapter::SetFullScreen(bool fullScreen)
{
    if (fullScreen) {
        if (!m_fullScreen && ChangeDisplayMode(m_wantedMode))
            m_fullScreen = 1;
        return;
    }
    if (!m_fullScreen)
        return;
    // The window may already be gone at shutdown; the desktop mode then is back by itself.
    SDL_Window* window = m_displayWindow ? m_displayWindow->GetHandle() : nullptr;
    if (!window || SDL_SetWindowFullscreen(window, 0) == 0)
        m_fullScreen = 0;
}

Core::SmartPtr<Adapter> CreateAdapter()
{
    Adapter* adapter = CORE_NEW Adapter;
    g_adapter = adapter;
    return Core::SmartPtr<Adapter>(adapter);
}

// Null when no adapter exists; unlike AdapterHandle, this does not create one.
Core::SmartPtr<Adapter> GetAdapter() { return Core::SmartPtr<Adapter>(g_adapter); }

// Shares the existing adapter or creates the first one. When the last reference goes the adapter
// is destroyed, and the next handle makes a new one that queries everything again.
AdapterHandle::AdapterHandle()
{
    ++g_handleCount;
    m_adapter = g_adapter ? Core::SmartPtr<Adapter>(g_adapter) : CreateAdapter();
}

AdapterHandle::~AdapterHandle()
{
    --g_handleCount;
    m_adapter = nullptr;
}

} // namespace Renderer
