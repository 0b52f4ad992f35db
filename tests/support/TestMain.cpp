#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Core_Initialize.h"

int main(int argc, char** argv)
{
    // A message box must never wait for a person in a test.
    setenv("ENGINE_MESSAGEBOX_ANSWER", "32", 0);
    Core::Initialize();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    Core::Shutdown();
    return result;
}
