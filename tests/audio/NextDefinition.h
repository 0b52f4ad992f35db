#pragma once
// The library's own definition of a function the test program defines as well, to hand calls on to.
#include <dlfcn.h>

#include <cstdlib>

namespace AudioTest {

template <class Function>
Function NextDefinition(const char* name)
{
    const auto function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function)
        std::abort();
    return function;
}

} // namespace AudioTest
