/*
 * Turns snapshots of the keyboard into per-key states that can be queried by key code. States are
 * indexed by virtual key, so a query by code first goes through a table built at compile time. A
 * live keyboard refreshes its states in Update by comparing the new snapshot with each key's latch
 * from the update before; a fed one ignores Update and takes its states from ApplyKeyRecords or
 * SetFrameState. ExportKeyRecords and GetFrameKeys give states out in the forms those two accept.
 * A file-wide pointer names the current keyboard without owning it.
 */
#include "core/Internal_Keyboard.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/PAL_Input.h"

namespace Input {

namespace {

// Runs of codes and the virtual key of the first code of each run. A run marked shared gives
// all its codes the same virtual key (one key known by several names).
struct KeyRun {
    int firstCode;
    int lastCode;
    int firstVirtualKey;
    bool shared;
};

constexpr KeyRun kKeyRuns[] = {
    {0, 5, 1, false},       {6, 7, 8, false},       {8, 9, 12, false},      {10, 14, 16, false},
    {15, 17, 21, true},     {18, 19, 23, false},    {20, 21, 25, true},     {22, 22, 27, false},
    {23, 26, 28, false},    {27, 42, 32, false},    {43, 52, 48, false},    {53, 78, 65, false},
    {79, 81, 91, false},    {82, 82, 95, false},    {83, 92, 96, false},    {93, 98, 106, false},
    {99, 122, 112, false},  {123, 124, 144, false}, {125, 126, 146, true},  {127, 130, 147, false},
    {131, 136, 160, false}, {137, 154, 166, false}, {155, 161, 186, false}, {162, 166, 219, false},
    {167, 173, 225, false}, {174, 186, 233, false}, {187, 195, 246, false},
};

// Expands the runs into one entry per code. In {53, 78, 65, false}, code 55 becomes 65 + (55 - 53)
// = 67; in the shared run {15, 17, 21, true}, codes 15, 16 and 17 all become 21.
constexpr std::array<uint8_t, KeyCodeCount> BuildKeyTable()
{
    std::array<uint8_t, KeyCodeCount> table{};
    for (const KeyRun& run : kKeyRuns)
        for (int code = run.firstCode; code <= run.lastCode; ++code)
            table[static_cast<std::size_t>(code)] =
                static_cast<uint8_t>(run.firstVirtualKey + (run.shared ? 0 : code - run.firstCode));
    return table;
}

constexpr std::array<uint8_t, KeyCodeCount> kKeyTable = BuildKeyTable();
static_assert(kKeyTable[22] == 27 && kKeyTable[53] == 65 && kKeyTable[195] == 254);

// Records are handed out as they lie in memory.
static_assert(std::endian::native == std::endian::little);

Keyboard* g_currentKeyboard = nullptr;
// One buffer for all keyboards, with room for one record per virtual key. The next export from a
// live keyboard overwrites it.
KeyRecord g_exportBuffer[256];

// Only the top bit tells whether the key is held; the other bits are ignored.
bool IsHeld(const uint8_t* states, int vk) { return (states[vk] & 0x80) != 0; }

} // namespace

uint8_t GetVirtualKey(int code)
{
    if (code < 0 || code >= KeyCodeCount)
        return 0;
    return kKeyTable[static_cast<std::size_t>(code)];
}

// The new keyboard replaces the current one, but the pointer holds no reference: the caller must
// keep the returned one alive.
Core::SmartPtr<Keyboard> Keyboard::Create()
{
    Core::SmartPtr<Keyboard> keyboard(CORE_NEW KeyboardImp(false));
    g_currentKeyboard = keyboard.Get();
    return keyboard;
}

// A fed keyboard does not become current by itself; SetCurrentKeyboard does that.
Core::SmartPtr<Keyboard> Keyboard::CreateReplay() { return Core::SmartPtr<Keyboard>(CORE_NEW KeyboardImp(true)); }

Keyboard* GetKeyboard() { return g_currentKeyboard; }

void SetCurrentKeyboard(Keyboard* keyboard) { g_currentKeyboard = keyboard; }

KeyboardImp::KeyboardImp(bool fed) : m_fed(fed ? 1 : 0) {}

KeyboardImp::~KeyboardImp()
{
    // The current keyboard never outlives the object.
    if (g_currentKeyboard == this)
        g_currentKeyboard = nullptr;
}

int KeyboardImp::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "KeyboardImp"); }

const KeyState* KeyboardImp::StateOf(int code) const
{
    // GetVirtualKey answers 0 for a bad code, which is also a valid index, so the range is tested
    // here first. The null makes the queries by code answer false.
    if (code < 0 || code >= KeyCodeCount)
        return nullptr;
    return &m_states[GetVirtualKey(code)];
}

void KeyboardImp::Update()
{
    if (m_fed)
        return;
    uint8_t keys[256] = {};
    PAL::GetKeyboardState(keys);

    // After a Reset the latches are clear, so a key still held would count as newly pressed.
    // Updates are therefore skipped until nothing is held, but at most 120 times: the 121st goes
    // through even with a key stuck down.
    if (m_waitingForRelease) {
        ++m_guardFrames;
        if (m_guardFrames <= 120) {
            for (int vk = 0; vk < 255; ++vk)
                if (IsHeld(keys, vk))
                    return;
        }
        m_waitingForRelease = 0;
        m_guardFrames = 0;
    }

    m_recordedKeys.clear();
    m_recordedStates.clear();
    for (int vk = 0; vk < 255; ++vk) {
        KeyState& state = m_states[vk];
        const bool held = IsHeld(keys, vk);
        // The latch still holds the previous update's answer here, so it must be read before the
        // branches below change it.
        const bool wasHeld = state.latch != 0;
        state.pressed = held ? 1 : 0;
        if (held) {
            if (wasHeld) {
                state.triggered = 0;
                state.down = 0;
            } else {
                state.latch = 1;
                state.triggered = 1;
                state.down = 1;
            }
        } else {
            state.up = wasHeld ? 1 : 0;
            state.latch = 0;
            state.triggered = 0;
            state.down = 0;
        }
        // A key released in this update is recorded too, so that a replay of the lists also sees
        // the release.
        if (held || wasHeld) {
            m_recordedKeys.push_back(static_cast<uint8_t>(vk));
            m_recordedStates.push_back(state);
        }
    }
}

bool KeyboardImp::IsPressed(int code) const
{
    const KeyState* state = StateOf(code);
    return state && state->pressed;
}

bool KeyboardImp::IsTriggered(int code) const
{
    const KeyState* state = StateOf(code);
    return state && state->triggered;
}

bool KeyboardImp::IsDown(int code) const
{
    const KeyState* state = StateOf(code);
    return state && state->down;
}

bool KeyboardImp::IsUp(int code) const
{
    const KeyState* state = StateOf(code);
    return state && state->up;
}

bool KeyboardImp::AnyKey() const
{
    for (int vk = 6; vk < 256; ++vk)
        if (m_states[vk].pressed)
            return true;
    return false;
}

bool KeyboardImp::GetPressed(int& code) const
{
    // Starts at code 6, which is virtual key 8. With several keys held the lowest code wins, so a
    // shared key is reported by the first of its codes. When nothing is found, code keeps its old
    // value.
    for (int c = 6; c < KeyCodeCount; ++c) {
        if (IsPressed(c)) {
            code = c;
            return true;
        }
    }
    return false;
}

bool KeyboardImp::GetTriggered(int& code) const
{
    for (int c = 6; c < KeyCodeCount; ++c) {
        if (IsTriggered(c)) {
            code = c;
            return true;
        }
    }
    return false;
}

char KeyboardImp::GetKeyAsChar(int code) const
{
    const bool shift = IsPressed(KeyLeftShift) || IsPressed(KeyRightShift);
    // Caps Lock and Shift cancel each other out: letters are capitals when exactly one of them is
    // active.
    const bool letters = PAL::IsKeyToggled(PAL::VkCapsLock) != shift;
    const bool numbers = PAL::IsKeyToggled(PAL::VkNumLock);

    if (code >= Key0 && code < Key0 + 10) {
        static const char shifted[10] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};
        return shift ? shifted[code - Key0] : static_cast<char>('0' + (code - Key0));
    }
    if (code >= KeyA && code < KeyA + 26)
        return static_cast<char>((letters ? 'A' : 'a') + (code - KeyA));
    if (code >= KeyNumpad0 && code < KeyNumpad0 + 10)
        return numbers ? static_cast<char>('0' + (code - KeyNumpad0)) : 0;

    struct Pair {
        int code;
        char plain;
        char shifted;
    };
    // Like the shifted digits above, these pairs follow the US layout, whatever layout the user
    // has.
    static const Pair punctuation[] = {
        {155, ';', ':'}, {156, '=', '+'}, {157, ',', '<'}, {158, '-', '_'}, {159, '.', '>'}, {160, '/', '?'},
        {161, '`', '~'}, {162, '[', '{'}, {163, '\\', '|'}, {164, ']', '}'}, {165, '\'', '"'},
    };
    for (const Pair& pair : punctuation)
        if (pair.code == code)
            return shift ? pair.shifted : pair.plain;

    switch (code) {
    case KeyTab: return '\t';
    case KeyEnter: return '\n';
    case KeySpace: return ' ';
    case KeyMultiply: return '*';
    case KeyAdd: return '+';
    case KeySubtract: return '-';
    case KeyDivide: return '/';
    case KeyDecimal: return numbers ? '.' : 0;
    default: return 0;
    }
}

// Clears the latches along with the rest, then makes a live keyboard's Update wait for the keys to
// be released.
void KeyboardImp::Reset()
{
    std::memset(m_states, 0, sizeof(m_states));
    m_waitingForRelease = 1;
}

// Ends the wait early: the next Update reads the keys at once, and one still held after a Reset
// counts as newly triggered.
void KeyboardImp::StopWaiting()
{
    m_waitingForRelease = 0;
    m_guardFrames = 0;
}

void KeyboardImp::ApplyKeyRecords(const void* records, uint32_t length)
{
    if (!m_fed)
        return;
    // Keys without a record end up released, and null or empty input releases them all. The wait
    // this starts has no effect here, since Update returns early on a fed keyboard.
    Reset();
    if (!records || length == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(records);
    // The offset advances only when a whole record remains, so the unsigned subtraction cannot
    // wrap; a partial record at the end is ignored.
    for (uint32_t offset = 0; length - offset >= sizeof(KeyRecord); offset += sizeof(KeyRecord)) {
        KeyRecord record;
        // Copied out because the input bytes need not be aligned for a KeyRecord.
        std::memcpy(&record, bytes + offset, sizeof(record));
        // The key indexes m_states, so larger values are skipped. If a key appears twice, the last
        // record wins.
        if (record.key > 255)
            continue;
        std::memcpy(&m_states[record.key], record.state, sizeof(KeyState));
    }
}

void KeyboardImp::ExportKeyRecords(const KeyRecord*& records, uint32_t& length)
{
    records = nullptr;
    length = 0;
    if (m_fed)
        return;
    std::memset(g_exportBuffer, 0, sizeof(g_exportBuffer));
    uint32_t count = 0;
    for (uint32_t vk = 0; vk < 256; ++vk) {
        const KeyState& state = m_states[vk];
        // Keys with every field zero are left out, as ApplyKeyRecords clears whatever has no
        // record. If none remain, the caller gets null and length 0.
        if (!state.pressed && !state.triggered && !state.latch && !state.down && !state.up)
            continue;
        KeyRecord& record = g_exportBuffer[count++];
        std::memcpy(record.state, &state, sizeof(KeyState));
        record.key = vk;
    }
    if (count != 0) {
        records = g_exportBuffer;
        length = count * static_cast<uint32_t>(sizeof(KeyRecord));
    }
}

bool KeyboardImp::GetFrameKeys(std::vector<uint8_t>& keys, std::vector<KeyState>& states) const
{
    // False leaves both outputs untouched. Otherwise the two lists run in parallel: states[i]
    // belongs to virtual key keys[i].
    if (m_recordedKeys.empty())
        return false;
    keys = m_recordedKeys;
    states = m_recordedStates;
    return true;
}

bool KeyboardImp::SetFrameState(const std::vector<uint8_t>& keys, const std::vector<KeyState>& states)
{
    // Tested before anything is cleared, so mismatched lists leave the current states as they
    // were.
    if (keys.size() != states.size())
        return false;
    std::memset(m_states, 0, sizeof(m_states));
    for (std::size_t i = 0; i < keys.size(); ++i)
        m_states[keys[i]] = states[i];
    return true;
}

} // namespace Input
