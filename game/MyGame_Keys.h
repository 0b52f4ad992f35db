#pragma once
// Key tests on the current keyboard; without one no key is down.
#include "core/Internal_Keyboard.h"

// The key is held.
inline bool KeyDown(int code)
{
    const Input::Keyboard* keyboard = Input::GetKeyboard();
    return keyboard && keyboard->IsKeyDown(code);
}

// The key went down this frame.
inline bool KeyWentDown(int code)
{
    const Input::Keyboard* keyboard = Input::GetKeyboard();
    return keyboard && keyboard->IsKeyPressed(code);
}
