#pragma once
// The saved-game tests' running game over the full level, with saves to and from memory and
// what crafted saves are made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "SavedGameSupport.h"
#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "physics/Physics_Engine.h"

namespace ObjectsTest {

inline std::vector<unsigned char> Bytes(const Core::MemoryFile& file)
{
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

inline std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Crafted saves: values changed in place in a real one.
inline void PutU32(std::vector<unsigned char>& bytes, std::size_t at, uint32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// A string as a save holds it: its length, then its bytes.
inline std::vector<unsigned char> Stored(const std::string& text)
{
    std::vector<unsigned char> out(4);
    PutU32(out, 0, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// A save as games whose identifier counter wrapped onto a live object's wrote them, made of one
// whose object after `earlier` carries `shared` + 1: all that carries that carries `shared`, and
// where both are in one layer (`live`, its live list as saved) the later object took the live
// list's entry under it, `earlier`'s entry (its identifier, then a reference by class name to an
// object written before, and the reference's stream number) goes and the list counts one less.
// The number of values that changed; 0 where the layer's live list is not as told.
inline std::size_t ShareIdentifier(std::vector<unsigned char>& save, uint32_t shared, const Plaxen::GameObject* earlier,
                                   const std::list<Plaxen::GameObject*>* live)
{
    std::size_t carried = 0;
    for (std::size_t at = 0; at + 4 <= save.size(); ++at) {
        uint32_t value = 0;
        std::memcpy(&value, &save[at], 4);
        if (value == shared + 1) {
            PutU32(save, at, shared);
            ++carried;
        }
    }
    if (!live)
        return carried;
    auto entry = [](uint32_t id, const Plaxen::GameObject* o) {
        std::vector<unsigned char> bytes(4);
        std::memcpy(bytes.data(), &id, 4);
        bytes.push_back(1);
        const std::vector<unsigned char> name = Stored(o->GetClassName());
        bytes.insert(bytes.end(), name.begin(), name.end());
        return bytes;
    };
    const std::vector<unsigned char> earlierEntry = entry(shared, earlier);
    const auto at = std::search(save.begin(), save.end(), earlierEntry.begin(), earlierEntry.end());
    if (at == save.end())
        return 0;
    std::size_t listStart = static_cast<std::size_t>(at - save.begin());
    for (const Plaxen::GameObject* o : *live) {
        if (o == earlier)
            break;
        listStart -= entry(o->GetID(), o).size() + 4;
    }
    uint32_t count = 0;
    std::memcpy(&count, &save[listStart - 4], 4);
    if (count != live->size())
        return 0;
    PutU32(save, listStart - 4, count - 1);
    save.erase(at, at + static_cast<std::ptrdiff_t>(earlierEntry.size() + 4));
    return carried;
}

// The collision shapes an object's collision object holds, as "segments/circles".
inline std::string Shapes(const Plaxen::GameObject* object)
{
    const Collision2D::DynamicObject* collision = object ? object->GetCollisionObject() : nullptr;
    if (!collision)
        return "none";
    return std::to_string(collision->GetOldLineSegments().size()) + "/" +
           std::to_string(collision->GetOldCircles().size());
}

class SavedGameTest : public GameFixture {
protected:
    void Start(bool gameClasses = true)
    {
        StartGame([this, gameClasses](uint32_t index) { return BuildFullLevel(*game, index, gameClasses); }, 2);
        for (int i = 0; i < 4; ++i)
            game->Frame();
        // Frames take what they take: play on until the walker has made a step.
        auto* walker = dynamic_cast<Walker*>(Find("walker"));
        for (int i = 0; walker && walker->steps == 0 && i < 2000; ++i)
            game->Frame();
    }

    Plaxen::GameObject* Find(const char* name) const
    {
        std::list<Plaxen::GameObject*> found;
        Plaxen::GameObject::FindObjectsByName(name, found);
        return found.empty() ? nullptr : found.front();
    }
    // By name, as a load makes new objects: tests look them up again after one.
    Plaxen::Sprite* FindSprite(const char* name) const { return dynamic_cast<Plaxen::Sprite*>(Find(name)); }
    // The full level's layer of 2 static segments and a circle.
    Plaxen::Layer* Ground() const { return Level()->GetLayer("ground"); }

    std::vector<unsigned char> SaveToMemory()
    {
        Core::MemoryFile file;
        game->Save(file);
        return Bytes(file);
    }

    bool LoadFromMemory(const std::vector<unsigned char>& bytes)
    {
        Core::MemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return game->LoadSavedGame(file);
    }

    // Static shapes in a collision layer (the full level's ground has 2 segments and a circle).
    int StaticShapes(unsigned char layer) const
    {
        Collision2D::CollisionEngine* engine = game->GetCollisionEngine();
        int count = 0;
        if (auto* const* segments = engine->GetStaticLineSegments(layer))
            for (int i = 1; i < engine->GetStaticLineSegmentsNumber(layer); ++i)
                count += segments[i] ? 1 : 0;
        if (auto* const* circles = engine->GetStaticCircles(layer))
            for (int i = 1; i < engine->GetStaticCirclesNumber(layer); ++i)
                count += circles[i] ? 1 : 0;
        return count;
    }

    Physics2D::RigidBody* Body(uint32_t id) const
    {
        const auto& bodies = game->GetPhysicsEngine()->GetRigidBodyList();
        return id >= 1 && id <= bodies.size() ? bodies[id - 1].Get() : nullptr;
    }
};

} // namespace ObjectsTest
