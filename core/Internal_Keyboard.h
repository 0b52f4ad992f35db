#pragma once
// The keyboard: per-frame key states queried by engine key code. The live keyboard reads the
// platform's key table once per frame; fed keyboards take their states from replays or from
// remote players, and answer the same queries.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"

namespace Input {

// Engine key codes 0 to 195; GetVirtualKey maps them to Windows virtual keys. The codes that
// begin a run of keys are named; the others follow in the run (KeyA + 3 is D).
enum KeyCode : int32_t {
    KeyLeftButton = 0,
    KeyRightButton = 1,
    KeyMiddleButton = 3,
    KeyBackspace = 6,
    KeyTab = 7,
    KeyEnter = 9,
    KeyShift = 10,
    KeyControl = 11,
    KeyAlt = 12,
    KeyCapsLock = 14,
    KeyEscape = 22,
    KeySpace = 27,
    KeyPageUp = 28,
    KeyPageDown = 29,
    KeyEnd = 30,
    KeyHome = 31,
    KeyLeft = 32,
    KeyUp = 33,
    KeyRight = 34,
    KeyDown = 35,
    KeyInsert = 40,
    KeyDelete = 41,
    Key0 = 43,
    KeyA = 53,
    KeyNumpad0 = 83,
    KeyMultiply = 93,
    KeyAdd = 94,
    KeySeparator = 95,
    KeySubtract = 96,
    KeyDecimal = 97,
    KeyDivide = 98,
    KeyF1 = 99,
    KeyNumLock = 123,
    KeyLeftShift = 131,
    KeyRightShift = 132,
    KeyLeftControl = 133,
    KeyRightControl = 134,
    KeyLeftAlt = 135,
    KeyRightAlt = 136,
    KeyCodeCount = 196,
};

// The Windows virtual key of an engine key code; 0 for a code outside 0 to 195.
uint8_t GetVirtualKey(int code);

// The state of one virtual key or mouse button; each byte 0 or 1.
struct KeyState {
    uint8_t pressed;   // held now
    uint8_t triggered; // went down in this frame
    uint8_t latch;     // held at the last update
    uint8_t down;      // set and cleared with triggered
    uint8_t up;        // went up in this frame
};
static_assert(sizeof(KeyState) == 5);

// Exchange form of one key's state, 12 bytes, packed back to back: state bytes 0 to 4, three
// zero bytes, the virtual key as a little-endian u32.
struct KeyRecord {
    uint8_t state[5];
    uint8_t zero[3];
    uint32_t key;
};
static_assert(sizeof(KeyRecord) == 12);

class Keyboard : public Core::Object {
public:
    // The live keyboard, made the current one.
    static Core::SmartPtr<Keyboard> Create();
    // A fed keyboard; it does not become current.
    static Core::SmartPtr<Keyboard> CreateReplay();

    virtual void Update() = 0;
    // Key codes outside 0 to 195 answer false (0 for GetKeyAsChar).
    virtual bool IsPressed(int code) const = 0;
    virtual bool IsTriggered(int code) const = 0;
    virtual bool IsDown(int code) const = 0;
    virtual bool IsUp(int code) const = 0;
    // Any key held among virtual keys 6 to 255 (the mouse buttons do not count).
    virtual bool AnyKey() const = 0;
    // The lowest code from 6 up whose key is held (respectively went down); false when none.
    virtual bool GetPressed(int& code) const = 0;
    virtual bool GetTriggered(int& code) const = 0;
    virtual char GetKeyAsChar(int code) const = 0;
    // All states cleared; keys held now are ignored until every key is up (at most 120 updates).
    virtual void Reset() = 0;
    virtual void StopWaiting() = 0;
    // Fed keyboards only: reset, then each whole 12-byte record sets its key's state; records
    // naming a key above 255 are skipped.
    virtual void ApplyKeyRecords(const void* records, uint32_t length) = 0;
    // Live keyboard only: one record per key whose state is not all zero, in a buffer that the
    // next call overwrites; null and 0 when there is none or on a fed keyboard.
    virtual void ExportKeyRecords(const KeyRecord*& records, uint32_t& length) = 0;
    // The keys the last update recorded (held, or released in that frame) and their states;
    // false, lists untouched, when it recorded none.
    virtual bool GetFrameKeys(std::vector<uint8_t>& keys, std::vector<KeyState>& states) const = 0;
    // All keys up, then each listed virtual key takes its state. Lists of unequal length are
    // rejected (false, nothing changes).
    virtual bool SetFrameState(const std::vector<uint8_t>& keys, const std::vector<KeyState>& states) = 0;
    virtual void SetReplayStopKey(int code) = 0;
    virtual int GetReplayStopKey() const = 0;

    // The names game and GUI code use: held, went down this frame, any key held.
    bool IsKeyDown(int code) const { return IsPressed(code); }
    bool IsKeyPressed(int code) const { return IsTriggered(code); }
    bool IsAnyKeyDown() const { return AnyKey(); }
};

// The current (live) keyboard; null before Keyboard::Create and after it is destroyed.
Keyboard* GetKeyboard();
// Makes a live keyboard the current one again (an application's, after another was made).
void SetCurrentKeyboard(Keyboard* keyboard);

class KeyboardImp : public Keyboard {
    CORE_OBJECT_NAME(KeyboardImp, "Input::KeyboardImp")
public:
    explicit KeyboardImp(bool fed);
    ~KeyboardImp() override;

    int PushToLua(lua_State* L) override;

    void Update() override;
    bool IsPressed(int code) const override;
    bool IsTriggered(int code) const override;
    bool IsDown(int code) const override;
    bool IsUp(int code) const override;
    bool AnyKey() const override;
    bool GetPressed(int& code) const override;
    bool GetTriggered(int& code) const override;
    char GetKeyAsChar(int code) const override;
    void Reset() override;
    void StopWaiting() override;
    void ApplyKeyRecords(const void* records, uint32_t length) override;
    void ExportKeyRecords(const KeyRecord*& records, uint32_t& length) override;
    bool GetFrameKeys(std::vector<uint8_t>& keys, std::vector<KeyState>& states) const override;
    bool SetFrameState(const std::vector<uint8_t>& keys, const std::vector<KeyState>& states) override;
    void SetReplayStopKey(int code) override { m_replayStopKey = code; }
    int GetReplayStopKey() const override { return m_replayStopKey; }

    bool IsFed() const { return m_fed != 0; }
    bool IsWaitingForRelease() const { return m_waitingForRelease != 0; }

    // The "KeyboardImp" script methods; they live with the script interfaces
    // (script/Lua_InputScript.cpp), which install them.
    int ScriptIsPressed(lua_State* L);
    int ScriptIsTriggered(lua_State* L);
    int ScriptIsDown(lua_State* L);
    int ScriptIsUp(lua_State* L);
    int ScriptAnyKey(lua_State* L);
    int ScriptGetPressed(lua_State* L);
    int ScriptGetTriggered(lua_State* L);
    int ScriptGetKeyAsChar(lua_State* L);

private:
    const KeyState* StateOf(int code) const;

    KeyState m_states[256] = {};
    int32_t m_fed;
    std::vector<uint8_t> m_recordedKeys;
    std::vector<KeyState> m_recordedStates;
    int32_t m_replayStopKey = KeyEscape;
    int32_t m_guardFrames = 0;
    uint8_t m_waitingForRelease = 1;
};

} // namespace Input
