/*
 * Keeps the key, button and cursor state in one shared record, g_input, and answers queries from
 * it. SDL events enter through FeedInputEvent, which translates a key or button to its virtual-key
 * number and passes it to SetKey. A press sets a held and a tapped mark, while a release clears
 * only the held one. BeginInputPump clears the taps, so it has to run before the events of a pump
 * are fed. No lock guards the state, so feeding and querying belong on one thread.
 */
#include "core/PAL_Input.h"

#include <SDL.h>

#include <cstring>

namespace PAL {

namespace {

// Zero is a valid start for each field, so value-initialising is enough here and in
// ResetInputState. The arrays have 256 entries, so a uint8_t key cannot index past them.
struct InputState {
    uint8_t held[256];
    uint8_t tapped[256]; // went down since the last pump began
    uint8_t toggled[256];
    int cursorX;
    int cursorY;
    int cursorCounter;
};

InputState g_input{};

// Keycodes of letters arrive in lower case and are moved to upper case: 'a' becomes 0x41.
// Punctuation gets the codes Windows gives these keys on a US keyboard. A result of 0, as for
// Escape or the arrows, sends VirtualKeyFromSDL on to the position lookup.
uint8_t VirtualKeyFromCharacter(int keycode)
{
    if (keycode >= 'a' && keycode <= 'z')
        return static_cast<uint8_t>(keycode - 'a' + 'A');
    if (keycode >= '0' && keycode <= '9')
        return static_cast<uint8_t>(keycode);
    switch (keycode) {
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '[': return 0xDB;
    case '\\': return 0xDC;
    case ']': return 0xDD;
    case '\'': return 0xDE;
    default: return 0;
    }
}

// Scancodes name positions on the US layout, so this serves keys the character table does not
// know, such as function keys or the letters of a non-Latin layout. The ranges rely on SDL
// numbering these scancodes without gaps.
uint8_t VirtualKeyFromScancode(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<uint8_t>('1' + (scancode - SDL_SCANCODE_1));
    // F1 to F12 give 0x70 to 0x7B and F13 to F24 go on from 0x7C. SDL numbers the two groups
    // apart, so each has its own range.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return static_cast<uint8_t>(0x70 + (scancode - SDL_SCANCODE_F1));
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return static_cast<uint8_t>(0x7C + (scancode - SDL_SCANCODE_F13));
    switch (scancode) {
    // SDL places 0 after 9, so it cannot join the range above.
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return 0x0D;
    case SDL_SCANCODE_RETURN2: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_NONUSHASH: return 0xDC;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    case SDL_SCANCODE_CAPSLOCK: return VkCapsLock;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_SCROLLLOCK: return VkScrollLock;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VkNumLock;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_MENU: return 0x5D;
    case SDL_SCANCODE_EXECUTE: return 0x2B;
    case SDL_SCANCODE_HELP: return 0x2F;
    case SDL_SCANCODE_SELECT: return 0x29;
    case SDL_SCANCODE_CLEAR: return 0x0C;
    case SDL_SCANCODE_CANCEL: return 0x03;
    case SDL_SCANCODE_SEPARATOR: return 0x6C;
    case SDL_SCANCODE_SLEEP: return 0x5F;
    case SDL_SCANCODE_CRSEL: return 0xF7;
    case SDL_SCANCODE_EXSEL: return 0xF8;
    case SDL_SCANCODE_LANG1: return 0x15; // Hangul / Kana
    case SDL_SCANCODE_LANG2: return 0x19; // Hanja
    case SDL_SCANCODE_LCTRL: return VkLeftControl;
    case SDL_SCANCODE_LSHIFT: return VkLeftShift;
    case SDL_SCANCODE_LALT: return VkLeftAlt;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RCTRL: return VkRightControl;
    case SDL_SCANCODE_RSHIFT: return VkRightShift;
    case SDL_SCANCODE_RALT: return VkRightAlt;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_AC_BACK: return 0xA6;
    case SDL_SCANCODE_AC_FORWARD: return 0xA7;
    case SDL_SCANCODE_AC_REFRESH: return 0xA8;
    case SDL_SCANCODE_AC_STOP: return 0xA9;
    case SDL_SCANCODE_AC_SEARCH: return 0xAA;
    case SDL_SCANCODE_AC_BOOKMARKS: return 0xAB;
    case SDL_SCANCODE_AC_HOME: return 0xAC;
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE: return 0xAD;
    case SDL_SCANCODE_VOLUMEDOWN: return 0xAE;
    case SDL_SCANCODE_VOLUMEUP: return 0xAF;
    case SDL_SCANCODE_AUDIONEXT: return 0xB0;
    case SDL_SCANCODE_AUDIOPREV: return 0xB1;
    case SDL_SCANCODE_AUDIOSTOP: return 0xB2;
    case SDL_SCANCODE_AUDIOPLAY: return 0xB3;
    case SDL_SCANCODE_MAIL: return 0xB4;
    case SDL_SCANCODE_MEDIASELECT: return 0xB5;
    case SDL_SCANCODE_APP1: return 0xB6;
    case SDL_SCANCODE_APP2: return 0xB7;
    default: return 0;
    }
}

// Keypad 5 becomes 0x61 + 4 = 0x65, while the 5 of the main row stays 0x35. Keypad Enter shares
// 0x0D with Return, so the two cannot be told apart later.
uint8_t VirtualKeyOfKeypad(int scancode)
{
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return static_cast<uint8_t>(0x61 + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_COMMA: return 0x6C;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD:
    case SDL_SCANCODE_KP_DECIMAL: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_KP_EQUALS: return 0x92;
    case SDL_SCANCODE_KP_CLEAR: return 0x0C;
    default: return 0;
    }
}

// The generic Shift, Control and Alt follow their left and right keys.
void UpdateGenericModifier(uint8_t generic, uint8_t left, uint8_t right, bool wentDown)
{
    // Recomputed from both sides: releasing left Shift while right Shift is down leaves VkShift
    // held.
    g_input.held[generic] = (g_input.held[left] || g_input.held[right]) ? 1 : 0;
    if (wentDown)
        g_input.tapped[generic] = 1;
}

// Keys and mouse buttons both end here; 0, meaning no virtual key, is ignored. A release leaves
// the tapped mark alone, so down and up within one pump still read as held. The side key is
// written before the switch because UpdateGenericModifier reads it.
void SetKey(uint8_t vk, bool down)
{
    if (vk == 0)
        return;
    g_input.held[vk] = down ? 1 : 0;
    if (down)
        g_input.tapped[vk] = 1;
    switch (vk) {
    case VkLeftShift:
    case VkRightShift: UpdateGenericModifier(VkShift, VkLeftShift, VkRightShift, down); break;
    case VkLeftControl:
    case VkRightControl: UpdateGenericModifier(VkControl, VkLeftControl, VkRightControl, down); break;
    case VkLeftAlt:
    case VkRightAlt: UpdateGenericModifier(VkAlt, VkLeftAlt, VkRightAlt, down); break;
    default: break;
    }
}

// Buttons share the table with the keys. A button not listed gives 0, which SetKey drops.
uint8_t VirtualKeyOfButton(int button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return VkLeftButton;
    case SDL_BUTTON_MIDDLE: return VkMiddleButton;
    case SDL_BUTTON_RIGHT: return VkRightButton;
    case SDL_BUTTON_X1: return VkExtraButton1;
    case SDL_BUTTON_X2: return VkExtraButton2;
    default: return 0;
    }
}

// Event coordinates are relative to the window's client area; without a known window they are
// taken as screen coordinates.
void SetCursorFromWindow(Uint32 windowId, int x, int y)
{
    // The offset stays 0 when video is not running or the window id is unknown. A window at (100,
    // 50) turns (10, 20) into (110, 70).
    int wx = 0;
    int wy = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_Window* window = SDL_GetWindowFromID(windowId))
            SDL_GetWindowPosition(window, &wx, &wy);
    }
    g_input.cursorX = wx + x;
    g_input.cursorY = wy + y;
}

} // namespace

// On a French layout the key in the US Q position types 'a'. It is no keypad key, so the character
// decides and the result is 'A', not 'Q'.
uint8_t VirtualKeyFromSDL(int scancode, int keycode)
{
    if (uint8_t vk = VirtualKeyOfKeypad(scancode))
        return vk;
    if (uint8_t vk = VirtualKeyFromCharacter(keycode))
        return vk;
    return VirtualKeyFromScancode(scancode);
}

void GetKeyboardState(uint8_t states[256])
{
    for (int i = 0; i < 256; ++i) {
        // A key both held and toggled gives 0x81, one that is only toggled 0x01.
        uint8_t held = (g_input.held[i] || g_input.tapped[i]) ? 0x80 : 0;
        states[i] = static_cast<uint8_t>(held | (g_input.toggled[i] ? 1 : 0));
    }
}

bool IsKeyHeld(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return false;
    return g_input.held[virtualKey] || g_input.tapped[virtualKey];
}

bool IsKeyToggled(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return false;
    return g_input.toggled[virtualKey] != 0;
}

void GetCursorPos(int& x, int& y)
{
    x = g_input.cursorX;
    y = g_input.cursorY;
}

void SetCursorPos(int x, int y)
{
    // Stored directly, so GetCursorPos gives the new place at once, without a motion event and
    // even without video.
    g_input.cursorX = x;
    g_input.cursorY = y;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseGlobal(x, y);
}

int ShowCursor(bool show)
{
    // Calls add up: two hides take the counter from 0 to -2, and two shows are needed before the
    // cursor is visible again.
    g_input.cursorCounter += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(g_input.cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_input.cursorCounter;
}

bool IsCursorShowing() { return g_input.cursorCounter >= 0; }

// Held keys stay down across pumps; only the tap marks go.
void BeginInputPump() { std::memset(g_input.tapped, 0, sizeof(g_input.tapped)); }

void FeedInputEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& key = event.key.keysym;
        SetKey(VirtualKeyFromSDL(key.scancode, key.sym), event.type == SDL_KEYDOWN);
        // The event carries the lock state after this key.
        g_input.toggled[VkCapsLock] = (key.mod & KMOD_CAPS) ? 1 : 0;
        g_input.toggled[VkNumLock] = (key.mod & KMOD_NUM) ? 1 : 0;
        g_input.toggled[VkScrollLock] = (key.mod & KMOD_SCROLL) ? 1 : 0;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A click carries a position too, which keeps the cursor current without a motion event.
        SetCursorFromWindow(event.button.windowID, event.button.x, event.button.y);
        SetKey(VirtualKeyOfButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEMOTION:
        SetCursorFromWindow(event.motion.windowID, event.motion.x, event.motion.y);
        break;
    // Losing focus releases the keys from 7 up, the generic modifiers included. The entries below
    // 7, where the mouse buttons lie, and the tap marks keep their state.
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE && SDL_WasInit(SDL_INIT_VIDEO)) {
            // Motion outside the window is not reported: take where the cursor went.
            SDL_GetGlobalMouseState(&g_input.cursorX, &g_input.cursorY);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys let go in another window never reach this one.
            for (int vk = 7; vk < 256; ++vk)
                g_input.held[vk] = 0;
        }
        break;
    default: break;
    }
}

void ResetInputState()
{
    g_input = InputState{};
}

} // namespace PAL
