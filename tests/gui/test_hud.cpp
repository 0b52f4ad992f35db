/*
 * Checks the HUD on its own, without forms: its lifetime as the single instance, its per-frame
 * update, its saved state, the system cursor and the final drawing of queued objects. Constructing
 * a HUD makes it and its Graphics globally reachable, and destroying it clears both, so each test
 * keeps its HUD in a local scope and no two are alive together. Update clears the update counter
 * and matches the system cursor to the mouse, Render draws and empties the render queue, and Reset
 * drops pointers and queued objects but keeps the cursor setting.
 */
#include <gtest/gtest.h>

#include "core/Core_File.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_FileSystem.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Resources.h"

namespace {

TEST(Hud, IsTheInstanceAndOwnsTheCurrentGraphics)
{
    // Holds only if no earlier test in this process has left a HUD alive.
    EXPECT_EQ(GUI::HUD::GetInstance(), nullptr);
    {
        // The block ends the HUD's life before the last two checks, which need its destructor to
        // have run.
        GUI::HUD hud;
        EXPECT_EQ(GUI::HUD::GetInstance(), &hud);
        ASSERT_NE(hud.GetGraphics(), nullptr);
        EXPECT_EQ(GUI::Graphics::GetCurrent(), hud.GetGraphics());
        EXPECT_TRUE(hud.IsCursorVisible());
        EXPECT_FALSE(hud.IsLoading());
    }
    EXPECT_EQ(GUI::HUD::GetInstance(), nullptr);
    EXPECT_EQ(GUI::Graphics::GetCurrent(), nullptr);
}

TEST(Hud, UpdatesWithoutFormsAndResetsItsState)
{
    GUI::HUD hud;
    GUI::HUD::IncreaseUpdateCounter();
    hud.Update(0.016f);
    // The increase made before the update is used up by it, so the counter does not build up from
    // frame to frame.
    EXPECT_FLOAT_EQ(GUI::HUD::GetUpdateCounter(), 0.0f);
    EXPECT_EQ(hud.GetHoveredControl(), nullptr);
    EXPECT_EQ(hud.GetPressedControl(), nullptr);
    EXPECT_EQ(hud.GetForm(0u), nullptr);
    EXPECT_EQ(hud.GetForm(Core::String("menu")), nullptr);

    Core::SmartPtr<GUI::Control> form(CORE_NEW GUI::Control());
    hud.SetModalForm(form.Get());
    // Making a form modal also makes it the active one, so Reset has two pointers to clear here.
    EXPECT_EQ(hud.GetActiveForm(), form.Get());
    hud.SetFocusedControl(form.Get());
    hud.SetCursorVisible(false);
    hud.Reset();
    EXPECT_EQ(hud.GetModalForm(), nullptr);
    EXPECT_EQ(hud.GetActiveForm(), nullptr);
    EXPECT_EQ(hud.GetFocusedControl(), nullptr);
    EXPECT_FALSE(hud.IsCursorVisible()); // kept across a reset
    // Runs once more to show that an update copes with the pointers just cleared.
    hud.Update(0.016f);

    // Forgetting one control clears every pointer to it, and only those.
    Core::SmartPtr<GUI::Control> other(CORE_NEW GUI::Control());
    // Two different controls sit in two slots, so clearing too much would show as well as clearing
    // too little.
    hud.SetActiveForm(form.Get());
    hud.SetActiveControl(other.Get());
    hud.ClearReferencesTo(form.Get());
    EXPECT_EQ(hud.GetActiveForm(), nullptr);
    EXPECT_EQ(hud.GetActiveControl(), other.Get());
}

TEST(Hud, SavesAndLoadsItsStateInline)
{
    // The stream outlives the block, while the HUD that wrote it is gone before the second one is
    // built and becomes the instance.
    Core::MemoryFile file;
    {
        GUI::HUD hud;
        hud.SetCursorVisible(false);
        hud.GetGraphics()->SetColor(Math::Color(0.5f, 0.25f, 1.0f, 1.0f));
        hud.GetGraphics()->SetOpacity(0.75f);
        hud.GetGraphics()->SetDepth(12.0f);
        hud.GetGraphics()->SetClipRectangle(GUI::NRectangle(1, 2, 300, 400));
        hud.GetGraphics()->SetAlternateEffect(true);
        hud.Save(file);
        file << int32_t(1234); // whatever the game writes next
    }
    GUI::HUD loaded;
    loaded.Load(file);
    // The number written after the HUD acts as a marker: it comes back intact only if Load reads
    // exactly as many bytes as Save wrote.
    int32_t after = 0;
    file >> after;
    EXPECT_EQ(after, 1234);
    EXPECT_FALSE(file.HasError());
    EXPECT_FALSE(loaded.IsCursorVisible());
    EXPECT_FALSE(loaded.IsLoading());
    const GUI::Graphics& g = *loaded.GetGraphics();
    EXPECT_EQ(g.GetColor(), Math::Color(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(g.GetOpacity(), 0.75f);
    EXPECT_FLOAT_EQ(g.GetDepth(), 12.0f);
    EXPECT_EQ(g.GetClipRectangle(), GUI::NRectangle(1, 2, 300, 400));
    EXPECT_TRUE(g.GetAlternateEffect());
    EXPECT_EQ(loaded.GetFormCount(), 0u);
}

} // namespace

namespace {

TEST(Hud, HidesTheSystemCursorOverTheWindowOnly)
{
    Core::SmartPtr<Input::Mouse> mouse = Input::Mouse::Create(); // no window: never inside
    // Starts from a visible cursor, so that the check after construction proves that the HUD hid
    // it.
    mouse->ShowCursor(true);
    GUI::HUD hud;
    EXPECT_FALSE(mouse->IsCursorVisible());
    hud.Update(0.016f);
    // With the mouse outside, the first update hands the system cursor back. Reset then hides it
    // again and clears the flag, returning to the state after construction.
    EXPECT_TRUE(hud.IsSystemCursorShown());
    EXPECT_TRUE(mouse->IsCursorVisible());
    hud.Update(0.016f); // no second show while it stays outside
    EXPECT_TRUE(mouse->IsCursorVisible());
    hud.Reset();
    EXPECT_FALSE(hud.IsSystemCursorShown());
    EXPECT_FALSE(mouse->IsCursorVisible());
    EXPECT_EQ(GUI::GetMousePosition().x, 0.0f);
}

TEST(GuiResources, FoldersBelowTheExecutable)
{
    PAL::SetApplicationDirectory("C:\\Game");
    // A skin's name is used twice, as folder and as file name without extension, because its
    // picture and definition share it. Overlays and cursors are single files and are given with
    // their extension.
    EXPECT_EQ(GUI::GetSkinPath("DefaultButtonSkin"), "C:\\Game\\Resources\\Skins\\DefaultButtonSkin\\DefaultButtonSkin");
    EXPECT_EQ(GUI::GetOverlayPath("ComboDown.png"), "C:\\Game\\Resources\\Skins\\Overlays\\ComboDown.png");
    EXPECT_EQ(GUI::GetFontPath(""), "C:\\Game\\Resources\\Fonts\\\\");
    EXPECT_EQ(GUI::GetCursorPath("Arrow.png"), "C:\\Game\\Resources\\Cursors\\Arrow.png");
    PAL::SetApplicationDirectory(nullptr);
}

} // namespace

#include "scene/Internal_RenderQueue.h"
#include "tests/scene/RecordingRenderer.h"

namespace {

TEST(Hud, RendersTheFramesScreenObjectsOnceAndResetDropsThem)
{
    // Declared before the queue, which keeps a plain pointer to it, so that the renderer is
    // destroyed last.
    SceneTest::RecordingRenderer renderer;
    Engine::RenderQueue queue;
    queue.SetRenderer(&renderer);
    GUI::HUD hud;
    auto submit = [&] {
        Core::SmartPtr<Engine::TextRenderContext> quad(CORE_NEW Engine::TextRenderContext());
        // A context built by hand has to be given its effect before it is queued.
        quad->effect = queue.GetTextEffect();
        queue.AddScreenObject(quad);
    };
    submit();
    hud.Render();
    EXPECT_EQ(renderer.draws.size(), 1u);
    EXPECT_TRUE(queue.GetGuiScreenObjects().empty());
    hud.Render(); // nothing new this frame
    // The total stays at 1 because the first Render emptied the queue; otherwise the quad would be
    // drawn again each frame.
    EXPECT_EQ(renderer.draws.size(), 1u);

    submit();
    hud.Reset();
    EXPECT_TRUE(queue.GetGuiScreenObjects().empty());
}

} // namespace
