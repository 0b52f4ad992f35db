#pragma once
// The mouse: cursor position in window coordinates (y up from the bottom row) and the left,
// middle and right buttons with the keyboard's five-flag states, once per frame. The live
// mouse reads the platform's cursor and buttons; fed mice take snapshots from remote players.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Internal_Keyboard.h"
#include "core/PAL_Window.h"
#include "core/math/Math_Vector2D.h"

namespace Input {

enum MouseButton : int32_t { MouseLeft = 0, MouseMiddle = 1, MouseRight = 2 };

// Exchange form of a mouse's state, 28 bytes as it lies in memory.
struct MouseSnapshot {
    KeyState buttons[3]; // left, middle, right
    uint8_t reserved0;
    int32_t x; // client coordinates, y from the bottom, as GetPosition gives them
    int32_t y;
    uint8_t inWindow;
    uint8_t moved;
    uint8_t cursorVisible;
    uint8_t reserved1;
};
static_assert(sizeof(MouseSnapshot) == 28);

// The per-frame position record of replays; positions in screen coordinates.
struct MouseFrame {
    int32_t previousX;
    int32_t previousY;
    uint8_t moved;
    int32_t x;
    int32_t y;
};

class Mouse : public Core::Object {
public:
    // The live mouse, made the current one.
    static Core::SmartPtr<Mouse> Create();
    // A fed mouse; it does not become current.
    static Core::SmartPtr<Mouse> CreateReplay();

    virtual void Update() = 0;
    // Client coordinates with y from the bottom; moves the system cursor there.
    virtual void SetPosition(int x, int y) = 0;
    // The position the next operation gives, as floats.
    virtual Math::Vector2D GetPosition() const = 0;
    // The position of the last update, clamped to the client area; (0, 0) without a window.
    virtual void GetPosition(int& x, int& y) const = 0;
    virtual int GetPositionX() const = 0;
    virtual int GetPositionY() const = 0;
    virtual bool IsInWindow() const = 0;
    virtual bool IsMoved() const = 0;
    // Buttons 0 left, 1 middle, 2 right; any other answers false.
    virtual bool IsPressed(int button) const = 0;
    virtual bool IsTriggered(int button) const = 0;
    virtual bool IsDown(int button) const = 0;
    virtual bool IsUp(int button) const = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual bool IsCursorVisible() const = 0;
    virtual void SetWindow(PAL::WindowHandle window) = 0;
    virtual PAL::WindowHandle GetWindow() const = 0;
    virtual void Reset() = 0;
    // Fed mice only, and only a block of exactly 28 bytes.
    virtual void ApplySnapshot(const void* snapshot, uint32_t length) = 0;
    // Live mouse only: the snapshot inside the object and 28; null and 0 on a fed mouse.
    virtual void ExportSnapshot(const MouseSnapshot*& snapshot, uint32_t& length) = 0;
    // Always fills the frame; with no recorded buttons answers the moved flag and leaves the
    // lists alone, otherwise copies them and answers true.
    virtual bool GetFrameButtons(MouseFrame& frame, std::vector<uint8_t>& buttons,
                                 std::vector<KeyState>& states) const = 0;
    // Position from the frame, all buttons up, then each listed button takes its state. Lists
    // of unequal length are rejected (false, nothing changes); buttons above 2 are skipped.
    virtual bool SetFrameState(const MouseFrame& frame, const std::vector<uint8_t>& buttons,
                               const std::vector<KeyState>& states) = 0;

    // The names game, GUI and network code use.
    bool IsButtonDown(int button) const { return IsPressed(button); }
    bool IsButtonPressed(int button) const { return IsTriggered(button); }
    bool IsButtonTriggered(int button) const { return IsTriggered(button); }
    bool IsButtonReleased(int button) const { return IsUp(button); }
    bool HasMoved() const { return IsMoved(); }
    bool IsInsideWindow() const { return IsInWindow(); }
    void ShowCursor(bool show) { SetCursorVisible(show); }
    void ExportState(const MouseSnapshot*& snapshot, uint32_t& length) { ExportSnapshot(snapshot, length); }
    void ApplyState(const void* snapshot, uint32_t length) { ApplySnapshot(snapshot, length); }
};

// The current (live) mouse; null before Mouse::Create and after it is destroyed.
Mouse* GetMouse();
// Makes a live mouse the current one again (an application's, after another was made).
void SetCurrentMouse(Mouse* mouse);

class MouseImp : public Mouse {
    CORE_OBJECT_NAME(MouseImp, "Input::MouseImp")
public:
    explicit MouseImp(bool fed);
    ~MouseImp() override;

    int PushToLua(lua_State* L) override;

    void Update() override;
    void SetPosition(int x, int y) override;
    Math::Vector2D GetPosition() const override;
    void GetPosition(int& x, int& y) const override;
    int GetPositionX() const override;
    int GetPositionY() const override;
    bool IsInWindow() const override;
    bool IsMoved() const override { return m_moved != 0; }
    bool IsPressed(int button) const override;
    bool IsTriggered(int button) const override;
    bool IsDown(int button) const override;
    bool IsUp(int button) const override;
    void SetCursorVisible(bool visible) override;
    bool IsCursorVisible() const override;
    void SetWindow(PAL::WindowHandle window) override;
    PAL::WindowHandle GetWindow() const override { return m_window; }
    void Reset() override;
    void ApplySnapshot(const void* snapshot, uint32_t length) override;
    void ExportSnapshot(const MouseSnapshot*& snapshot, uint32_t& length) override;
    bool GetFrameButtons(MouseFrame& frame, std::vector<uint8_t>& buttons,
                         std::vector<KeyState>& states) const override;
    bool SetFrameState(const MouseFrame& frame, const std::vector<uint8_t>& buttons,
                       const std::vector<KeyState>& states) override;

    bool IsFed() const { return m_fed != 0; }
    bool IsWaiting() const { return m_waiting != 0; }

    // The "MouseImp" script methods; they live with the script interfaces
    // (script/Lua_InputScript.cpp), which install them.
    int ScriptGetPosition(lua_State* L);
    int ScriptGetPositionX(lua_State* L);
    int ScriptGetPositionY(lua_State* L);
    int ScriptIsInWindow(lua_State* L);
    int ScriptIsMoved(lua_State* L);
    int ScriptIsPressed(lua_State* L);
    int ScriptIsTriggered(lua_State* L);
    int ScriptIsDown(lua_State* L);
    int ScriptIsUp(lua_State* L);
    int ScriptIsCursorVisible(lua_State* L);

private:
    const KeyState* StateOf(int button) const;

    MouseSnapshot m_snapshot = {};
    KeyState m_buttons[3] = {};
    int32_t m_fed;
    int32_t m_previousX = 0;
    int32_t m_previousY = 0;
    PAL::WindowHandle m_window = nullptr;
    uint8_t m_waiting = 1;
    uint8_t m_moved = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    std::vector<uint8_t> m_recordedButtons;
    std::vector<KeyState> m_recordedStates;
};

} // namespace Input
