// A button read back from the window after the HUD's drawing pass.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"

namespace {

using Rgb = std::vector<int>;

class GuiPixels : public GuiTest::GuiFixture {};

TEST_F(GuiPixels, ButtonSkinIsDrawnOverTheWindowInItsStateAndColour)
{
    Core::SmartPtr<GUI::Form> form(CORE_NEW GUI::Form());
    form->SetShowOnlyControls(true); // only the button is drawn
    m_hud->AddForm(form);
    m_hud->SetCursorVisible(false);
    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    button->SetTabStop(false);
    button->SetControlSize(80, 30);
    button->SetPosition(50, 50); // (58..138, 58..88) on screen
    form->AddControl(button);
    MoveMouse(300, 200);
    Frame();
    Frame();
    RenderAndRead();
    EXPECT_EQ(PixelAt(98, 73), (Rgb{200, 200, 200})); // the normal record's face
    EXPECT_EQ(PixelAt(58, 58), (Rgb{64, 64, 64}));    // its outline, in the corner patch
    EXPECT_EQ(PixelAt(137, 87), (Rgb{64, 64, 64}));
    EXPECT_EQ(PixelAt(20, 20), (Rgb{0, 0, 0}));       // nothing of the form
    EXPECT_EQ(PixelAt(139, 73), (Rgb{0, 0, 0}));

    // The modulation colour tints the skin; the hovered record is lighter.
    button->SetModulationColor(Math::Color(1, 0, 0, 1));
    Hover(98, 73);
    RenderAndRead();
    EXPECT_EQ(PixelAt(98, 73), (Rgb{225, 0, 0}));

    // Half opacity blends it with the black window.
    button->SetOpacity(0.5f);
    Frame();
    RenderAndRead();
    const Rgb half = PixelAt(98, 73);
    EXPECT_NEAR(half[0], 112, 2);
    EXPECT_EQ(half[1], 0);
}

TEST_F(GuiPixels, FormFrameBackgroundAndCursor)
{
    Core::SmartPtr<GUI::Form> form(CORE_NEW GUI::Form());
    form->SetPosition(10, -40); // the caption from y 186 to 216
    m_hud->AddForm(form);
    Hover(200, 100);
    Frame();
    RenderAndRead();
    EXPECT_EQ(PixelAt(150, 100), (Rgb{192, 192, 192})); // the gray background picture
    const Rgb caption = PixelAt(150, 205);
    EXPECT_LT(caption[0], caption[2]); // the caption in the active form's blue
    // The cursor's tip lies on the mouse position, above the form.
    EXPECT_EQ(PixelAt(203, 89), (Rgb{255, 255, 255})); // inside the white arrow
    EXPECT_EQ(PixelAt(199, 89), (Rgb{192, 192, 192})); // left of the tip: the form
}

} // namespace
