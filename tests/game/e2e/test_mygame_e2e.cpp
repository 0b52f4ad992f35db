// The real MyGame binary in a real window on the X server named by DISPLAY, driven the way a
// player drives it: keys and clicks through xdotool, the close button through the window
// manager's close request.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CloseRequest.h"
#include "ScreenShot.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous: a loaded two-core machine running sanitizer builds is slow to start a program.
constexpr auto kStartTimeout = 60s;
constexpr auto kStepTimeout = 30s;

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// One run of the game with its standard output and error collected through a pipe.
class GameProcess {
public:
    explicit GameProcess(bool withDisplay = true)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            setenv("ENGINE_TRACE", "1", 1);
            setenv("ENGINE_MESSAGEBOX_ANSWER", "32", 1);
            setenv("LSAN_OPTIONS", LSAN_OPTIONS_FOR_GAME, 0);
            if (withDisplay) {
                setenv("SDL_VIDEODRIVER", "x11", 1);
            } else {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
            }
            execl(MYGAME_PATH, MYGAME_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_output = fds[0];
        fcntl(m_output, F_SETFL, O_NONBLOCK);
    }

    ~GameProcess()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }

    pid_t Pid() const { return m_pid; }

    const std::string& Output()
    {
        char buffer[4096];
        ssize_t n = 0;
        while (m_output >= 0 && (n = read(m_output, buffer, sizeof(buffer))) > 0)
            m_text.append(buffer, static_cast<std::size_t>(n));
        return m_text;
    }

    // Waits until the text has appeared `count` times in all.
    bool WaitForOutput(const std::string& what, Clock::duration timeout, int count = 1)
    {
        const auto end = Clock::now() + timeout;
        while (CountOf(Output(), what) < count) {
            if (Clock::now() > end || HasExited())
                return CountOf(Output(), what) >= count;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    bool HasExited()
    {
        if (!m_exited && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_exited = true;
        return m_exited;
    }

    // The exit status, or -1 when the program did not end in time (it is then killed).
    int WaitForExit(Clock::duration timeout)
    {
        const auto end = Clock::now() + timeout;
        while (!HasExited()) {
            if (Clock::now() > end)
                return -1;
            std::this_thread::sleep_for(20ms);
        }
        Output();
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_text;
    bool m_exited = false;
    int m_status = 0;
};

// The game's window: found by its process and class name, then waited for until it is on the
// screen.
unsigned long FindWindow(GameProcess& game)
{
    const auto end = Clock::now() + kStartTimeout;
    while (Clock::now() < end && !game.HasExited()) {
        const std::string search =
            "xdotool search --pid " + std::to_string(game.Pid()) + " --classname '^VEK3DRenderingWindow$' 2>/dev/null";
        const std::string ids = Shell(search);
        const unsigned long id = std::strtoul(ids.c_str(), nullptr, 10);
        if (id != 0 && Shell("xdotool search --onlyvisible --pid " + std::to_string(game.Pid()) +
                             " --classname '^VEK3DRenderingWindow$' 2>/dev/null") == ids)
            return id;
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

// Sends a key until the game reports it: keys sent before its first frames may meet the
// start-up guard.
bool SendKeyUntilSeen(GameProcess& game, const std::string& key, const std::string& seen)
{
    const int before = CountOf(game.Output(), seen);
    const auto end = Clock::now() + kStepTimeout;
    while (Clock::now() < end && !game.HasExited()) {
        Shell("xdotool key " + key);
        if (game.WaitForOutput(seen, 2s, before + 1))
            return true;
    }
    return false;
}

// The caption the game gives its window at its first frame: the name behind 136 blanks.
const std::string kGameTitle = std::string(136, ' ') + "SNARE AND STALL ";

// The window's name once it reads as expected (the constructor's caption comes first).
bool WaitForWindowName(const std::string& id, const std::string& expected)
{
    const auto end = Clock::now() + kStepTimeout;
    while (Clock::now() < end) {
        if (Shell("xdotool getwindowname " + id) == expected + "\n")
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Share of the pixels in which two screens differ.
double Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.empty() || a.size() != b.size())
        return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return static_cast<double>(differing) / static_cast<double>(a.size());
}

// Grabs the screen until it differs from (or, with `differ` false, resembles) the reference
// by the share given: what the game draws lags its traces by a frame or two.
std::vector<uint32_t> WaitForScreen(const std::vector<uint32_t>& reference, bool differ, double share)
{
    std::vector<uint32_t> screen;
    const auto end = Clock::now() + kStepTimeout;
    while (Clock::now() < end) {
        screen = GrabScreen();
        const double difference = Difference(screen, reference);
        if (differ ? difference > share : difference < share)
            break;
        std::this_thread::sleep_for(200ms);
    }
    return screen;
}

// Sends a key once and waits for what it should bring: for keys whose repetition would act
// twice, once the game is known to take keys.
bool SendKeyOnce(GameProcess& game, const std::string& key, const std::string& seen)
{
    const int before = CountOf(game.Output(), seen);
    Shell("xdotool key " + key);
    return game.WaitForOutput(seen, kStepTimeout, before + 1);
}

// Gives the window the keyboard focus, as a player's click would, and sends the key until the
// game reports its press. Without a window manager nothing hands a window that left full screen
// the focus back; a focus given before the X server has it mapped again is refused, and the
// game's own requests as it leaves full screen may still take it away after it was given.
bool FocusAndSendKeyUntilSeen(GameProcess& game, const std::string& id, const std::string& key, const std::string& seen)
{
    const int before = CountOf(game.Output(), seen);
    const auto end = Clock::now() + kStepTimeout;
    while (Clock::now() < end && !game.HasExited()) {
        Shell("xdotool windowfocus " + id + " 2>/dev/null");
        if (Shell("xdotool getwindowfocus") == id + "\n") {
            Shell("xdotool key " + key);
            if (game.WaitForOutput(seen, 2s, before + 1))
                return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Left does nothing in the menu: sent until seen, it shows that the game takes keys.
bool WaitUntilTheMenuTakesKeys(GameProcess& game)
{
    return game.WaitForOutput("Menu: start", kStartTimeout) && SendKeyUntilSeen(game, "Left", "MyGame: key 32 down");
}

class MyGameEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-xvfb.sh";
        ASSERT_FALSE(Shell("command -v xdotool").empty()) << "xdotool is needed (tools/deps.sh test)";
    }

    // The shutdown ran exactly once and the application was released after it.
    static void ExpectOrderlyShutdown(const std::string& output)
    {
        EXPECT_EQ(CountOf(output, "MyGame: shutdown"), 1) << output;
        const std::size_t shutdown = output.find("MyGame: shutdown");
        const std::size_t released = output.find("Engine::Main: application released");
        EXPECT_NE(released, std::string::npos) << output;
        EXPECT_LT(shutdown, released) << output;
    }
};

TEST_F(MyGameEndToEnd, OpensTheMenuInFullScreenWithItsTitleAndEscapeQuits)
{
    GameProcess game;
    const unsigned long window = FindWindow(game);
    ASSERT_NE(window, 0u) << game.Output();
    const std::string id = std::to_string(window);

    EXPECT_TRUE(WaitForWindowName(id, kGameTitle)) << Shell("xdotool getwindowname " + id);
    ASSERT_TRUE(WaitUntilTheMenuTakesKeys(game)) << game.Output();
    EXPECT_NE(game.Output().find("MyGame: full screen 1"), std::string::npos) << game.Output();
    const std::string geometry = Shell("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Geometry: 1024x768"), std::string::npos) << geometry;

    // F5 goes to a window and back to full screen; each press the game reports toggles once.
    ASSERT_TRUE(SendKeyOnce(game, "F5", "MyGame: full screen 0")) << game.Output();
    const int shownFullScreen = CountOf(game.Output(), "MyGame: full screen 1");
    ASSERT_TRUE(FocusAndSendKeyUntilSeen(game, id, "F5", "MyGame: key 103 down")) << game.Output();
    ASSERT_TRUE(game.WaitForOutput("MyGame: full screen 1", kStepTimeout, shownFullScreen + 1)) << game.Output();

    ASSERT_TRUE(SendKeyUntilSeen(game, "Escape", "MyGame: key 22 down")) << game.Output();
    EXPECT_EQ(game.WaitForExit(kStepTimeout), 0) << game.Output();
    ExpectOrderlyShutdown(game.Output());
}

TEST_F(MyGameEndToEnd, CloseButtonQuits)
{
    GameProcess game;
    const unsigned long window = FindWindow(game);
    ASSERT_NE(window, 0u) << game.Output();
    ASSERT_TRUE(game.WaitForOutput("Menu: start", kStepTimeout)) << game.Output();

    ASSERT_TRUE(SendCloseRequest(window));
    EXPECT_EQ(game.WaitForExit(kStepTimeout), 0) << game.Output();
    EXPECT_EQ(CountOf(game.Output(), "MyGame: window closed"), 1) << game.Output();
    ExpectOrderlyShutdown(game.Output());
}

// Down to SETTINGS, confirm, look at the settings screen, back to the menu, quit.
TEST_F(MyGameEndToEnd, FromTheMenuToTheSettingsAndBack)
{
    GameProcess game;
    const unsigned long window = FindWindow(game);
    ASSERT_NE(window, 0u) << game.Output();
    // Keep the mouse off the boxes.
    Shell("xdotool mousemove --window " + std::to_string(window) + " 1000 20");
    ASSERT_TRUE(WaitUntilTheMenuTakesKeys(game)) << game.Output();
    // Two screens of the menu a moment apart differ only where the arrow pulses and the
    // particles drift.
    std::vector<uint32_t> menu = GrabScreen();
    ASSERT_FALSE(menu.empty());
    menu = WaitForScreen(menu, false, 0.05);
    ASSERT_NE(std::count(menu.begin(), menu.end(), menu[0]), static_cast<long>(menu.size())) << "nothing drawn";

    // PLAYER VS PLAYER is selected at the start; SETTINGS is the fourth entry.
    ASSERT_TRUE(SendKeyOnce(game, "Down", "MyGame: key 35 down")) << game.Output();
    ASSERT_TRUE(SendKeyOnce(game, "s", "MyGame: key 71 down")) << game.Output();
    ASSERT_TRUE(SendKeyOnce(game, "Down", "MyGame: key 35 down")) << game.Output();
    ASSERT_TRUE(SendKeyOnce(game, "Return", "Settings: start")) << game.Output();

    const std::vector<uint32_t> settings = WaitForScreen(menu, true, 0.2);
    EXPECT_GT(Difference(settings, menu), 0.2) << "the settings screen looks like the menu";
    ASSERT_FALSE(settings.empty());
    EXPECT_NE(std::count(settings.begin(), settings.end(), settings[0]), static_cast<long>(settings.size()));

    ASSERT_TRUE(SendKeyOnce(game, "BackSpace", "Menu: start")) << game.Output();
    EXPECT_EQ(CountOf(game.Output(), "Menu: start"), 2);
    const std::vector<uint32_t> back = WaitForScreen(menu, false, 0.05);
    EXPECT_LT(Difference(back, menu), 0.05) << "the menu does not show again";

    ASSERT_TRUE(SendKeyUntilSeen(game, "Escape", "MyGame: key 22 down")) << game.Output();
    EXPECT_EQ(game.WaitForExit(kStepTimeout), 0) << game.Output();
    EXPECT_EQ(CountOf(game.Output(), "Settings: start"), 1) << game.Output();
    ExpectOrderlyShutdown(game.Output());
}

TEST(MyGameWithoutDisplay, SaysSoAndFails)
{
    GameProcess game(false);
    const int status = game.WaitForExit(kStartTimeout);
    EXPECT_NE(status, 0) << game.Output();
    EXPECT_NE(status, -1) << "still running without a display";
    EXPECT_NE(game.Output().find("no display"), std::string::npos) << game.Output();
}

} // namespace
