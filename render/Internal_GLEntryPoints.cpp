/*
 * Looks up OpenGL functions by name through SDL and asks the window system which extensions it
 * offers. FetchEntryPoints fills one process-wide table that GetEntryPoints hands out by
 * reference, so a refill is seen by everyone holding it. A context has to be current before
 * fetching or querying, and an entry has to be known to be non-null before it is called.
 */
#include "render/Internal_GLEntryPoints.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "render/Renderer_Diagnostics.h"

namespace Renderer {

namespace {
GLEntryPoints g_entryPoints;

// The pointer type comes from the table's field, so the field and the name have to match: a
// mismatch compiles and shows only when the entry is called.
template <class T>
void Fetch(T& entry, const char* name)
{
    entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

bool IsX11()
{
    // SDL returns null while no video driver is initialised, which counts as not X11.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}
} // namespace

GLEntryPoints& GetEntryPoints() { return g_entryPoints; }

void FetchEntryPoints()
{
    GLEntryPoints& e = g_entryPoints;
    Fetch(e.glActiveTextureARB, "glActiveTextureARB");
    Fetch(e.glClientActiveTextureARB, "glClientActiveTextureARB");
    Fetch(e.glSecondaryColorPointer, "glSecondaryColorPointer");
    Fetch(e.glFogCoordPointer, "glFogCoordPointer");
    Fetch(e.glSecondaryColorPointerEXT, "glSecondaryColorPointerEXT");
    Fetch(e.glBindBufferARB, "glBindBufferARB");
    Fetch(e.glBufferDataARB, "glBufferDataARB");
    Fetch(e.glBufferSubDataARB, "glBufferSubDataARB");
    Fetch(e.glDeleteBuffersARB, "glDeleteBuffersARB");
    Fetch(e.glGenBuffersARB, "glGenBuffersARB");
    Fetch(e.glMapBufferARB, "glMapBufferARB");
    Fetch(e.glUnmapBufferARB, "glUnmapBufferARB");
}

const char* QueryWindowSystemExtensions()
{
    // Under EGL, SDL hands out stubs for any "gl" name, so the window system is asked by driver.
    if (IsX11()) {
        using GetDisplay = void* (*)();
        using QueryExtensions = const char* (*)(void*, int);
        auto getDisplay = reinterpret_cast<GetDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
        auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
        // A missing function or display ends in a null result instead of a call through a null
        // pointer.
        void* display = getDisplay ? getDisplay() : nullptr;
        // The default screen; SDL opens its display on the first one.
        return display && query ? query(display, 0) : nullptr;
    }
    using GetDisplay = void* (*)();
    using QueryString = const char* (*)(void*, int);
    const int eglExtensions = 0x3055;
    auto getDisplay = reinterpret_cast<GetDisplay>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
    auto query = reinterpret_cast<QueryString>(SDL_GL_GetProcAddress("eglQueryString"));
    void* display = getDisplay ? getDisplay() : nullptr;
    return display && query ? query(display, eglExtensions) : nullptr;
}

bool WindowSystemHasSwapControl(const std::vector<Core::String>& list)
{
    // Away from X11 a non-empty list means that EGL answered, and swap intervals are part of EGL
    // itself.
    if (!IsX11())
        return !list.empty();
    return ContainsName(list, "GLX_EXT_swap_control") || ContainsName(list, "GLX_MESA_swap_control") ||
           ContainsName(list, "GLX_SGI_swap_control");
}

bool WindowSystemHasMultisample(const std::vector<Core::String>& list)
{
    if (!IsX11())
        return !list.empty();
    return ContainsName(list, "GLX_ARB_multisample");
}

} // namespace Renderer
