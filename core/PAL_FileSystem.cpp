/*
 * Turns the program's backslash paths into POSIX ones and does its file work through them:
 * locating the executable, querying, opening, listing, creating and renaming. The functions that
 * take a path to act on convert it themselves with ToNativePath, so callers pass program paths.
 * The two name checks at the end work on the unconverted text and never touch the disk. The
 * application's name and folder are returned in process-wide buffers, so a caller must copy a
 * result it wants to keep.
 */
#include "core/PAL_FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace PAL {

namespace {
char g_fileName[1024];
char g_directory[1024];
char g_overrideDirectory[1024];

void ReadExecutablePath(char* out, std::size_t size)
{
    std::memset(out, 0, size);
    // readlink writes no terminator; the zeroed buffer and the byte held back by size - 1 supply
    // it. A longer path is cut off without an error.
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n < 0)
        out[0] = '\0';
}
} // namespace

std::string ToNativePath(const char* path)
{
    std::string native(path ? path : "");
    for (char& c : native)
        if (c == '\\')
            c = '/';
    // Collapse doubled separators that come from joining "folder\" and "\name".
    std::string out;
    out.reserve(native.size());
    for (char c : native) {
        // Runs of any length shrink to one separator, at the start too: "\Resources\\x.wav"
        // becomes "/Resources/x.wav".
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}

std::string ToNativePath(const Core::String& path) { return ToNativePath(path.c_str()); }

const char* GetApplicationFileName()
{
    char path[1024];
    ReadExecutablePath(path, sizeof(path));
    const char* slash = std::strrchr(path, '/');
    std::snprintf(g_fileName, sizeof(g_fileName), "%s", slash ? slash + 1 : path);
    return g_fileName;
}

const char* GetApplicationDirectory()
{
    // The override is copied into the result buffer, so callers never hold a pointer to the
    // override itself.
    if (g_overrideDirectory[0]) {
        std::snprintf(g_directory, sizeof(g_directory), "%s", g_overrideDirectory);
        return g_directory;
    }
    char path[1024];
    ReadExecutablePath(path, sizeof(path));
    char* slash = std::strrchr(path, '/');
    if (slash)
        *slash = '\0';
    std::snprintf(g_directory, sizeof(g_directory), "%s", path);
    return g_directory;
}

void SetApplicationDirectory(const char* folder)
{
    // Null or an empty string removes the override, and the executable's own folder counts again.
    std::snprintf(g_overrideDirectory, sizeof(g_overrideDirectory), "%s", folder ? folder : "");
}

bool IsDirectory(const Core::String& path)
{
    struct stat st;
    if (stat(ToNativePath(path).c_str(), &st) != 0)
        return true;
    return S_ISDIR(st.st_mode);
}

bool IsSystemFile(const Core::String& path)
{
    struct stat st;
    if (stat(ToNativePath(path).c_str(), &st) != 0)
        return true;
    return !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

bool IsReadableRegularFile(const Core::String& path)
{
    std::FILE* file = OpenRegularFile(path);
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

std::FILE* OpenRegularFile(const Core::String& path)
{
    const std::string native = ToNativePath(path);
    struct stat st;
    // Checked before opening, because merely opening a device can have effects.
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // If the name turns into a pipe after the check, O_NONBLOCK keeps the open from waiting for a
    // writer; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int handle = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
        return nullptr;
    // fstat looks at what was really opened, whatever the name means by now. O_NONBLOCK is then
    // removed, so that the caller gets an ordinary blocking stream.
    if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(handle);
        return nullptr;
    }
    std::FILE* file = fdopen(handle, "rb");
    // On success the stream owns the handle and fclose closes it; on failure the handle is still
    // ours to close.
    if (!file)
        close(handle);
    return file;
}

void ListDirectory(const Core::String& folder, std::vector<Core::String>& names)
{
    DIR* dir = opendir(ToNativePath(folder).c_str());
    // A folder that cannot be opened adds nothing, which the caller cannot tell from a failed
    // listing.
    if (!dir)
        return;
    while (dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
}

bool CreateDirectory(const Core::String& path)
{
    std::string native = ToNativePath(path);
    // Makes each prefix in turn: "/a/b" creates "/a", then "/a/b". Starting at 1 skips the empty
    // prefix before a leading slash.
    for (std::size_t i = 1; i <= native.size(); ++i) {
        if (i == native.size() || native[i] == '/') {
            std::string part = native.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st;
    // EEXIST is also reported when a plain file has the name, so the final check demands a folder.
    // An empty path fails here too.
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReplaceFile(const Core::String& from, const Core::String& to)
{
    const std::string target = ToNativePath(to);
    if (std::rename(ToNativePath(from).c_str(), target.c_str()) != 0)
        return false;
    // The rename lives in the folder: until the folder is flushed a crash may undo it. A failed
    // flush does not undo the rename that has happened.
    const std::size_t slash = target.rfind('/');
    // "x" gives ".", "/x" gives "/", and "/a/x" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        fsync(handle);
        close(handle);
    }
    return true;
}

bool IsBareFileName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    // The explicit length 4 puts the zero byte into the set; without it the literal would end
    // there, and a name with an embedded zero would pass and later be cut short as a C string.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool IsPathBelowProgramFolder(const std::string& path)
{
    if (path.size() < 2 || path[0] != '\\')
        return false;
    for (std::size_t begin = 1;;) {
        const std::size_t end = path.find('\\', begin);
        // "\Resources\x.wav" is tested as "Resources", then "x.wav". A doubled or trailing
        // backslash yields an empty part and "..", too, is refused, so the path cannot climb out
        // by name.
        if (!IsBareFileName(path.substr(begin, end == std::string::npos ? std::string::npos : end - begin)))
            return false;
        if (end == std::string::npos)
            return true;
        begin = end + 1;
    }
}

} // namespace PAL
