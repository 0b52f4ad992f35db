// Tile-map description files and stored collision worlds from arbitrary bytes. The first byte
// picks the reader: 't' a description file read into a map that is then updated and queried,
// anything else the collision engine's stored form, read, run once and written back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <unistd.h>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "fuzz/FuzzFiles.h"

namespace {

std::string DescriptionPath()
{
    static const std::string path = FuzzFiles::Folder() + "/fuzz_tilemap_" + std::to_string(::getpid()) + ".txt";
    return path;
}

void RemoveDescription() { std::remove(DescriptionPath().c_str()); }

void ReadDescription(const uint8_t* data, size_t size)
{
    static const std::string path = DescriptionPath();
    static const bool cleanup = (std::atexit(RemoveDescription), true);
    (void)cleanup;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Collision2D::TileMap map;
    map.ReadInformation(path);
    map.SetBoundingRectangle(100, -100, 100, -100);
    map.Update(0.5f);
    map.Update(0.5f);
    for (int direction = 0; direction <= 9; ++direction)
        map.GetCollidedCellId(Math::Point2D(static_cast<float>(direction * 7), 13), direction);
    Collision2D::TileMap* copy = map.Clone();
    Core::MemoryFile out;
    map.Save(out);
    delete copy;
}

void LoadEngine(const uint8_t* data, size_t size)
{
    Collision2D::CollisionEngine engine;
    Core::MemoryFile in(data, static_cast<uint32_t>(size));
    engine.Load(in);
    engine.Update(0.016f);
    Core::MemoryFile out;
    engine.Save(out);
    engine.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialized = (Core::Initialize(), true);
    (void)initialized;
    if (size < 1)
        return 0;
    if (data[0] == 't')
        ReadDescription(data + 1, size - 1);
    else
        LoadEngine(data + 1, size - 1);
    return 0;
}
