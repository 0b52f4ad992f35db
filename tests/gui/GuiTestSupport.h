#pragma once
// A GUI on a real (hidden, offscreen) window with its renderer, scene graph and render queue,
// the live mouse and keyboard fed by injected SDL events, and a HUD per test. GUI space is
// window pixels with y up; the helpers take GUI coordinates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_Window.h"
#include "gui/Gui_Control.h"
#include "gui/Gui_HUD.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_IRenderer.h"
#include "scene/Engine_SceneGraph.h"

namespace GuiTest {

class GuiFixture : public ::testing::Test {
protected:
    static constexpr int Width = 320;
    static constexpr int Height = 240;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The mouse at (x, y) of GUI space at the next frame.
    void MoveMouse(int x, int y);
    void Press(int button = 0);
    void Release(int button = 0);
    void PressKey(int scancode, int keycode);
    void ReleaseKey(int scancode, int keycode);
    // One frame: the message pump, the input update and the HUD's update.
    void Frame(float dt = 0.016f);
    // Moves there and lets the HUD find the control under it (two frames).
    void Hover(int x, int y);
    // Press and release in two frames.
    void Click(int x, int y, int button = 0);

    // Draws the frame's screen objects over a black window and reads the pixels back.
    void RenderAndRead();
    // Pixel (x, y) of GUI space: r, g, b.
    std::vector<int> PixelAt(int x, int y) const;

    static Renderer::AdapterHandle* s_adapter;
    static std::unique_ptr<Engine::RenderingWindow> s_window;
    static Core::SmartPtr<Renderer::IRenderer> s_renderer;
    static Core::SmartPtr<Engine::SceneGraph> s_scene;
    Core::SmartPtr<Input::Mouse> m_mouse;
    Core::SmartPtr<Input::Keyboard> m_keyboard;
    std::unique_ptr<GUI::HUD> m_hud;
    std::vector<uint8_t> m_pixels;
    int m_mouseX = 0;
    int m_mouseY = 0;
};

// Records the events of the controls it is bound to, as "Name:Event" strings.
class EventLog {
public:
    void Bind(GUI::Control& control);
    void OnClick(GUI::Control* c) { Add(c, "Click"); }
    void OnDoubleClick(GUI::Control* c) { Add(c, "DoubleClick"); }
    void OnMouseClick(GUI::Control* c) { Add(c, "MouseClick"); }
    void OnMouseDoubleClick(GUI::Control* c) { Add(c, "MouseDoubleClick"); }
    void OnMouseEnter(GUI::Control* c) { Add(c, "Enter"); }
    void OnMouseLeave(GUI::Control* c) { Add(c, "Leave"); }
    void OnMouseMove(GUI::Control* c, const GUI::MouseEventArgs&) { Add(c, "Move"); }
    void OnMouseUp(GUI::Control* c, const GUI::MouseEventArgs& a) { Add(c, "Up" + std::to_string(a.button)); }
    void OnMouseDown(GUI::Control* c, const GUI::MouseEventArgs& a) { Add(c, "Down" + std::to_string(a.button)); }
    void OnCheckedChanged(GUI::Control* c) { Add(c, "Checked"); }

    // The events so far, emptied.
    std::vector<std::string> Take();

private:
    void Add(GUI::Control* c, const std::string& event) { m_events.push_back(std::string(c->GetName()) + ":" + event); }
    std::vector<std::string> m_events;
};

} // namespace GuiTest
