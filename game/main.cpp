// The process entry: the command line, without the program's name, goes to the engine.
#include <string>

#include "core/Engine_Application.h"
#include "core/PAL_Window.h"

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    // The game always has its window: the GL driver stays loaded for the process's whole life.
    PAL::InitializePlatform();
    PAL::KeepVideoLoaded();
    return Engine::Main(commandLine.c_str());
}
