// The renderer's life on its window: construction, the rendering context, extension lists,
// vertical sync, presentation with the queued surface drawings, full-screen switching,
// diagnostics and destruction.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/PAL_Window.h"
#include "render/Internal_GLEntryPoints.h"
#include "render/Internal_OGLRenderer.h"
#include "render/Renderer_Diagnostics.h"
#include "render/Renderer_Texture.h"

namespace Renderer {

// Only the size comes from the caller; refresh rate and colour depth are copied from the display
// mode in force now. The window and the depth, stencil and sample counts are not set here, and
// OGLRenderer reads them as they stand.
DisplayDescription::DisplayDescription(int32_t width_, int32_t height_) : width(width_), height(height_)
{
    DisplayMode current = DisplayModes::GetCurrentDisplayMode();
    refreshRate = current.refreshRate;
    colorBits = current.colorBits;
}

// ---- error log and raster commands ----

OGLErrorLog::OGLErrorLog() : m_file(OpenDiagnosticFile("\\OpenGLErrors.txt")) {}

OGLErrorLog::~OGLErrorLog()
{
    // The pointer is null when the diagnostic file could not be opened, and fclose on a null
    // pointer is undefined.
    if (m_file)
        std::fclose(m_file);
}

// Holds the surface through a SmartPtr, so it stays alive between DrawSurface and the flush. The
// pixels are read when the command executes, so changes made to the surface in between are what
// appears.
DrawSurfaceCommand::DrawSurfaceCommand(Core::SmartPtr<Surface> surface, int x, int y, int sourceX, int sourceY,
                                       int width, int height, bool mirrorHorizontally, bool mirrorVertically)
    : m_surface(surface), m_x(x), m_y(y), m_sourceX(sourceX), m_sourceY(sourceY), m_width(width), m_height(height),
      m_mirrorHorizontally(mirrorHorizontally ? 1 : 0), m_mirrorVertically(mirrorVertically ? 1 : 0)
{
}

void DrawSurfaceCommand::Execute(OGLRenderer& renderer)
{
    renderer.DrawSurfaceImmediate(m_surface.Get(), m_x, m_y, m_sourceX, m_sourceY, m_width, m_height,
                                  m_mirrorHorizontally != 0, m_mirrorVertically != 0);
}

// ---- construction and destruction ----

OGLRenderer::OGLRenderer(const DisplayDescription& description) : m_description(description)
{
    // A record only, as there is no context yet; SetViewport hands the same rectangle on once the
    // context exists.
    m_viewport = ViewportRect{0, 0, description.width, description.height, 0.0f, 1.0f};

    // The current-state records; GL keeps its own defaults until each setter first runs.
    m_material = CORE_NEW Material(Math::Color(0.2f, 0.2f, 0.2f, 1.0f), Math::Color(0.8f, 0.8f, 0.8f, 1.0f),
                                   Math::Color(0.0f, 0.0f, 0.0f, 1.0f), Math::Color(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    m_colorMask = CORE_NEW ColorMaskState;
    m_scissor = CORE_NEW ScissorState;
    m_alphaBlending = CORE_NEW AlphaBlendingState;
    m_alphaTesting = CORE_NEW AlphaTestingState;
    m_culling = CORE_NEW CullingState;
    m_fog = CORE_NEW FogState(FogLinear, Math::Color(1.0f, 1.0f, 1.0f, 1.0f), 0.0f, 100.0f, 0.0f, false);
    m_filling = CORE_NEW FillingState;
    m_shading = CORE_NEW ShadingState;
    m_depthBuffer = CORE_NEW DepthBufferState;
    m_stencilBuffer = CORE_NEW StencilBufferState;
    m_triangleOffset = CORE_NEW TriangleOffsetState;
    m_dithering = CORE_NEW DitheringState;
    m_point = CORE_NEW PointState;
    m_line = CORE_NEW LineState;
    // Slot N must hold the record type of unit N, because the SetTextureUnitNState and
    // GetTextureUnitNState pairs work on m_textureUnits[N].
    m_textureUnits[0] = CORE_NEW TextureUnit0State;
    m_textureUnits[1] = CORE_NEW TextureUnit1State;
    m_textureUnits[2] = CORE_NEW TextureUnit2State;
    m_textureUnits[3] = CORE_NEW TextureUnit3State;
    m_textureUnits[4] = CORE_NEW TextureUnit4State;
    m_textureUnits[5] = CORE_NEW TextureUnit5State;
    m_textureUnits[6] = CORE_NEW TextureUnit6State;
    m_textureUnits[7] = CORE_NEW TextureUnit7State;
    m_lighting = CORE_NEW LightingState;
    m_normalizeNormals = CORE_NEW NormalizeNormalsState;

    Core::SmartPtr<Adapter> adapter = GetAdapter();
    if (adapter)
        adapter->SetDisplayWindow(m_description.window);
    if (m_description.fullScreen) {
        // Cleared first, so that with no adapter or a mode that fails its test the renderer goes
        // on in a window. It is set again only from what the adapter reports after the switch.
        m_description.fullScreen = 0;
        if (adapter) {
            // TestFullScreenMode takes no arguments, so the mode to test has to be handed over
            // beforehand.
            adapter->SetFullScreenMode(
                {m_description.width, m_description.height, m_description.colorBits, m_description.refreshRate});
            if (adapter->TestFullScreenMode()) {
                adapter->SetFullScreen(true);
                m_description.fullScreen = adapter->IsFullScreen() ? 1 : 0;
            }
        }
    }

    // The order matters: the pixel format must be on the window before a context is made for it,
    // glGetString needs that context current, CheckExtensions searches the lists
    // WriteOpenGLInformation fills, and ApplyVSync depends on the swap-control flag
    // CheckExtensions sets.
    SelectPixelFormat();
    CreateRenderingContext();
    WriteOpenGLInformation();
    CheckExtensions();
    ApplyVSync();

    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    // The specular part is added after texturing, so highlights keep the light's colour instead of
    // being darkened by the texture.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glHint(GL_FOG_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    // Smoothing works by scaling the fragment's alpha with its coverage, so edges look smooth only
    // while blending is enabled as well.
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);

    SetWorldMatrix(Math::Matrix4x4::Identity());
    SetViewMatrix(Math::Matrix4x4::Identity());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Texture matrices belong to the active unit, so unit 0 is chosen in the renderer's record and
    // in GL before the texture matrix is loaded.
    m_currentTextureUnit = 0;
    if (m_multitexture)
        GetEntryPoints().glActiveTextureARB(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (m_multitexture)
        GetEntryPoints().glActiveTextureARB(GL_TEXTURE0_ARB);
    glMatrixMode(GL_MODELVIEW);

    // The calls above went to GL directly: the state cache starts knowing nothing.
    InvalidateStateCache();
    // Comes after the invalidation, so what the setter learns about GL is not thrown away again.
    SetViewport(ViewportRect{0, 0, m_description.width, m_description.height, 0.0f, 1.0f});
    // The textures of this context, and of no other: another renderer's cache is its own.
    m_textureCache = std::make_unique<TextureCache>();
    if (ContextLife* life = m_context->GetLife())
        life->SetTextureCache(m_textureCache.get());
    // Loads made without any context have no GL names, here or anywhere.
    DeleteTextureCache();
}

// Teardown runs from users to owners: textures, cache, queued commands, context, and last the
// adapter's hold on the window.
OGLRenderer::~OGLRenderer()
{
    // Textures leave the cache when they die, so the units let theirs go while the cache and
    // the context still exist.
    for (Core::SmartPtr<ITexture>& texture : m_textures)
        texture = nullptr;
    // Emptied before the context goes: what only the cache holds is deleted in this context,
    // at once if it is current, with it otherwise; what users still hold keeps a dead name.
    if (ContextLife* life = m_context ? m_context->GetLife() : nullptr)
        life->SetTextureCache(nullptr);
    // The context's life was told to forget this cache just before, so it is not left with a
    // dangling pointer.
    m_textureCache.reset();
    // Surface drawings still waiting for a Present are dropped undrawn, which also releases their
    // surfaces.
    m_rasterCommands.clear();
    m_context = nullptr;
    if (Core::SmartPtr<Adapter> adapter = GetAdapter()) {
        if (m_description.fullScreen)
            adapter->SetFullScreen(false);
        adapter->SetDisplayWindow(nullptr);
    }
    Unrecord(this);
}

// Call this before using the renderer when several exist: it points the shared adapter at this
// window as well as switching the GL context. Without a context only the adapter changes.
void OGLRenderer::MakeCurrent()
{
    if (Core::SmartPtr<Adapter> adapter = GetAdapter())
        adapter->SetDisplayWindow(m_description.window);
    if (!m_context)
        return;
    m_context->MakeCurrent();
    // Textures of this context dropped while another was current go now; they may have been bound.
    if (ContextLife* life = m_context->GetLife(); life && life->DeleteLeftNames())
        InvalidateStateCache();
}

void OGLRenderer::SelectPixelFormat()
{
    PixelFormat request;
    request.colorBits = m_description.colorBits;
    request.depthBits = m_description.depthBits;
    request.stencilBits = m_description.stencilBits;
    request.samples = m_description.samples;
    // Derived from the sample count: 4 samples ask for one sample buffer, 0 samples for none.
    request.sampleBuffers = m_description.samples != 0 ? 1 : 0;
    request.swapMethod = 1;
    Core::SmartPtr<Adapter> adapter = GetAdapter();
    // With no adapter to choose, index 0 goes to the window.
    int32_t index = adapter ? adapter->ChoosePixelFormat(request) : 0;
    if (m_description.window)
        m_description.window->SetPixelFormat(index);
}

void OGLRenderer::CreateRenderingContext()
{
    m_context = CORE_NEW RenderingContext(m_description.window);
    // Made current at once, because the constructor's next steps query and set GL state.
    m_context->MakeCurrent();
}

void OGLRenderer::FillWindowSystemExtensions()
{
    SplitExtensionString(QueryWindowSystemExtensions(), m_windowSystemExtensions);
}

// Fills the three extension lists before it tries the file, so CheckExtensions has its input even
// when the diagnostic file cannot be opened.
void OGLRenderer::WriteOpenGLInformation()
{
    SplitExtensionString(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), m_glExtensions);
    SplitExtensionString(reinterpret_cast<const char*>(gluGetString(GLU_EXTENSIONS)), m_gluExtensions);
    FillWindowSystemExtensions();

    std::FILE* file = OpenDiagnosticFile("\\OpenGL Information.txt");
    if (!file)
        return;
    // The GL and GLU string queries may return null, which must not reach a %s conversion.
    auto text = [](const GLubyte* s) { return s ? reinterpret_cast<const char*>(s) : ""; };
    // Underlines the heading with as many dashes as it has characters: "Vendor" gets six.
    auto section = [file](const char* heading, const char* value) {
        std::fprintf(file, "%s\n%s\n%s\n\n", heading, std::string(std::strlen(heading), '-').c_str(), value);
    };
    auto list = [file](const char* heading, const std::vector<Core::String>& names) {
        std::fprintf(file, "%s\n%s\n", heading, std::string(std::strlen(heading), '-').c_str());
        for (const Core::String& name : names)
            std::fprintf(file, "%s\n", name.c_str());
        std::fputs("\n", file);
    };
    section("Vendor", text(glGetString(GL_VENDOR)));
    section("Renderer", text(glGetString(GL_RENDERER)));
    section("OpenGL Version", text(glGetString(GL_VERSION)));
    list("GL Extensions", m_glExtensions);
    section("GLU Version", text(gluGetString(GLU_VERSION)));
    list("GLU Extensions", m_gluExtensions);
    list("WGL Extensions", m_windowSystemExtensions);
    std::fclose(file);
}

void OGLRenderer::CheckExtensions()
{
    // The name in the list is not enough; both entry points must have been found too, since later
    // code calls them without a check once m_multitexture is set.
    if (ContainsName(m_glExtensions, "GL_ARB_multitexture") && GetEntryPoints().glActiveTextureARB &&
        GetEntryPoints().glClientActiveTextureARB) {
        m_multitexture = 1;
        // Starts at 1 because a failed query leaves the variable untouched. The count therefore
        // cannot drop below one unit: an answer of 0 becomes 1, an answer of 4 stays 4.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        m_textureUnitCount = units > 0 ? units : 1;
    } else {
        m_multitexture = 0;
        m_textureUnitCount = 1;
    }
    // Swap control is the window system's business, so its own list answers.
    m_swapControl = WindowSystemHasSwapControl(m_windowSystemExtensions) ? 1 : 0;
}

// ---- vertical sync and presentation ----

void OGLRenderer::SetVSync(bool enabled)
{
    // The wish is recorded even if swap control is missing, so GetVSync reports what was asked for
    // and not what the window system does.
    m_description.verticalSync = enabled ? 1 : 0;
    ApplyVSync();
}

bool OGLRenderer::GetVSync() { return m_description.verticalSync != 0; }

void OGLRenderer::ApplyVSync()
{
    // Once a refusal has cleared the flag, later calls end here and SetVSync changes just the
    // description.
    if (!m_swapControl)
        return;
    // A refusal is no error: the frames are then paced by the application alone.
    if (SDL_GL_SetSwapInterval(m_description.verticalSync ? 1 : 0) != 0)
        m_swapControl = 0;
}

void OGLRenderer::Present()
{
    // Flushed before the swap, so the queued surfaces land on top of the finished scene in the
    // same frame.
    FlushRasterCommands();
    if (m_description.window)
        SDL_GL_SwapWindow(m_description.window->GetHandle());
}

// Draws and clips nothing yet. The command waits in the queue until FlushRasterCommands runs, and
// is then clipped against the viewport of that moment.
void OGLRenderer::DrawSurface(Core::SmartPtr<Surface> surface, int x, int y, int sourceX, int sourceY, int width,
                              int height, bool mirrorHorizontally, bool mirrorVertically)
{
    m_rasterCommands.emplace_back(CORE_NEW DrawSurfaceCommand(surface, x, y, sourceX, sourceY, width, height,
                                                             mirrorHorizontally, mirrorVertically));
}

void OGLRenderer::FlushRasterCommands()
{
    if (m_rasterCommands.empty())
        return;
    // An empty viewport shows nothing, and would make a degenerate projection.
    if (m_viewport.width > 0 && m_viewport.height > 0) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // One unit equals one pixel, with the origin at the lower left: in an 800 by 600 viewport
        // x runs from 0 to 800 and y upwards from 0 to 600.
        gluOrtho2D(0.0, static_cast<GLdouble>(static_cast<unsigned>(m_viewport.width)), 0.0,
                   static_cast<GLdouble>(static_cast<unsigned>(m_viewport.height)));

        // A copy is needed because SetDepthBufferState overwrites the renderer's own record, from
        // which the caller's settings could then no longer be restored.
        DepthBufferState saved;
        GetDepthBufferState(saved);
        DepthBufferState off;
        off.function = CompareLess;
        off.enabled = false;
        off.writeEnabled = false;
        SetDepthBufferState(off);

        // Commands run in the order they were queued, so later surfaces cover earlier ones.
        // Execute must not queue another drawing, as growing the vector would break this loop.
        for (Core::SmartPtr<RasterCommand>& command : m_rasterCommands)
            command->Execute(*this);

        SetDepthBufferState(saved);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // The pops gave back the matrices the cache knows; the mode is the modelview again.
        m_gl.matrixMode.known = false;
        SelectMatrixMode(GL_MODELVIEW);
    }
    // Outside the viewport test, so drawings queued for an empty viewport are discarded and do not
    // pile up.
    m_rasterCommands.clear();
}

void OGLRenderer::DrawSurfaceImmediate(const Surface* surface, int x, int y, int sourceX, int sourceY, int width,
                                       int height, bool mirrorHorizontally, bool mirrorVertically)
{
    if (!surface)
        return;
    // Source columns and rows before the surface's start are cut like those left of the screen.
    if (sourceX < 0) {
        // With sourceX -3, x 10 and width 20 this gives x 13, width 17 and sourceX 0: the three
        // missing columns leave a gap on the left.
        x -= sourceX;
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        y -= sourceY;
        height += sourceY;
        sourceY = 0;
    }
    // Keeps the read inside the surface: 20 columns from column 50 of a 64-wide surface become 14.
    // A start beyond the edge gives a negative size, which the next test rejects.
    width = std::min(width, surface->GetWidth() - sourceX);
    height = std::min(height, surface->GetHeight() - sourceY);
    if (width <= 0 || height <= 0)
        return;

    // Clipping is done here because a raster position outside the view volume is invalid, and
    // glDrawPixels would then draw nothing at all. An unmirrored surface 20 wide at x -5 gets left
    // 0 and right 15, and its source start moves 5 columns on.
    int left = std::max(x, 0);
    int bottom = std::max(y, 0);
    int right = std::min(x + width, m_viewport.width);
    int top = std::min(y + height, m_viewport.height);
    if (right <= left || top <= bottom)
        return;
    sourceX += left - x;
    sourceY += bottom - y;

    // Unpack settings are shared with texture uploads, so the values found here are put back after
    // the draw.
    GLint alignment, rowLength, skipPixels, skipRows;
    GLfloat zoomX, zoomY;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetFloatv(GL_ZOOM_X, &zoomX);
    glGetFloatv(GL_ZOOM_Y, &zoomY);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Rows are stepped by the full surface width, although only part of each may be drawn. RGBA
    // bytes make every row a multiple of four, so the alignment of 4 adds no padding.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->GetWidth());
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, sourceX);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, sourceY);
    // A negative zoom draws leftwards or downwards from the raster position, so a mirrored draw
    // starts at the opposite edge: between 10 and 30 it starts at 30 and fills back to 10.
    glPixelZoom(mirrorHorizontally ? -1.0f : 1.0f, mirrorVertically ? -1.0f : 1.0f);
    glRasterPos2i(mirrorHorizontally ? right : left, mirrorVertically ? top : bottom);
    // These fragments still pass through the blending, alpha test and scissor settings in force;
    // FlushRasterCommands turns off only the depth test and depth writes.
    glDrawPixels(right - left, top - bottom, GL_RGBA, GL_UNSIGNED_BYTE, surface->GetPixels());

    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelZoom(zoomX, zoomY);
    glRasterPos2i(0, 0);
}

// ---- display description and full screen ----

void OGLRenderer::SetDisplayDescription(const DisplayDescription& description) { m_description = description; }

// Returns a copy. Changes to it reach the renderer through SetDisplayDescription, which stores
// them without touching the window or GL.
DisplayDescription OGLRenderer::GetDisplayDescription() { return m_description; }

// Switches between window and full screen; every path out ends in ApplyVSync, so the recorded wish
// is applied again whatever happened.
void OGLRenderer::ToggleFullScreen()
{
    Core::SmartPtr<Adapter> adapter = GetAdapter();
    PAL::Window* window = m_description.window;
    if (!adapter || !window) {
        ApplyVSync();
        return;
    }
    adapter->SetDisplayWindow(window);
    if (m_description.fullScreen) {
        // Waits until GL has finished all issued drawing before the display changes under it.
        glFinish();
        adapter->SetFullScreen(false);
        window->SetDecorated(true);
        // Size and position are restored after full screen has been left, from the description and
        // from the place saved on entry.
        window->SetClientSize(m_description.width, m_description.height);
        window->SetPosition(m_savedWindowX, m_savedWindowY);
        window->SetVisible(true);
        window->SetTopMost(false);
        m_description.fullScreen = 0;
    } else {
        adapter->SetFullScreenMode(
            {m_description.width, m_description.height, m_description.colorBits, m_description.refreshRate});
        // A mode that fails the test leaves the window as it was: nothing has been moved or saved
        // yet.
        if (!adapter->TestFullScreenMode()) {
            ApplyVSync();
            return;
        }
        glFinish();
        int x = 0, y = 0;
        // Has to be read before the switch, while the window is still at its windowed place.
        window->GetPosition(x, y);
        m_savedWindowX = x;
        m_savedWindowY = y;
        // The full-screen display mode takes the frame off and covers the screen by itself.
        adapter->SetFullScreen(true);
        // Taken from the adapter, so a switch that did not happen leaves the flag at 0 and the
        // next toggle tries again.
        m_description.fullScreen = adapter->IsFullScreen() ? 1 : 0;
    }
    ApplyVSync();
}

} // namespace Renderer
