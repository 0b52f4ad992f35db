/*
 * Runs the program from start to finish. Main brings up the core and then the platform, has the
 * factory make the application, runs frames until the message pump returns false, and tears down
 * in reverse order. A global pointer holds the application in charge.
 */
#include "core/Engine_Application.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/Core_Initialize.h"
#include "core/PAL_Window.h"

namespace Engine {

namespace {
Application* g_application = nullptr;
} // namespace

// A second application made while one runs (a script can make one) leaves it in charge.
Application::Application()
{
    if (!g_application)
        g_application = this;
}

Application::~Application()
{
    // The end of a second application must not unregister the one in charge.
    if (g_application == this)
        g_application = nullptr;
}

void Application::Quit() { PAL::PostQuitMessage(); }

Application* Application::GetInstance() { return g_application; }

void Trace(const char* format, ...)
{
    // Any value turns tracing on, even an empty one.
    if (!std::getenv("ENGINE_TRACE"))
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    // Flushed per call, so the line is out even if the process dies right after.
    std::fflush(stdout);
}

int Main(const char* commandLine, ApplicationFactory factory)
{
    Core::Initialize();
    PAL::InitializePlatform();
    int status = 0;
    {
        // The enclosing block drops this reference before the platform and the core shut down.
        Core::SmartPtr<Application> application = factory(commandLine ? commandLine : "");
        if (application) {
            Trace("Engine::Main: frame loop starts");
            long frames = 0;
            while (PAL::PumpMessages()) {
                application->BeginFrame();
                application->Update();
                application->EndFrame();
                ++frames;
            }
            Trace("Engine::Main: quit after %ld frames", frames);
            application->Shutdown();
        } else {
            std::fprintf(stderr, "The game's factory made no application.\n");
            status = 1;
        }
    }
    Trace("Engine::Main: application released");
    PAL::ShutdownPlatform();
    Core::Shutdown();
    return status;
}

} // namespace Engine
