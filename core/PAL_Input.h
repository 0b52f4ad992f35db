#pragma once
// The platform's view of the keyboard and the mouse: a 256-entry key table in Windows
// virtual-key numbering and the cursor position in screen coordinates, both kept here and fed
// from the events that PAL::PumpMessages takes from SDL. Injected events (SDL_PushEvent) and
// real keys therefore read alike, which SDL's own keyboard state does not give.
//
// A key or button that went down and up again between two pumps still reads as held until the
// next pump, so a quick tap is seen by the frame that follows it and never lost.
#include <cstdint>

union SDL_Event;

namespace PAL {

// Windows virtual keys the engine refers to by number.
enum VirtualKey : uint8_t {
    VkLeftButton = 0x01,
    VkRightButton = 0x02,
    VkMiddleButton = 0x04,
    VkExtraButton1 = 0x05,
    VkExtraButton2 = 0x06,
    VkShift = 0x10,
    VkControl = 0x11,
    VkAlt = 0x12,
    VkCapsLock = 0x14,
    VkEscape = 0x1B,
    VkNumLock = 0x90,
    VkScrollLock = 0x91,
    VkLeftShift = 0xA0,
    VkRightShift = 0xA1,
    VkLeftControl = 0xA2,
    VkRightControl = 0xA3,
    VkLeftAlt = 0xA4,
    VkRightAlt = 0xA5,
};

// The virtual key of an SDL key (scancode and keycode as SDL gives them); 0 for keys without one.
// Keypad keys go by position, so the keypad digits are keypad keys whatever Num Lock says;
// letters, digits and punctuation go by what the layout types, falling back to position.
uint8_t VirtualKeyFromSDL(int scancode, int keycode);

// Like GetKeyboardState: per virtual key, bit 7 held, bit 0 toggled (Caps Lock, Num Lock,
// Scroll Lock).
void GetKeyboardState(uint8_t states[256]);
// Like GetAsyncKeyState's high bit.
bool IsKeyHeld(int virtualKey);
// Like GetKeyState's low bit.
bool IsKeyToggled(int virtualKey);

// Cursor position in screen coordinates (a window's client area at (wx, wy) turns its local
// (x, y) into (wx + x, wy + y)).
void GetCursorPos(int& x, int& y);
// Moves the system cursor (when a display is open) and the position read back here.
void SetCursorPos(int x, int y);
// Like ShowCursor: raises or lowers the display counter and returns it; the cursor shows while
// the counter is 0 or more.
int ShowCursor(bool show);
bool IsCursorShowing();

// Feeding, called by the message pump: the start of a pump ends the taps seen by the last one,
// then each event updates the tables.
void BeginInputPump();
void FeedInputEvent(const SDL_Event& event);
// All keys and buttons up, toggles off, cursor at (0, 0), counter 0.
void ResetInputState();

} // namespace PAL
