/*
 * Runs the engine's main function with an application that logs its callbacks, then compares the
 * log with the expected order. The log also shows that quitting takes effect after the running
 * frame has ended. A second test passes a factory that returns no application and expects a
 * non-zero exit code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Core_Initialize.h"
#include "core/Engine_Application.h"
#include "support/InputInjection.h"

namespace {

// The log is global because the application is already destroyed when Main returns.
std::vector<std::string> g_calls;
std::string g_commandLine;

// Quits during the update of its third frame.
class CountingApplication : public Engine::Application {
public:
    ~CountingApplication() override { g_calls.push_back("destroyed"); }
    void BeginFrame() override { g_calls.push_back("begin " + std::to_string(++m_frame)); }
    void Update() override
    {
        g_calls.push_back("update");
        if (m_frame == 3) {
            // Two calls in one frame must still lead to a single shutdown entry.
            Quit();
            Quit();
        }
    }
    void EndFrame() override { g_calls.push_back("end"); }
    void Shutdown() override
    {
        g_calls.push_back("shutdown");
        // The instance must still be registered while Shutdown runs. Once Main has returned it is
        // null.
        EXPECT_EQ(Engine::Application::GetInstance(), this);
    }

private:
    int m_frame = 0;
};

Core::SmartPtr<Engine::Application> MakeCounting(const char* commandLine)
{
    g_commandLine = commandLine;
    g_calls.push_back("created");
    return Core::SmartPtr<Engine::Application>(CORE_NEW CountingApplication());
}

TEST(EngineMain, QuitDuringAFrameLetsItFinishAndShutsDownOnce)
{
    test::ClearInput();
    g_calls.clear();
    // Main initializes the core again on top of the running test, so the count is compared with
    // its value before the call.
    const int initializeCount = Core::GetInitializeCount();
    EXPECT_EQ(Engine::Main("-window 1", &MakeCounting), 0);
    EXPECT_EQ(g_commandLine, "-window 1");
    const std::vector<std::string> expected = {
        "created", "begin 1", "update", "end", "begin 2", "update", "end",
        "begin 3", "update",  "end",    "shutdown", "destroyed",
    };
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(Engine::Application::GetInstance(), nullptr);
    // The core start-up is counted: the test's own stays in place.
    EXPECT_EQ(Core::GetInitializeCount(), initializeCount);
}

TEST(EngineMain, NoApplicationIsAFailure)
{
    auto none = [](const char*) { return Core::SmartPtr<Engine::Application>(); };
    EXPECT_NE(Engine::Main("", none), 0);
}

} // namespace
