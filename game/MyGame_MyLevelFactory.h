#pragma once
// Builds the game's four levels by index: 0 "Level1" (the play level), 1 "Menu", 2 "Settings",
// 3 "Credits". Every build first makes the game's 36 collision actors anew; then the level, its
// three layers, camera and viewport, the layers' contents and the level's mounts.
#include <cstdint>

#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Viewport.h"

namespace Collision2D {
class CollisionActor;
}

class MyLevelFactory : public Plaxen::LevelFactory {
public:
    static constexpr uint32_t LevelCount = 4;
    static constexpr unsigned CollisionActorCount = 36;

    uint32_t GetLevelsCount() override { return LevelCount; }
    // The collision actors on every call; null for an index beyond the levels.
    Plaxen::Level* CreateLevel(uint32_t index) override;
    // Called last by every level builder with its level's index; does nothing.
    void ReservedOperation(int32_t levelIndex) override {}
    // Forgets every object of the last build (the collision actors stay until the next build).
    void ClearObjectReferences() override;
    // Exact, case-sensitive names.
    bool GetLevelIndex(const Core::String& name, uint32_t& index) override;

    static const char* GetLevelName(uint32_t index);

    // The level builders.
    Plaxen::Level* CreateLevel1();
    Plaxen::Level* CreateMenu();
    Plaxen::Level* CreateSettings();
    Plaxen::Level* CreateCredits();

    // The layer builders: each runs the creators of its layer's objects, then its collision loader.
    void CreateLayer_0_0();
    void CreateLayer_0_1();
    void CreateLayer_0_2();
    void CreateLayer_1_0();
    void CreateLayer_1_1();
    void CreateLayer_1_2();
    void CreateLayer_2_0();
    void CreateLayer_2_1();
    void CreateLayer_2_2();
    void CreateLayer_3_0();
    void CreateLayer_3_1();
    void CreateLayer_3_2();

    // Each reads the static collision file of its level and layer into the current layer of
    // that number.
    void LoadCollisions_0_0() { LoadCollisions(0, 0); }
    void LoadCollisions_0_1() { LoadCollisions(0, 1); }
    void LoadCollisions_0_2() { LoadCollisions(0, 2); }
    void LoadCollisions_1_0() { LoadCollisions(1, 0); }
    void LoadCollisions_1_1() { LoadCollisions(1, 1); }
    void LoadCollisions_1_2() { LoadCollisions(1, 2); }
    void LoadCollisions_2_0() { LoadCollisions(2, 0); }
    void LoadCollisions_2_1() { LoadCollisions(2, 1); }
    void LoadCollisions_2_2() { LoadCollisions(2, 2); }
    void LoadCollisions_3_0() { LoadCollisions(3, 0); }
    void LoadCollisions_3_1() { LoadCollisions(3, 1); }
    void LoadCollisions_3_2() { LoadCollisions(3, 2); }

    // Builds the 36 actors in index order and registers each with the game's collision assets.
    void BuildCollisionActors();
    // Actors 0 to 9, 10 to 19, 20 to 29 and 30 to 35.
    void BuildCollisionActors0();
    void BuildCollisionActors1();
    void BuildCollisionActors2();
    void BuildCollisionActors3();

    // The current layer of that number (0 to 2), or null.
    Plaxen::Layer* GetCurrentLayer(unsigned number) const;

    // Plain references: the game, its levels and layers own the objects.
    Collision2D::CollisionActor* collisionActors[CollisionActorCount] = {};
    Plaxen::Camera* camera = nullptr;
    Plaxen::Viewport* viewport = nullptr;
    Plaxen::Layer* layer0 = nullptr;
    Plaxen::Layer* layer1 = nullptr;
    Plaxen::Layer* layer2 = nullptr;
    Plaxen::Level* level0 = nullptr;
    Plaxen::Level* level1 = nullptr;
    Plaxen::Level* level2 = nullptr;
    Plaxen::Level* level3 = nullptr;

private:
    // A collision actor of one animation whose frames all have that bounding rectangle.
    struct ActorRow {
        int frames;
        float top, left, right, bottom;
        bool circle;  // centre (0, 0), radius 21, user id 0
        bool hotSpot; // at (0, 0)
    };
    void BuildCollisionActor(unsigned index, const ActorRow& row);

    // The level builders' common steps: the level of that class and index with its layers,
    // camera and viewport, made current.
    struct LevelLayout {
        const char* hudName;
        float layer2Z;
        Math::Vector2D gridOrigin[3];
        int gridWidth[3];
        int gridHeight[3];
    };
    void BuildLevelFrame(Plaxen::Level* level, uint32_t index, const LevelLayout& layout);
    void LoadCollisions(unsigned level, unsigned layer);
};
