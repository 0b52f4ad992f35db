#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "core/Core_Initialize.h"

// Mesa unloads its GL driver whenever a test closes the last display, and what the driver never
// freed then lies in no module, where the leak check's suppressions cannot name it. Held loaded, it
// stays the driver's, reachable from its own data.
static void KeepTheGlDriverLoaded()
{
    std::string dirs;
    if (const char* set = getenv("LIBGL_DRIVERS_PATH"))
        dirs = std::string(set) + ":";
    Dl_info libc{};
    if (dladdr(reinterpret_cast<void*>(&abort), &libc) && libc.dli_fname) {
        std::string path = libc.dli_fname;
        dirs += path.substr(0, path.rfind('/')) + "/dri";
    }
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string file = dirs.substr(start, end - start) + "/swrast_dri.so";
        if (end > start && dlopen(file.c_str(), RTLD_NOW | RTLD_NODELETE))
            return;
        start = end + 1;
    }
}

int main(int argc, char** argv)
{
    KeepTheGlDriverLoaded();
    // A message box must never wait for a person in a test.
    setenv("ENGINE_MESSAGEBOX_ANSWER", "32", 0);
    Core::Initialize();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    Core::Shutdown();
    return result;
}
