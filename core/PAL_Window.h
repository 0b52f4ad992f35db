#pragma once
// The platform window over SDL2, the message pump that drives the main loop, and the quit
// message.
//
// For the renderer: the window is an SDL window created with SDL_WINDOW_OPENGL, hidden, in the
// constructor. SDL fixes a window's pixel format (depth, stencil, multisample, double buffer)
// when the window is created, so those come in through PixelAttributes at construction;
// SetPixelFormat only records an index. GetHandle() is the SDL_Window* to hand to
// SDL_GL_CreateContext / SDL_GL_MakeCurrent / SDL_GL_SwapWindow. The context belongs to the
// renderer and must be deleted before the window is destroyed; Destory() makes no context
// current when this window's is. When the display offers no visual with the asked multisample
// count, the window is created without multisampling (read back SDL_GL_MULTISAMPLESAMPLES).
//
// Events: PumpMessages takes every SDL event, feeds keys, buttons and the cursor to the input
// tables (core/PAL_Input.h) and hands window events to the window they name, found through the
// SDL window's user data.
#include <cstdint>

#include "core/Core_String.h"

struct SDL_Window;

namespace PAL {

using WindowHandle = SDL_Window*;

// The window class name: the WM_CLASS of every window of the process.
constexpr const char* WindowClassName = "VEK3DRenderingWindow";

struct PixelAttributes {
    int colorBits = 24;
    int depthBits = 24;
    int stencilBits = 8;
    int samples = 0; // 0: no multisampling
    bool doubleBuffer = true;
};

// Where a window's client area goes on a display whose work area is areaWidth x areaHeight:
// centred when it is smaller in both directions, otherwise at (0, 0).
void ComputeWindowPlacement(int areaWidth, int areaHeight, int width, int height, int& x, int& y);

// The client area of a window in screen coordinates; false (all zero) without a window.
bool GetClientArea(WindowHandle handle, int& x, int& y, int& width, int& height);

class Window {
public:
    using VetoCallback = void (*)(Window* window, bool* cancel);
    using EventCallback = void (*)(Window* window);
    using SizeCallback = void (*)(Window* window, int clientWidth, int clientHeight);
    using FlagCallback = void (*)(Window* window, bool flag);

    // Creates the window hidden, its client area placed by ComputeWindowPlacement on the
    // primary display's work area. Without a display the process ends with an "Error" report.
    Window(int width, int height, const PixelAttributes& pixels = PixelAttributes());
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void SetTitle(const char* title);
    const char* GetTitle() const { return m_title.c_str(); }
    // Loads an .ico file (native or program path) as the window's icon; a file that cannot be
    // read leaves the window without one.
    void SetIcon(const char* path);
    const char* GetIconPath() const { return m_iconPath.c_str(); }

    void SetDecorated(bool decorated);
    void SetResizable(bool resizable);
    // Recorded; SDL windows have no separate maximize box.
    void SetMaximizeBox(bool maximizeBox);
    bool IsDecorated() const { return m_decorated; }
    bool IsResizable() const { return m_resizable; }
    bool HasMaximizeBox() const { return m_maximizeBox; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetTopMost(bool topMost);

    void SetClientSize(int width, int height);
    void GetClientSize(int& width, int& height) const;
    // The top-left corner of the whole window, frame included, in screen coordinates.
    void SetPosition(int x, int y);
    void GetPosition(int& x, int& y) const;

    bool SetPixelFormat(int index);
    int GetPixelFormat() const { return m_pixelFormat; }

    WindowHandle GetHandle() const { return m_handle; }
    void SetCloseCallback(VetoCallback callback) { m_onCloseVeto = callback; }

    // Destroys the window; the object stays and answers a null handle.
    void Destory();

    // One SDL window event (SDL_WindowEventID with its two data values); called by the pump.
    void HandleWindowEvent(int event, int data1, int data2);

protected:
    void ApplyStyle();

    // Set by a derived window; all null at construction.
    VetoCallback m_onMinimizeVeto = nullptr;
    VetoCallback m_onMaximizeVeto = nullptr;
    VetoCallback m_onRestoreVeto = nullptr;
    EventCallback m_onMinimized = nullptr;
    EventCallback m_onMaximized = nullptr;
    EventCallback m_onRestored = nullptr;
    SizeCallback m_onSizing = nullptr;
    FlagCallback m_onShown = nullptr;
    EventCallback m_onPaint = nullptr;
    VetoCallback m_onCloseVeto = nullptr;
    EventCallback m_onCreate = nullptr;
    EventCallback m_onDestroy = nullptr;
    FlagCallback m_onActivated = nullptr;

private:
    enum class Placement { Normal, Minimized, Maximized };
    bool Vetoed(VetoCallback callback);

    WindowHandle m_handle = nullptr;
    Core::String m_title;
    Core::String m_iconPath;
    bool m_minimizeBox = true;
    bool m_maximizeBox = true;
    bool m_caption = true;
    bool m_decorated = true;
    bool m_visible = false;
    bool m_resizable = true;
    int m_pixelFormat = 0;
    bool m_videoStarted = false;
    Placement m_placement = Placement::Normal;
    int m_expectedUndo = 0; // the placement event our own undo of a vetoed change will bring
};

// Starts SDL's event queue and the process-wide settings the windows rely on; every function
// here calls it, and it does its work once until ShutdownPlatform.
void InitializePlatform();
void ShutdownPlatform();
// Keeps video and the GL library loaded until the process exits, whatever windows come and go:
// loading the software GL driver again is slow, and the driver's exit-time allocations keep the
// library names that leak reports are filtered by. False when video cannot start.
bool KeepVideoLoaded();

// Dispatches every waiting message and returns true; returns false as soon as it meets the quit
// message, leaving the messages behind it in the queue.
bool PumpMessages();
// Queues the quit message behind the messages already waiting. While one is waiting, another
// post adds nothing.
void PostQuitMessage();

} // namespace PAL

namespace Engine {

// The window a rendering application owns.
class RenderingWindow : public PAL::Window {
public:
    RenderingWindow(int width, int height, const PAL::PixelAttributes& pixels = PAL::PixelAttributes())
        : PAL::Window(width, height, pixels)
    {
    }
};

} // namespace Engine
