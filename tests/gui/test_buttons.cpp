// Buttons and radio buttons: visual states, skins, text and arrow placement, radio groups.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_RadioButton.h"

namespace {

using GuiTest::EventLog;
using Events = std::vector<std::string>;

// Gives each test an empty form already in the HUD, so that a control added to it takes part in
// Frame's updates.
class ButtonTest : public GuiTest::GuiFixture {
protected:
    void SetUp() override
    {
        // Has to run first, as it creates the HUD that the form is added to.
        GuiFixture::SetUp();
        form = CORE_NEW GUI::Form();
        m_hud->AddForm(form);
    }
    Core::SmartPtr<GUI::Form> form;
};

TEST_F(ButtonTest, NewButtonAndResize)
{
    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    // The control and its image start with different sizes, 64 against 75 wide; SetControlSize
    // below brings the image to the control's size.
    EXPECT_FLOAT_EQ(button->GetWidth(), 64);
    EXPECT_FLOAT_EQ(button->GetImage()->GetWidth(), 75);
    EXPECT_FLOAT_EQ(button->GetImage()->GetHeight(), 25);
    EXPECT_EQ(button->GetSkin(), "DefaultButtonSkin");
    EXPECT_EQ(button->GetImage()->GetStateCount(), 5u);
    button->SetControlSize(100, 30);
    EXPECT_FLOAT_EQ(button->GetImage()->GetWidth(), 100);
    EXPECT_FLOAT_EQ(button->GetImage()->GetHeight(), 30);
}

TEST_F(ButtonTest, VisualStatesFollowTheMouse)
{
    // The same mouse path runs for an enabled and a disabled button, each with its own button and
    // log.
    for (bool enabled : {true, false}) {
        Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
        button->SetName("button");
        button->SetTabStop(false); // keeps the focus look out of the sequence
        button->SetControlSize(80, 30);
        button->SetPosition(100, 100);
        form->AddControl(button);
        button->SetEnabled(enabled);
        EventLog log;
        log.Bind(*button);
        // Starts off the button, which covers (108..188, 108..138) because the form's client
        // origin is at (8, 8).
        MoveMouse(300, 10);
        Frame();
        std::vector<uint32_t> states, records;
        auto sample = [&] {
            // Applied by hand so that the sample reflects the input of the frame just run.
            button->ApplyVisualState();
            states.push_back(button->GetVisualState());
            records.push_back(button->GetImage()->GetState());
        };
        sample();
        Hover(130, 120);
        sample();
        Press();
        Frame();
        sample();
        Release();
        Frame();
        sample();
        if (enabled) {
            // The samples are taken away from the button, hovering, pressed, and released while
            // still hovering.
            EXPECT_EQ(states, (std::vector<uint32_t>{0, 2, 1, 2}));
            EXPECT_EQ(records, (std::vector<uint32_t>{0, 2, 1, 2}));
            // The click events come at the release, ahead of the Up event.
            EXPECT_EQ(log.Take(), (Events{"button:Enter", "button:Down0", "button:Click", "button:MouseClick", "button:Up0"}));
        } else {
            EXPECT_EQ(states, (std::vector<uint32_t>{3, 3, 3, 3}));
            // The image's state number is not always the visual state: disabled is visual state 3
            // but image state 4.
            EXPECT_EQ(records, (std::vector<uint32_t>{4, 4, 4, 4}));
            EXPECT_TRUE(log.Take().empty());
        }
        // Removes the button, with a frame for the HUD to follow, before the next round puts
        // another in the same place while this round's log still exists.
        button->Destroy();
        Frame();
    }
}

TEST_F(ButtonTest, TextCentredInTheCentrePatch)
{
    // A 65 x 15 centre patch, a line height of 12 and a text 17 wide.
    const Math::Point2D p = GUI::Button::TextOrigin(GUI::NRectangle(10, 20, 65, 15), 17, 12);
    // Half the spare width, (65 - 17) / 2 = 24, plus the fixed 2, from the left edge at 10: x is
    // 36.
    EXPECT_FLOAT_EQ(p.x, 10 + 24 + 2);
    // Half the spare height without an extra offset: (15 - 12) / 2 = 1.5.
    EXPECT_FLOAT_EQ(p.y, 20 + 1.5f);
    // A text wider than the patch starts at its left edge plus 2.
    EXPECT_FLOAT_EQ(GUI::Button::TextOrigin(GUI::NRectangle(10, 20, 65, 15), 100, 12).x, 12);

    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    button->SetControlSize(75, 25);
    button->SetText("A rather long caption that does not fit");
    form->AddControl(button);
    Frame();
    const GUI::NRectangle centre = button->GetImage()->GetPatch(GUI::GuiImage::Centre);
    const auto& text = *button->GetTextContext();
    ASSERT_TRUE(text.IsVisible());
    // Without this check the loop below would pass on a text that produced no vertices.
    ASSERT_FALSE(text.vertices.empty());
    // The caption is wider than the patch, so its vertices have to be cut at both sides; only x is
    // checked.
    for (const Math::Vector3& v : text.vertices) {
        EXPECT_GE(v.x, centre.GetLeft());
        EXPECT_LE(v.x, centre.GetRight());
    }
    EXPECT_FLOAT_EQ(text.depth, button->GetDepth() + 0.1f);
}

TEST_F(ButtonTest, ArrowOfAForwardingButton)
{
    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    button->SetControlSize(20, 20);
    button->SetPosition(10, 10);
    // Forwarding is the only setting here that concerns the arrow; no picture or text is set.
    button->SetForwardClicksToParent(true);
    form->AddControl(button);
    Frame();
    // The arrow picture is 16 wide: a 16 x 16 square centred in the 20 x 20 button.
    const auto& arrow = *button->GetArrowContext();
    ASSERT_TRUE(arrow.IsVisible());
    const Math::Point2D a = button->GetAbsolutePosition();
    // The margin is (20 - 16) / 2 = 2, so the square runs from 2 to 18. Vertices 0 and 2 are
    // opposite corners.
    EXPECT_FLOAT_EQ(arrow.vertices[0].x, a.x + 2);
    EXPECT_FLOAT_EQ(arrow.vertices[0].y, a.y + 2);
    EXPECT_FLOAT_EQ(arrow.vertices[2].x, a.x + 18);
    EXPECT_FLOAT_EQ(arrow.vertices[2].y, a.y + 18);
    EXPECT_FLOAT_EQ(arrow.depth, button->GetDepth() + 0.01f);
}

TEST_F(ButtonTest, SkinChangeKeepsStateAndSize)
{
    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    button->SetControlSize(40, 20);
    button->SetHoverImage(2);
    GUI::GuiImage* before = button->GetImage().Get();
    button->SetSkin("DefaultButtonSkin");
    // Setting the skin the button already has keeps the same image object.
    EXPECT_EQ(button->GetImage().Get(), before);
    // A state other than 0 shows that the new image takes over the old one's state.
    before->SetState(2);
    button->SetSkin("DefaultFormSkin");
    // The raw pointer holds no reference, so after the skin change only its address is compared.
    ASSERT_NE(button->GetImage().Get(), before);
    EXPECT_EQ(button->GetImage()->GetState(), 2u);
    EXPECT_FLOAT_EQ(button->GetImage()->GetWidth(), 40);
    // Seven states against the default skin's five prove that the other skin was really loaded.
    EXPECT_EQ(button->GetImage()->GetStateCount(), 7u);
}

class RadioTest : public ButtonTest {
protected:
    Core::SmartPtr<GUI::RadioButton> Radio(const char* name, GUI::Control* parent, float x)
    {
        Core::SmartPtr<GUI::RadioButton> radio(CORE_NEW GUI::RadioButton());
        radio->SetName(name);
        radio->SetPosition(x, 0);
        // Attached before the button joins its parent, so a check made on joining or at the first
        // update is logged too. Bind is not called, so the log holds nothing but Checked events.
        radio->AddCheckedChangedHandler(&log, &EventLog::OnCheckedChanged);
        parent->AddControl(radio);
        return radio;
    }
    EventLog log;
};

TEST_F(RadioTest, GroupDefaultAndExclusiveChecking)
{
    Core::SmartPtr<GUI::RadioButton> r1 = Radio("r1", form.Get(), 0);
    Core::SmartPtr<GUI::RadioButton> r2 = Radio("r2", form.Get(), 20);
    Core::SmartPtr<GUI::RadioButton> r3 = Radio("r3", form.Get(), 40);
    Frame();
    // Nobody checked a button: the group picks its first one by itself and raises the event for
    // it.
    EXPECT_TRUE(r1->GetChecked());
    EXPECT_EQ(log.Take(), (Events{"r1:Checked"}));

    r3->SetChecked(true);
    EXPECT_FALSE(r1->GetChecked());
    EXPECT_FALSE(r2->GetChecked());
    EXPECT_TRUE(r3->GetChecked());
    // r1 lost its check without an event; only the button that becomes checked reports.
    EXPECT_EQ(log.Take(), (Events{"r3:Checked"}));
    r3->SetChecked(true);
    EXPECT_TRUE(log.Take().empty());
    // Unchecking leaves the group empty; the default does not come back.
    r3->SetChecked(false);
    // Gives the group an update in which it could pick a default again.
    Frame();
    EXPECT_FALSE(r1->GetChecked() || r2->GetChecked() || r3->GetChecked());
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(RadioTest, GroupsAreOnePerParent)
{
    // A second parent inside the form, so a and b have different direct parents though they share
    // the form.
    Core::SmartPtr<GUI::Control> panel(CORE_NEW GUI::Control(Math::Point2D(0, 100), 100, 40));
    form->AddControl(panel);
    Core::SmartPtr<GUI::RadioButton> a = Radio("a", form.Get(), 0);
    Core::SmartPtr<GUI::RadioButton> b = Radio("b", panel.Get(), 0);
    Frame();
    EXPECT_TRUE(a->GetChecked());
    EXPECT_TRUE(b->GetChecked());
    // Unchecking first makes the next call a real change, which clears the rest of a's group; b
    // must not be touched by it.
    a->SetChecked(false);
    a->SetChecked(true);
    EXPECT_TRUE(b->GetChecked());
}

TEST_F(RadioTest, LooksOfDisabledCheckedAndResized)
{
    Core::SmartPtr<GUI::RadioButton> radio = Radio("r", form.Get(), 0);
    EXPECT_FLOAT_EQ(radio->GetWidth(), 13);
    EXPECT_FLOAT_EQ(radio->GetImage()->GetWidth(), 13);
    radio->SetEnabled(false);
    radio->SetChecked(true); // code may check a disabled radio button
    // No frame runs in this test, so the setters themselves must bring the image up to date.
    EXPECT_EQ(radio->GetImage()->GetState(), 7u);
    radio->SetEnabled(true);
    EXPECT_EQ(radio->GetImage()->GetState(), 6u);
    radio->SetControlSize(20, 20);
    EXPECT_FLOAT_EQ(radio->GetImage()->GetWidth(), 20);
    EXPECT_FLOAT_EQ(radio->GetImage()->GetHeight(), 20);
}

TEST_F(RadioTest, ClickChecksAndShowsTheLooks)
{
    Core::SmartPtr<GUI::RadioButton> first = Radio("first", form.Get(), 0);
    Core::SmartPtr<GUI::RadioButton> second = Radio("second", form.Get(), 100);
    // Keeps the focus look from changing the image states expected below.
    first->SetTabStop(false);
    second->SetTabStop(false);
    Frame();
    // Drops the event of the first button, which became the group's default in the frame above.
    log.Take();
    // The second button lies at (108..121, 8..21).
    Hover(114, 14);
    EXPECT_EQ(second->GetImage()->GetState(), 3u);
    Press();
    Frame();
    // Still unchecked while held: the look goes from hovered 3 to pressed 4, and the check comes
    // with the release.
    EXPECT_EQ(second->GetImage()->GetState(), 4u);
    Release();
    Frame();
    EXPECT_TRUE(second->GetChecked());
    EXPECT_FALSE(first->GetChecked());
    EXPECT_EQ(log.Take(), (Events{"second:Checked"}));
    EXPECT_EQ(second->GetImage()->GetState(), 8u); // hovered, checked
}

} // namespace
