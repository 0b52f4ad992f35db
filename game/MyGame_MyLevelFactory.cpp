/*
 * Turns a level index into a complete level. CreateLevel rebuilds the collision actors and picks a
 * builder, which makes the level object, has BuildLevelFrame add layers, camera and viewport,
 * fills the layers and finally mounts some objects on others. The layer, camera and viewport
 * members are shared by all four builders and hold the latest build only, so BuildLevelFrame must
 * run before the layer builders, and the mounts must come after them. LoadCollisions finds its
 * target through the same members.
 */
#include "game/MyGame_MyLevelFactory.h"

#include "framework/Plaxen_Game.h"
#include "game/MyGame_CreditsLevelClass.h"
#include "game/MyGame_Level1Class.h"
#include "game/MyGame_MenuClass.h"
#include "game/MyGame_SettingsClass.h"
#include "game/levels/MyGame_LevelContent.h"

namespace {

// The order is the level index: it must agree with the switch in CreateLevel and with the index
// each builder passes to BuildLevelFrame.
const char* const LevelNames[MyLevelFactory::LevelCount] = {"Level1", "Menu", "Settings", "Credits"};

// Mounts the second object on the first when both were made.
void MountCreated(Plaxen::GameObject* carrier, Plaxen::GameObject* mounted)
{
    // A missing object on either side just means no mount; the rest of the level is still built.
    if (carrier && mounted)
        carrier->Mount(mounted);
}

} // namespace

// An index of 4 or more gives an empty string, not null.
const char* MyLevelFactory::GetLevelName(uint32_t index) { return index < LevelCount ? LevelNames[index] : ""; }

bool MyLevelFactory::GetLevelIndex(const Core::String& name, uint32_t& index)
{
    // The caller's index is written only on a match; after a false result it still holds its old
    // value.
    for (uint32_t i = 0; i < LevelCount; ++i) {
        if (name == LevelNames[i]) {
            index = i;
            return true;
        }
    }
    return false;
}

Plaxen::Level* MyLevelFactory::CreateLevel(uint32_t index)
{
    BuildCollisionActors();
    switch (index) {
    case 0:
        return CreateLevel1();
    case 1:
        return CreateMenu();
    case 2:
        return CreateSettings();
    case 3:
        return CreateCredits();
    default:
        return nullptr;
    }
}

// Only the pointers are dropped; nothing is deleted here. Afterwards GetCurrentLayer returns null
// until the next build, and LoadCollisions then does nothing.
void MyLevelFactory::ClearObjectReferences()
{
    LevelContent::ClearObjectReferences();
    camera = nullptr;
    viewport = nullptr;
    layer0 = nullptr;
    layer1 = nullptr;
    layer2 = nullptr;
    level0 = nullptr;
    level1 = nullptr;
    level2 = nullptr;
    level3 = nullptr;
}

Plaxen::Layer* MyLevelFactory::GetCurrentLayer(unsigned number) const
{
    switch (number) {
    case 0:
        return layer0;
    case 1:
        return layer1;
    case 2:
        return layer2;
    default:
        return nullptr;
    }
}

void MyLevelFactory::LoadCollisions(unsigned level, unsigned layer)
{
    Plaxen::Layer* target = GetCurrentLayer(layer);
    if (!target)
        return;
    // Level 1, layer 2 reads "level1_layer2.txt" in the Layers Collisions folder. The numbers are
    // the level index and the layer number, so reordering levels means renaming these files.
    const Core::String path = Plaxen::Game::GetDirectory() + "\\Resources\\Layers Collisions\\level" +
                              Core::ToString(static_cast<int>(level)) + "_layer" +
                              Core::ToString(static_cast<int>(layer)) + ".txt";
    target->ReadInformation_StaticCollision(path);
}

// ---- Levels ------------------------------------------------------------------------------------

void MyLevelFactory::BuildLevelFrame(Plaxen::Level* level, uint32_t index, const LevelLayout& layout)
{
    // The name comes from the same table as GetLevelIndex searches, so a level's own name and its
    // lookup name can't drift apart.
    level->SetName(LevelNames[index]);
    level->SetClearBackBuffer(false);

    // Overwrites the pointer from the previous build without deleting that layer. From here on,
    // GetCurrentLayer(0) means the new one.
    layer0 = CORE_NEW Plaxen::Layer(0.0f);
    layer0->SetName(layout.hudName);
    layer0->SetCollisionProperties(layout.gridOrigin[0], layout.gridWidth[0], layout.gridHeight[0], 100);

    layer1 = CORE_NEW Plaxen::Layer(0.0f);
    layer1->SetName("layer1");
    layer1->SetScale(1.0f, 1.0f);
    layer1->SetRotation(0.0f);
    layer1->SetCollisionProperties(layout.gridOrigin[1], layout.gridWidth[1], layout.gridHeight[1], 100);

    layer2 = CORE_NEW Plaxen::Layer(layout.layer2Z);
    layer2->SetName("layer2");
    layer2->SetScale(1.0f, 1.0f);
    layer2->SetRotation(0.0f);
    layer2->SetCollisionProperties(layout.gridOrigin[2], layout.gridWidth[2], layout.gridHeight[2], 100);

    camera = CORE_NEW Plaxen::Camera(45.0f);
    camera->SetName("camera0");
    camera->SetPosition(Math::Vector2D(0.0f, 0.0f));
    // The camera is an object of layer2 as well as the viewport's camera, so it belongs to that
    // layer's contents.
    layer2->AddGameObject(camera, false, nullptr);

    // The same 1024 by 768 as the display settings in CreateGame; the two sizes are written
    // separately and have to be changed together.
    viewport = CORE_NEW Plaxen::Viewport(0, 0, 1024, 768);
    viewport->SetClearColor(Math::Color(64.0f / 255.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f));
    viewport->SetCamera(camera);

    // Added in the order 0, 1, 2, matching the layer numbers used by GetCurrentLayer and the
    // collision files.
    level->AddLayer(layer0);
    level->AddLayer(layer1);
    level->AddLayer(layer2);
    level->AddViewport(viewport);
}

Plaxen::Level* MyLevelFactory::CreateLevel1()
{
    level0 = CORE_NEW Level1Class();
    // The layout lists the HUD name, the z of layer2, then the collision grid origins, widths and
    // heights, each for layers 0, 1 and 2 in turn.
    BuildLevelFrame(level0, 0,
                    {"Level1_HUD",
                     927.058f,
                     {{-512.0f, -300.0f}, {-1531.0f, -1442.0f}, {-400.0f, -300.0f}},
                     {1024, 2368, 800},
                     {727, 1981, 600}});
    CreateLayer_0_0();
    CreateLayer_0_1();
    CreateLayer_0_2();
    using LevelContent::FindCreated;
    using LevelContent::Objects_0_1;
    // Builds a chain: itemBlast carries BlastParticles1, which in turn carries BlastParticles2.
    // The lookups go by name, so renaming one of these objects silently loses its mount.
    MountCreated(FindCreated(Objects_0_1, "itemBlast"), FindCreated(Objects_0_1, "BlastParticles1"));
    MountCreated(FindCreated(Objects_0_1, "BlastParticles1"), FindCreated(Objects_0_1, "BlastParticles2"));
    MountCreated(FindCreated(Objects_0_1, "head1"), FindCreated(Objects_0_1, "speedtrail1"));
    MountCreated(FindCreated(Objects_0_1, "head2"), FindCreated(Objects_0_1, "speedtrail2"));
    ReservedOperation(0);
    return level0;
}

Plaxen::Level* MyLevelFactory::CreateMenu()
{
    level1 = CORE_NEW MenuClass();
    BuildLevelFrame(level1, 1,
                    {"Menu_HUD",
                     724.264f,
                     {{-400.0f, -300.0f}, {-400.0f, -300.0f}, {-400.0f, -300.0f}},
                     {800, 1425, 800},
                     {600, 649, 600}});
    CreateLayer_1_0();
    CreateLayer_1_1();
    CreateLayer_1_2();
    // Looked up only now because CreateLayer_1_1 must have made both objects first.
    MountCreated(LevelContent::FindCreated(LevelContent::Objects_1_1, "Cursor"),
                 LevelContent::FindCreated(LevelContent::Objects_1_1, "MouseParticles"));
    ReservedOperation(1);
    return level1;
}

Plaxen::Level* MyLevelFactory::CreateSettings()
{
    level2 = CORE_NEW SettingsClass();
    BuildLevelFrame(level2, 2,
                    {"Settings_HUD",
                     724.264f,
                     {{-400.0f, -300.0f}, {-512.0f, -384.0f}, {-400.0f, -300.0f}},
                     {800, 1024, 800},
                     {600, 768, 600}});
    CreateLayer_2_0();
    CreateLayer_2_1();
    CreateLayer_2_2();
    // The cursor of this level is named "Cursor2", unlike the "Cursor" of the menu and credits; a
    // lookup for "Cursor" doesn't match it.
    MountCreated(LevelContent::FindCreated(LevelContent::Objects_2_1, "Cursor2"),
                 LevelContent::FindCreated(LevelContent::Objects_2_1, "MouseParticles"));
    ReservedOperation(2);
    return level2;
}

Plaxen::Level* MyLevelFactory::CreateCredits()
{
    level3 = CORE_NEW CreditsLevelClass();
    BuildLevelFrame(level3, 3,
                    {"Credits_HUD",
                     927.058f,
                     {{-512.0f, -384.0f}, {-512.0f, -384.0f}, {-512.0f, -384.0f}},
                     {1024, 1024, 1024},
                     {768, 768, 768}});
    CreateLayer_3_0();
    CreateLayer_3_1();
    CreateLayer_3_2();
    // The lookup uses the credits' own object list, so the same names in the menu's list don't
    // clash with these.
    MountCreated(LevelContent::FindCreated(LevelContent::Objects_3_1, "Cursor"),
                 LevelContent::FindCreated(LevelContent::Objects_3_1, "MouseParticles"));
    ReservedOperation(3);
    return level3;
}
