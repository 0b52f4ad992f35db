#pragma once
// The application and the engine's main function: start the core, ask the game's factory for
// the application, run its frames until the quit message, shut down.
#include "core/Core_Object.h"

namespace Engine {

class Application : public Core::Object {
public:
    // Records the object as the process's current application (until it is destroyed).
    Application();
    ~Application() override = 0;

    virtual void BeginFrame() {}
    virtual void Update() {}
    virtual void EndFrame() {}
    virtual void Shutdown() {}

    // Posts the quit message: the frame in progress completes and the loop ends at its next test.
    void Quit();

    static Application* GetInstance();
};

using ApplicationFactory = Core::SmartPtr<Application> (*)(const char* commandLine);

// Prints a line on standard output when ENGINE_TRACE is set in the environment; how tests of
// the whole program see what ran.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Engine

// The game's application factory (in the game's code): the application with one reference.
Core::SmartPtr<Engine::Application> CreateGame(const char* commandLine);

namespace Engine {

// Runs the process and returns its exit status. The factory is the game's unless a test gives
// its own.
int Main(const char* commandLine, ApplicationFactory factory = &::CreateGame);

} // namespace Engine
