// Scripts querying the live keyboard and mouse after input injected the way the platform
// receives it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_Window.h"
#include "script/Lua_ScriptEngine.h"
#include "support/InputInjection.h"
#include "ScriptTestSupport.h"

namespace {

// Drives a real keyboard and mouse object with injected SDL events and checks what Lua scripts
// read from them. Each test pushes events, calls Frame() to pump them and update both devices,
// then runs a Lua query that stores its answers in globals for the C++ side to compare. SetUp lets
// the devices settle before the script engine starts and exposes them as `kb` and `mouse`. Pushed
// events show up in a query only after a Frame().
class InputScriptTest : public ::testing::Test, protected ScriptTest::ScriptCalls {
protected:
    using ScriptTest::ScriptCalls::Run;

    void SetUp() override
    {
        test::UseX11();
        window = std::make_unique<PAL::Window>(64, 48);
        id = SDL_GetWindowID(window->GetHandle());
        test::ClearInput();
        keyboard = Input::Keyboard::Create();
        mouse = Input::Mouse::Create();
        mouse->SetWindow(window->GetHandle());
        // Nothing is held: the start-up guards end within a few updates.
        for (int i = 0; i < 3; ++i)
            Frame();
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_FALSE(static_cast<Input::KeyboardImp*>(keyboard.Get())->IsWaitingForRelease());
        ASSERT_FALSE(static_cast<Input::MouseImp*>(mouse.Get())->IsWaiting());

        InitScriptEngine();
        L = GetGlobalLuaState();
        ASSERT_EQ(Run(ScriptTest::Constructors), "");
        Expose("kb", keyboard.Get());
        Expose("mouse", mouse.Get());
    }
    void TearDown() override
    {
        // The engine shuts down first, while the devices its globals refer to still exist; the
        // window goes after the mouse that was given its handle.
        ShutdownScriptEngine();
        keyboard = nullptr;
        mouse = nullptr;
        window.reset();
        test::ClearInput();
    }

    // One call is one input step: events are pumped before the updates, so what was pushed
    // beforehand counts in this step. A failed pump returns from Frame() alone, not from the
    // calling test.
    void Frame()
    {
        ASSERT_TRUE(test::Pump());
        keyboard->Update();
        mouse->Update();
    }

    std::unique_ptr<PAL::Window> window;
    Uint32 id = 0;
    Core::SmartPtr<Input::Keyboard> keyboard;
    Core::SmartPtr<Input::Mouse> mouse;
};

TEST_F(InputScriptTest, KeyboardMethodsFollowAKeyDownAndUp)
{
    ASSERT_TRUE(HasClass("kb", "KeyboardImp"));
    // The query below calls each of the eight, so a method added to the class needs a call there
    // as well as a new count.
    EXPECT_EQ(MethodCount("KeyboardImp"), 8);
    // Rerun after each step, overwriting the same globals. `or -1` turns an absent key into a
    // number that can be compared, while `select('#', ...)` counts the returned values and so
    // tells no result from nil.
    const std::string query = R"(
        local w = 75
        pressed, triggered, down, up = kb:IsPressed(w), kb:IsTriggered(w), kb:IsDown(w), kb:IsUp(w)
        any = kb:AnyKey()
        firstPressed = kb:GetPressed() or -1
        firstTriggered = kb:GetTriggered() or -1
        pressedCount = select('#', kb:GetPressed())
        digit, space = kb:GetKeyAsChar(48), kb:GetKeyAsChar(27)
    )";

    test::PushKey(SDL_SCANCODE_W, SDLK_w, true);
    Frame();
    ASSERT_EQ(Run(query), "");
    EXPECT_TRUE(Boolean("pressed"));
    EXPECT_TRUE(Boolean("triggered"));
    EXPECT_TRUE(Boolean("down"));
    EXPECT_FALSE(Boolean("up"));
    EXPECT_TRUE(Boolean("any"));
    EXPECT_EQ(Number("firstPressed"), 75);
    EXPECT_EQ(Number("firstTriggered"), 75);
    EXPECT_EQ(Number("digit"), '5');
    EXPECT_EQ(Number("space"), ' ');

    // With no new event the key stays down: IsPressed holds, while IsTriggered and IsDown were
    // true for the step of the press only.
    Frame(); // held
    ASSERT_EQ(Run(query), "");
    EXPECT_TRUE(Boolean("pressed"));
    EXPECT_FALSE(Boolean("triggered"));
    EXPECT_FALSE(Boolean("down"));
    EXPECT_EQ(Number("firstPressed"), 75);
    EXPECT_EQ(Number("firstTriggered"), -1);

    test::PushKey(SDL_SCANCODE_W, SDLK_w, false);
    Frame();
    ASSERT_EQ(Run(query), "");
    EXPECT_FALSE(Boolean("pressed"));
    EXPECT_TRUE(Boolean("up"));
    EXPECT_FALSE(Boolean("any"));
    // No key qualifies: nothing at all, not nil.
    EXPECT_EQ(Number("pressedCount"), 0);
}

TEST_F(InputScriptTest, MouseMethodsFollowTheCursorAndAButton)
{
    ASSERT_TRUE(HasClass("mouse", "MouseImp"));
    EXPECT_EQ(MethodCount("MouseImp"), 10);
    const std::string query = R"(
        local p = mouse:GetPosition()
        pointClass, px, py = p.className, p.X, p.Y
        x, y = mouse:GetPositionX(), mouse:GetPositionY()
        inside, moved, visible = mouse:IsInWindow(), mouse:IsMoved(), mouse:IsCursorVisible()
        pressed, triggered, down, up = mouse:IsPressed(0), mouse:IsTriggered(0), mouse:IsDown(0), mouse:IsUp(0)
        right = mouse:IsPressed(2)
    )";

    // Window events carry client coordinates, y from the top.
    test::PushMotion(id, 20, 30);
    test::PushButton(SDL_BUTTON_LEFT, true, id, 20, 30);
    Frame();
    ASSERT_EQ(Run(query), "");
    EXPECT_EQ(String("pointClass"), "Point2D");
    EXPECT_EQ(Number("px"), 20);
    // Scripts see y counted from the bottom row: in a window 48 high, 30 from the top becomes 48 -
    // 1 - 30 = 17.
    EXPECT_EQ(Number("py"), 48 - 1 - 30);
    EXPECT_EQ(Number("x"), 20);
    EXPECT_EQ(Number("y"), 17);
    EXPECT_TRUE(Boolean("inside"));
    EXPECT_TRUE(Boolean("moved"));
    EXPECT_EQ(Boolean("visible"), mouse->IsCursorVisible());
    EXPECT_TRUE(Boolean("pressed"));
    EXPECT_TRUE(Boolean("triggered"));
    EXPECT_TRUE(Boolean("down"));
    EXPECT_FALSE(Boolean("up"));
    EXPECT_FALSE(Boolean("right"));

    mouse->SetCursorVisible(false);
    // Released at the same point with no motion event, so IsMoved must fall back to false.
    test::PushButton(SDL_BUTTON_LEFT, false, id, 20, 30);
    Frame();
    ASSERT_EQ(Run(query), "");
    EXPECT_FALSE(Boolean("moved"));
    EXPECT_FALSE(Boolean("visible"));
    EXPECT_FALSE(Boolean("pressed"));
    EXPECT_TRUE(Boolean("up"));
    mouse->SetCursorVisible(true);
}

TEST_F(InputScriptTest, CodeArgumentsMissingGiveNothingAndNonNumbersRaise)
{
    // Key and button are held, so an empty answer below comes from the missing argument and not
    // from idle devices.
    test::PushKey(SDL_SCANCODE_W, SDLK_w, true);
    test::PushButton(SDL_BUTTON_LEFT, true, id, 1, 1);
    Frame();
    const struct {
        const char* object;
        const char* method;
    } queries[] = {
        {"kb", "IsPressed"},    {"kb", "IsTriggered"},    {"kb", "IsDown"},      {"kb", "IsUp"},
        {"kb", "GetKeyAsChar"}, {"mouse", "IsPressed"},   {"mouse", "IsTriggered"}, {"mouse", "IsDown"},
        {"mouse", "IsUp"},
    };
    for (const auto& q : queries) {
        const std::string call = std::string(q.object) + ":" + q.method;
        // A returned nil would count as 1 here; 0 means the method pushed no value.
        ASSERT_EQ(Run("results = select('#', " + call + "())"), "") << call;
        EXPECT_EQ(Number("results"), 0) << call;
        // Run gives an empty string on success, so any text means the call raised. 'W' cannot
        // convert to a number, whereas Lua would convert a string such as '75'.
        for (const char* argument : {"'W'", "{}", "true"})
            EXPECT_NE(Run(call + "(" + argument + ")"), "") << call << " with " << argument;
    }
}

} // namespace
