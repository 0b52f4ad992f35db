// The HUD's part of a saved game: forms with their controls, the HUD's pointers and the mouse.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "core/Core_File.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_RadioButton.h"
#include "gui/Gui_Resources.h"

namespace {

// Builds a HUD with two forms, saves it to a memory stream, resets it, loads it back and checks
// that the result matches and still works. Build sets the scene: the second form is modal and
// holds the controls. The round trip compares names, pointers, geometry and the mouse, the next
// test clicks a loaded close button, and the last one loads shortened and altered streams. Each
// load follows a reset, so the forms found afterwards come from the stream.
class HudSaveLoad : public GuiTest::GuiFixture {
protected:
    // Two forms, the second modal, with a button, a text and a radio group.
    void Build()
    {
        Core::SmartPtr<GUI::Form> first(CORE_NEW GUI::Form());
        first->SetName("first");
        first->SetText("First");
        m_hud->AddForm(first);
        Core::SmartPtr<GUI::Form> second(CORE_NEW GUI::Form());
        second->SetName("second");
        second->SetPosition(40, -20);
        m_hud->AddForm(second);
        Core::SmartPtr<GUI::Button> ok(CORE_NEW GUI::Button());
        ok->SetName("ok");
        ok->SetText("OK");
        ok->SetControlSize(60, 24);
        ok->SetPosition(10, 10);
        second->AddControl(ok);
        for (int i = 0; i < 2; ++i) {
            Core::SmartPtr<GUI::RadioButton> radio(CORE_NEW GUI::RadioButton());
            radio->SetName(i == 0 ? "r0" : "r1");
            radio->SetPosition(10, 50 + 20.0f * i);
            second->AddControl(radio);
        }
        second->SetModal(true);
        Frame();
        Frame();
        static_cast<GUI::RadioButton*>(second->GetChild(Core::String("r1")))->SetChecked(true);
    }
};

TEST_F(HudSaveLoad, RoundTripKeepsFormsPointersAndTheMouse)
{
    Build();
    Hover(70, 70);
    ASSERT_EQ(m_hud->GetFocusedControl()->GetName(), "ok");
    Core::MemoryFile file;
    m_hud->Save(file);
    // A marker behind the HUD's data: it reads back as 4321 only if Load takes exactly the bytes
    // that Save wrote.
    file << int32_t(4321);

    // Moves the mouse off (70, 70), so that finding it there after the load shows that the
    // position came from the stream.
    MoveMouse(5, 5);
    Frame();
    m_hud->Reset();
    m_hud->Load(file);
    int32_t after = 0;
    file >> after;
    EXPECT_EQ(after, 4321);
    EXPECT_FALSE(file.HasError());
    file.SetReadPosition(0); // the stream's own references stay until it goes

    ASSERT_EQ(m_hud->GetFormCount(), 2u);
    auto* first = dynamic_cast<GUI::Form*>(m_hud->GetForm(0u));
    auto* second = dynamic_cast<GUI::Form*>(m_hud->GetForm(1u));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetName(), "first");
    EXPECT_EQ(first->GetText(), "First");
    EXPECT_EQ(second->GetName(), "second");
    EXPECT_TRUE(second->GetModal());
    // Compared by identity: the HUD's pointers must lead to the loaded form itself, not to a twin
    // of the same name.
    EXPECT_EQ(m_hud->GetModalForm(), second);
    EXPECT_EQ(m_hud->GetActiveForm(), second);
    ASSERT_NE(m_hud->GetFocusedControl(), nullptr);
    EXPECT_EQ(m_hud->GetFocusedControl()->GetName(), "ok");
    EXPECT_EQ(m_hud->GetFocusedControl()->GetParent(), second);
    EXPECT_EQ(GUI::GetMousePosition(), Math::Point2D(70, 70));
    auto* r1 = dynamic_cast<GUI::RadioButton*>(second->GetChild(Core::String("r1")));
    ASSERT_TRUE(r1);
    EXPECT_TRUE(r1->GetChecked());
    // The first two values lie 8 inside the position (40, -20) from Build: 40 + 8 = 48 and -20 + 8
    // = -12.
    EXPECT_EQ(second->GetClientRectangle(), GUI::NRectangle(48, -12, 240, 216));
    EXPECT_EQ(m_hud->GetRegisteredCount(), 7u); // two forms, two close buttons, ok, two radios
    EXPECT_EQ(m_hud->GetCursorManager()->GetCursor().Get() != nullptr, true);
}

TEST_F(HudSaveLoad, LoadedFormStillClosesFromItsCloseButton)
{
    Build();
    m_hud->GetForm(1u)->Destroy(); // leaves the first form alone
    Frame();
    Frame();
    ASSERT_EQ(m_hud->GetFormCount(), 1u);
    {
        // The block ends the stream, and the references it holds, before the form is closed.
        Core::MemoryFile file;
        m_hud->Save(file);
        m_hud->Reset();
        m_hud->Load(file);
    }
    ASSERT_EQ(m_hud->GetFormCount(), 1u);
    Frame();
    Hover(244, 234); // the close button, whose image and handler came back with the load
    EXPECT_EQ(m_hud->GetHoveredControl()->GetName(), "CloseCloseClose");
    Click(244, 234);
    Frame();
    EXPECT_EQ(m_hud->GetFormCount(), 0u);
}

TEST_F(HudSaveLoad, DamagedSavesLoadWithoutHarm)
{
    Build();
    Core::MemoryFile saved;
    m_hud->Save(saved);
    const uint32_t size = saved.GetSize();
    std::vector<unsigned char> bytes(saved.GetData(), saved.GetData() + size);
    // Cuts at many places, and single flipped bytes.
    for (uint32_t cut = 0; cut < size; cut += std::max<uint32_t>(1, size / 60)) {
        m_hud->Reset();
        {
            // The first cut is 0, an empty stream; the full size is not among the cuts.
            Core::MemoryFile file(bytes.data(), cut);
            m_hud->Load(file);
        }
        Frame();
        Frame();
        EXPECT_FALSE(m_hud->IsLoading());
    }
    // A size of 1250 gives steps of 20, so 63 offsets from 0 to 1240. Below 60 bytes the division
    // gives 0, and without the minimum of 1 the loop would not end.
    for (uint32_t at = 0; at < size; at += std::max<uint32_t>(1, size / 60)) {
        std::vector<unsigned char> flipped = bytes;
        // XOR with a nonzero value changes any byte, 0x00 to 0x5A for instance, so no case repeats
        // the intact save.
        flipped[at] ^= 0x5A;
        m_hud->Reset();
        {
            Core::MemoryFile file(flipped.data(), size);
            m_hud->Load(file);
        }
        Frame();
        // Sends input through whatever was loaded; nothing is expected of the result except that
        // the calls return.
        Hover(100, 100);
        Click(100, 100);
    }
    m_hud->Reset();
}

} // namespace
