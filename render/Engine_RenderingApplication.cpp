#include "render/Engine_RenderingApplication.h"

#include <algorithm>

#include "core/PAL_ThreadManager.h"

namespace Engine {

namespace {
RenderingApplication* g_instance = nullptr;
FontStore* g_fontStore = nullptr;

PAL::PixelAttributes PixelsFor(const DisplaySettings& settings)
{
    PAL::PixelAttributes pixels;
    pixels.depthBits = 24;
    pixels.stencilBits = 8;
    pixels.samples = settings.multisampleSamples;
    return pixels;
}
} // namespace

FontStore* GetFontStore() { return g_fontStore; }

RenderingApplication::RenderingApplication(const DisplaySettings& settings)
    : m_window(settings.width, settings.height, PixelsFor(settings))
{
    // A second application made while one runs (a script can make one) leaves the running one
    // in charge: its instance, fonts, input devices and renderer stay the process-wide ones.
    RenderingApplication* running = g_instance;
    if (!running) {
        g_instance = this;
        g_fontStore = &m_fontStore;
    }
    m_applicationStopwatch.Start();

    if (settings.fullScreen) {
        m_window.SetDecorated(false);
        m_window.SetPosition(0, 0);
        m_window.SetClientSize(settings.width, settings.height);
        m_window.SetTopMost(true);
    }
    m_window.SetResizable(false);
    m_window.SetMaximizeBox(false);
    m_window.SetVisible(true);
    m_window.SetCloseCallback(&RenderingApplication::OnWindowClose);

    m_mouse = Input::Mouse::Create();
    m_mouse->SetWindow(m_window.GetHandle());
    m_keyboard = Input::Keyboard::Create();

    Renderer::DisplayDescription description(settings.width, settings.height);
    description.refreshRate = settings.refreshRate;
    description.samples = settings.multisampleSamples;
    description.fullScreen = settings.fullScreen ? 1 : 0;
    description.verticalSync = settings.verticalSync ? 1 : 0;
    description.window = &m_window;
    m_renderer = Renderer::CreateRenderer(description);
    if (running)
        running->TakeChargeAgain();
}

void RenderingApplication::TakeChargeAgain()
{
    Input::SetCurrentKeyboard(m_keyboard.Get());
    Input::SetCurrentMouse(m_mouse.Get());
    Renderer::MakeCurrentRenderer(m_renderer.Get());
}

RenderingApplication::~RenderingApplication()
{
    m_fontStore.clear();
    if (g_fontStore == &m_fontStore)
        g_fontStore = nullptr;
    m_pathPrefix.clear();
    m_renderer = nullptr;
    m_keyboard = nullptr;
    m_mouse = nullptr;
    m_window.Destory();
    if (g_instance == this)
        g_instance = nullptr;
    else if (g_instance)
        g_instance->TakeChargeAgain(); // what this one's end let go of
}

RenderingApplication* RenderingApplication::GetInstance() { return g_instance; }

void RenderingApplication::OnWindowClose(PAL::Window*, bool*)
{
    if (Application* application = Application::GetInstance())
        application->Quit();
}

void RenderingApplication::BeginFrame() { m_frameStopwatch.Start(); }

void RenderingApplication::EndFrame()
{
    m_renderer->Present();
    if (m_frameRateLimited)
        while (m_frameStopwatch.GetElapsed() < m_millisecondsPerFrame)
            Idle();
    // A frame too short for the clock to see keeps the rate measured before.
    double elapsed = m_frameStopwatch.GetElapsed();
    if (elapsed > 0.0)
        m_measuredFrameRate = 1000.0 / elapsed;
    m_frameStopwatch.Reset();
}

void RenderingApplication::Idle()
{
    // Sleeping is coarse: sleep through all but the last two milliseconds, then only yield, so
    // the wait ends close after the frame's budget without keeping a processor busy.
    // A sleep lasts a tenth of a second at most: the end of the frame looks at the clock again,
    // and a budget beyond any sleep (a script's rate near zero) is slept in slices.
    double remaining = m_millisecondsPerFrame - m_frameStopwatch.GetElapsed();
    if (remaining > 3.0)
        PAL::ThreadManager::Sleep(static_cast<uint32_t>(std::min(remaining - 2.0, 100.0)), nullptr);
    else
        PAL::ThreadManager::Sleep(0, nullptr);
}

void RenderingApplication::SetFrameRate(double framesPerSecond)
{
    // No frame could ever end at a rate of zero or below.
    if (!(framesPerSecond > 0.0))
        return;
    m_targetFrameRate = framesPerSecond;
    m_millisecondsPerFrame = 1000.0 / framesPerSecond;
}

void RenderingApplication::SetVSync(bool enabled) { m_renderer->SetVSync(enabled); }

bool RenderingApplication::GetVSync() { return m_renderer->GetVSync(); }

void RenderingApplication::SetFullScreen(bool fullScreen)
{
    if ((m_renderer->GetDisplayDescription().fullScreen != 0) != fullScreen)
        m_renderer->ToggleFullScreen();
}

bool RenderingApplication::IsFullScreen() { return m_renderer->GetDisplayDescription().fullScreen != 0; }

void RenderingApplication::ToggleFullScreen() { m_renderer->ToggleFullScreen(); }

} // namespace Engine
