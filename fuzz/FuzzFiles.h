#pragma once
// Readers that take a file name get each input through a file of this process's own, in a
// memory-backed folder where there is one, removed at exit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace FuzzFiles {

// Memory-backed where there is such a folder: the files are rewritten for every input.
inline const std::string& Folder()
{
    static const std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder;
}

// The path of this process's file with that name ending; the same path on every call.
inline std::string Path(const std::string& ending)
{
    static std::vector<std::string>* made = nullptr;
    if (!made) {
        made = new std::vector<std::string>();
        std::atexit([] {
            for (const std::string& path : *made)
                std::remove(path.c_str());
        });
    }
    std::string path = Folder() + "/fuzz_" + std::to_string(::getpid()) + "_" + ending;
    bool known = false;
    for (const std::string& p : *made)
        known = known || p == path;
    if (!known)
        made->push_back(path);
    return path;
}

// Writes the bytes to the file of that ending and answers its path.
inline std::string Write(const std::string& ending, const uint8_t* data, std::size_t size)
{
    const std::string path = Path(ending);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

} // namespace FuzzFiles
