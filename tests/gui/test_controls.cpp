// Controls driven by injected mouse and keyboard input through the HUD's per-frame update.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "GuiTestSupport.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"

namespace {

using GuiTest::EventLog;
using Events = std::vector<std::string>;

class ControlInput : public GuiTest::GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        form = CORE_NEW GUI::Form();
        form->SetName("form");
        m_hud->AddForm(form);
        // The client origin is at (8, 8); a at (8..58, 8..58), b at (108..158, 8..58).
        a = Child("a", 0, 0);
        b = Child("b", 100, 0);
        Frame();
    }
    Core::SmartPtr<GUI::Control> Child(const char* name, float x, float y, GUI::Control* parent = nullptr)
    {
        Core::SmartPtr<GUI::Control> c(CORE_NEW GUI::Control(Math::Point2D(x, y), 50, 50));
        c->SetName(name);
        (parent ? parent : form.Get())->AddControl(c);
        log.Bind(*c);
        return c;
    }

    Core::SmartPtr<GUI::Form> form;
    Core::SmartPtr<GUI::Control> a, b;
    EventLog log;
};

TEST_F(ControlInput, ClickOnAHoveredControlComesAtTheRelease)
{
    Hover(20, 20);
    EXPECT_EQ(m_hud->GetHoveredControl(), a.Get());
    EXPECT_EQ(log.Take(), (Events{"a:Enter"}));
    Press();
    Frame();
    EXPECT_EQ(log.Take(), (Events{"a:Down0"}));
    Frame();
    Frame();
    EXPECT_TRUE(log.Take().empty());
    Release();
    Frame();
    EXPECT_EQ(log.Take(), (Events{"a:Click", "a:MouseClick", "a:Up0"}));
    // The press made the control active and its form the active form.
    EXPECT_EQ(m_hud->GetActiveControl(), a.Get());
    EXPECT_EQ(m_hud->GetActiveForm(), form.Get());
}

TEST_F(ControlInput, PressedControlKeepsTheMouseUntilRelease)
{
    Hover(20, 20);
    Press();
    Frame();
    log.Take();
    MoveMouse(120, 20); // over b
    Frame();
    EXPECT_EQ(m_hud->GetPressedControl(), a.Get());
    EXPECT_EQ(m_hud->GetHoveredControl(), b.Get());
    Frame();
    // The move is still a's (hovered at the last update); b gets nothing while a holds the mouse.
    EXPECT_EQ(log.Take(), (Events{"a:Move", "a:Leave"}));
    Release();
    Frame();
    EXPECT_EQ(log.Take(), (Events{"a:Up0"})); // no click: the mouse left a
    EXPECT_EQ(m_hud->GetPressedControl(), nullptr);
    Frame();
    EXPECT_EQ(log.Take(), (Events{"b:Enter"}));
}

TEST_F(ControlInput, SecondReleaseInTheWindowIsADoubleClick)
{
    struct Case {
        float gap;
        Events second;
    };
    const Case cases[] = {
        {0.3f, {"a:Down0", "a:DoubleClick", "a:MouseDoubleClick", "a:Up0"}},
        {0.05f, {"a:Down0", "a:Click", "a:MouseClick", "a:Up0"}},
        {0.6f, {"a:Down0", "a:Click", "a:MouseClick", "a:Up0"}},
    };
    Hover(20, 20);
    for (const Case& c : cases) {
        a->SetDoubleClickTimes(0.1f, 0.5f);
        Press();
        Frame();
        Release();
        Frame();
        log.Take();
        // The gap passes in the frames up to the second release.
        Frame(c.gap / 2);
        Press();
        Frame(c.gap / 2);
        Release();
        Frame(0.0f);
        EXPECT_EQ(log.Take(), c.second) << "gap " << c.gap;
        Frame(1.0f); // lets any pending click expire
        Frame(1.0f);
        log.Take();
    }
}

TEST_F(ControlInput, RightButtonGivesDownUpAndClick)
{
    Hover(20, 20);
    log.Take();
    Click(20, 20, 2);
    EXPECT_EQ(log.Take(), (Events{"a:Down2", "a:Click", "a:MouseClick", "a:Up2"}));
}

TEST_F(ControlInput, DisabledHiddenAndHiddenParentAreNeverHovered)
{
    Core::SmartPtr<GUI::Control> panel = Child("panel", 0, 100);
    Core::SmartPtr<GUI::Control> inner = Child("inner", 10, 10, panel.Get());
    Frame();
    struct Case {
        const char* what;
        std::function<void(bool)> set;
        GUI::Control* target;
        int x, y;
    };
    const Case cases[] = {
        {"disabled", [&](bool on) { a->SetEnabled(!on); }, a.Get(), 20, 20},
        {"hidden", [&](bool on) { a->SetVisible(!on); }, a.Get(), 20, 20},
        {"hidden parent", [&](bool on) { panel->SetVisible(!on); }, inner.Get(), 30, 130},
    };
    for (const Case& c : cases) {
        Hover(c.x, c.y);
        EXPECT_EQ(m_hud->GetHoveredControl(), c.target) << c.what;
        c.set(true);
        Frame();
        EXPECT_NE(m_hud->GetHoveredControl(), c.target) << c.what;
        c.set(false);
    }
    panel->SetVisible(false);
    EXPECT_TRUE(inner->GetVisible());
    EXPECT_FALSE(inner->IsEffectivelyVisible());
}

TEST_F(ControlInput, ChildClippedByItsParentsClientAreaIsHitOnlyOverTheOverlap)
{
    // The panel's client area is (8..58, 108..158); the child sticks out to the right.
    Core::SmartPtr<GUI::Control> panel = Child("panel", 0, 100);
    Core::SmartPtr<GUI::Control> child = Child("child", 25, 10, panel.Get());
    Frame();
    Hover(40, 130);
    EXPECT_EQ(m_hud->GetHoveredControl(), child.Get());
    Hover(70, 130); // on the child, outside the panel
    EXPECT_NE(m_hud->GetHoveredControl(), child.Get());
    // An overlap thinner than a pixel hits nothing.
    child->SetPosition(49.5f, 10.0f);
    Frame();
    Hover(58, 130);
    EXPECT_NE(m_hud->GetHoveredControl(), child.Get());
}

TEST_F(ControlInput, AMovedControlLeavesItsOldParentAndKeepsTheMouseWhenThatParentGoes)
{
    Core::SmartPtr<GUI::Control> from = Child("from", 0, 100); // client area (8..58, 108..158)
    Core::SmartPtr<GUI::Control> to = Child("to", 100, 100);   // client area (108..158, 108..158)
    Core::SmartPtr<GUI::Control> moved = Child("moved", 0, 0, from.Get());
    from->BringChildToFront(moved);
    to->AddControl(moved);
    EXPECT_EQ(moved->GetParent(), to.Get());
    EXPECT_EQ(from->GetChildCount(), 0u);
    EXPECT_EQ(to->GetChildCount(), 1u);
    to->AddControl(moved); // again to the same parent: still once
    EXPECT_EQ(to->GetChildCount(), 1u);
    // Neither a control's parent nor the control itself can become its child.
    moved->AddControl(to);
    moved->AddControl(form);
    EXPECT_EQ(moved->GetChildCount(), 0u);
    EXPECT_EQ(to->GetParent(), form.Get());

    from->Destroy();
    Frame();
    Frame();
    EXPECT_EQ(form->GetChild(Core::String("from")), nullptr);
    Hover(130, 130);
    EXPECT_EQ(m_hud->GetHoveredControl(), moved.Get());
    Click(130, 130);
    EXPECT_EQ(log.Take(), (Events{"moved:Enter", "moved:Down0", "moved:Click", "moved:MouseClick", "moved:Up0"}));
}

TEST_F(ControlInput, SetWidthCountsForHitTestingAtOnce)
{
    Hover(70, 20);
    EXPECT_EQ(m_hud->GetHoveredControl(), form.Get());
    a->SetWidth(80);
    EXPECT_TRUE(a->HitTest());
    EXPECT_FLOAT_EQ(a->GetRectangle().GetWidth(), 50); // the layout follows at the next update
    Frame();
    EXPECT_FLOAT_EQ(a->GetRectangle().GetWidth(), 80);
}

TEST_F(ControlInput, ModalFormGatesGrandchildrenAndFlashes)
{
    Core::SmartPtr<GUI::Control> panel = Child("panel", 0, 100);
    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    button->SetName("button");
    button->SetControlSize(30, 30);
    button->SetPosition(5, 5);
    panel->AddControl(button);
    log.Bind(*button);
    form->SetModal(true);
    Frame();
    Frame();
    EXPECT_EQ(m_hud->GetModalForm(), form.Get());
    EXPECT_EQ(m_hud->GetActiveForm(), form.Get());
    Hover(20, 120); // over the button inside the panel
    EXPECT_EQ(m_hud->GetHoveredControl(), button.Get());
    Click(20, 120);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(form->IsFlashing());
    // A direct child of the modal form passes the gate.
    Hover(20, 20);
    Click(20, 20);
    EXPECT_EQ(log.Take(), (Events{"a:Enter", "a:Down0", "a:Click", "a:MouseClick", "a:Up0"}));
}

TEST_F(ControlInput, TabAndReturnMoveAndClickTheFocus)
{
    Core::SmartPtr<GUI::Control> c = Child("c", 200, 0);
    b->SetEnabled(false);
    // The first update focused the first tab stop (the close button is not one).
    Frame();
    EXPECT_EQ(m_hud->GetFocusedControl(), a.Get());
    std::vector<GUI::Control*> focused;
    for (int i = 0; i < 3; ++i) {
        PressKey(SDL_SCANCODE_TAB, SDLK_TAB);
        Frame();
        ReleaseKey(SDL_SCANCODE_TAB, SDLK_TAB);
        Frame();
        focused.push_back(m_hud->GetFocusedControl());
    }
    EXPECT_EQ(focused, (std::vector<GUI::Control*>{c.Get(), a.Get(), c.Get()}));
    log.Take();
    PressKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
    Frame();
    ReleaseKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_EQ(log.Take(), (Events{"c:Click"}));
}

} // namespace
