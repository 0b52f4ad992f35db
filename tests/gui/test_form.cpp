// Forms: frame geometry, dragging, modality and flashing, activation order, closing, callbacks.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_Graphics.h"
#include "scene/Internal_RenderQueue.h"

namespace {

using Events = std::vector<std::string>;

// Forms are named and placed before they are added to the HUD. The returned pointer shares
// ownership, so a test can still examine a form after the HUD has dropped it.
class FormTest : public GuiTest::GuiFixture {
protected:
    Core::SmartPtr<GUI::Form> AddForm(const char* name, float x = 0, float y = 0)
    {
        Core::SmartPtr<GUI::Form> form(CORE_NEW GUI::Form());
        form->SetName(name);
        form->SetPosition(x, y);
        m_hud->AddForm(form);
        return form;
    }
};

TEST_F(FormTest, NewFormLaysOutItsFrameAndCloseButton)
{
    Core::SmartPtr<GUI::Form> form(CORE_NEW GUI::Form());
    EXPECT_FLOAT_EQ(form->GetWidth(), 256);
    EXPECT_FLOAT_EQ(form->GetHeight(), 256);
    EXPECT_EQ(form->GetCaptionImage()->GetPosition().y, 224.0f);
    // The client area keeps 8 pixels free on the left, right and bottom and ends where the caption
    // image begins: 256 - 2 * 8 = 240 wide and 224 - 8 = 216 high.
    EXPECT_EQ(form->GetClientRectangle(), GUI::NRectangle(8, 8, 240, 216));
    GUI::Button& close = *form->GetCloseButton();
    // The button reaches 234 + 20 = 254 both ways, 2 pixels short of the form's right and top
    // edges.
    EXPECT_EQ(close.GetRectangle(), GUI::NRectangle(234, 234, 20, 20));
    EXPECT_EQ(close.GetName(), "CloseCloseClose");
    EXPECT_FALSE(close.GetTabStop());
    EXPECT_EQ(close.GetImage()->GetState(), 4u);
    EXPECT_EQ(form->GetFontName(), "DefaultFont");

    struct Case {
        float caption, side;
    };
    // The expected side is the caption height less 2, held between 2 and 20: 10 gives 8, 3 would
    // give 1 and is raised to 2, and 100 would give 98 and is cut to 20.
    for (const Case c : {Case{10, 8}, Case{3, 2}, Case{100, 20}}) {
        form->SetCaptionHeight(c.caption);
        EXPECT_FLOAT_EQ(close.GetWidth(), c.side) << c.caption;
        EXPECT_FLOAT_EQ(close.GetHeight(), c.side) << c.caption;
    }
}

TEST_F(FormTest, DraggingByTheCaptionOnly)
{
    // The caption runs from y 196 to 226, inside the 240-pixel window.
    Core::SmartPtr<GUI::Form> form = AddForm("f", 20, -30);
    Frame();
    struct Case {
        const char* what;
        int x, y;
        bool showOnlyControls;
        bool moves;
    };
    const Case cases[] = {
        {"caption", 60, 210, false, true},
        {"client area", 60, 100, false, false},
        {"caption, controls only", 60, 210, true, false},
    };
    for (const Case& c : cases) {
        // An earlier case may have moved the form, so every case starts from the same place, with
        // a frame to let the change take effect before the mouse arrives.
        form->SetPosition(20, -30);
        form->SetShowOnlyControls(c.showOnlyControls);
        Frame();
        Hover(c.x, c.y);
        Press();
        // The press gets a frame of its own before the mouse moves, so the drag starts from the
        // point that was pressed.
        Frame();
        MoveMouse(c.x + 15, c.y - 7);
        Frame();
        Release();
        Frame();
        // The mouse moves by (15, -7), so a dragged form goes from (20, -30) to (35, -37).
        const Math::Point2D expected = c.moves ? Math::Point2D(35, -37) : Math::Point2D(20, -30);
        EXPECT_FLOAT_EQ(form->GetPosition().x, expected.x) << c.what;
        EXPECT_FLOAT_EQ(form->GetPosition().y, expected.y) << c.what;
        EXPECT_FALSE(form->IsDragging()) << c.what;
    }
}

TEST_F(FormTest, ModalFormFlashesWhenAControlOutsideIsPressed)
{
    // At x 300 the modal form leaves the point (100, 100) free, so the press lands on the other
    // form and counts as outside the modal one.
    Core::SmartPtr<GUI::Form> other = AddForm("other", 0, 0);
    Core::SmartPtr<GUI::Form> modal = AddForm("modal", 300, 0); // mostly off screen
    modal->SetModal(true);
    Frame();
    Hover(100, 100);
    EXPECT_EQ(m_hud->GetHoveredControl(), other.Get());
    Press();
    Frame();
    Release();
    // No frame has run since the release, so it was the press that started the flashing.
    EXPECT_TRUE(modal->IsFlashing());
    EXPECT_EQ(m_hud->GetActiveForm(), modal.Get()); // the press did not activate the other form
    // Inactive colour first, switching every 0.1 s, normal colour after 0.8 s.
    std::vector<bool> inactive;
    for (int i = 0; i < 9; ++i) {
        Frame(0.06f);
        inactive.push_back(modal->GetFrameColor() == modal->GetInactiveModulationColor());
    }
    // The timer starts again from zero at each switch. Frames of 0.06 s pass 0.1 s at every second
    // frame (0.12), so the colour changes at frames 2, 4, 6 and 8. Carrying the extra 0.02 s over
    // would break this pattern.
    EXPECT_EQ(inactive, (std::vector<bool>{true, false, false, true, true, false, false, true, true}));
    // Nine frames make 0.54 s, and five more reach 0.84 and end the flashing. The limit of 8 keeps
    // the test from hanging if it never ends.
    for (int i = 0; i < 8 && modal->IsFlashing(); ++i)
        Frame(0.06f);
    EXPECT_FALSE(modal->IsFlashing());
    EXPECT_EQ(modal->GetFrameColor(), modal->GetModulationColor());
}

TEST_F(FormTest, SecondModalFormTakesOver)
{
    Core::SmartPtr<GUI::Form> first = AddForm("first");
    Core::SmartPtr<GUI::Form> second = AddForm("second");
    first->SetModal(true);
    // There is one modal form at a time: making the second modal clears the first one's flag and
    // also activates the second and brings it to the front.
    second->SetModal(true);
    EXPECT_FALSE(first->GetModal());
    EXPECT_EQ(m_hud->GetModalForm(), second.Get());
    EXPECT_EQ(m_hud->GetActiveForm(), second.Get());
    EXPECT_EQ(m_hud->GetFormToFront(), second.Get());
    second->SetModal(false);
    EXPECT_EQ(m_hud->GetModalForm(), nullptr);
    // A reset while a form is modal leaves none; the next form works normally.
    second->SetModal(true);
    // The form itself is still alive through the test's pointer, so it is the HUD that has to let
    // go of it.
    m_hud->Reset();
    EXPECT_EQ(m_hud->GetModalForm(), nullptr);
    Core::SmartPtr<GUI::Form> next = AddForm("next");
    EXPECT_EQ(m_hud->GetActiveForm(), next.Get());
}

TEST_F(FormTest, ClickedFormComesToTheFrontInItsActiveColour)
{
    Core::SmartPtr<GUI::Form> left = AddForm("left", 0, 0);
    Core::SmartPtr<GUI::Form> right = AddForm("right", 100, 0); // overlaps left on 100..256
    Frame();
    EXPECT_EQ(m_hud->GetForm(1u), right.Get());
    // The right form begins at x 100, so at x 50 only the left one can be hit, although the right
    // one is in front.
    Hover(50, 100);
    Click(50, 100);
    Frame();
    EXPECT_EQ(m_hud->GetActiveForm(), left.Get());
    EXPECT_EQ(m_hud->GetForm(1u), left.Get()); // moved to the end of the list: in front
    EXPECT_GT(left->GetDepth(), right->GetDepth());
    EXPECT_EQ(left->GetFrameColor(), left->GetModulationColor());
    EXPECT_EQ(right->GetFrameColor(), right->GetInactiveModulationColor());
    // Where they overlap, the front one is hit.
    Hover(150, 100);
    // The point (150, 100) lies in both forms, so the answer depends on the new order alone.
    EXPECT_EQ(m_hud->GetHoveredControl(), left.Get());
}

TEST_F(FormTest, ShowOnlyControlsDrawsOnlyTheChildren)
{
    Core::SmartPtr<GUI::Form> form = AddForm("f");
    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    form->AddControl(button);
    form->SetShowOnlyControls(true);
    EXPECT_FALSE(form->GetCloseButton()->GetVisible());
    Frame();
    // Only the button's nine patches (no text) and the cursor reach the queue.
    const auto& objects = Engine::GetRenderQueue()->GetGuiScreenObjects();
    // The form's own frame would lie below its child, so an object less deep than the button would
    // mean that part of the form was drawn.
    for (const auto& object : objects)
        EXPECT_TRUE(object->GetDepth() >= button->GetDepth()) << object->GetDepth();
    // Without this, an empty queue would pass the loop unnoticed.
    EXPECT_FALSE(objects.empty());
    form->SetShowOnlyControls(false);
    EXPECT_TRUE(form->GetCloseButton()->GetVisible());
}

TEST_F(FormTest, FormOpacityReachesTheCloseButtonTwice)
{
    Core::SmartPtr<GUI::Form> form = AddForm("f");
    form->SetOpacity(0.5f);
    EXPECT_FLOAT_EQ(form->GetCloseButton()->GetOpacity(), 0.5f);
    // The form hands its 0.5 to the button, and the button's image gets the product of both: 0.5 *
    // 0.5 = 0.25. The caption image belongs to the form directly and gets 0.5 once.
    EXPECT_FLOAT_EQ(form->GetCloseButton()->GetImage()->GetOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(form->GetCaptionImage()->GetOpacity(), 0.5f);
}

TEST_F(FormTest, CloseButtonClosesTheFormAtTheNextUpdate)
{
    struct Watcher {
        void OnClick(GUI::Control*) { ++clicks; }
        int clicks = 0;
    } watcher;
    Core::SmartPtr<GUI::Form> form = AddForm("f");
    GUI::Button* close = form->GetCloseButton().Get();
    // Binding the same callback twice keeps one.
    close->AddHandler(GUI::Control::ClickEvent, &watcher, &Watcher::OnClick);
    close->AddHandler(GUI::Control::ClickEvent, &watcher, &Watcher::OnClick);
    // A different object and method, so it counts as a second handler beside the watcher's.
    close->AddHandler(GUI::Control::ClickEvent, form.Get(), &GUI::Form::OnCloseButtonClicked);
    EXPECT_EQ(close->GetHandlerCount(GUI::Control::ClickEvent), 2u);
    Frame();
    // The centre of the close button, which covers 234 to 254 both ways on a form at (0, 0).
    Hover(244, 244);
    EXPECT_EQ(m_hud->GetHoveredControl(), close);
    Press();
    Frame();
    Release();
    Frame(); // the click: the form is queued, then closed at the end of this update
    EXPECT_EQ(watcher.clicks, 1);
    EXPECT_EQ(m_hud->GetFormCount(), 1u); // still listed for the rest of the frame
    // Closing takes two steps. The form is unregistered and deactivated at once, but its place in
    // the list is freed only in the next frame, so code walking the list must expect a closed form
    // in it.
    EXPECT_FALSE(m_hud->IsRegistered(form.Get()));
    EXPECT_EQ(m_hud->GetActiveForm(), nullptr);
    Frame();
    EXPECT_EQ(m_hud->GetFormCount(), 0u);
    EXPECT_EQ(m_hud->GetRegisteredCount(), 0u);
}

TEST_F(FormTest, FormsFoundByPositionAndName)
{
    Core::SmartPtr<GUI::Form> a = AddForm("a");
    Core::SmartPtr<GUI::Form> b = AddForm("b");
    EXPECT_EQ(m_hud->GetForm(0u), a.Get());
    // The lookup by position accepts an index past the end and returns null, as the lookup by name
    // does for an unknown name.
    EXPECT_EQ(m_hud->GetForm(5u), nullptr);
    EXPECT_EQ(m_hud->GetForm(Core::String("b")), b.Get());
    EXPECT_EQ(m_hud->GetForm(Core::String("c")), nullptr);
}

} // namespace
