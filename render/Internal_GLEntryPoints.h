#pragma once
// OpenGL entry points beyond 1.1, fetched at run time each time a context is made current.
// An entry is null when the driver lacks it.
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "core/Core_String.h"

namespace Renderer {

struct GLEntryPoints {
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
    PFNGLSECONDARYCOLORPOINTERPROC glSecondaryColorPointer = nullptr;
    PFNGLFOGCOORDPOINTERPROC glFogCoordPointer = nullptr;
    PFNGLSECONDARYCOLORPOINTEREXTPROC glSecondaryColorPointerEXT = nullptr;
    PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
    PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
    PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
    PFNGLMAPBUFFERARBPROC glMapBufferARB = nullptr;
    PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB = nullptr;
};

// The process-wide table.
GLEntryPoints& GetEntryPoints();
// Refills the table from the current context.
void FetchEntryPoints();

// The window system's extension string of the current context (GLX or EGL), or null when the
// window system offers none.
const char* QueryWindowSystemExtensions();
// What the window system's list (cut by SplitExtensionString) offers: a swap interval, and
// multisampled pixel formats. EGL has both built in; GLX names them as extensions.
bool WindowSystemHasSwapControl(const std::vector<Core::String>& windowSystemExtensions);
bool WindowSystemHasMultisample(const std::vector<Core::String>& windowSystemExtensions);

} // namespace Renderer
