#pragma once
// Injecting input the way the platform receives it: SDL events pushed onto the queue and taken
// by the message pump.
#include <SDL.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/PAL_Input.h"
#include "core/PAL_Window.h"

namespace test {

inline void PushEvent(SDL_Event& event)
{
    PAL::InitializePlatform();
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void PushKey(SDL_Scancode scancode, SDL_Keycode keycode, bool down, Uint16 mod = 0)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = mod;
    PushEvent(event);
}

inline void PushButton(Uint8 button, bool down, Uint32 windowId = 0, int x = 0, int y = 0)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowId;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    PushEvent(event);
}

inline void PushMotion(Uint32 windowId, int x, int y)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId;
    event.motion.x = x;
    event.motion.y = y;
    PushEvent(event);
}

inline void PushWindowEvent(Uint32 windowId, SDL_WindowEventID id, int data1 = 0, int data2 = 0)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = static_cast<Uint8>(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    PushEvent(event);
}

// Window tests use the X server named by DISPLAY, so a missing one fails loudly instead of
// falling back to a driver without a screen.
inline void UseX11() { setenv("SDL_VIDEODRIVER", "x11", 1); }

// Drops whatever waits in the queue (real window events included) and clears the key table.
inline void ClearInput()
{
    PAL::InitializePlatform();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    PAL::ResetInputState();
}

// One pass of the message pump; true unless it met the quit message.
inline bool Pump() { return PAL::PumpMessages(); }

} // namespace test
