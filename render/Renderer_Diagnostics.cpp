/*
 * Opens text dumps when the process-wide switch is on, and cuts blank-separated name strings into
 * lists that can be searched.
 */
#include "render/Renderer_Diagnostics.h"

#include <cstring>

#include "core/PAL_FileSystem.h"

namespace Renderer {

bool DiagnosticsEnabled = false;

std::FILE* OpenDiagnosticFile(const char* name)
{
    if (!DiagnosticsEnabled)
        return nullptr;
    // The name is appended as it stands, so it must bring its own leading separator.
    Core::String path = Core::String(PAL::GetApplicationDirectory()) + name;
    return std::fopen(PAL::ToNativePath(path).c_str(), "w");
}

void SplitExtensionString(const char* text, std::vector<Core::String>& list)
{
    list.clear();
    if (!text)
        return;
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, ' ');
        std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // Only the stored copy is cut: a 300-character piece keeps 255, and the other 45 are
        // skipped, because p moves on from end.
        list.emplace_back(p, length < 255 ? length : 255);
        if (!end)
            break;
        p = end + 1;
    }
}

bool ContainsName(const std::vector<Core::String>& list, const char* name)
{
    for (const Core::String& entry : list)
        if (entry == name)
            return true;
    return false;
}

} // namespace Renderer
