/*
 * Keeps a mouse's cursor position and three button states and answers queries about them. A live
 * mouse polls the platform in Update, which compares each button with the previous frame and lists
 * the buttons worth replaying; a fed mouse ignores Update and is filled from outside. Live
 * positions are stored in screen coordinates with y growing downwards, and are turned into client
 * coordinates with y growing upwards when they are asked for, so the answer follows the window if
 * it moves. A new or reset live mouse holds back its updates until the start-up guard, whose
 * remembered position all mice share, reports quiet.
 */
#include "core/Internal_Mouse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/PAL_Input.h"

namespace Input {

namespace {

// Three five-byte states fill bytes 0 to 14 and reserved0 is byte 15, so x falls on a multiple of
// four without hidden padding. Another layout would break exchanged snapshots, which are copied as
// raw bytes.
static_assert(offsetof(MouseSnapshot, x) == 16 && offsetof(MouseSnapshot, inWindow) == 24);

// Not an owner: the caller's smart pointer keeps the mouse alive, and the destructor clears this
// pointer.
Mouse* g_currentMouse = nullptr;

// Indexed by button number, so the order must stay left, middle, right as in MouseButton.
const int kButtonVirtualKeys[3] = {PAL::VkLeftButton, PAL::VkMiddleButton, PAL::VkRightButton};

// The start-up guard's remembered position: one for the whole process.
bool g_guardHasPosition = false;
int32_t g_guardX = 0;
int32_t g_guardY = 0;

// Busy while the cursor moved since the previous check or a button is held.
bool GuardBusy(int32_t x, int32_t y)
{
    // The first check has nothing to compare with, so it adopts the given position and sees no
    // movement.
    if (!g_guardHasPosition) {
        g_guardHasPosition = true;
        g_guardX = x;
        g_guardY = y;
    }
    const bool moved = x != g_guardX || y != g_guardY;
    g_guardX = x;
    g_guardY = y;
    if (moved)
        return true;
    for (int vk : kButtonVirtualKeys)
        if (PAL::IsKeyHeld(vk))
            return true;
    return false;
}

// Stored positions come from replays and saved games as well as from the cursor: any 32-bit
// value. Arithmetic on them is done in 64 bits; a result stored again saturates.
int32_t Saturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

Core::SmartPtr<Mouse> Mouse::Create()
{
    Core::SmartPtr<Mouse> mouse(CORE_NEW MouseImp(false));
    g_currentMouse = mouse.Get();
    return mouse;
}

Core::SmartPtr<Mouse> Mouse::CreateReplay() { return Core::SmartPtr<Mouse>(CORE_NEW MouseImp(true)); }

Mouse* GetMouse() { return g_currentMouse; }

void SetCurrentMouse(Mouse* mouse) { g_currentMouse = mouse; }

MouseImp::MouseImp(bool fed) : m_fed(fed ? 1 : 0)
{
    // Both positions start at the real cursor, otherwise the first polled frame could report a
    // jump from (0, 0).
    PAL::GetCursorPos(m_x, m_y);
    m_previousX = m_x;
    m_previousY = m_y;
}

MouseImp::~MouseImp()
{
    // The current mouse never outlives the object.
    if (g_currentMouse == this)
        g_currentMouse = nullptr;
}

int MouseImp::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "MouseImp"); }

const KeyState* MouseImp::StateOf(int button) const
{
    if (button < 0 || button > 2)
        return nullptr;
    return &m_buttons[button];
}

void MouseImp::Update()
{
    if (m_fed)
        return;
    // While the guard is busy the update ends here, leaving button states and recorded lists as
    // they were. Once it is quiet, the same call goes on to poll.
    if (m_waiting) {
        if (GuardBusy(m_x, m_y))
            return;
        m_waiting = 0;
    }

    m_recordedButtons.clear();
    m_recordedStates.clear();
    PAL::GetCursorPos(m_x, m_y);
    m_moved = (m_x != m_previousX || m_y != m_previousY) ? 1 : 0;
    m_previousX = m_x;
    m_previousY = m_y;

    bool recording = false;
    for (int i = 0; i < 3; ++i) {
        KeyState& state = m_buttons[i];
        const bool held = PAL::IsKeyHeld(kButtonVirtualKeys[i]);
        // The latch still holds the previous frame's state here, and comparing it with the current
        // one finds the edges. From a cleared state, up, held, held, up gives triggered 0, 1, 0, 0
        // and up 0, 0, 0, 1.
        const bool wasHeld = state.latch != 0;
        state.pressed = held ? 1 : 0;
        if (held) {
            recording = true;
            if (wasHeld) {
                state.triggered = 0;
                state.down = 0;
            } else {
                state.latch = 1;
                state.triggered = 1;
                state.down = 1;
            }
        } else {
            // The frame of the release is recorded although the button is no longer held, because
            // a replay needs its up flag.
            if (wasHeld)
                recording = true;
            state.up = wasHeld ? 1 : 0;
            state.latch = 0;
            state.triggered = 0;
            state.down = 0;
        }
        // Once one button is recorded, the buttons after it are recorded too.
        if (recording) {
            // With only the right button held the list is {2}; with only the left held it is {0,
            // 1, 2}, the last two with their current states.
            m_recordedButtons.push_back(static_cast<uint8_t>(i));
            m_recordedStates.push_back(state);
        }
    }
}

void MouseImp::SetPosition(int x, int y)
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (m_fed || !PAL::GetClientArea(m_window, left, top, width, height))
        return;
    // The stored position changes at once, so GetPosition agrees before the next update. The
    // previous position stays, which lets that update count the jump as movement.
    m_x = Saturated(int64_t{left} + x);
    // Inverse of the flip in GetPosition: with top 100 and height 600, y 0 becomes screen row 699
    // and y 599 becomes row 100.
    m_y = Saturated(int64_t{top} + height - y - 1);
    PAL::SetCursorPos(m_x, m_y);
}

void MouseImp::GetPosition(int& x, int& y) const
{
    if (m_fed) {
        x = m_snapshot.x;
        y = m_snapshot.y;
        return;
    }
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (!PAL::GetClientArea(m_window, left, top, width, height)) {
        x = 0;
        y = 0;
        return;
    }
    // The inner max keeps the upper bound from falling below 0 for an empty client area;
    // std::clamp is undefined when its bounds are reversed.
    x = static_cast<int>(std::clamp<int64_t>(int64_t{m_x} - left, 0, std::max(width - 1, 0)));
    y = static_cast<int>(std::clamp<int64_t>(int64_t{height} - 1 - (int64_t{m_y} - top), 0, std::max(height - 1, 0)));
}

Math::Vector2D MouseImp::GetPosition() const
{
    int x = 0;
    int y = 0;
    GetPosition(x, y);
    return Math::Vector2D(static_cast<float>(x), static_cast<float>(y));
}

int MouseImp::GetPositionX() const
{
    int x = 0;
    int y = 0;
    GetPosition(x, y);
    return x;
}

int MouseImp::GetPositionY() const
{
    int x = 0;
    int y = 0;
    GetPosition(x, y);
    return y;
}

bool MouseImp::IsInWindow() const
{
    if (m_fed)
        return m_snapshot.inWindow != 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (!PAL::GetClientArea(m_window, left, top, width, height))
        return false;
    // Tested without the clamping of GetPosition, which would make a cursor outside look as if it
    // were on the edge. The right and bottom limits are exclusive: width 800 accepts x 0 to 799.
    const int64_t x = int64_t{m_x} - left;
    const int64_t y = int64_t{m_y} - top;
    return x >= 0 && x < width && y >= 0 && y < height;
}

bool MouseImp::IsPressed(int button) const
{
    const KeyState* state = StateOf(button);
    return state && state->pressed;
}

bool MouseImp::IsTriggered(int button) const
{
    const KeyState* state = StateOf(button);
    return state && state->triggered;
}

bool MouseImp::IsDown(int button) const
{
    const KeyState* state = StateOf(button);
    return state && state->down;
}

bool MouseImp::IsUp(int button) const
{
    const KeyState* state = StateOf(button);
    return state && state->up;
}

void MouseImp::SetCursorVisible(bool visible)
{
    if (m_fed)
        return;
    if (visible) {
        // Visibility hangs on a counter, not a flag, so one call may not be enough. Starting from
        // -2, showing takes two calls (-1, 0); starting from 1, hiding takes three (0, -1 being
        // the last two results after the first) only if the count was 2.
        while (PAL::ShowCursor(true) < 0) {
        }
    } else {
        while (PAL::ShowCursor(false) >= 0) {
        }
    }
}

bool MouseImp::IsCursorVisible() const
{
    if (m_fed)
        return m_snapshot.cursorVisible != 0;
    return PAL::IsCursorShowing();
}

void MouseImp::SetWindow(PAL::WindowHandle window)
{
    if (!m_fed)
        m_window = window;
}

void MouseImp::Reset()
{
    if (m_fed)
        return;
    m_moved = 0;
    // Current and previous positions are set together, so movement made before the reset is not
    // reported after it.
    PAL::GetCursorPos(m_x, m_y);
    m_previousX = m_x;
    m_previousY = m_y;
    std::memset(m_buttons, 0, sizeof(m_buttons));
    m_waiting = 1;
}

void MouseImp::ApplySnapshot(const void* snapshot, uint32_t length)
{
    if (!m_fed || !snapshot || length != sizeof(MouseSnapshot))
        return;
    // Copied bytewise because the incoming block need not be aligned for a MouseSnapshot. The
    // exact length check above keeps the read inside the block.
    std::memcpy(&m_snapshot, snapshot, sizeof(MouseSnapshot));
    m_moved = m_snapshot.moved;
    std::memcpy(m_buttons, m_snapshot.buttons, sizeof(m_buttons));
}

void MouseImp::ExportSnapshot(const MouseSnapshot*& snapshot, uint32_t& length)
{
    snapshot = nullptr;
    length = 0;
    if (m_fed)
        return;
    // On a live mouse m_snapshot is only the export buffer; on a fed one it is the source that the
    // position and cursor queries read.
    std::memcpy(m_snapshot.buttons, m_buttons, sizeof(m_buttons));
    m_snapshot.reserved0 = 0;
    m_snapshot.cursorVisible = IsCursorVisible() ? 1 : 0;
    m_snapshot.inWindow = IsInWindow() ? 1 : 0;
    m_snapshot.moved = IsMoved() ? 1 : 0;
    m_snapshot.reserved1 = 0;
    int x = 0;
    int y = 0;
    GetPosition(x, y);
    m_snapshot.x = x;
    m_snapshot.y = y;
    // The pointer leads into this object: the next export overwrites the contents, and it dangles
    // once the mouse is destroyed.
    snapshot = &m_snapshot;
    length = sizeof(MouseSnapshot);
}

bool MouseImp::GetFrameButtons(MouseFrame& frame, std::vector<uint8_t>& buttons,
                               std::vector<KeyState>& states) const
{
    frame = MouseFrame{};
    frame.previousX = m_previousX;
    frame.previousY = m_previousY;
    frame.moved = m_moved;
    frame.x = m_x;
    frame.y = m_y;
    // The lists are left untouched here, so a caller reusing its vectors must not take true as
    // proof that they were filled: movement alone also answers true.
    if (m_recordedButtons.empty())
        return m_moved != 0;
    buttons = m_recordedButtons;
    states = m_recordedStates;
    return true;
}

bool MouseImp::SetFrameState(const MouseFrame& frame, const std::vector<uint8_t>& buttons,
                             const std::vector<KeyState>& states)
{
    // Checked before anything is written, so a rejected call leaves the mouse unchanged and
    // states[i] below stays in range.
    if (buttons.size() != states.size())
        return false;
    m_x = frame.x;
    m_y = frame.y;
    m_moved = (m_x != m_previousX || m_y != m_previousY) ? 1 : 0;
    m_previousX = m_x;
    m_previousY = m_y;
    std::memset(m_buttons, 0, sizeof(m_buttons));
    // If a button is listed twice, the later state wins.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] <= 2)
            m_buttons[buttons[i]] = states[i];
    return true;
}

} // namespace Input
