// The real MyGame binary in a real window on the X server named by DISPLAY, driven the way a
// player drives it: keys and clicks through xdotool, the close button through the window
// manager's close request.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CloseRequest.h"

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
            setenv("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0", 0);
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

// The window's name once the game has given it one: the window shows before the game's own
// start-up (the renderer's context) has finished.
std::string WaitForWindowName(const std::string& id)
{
    std::string name;
    const auto end = Clock::now() + kStepTimeout;
    while (Clock::now() < end) {
        name = Shell("xdotool getwindowname " + id);
        if (name != "\n" && !name.empty())
            break;
        std::this_thread::sleep_for(100ms);
    }
    return name;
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

TEST_F(MyGameEndToEnd, WindowOpensWithItsSizeAndCaptionAndEscapeEndsTheGame)
{
    GameProcess game;
    const unsigned long window = FindWindow(game);
    ASSERT_NE(window, 0u) << game.Output();
    const std::string id = std::to_string(window);

    EXPECT_EQ(WaitForWindowName(id), "MyGame\n");
    const std::string geometry = Shell("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Geometry: 1024x768"), std::string::npos) << geometry;

    Shell("xdotool mousemove --window " + id + " 10 10");
    ASSERT_TRUE(SendKeyUntilSeen(game, "w", "MyGame: key 75 down")) << game.Output();
    ASSERT_TRUE(SendKeyUntilSeen(game, "Escape", "MyGame: key 22 down")) << game.Output();
    EXPECT_EQ(game.WaitForExit(kStepTimeout), 0) << game.Output();
    ExpectOrderlyShutdown(game.Output());
}

TEST_F(MyGameEndToEnd, KeypadClicksAndTheCloseButton)
{
    GameProcess game;
    const unsigned long window = FindWindow(game);
    ASSERT_NE(window, 0u) << game.Output();
    const std::string id = std::to_string(window);

    Shell("xdotool mousemove --window " + id + " 100 200");
    // Keypad 4 is player 2's key, whatever Num Lock says.
    ASSERT_TRUE(SendKeyUntilSeen(game, "KP_4", "MyGame: key 87 down")) << game.Output();
    ASSERT_TRUE(SendKeyUntilSeen(game, "KP_Left", "MyGame: key 87 down")) << game.Output();

    // The mouse reads y upwards from the bottom row.
    const auto end = Clock::now() + kStepTimeout;
    bool clicked = false;
    while (!clicked && Clock::now() < end) {
        Shell("xdotool mousemove --window " + id + " 100 200 click 1");
        clicked = game.WaitForOutput("MyGame: mouse button 0 down at 100 567", 2s);
    }
    EXPECT_TRUE(clicked) << game.Output();

    ASSERT_TRUE(SendCloseRequest(window));
    EXPECT_EQ(game.WaitForExit(kStepTimeout), 0) << game.Output();
    EXPECT_EQ(CountOf(game.Output(), "MyGame: window closed"), 1) << game.Output();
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
