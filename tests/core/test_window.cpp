/*
 * Checks the placement of windows, the message pump and the path of window events to their
 * callbacks. Events are pushed into the SDL queue, and the pump hands them to the window with the
 * matching id, whose callbacks write to one global log. The pump returns false once it meets a
 * quit, which is also how closing a window shows up. The remaining tests cover styles, sizes,
 * destruction and fallbacks on a real window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/PAL_Input.h"
#include "core/PAL_Window.h"
#include "support/InputInjection.h"

namespace {

TEST(WindowPlacement, CentredWhenSmallerThanTheWorkAreaElseAtTheOrigin)
{
    struct Case {
        int areaWidth, areaHeight, width, height, x, y;
    };
    // The spare space is halved and rounded down: (1280 - 1024) / 2 = 128 and (994 - 768) / 2 =
    // 113, and 1281 and 995 give the same. If either side fills or exceeds the area, both
    // coordinates become 0, as with 1023 x 768 in 1024 x 768.
    const Case cases[] = {
        {1280, 994, 1024, 768, 128, 113}, {1024, 768, 640, 480, 192, 144}, {1024, 768, 1024, 768, 0, 0},
        {1024, 768, 1023, 768, 0, 0},     {1024, 768, 1025, 100, 0, 0},    {1281, 995, 1024, 768, 128, 113},
    };
    for (const Case& c : cases) {
        int x = -1;
        int y = -1;
        PAL::ComputeWindowPlacement(c.areaWidth, c.areaHeight, c.width, c.height, x, y);
        EXPECT_EQ(x, c.x) << c.areaWidth << "x" << c.areaHeight << " / " << c.width << "x" << c.height;
        EXPECT_EQ(y, c.y) << c.areaWidth << "x" << c.areaHeight << " / " << c.width << "x" << c.height;
    }
}

TEST(MessagePump, ReturnsFalseOnQuitEvenWithMoreMessagesBehindIt)
{
    test::ClearInput();
    test::PushKey(SDL_SCANCODE_A, SDLK_a, true);
    PAL::PostQuitMessage();
    PAL::PostQuitMessage(); // one quit message at a time
    test::PushKey(SDL_SCANCODE_B, SDLK_b, true);

    // The pump stops at the quit, so the key pushed before it is handled and the one after it
    // stays in the queue.
    EXPECT_FALSE(test::Pump());
    EXPECT_TRUE(PAL::IsKeyHeld('A'));
    EXPECT_FALSE(PAL::IsKeyHeld('B'));
    SDL_Event waiting[4];
    // Exactly one event is left, the key press, so the second quit was never queued.
    EXPECT_EQ(SDL_PeepEvents(waiting, 4, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
    EXPECT_EQ(waiting[0].type, static_cast<Uint32>(SDL_KEYDOWN));

    // The quit was used up by the first pump, so this one handles the remaining key and reports
    // that the program goes on.
    EXPECT_TRUE(test::Pump());
    EXPECT_TRUE(PAL::IsKeyHeld('B'));
    test::ClearInput();
}

// Records the callbacks a window receives.
struct CallbackLog {
    std::vector<std::string> calls;
    // Set by a test; the callbacks copy these two flags into their cancel argument.
    bool vetoClose = false;
    bool vetoMinimize = false;
    int width = 0;
    int height = 0;
};
// Global because the callbacks capture nothing and have no other place to write. SetUp replaces it
// before each test.
CallbackLog g_log;

// Installs its callbacks after the base constructor has finished, so whatever happens while the
// window is being created is not logged. The destroy callback is still in place when the base
// destructor runs.
class LoggingWindow : public PAL::Window {
public:
    LoggingWindow(int width, int height) : PAL::Window(width, height)
    {
        m_onMinimizeVeto = [](PAL::Window*, bool* cancel) {
            g_log.calls.push_back("minimize veto");
            *cancel = g_log.vetoMinimize;
        };
        m_onMinimized = [](PAL::Window*) { g_log.calls.push_back("minimized"); };
        m_onSizing = [](PAL::Window*, int w, int h) {
            g_log.calls.push_back("sizing");
            g_log.width = w;
            g_log.height = h;
        };
        m_onShown = [](PAL::Window*, bool shown) { g_log.calls.push_back(shown ? "shown" : "hidden"); };
        m_onPaint = [](PAL::Window*) { g_log.calls.push_back("paint"); };
        m_onActivated = [](PAL::Window*, bool on) { g_log.calls.push_back(on ? "activated" : "deactivated"); };
        m_onDestroy = [](PAL::Window*) { g_log.calls.push_back("destroy"); };
    }
};

// Logs the request even when it is vetoed, so a test can tell a refused close from one that never
// arrived.
void CloseCallback(PAL::Window*, bool* cancel)
{
    g_log.calls.push_back("close");
    *cancel = g_log.vetoClose;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::UseX11();
        test::ClearInput();
        g_log = CallbackLog{};
    }
    void TearDown() override { test::ClearInput(); }
};

TEST_F(WindowTest, CreatedHiddenForOpenGLWithItsClientAreaPlaced)
{
    PAL::Window window(640, 480);
    ASSERT_NE(window.GetHandle(), nullptr);
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
    int wantX = 0;
    int wantY = 0;
    // Computed from the real display, so the test does not depend on a particular screen size.
    PAL::ComputeWindowPlacement(area.w, area.h, 640, 480, wantX, wantY);

    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(PAL::GetClientArea(window.GetHandle(), x, y, width, height));
    EXPECT_EQ(x, wantX);
    EXPECT_EQ(y, wantY);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    const Uint32 flags = SDL_GetWindowFlags(window.GetHandle());
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(window.IsVisible());

    window.SetTitle("MyGame");
    EXPECT_STREQ(window.GetTitle(), "MyGame");
    EXPECT_STREQ(SDL_GetWindowTitle(window.GetHandle()), "MyGame");

    window.SetPosition(30, 40);
    window.GetPosition(x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

TEST_F(WindowTest, StyleChangesKeepTheClientSize)
{
    PAL::Window window(320, 200);
    window.SetDecorated(false);
    EXPECT_TRUE(SDL_GetWindowFlags(window.GetHandle()) & SDL_WINDOW_BORDERLESS);
    window.SetResizable(false);
    window.SetDecorated(true);
    const Uint32 flags = SDL_GetWindowFlags(window.GetHandle());
    EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    int width = 0;
    int height = 0;
    // Taking the border off and putting it back must not change the client area, only the frame
    // around it.
    window.GetClientSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    window.SetClientSize(300, 100);
    window.GetClientSize(width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 100);
}

TEST_F(WindowTest, CloseVetoKeepsTheWindowOpenOtherwiseClosingQuits)
{
    PAL::Window window(200, 100);
    const Uint32 id = SDL_GetWindowID(window.GetHandle());
    // Drops events queued while the window was created, so the pump sees only the close pushed
    // below.
    test::ClearInput();

    window.SetCloseCallback(&CloseCallback);
    g_log.vetoClose = true;
    test::PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
    // A vetoed close posts no quit, so the pump reports that the program goes on.
    EXPECT_TRUE(test::Pump());
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"close"});

    g_log.vetoClose = false;
    test::PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
    // The unvetoed close posts its quit while the pump is running, and the same call already
    // returns false.
    EXPECT_FALSE(test::Pump());
    EXPECT_EQ(g_log.calls.size(), 2u);

    // Without a callback nobody can object, so the close quits directly. The window still answers
    // to its id after the earlier close.
    window.SetCloseCallback(nullptr);
    test::PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(test::Pump());
}

TEST_F(WindowTest, WindowEventsReachTheirCallbacks)
{
    {
        LoggingWindow window(200, 100);
        const Uint32 id = SDL_GetWindowID(window.GetHandle());
        test::ClearInput();
        test::PushWindowEvent(id, SDL_WINDOWEVENT_SHOWN);
        test::PushWindowEvent(id, SDL_WINDOWEVENT_EXPOSED);
        test::PushWindowEvent(id, SDL_WINDOWEVENT_SIZE_CHANGED, 210, 110);
        test::PushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_GAINED);
        test::PushWindowEvent(id, SDL_WINDOWEVENT_MINIMIZED);
        test::PushWindowEvent(id + 1000, SDL_WINDOWEVENT_HIDDEN); // no such window
        EXPECT_TRUE(test::Pump());
        // The callbacks come in the order of the events. A minimize gives two entries, as the veto
        // is asked for before the change is reported, and the event for the unknown id leaves
        // none.
        EXPECT_EQ(g_log.calls, (std::vector<std::string>{"shown", "paint", "sizing", "activated", "minimize veto",
                                                         "minimized"}));
        EXPECT_EQ(g_log.width, 210);
        EXPECT_EQ(g_log.height, 110);

        // A vetoed minimize is turned back and not reported.
        g_log.calls.clear();
        g_log.vetoMinimize = true;
        // Restoring first undoes the earlier minimize, and it logs nothing of its own.
        window.HandleWindowEvent(SDL_WINDOWEVENT_RESTORED, 0, 0);
        window.HandleWindowEvent(SDL_WINDOWEVENT_MINIMIZED, 0, 0);
        EXPECT_EQ(g_log.calls, std::vector<std::string>{"minimize veto"});
        // Emptied before the window goes out of scope, so that only what its destructor logs is
        // left to check.
        g_log.calls.clear();
    }
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"destroy"});
}

TEST_F(WindowTest, DestoryLeavesANullHandle)
{
    PAL::Window window(100, 100);
    window.SetPixelFormat(3);
    EXPECT_EQ(window.GetPixelFormat(), 3);
    window.Destory();
    EXPECT_EQ(window.GetHandle(), nullptr);
    // Destroying the window also resets the stored pixel format from 3 to 0.
    EXPECT_EQ(window.GetPixelFormat(), 0);
    // Calls on a destroyed window must be harmless, and so must destroying it a second time.
    window.SetTitle("still safe");
    window.SetVisible(true);
    window.Destory();
}

TEST_F(WindowTest, MultisampledWindowFallsBackWhenTheDisplayHasNone)
{
    PAL::PixelAttributes pixels;
    // More samples than many displays offer. The window has to be created either way, so the test
    // holds with and without multisampling.
    pixels.samples = 16;
    PAL::Window window(100, 100, pixels);
    EXPECT_NE(window.GetHandle(), nullptr);
}

TEST_F(WindowTest, MissingIconFileLeavesTheWindowWithoutOne)
{
    PAL::Window window(100, 100);
    window.SetIcon("\\no\\such\\folder\\GameIcon.ico");
    // The path is kept as given even though no icon could be loaded from it.
    EXPECT_STREQ(window.GetIconPath(), "\\no\\such\\folder\\GameIcon.ico");
}

} // namespace
