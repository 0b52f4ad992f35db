// The rendering application: what it owns, its frame timing and the frame-rate limit.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "core/Core_Time.h"
#include "render/Engine_RenderingApplication.h"

using namespace RenderTest;

namespace {

// Runs a real rendering application in a small window and checks what it owns, how it times frames
// and how it reacts to display changes and closing. The fixture builds a new application for each
// test and holds the reference that keeps it alive; the globals for the instance, renderer and
// font store follow that lifetime. The subclass counts calls to Idle, which is how the tests tell
// whether EndFrame waited or returned at once. Frame tests set a rate, turn the limit on or off,
// then call BeginFrame and EndFrame and read the measured rate.
class CountingApplication : public Engine::RenderingApplication {
public:
    explicit CountingApplication(const Engine::DisplaySettings& settings) : RenderingApplication(settings) {}
    void Idle() override
    {
        ++idleCalls;
        // The base does the actual sleeping, so counting leaves the timing under test unchanged.
        RenderingApplication::Idle();
    }
    int idleCalls = 0;
};

Engine::DisplaySettings SmallWindow()
{
    Engine::DisplaySettings settings(64, 48);
    // With vertical sync on, ending a frame could also wait for the display, and the timings would
    // no longer show the limiter alone.
    settings.verticalSync = false;
    return settings;
}

} // namespace

class RenderingApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepVideoLoaded();
        m_application = CORE_NEW CountingApplication(SmallWindow());
    }
    // A test may have released the application already; clearing the pointer again does no harm.
    void TearDown() override { m_application = nullptr; }

    CountingApplication& App() { return *m_application; }
    Core::SmartPtr<CountingApplication> m_application;
};

TEST_F(RenderingApplicationTest, OwnsWindowInputAndRenderer)
{
    EXPECT_EQ(Engine::RenderingApplication::GetInstance(), &App());
    EXPECT_EQ(Engine::Application::GetInstance(), &App());
    ASSERT_NE(App().GetWindow(), nullptr);
    EXPECT_NE(App().GetWindow()->GetHandle(), nullptr);
    EXPECT_TRUE(App().GetWindow()->IsVisible());
    EXPECT_FALSE(App().GetWindow()->IsResizable());
    ASSERT_NE(App().GetMouse(), nullptr);
    ASSERT_NE(App().GetKeyboard(), nullptr);
    ASSERT_NE(App().GetRenderer(), nullptr);
    EXPECT_EQ(Renderer::GetRenderer().Get(), App().GetRenderer());
    Renderer::DisplayDescription description = App().GetRenderer()->GetDisplayDescription();
    EXPECT_EQ(description.width, 64);
    EXPECT_EQ(description.height, 48);
    EXPECT_EQ(description.refreshRate, 85);
    EXPECT_EQ(description.verticalSync, 0);
    EXPECT_EQ(description.window, App().GetWindow());
    ASSERT_NE(Engine::GetFontStore(), nullptr);
    EXPECT_TRUE(Engine::GetFontStore()->empty());

    // Released here rather than in TearDown so that the globals can be checked afterwards. App()
    // must not be called past this point, since it dereferences the pointer.
    m_application = nullptr;
    EXPECT_EQ(Engine::RenderingApplication::GetInstance(), nullptr);
    EXPECT_EQ(Engine::GetFontStore(), nullptr);
    EXPECT_FALSE(Renderer::GetRenderer());
}

TEST_F(RenderingApplicationTest, FrameRateSettings)
{
    EXPECT_EQ(App().GetFrameRate(), 1000.0);
    EXPECT_EQ(App().GetMillisecondsPerFrame(), 1.0);
    EXPECT_FALSE(App().IsFrameRateLimited());
    EXPECT_EQ(App().GetMeasuredFrameRate(), 0.0);
    App().SetFrameRate(50.0);
    EXPECT_EQ(App().GetFrameRate(), 50.0);
    EXPECT_EQ(App().GetMillisecondsPerFrame(), 20.0);
    App().SetFrameRate(0.0); // no frame could ever end
    // A rate of 0 is ignored: the budget stays at the 1000 / 50 = 20 ms of the previous setting.
    EXPECT_EQ(App().GetMillisecondsPerFrame(), 20.0);
    App().SetFrameRateLimited(true);
    EXPECT_TRUE(App().IsFrameRateLimited());
}

TEST_F(RenderingApplicationTest, LimitedFramesNeverEndBeforeTheirBudget)
{
    App().SetFrameRate(60.0);
    App().SetFrameRateLimited(true);
    for (int frame = 0; frame < 8; ++frame) {
        // Read before BeginFrame, so the span covers the whole frame and cannot come out shorter
        // than the budget of 1000 / 60, about 16.67 ms.
        double start = Core::GetTime();
        App().BeginFrame();
        App().GetRenderer()->ClearColorBuffer(Math::Color(0, 0, 0, 1));
        App().EndFrame();
        double took = Core::GetTime() - start;
        EXPECT_GE(took, 1000.0 / 60.0) << "frame " << frame;
        // The small margin absorbs rounding when a time is turned back into a rate.
        EXPECT_LE(App().GetMeasuredFrameRate(), 60.0 + 1e-9) << "frame " << frame;
        EXPECT_GT(App().GetMeasuredFrameRate(), 0.0);
    }
    EXPECT_GT(App().idleCalls, 0);
}

TEST_F(RenderingApplicationTest, UnlimitedFramesDoNotWait)
{
    App().SetFrameRate(1.0); // a second per frame, were it limited
    App().BeginFrame();
    App().EndFrame();
    EXPECT_EQ(App().idleCalls, 0);
    EXPECT_GT(App().GetMeasuredFrameRate(), 1.0);
}

TEST_F(RenderingApplicationTest, FrameTheClockCannotSeeKeepsThePreviousRate)
{
    App().SetFrameRate(100.0);
    App().SetFrameRateLimited(true);
    App().BeginFrame();
    App().EndFrame();
    double rate = App().GetMeasuredFrameRate();
    // With a rate of 0 the final comparison would prove nothing, so the test stops here.
    ASSERT_GT(rate, 0.0);
    App().SetFrameRateLimited(false);
    App().EndFrame(); // no frame begun: nothing elapsed
    EXPECT_EQ(App().GetMeasuredFrameRate(), rate);
}

TEST_F(RenderingApplicationTest, FullScreenRequestsOnlyWhenTheStateDiffers)
{
    EXPECT_FALSE(App().IsFullScreen());
    App().SetFullScreen(false); // already windowed: nothing to do
    EXPECT_FALSE(App().IsFullScreen());
    App().SetVSync(true);
    EXPECT_TRUE(App().GetVSync());
    App().SetVSync(false);
    EXPECT_FALSE(App().GetVSync());
}

TEST_F(RenderingApplicationTest, ClosingTheWindowQuits)
{
    // Handles messages left over from creating the window, so that the false below comes from the
    // close.
    PAL::PumpMessages();
    Engine::RenderingApplication::OnWindowClose(App().GetWindow(), nullptr);
    EXPECT_FALSE(PAL::PumpMessages());
}

// A script's rate near zero gives frames longer than one sleep can last: each idle call sleeps a
// slice and the end of the frame keeps looking at the clock.
TEST_F(RenderingApplicationTest, BudgetsBeyondAnySleepAreSleptInSlices)
{
    for (double rate : {1e-300, 1e-7}) {
        SCOPED_TRACE(rate);
        App().SetFrameRate(rate);
        // 1000 / 1e-300 is 1e303 ms and 1000 / 1e-7 is 1e10 ms, both beyond the 2^32 ms that a
        // 32-bit count can hold.
        ASSERT_GT(App().GetMillisecondsPerFrame(), 4294967296.0);
        App().BeginFrame();
        // Called directly, Idle has to return after one slice; sleeping the whole 1e10 ms would
        // take about 115 days.
        App().Idle();
    }
    EXPECT_EQ(App().idleCalls, 2);
}
