/*
 * Drives a GUI HUD through an SDL window that a whole test suite shares, while the mouse, keyboard
 * and HUD are made anew for each test. The input helpers inject SDL events, and Frame carries them
 * on: it pumps the messages, updates both devices, then the HUD, so a test sees no effect before
 * its next Frame. RenderAndRead fills the pixel buffer that PixelAt looks into, so it has to come
 * first.
 */
#include "GuiTestSupport.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <cstdlib>

#include "core/PAL_FileSystem.h"
#include "core/PAL_Input.h"
#include "scene/Internal_RenderQueue.h"
#include "support/InputInjection.h"

namespace GuiTest {

namespace {
// Before anything in the process starts SDL's video.
struct DriverChoice {
    // The last argument 0 keeps a value already in the environment, so a run can still pick
    // another driver.
    DriverChoice() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
} g_driverChoice;
} // namespace

Renderer::AdapterHandle* GuiFixture::s_adapter = nullptr;
std::unique_ptr<Engine::RenderingWindow> GuiFixture::s_window;
Core::SmartPtr<Renderer::IRenderer> GuiFixture::s_renderer;
Core::SmartPtr<Engine::SceneGraph> GuiFixture::s_scene;

void GuiFixture::SetUpTestSuite()
{
    // Video and the GL library stay loaded until exit, as in the other GL suites.
    static const bool kept = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)kept;
    s_adapter = new Renderer::AdapterHandle;
    s_window = std::make_unique<Engine::RenderingWindow>(Width, Height);
    Renderer::DisplayDescription description(Width, Height);
    description.window = s_window.get();
    s_renderer = Renderer::CreateRenderer(description);
    s_scene = Core::SmartPtr<Engine::SceneGraph>(CORE_NEW Engine::SceneGraph(s_renderer.Get()));
}

void GuiFixture::TearDownTestSuite()
{
    // Reverse order of creation: the scene was built on the renderer, and the renderer on the
    // window.
    s_scene = nullptr;
    s_renderer = nullptr;
    s_window.reset();
    delete s_adapter;
    s_adapter = nullptr;
}

void GuiFixture::SetUp()
{
    ASSERT_TRUE(s_renderer);
    PAL::SetApplicationDirectory(ENGINE_SOURCE_DIR);
    test::ClearInput();
    m_mouse = Input::Mouse::Create();
    m_mouse->SetWindow(s_window->GetHandle());
    m_keyboard = Input::Keyboard::Create();
    m_keyboard->StopWaiting();
    m_hud = std::make_unique<GUI::HUD>();
    // The mouse's start-up guard waits while the cursor moves; park it first.
    MoveMouse(Width - 1, 0);
    // At most four rounds, so a guard that never ends fails the assertion below instead of hanging
    // the run.
    for (int i = 0; i < 4 && static_cast<Input::MouseImp&>(*m_mouse).IsWaiting(); ++i) {
        ASSERT_TRUE(test::Pump());
        m_mouse->Update();
    }
    ASSERT_FALSE(static_cast<Input::MouseImp&>(*m_mouse).IsWaiting());
}

void GuiFixture::TearDown()
{
    m_hud.reset();
    // The queue can outlive the test, so screen objects left in it would show up in the next one.
    if (Engine::RenderQueue* queue = Engine::GetRenderQueue())
        queue->ClearScreenObjects();
    m_keyboard = nullptr;
    m_mouse = nullptr;
    test::ClearInput();
    PAL::SetApplicationDirectory(nullptr);
}

void GuiFixture::MoveMouse(int x, int y)
{
    // Remembered because Press and Release send their events at the last position moved to.
    m_mouseX = x;
    m_mouseY = y;
    // SDL counts y down from the top: GUI y 20 becomes 240 - 1 - 20 = 219.
    test::PushMotion(SDL_GetWindowID(s_window->GetHandle()), x, Height - 1 - y);
}

void GuiFixture::Press(int button)
{
    static const Uint8 buttons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
    // The button must be 0, 1 or 2, as it indexes the table unchecked.
    test::PushButton(buttons[button], true, SDL_GetWindowID(s_window->GetHandle()), m_mouseX, Height - 1 - m_mouseY);
}

void GuiFixture::Release(int button)
{
    static const Uint8 buttons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
    test::PushButton(buttons[button], false, SDL_GetWindowID(s_window->GetHandle()), m_mouseX, Height - 1 - m_mouseY);
}

void GuiFixture::PressKey(int scancode, int keycode)
{
    test::PushKey(static_cast<SDL_Scancode>(scancode), keycode, true);
}

void GuiFixture::ReleaseKey(int scancode, int keycode)
{
    test::PushKey(static_cast<SDL_Scancode>(scancode), keycode, false);
}

void GuiFixture::Frame(float dt)
{
    ASSERT_TRUE(test::Pump());
    m_mouse->Update();
    m_keyboard->Update();
    m_hud->Update(dt);
}

void GuiFixture::Hover(int x, int y)
{
    MoveMouse(x, y);
    Frame();
    Frame();
}

void GuiFixture::Click(int x, int y, int button)
{
    // Move and press share the first frame; the release gets its own, so the HUD sees the button
    // held for one update.
    MoveMouse(x, y);
    Press(button);
    Frame();
    Release(button);
    Frame();
}

void GuiFixture::RenderAndRead()
{
    s_renderer->ClearBuffers(Math::Color(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_hud->Render();
    // Waits until the drawing is complete before the pixels are read.
    glFinish();
    s_renderer->ReadFrameBuffer(m_pixels);
}

std::vector<int> GuiFixture::PixelAt(int x, int y) const
{
    // Rows are rounded up to a multiple of 4 bytes; 320 * 3 = 960 already is one. Pixel (10, 2)
    // thus starts at byte 2 * 960 + 30 = 1950.
    const int rowBytes = (Width * 3 + 3) / 4 * 4;
    const uint8_t* p = m_pixels.data() + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

void EventLog::Bind(GUI::Control& control)
{
    // The handlers point at this log, so it must live as long as the control can raise events.
    // OnCheckedChanged is not bound here, since it belongs to radio buttons.
    control.AddHandler(GUI::Control::ClickEvent, this, &EventLog::OnClick);
    control.AddHandler(GUI::Control::DoubleClickEvent, this, &EventLog::OnDoubleClick);
    control.AddHandler(GUI::Control::MouseClickEvent, this, &EventLog::OnMouseClick);
    control.AddHandler(GUI::Control::MouseDoubleClickEvent, this, &EventLog::OnMouseDoubleClick);
    control.AddHandler(GUI::Control::MouseEnterEvent, this, &EventLog::OnMouseEnter);
    control.AddHandler(GUI::Control::MouseLeaveEvent, this, &EventLog::OnMouseLeave);
    control.AddHandler(GUI::Control::MouseMoveEvent, this, &EventLog::OnMouseMove);
    control.AddHandler(GUI::Control::MouseUpEvent, this, &EventLog::OnMouseUp);
    control.AddHandler(GUI::Control::MouseDownEvent, this, &EventLog::OnMouseDown);
}

std::vector<std::string> EventLog::Take()
{
    std::vector<std::string> events;
    // The swap leaves the log empty, so each call returns just the events since the previous one.
    events.swap(m_events);
    return events;
}

} // namespace GuiTest
