// Saved games of scripts' managed objects: clones a level's or an object's script keeps, made
// again as the save is read, nested in their makers' scripts, kept as script data only, riding
// on others or kept outside the constructor: each is the saved object once, and what the engine
// writes loads and saves the same again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <string>

#include "SavedGameScriptFixture.h"
#include "collision/Collision_DynamicObject.h"

using namespace ObjectsTest;

namespace {

// A managed clone a level's or an object's script makes again as the save is read: it is the
// object the save holds, with one copy of what it owns, wherever the script puts it; where the
// save holds it as gone, it is not live. A load followed by a save gives the bytes read.
TEST_F(SavedGameScriptTest, AManagedCloneTheScriptRemakesIsTheSavedObjectOnceWithWhatItOwnsOnce)
{
    // The level script makes one clone of the hero per layer named in `layers`, kept as managed
    // data; `later` adds them at the first update instead.
    auto script = [](const std::string& owner, const std::string& layers, bool later) {
        const std::string layer = owner == "level" ? "self:GetLayer(name)" : "self:GetLayer()";
        const std::string hero = owner == "level" ? "self:GetGameObjectsByName('hero')[1]"
                                                  : "self:GetMountSupport()"; // the agent rides on the hero
        return "kids = {}\n"
               "function Constructor()\n"
               "  for i, name in ipairs({" + layers + "}) do\n"
               "    local kid = " + hero + ":Clone()\n"
               "    kid:SetName('kid' .. i)\n"
               "    self:AddManagedObject(kid, 'kid' .. i)\n"
               "    kids[i] = {kid, " + layer + "}\n" +
               (later ? "" : "    kids[i][2]:AddGameObject(kid)\n") +
               "  end\n"
               "end\n"
               "function Update(dt)\n"
               "  for _, k in ipairs(kids) do k[2]:AddGameObject(k[1]); k[1]:SetPositionX(k[1]:GetPositionX() + 1) end\n"
               "end\n";
    };
    struct Case {
        const char* what;
        std::string saving, loading; // the script as the game saves, and as it loads
        enum { Nothing, Rename, Mount, Destroy } beforeSave = Nothing;
        bool gone = false; // the save holds the clone as gone, or in no layer
    };
    const std::string dataOnly = R"(
        function Constructor()
            kid = self:GetGameObjectsByName('hero')[1]:Clone()
            kid:SetName('kid1')
            self:AddManagedObject(kid, 'kid1')
        end)";
    const std::string ground = script("level", "'ground'", false);
    const Case cases[] = {
        {"kept as made", ground, ground},
        {"renamed by the game", ground, ground, Case::Rename},
        {"mounted on the hero", ground, ground,
         Case::Mount},
        {"one per layer", script("level", "'ground', 'sky'", false), script("level", "'ground', 'sky'", false),
        },
        {"made by an object's script", script("agent", "'x'", false), script("agent", "'x'", false)},
        {"made again in another layer", ground, script("level", "'sky'", false)},
        {"added at its first update", script("level", "'ground'", true), script("level", "'ground'", true)},
        {"destroyed before the save", ground, ground, Case::Destroy,
         true},
        {"kept as the script's data only", dataOnly, dataOnly, Case::Nothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("maker.lua", c.saving);
        if (std::string(c.what) == "made by an object's script") {
            // Mounted before its script starts: the agent finds the hero as its support.
            auto* agent = CORE_NEW Plaxen::GameObject(static_cast<lua_State*>(nullptr));
            agent->SetName("agent");
            agent->SetScript("maker.lua");
            Ground()->AddGameObject(agent);
            FindSprite("hero")->Mount(agent);
            agent->RunScript();
        } else {
            Level()->SetScriptName("maker.lua");
            Level()->RunScript();
        }
        game->Frame();
        if (c.beforeSave == Case::Rename)
            Find("kid1")->SetName("renamed");
        else if (c.beforeSave == Case::Mount)
            FindSprite("hero")->Mount(Find("kid1"));
        else if (c.beforeSave == Case::Destroy)
            Find("kid1")->Destroy();
        game->Frame();
        std::list<Plaxen::GameObject*> live;
        Level()->GetGameObjects(live);
        const std::size_t liveAtSave = live.size();
        const std::string heroShapes = Shapes(Find("hero"));
        std::vector<unsigned char> save = SaveToMemory();

        WriteScript("maker.lua", c.loading);
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            std::list<Plaxen::GameObject*> kids;
            for (const char* name : {"kid1", "kid2", "renamed"})
                if (Plaxen::GameObject* kid = Find(name))
                    kids.push_back(kid);
            EXPECT_EQ(kids.empty(), c.gone);
            for (const Plaxen::GameObject* kid : kids) {
                EXPECT_EQ(Shapes(kid), heroShapes) << kid->GetName();
            }
            ExpectEachLiveObjectItsOwn(Level());
            EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
            const std::vector<unsigned char> again = SaveToMemory();
            EXPECT_EQ(again.size(), save.size());
            EXPECT_TRUE(again == save) << "a load followed by a save gives other bytes";
            // The script moves the objects the layers keep, and draws nothing more.
            std::vector<float> before;
            for (const Plaxen::GameObject* kid : kids)
                before.push_back(kid->GetPositionX());
            game->Frame();
            std::size_t k = 0;
            for (const Plaxen::GameObject* kid : kids) {
                EXPECT_FLOAT_EQ(kid->GetPositionX(), before[k++] + 1) << kid->GetName();
            }
            live.clear();
            Level()->GetGameObjects(live);
            EXPECT_EQ(live.size(), liveAtSave);
            ExpectEachLiveObjectItsOwn(Level());
            ExpectBodiesOfTheirOwn();
            save = again;
        }
        TearDown(); // the next case starts a game of its own
    }
}

} // namespace

namespace {

// A clone the level's script keeps as its data only, which the loading script then puts in a
// layer: it is the object its record describes, owning the body and collision object it names,
// and the game saves and loads it the same from then on.
TEST_F(SavedGameScriptTest, ACloneKeptAsScriptDataOnlyOwnsWhatItsRecordNamesOnceALayerTakesIt)
{
    const std::string saving = R"(
        function Constructor()
            kid = self:GetGameObjectsByName('hero')[1]:Clone()
            kid:SetName('kid1')
            self:AddManagedObject(kid, 'kid1')
        end)";
    Start(false);
    WriteScript("maker.lua", saving);
    Level()->SetScriptName("maker.lua");
    Level()->RunScript();
    game->Frame();
    const std::string heroShapes = Shapes(Find("hero"));
    std::vector<unsigned char> save = SaveToMemory();
    WriteScript("maker.lua", saving + R"(
        function Update(dt)
            if not added then added = true; self:GetLayer('ground'):AddGameObject(kid) end
        end)");
    ASSERT_TRUE(LoadFromMemory(save));
    game->Frame();
    ASSERT_NE(Find("kid1"), nullptr);
    EXPECT_NE(Find("kid1")->GetPhysicsId(), 0u);
    EXPECT_EQ(Shapes(Find("kid1")), heroShapes);
    ExpectEachLiveObjectItsOwn(Level());
    ExpectBodiesOfTheirOwn();
    save = SaveToMemory();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(LoadFromMemory(save));
        ExpectEachLiveObjectItsOwn(Level());
        ExpectBodiesOfTheirOwn();
        const std::vector<unsigned char> again = SaveToMemory();
        EXPECT_TRUE(again == save) << again.size() << " bytes for " << save.size();
        save = again;
    }
}

} // namespace

namespace {

// A copy of a sprite as a script-side constructor makes one: its script hooks run, and its
// clones' too.
class ScriptedSprite : public Plaxen::Sprite {
    CORE_OBJECT_NAME(ScriptedSprite, "SavedGameScriptTest::ScriptedSprite")

public:
    ScriptedSprite() { m_scriptEnabled = 1; }
    explicit ScriptedSprite(const Plaxen::Sprite& from) : Plaxen::Sprite(from) { m_scriptEnabled = 1; }
    ScriptedSprite(const ScriptedSprite& other) = default;
    Core::Object* Clone() const override { return CORE_NEW ScriptedSprite(*this); }
};
CORE_REGISTER_CLASS(ScriptedSprite)

// A managed clone whose own script keeps a managed clone, and so on: the level's script makes the
// kid, the kid's script the pet, the pet's script (three deep) the grandpet. Each is the object the
// save holds, once, and the one its maker's script holds; one destroyed before the save stays gone,
// and what it held stays as the save had it; a load followed by a save gives the bytes read, round
// after round. A damaged copy of the save, cut short anywhere, is refused and leaves the game
// running.
TEST_F(SavedGameScriptTest, ManagedClonesNestedInTheirMakersScriptsAreTheSavedObjectsOnce)
{
    // Every generation is a clone of "proto", a scripted copy of the rock without a script of its
    // own, and rides on it, so that its script finds the proto whatever a load has read so far. A
    // load runs the constructor of an object its maker made again: it makes its child once. Below
    // a kid in no layer each child goes to the proto's layer, which a load has not read yet when
    // the stream's kid, read as one of the proto's mounts, runs its constructor.
    auto maker = [](const std::string& child, const std::string& childScript, bool kidInNoLayer = false) {
        return "function Constructor()\n"
               "  if child then return end\n"
               "  local proto = self:GetMountSupport()\n"
               "  child = proto:Clone()\n"
               "  child:SetName('" + child + "')\n"
               "  proto:Mount(child)\n" +
               (kidInNoLayer ? "  pcall(function() proto:GetLayer():AddGameObject(child) end)\n"
                               : "  self:GetLayer():AddGameObject(child)\n") +
               (childScript.empty() ? "" : "  child:SetScript('" + childScript + "')\n  child:RunScript()\n") +
               "  self:AddManagedObject(child, '" + child + "')\n"
               "end\n"
               "function Update(dt) child:SetPositionX(child:GetPositionX() + 1) end\n";
    };
    auto level = [](bool kidInNoLayer) {
        return std::string(R"(
        function Constructor()
            local proto = self:GetGameObjectsByName('proto')[1]
            kid = proto:Clone()
            kid:SetName('kid')
            proto:Mount(kid)
            )") + (kidInNoLayer ? "" : "self:GetLayer('ground'):AddGameObject(kid)") + R"(
            kid:SetScript('kid.lua')
            kid:RunScript()
            self:AddManagedObject(kid, 'kid')
        end)";
    };
    struct Case {
        const char* what;
        std::vector<std::string> generations; // by name, the level's first
        std::string destroyed;                // destroyed before the save, or none
        bool kidInNoLayer = false;            // the kid only rides on the proto
    };
    const Case cases[] = {
        {"two deep", {"kid", "pet"}},
        {"three deep", {"kid", "pet", "grandpet"}},
        {"three deep, the grandpet destroyed before the save", {"kid", "pet", "grandpet"}, "grandpet"},
        {"three deep, the pet destroyed before the save", {"kid", "pet", "grandpet"}, "pet"},
        {"two deep, the kid destroyed before the save", {"kid", "pet"}, "kid"},
        {"three deep, the kid destroyed before the save", {"kid", "pet", "grandpet"}, "kid"},
        {"two deep, the kid in no layer", {"kid", "pet"}, "", true},
        {"three deep, the kid in no layer", {"kid", "pet", "grandpet"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("level.lua", level(c.kidInNoLayer));
        for (std::size_t g = 0; g + 1 < c.generations.size(); ++g)
            WriteScript(c.generations[g] + ".lua",
                        maker(c.generations[g + 1], g + 2 < c.generations.size() ? c.generations[g + 1] + ".lua" : "",
                              c.kidInNoLayer));
        auto* proto = CORE_NEW ScriptedSprite(*FindSprite("rock"));
        proto->SetName("proto");
        Ground()->AddGameObject(proto);
        FindSprite("rock")->Mount(proto);
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        game->Frame();
        game->Frame();
        // Live in a layer of the level: all but a kid in no layer, and what was destroyed.
        auto live = [&c](const std::string& name) {
            return name != c.destroyed && !(c.kidInNoLayer && name == "kid");
        };
        for (const std::string& name : c.generations)
            ASSERT_EQ(LiveNamed(Level(), name), c.kidInNoLayer && name == "kid" ? 0u : 1u) << name;
        if (!c.destroyed.empty()) {
            Find(c.destroyed.c_str())->Destroy();
            game->Frame();
        }
        std::list<Plaxen::GameObject*> objects;
        Level()->GetGameObjects(objects);
        const std::size_t liveAtSave = objects.size();
        std::vector<unsigned char> save = SaveToMemory();
        // Cut short anywhere, among the level's objects and in the middle of what the makers'
        // scripts kept: refused, with the game running on.
        for (std::size_t cut = save.size() / 8; cut < save.size(); cut += save.size() / 8) {
            SCOPED_TRACE("a damaged copy cut at " + std::to_string(cut));
            const std::vector<unsigned char> damaged(save.begin(), save.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(LoadFromMemory(damaged));
            game->Frame();
            ASSERT_NE(Level(), nullptr);
        }
        {
            SCOPED_TRACE("a damaged copy");
            const std::vector<unsigned char> damaged(save.begin(), save.end() - 4);
            EXPECT_FALSE(LoadFromMemory(damaged));
            game->Frame();
            ASSERT_NE(Level(), nullptr);
        }
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            for (const std::string& name : c.generations) {
                EXPECT_EQ(LiveNamed(Level(), name), live(name) ? 1u : 0u) << name;
            }
            ExpectEachLiveObjectItsOwn(Level());
            EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
            const std::vector<unsigned char> again = SaveToMemory();
            EXPECT_EQ(again.size(), save.size());
            EXPECT_TRUE(again == save) << "a load followed by a save gives other bytes";
            // Each maker's script that runs moves the child it holds: that is the one the layer
            // keeps.
            std::vector<std::pair<Plaxen::GameObject*, float>> children;
            for (std::size_t g = 1; g < c.generations.size(); ++g)
                if (live(c.generations[g - 1]) && live(c.generations[g]))
                    if (Plaxen::GameObject* child = Find(c.generations[g].c_str()))
                        children.emplace_back(child, child->GetPositionX());
            game->Frame();
            for (const auto& [child, x] : children) {
                EXPECT_FLOAT_EQ(child->GetPositionX(), x + 1) << child->GetName();
            }
            objects.clear();
            Level()->GetGameObjects(objects);
            EXPECT_EQ(objects.size(), liveAtSave);
            ExpectEachLiveObjectItsOwn(Level());
            ExpectBodiesOfTheirOwn();
            save = again;
        }
        TearDown(); // the next case starts a game of its own
    }
}

// A kid the level's script remakes as the save is read keeps its own identity (the save cannot
// tell which object it is), and its script keeps a managed pet. Beside a stored kid that stays,
// that kid keeps the saved pet and the remade kid's pet is an object of its own; where the stored
// kid leaves (it was in a layer outside the level), so does its pet, and the remade kid's pet is
// the saved one. Each is its own, and a load followed by a save gives the bytes read from the
// second load on.
TEST_F(SavedGameScriptTest, APetWhoseKidKeepsItsOwnIdentityIsTheSavedOneWhereNoStoredKidStays)
{
    // The proto may still be read, in no layer yet, when a load runs the kid's constructor.
    const std::string kid = R"(
        function Constructor()
            if pet then return end
            local proto = self:GetMountSupport()
            pet = proto:Clone()
            pet:SetName('pet')
            proto:Mount(pet)
            pcall(function() proto:GetLayer():AddGameObject(pet) end)
            self:AddManagedObject(pet, 'pet')
        end)";
    auto level = [](const char* from, bool inGround) {
        return std::string(R"(
        function Constructor()
            local proto = self:GetGameObjectsByName('proto')[1]
            kid = self:GetGameObjectsByName(')") + from + R"(')[1]:Clone()
            kid:SetName('kid')
            proto:Mount(kid)
            )" + (inGround ? "self:GetLayer('ground'):AddGameObject(kid)" : "") + R"(
            kid:SetScript('kid.lua')
            kid:RunScript()
            self:AddManagedObject(kid, 'kid')
        end)";
    };
    struct Case {
        const char* what;
        bool outsideTheLevel; // the kid in a layer outside the level, else in ground
        const char* remadeFrom; // what the loading script clones the kid from
        std::size_t kids, pets;  // live in the level after a load
    };
    const Case cases[] = {
        {"the stored kid in a layer outside the level", true, "proto", 0, 1},
        {"the kid remade as another class beside the stored one", false, "rock", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("kid.lua", kid);
        WriteScript("level.lua", level("proto", !c.outsideTheLevel));
        auto* proto = CORE_NEW ScriptedSprite(*FindSprite("rock"));
        proto->SetName("proto");
        Ground()->AddGameObject(proto);
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        Core::SmartPtr<Plaxen::Layer> outside(CORE_NEW Plaxen::Layer(2.0f));
        if (c.outsideTheLevel)
            outside->AddGameObject(proto->GetMount(0));
        game->Frame();
        ASSERT_EQ(LiveNamed(Level(), "pet"), 1u);
        const uint32_t savedPet = Find("pet")->GetID();
        std::vector<unsigned char> save = SaveToMemory();
        WriteScript("level.lua", level(c.remadeFrom, !c.outsideTheLevel));
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
            const std::vector<unsigned char> again = SaveToMemory();
            if (round > 0) {
                EXPECT_TRUE(again == save) << "a load followed by a save gives other bytes";
            }
            // What the scripts made as the save was read starts with the next frame.
            game->Frame();
            EXPECT_EQ(LiveNamed(Level(), "kid"), c.kids);
            EXPECT_EQ(LiveNamed(Level(), "pet"), c.pets);
            std::list<Plaxen::GameObject*> pets;
            Ground()->GetGameObjectsByName("pet", pets);
            EXPECT_EQ(std::ranges::count_if(pets, [&](const Plaxen::GameObject* pet) { return pet->GetID() == savedPet; }), 1)
                << "the saved pet";
            ExpectEachLiveObjectItsOwn(Level());
            ExpectBodiesOfTheirOwn();
            save = again;
        }
        outside = nullptr; // while its game runs
        TearDown();        // the next case starts a game of its own
    }
}

// Mount links among every object reachable from the level's objects, both ways: what a support
// lists rides on it, once, and what rides on a support is listed by it; nothing torn down.
std::string MountLinkFaults(Plaxen::Level* level)
{
    std::list<Plaxen::GameObject*> live;
    level->GetGameObjects(live);
    std::vector<Plaxen::GameObject*> todo(live.begin(), live.end());
    std::set<Plaxen::GameObject*> seen;
    std::string faults;
    while (!todo.empty()) {
        Plaxen::GameObject* object = todo.back();
        todo.pop_back();
        if (!seen.insert(object).second)
            continue;
        std::set<Plaxen::GameObject*> listed;
        for (unsigned i = 0; i < object->GetMountsCount(); ++i) {
            Plaxen::GameObject* mount = object->GetMount(i);
            if (!listed.insert(mount).second || mount->GetMountSupport() != object || mount->IsTornDown())
                faults += object->GetName() + " lists " + mount->GetName() + "; ";
            todo.push_back(mount);
        }
        if (Plaxen::GameObject* support = object->GetMountSupport()) {
            bool listedThere = false;
            for (unsigned i = 0; i < support->GetMountsCount(); ++i)
                listedThere = listedThere || support->GetMount(i) == object;
            if (!listedThere || support->IsTornDown())
                faults += object->GetName() + " rides on " + support->GetName() + "; ";
            todo.push_back(support);
        }
    }
    return faults;
}

// Clones the level's script keeps as data only (in no layer), mounted among themselves and with
// the hero every way round: a load makes each again once, as the very object the save holds, in
// its place among the objects mounted together, with both ends of every link; the script holds the
// objects so linked, and a load followed by a save gives the bytes read.
TEST_F(SavedGameScriptTest, CloneKeptAsDataOnlyKeepsItsMountLinksThroughLoads)
{
    const std::string level = R"(
        function Constructor()
            local rock = self:GetGameObjectsByName('rock')[1]
            kid1 = rock:Clone(); kid1:SetName('kid1'); self:AddManagedObject(kid1, 'kid1')
            kid2 = rock:Clone(); kid2:SetName('kid2'); self:AddManagedObject(kid2, 'kid2')
        end
        function Update(dt) kid1:SetPositionY(kid1:GetPositionY() + 1) end)";
    using Mounting = std::function<void(Plaxen::GameObject* hero, Plaxen::GameObject* kid1, Plaxen::GameObject* kid2)>;
    struct Case {
        const char* what;
        Mounting mount;
        const char* heroSupport; // what the hero rides on after a load, or ""
        const char* kid2Support;
    };
    const Case cases[] = {
        {"the hero carries both", [](auto* hero, auto* k1, auto* k2) { hero->Mount(k2); hero->Mount(k1); }, "", "hero"},
        {"a chain from the hero", [](auto* hero, auto* k1, auto* k2) { hero->Mount(k1); k1->Mount(k2); }, "", "kid1"},
        {"a chain built from its end", [](auto* hero, auto* k1, auto* k2) { k2->Mount(k1); hero->Mount(k2); }, "", "hero"},
        {"a kept clone carries the hero", [](auto* hero, auto* k1, auto*) { k1->Mount(hero); }, "kid1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("level.lua", level);
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        // The script's clones, as its globals hold them.
        auto scriptHolds = [this](const char* name) {
            lua_State* L = Level()->GetScript()->GetState();
            lua_getglobal(L, name);
            auto* object = dynamic_cast<Plaxen::GameObject*>(ReadObjectPointer(L, -1));
            lua_pop(L, 1);
            return object;
        };
        game->Frame();
        ASSERT_TRUE(scriptHolds("kid1") && scriptHolds("kid2"));
        c.mount(FindSprite("hero"), scriptHolds("kid1"), scriptHolds("kid2"));
        game->Frame();
        ASSERT_EQ(MountLinkFaults(Level()), "");
        std::vector<unsigned char> save = SaveToMemory();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            EXPECT_EQ(MountLinkFaults(Level()), "");
            Plaxen::GameObject* hero = FindSprite("hero");
            Plaxen::GameObject* kid2 = scriptHolds("kid2");
            ASSERT_TRUE(hero && scriptHolds("kid1") && kid2);
            EXPECT_EQ(hero->GetMountSupport() ? hero->GetMountSupport()->GetName() : "", c.heroSupport);
            EXPECT_EQ(kid2->GetMountSupport() ? kid2->GetMountSupport()->GetName() : "", c.kid2Support);
            EXPECT_EQ(LiveNamed(Level(), "kid1") + LiveNamed(Level(), "kid2"), 0u) << "kept as data only";
            ExpectEachLiveObjectItsOwn(Level());
            const std::vector<unsigned char> again = SaveToMemory();
            EXPECT_TRUE(again == save) << "a load followed by a save gives other bytes";
            game->Frame();
            EXPECT_EQ(MountLinkFaults(Level()), "");
            save = SaveToMemory();
        }
        TearDown(); // the next case starts a game of its own
    }
}

// A kid the level's script makes keeps, as its managed object, the helper the level's script made
// (its support); the kid was destroyed before the save. As a load reads the save, the kid the
// script makes again leaves as its record says; the helper the level's script made meanwhile is
// the level's, not the kid's: it stays live where the script put it, and the script plays on with it.
TEST_F(SavedGameScriptTest, WhatALeavingRemadeObjectKeepsButAnotherScriptMadeStays)
{
    Start(false);
    WriteScript("kid.lua", R"(
        function Constructor()
            local helper = self:GetMountSupport()
            if helper then self:AddManagedObject(helper, 'helper') end
        end)");
    WriteScript("level.lua", R"(
        function Constructor()
            local hero = self:GetGameObjectsByName('hero')[1]
            helper = hero:Clone(); helper:SetName('helper'); self:GetLayer('ground'):AddGameObject(helper)
            kid = hero:Clone(); kid:SetName('kid'); self:GetLayer('ground'):AddGameObject(kid)
            helper:Mount(kid)
            kid:SetScript('kid.lua'); kid:RunScript()
            self:AddManagedObject(kid, 'kid')
        end
        function Update(dt) helper:SetPositionX(helper:GetPositionX() + 1) end)");
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    game->Frame();
    Find("kid")->Destroy();
    game->Frame();
    const std::vector<unsigned char> save = SaveToMemory();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(LoadFromMemory(save));
        EXPECT_EQ(LiveNamed(Level(), "kid"), 0u);
        lua_State* L = Level()->GetScript()->GetState();
        lua_getglobal(L, "helper");
        auto* helper = dynamic_cast<Plaxen::GameObject*>(ReadObjectPointer(L, -1));
        lua_pop(L, 1);
        ASSERT_NE(helper, nullptr) << "the level's script lost the helper it made";
        EXPECT_FALSE(helper->IsTornDown());
        EXPECT_EQ(helper->GetLayer(), Ground());
        ExpectEachLiveObjectItsOwn(Level());
        const float x = helper->GetPositionX();
        game->Frame();
        EXPECT_FLOAT_EQ(helper->GetPositionX(), x + 1);
    }
}

} // namespace

namespace {

// Each live object's collision object, by the number it names, names it back; the count of the
// collision world's dynamic objects.
std::size_t DynamicObjectsNamingTheirOwn(Plaxen::Level* level, Collision2D::CollisionEngine* engine)
{
    std::list<Plaxen::GameObject*> objects;
    level->GetGameObjects(objects);
    for (Plaxen::GameObject* object : objects)
        if (object->GetCollisionId()) {
            const Collision2D::DynamicObject* collision = object->GetCollisionObject();
            EXPECT_TRUE(collision && collision->GetGameObject() == object)
                << object->GetName() << " names collision object " << object->GetCollisionId() << " of another";
        }
    std::size_t count = 0;
    for (int l = 0; l < engine->GetLayerCount(); ++l) {
        const Collision2D::CollisionLayer* layer = engine->GetLayer(static_cast<unsigned>(l));
        for (int slot = 0; slot < static_cast<int>(layer->dynamicObjects.size()); ++slot)
            count += layer->GetDynamicObject(slot) ? 1 : 0;
    }
    return count;
}

// The level's script clones the hero as the kid and runs the kid's script, which finds the rock
// in its layer and keeps a clone of it, the pet; three deep, the pet's script keeps a flea the
// same way. Neither the level's script nor the kid's guards against running again, as a game
// writes them; guarded, each maker's script returns when it already holds its child. The hero
// was made by the game, so the kid's record holds no script data: a load runs the kid's script
// only because the level's script does. Round after round of load, two frames and save, a load
// followed by a save gives the bytes read and the save does not grow, with one of each, each live
// object naming its own collision object and the collision world as large as at the save; a rider
// on the kid stays on it.
TEST_F(SavedGameScriptTest, AManagedCloneAClonesScriptMakesIsTheSavedOneRoundAfterRound)
{
    const std::string level = KidLevelScript;
    const auto maker = MakerScript;
    // The kid's script as a game writes it, word for word.
    const std::string kid = R"(
-- kid.lua
function Constructor()
  local rock = nil
  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end
  pet = rock:Clone(); pet:SetName('pet'); self:GetLayer():AddGameObject(pet)
  self:AddManagedObject(pet, 'pet')
end
)";
    ASSERT_EQ(maker("pet", "", false), kid.substr(kid.find("function")));
    struct Case {
        const char* what;
        bool threeDeep, guarded, rider;
    };
    const Case cases[] = {
        {"two deep", false, false, false},
        {"two deep, guarded", false, true, false},
        {"three deep", true, false, false},
        {"three deep, guarded", true, true, false},
        {"two deep, a rider on the kid", false, false, true},
        {"three deep, guarded, a rider on the kid", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("level.lua", level);
        WriteScript("kid.lua", maker("pet", c.threeDeep ? "pet.lua" : "", c.guarded));
        WriteScript("pet.lua", maker("flea", "", c.guarded));
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        if (c.rider) {
            auto* rider = CORE_NEW Plaxen::GameObject();
            rider->SetName("rider");
            Ground()->AddGameObject(rider);
            Find("kid")->Mount(rider);
        }
        game->Frame();
        game->Frame();
        const std::size_t dynamicAtSave = DynamicObjectsNamingTheirOwn(Level(), game->GetCollisionEngine());
        const std::vector<unsigned char> saved = SaveToMemory();
        std::vector<unsigned char> save = saved;
        // The frames move the game on: each save is as long as the first.
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
            game->Frame();
            game->Frame();
            for (const char* name : {"kid", "pet", "flea", "rider"}) {
                const bool made = std::string(name) != "flea" || c.threeDeep;
                EXPECT_EQ(LiveNamed(Level(), name), made && (c.rider || std::string(name) != "rider") ? 1u : 0u) << name;
            }
            if (c.rider) {
                ASSERT_NE(Find("rider"), nullptr);
                EXPECT_EQ(Find("rider")->GetMountSupport(), Find("kid"));
            }
            EXPECT_EQ(MountLinkFaults(Level()), "");
            ExpectEachLiveObjectItsOwn(Level());
            ExpectBodiesOfTheirOwn();
            EXPECT_EQ(DynamicObjectsNamingTheirOwn(Level(), game->GetCollisionEngine()), dynamicAtSave);
            save = SaveToMemory();
            EXPECT_EQ(save.size(), saved.size()) << "the save grew";
        }
        TearDown(); // the next case starts a game of its own
    }
}

} // namespace

namespace {

// An object whose script's constructor looks for the hero in its own layer, clones it as the
// buddy, adds the clone to its layer and keeps it. A load runs that constructor again as the
// object's record is read, while its layer is half read: it finds no hero. Named before the hero
// or after it, with the buddy riding on it or not, the game's own save loads and saves back the
// same bytes round after round, with one buddy, the one the script holds.
TEST_F(SavedGameScriptTest, AnObjectsScriptKeepingACloneOfAnotherObjectLoadsItsOwnSave)
{
    const std::string finder =
        "function Constructor() local hero = nil; for _, o in ipairs(self:GetLayer():GetGameObjects()) do if "
        "o:GetName() == 'hero' then hero = o end end; if hero then buddy = hero:Clone(); buddy:SetName('buddy'); "
        "self:GetLayer():AddGameObject(buddy); self:AddManagedObject(buddy, 'buddy') end end";
    struct Case {
        const char* name; // the object's, before the hero's in its layer or after it
        bool mounted;     // the buddy rides on it
    };
    const Case cases[] = {{"agent", false}, {"agent", true}, {"zeta", false}, {"zeta", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.mounted ? ", the buddy riding on it" : ""));
        Start(false);
        WriteScript("finder.lua", finder);
        Plaxen::GameObject* object = AddScripted(c.name, "finder.lua");
        ASSERT_NE(Find("buddy"), nullptr);
        if (c.mounted)
            object->Mount(Find("buddy"));
        game->Frame();
        game->Frame();
        const std::size_t dynamicAtSave = DynamicObjectsNamingTheirOwn(Level(), game->GetCollisionEngine());
        std::vector<unsigned char> save = SaveToMemory();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save)) << "the game's own save is refused";
            EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
            EXPECT_EQ(LiveNamed(Level(), "buddy"), 1u);
            Plaxen::GameObject* buddy = Find("buddy");
            object = Find(c.name);
            ASSERT_TRUE(buddy && object);
            EXPECT_EQ(ScriptGlobal(object->GetScript(), "buddy"), buddy) << "the script holds another buddy";
            EXPECT_EQ(buddy->GetMountSupport(), c.mounted ? object : nullptr);
            EXPECT_EQ(MountLinkFaults(Level()), "");
            ExpectEachLiveObjectItsOwn(Level());
            ExpectBodiesOfTheirOwn();
            EXPECT_EQ(DynamicObjectsNamingTheirOwn(Level(), game->GetCollisionEngine()), dynamicAtSave);
            game->Frame();
            save = SaveToMemory();
        }
        TearDown(); // the next case starts a game of its own
    }
}

} // namespace

namespace {

// Scripts that keep managed objects their constructor does not make again as a load runs it: the
// level's or an object's script keeps, at its first update, a clone it adds to its layer; a kid
// the level's script makes from a scripted sprite and runs its script, whose constructor keeps a
// pet without asking whether it already has one (its record holds its script data, so a load runs
// that constructor twice: as the level's script runs it and as the kid's record is read, in the
// half-read layer). The game's own save loads and saves back the same bytes round after round,
// with one of each, the one the script holds.
TEST_F(SavedGameScriptTest, AManagedObjectAScriptKeepsOutsideItsConstructorLoadsOnce)
{
    const std::string keepsAtFirstUpdate = R"(
function Update(dt)
  if not made then
    local rock = nil
    for _, o in ipairs(self:GetLayer(LAYER):GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end
    made = rock:Clone(); made:SetName('made'); self:GetLayer(LAYER):AddGameObject(made)
    self:AddManagedObject(made, 'made')
  end
end
)";
    auto withLayer = [](std::string script, const char* layer) {
        script.replace(script.find("LAYER"), 5, layer);
        script.replace(script.find("LAYER"), 5, layer);
        return script;
    };
    struct Case {
        const char* what;
        const char* holder; // whose script holds it: "level", or an object's name
        const char* made;   // its name
    };
    const Case cases[] = {
        {"the level's script keeps a clone at its first update", "level", "made"},
        {"an object's script keeps a clone at its first update", "agent", "made"},
        {"a scripted kid's constructor keeps a pet unasked", "kid", "pet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        const std::string holder = c.holder;
        if (holder == "level") {
            WriteScript("level.lua", withLayer(keepsAtFirstUpdate, "'ground'"));
        } else if (holder == "agent") {
            WriteScript("agent.lua", withLayer(keepsAtFirstUpdate, ""));
            AddScripted("agent", "agent.lua");
        } else {
            WriteScript("kid.lua", R"(
function Constructor()
  local rock = nil
  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end
  if rock then pet = rock:Clone(); pet:SetName('pet'); self:GetLayer():AddGameObject(pet); self:AddManagedObject(pet, 'pet') end
end
)");
            WriteScript("level.lua", R"(
function Constructor()
  kid = self:GetGameObjectsByName('proto')[1]:Clone(); kid:SetName('kid')
  self:GetLayer('ground'):AddGameObject(kid); kid:SetScript('kid.lua'); kid:RunScript()
  self:AddManagedObject(kid, 'kid')
end
)");
            auto* proto = CORE_NEW ScriptedSprite(*FindSprite("rock"));
            proto->SetName("proto");
            Ground()->AddGameObject(proto);
        }
        if (holder != "agent") {
            Level()->SetScriptName("level.lua");
            Level()->RunScript();
        }
        game->Frame();
        game->Frame();
        ASSERT_EQ(LiveNamed(Level(), c.made), 1u);
        std::vector<unsigned char> save = SaveToMemory();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save)) << "the game's own save is refused";
            EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
            game->Frame();
            EXPECT_EQ(LiveNamed(Level(), c.made), 1u);
            LuaScript* script = holder == "level" ? Level()->GetScript() : Find(c.holder)->GetScript();
            EXPECT_EQ(ScriptGlobal(script, c.made), Find(c.made)) << "the script holds another one";
            ExpectEachLiveObjectItsOwn(Level());
            ExpectBodiesOfTheirOwn();
            save = SaveToMemory();
        }
        TearDown(); // the next case starts a game of its own
    }
}

} // namespace

namespace {

// Every place `from` occurs in `bytes`.
std::vector<std::size_t> Occurrences(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& from)
{
    std::vector<std::size_t> at;
    for (auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); it != bytes.end();
         it = std::search(it + 1, bytes.end(), from.begin(), from.end()))
        at.push_back(static_cast<std::size_t>(it - bytes.begin()));
    return at;
}

// A save of a test's game as an earlier build wrote it; the test says which build.
std::vector<unsigned char> SavedFixture(const char* name)
{
    std::ifstream in(std::filesystem::path(ENGINE_SOURCE_DIR) / "tests/script/framework/saves" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> Concatenated(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A level's script keeps a kid, whose own script keeps a pet (each guarded, reaching the proto
// through its support), saved as builds wrote such saves before a managed list carried its entries:
// the lists' entries and the flags that announce them taken out of a save of that game as an
// earlier build wrote it, its lists' data inline (saves/kid_pet_with_entries.sav, this test's game
// saved after two frames by the build at bfe2118, the last before lists named their objects). It loads, and
// the loaded game saves it back as it was read, round after round, with one kid and one pet.
TEST_F(SavedGameScriptTest, ASaveWithoutManagedEntriesLoadsAndSavesBackAsItWasRead)
{
    Start(false);
    WriteScript("kid.lua", R"(
function Constructor()
  if pet then return end
  local proto = self:GetMountSupport()
  pet = proto:Clone(); pet:SetName('pet'); proto:Mount(pet)
  pcall(function() proto:GetLayer():AddGameObject(pet) end)
  self:AddManagedObject(pet, 'pet')
end)");
    WriteScript("level.lua", R"(
function Constructor()
  local proto = self:GetGameObjectsByName('proto')[1]
  kid = proto:Clone(); kid:SetName('kid'); proto:Mount(kid)
  self:GetLayer('ground'):AddGameObject(kid); kid:SetScript('kid.lua'); kid:RunScript()
  self:AddManagedObject(kid, 'kid')
end)");
    auto* proto = CORE_NEW ScriptedSprite(*FindSprite("rock"));
    proto->SetName("proto");
    Ground()->AddGameObject(proto);
    FindSprite("rock")->Mount(proto);
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    game->Frame();
    game->Frame();
    std::vector<unsigned char> save = SavedFixture("kid_pet_with_entries.sav");
    ASSERT_FALSE(save.empty());

    // The level's cleaned-up byte (then its clear-back-buffer byte and script name), the kid's
    // script-cloned byte (after its script name, before its started byte), and each list's
    // entries: its count, then each object's class and script name, and that the script's global
    // of the name holds it.
    const std::vector<unsigned char> one = {1, 0, 0, 0}, listed = {Plaxen::Level::ManagedListed, 1},
                                     kidListed = {Plaxen::GameObject::ManagedListed, 1}, held = {1};
    const std::vector<unsigned char> levelFlags = Concatenated({listed, Stored("level.lua")});
    const std::vector<unsigned char> kidFlags = Concatenated({Stored("kid.lua"), kidListed});
    const std::vector<unsigned char> levelEntries = Concatenated({one, Stored(proto->GetClassName()), Stored("kid"), held});
    const std::vector<unsigned char> kidEntries = Concatenated({one, Stored(proto->GetClassName()), Stored("pet"), held});
    ASSERT_EQ(Occurrences(save, levelFlags).size(), 1u);
    save[Occurrences(save, levelFlags)[0]] = 0;
    ASSERT_EQ(Occurrences(save, kidFlags).size(), 2u) << "the kid's record, and its copy as the level's data";
    for (std::size_t at : Occurrences(save, kidFlags))
        save[at + Stored("kid.lua").size()] = 0;
    for (const auto& entries : {levelEntries, kidEntries}) {
        const std::vector<std::size_t> at = Occurrences(save, entries);
        ASSERT_FALSE(at.empty());
        for (auto it = at.rbegin(); it != at.rend(); ++it)
            save.erase(save.begin() + static_cast<std::ptrdiff_t>(*it),
                       save.begin() + static_cast<std::ptrdiff_t>(*it + entries.size()));
    }
    ASSERT_EQ(Occurrences(save, Concatenated({{0, 1}, Stored("level.lua")})).size(), 1u);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(LoadFromMemory(save));
        EXPECT_TRUE(SaveToMemory() == save) << "the loaded game saves it back otherwise";
        EXPECT_EQ(LiveNamed(Level(), "kid"), 1u);
        EXPECT_EQ(LiveNamed(Level(), "pet"), 1u);
        ExpectEachLiveObjectItsOwn(Level());
        game->Frame();
        save = SaveToMemory();
        EXPECT_EQ(Occurrences(save, levelEntries).size() + Occurrences(save, kidEntries).size(), 0u)
            << "written with entries";
    }
}

} // namespace

namespace {

// The level's script keeps the kid it makes in its constructor, and at its first update another
// object under the same managed name. A load makes the second anew for the saved record; the
// script's "kid" stays the kid its constructor gave it.
TEST_F(SavedGameScriptTest, AManagedNameTheConstructorBoundStaysWithItsObject)
{
    Start(false);
    WriteScript("level.lua", R"(
function Constructor()
  kid = self:GetGameObjectsByName('hero')[1]:Clone(); kid:SetName('kid')
  self:GetLayer('ground'):AddGameObject(kid); self:AddManagedObject(kid, 'kid')
end
function Update(dt)
  if not other then
    other = self:GetGameObjectsByName('rock')[1]:Clone(); other:SetName('other')
    self:GetLayer('ground'):AddGameObject(other); self:AddManagedObject(other, 'kid')
  end
end
)");
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    game->Frame();
    game->Frame();
    const std::vector<unsigned char> save = SaveToMemory();
    ASSERT_TRUE(LoadFromMemory(save));
    EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
    ASSERT_NE(Find("kid"), nullptr);
    EXPECT_EQ(ScriptGlobal(Level()->GetScript(), "kid"), Find("kid"));
    ExpectEachLiveObjectItsOwn(Level());
}

} // namespace

namespace {

// Each live object of that name by identifier, with where it stands.
std::map<uint32_t, Math::Vector2D> PlacesOf(Plaxen::Level* level, const std::string& name)
{
    std::list<Plaxen::GameObject*> live;
    level->GetGameObjectsByName(name, live);
    std::map<uint32_t, Math::Vector2D> places;
    for (const Plaxen::GameObject* object : live)
        places[object->GetID()] = object->GetPosition();
    return places;
}

// The level's script keeps a pet for each spawner under one name, and moves the one its global
// holds, the last it made, each frame. A spawner goes before the save, so a load makes one pet
// less: the script moves on the pet it moved in the game that saved, and the game saves back the
// bytes it read.
TEST_F(SavedGameScriptTest, OfTwoManagedObjectsUnderOneNameTheScriptMovesOnTheOneItHeld)
{
    Start(false);
    WriteScript("level.lua", R"(
function Constructor()
  for _, spawner in ipairs(self:GetGameObjectsByName('spawner')) do
    pet = self:GetGameObjectsByName('rock')[1]:Clone(); pet:SetName('pet'); self:GetLayer('ground'):AddGameObject(pet)
    self:AddManagedObject(pet, 'pet')
  end
end
function Update(dt) pet:SetPositionX(pet:GetPositionX() + 1) end
)");
    for (int i = 0; i < 2; ++i) {
        auto* spawner = CORE_NEW Plaxen::GameObject();
        spawner->SetName("spawner");
        Ground()->AddGameObject(spawner);
    }
    game->Frame();
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    Find("spawner")->Destroy();
    game->Frame();
    const std::vector<unsigned char> save = SaveToMemory();
    game->Frame();
    game->Frame();
    const std::map<uint32_t, Math::Vector2D> played = PlacesOf(Level(), "pet");
    ASSERT_EQ(played.size(), 2u);

    ASSERT_TRUE(LoadFromMemory(save));
    EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
    game->Frame();
    game->Frame();
    EXPECT_EQ(PlacesOf(Level(), "pet"), played);
    ExpectEachLiveObjectItsOwn(Level());
}

} // namespace

namespace {

// An object's script keeps, at its first update, its own layer as a managed object. A load that
// made a layer for that entry would give the script a copy of the layer, not the one the level
// draws, and the copy would take the layer's objects down with it when the object goes: only a
// game object's record says which object it is, so the save is refused, and the game runs on as
// after any refused save.
TEST_F(SavedGameScriptTest, AManagedObjectNoRecordCanTellIsNotMadeAnew)
{
    Start(false);
    WriteScript("agent.lua", R"(
function Update(dt)
  if not home then home = self:GetLayer(); self:AddManagedObject(home, 'home') end
end
)");
    AddScripted("agent", "agent.lua");
    game->Frame();
    game->Frame();
    const std::vector<unsigned char> save = SaveToMemory();
    EXPECT_FALSE(LoadFromMemory(save)) << "a load made the script a copy of its layer";
    if (Plaxen::GameObject* agent = Find("agent")) {
        agent->Destroy();
        game->Frame();
    }
    game->Frame();
    ASSERT_NE(Find("hero"), nullptr);
    ExpectEachLiveObjectItsOwn(Level());
}

} // namespace

namespace {

// A save as a game whose counter wrapped wrote it: "older" and "twin", clones of the rock in
// ground, share an identifier, and the twin took the layer's live list under it; the level's
// script kept the older one, at its first update, as a managed object. A load makes that object
// anew for the script and it takes the older one's place: it is the one the layer draws, where the
// game that saved drew the older one, and the layer draws nothing that left.
TEST_F(SavedGameScriptTest, AManagedObjectTakingThePlaceOfOneThatSharesAnIdentifierIsDrawnInItsPlace)
{
    Start(false);
    WriteScript("level.lua", R"(
function Update(dt)
  if not kept then kept = self:GetGameObjectsByName('older')[1]; self:AddManagedObject(kept, 'kept') end
end
)");
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    constexpr uint32_t Shared = 0x7A7A7A7Au;
    const uint32_t next = Plaxen::GameObject::GetNextObjectID();
    Plaxen::GameObject::SetNextObjectID(Shared);
    for (const char* name : {"older", "twin"}) {
        Plaxen::GameObject* copy = static_cast<Plaxen::GameObject*>(FindSprite("rock")->Clone());
        copy->SetName(name);
        Ground()->AddGameObject(copy);
    }
    Plaxen::GameObject::SetNextObjectID(next);
    game->Frame();
    game->Frame();
    std::list<Plaxen::GameObject*> live;
    Ground()->GetGameObjects(live);
    std::vector<unsigned char> save = SaveToMemory();
    ASSERT_GE(ShareIdentifier(save, Shared, Find("older"), &live), 2u);

    ASSERT_TRUE(LoadFromMemory(save));
    EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
    Plaxen::GameObject* older = Find("older");
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(ScriptGlobal(Level()->GetScript(), "kept"), older);
    std::set<const Engine::Node*> drawn;
    for (std::size_t i = 0; i < Ground()->GetNode()->GetChildCount(); ++i)
        drawn.insert(Ground()->GetNode()->GetChild(i).Get());
    EXPECT_TRUE(drawn.contains(older->GetNode())) << "the older one is not drawn";
    std::vector<Plaxen::GameObject*> held;
    Ground()->GetHeldObjects(held);
    for (const Plaxen::GameObject* object : held)
        drawn.erase(object->GetNode());
    EXPECT_TRUE(drawn.empty()) << "the layer draws what it does not hold";
    ExpectEachLiveObjectItsOwn(Level());
}

} // namespace

namespace {

// The level's script clones the hero as the kid and runs the kid's script, which keeps a clone of
// the rock, the pet (three deep, the pet's script keeps a flea), with hooks that use what each
// maker's script keeps: Update moves the child on, Destroy takes it along. The hero is the game's
// (the clones' records then hold no script data, and their Update does not run; Destroy does) or
// a scripted one. After a load (of a save the loaded game wrote too) each maker's script knows the
// live child, and frames and the kid destroyed do what they did in the game that saved, played on
// without the load.
TEST_F(SavedGameScriptTest, AClonesScriptKnowsTheManagedCloneItKeptAfterALoad)
{
    const std::string level = KidLevelScript;
    auto maker = [](const std::string& child, const std::string& script, bool guarded) {
        return MakerScript(child, script, guarded) + "function Update(dt) " + child + ":SetPositionX(" + child +
               ":GetPositionX() + 1) end\n" + "function Destroy() " + child + ":Destroy() end\n";
    };
    struct Case {
        const char* what;
        bool scriptedHero, threeDeep, guarded;
    };
    const Case cases[] = {
        {"two deep", false, false, false},
        {"two deep, guarded", false, false, true},
        {"three deep", false, true, false},
        {"three deep, guarded", false, true, true},
        {"a scripted hero, two deep", true, false, false},
        {"a scripted hero, three deep, guarded", true, true, true},
    };
    // What the game shows after frames and the kid destroyed: each child's count and place.
    auto playOn = [this]() {
        std::string shown;
        for (int i = 0; i < 3; ++i)
            game->Frame();
        for (const char* name : {"kid", "pet", "flea"})
            if (Plaxen::GameObject* object = Find(name))
                shown += std::string(name) + " at " + std::to_string(object->GetPositionX()) + "; ";
        Find("kid")->Destroy();
        game->Frame();
        for (const char* name : {"kid", "pet", "flea"})
            shown += std::string(name) + " " + std::to_string(LiveNamed(Level(), name)) + "; ";
        return shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        if (c.scriptedHero) {
            auto* hero = CORE_NEW ScriptedSprite(*FindSprite("hero"));
            FindSprite("hero")->SetName("game's hero");
            hero->SetName("hero");
            Ground()->AddGameObject(hero);
        }
        WriteScript("level.lua", level);
        WriteScript("kid.lua", maker("pet", c.threeDeep ? "pet.lua" : "", c.guarded));
        WriteScript("pet.lua", maker("flea", "", c.guarded));
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        game->Frame();
        game->Frame();
        const std::vector<unsigned char> save = SaveToMemory();
        const std::string played = playOn();
        EXPECT_NE(played.find("pet 0; flea 0"), std::string::npos) << played;
        std::vector<unsigned char> again = save;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(again));
            again = SaveToMemory();
            ASSERT_TRUE(LoadFromMemory(again));
            ASSERT_NE(Find("kid"), nullptr);
            EXPECT_EQ(ScriptGlobal(Find("kid")->GetScript(), "pet"), Find("pet"));
            if (c.threeDeep) {
                ASSERT_NE(Find("pet"), nullptr);
                EXPECT_EQ(ScriptGlobal(Find("pet")->GetScript(), "flea"), Find("flea"));
            }
            EXPECT_EQ(playOn(), played);
        }
        TearDown(); // the next case starts a game of its own
    }
}

} // namespace

namespace {

// A chain of managed clones, each made and kept by the script of the link before, down to a
// depth: each object is written once and a list names what it keeps, so a save grows with the
// links and the game's own save of a long chain loads.
TEST_F(SavedGameScriptTest, AChainOfManagedClonesSavesEachLinkOnce)
{
    std::map<int, std::size_t> sizes;
    for (const int depth : {50, 200, 511, 520}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        Start(false);
        WriteScript("chain.lua", "function Constructor()\n"
                                 "  local n = tonumber(string.sub(self:GetName(), 2))\n"
                                 "  if n >= " + std::to_string(depth) + " then return end\n"
                                 "  local rock = nil\n"
                                 "  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end\n"
                                 "  if not rock then return end\n"
                                 "  local link = rock:Clone(); link:SetName('c' .. (n + 1)); self:GetLayer():AddGameObject(link)\n"
                                 "  link:SetScript('chain.lua'); link:RunScript()\n"
                                 "  self:AddManagedObject(link, 'c' .. (n + 1))\n"
                                 "end\n");
        WriteScript("level.lua", "function Constructor()\n"
                                 "  local link = self:GetGameObjectsByName('rock')[1]:Clone(); link:SetName('c1')\n"
                                 "  self:GetLayer('ground'):AddGameObject(link); link:SetScript('chain.lua'); link:RunScript()\n"
                                 "  self:AddManagedObject(link, 'c1')\n"
                                 "end\n");
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        game->Frame();
        ASSERT_EQ(LiveNamed(Level(), "c" + std::to_string(depth)), 1u);
        const std::vector<unsigned char> save = SaveToMemory();
        sizes[depth] = save.size();
        ASSERT_TRUE(LoadFromMemory(save));
        EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
        EXPECT_EQ(LiveNamed(Level(), "c1"), 1u);
        EXPECT_EQ(LiveNamed(Level(), "c" + std::to_string(depth)), 1u);
        TearDown(); // the next depth starts a game of its own
    }
    const double at50 = static_cast<double>(sizes[50]) / 50, at200 = static_cast<double>(sizes[200]) / 200;
    EXPECT_LE(at200, 1.5 * at50) << sizes[50] << " bytes at 50 links, " << sizes[200] << " at 200";
}

} // namespace

namespace {

// Each live object's name, layer and place, in order.
std::vector<std::string> Scene(Plaxen::Level* level)
{
    std::list<Plaxen::GameObject*> live;
    level->GetGameObjects(live);
    std::vector<std::string> out;
    for (const Plaxen::GameObject* o : live)
        out.push_back(o->GetName() + "@" + (o->GetLayer() ? o->GetLayer()->GetName() : "-") + " " +
                      std::to_string(o->GetPositionX()));
    std::ranges::sort(out);
    return out;
}

// A chain of managed clones whose links move on each update, after the game moved a link to
// another layer, kept one in a second list or destroyed one; the game saves, destroys half the
// chain, and loads: it plays on as the game that saved did, and saves back what it read.
TEST_F(SavedGameScriptTest, AChainTheGameChangedPlaysOnAfterALoadAsTheGameThatSaved)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"as made", [] {}},
        {"a link in another layer",
         [this] {
             Plaxen::GameObject* link = Find("c3");
             Core::SmartPtr<Plaxen::GameObject> keep(link);
             link->GetLayer()->RemoveGameObject(link);
             Level()->GetLayer("sky")->AddGameObject(link);
         }},
        {"a link kept by two lists", [this] { Level()->AddManagedObject(Find("c4"), "also"); }},
        {"a link destroyed", [this] { Find("c5")->Destroy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("chain.lua", R"(
function Constructor()
  local n = tonumber(string.sub(self:GetName(), 2))
  if n >= 8 then return end
  local rock = nil
  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end
  if not rock then return end
  local link = rock:Clone(); link:SetName('c' .. (n + 1)); self:GetLayer():AddGameObject(link)
  link:SetScript('chain.lua'); link:RunScript()
  self:AddManagedObject(link, 'c' .. (n + 1))
end
function Update() self:SetPositionX(self:GetPositionX() + 1) end
)");
        WriteScript("level.lua", R"(
function Constructor()
  local link = self:GetGameObjectsByName('rock')[1]:Clone(); link:SetName('c1')
  self:GetLayer('ground'):AddGameObject(link); link:SetScript('chain.lua'); link:RunScript()
  self:AddManagedObject(link, 'c1')
end)");
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        game->Frame();
        c.change();
        game->Frame();
        const std::vector<unsigned char> save = SaveToMemory();
        for (int i = 0; i < 3; ++i)
            game->Frame();
        const std::vector<std::string> played = Scene(Level());
        for (const char* name : {"c4", "c5", "c6", "c7", "c8"})
            if (Plaxen::GameObject* link = Find(name))
                link->Destroy();
        game->Frame();
        ASSERT_TRUE(LoadFromMemory(save));
        EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
        ExpectEachLiveObjectItsOwn(Level());
        for (int i = 0; i < 3; ++i)
            game->Frame();
        EXPECT_EQ(Scene(Level()), played);
        TearDown();
    }
}

} // namespace

namespace {

// Writes saves whose managed lists name their objects by reference, the first naming objects
// the stream writes after it (a chain of links, each kept by the one before; a level keeping one
// link twice), into the folder ENGINE_SAVED_GAME_SEEDS names: seeds of the saved-game fuzz
// target. Skipped otherwise.
TEST_F(SavedGameScriptTest, WriteFuzzSeedsWithListsByReference)
{
    const char* out = std::getenv("ENGINE_SAVED_GAME_SEEDS");
    if (!out)
        GTEST_SKIP() << "set ENGINE_SAVED_GAME_SEEDS to a folder to write the seeds";
    auto write = [&](const char* name, const std::vector<unsigned char>& bytes) {
        std::ofstream(std::string(out) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    Start(false);
    WriteScript("chain.lua", R"(
function Constructor()
  local n = tonumber(string.sub(self:GetName(), 2))
  if n >= 4 then return end
  local rock = nil
  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end
  if not rock then return end
  local link = rock:Clone(); link:SetName('c' .. (n + 1)); self:GetLayer():AddGameObject(link)
  link:SetScript('chain.lua'); link:RunScript()
  self:AddManagedObject(link, 'c' .. (n + 1))
end)");
    WriteScript("level.lua", R"(
function Constructor()
  c1 = self:GetGameObjectsByName('rock')[1]:Clone(); c1:SetName('c1')
  self:GetLayer('ground'):AddGameObject(c1); c1:SetScript('chain.lua'); c1:RunScript()
  self:AddManagedObject(c1, 'c1')
end)");
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    game->Frame();
    write("chain_by_reference", SaveToMemory());
    Level()->AddManagedObject(Find("c3"), "again");
    game->Frame();
    write("chain_by_reference_kept_twice", SaveToMemory());
}

} // namespace
