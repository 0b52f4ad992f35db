#pragma once
// The application that draws: the window, the mouse and keyboard, the OpenGL renderer, the
// font cache's store and the frame timing with the optional frame-rate limit.
// It lives with the renderer (not in core) because it creates the OpenGL renderer.
#include <map>

#include "core/Core_String.h"
#include "core/Core_Time.h"
#include "core/Engine_Application.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_Window.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_IRenderer.h"

namespace Engine {

struct DisplaySettings {
    DisplaySettings(int32_t width_, int32_t height_) : width(width_), height(height_) {}

    int32_t width;
    int32_t height;
    int32_t refreshRate = 85;       // asked for in full screen
    int32_t multisampleSamples = 0; // 0: no multisampling
    bool fullScreen = false;
    bool verticalSync = true;
};

// Font name to font: the store behind the font cache.
using FontStore = std::map<Core::String, Core::SmartPtr<Core::Object>>;
// The running rendering application's store; null while there is none.
FontStore* GetFontStore();

class RenderingApplication : public Application {
public:
    explicit RenderingApplication(const DisplaySettings& settings);
    ~RenderingApplication() override;

    void BeginFrame() override;
    // Presents the frame, holds the frame rate down when limited, measures it.
    void EndFrame() override;
    // Called while the frame's time is not yet up: sleeps through most of what is left of it
    // and yields the processor for the last moments.
    virtual void Idle();

    void SetFrameRate(double framesPerSecond);
    double GetFrameRate() const { return m_targetFrameRate; }
    double GetMillisecondsPerFrame() const { return m_millisecondsPerFrame; }
    double GetMeasuredFrameRate() const { return m_measuredFrameRate; }
    void SetFrameRateLimited(bool limited) { m_frameRateLimited = limited; }
    bool IsFrameRateLimited() const { return m_frameRateLimited; }

    RenderingWindow* GetWindow() { return &m_window; }
    Renderer::IRenderer* GetRenderer() { return m_renderer.Get(); }
    Input::Mouse* GetMouse() { return m_mouse.Get(); }
    Input::Keyboard* GetKeyboard() { return m_keyboard.Get(); }

    void SetVSync(bool enabled);
    bool GetVSync();
    // Switches only when the display is not already in the asked state.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen();
    void ToggleFullScreen();

    void SetPathString(const Core::String& prefix) { m_pathPrefix = prefix; }
    const Core::String& GetPathString() const { return m_pathPrefix; }
    double GetApplicationTime() const { return m_applicationStopwatch.GetElapsed(); }

    static RenderingApplication* GetInstance();
    static void OnWindowClose(PAL::Window* window, bool* cancel);

private:
    // Makes this application's devices and renderer the current ones again.
    void TakeChargeAgain();

    Renderer::AdapterHandle m_adapter;
    PAL::Stopwatch m_applicationStopwatch;
    PAL::Stopwatch m_frameStopwatch;
    RenderingWindow m_window;
    FontStore m_fontStore;
    Core::SmartPtr<Input::Mouse> m_mouse;
    Core::SmartPtr<Input::Keyboard> m_keyboard;
    Core::SmartPtr<Renderer::IRenderer> m_renderer;
    Core::String m_pathPrefix;
    double m_millisecondsPerFrame = 1.0;
    double m_targetFrameRate = 1000.0;
    double m_measuredFrameRate = 0.0;
    bool m_frameRateLimited = false;
};

} // namespace Engine
