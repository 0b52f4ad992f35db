/*
 * Drives Input::Keyboard with injected SDL key events and checks the flags, characters and records
 * it reports. Events are pushed first, then a frame pumps them and updates the keyboard, so a
 * key's state changes only at an update. A second kind of keyboard, made by CreateReplay, takes
 * its state from exported records or recorded frames and not from the hardware. Several tests pass
 * one frame from the live keyboard to such a keyboard and expect equal answers. Two further tests
 * check the mapping tables without any keyboard.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Internal_Keyboard.h"
#include "core/PAL_Input.h"
#include "support/InputInjection.h"

using Input::KeyState;

namespace {

// The four answers for one key, held as integers so that the expected rows can be written as 1s
// and 0s and compared in one step.
struct Flags {
    int pressed, triggered, down, up;
    bool operator==(const Flags&) const = default;
};

Flags FlagsOf(const Input::Keyboard& keyboard, int code)
{
    return {keyboard.IsPressed(code), keyboard.IsTriggered(code), keyboard.IsDown(code), keyboard.IsUp(code)};
}

// Lets the test framework print readable flags when a comparison fails; it is found by argument
// lookup because it shares a namespace with Flags.
std::ostream& operator<<(std::ostream& os, const Flags& f)
{
    return os << "{pressed " << f.pressed << ", triggered " << f.triggered << ", down " << f.down << ", up " << f.up
              << "}";
}

class KeyboardTest : public ::testing::Test {
protected:
    // The input is cleared before the keyboard is created, since a key left down by an earlier
    // test would keep the guard active and the new keyboard silent.
    void SetUp() override
    {
        test::ClearInput();
        keyboard = Input::Keyboard::Create();
        // No key is held: the first update ends the start-up guard.
        Frame();
    }
    void TearDown() override { test::ClearInput(); }

    // One frame as the main loop runs it: pump, then the input update.
    void Frame()
    {
        // The pump has to come first: an update before it would still see the previous frame's
        // keys. A failed assertion leaves only this function, not the calling test.
        ASSERT_TRUE(test::Pump());
        keyboard->Update();
    }

    Core::SmartPtr<Input::Keyboard> keyboard;
};

TEST_F(KeyboardTest, FlagsOverPressHoldAndRelease)
{
    // Letter codes are consecutive, so W is KeyA + 22.
    const int w = Input::KeyA + ('W' - 'A');
    const std::vector<Flags> expected = {
        {1, 1, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, // pressed and held for three frames
        {0, 0, 0, 1}, {0, 0, 0, 0},               // let go: up once
    };
    test::PushKey(SDL_SCANCODE_W, SDLK_w, true);
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        // The release is pushed ahead of the fourth frame, so that frame is the first to report
        // up. One more idle frame clears it.
        if (frame == 3)
            test::PushKey(SDL_SCANCODE_W, SDLK_w, false);
        Frame();
        EXPECT_EQ(FlagsOf(*keyboard, w), expected[frame]) << "frame " << frame;
    }
}

TEST_F(KeyboardTest, UpStaysSetWhileTheKeyIsHeldAgainAfterOneFrame)
{
    test::PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
    Frame();
    test::PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
    Frame();
    EXPECT_EQ(FlagsOf(*keyboard, Input::KeySpace), (Flags{0, 0, 0, 1}));
    test::PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
    Frame();
    // The key was up for a single frame, with no idle frame after it to clear the up flag. The
    // flag therefore survives the new press and stays set through the hold, unlike in the ordinary
    // press and release above.
    EXPECT_EQ(FlagsOf(*keyboard, Input::KeySpace), (Flags{1, 1, 1, 1}));
    Frame();
    EXPECT_EQ(FlagsOf(*keyboard, Input::KeySpace), (Flags{1, 0, 0, 1}));
    test::PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
    Frame();
    EXPECT_EQ(FlagsOf(*keyboard, Input::KeySpace), (Flags{0, 0, 0, 1}));
}

TEST_F(KeyboardTest, TapBetweenTwoFramesIsSeenForOneFrame)
{
    test::PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    // Both events arrive in the same pump, so by the update the key is already up. The press must
    // still be reported for a whole frame, which moves the up flag to the frame after.
    test::PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
    Frame();
    EXPECT_EQ(FlagsOf(*keyboard, Input::KeyEscape), (Flags{1, 1, 1, 0}));
    Frame();
    EXPECT_EQ(FlagsOf(*keyboard, Input::KeyEscape), (Flags{0, 0, 0, 1}));
}

TEST_F(KeyboardTest, StartUpGuardIgnoresKeysHeldFor120Updates)
{
    test::PushKey(SDL_SCANCODE_A, SDLK_a, true);
    // Reset arms the guard again, although SetUp had already ended it.
    keyboard->Reset();
    for (int update = 1; update <= 120; ++update) {
        Frame();
        ASSERT_EQ(FlagsOf(*keyboard, Input::KeyA), (Flags{0, 0, 0, 0})) << "update " << update;
    }
    // Update 121 is the first to let the held key through, and it reports it as a fresh press,
    // with triggered and down set.
    Frame();
    EXPECT_EQ(FlagsOf(*keyboard, Input::KeyA), (Flags{1, 1, 1, 0}));
}

TEST_F(KeyboardTest, StartUpGuardEndsOnceEveryKeyIsUp)
{
    test::PushKey(SDL_SCANCODE_A, SDLK_a, true);
    auto fresh = Input::Keyboard::Create();
    // Frame pumps the events but updates only the fixture's keyboard, so `fresh` needs its own
    // update each time.
    Frame();
    fresh->Update();
    EXPECT_FALSE(fresh->IsPressed(Input::KeyA));
    test::PushKey(SDL_SCANCODE_A, SDLK_a, false);
    test::Pump();
    fresh->Update(); // nothing held: the guard ends and this update already counts
    test::PushKey(SDL_SCANCODE_A, SDLK_a, true);
    test::Pump();
    fresh->Update();
    // Only the third update of `fresh`, far below 120, so the guard must have ended by the release
    // and not by its count.
    EXPECT_EQ(FlagsOf(*fresh, Input::KeyA), (Flags{1, 1, 1, 0}));
}

TEST_F(KeyboardTest, ShiftControlAndAltSetGenericAndSidedKeys)
{
    struct Case {
        SDL_Scancode left, right;
        int generic, leftCode, rightCode;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, Input::KeyShift, Input::KeyLeftShift, Input::KeyRightShift},
        {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, Input::KeyControl, Input::KeyLeftControl, Input::KeyRightControl},
        {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, Input::KeyAlt, Input::KeyLeftAlt, Input::KeyRightAlt},
    };
    for (const Case& c : cases) {
        // The key code comes from the current layout, while the scancode tells left from right.
        test::PushKey(c.left, SDL_GetKeyFromScancode(c.left), true);
        Frame();
        EXPECT_TRUE(keyboard->IsPressed(c.generic));
        EXPECT_TRUE(keyboard->IsPressed(c.leftCode));
        EXPECT_FALSE(keyboard->IsPressed(c.rightCode));
        // Right down, left up: the generic key stays held.
        test::PushKey(c.right, SDL_GetKeyFromScancode(c.right), true);
        // Both events fall into one frame, so the generic key has to follow either side being
        // down, not the latest event.
        test::PushKey(c.left, SDL_GetKeyFromScancode(c.left), false);
        Frame();
        EXPECT_TRUE(keyboard->IsPressed(c.generic));
        EXPECT_FALSE(keyboard->IsPressed(c.leftCode));
        EXPECT_TRUE(keyboard->IsPressed(c.rightCode));
        test::PushKey(c.right, SDL_GetKeyFromScancode(c.right), false);
        Frame();
        // The generic key drops only when the second side is released too, which also leaves
        // nothing held for the next case.
        EXPECT_FALSE(keyboard->IsPressed(c.generic));
    }
}

TEST(VirtualKeys, KeypadDigitsAreKeypadKeysWhateverNumLockSays)
{
    // With Num Lock off the layout reports the keypad 4 as a cursor key.
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_KP_4, SDLK_LEFT), 0x64);
    // The scancode decides for the keypad, so both key codes give 0x60 + 4.
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_KP_4, SDLK_KP_4), 0x64);
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_KP_0, SDLK_INSERT), 0x60);
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_KP_PERIOD, SDLK_DELETE), 0x6E);
    // The main keyboard's cursor keys are not.
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_LEFT, SDLK_LEFT), 0x25);
    // Letters follow the layout; a layout without Latin letters falls back to the position.
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_Q, SDLK_a), 'A');
    // This key code is no Latin letter, so the result comes from the Q position. The digit key
    // below likewise stays '1' although the layout puts '&' on it.
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_Q, 0x439), 'Q');
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_1, '&'), '1');
    EXPECT_EQ(PAL::VirtualKeyFromSDL(SDL_SCANCODE_F5, SDLK_F5), 0x74);
}

TEST(KeyCodes, TableMapsCodesToVirtualKeys)
{
    // The mapping is neither even nor one to one: codes 15, 16 and 17 share virtual key 21, and
    // 125 and 126 share 146. The last valid code is 195; -1 and 196 lie outside and give 0.
    const std::pair<int, int> cases[] = {
        {0, 1},    {5, 6},     {6, 8},     {9, 13},    {15, 21},   {16, 21},   {17, 21},   {20, 25},
        {21, 25},  {22, 27},   {27, 32},   {43, 48},   {53, 65},   {78, 90},   {82, 95},   {83, 96},
        {92, 105}, {99, 112},  {122, 135}, {123, 144}, {125, 146}, {126, 146}, {131, 160}, {136, 165},
        {154, 183}, {155, 186}, {161, 192}, {162, 219}, {167, 225}, {174, 233}, {187, 246}, {195, 254},
        {-1, 0},   {196, 0},
    };
    for (auto [code, vk] : cases)
        EXPECT_EQ(Input::GetVirtualKey(code), vk) << "code " << code;
}

TEST_F(KeyboardTest, QueriesOutsideTheKeyCodesAnswerFalse)
{
    for (int code : {-1, 196, 100000}) {
        EXPECT_FALSE(keyboard->IsPressed(code));
        EXPECT_FALSE(keyboard->IsTriggered(code));
        EXPECT_FALSE(keyboard->IsDown(code));
        EXPECT_FALSE(keyboard->IsUp(code));
        EXPECT_EQ(keyboard->GetKeyAsChar(code), 0);
    }
}

TEST_F(KeyboardTest, GetPressedSkipsMouseButtonsAndReportsTheLowestName)
{
    // The fields follow the order of the exported flag bytes, with up last. The same state serves
    // for every key fed in below.
    KeyState held{1, 1, 1, 1, 0};
    int code = -1;
    // SetFrameState takes virtual keys, not key codes. 1, 2, 4 and 5 are held here but are passed
    // over by all three queries.
    ASSERT_TRUE(keyboard->SetFrameState({1, 2, 4, 5}, {held, held, held, held}));
    EXPECT_FALSE(keyboard->GetPressed(code));
    EXPECT_FALSE(keyboard->GetTriggered(code));
    EXPECT_FALSE(keyboard->AnyKey());
    ASSERT_TRUE(keyboard->SetFrameState({1, 21}, {held, held}));
    ASSERT_TRUE(keyboard->GetPressed(code));
    // Virtual key 21 has three codes, 15 to 17, and the search reports the lowest. The mouse
    // button in the same list does not get in the way.
    EXPECT_EQ(code, 15);
    ASSERT_TRUE(keyboard->GetTriggered(code));
    EXPECT_EQ(code, 15);
    EXPECT_TRUE(keyboard->AnyKey());
    // Virtual key 6 (extra button 2) counts as a key.
    ASSERT_TRUE(keyboard->SetFrameState({6}, {held}));
    EXPECT_TRUE(keyboard->AnyKey());
}

TEST_F(KeyboardTest, ExportedRecordsByteForByte)
{
    const Input::KeyRecord* records = nullptr;
    // A non-zero start value shows that the call itself writes the 0 when there is nothing to
    // export.
    uint32_t length = 99;
    keyboard->ExportKeyRecords(records, length);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(length, 0u);

    test::PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    test::PushKey(SDL_SCANCODE_A, SDLK_a, true);
    Frame();
    keyboard->ExportKeyRecords(records, length);
    // Each record is 12 bytes: five flag bytes, three zero bytes, then the virtual key as a 32-bit
    // value, low byte first. Records are in ascending key order, not order of pressing, and one
    // physical Shift yields a generic and a sided record.
    const uint8_t expected[] = {
        1, 1, 1, 1, 0, 0, 0, 0, 0x10, 0, 0, 0, // Shift
        1, 1, 1, 1, 0, 0, 0, 0, 0x41, 0, 0, 0, // A
        1, 1, 1, 1, 0, 0, 0, 0, 0xA0, 0, 0, 0, // left Shift
    };
    ASSERT_EQ(length, sizeof(expected));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(std::memcmp(records, expected, sizeof(expected)), 0);

    test::PushKey(SDL_SCANCODE_A, SDLK_a, false);
    Frame();
    keyboard->ExportKeyRecords(records, length);
    const uint8_t released[] = {0, 0, 0, 0, 1, 0, 0, 0, 0x41, 0, 0, 0};
    // A released key still has a record while its up flag is set, so there are three as before,
    // and A remains the second, at byte 12.
    ASSERT_EQ(length, 36u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(records) + 12, released, 12), 0);

    // `records` still points at the earlier export here, so the null must come from this call.
    auto fed = Input::Keyboard::CreateReplay();
    fed->ExportKeyRecords(records, length);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(KeyboardTest, FedKeyboardAnswersAsTheLiveOne)
{
    auto fed = Input::Keyboard::CreateReplay();
    auto compare = [&](const char* when) {
        // Goes through the whole code range, so a key that is wrongly set on the fed side is
        // caught as well as a missing one.
        for (int code = 0; code < Input::KeyCodeCount; ++code)
            ASSERT_EQ(FlagsOf(*fed, code), FlagsOf(*keyboard, code)) << when << ", code " << code;
        EXPECT_EQ(fed->AnyKey(), keyboard->AnyKey()) << when;
        int liveCode = -1;
        int fedCode = -1;
        EXPECT_EQ(fed->GetPressed(fedCode), keyboard->GetPressed(liveCode)) << when;
        EXPECT_EQ(fedCode, liveCode) << when;
        EXPECT_EQ(fed->GetKeyAsChar(Input::KeyA + 2), keyboard->GetKeyAsChar(Input::KeyA + 2)) << when;
    };
    // Must run after each Frame and before compare, because the fed keyboard knows only the last
    // records it was given.
    auto exchange = [&] {
        const Input::KeyRecord* records = nullptr;
        uint32_t length = 0;
        keyboard->ExportKeyRecords(records, length);
        fed->ApplyKeyRecords(records, length);
    };

    test::PushKey(SDL_SCANCODE_C, SDLK_c, true);
    test::PushKey(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
    Frame();
    exchange();
    compare("after the press");
    Frame();
    exchange();
    compare("while held");
    test::PushKey(SDL_SCANCODE_C, SDLK_c, false);
    test::PushKey(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false);
    Frame();
    exchange();
    compare("after the release");

    // A fed keyboard ignores the hardware.
    test::PushKey(SDL_SCANCODE_D, SDLK_d, true);
    Frame();
    // The live keyboard has seen D by now; updating the fed one must not pick it up.
    fed->Update();
    EXPECT_FALSE(fed->IsPressed(Input::KeyA + 3));
}

TEST_F(KeyboardTest, ApplyKeyRecordsTakesWholeRecordsOnFedKeyboardsOnly)
{
    Input::KeyRecord records[3] = {};
    records[0] = {{1, 1, 1, 1, 0}, {0, 0, 0}, 0x41};
    records[1] = {{0, 0, 0, 0, 1}, {0, 0, 0}, 0x42};
    records[2] = {{1, 0, 1, 0, 0}, {0, 0, 0}, 0x43};
    std::vector<uint8_t> bytes(sizeof(records));
    std::memcpy(bytes.data(), records, sizeof(records));

    // The live keyboard takes its state from the hardware, so records offered to it have no
    // effect.
    keyboard->ApplyKeyRecords(bytes.data(), 36);
    EXPECT_FALSE(keyboard->IsPressed(Input::KeyA));

    auto fed = Input::Keyboard::CreateReplay();
    // 25 / 12 is 2, so the third record, for C, is not applied.
    fed->ApplyKeyRecords(bytes.data(), 25); // two whole records and a stray byte
    EXPECT_EQ(FlagsOf(*fed, Input::KeyA), (Flags{1, 1, 1, 0}));
    EXPECT_EQ(FlagsOf(*fed, Input::KeyA + 1), (Flags{0, 0, 0, 1}));
    EXPECT_FALSE(fed->IsPressed(Input::KeyA + 2));

    // A key index above 255 is skipped; the others still apply. Each call starts from nothing.
    records[0].key = 256 + 0x41;
    std::memcpy(bytes.data(), records, sizeof(records));
    fed->ApplyKeyRecords(bytes.data(), 36);
    EXPECT_FALSE(fed->IsPressed(Input::KeyA));
    EXPECT_TRUE(fed->IsUp(Input::KeyA + 1));
    EXPECT_TRUE(fed->IsPressed(Input::KeyA + 2));
    // A null pointer counts as no records even with a length. As each call starts from nothing, C
    // is released.
    fed->ApplyKeyRecords(nullptr, 12);
    EXPECT_FALSE(fed->IsPressed(Input::KeyA + 2));
}

TEST_F(KeyboardTest, RecordedFrameReplaysIntoAnotherKeyboard)
{
    std::vector<uint8_t> keys;
    std::vector<KeyState> states;
    // With no key active there is no frame to record, and the call answers false.
    EXPECT_FALSE(keyboard->GetFrameKeys(keys, states));

    test::PushKey(SDL_SCANCODE_W, SDLK_w, true);
    Frame();
    ASSERT_TRUE(keyboard->GetFrameKeys(keys, states));
    ASSERT_EQ(keys, std::vector<uint8_t>{'W'});
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(std::memcmp(&states[0], "\1\1\1\1\0", 5), 0);

    auto replay = Input::Keyboard::CreateReplay();
    ASSERT_TRUE(replay->SetFrameState(keys, states));
    EXPECT_EQ(FlagsOf(*replay, Input::KeyA + ('W' - 'A')), (Flags{1, 1, 1, 0}));

    // Unequal lists are refused and change nothing.
    EXPECT_FALSE(replay->SetFrameState({'W', 'S'}, states));
    EXPECT_FALSE(replay->SetFrameState({}, states));
    // W from the accepted frame is still pressed, so the refused calls checked their sizes before
    // clearing anything.
    EXPECT_TRUE(replay->IsPressed(Input::KeyA + ('W' - 'A')));
}

TEST_F(KeyboardTest, KeysAsCharacters)
{
    const int a = Input::KeyA;
    // Shift held, Caps Lock off, then Caps Lock on.
    test::PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
    Frame();
    // The A key is never pressed in this test: the character depends on the code and the Shift and
    // lock states alone.
    EXPECT_EQ(keyboard->GetKeyAsChar(a), 'A');
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::Key0 + 1), '!');
    EXPECT_EQ(keyboard->GetKeyAsChar(156), '+');
    test::PushKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, true, KMOD_LSHIFT | KMOD_CAPS);
    Frame();
    // Shift and Caps Lock cancel out for letters, giving 'a'. With Shift let go below, Caps Lock
    // alone gives 'A', while digits and signs follow Shift only: '1' and '='.
    EXPECT_EQ(keyboard->GetKeyAsChar(a), 'a');
    test::PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_CAPS);
    Frame();
    EXPECT_EQ(keyboard->GetKeyAsChar(a), 'A');
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::Key0 + 1), '1');
    EXPECT_EQ(keyboard->GetKeyAsChar(156), '=');

    // Keypad digits type only with Num Lock on; the operators always.
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeyNumpad0 + 4), 0);
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeyDecimal), 0);
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeyAdd), '+');
    // The lock state travels in the event's modifiers; once it is on, the keypad 4 and decimal
    // keys change from 0 to characters.
    test::PushKey(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, true, KMOD_NUM);
    Frame();
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeyNumpad0 + 4), '4');
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeyDecimal), '.');
    // The separator gives no character even with Num Lock on, so 0 here does not depend on the
    // lock.
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeySeparator), 0);
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeyEnter), '\n');
    EXPECT_EQ(keyboard->GetKeyAsChar(Input::KeyEscape), 0);
}

TEST_F(KeyboardTest, CreateMakesTheLiveKeyboardCurrentAndReplaysDoNot)
{
    // Creating a live keyboard registers it as the global one. The replay made next must leave
    // that pointer alone, or callers of GetKeyboard would lose the hardware.
    EXPECT_EQ(Input::GetKeyboard(), keyboard.Get());
    auto replay = Input::Keyboard::CreateReplay();
    EXPECT_EQ(Input::GetKeyboard(), keyboard.Get());
    EXPECT_EQ(keyboard->GetReplayStopKey(), Input::KeyEscape);
}

} // namespace
