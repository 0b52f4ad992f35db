/*
 * Creates and styles SDL windows and turns SDL's event queue into callbacks and a yes/no answer
 * for the main loop. Construction brings up events and video, sets the GL attributes, creates the
 * window and stores the object's pointer on it. The pump later finds the object through that
 * pointer and calls HandleWindowEvent, which asks the veto callbacks before it records or reports
 * a change. An accepted close comes back through PostQuitMessage as a queued event that ends a
 * later step of the pump. Platform and quit state are shared by the whole process, while video is
 * counted per window, so each window gives back the count it took.
 */
#include "core/PAL_Window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "core/PAL_FileSystem.h"
#include "core/PAL_Icon.h"
#include "core/PAL_Input.h"
#include "core/PAL_ThreadManager.h"

namespace PAL {

namespace {

const char* const kSourceFile = ".\\PAL_Window.cpp";
// Written by the constructor, read by DispatchWindowEvent and cleared by Destory; the three must
// use the same key or events no longer find their window.
const char* const kWindowDataKey = "PAL::Window";

bool g_platformReady = false;
bool g_videoKept = false;

// Both states other than None make PostQuitMessage do nothing and make a drained pump report a
// quit; they differ only in whether SDL took the event.
enum class QuitState { None, Queued, PendingWithoutEvent };
QuitState g_quit = QuitState::None;

// SDL quietly falls back to a driver without a screen when X cannot be reached; only an
// explicit SDL_VIDEODRIVER may choose one.
bool HasDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return true;
    // With "dummy" running and the variable unset this answers false; with the variable set to
    // "Dummy" it answers true, since case is ignored.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked && SDL_strcasecmp(asked, driver) == 0;
}

// SDL keeps these attributes globally and reads them when a window is created, so this must run
// before SDL_CreateWindow and again before a retry. A colour depth of 24 or more asks for 8/8/8
// bits, anything lower, such as 16, for 5/6/5.
void SetPixelAttributes(const PixelAttributes& pixels)
{
    const int channel = pixels.colorBits >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, pixels.colorBits >= 24 ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, pixels.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, pixels.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, pixels.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, pixels.samples > 0 ? pixels.samples : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, pixels.doubleBuffer ? 1 : 0);
}

void GetBorders(SDL_Window* window, int& left, int& top)
{
    int bottom = 0;
    int right = 0;
    left = 0;
    top = 0;
    // Unknown borders (no window manager) count as none.
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        left = 0;
        top = 0;
    }
}

void DispatchWindowEvent(const SDL_WindowEvent& event)
{
    // The event queue outlives the last window, so an event may still be waiting after video has
    // shut down, when window IDs can no longer be looked up.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Window* handle = SDL_GetWindowFromID(event.windowID);
    if (!handle)
        return;
    if (auto* window = static_cast<Window*>(SDL_GetWindowData(handle, kWindowDataKey)))
        window->HandleWindowEvent(event.event, event.data1, event.data2);
}

} // namespace

// A window of 800x600 on an area of 1920x1040 goes to (560, 220). One of 1920x600 goes to (0, 0):
// its width is not smaller than the area's, so neither direction is centred.
void ComputeWindowPlacement(int areaWidth, int areaHeight, int width, int height, int& x, int& y)
{
    if (width < areaWidth && height < areaHeight) {
        x = (areaWidth - width) / 2;
        y = (areaHeight - height) / 2;
    } else {
        x = 0;
        y = 0;
    }
}

bool GetClientArea(WindowHandle handle, int& x, int& y, int& width, int& height)
{
    x = y = width = height = 0;
    if (!handle)
        return false;
    SDL_GetWindowPosition(handle, &x, &y);
    SDL_GetWindowSize(handle, &width, &height);
    return true;
}

Window::Window(int width, int height, const PixelAttributes& pixels)
{
    InitializePlatform();

    PrepareWin32Check("SDL_InitSubSystem", "PAL::Window::Window", __LINE__, kSourceFile);
    // The outcome is stored first because argument order is unspecified: inside the check's
    // argument list, SDL_GetError could be evaluated before the call had run.
    const bool videoFailed = SDL_InitSubSystem(SDL_INIT_VIDEO) != 0;
    CheckWin32Result(videoFailed, SDL_GetError());
    m_videoStarted = true;
    PrepareWin32Check("SDL_GetCurrentVideoDriver", "PAL::Window::Window", __LINE__, kSourceFile);
    CheckWin32Result(!HasDisplay(), "no display to open the window on (set DISPLAY to an X server)");

    SDL_Rect area{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0)
        SDL_GetDisplayBounds(0, &area);
    int x = 0;
    int y = 0;
    ComputeWindowPlacement(area.w, area.h, width, height, x, y);

    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    SetPixelAttributes(pixels);
    PrepareWin32Check("SDL_CreateWindow", "PAL::Window::Window", __LINE__, kSourceFile);
    // The attributes are already set by now; a null handle is not yet an error while multisampling
    // can still be dropped.
    m_handle = SDL_CreateWindow("", x, y, width, height, flags);
    if (!m_handle && pixels.samples > 0) {
        // No visual with that many samples: the window goes without multisampling.
        PixelAttributes single = pixels;
        single.samples = 0;
        SetPixelAttributes(single);
        PrepareWin32Check("SDL_CreateWindow", "PAL::Window::Window", __LINE__, kSourceFile);
        m_handle = SDL_CreateWindow("", x, y, width, height, flags);
    }
    CheckWin32Result(m_handle == nullptr, SDL_GetError());
    // From here on the pump can deliver events to this object, so its address must stay valid
    // until Destory clears the entry.
    SDL_SetWindowData(m_handle, kWindowDataKey, this);

    if (m_onCreate)
        m_onCreate(this);
    if (m_visible)
        SetVisible(true);
}

Window::~Window() { Destory(); }

// May be called more than once, and the destructor calls it again: the null handle and the cleared
// video flag make a repeat harmless. The order matters: the context is released first, the
// callback still sees a live window, and video is given back only after the window is gone.
void Window::Destory()
{
    m_pixelFormat = 0;
    if (m_handle) {
        if (SDL_GL_GetCurrentWindow() == m_handle) {
            PrepareWin32Check("SDL_GL_MakeCurrent", "PAL::Window::Destory", __LINE__, kSourceFile);
            const bool failed = SDL_GL_MakeCurrent(m_handle, nullptr) != 0;
            CheckWin32Result(failed, SDL_GetError());
        }
        if (m_onDestroy)
            m_onDestroy(this);
        SDL_SetWindowData(m_handle, kWindowDataKey, nullptr);
        SDL_DestroyWindow(m_handle);
        m_handle = nullptr;
    }
    if (m_videoStarted) {
        // Drops just this window's count; video keeps running while another window or
        // KeepVideoLoaded holds one.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_videoStarted = false;
    }
}

void Window::SetTitle(const char* title)
{
    m_title = title ? title : "";
    if (m_handle)
        SDL_SetWindowTitle(m_handle, m_title.c_str());
}

// The path is recorded even without a window, but the image is loaded only when a window exists at
// the time of the call.
void Window::SetIcon(const char* path)
{
    m_iconPath = path ? path : "";
    if (!m_handle)
        return;
    IconImage icon;
    if (!ReadIconFile(ToNativePath(m_iconPath).c_str(), icon))
        return;
    // The surface borrows the pixels in icon.rgba, so icon must live until the surface is freed. A
    // row is width * 4 bytes, so 32 pixels take 128.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return;
    SDL_SetWindowIcon(m_handle, surface);
    // SDL has made its own copy of the image by now.
    SDL_FreeSurface(surface);
}

void Window::SetDecorated(bool decorated)
{
    m_decorated = decorated;
    ApplyStyle();
}

void Window::SetResizable(bool resizable)
{
    m_resizable = resizable;
    ApplyStyle();
}

void Window::SetMaximizeBox(bool maximizeBox)
{
    m_maximizeBox = maximizeBox;
    ApplyStyle();
}

// Without decoration the window is also not resizable, whatever m_resizable says; the flag itself
// is kept and takes effect again once decoration returns.
void Window::ApplyStyle()
{
    if (!m_handle)
        return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_handle, &width, &height);
    SDL_SetWindowBordered(m_handle, (m_decorated && m_caption) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(m_handle, (m_decorated && m_resizable) ? SDL_TRUE : SDL_FALSE);
    // A new frame keeps the client area as it was.
    int newWidth = 0;
    int newHeight = 0;
    SDL_GetWindowSize(m_handle, &newWidth, &newHeight);
    if (newWidth != width || newHeight != height)
        SDL_SetWindowSize(m_handle, width, height);
}

void Window::SetVisible(bool visible)
{
    m_visible = visible;
    if (!m_handle)
        return;
    if (visible)
        SDL_ShowWindow(m_handle);
    else
        SDL_HideWindow(m_handle);
}

void Window::SetTopMost(bool topMost)
{
    if (m_handle)
        SDL_SetWindowAlwaysOnTop(m_handle, topMost ? SDL_TRUE : SDL_FALSE);
}

void Window::SetClientSize(int width, int height)
{
    if (m_handle)
        SDL_SetWindowSize(m_handle, width, height);
}

void Window::GetClientSize(int& width, int& height) const
{
    width = height = 0;
    if (m_handle)
        SDL_GetWindowSize(m_handle, &width, &height);
}

// SDL places the client area, so the frame is added: with borders of 4 left and 24 top, (100, 100)
// is passed on as (104, 124). GetPosition subtracts the same borders.
void Window::SetPosition(int x, int y)
{
    if (!m_handle)
        return;
    int left = 0;
    int top = 0;
    GetBorders(m_handle, left, top);
    SDL_SetWindowPosition(m_handle, x + left, y + top);
}

void Window::GetPosition(int& x, int& y) const
{
    x = y = 0;
    if (!m_handle)
        return;
    int left = 0;
    int top = 0;
    GetBorders(m_handle, left, top);
    SDL_GetWindowPosition(m_handle, &x, &y);
    x -= left;
    y -= top;
}

// The index is stored in either case; the result only tells whether a window exists.
bool Window::SetPixelFormat(int index)
{
    m_pixelFormat = index;
    return m_handle != nullptr;
}

// A missing callback allows the change, and so does one that leaves cancel untouched.
bool Window::Vetoed(VetoCallback callback)
{
    if (!callback)
        return false;
    bool cancel = false;
    callback(this, &cancel);
    return cancel;
}

// For a vetoed maximize of a normal window, MAXIMIZED arrives, the veto sets m_expectedUndo to
// RESTORED and the window is restored. The RESTORED that follows matches, clears the field and is
// dropped, so m_placement stays Normal and no callback reports either step.
void Window::HandleWindowEvent(int event, int data1, int data2)
{
    switch (event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
        if (m_onShown)
            m_onShown(this, event == SDL_WINDOWEVENT_SHOWN);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        if (m_onPaint)
            m_onPaint(this);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
        // SDL reports a change that already happened: a veto turns it back, and the event of
        // that undo is not reported again.
        if (event == m_expectedUndo) {
            m_expectedUndo = 0;
            break;
        }
        // Any other placement event ends the wait, so a stale expectation cannot swallow a later
        // genuine change.
        m_expectedUndo = 0;
        const Placement previous = m_placement;
        if (event == SDL_WINDOWEVENT_RESTORED) {
            // The veto is asked only when leaving a minimized or maximized state; a restore of a
            // normal window goes straight to the callback.
            if (previous != Placement::Normal && Vetoed(m_onRestoreVeto)) {
                m_expectedUndo = previous == Placement::Minimized ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_MAXIMIZED;
                if (previous == Placement::Minimized)
                    SDL_MinimizeWindow(m_handle);
                else
                    SDL_MaximizeWindow(m_handle);
                break;
            }
            m_placement = Placement::Normal;
            if (m_onRestored)
                m_onRestored(this);
            break;
        }
        const bool minimized = event == SDL_WINDOWEVENT_MINIMIZED;
        if (Vetoed(minimized ? m_onMinimizeVeto : m_onMaximizeVeto)) {
            m_expectedUndo = SDL_WINDOWEVENT_RESTORED;
            SDL_RestoreWindow(m_handle);
            break;
        }
        m_placement = minimized ? Placement::Minimized : Placement::Maximized;
        EventCallback callback = minimized ? m_onMinimized : m_onMaximized;
        if (callback)
            callback(this);
        break;
    }
    // Sent for sizes set by the program as well as by the user, so SetClientSize and ApplyStyle
    // can also lead to m_onSizing.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (m_onSizing)
            m_onSizing(this, data1, data2);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (m_onActivated)
            m_onActivated(this, event == SDL_WINDOWEVENT_FOCUS_GAINED);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The window is not destroyed here; it stays usable until its owner lets it go.
        if (!Vetoed(m_onCloseVeto))
            PostQuitMessage();
        break;
    default: break;
    }
}

void InitializePlatform()
{
    if (g_platformReady)
        return;
    // Read by SDL's X11 driver when video starts: the class name of every window.
    setenv("SDL_VIDEO_X11_WMCLASS", WindowClassName, 1);
    // Closing the window goes through its close veto, never straight to a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that activates the window is still a click, as the button state says.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // This count keeps the queue alive with no window open, so a quit can be posted and pumped at
    // any time.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    g_platformReady = true;
}

bool KeepVideoLoaded()
{
    // A failed attempt leaves the flag false, so the next call tries again; after a success
    // nothing more is done.
    if (!g_videoKept)
        g_videoKept = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    return g_videoKept;
}

// SDL_Quit ends every subsystem whatever its count, so it is used only when video need not stay.
// Clearing g_quit keeps an old post from ending the first pump after a new start.
void ShutdownPlatform()
{
    if (!g_platformReady)
        return;
    if (g_videoKept)
        SDL_QuitSubSystem(SDL_INIT_EVENTS); // video stays until exit, as asked
    else
        SDL_Quit();
    g_platformReady = false;
    g_quit = QuitState::None;
}

bool PumpMessages()
{
    InitializePlatform();
    BeginInputPump();
    // Gathers system events once; SDL_PeepEvents below only takes from the queue and does not
    // gather more itself.
    SDL_PumpEvents();
    // Taken one by one, so a message posted while dispatching (the quit of a closed window)
    // is met in this same pass, in its place.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == SDL_QUIT) {
            // Also reached for a quit that SDL raised on its own, when g_quit is already None.
            g_quit = QuitState::None;
            return false;
        }
        FeedInputEvent(event);
        if (event.type == SDL_WINDOWEVENT)
            DispatchWindowEvent(event.window);
    }
    if (g_quit == QuitState::None)
        return true;
    // Posted but gone from the queue (never queued, or flushed): still a quit.
    g_quit = QuitState::None;
    return false;
}

void PostQuitMessage()
{
    InitializePlatform();
    if (g_quit != QuitState::None)
        return;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_QUIT;
    event.quit.timestamp = SDL_GetTicks();
    // A full queue cannot take it: the pump then ends once the queue is drained.
    g_quit = SDL_PushEvent(&event) == 1 ? QuitState::Queued : QuitState::PendingWithoutEvent;
}

} // namespace PAL
