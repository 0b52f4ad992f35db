#pragma once
// Diagnostic text dumps beside the executable, and the blank-separated name lists that the
// GL, GLU and window-system extension strings are cut into.
#include <cstdio>
#include <vector>

#include "core/Core_String.h"

namespace Renderer {

// Process-wide switch for the diagnostic files; off unless something turns it on.
extern bool DiagnosticsEnabled;

// Opens "<executable folder><name>" for writing ("\OpenGL Information.txt" and the like).
// Null while diagnostics are off or when the file cannot be created.
std::FILE* OpenDiagnosticFile(const char* name);

// Cuts the text at every blank: each piece (at most 255 characters) is one entry, two blanks in
// a row give an empty entry, a blank at the very end gives none. Null leaves the list empty.
void SplitExtensionString(const char* text, std::vector<Core::String>& list);
// Exact, case-sensitive look-up.
bool ContainsName(const std::vector<Core::String>& list, const char* name);

} // namespace Renderer
