#pragma once
// File-system side of the platform layer. The program addresses files with backslash paths
// relative to the executable's folder; ToNativePath is the one place they become native.
#include <cstdio>
#include <string>
#include <vector>

#include "core/Core_String.h"

namespace PAL {

// Turns a program path ("\Resources\Sounds\x.wav" appended to the executable's folder) into a
// native one.
std::string ToNativePath(const Core::String& path);
std::string ToNativePath(const char* path);
// A file name without any folder part: not empty, no separator of either kind, no drive, not
// "." or "..". Names that arrive from outside must be bare before they become paths.
bool IsBareFileName(const std::string& name);
// A program path below the executable's folder ("\Resources\Sounds\x.wav"): a backslash, then
// bare names joined by backslashes. Paths read from files must be such before they are joined.
bool IsPathBelowProgramFolder(const std::string& path);

// The executable's file name and its folder (no trailing separator). Static buffers that the
// next call overwrites.
const char* GetApplicationFileName();
const char* GetApplicationDirectory();
// Overrides the folder the program treats as its own (tests run from elsewhere).
void SetApplicationDirectory(const char* folder);

// True when the path is a folder, or when its attributes cannot be read.
bool IsDirectory(const Core::String& path);
// True for entries that are not regular files or folders (devices, sockets), or unreadable ones.
bool IsSystemFile(const Core::String& path);
// True for a regular file this process can open for reading. Nothing else is opened, so a pipe
// or a device under a file's name neither blocks nor wakes anything.
bool IsReadableRegularFile(const Core::String& path);
// A regular file opened for reading ("rb"); null for anything else under the name, without
// waiting: opening a pipe waits for a writer, maybe for ever, and callers may hold locks that the
// game needs. What was opened is checked again, should the name have changed in between.
std::FILE* OpenRegularFile(const Core::String& path);
// Appends the name of every entry of the folder, "." and ".." included.
void ListDirectory(const Core::String& folder, std::vector<Core::String>& names);
// Creates a folder (and its parents); true when it exists afterwards.
bool CreateDirectory(const Core::String& path);
// Renames `from` to `to` in one step, replacing `to`, and flushes the folder's entry of it to
// the disk: after a crash the folder holds either the old `to` or the new one. Both paths are
// in one folder. True when the rename happened.
bool ReplaceFile(const Core::String& from, const Core::String& to);

} // namespace PAL
