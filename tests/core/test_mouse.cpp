/*
 * Feeds made-up SDL events to the mouse and checks what each update turns them into. Every frame
 * pumps the event queue first and updates the mouse second, so a pushed event shows in the answers
 * only after the next frame. The plain fixture has no window and covers buttons, recording and
 * snapshots; the derived one adds a real window, so that screen positions can be turned into
 * client pixels. Replay mice take their state from snapshots exported by a live mouse and are
 * compared with it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Internal_Mouse.h"
#include "core/PAL_Input.h"
#include "support/InputInjection.h"

using Input::KeyState;

namespace {

// The four answers for one button, in the order used by all the expected values below: pressed,
// triggered, down, up. Comparing them together catches a flag that is wrongly set as well as one
// that is not set.
struct Flags {
    int pressed, triggered, down, up;
    bool operator==(const Flags&) const = default;
};

// Found by googletest when a comparison fails, which then prints named flags instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Flags& f)
{
    return os << "{pressed " << f.pressed << ", triggered " << f.triggered << ", down " << f.down << ", up " << f.up
              << "}";
}

Flags FlagsOf(const Input::Mouse& mouse, int button)
{
    return {mouse.IsPressed(button), mouse.IsTriggered(button), mouse.IsDown(button), mouse.IsUp(button)};
}

// Starts each test with cleared input and a mouse that has left its waiting state. While it waits,
// held buttons read as all zeros, so a test begun too early would not see its presses.
class MouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ClearInput();
        mouse = Input::Mouse::Create();
        // The start-up guard lasts one more update when the cursor moved since its last check.
        for (int i = 0; i < 3 && Imp().IsWaiting(); ++i)
            Frame();
        // A fatal failure here makes googletest skip the test body, so no test runs on a mouse
        // that still waits.
        ASSERT_FALSE(Imp().IsWaiting());
    }
    void TearDown() override { test::ClearInput(); }

    // The cast is unchecked and relies on Create handing out a MouseImp; it is needed to reach
    // IsWaiting.
    Input::MouseImp& Imp() { return static_cast<Input::MouseImp&>(*mouse); }

    // Pumping has to come first, because Update works on the input the pump has taken in. If the
    // pump reports a quit, the assertion leaves this helper before Update, but the calling test
    // goes on.
    void Frame()
    {
        ASSERT_TRUE(test::Pump());
        mouse->Update();
    }

    Core::SmartPtr<Input::Mouse> mouse;
};

TEST_F(MouseTest, ButtonFlagsOverPressHoldAndRelease)
{
    // One entry per frame. The press sets pressed, triggered and down for one frame, two held
    // frames keep only pressed, the release sets up for one frame, and the last frame is quiet.
    const std::vector<Flags> expected = {{1, 1, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    test::PushButton(SDL_BUTTON_RIGHT, true);
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        // Pushed before the update of frame 3, so frames 0 to 2 see the button held and frame 3
        // sees it go up.
        if (frame == 3)
            test::PushButton(SDL_BUTTON_RIGHT, false);
        Frame();
        EXPECT_EQ(FlagsOf(*mouse, Input::MouseRight), expected[frame]) << "frame " << frame;
        EXPECT_EQ(FlagsOf(*mouse, Input::MouseLeft), (Flags{0, 0, 0, 0}));
    }
    // Numbers outside 0 to 2 are answered with false.
    EXPECT_FALSE(mouse->IsPressed(3));
    EXPECT_FALSE(mouse->IsTriggered(-1));
}

TEST_F(MouseTest, RecordingStartsAtTheFirstChangedButton)
{
    Input::MouseFrame frame{};
    std::vector<uint8_t> buttons;
    std::vector<KeyState> states;
    EXPECT_FALSE(mouse->GetFrameButtons(frame, buttons, states));

    test::PushButton(SDL_BUTTON_RIGHT, true);
    Frame();
    ASSERT_TRUE(mouse->GetFrameButtons(frame, buttons, states));
    // Only the right button, number 2, is active, so the list starts there and leaves out 0 and 1.
    EXPECT_EQ(buttons, std::vector<uint8_t>{2});

    test::PushButton(SDL_BUTTON_RIGHT, false);
    test::PushButton(SDL_BUTTON_LEFT, true);
    Frame();
    Frame(); // left held, middle and right up and quiet
    ASSERT_TRUE(mouse->GetFrameButtons(frame, buttons, states));
    // Left is now the first active button, so the list runs from 0 to the end and takes in the two
    // quiet buttons after it.
    EXPECT_EQ(buttons, (std::vector<uint8_t>{0, 1, 2}));
    ASSERT_EQ(states.size(), 3u);
    // In the second held frame the first and third bytes are still 1, while the trigger and down
    // bytes have fallen back to 0. The strings contain zero bytes, so they are compared by length
    // and not as text.
    EXPECT_EQ(std::memcmp(&states[0], "\1\0\1\0\0", 5), 0);
    EXPECT_EQ(std::memcmp(&states[1], "\0\0\0\0\0", 5), 0);
    EXPECT_EQ(std::memcmp(&states[2], "\0\0\0\0\0", 5), 0);

    // No button recorded: the answer is whether the cursor moved.
    test::PushButton(SDL_BUTTON_LEFT, false);
    // Two frames are needed: the first still carries the up flag of the release, which counts as a
    // change, and only the second is quiet.
    Frame();
    Frame();
    buttons.clear();
    EXPECT_FALSE(mouse->GetFrameButtons(frame, buttons, states));
    test::PushMotion(0, 40, 50);
    Frame();
    EXPECT_TRUE(mouse->GetFrameButtons(frame, buttons, states));
    EXPECT_TRUE(buttons.empty());
    EXPECT_EQ(frame.x, 40);
    EXPECT_EQ(frame.y, 50);
    EXPECT_EQ(frame.moved, 1);
}

TEST_F(MouseTest, ResetWaitsUntilTheButtonsAreUp)
{
    // The button is held across the reset. Until it is let go every flag stays 0, and the press
    // made before the reset is never reported as a new one.
    test::PushButton(SDL_BUTTON_LEFT, true);
    Frame();
    mouse->Reset();
    for (int i = 0; i < 5; ++i) {
        Frame();
        ASSERT_EQ(FlagsOf(*mouse, Input::MouseLeft), (Flags{0, 0, 0, 0})) << "update " << i;
    }
    test::PushButton(SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_FALSE(Imp().IsWaiting());
    // With the wait over, a second press counts as a fresh one and sets triggered and down again.
    test::PushButton(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_EQ(FlagsOf(*mouse, Input::MouseLeft), (Flags{1, 1, 1, 0}));
}

TEST_F(MouseTest, NoWindowMeansNoPosition)
{
    test::PushMotion(0, 300, 200);
    Frame();
    // Starting from -1 shows that GetPosition writes zeros and does not just leave its arguments
    // alone. Movement is still noticed without a window.
    int x = -1;
    int y = -1;
    mouse->GetPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(mouse->IsInWindow());
    EXPECT_TRUE(mouse->IsMoved());
}

TEST_F(MouseTest, SnapshotsGoOnlyToFedMiceAndOnlyWhole)
{
    const Input::MouseSnapshot* snapshot = nullptr;
    uint32_t length = 0;
    test::PushButton(SDL_BUTTON_MIDDLE, true);
    Frame();
    mouse->ExportSnapshot(snapshot, length);
    ASSERT_EQ(length, 28u);
    // A copy of the read-only export, so that it can be passed with a shorter length and have a
    // byte changed.
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(snapshot),
                               reinterpret_cast<const uint8_t*>(snapshot) + length);

    auto fed = Input::Mouse::CreateReplay();
    // One byte short of 28. The middle button's state lies well within the 27 bytes, yet none of
    // it is taken over.
    fed->ApplySnapshot(bytes.data(), 27);
    EXPECT_FALSE(fed->IsPressed(Input::MouseMiddle));
    fed->ApplySnapshot(bytes.data(), 28);
    EXPECT_TRUE(fed->IsTriggered(Input::MouseMiddle));

    // The live mouse keeps its own state.
    bytes[5] = 0;
    // Byte 5 is the pressed flag of the middle button, as each button takes five bytes and left
    // comes first. Had the live mouse accepted the block, the button would now read as released.
    mouse->ApplySnapshot(bytes.data(), 28);
    EXPECT_TRUE(mouse->IsPressed(Input::MouseMiddle));

    // A fed mouse has nothing to export: the pointer and length left from the earlier call are
    // overwritten with null and 0.
    fed->ExportSnapshot(snapshot, length);
    EXPECT_EQ(snapshot, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(MouseTest, CursorVisibilityReachesTheWantedStateInOneCall)
{
    // Two hides followed by a single show must end visible, so the calls set a state and do not
    // add up in a counter.
    mouse->SetCursorVisible(false);
    EXPECT_FALSE(mouse->IsCursorVisible());
    mouse->SetCursorVisible(false);
    EXPECT_FALSE(mouse->IsCursorVisible());
    mouse->SetCursorVisible(true);
    EXPECT_TRUE(mouse->IsCursorVisible());
}

TEST_F(MouseTest, SetFrameStateTakesListedButtonsUpToTwo)
{
    const KeyState held{1, 1, 1, 1, 0};
    Input::MouseFrame frame{0, 0, 0, 70, 80};
    // Two buttons with one state do not match up, so the call fails and leaves the left button
    // untouched.
    EXPECT_FALSE(mouse->SetFrameState(frame, {0, 1}, {held}));
    EXPECT_FALSE(mouse->IsPressed(Input::MouseLeft));
    // Button numbers 3 and 200 are skipped without failing the call; only button 0 is set.
    ASSERT_TRUE(mouse->SetFrameState(frame, {0, 3, 200}, {held, held, held}));
    EXPECT_TRUE(mouse->IsPressed(Input::MouseLeft));
    EXPECT_FALSE(mouse->IsPressed(Input::MouseMiddle));
    EXPECT_FALSE(mouse->IsPressed(Input::MouseRight));
    EXPECT_TRUE(mouse->IsMoved());
    // The same frame again: the position has not changed since the last call, so moved turns
    // false, and a button that is not listed is released.
    ASSERT_TRUE(mouse->SetFrameState(frame, {}, {}));
    EXPECT_FALSE(mouse->IsMoved());
    EXPECT_FALSE(mouse->IsPressed(Input::MouseLeft));
}

// With a real window of 1024 x 768 client pixels.
class WindowMouseTest : public MouseTest {
protected:
    void SetUp() override
    {
        test::UseX11();
        window = std::make_unique<PAL::Window>(1024, 768);
        // Must run before SetWindow, since the base SetUp creates the mouse.
        MouseTest::SetUp();
        mouse->SetWindow(window->GetHandle());
        ASSERT_TRUE(PAL::GetClientArea(window->GetHandle(), left, top, width, height));
        ASSERT_EQ(width, 1024);
        ASSERT_EQ(height, 768);
        id = SDL_GetWindowID(window->GetHandle());
    }
    void TearDown() override
    {
        // Lets go of the mouse before the window whose handle it was given is destroyed.
        mouse = nullptr;
        window.reset();
        MouseTest::TearDown();
    }

    // A cursor at the given screen position, read by one update.
    void MoveTo(int screenX, int screenY)
    {
        test::PushMotion(0, screenX, screenY);
        Frame();
    }

    std::unique_ptr<PAL::Window> window;
    // The client area on the screen. Tests add left and top to a client pixel to get the screen
    // position to inject.
    int left = 0, top = 0, width = 0, height = 0;
    // Marks injected events as belonging to this window, whose coordinates are then client pixels;
    // 0 is used with screen positions.
    Uint32 id = 0;
};

TEST_F(WindowMouseTest, PositionIsInClientPixelsFromTheBottomAndClamped)
{
    struct Case {
        int x, y;     // client pixel the cursor is on
        int wantX, wantY;
        bool inside;
    };
    // The wanted y is 767 minus the client row, and both values are held within the window. For
    // {-5, 900}, x goes from -5 to 0 and y from 767 - 900 = -133 to 0, with the cursor reported as
    // outside.
    const Case cases[] = {
        {0, 0, 0, 767, true},        {0, 767, 0, 0, true},      {1023, 767, 1023, 0, true},
        {-5, 900, 0, 0, false},      {2000, -3, 1023, 767, false}, {10, 10, 10, 757, true},
    };
    for (const Case& c : cases) {
        MoveTo(left + c.x, top + c.y);
        int x = -1;
        int y = -1;
        mouse->GetPosition(x, y);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(mouse->GetPositionX(), c.wantX);
        EXPECT_EQ(mouse->GetPositionY(), c.wantY);
        EXPECT_EQ(mouse->GetPosition().x, static_cast<float>(c.wantX));
        EXPECT_EQ(mouse->GetPosition().y, static_cast<float>(c.wantY));
        EXPECT_EQ(mouse->IsInWindow(), c.inside) << c.x << "," << c.y;
    }
    // Window events carry client coordinates.
    test::PushMotion(id, 20, 30);
    Frame();
    EXPECT_EQ(mouse->GetPositionX(), 20);
    EXPECT_EQ(mouse->GetPositionY(), 767 - 30);
}

TEST_F(WindowMouseTest, SetPositionPutsTheCursorOnTheBottomRow)
{
    mouse->SetPosition(10, 0);
    int sx = 0;
    int sy = 0;
    PAL::GetCursorPos(sx, sy);
    EXPECT_EQ(sx, left + 10);
    // Height 0 is the bottom row, which is row 767 counted from the top of the client area.
    EXPECT_EQ(sy, top + 767);
    Frame();
    int x = -1;
    int y = -1;
    mouse->GetPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);
}

// Replays and saved games hand the mouse any 32-bit position; the window edges hold it.
TEST_F(WindowMouseTest, PositionsAsFarOutAsThirtyTwoBitsGoClampedToTheWindowsEdges)
{
    constexpr int32_t low = INT32_MIN;
    constexpr int32_t high = INT32_MAX;
    struct Case {
        bool set;     // a client position set, or else a replayed frame's screen position
        int32_t x, y;
        int wantX, wantY;
    };
    // A replayed position counts y from the top of the screen, so the lowest y ends at 767; a set
    // position already counts from the bottom, so the lowest y ends at 0. At these extremes a
    // plain 32-bit 767 - y or an added window offset would overflow.
    const Case cases[] = {
        {false, low, low, 0, 767}, {false, high, high, 1023, 0}, {false, low, high, 0, 0}, {false, high, low, 1023, 767},
        {true, low, low, 0, 0},    {true, high, high, 1023, 767}, {true, low, high, 0, 767}, {true, high, low, 1023, 0},
    };
    for (const Case& c : cases) {
        Input::MouseFrame frame{};
        frame.x = c.x;
        frame.y = c.y;
        if (c.set)
            mouse->SetPosition(c.x, c.y);
        else
            ASSERT_TRUE(mouse->SetFrameState(frame, {}, {}));
        int x = -1;
        int y = -1;
        mouse->GetPosition(x, y);
        EXPECT_EQ(x, c.wantX) << c.set << " " << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.set << " " << c.x << "," << c.y;
        // The reported position lies on an edge, but the inside test goes by the position before
        // clamping.
        EXPECT_FALSE(mouse->IsInWindow()) << c.set << " " << c.x << "," << c.y;
    }
}

TEST_F(WindowMouseTest, ExportedSnapshotByteForByteAndFedMouseAnswersAlike)
{
    test::PushMotion(id, 5, 6);
    test::PushButton(SDL_BUTTON_LEFT, true, id, 5, 6);
    Frame();
    const Input::MouseSnapshot* snapshot = nullptr;
    uint32_t length = 0;
    mouse->ExportSnapshot(snapshot, length);
    ASSERT_EQ(length, 28u);
    // Three buttons of five bytes, one reserved byte, two 4-byte coordinates with the low byte
    // first, and four single bytes make 15 + 1 + 8 + 4 = 28.
    const uint8_t expected[28] = {
        1, 1, 1, 1, 0,           // left: pressed, triggered, latch, down
        0, 0, 0, 0, 0,           // middle
        0, 0, 0, 0, 0,           // right
        0,                       // reserved
        5, 0, 0, 0,              // x
        0xF9, 0x02, 0, 0,        // y = 767 - 6 = 761
        1, 1, 1, 0,              // in window, moved, cursor visible, reserved
    };
    EXPECT_EQ(std::memcmp(snapshot, expected, 28), 0);

    auto fed = Input::Mouse::CreateReplay();
    // Passes the live state to the fed mouse and compares every answer, including those for the
    // invalid buttons -1 and 3. The two positions start from different values, so a getter that
    // wrote nothing would show up.
    auto exchangeAndCompare = [&](const char* when) {
        mouse->ExportSnapshot(snapshot, length);
        fed->ApplySnapshot(snapshot, length);
        for (int button = -1; button <= 3; ++button)
            EXPECT_EQ(FlagsOf(*fed, button), FlagsOf(*mouse, button)) << when << ", button " << button;
        int lx = 0, ly = 0, fx = 1, fy = 1;
        mouse->GetPosition(lx, ly);
        fed->GetPosition(fx, fy);
        EXPECT_EQ(fx, lx) << when;
        EXPECT_EQ(fy, ly) << when;
        EXPECT_EQ(fed->IsInWindow(), mouse->IsInWindow()) << when;
        EXPECT_EQ(fed->IsMoved(), mouse->IsMoved()) << when;
        EXPECT_EQ(fed->IsCursorVisible(), mouse->IsCursorVisible()) << when;
    };
    exchangeAndCompare("after the press");
    Frame();
    exchangeAndCompare("while held");
    test::PushButton(SDL_BUTTON_LEFT, false, id, 5, 6);
    mouse->SetCursorVisible(false);
    // MoveTo runs the frame, so the release, the hidden cursor and the move outside all land in
    // one snapshot.
    MoveTo(left - 40, top + 3);
    exchangeAndCompare("after the release, outside the window");
    mouse->SetCursorVisible(true);

    // A fed mouse ignores the hardware and the window.
    fed->SetWindow(window->GetHandle());
    // SetWindow has no effect on a fed mouse, so its handle stays null.
    EXPECT_EQ(fed->GetWindow(), nullptr);
    test::PushButton(SDL_BUTTON_RIGHT, true);
    Frame();
    // The press has already been pumped by Frame, so a fed mouse that read the hardware would pick
    // it up here.
    fed->Update();
    EXPECT_FALSE(fed->IsPressed(Input::MouseRight));
}

} // namespace
