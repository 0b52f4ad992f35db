// Saved games of objects whose scripts rename, remove and add objects while the game is written
// or read: a save never crashes, and what the engine writes loads and saves the same again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <set>
#include <string>

#include "framework/SavedGameFixture.h"
#include "script/Lua_ScriptEngine.h"

using namespace ObjectsTest;

namespace {

class SavedGameScriptTest : public SavedGameTest {
protected:
    void WriteScript(const std::string& name, const std::string& code)
    {
        std::filesystem::create_directories(folder / "Resources/Scripts");
        std::ofstream(folder / ("Resources/Scripts/" + name)) << code;
    }
    // An object as a script makes one (its hooks run), named, running that script in ground.
    Plaxen::GameObject* AddScripted(const std::string& name, const std::string& script)
    {
        auto* object = CORE_NEW Plaxen::GameObject(static_cast<lua_State*>(nullptr));
        object->SetName(name);
        object->SetScript(script);
        Ground()->AddGameObject(object);
        object->RunScript();
        return object;
    }
    // The object's script reaches the game as "g", as a game's scripts are handed it.
    void GiveGame(Plaxen::GameObject* object)
    {
        lua_State* S = object->GetScript()->GetState();
        game->PushToLua(S);
        lua_setglobal(S, "g");
    }
    // Every live object that names a rigid body has one of its own.
    void ExpectBodiesOfTheirOwn()
    {
        std::list<Plaxen::GameObject*> objects;
        Level()->GetGameObjects(objects);
        std::set<uint32_t> named;
        for (const Plaxen::GameObject* object : objects)
            if (const uint32_t id = object->GetPhysicsId()) {
                EXPECT_TRUE(named.insert(id).second) << object->GetName() << " names another's body " << id;
                const Physics2D::RigidBody* body = Body(id);
                EXPECT_TRUE(body && body->GetOwner() == object) << object->GetName() << " names body " << id;
            }
    }
    // Loads the save, and the loaded game's own save loads back as the same bytes.
    bool LoadsAndSavesTheSame(const std::vector<unsigned char>& save)
    {
        if (!LoadFromMemory(save)) {
            ADD_FAILURE() << "the save is refused";
            return false;
        }
        const std::vector<unsigned char> again = SaveToMemory();
        if (!LoadFromMemory(again)) {
            ADD_FAILURE() << "the loaded game's save is refused";
            return false;
        }
        EXPECT_TRUE(SaveToMemory() == again);
        return true;
    }
};

// A script's "Save" call runs while its layer's lists are written: whatever it does to them, the
// save writes them as they were when it began, each object under the name it had then.
TEST_F(SavedGameScriptTest, WhatAScriptDoesToItsLayerWhileItIsSavedCrashesNothing)
{
    struct Case {
        const char* what;
        const char* save;
        const char* foundAfter; // by this name in the running game after the save
        // The loaded game's save is the same bytes: not when the script makes an object, which
        // takes an identifier and a body from the engines whose state is written after the level.
        bool savesTheSame = true;
    };
    const Case cases[] = {
        {"renames its object", "function Save() self:SetName('renamed in save') end", "renamed in save"},
        {"renames every live object of its layer",
         "function Save() for _, o in ipairs(self:GetLayer():GetGameObjects()) do o:SetName(o:GetName() .. '!') end end",
         "hero!"},
        {"destroys its object", "function Save() self:Destroy() end", nullptr},
        {"removes an object not written yet", R"(function Save()
             for _, o in ipairs(self:GetLayer():GetGameObjects()) do
                 if o:GetName() == 'rock' then self:GetLayer():RemoveGameObject(o) end
             end
         end)",
         nullptr},
        {"adds an object", R"(function Save()
             for _, o in ipairs(self:GetLayer():GetGameObjects()) do
                 if o:GetName() == 'hero' then
                     local made = o:Clone()
                     made:SetName('made')
                     self:GetLayer():AddGameObject(made)
                 end
             end
         end)",
         "made", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("saving.lua", c.save);
        AddScripted("agent", "saving.lua"); // written before the other named objects of ground
        game->Frame();
        const std::vector<unsigned char> first = SaveToMemory();
        if (c.foundAfter) {
            EXPECT_NE(Find(c.foundAfter), nullptr);
        }
        ASSERT_TRUE(LoadFromMemory(first));
        EXPECT_NE(Find("agent"), nullptr);
        EXPECT_NE(Find("hero"), nullptr);
        EXPECT_NE(Find("rock"), nullptr);
        EXPECT_EQ(Find("made"), nullptr) << "the save holds the level as it was when it began";
        if (c.savesTheSame) {
            EXPECT_TRUE(SaveToMemory() == first) << "the loaded game saves what the running one did";
        }
        TearDown(); // the next case starts a game of its own
    }
}

// A script that names its object while the save is read: its constructor, which a load runs
// again, or its "Load" call. The object is kept under the name it ends with.
TEST_F(SavedGameScriptTest, AnObjectItsScriptNamesWhileTheSaveIsReadLoadsUnderThatName)
{
    const std::string builds = "function Constructor() self:SetName('built') end\n";
    struct Case {
        const char* what;
        std::string script;
        const char* renamedByTheGame; // after its start, or nothing
        bool mounted;                 // on the hero: read inside the hero's record
        const char* loadedAs;
    };
    const Case cases[] = {
        {"its constructor names it", builds, nullptr, false, "built"},
        {"its constructor names it, the game renames it", builds, "renamed", false, "built"},
        {"its constructor names it, its update renames it", builds + "function Update() self:SetName('updated') end",
         nullptr, false, "built"},
        {"its load call names it", "function Load() self:SetName('loaded') end", nullptr, false, "loaded"},
        {"its constructor and its load call name it, read inside the hero's record",
         builds + "function Load() self:SetName('loaded') end", "renamed", true, "loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("naming.lua", c.script);
        Plaxen::GameObject* scripted = AddScripted("scripted", "naming.lua");
        if (c.mounted)
            FindSprite("hero")->Mount(scripted);
        game->Frame();
        game->Frame();
        if (c.renamedByTheGame)
            scripted->SetName(c.renamedByTheGame);
        const std::string saved = scripted->GetName();
        Plaxen::GameObject* loaded = nullptr;
        if (LoadsAndSavesTheSame(SaveToMemory()))
            loaded = Ground()->GetGameObject(c.loadedAs);
        if (!loaded) {
            ADD_FAILURE() << "not found as " << c.loadedAs;
            TearDown();
            continue;
        }
        EXPECT_EQ(loaded->GetName(), c.loadedAs);
        if (saved != c.loadedAs) {
            EXPECT_EQ(Ground()->GetGameObject(saved), nullptr);
        }
        EXPECT_EQ(loaded->GetMountSupport() != nullptr, c.mounted);
        // It leaves by that name.
        loaded->Destroy();
        game->Frame();
        EXPECT_EQ(Ground()->GetGameObject(c.loadedAs), nullptr);
        TearDown(); // the next case starts a game of its own
    }
}

// Every live object of the level as "identifier name"; no two share an identifier.
std::set<std::string> LiveObjects(Plaxen::Level* level)
{
    std::set<std::string> live;
    std::set<uint32_t> ids;
    std::list<Plaxen::GameObject*> objects;
    level->GetGameObjects(objects);
    for (const Plaxen::GameObject* object : objects) {
        EXPECT_TRUE(ids.insert(object->GetID()).second) << "two live objects carry " << object->GetID();
        live.insert(std::to_string(object->GetID()) + " " + object->GetName());
    }
    return live;
}

std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// A script's constructor runs again as its object is read: what it makes then takes an identifier
// no object of the save carries and starts with the next frame, what it takes away leaves at the
// next frame, and every other object of the save lives on under its own identifier.
TEST_F(SavedGameScriptTest, WhatAScriptMakesOrTakesAwayWhileTheSaveIsReadTakesItsPlaceBesideTheSavedObjects)
{
    // The object rides on "cargo", a sprite it was mounted on after its constructor first ran: a
    // load reads the cargo inside the object's record, and the constructor finds it there.
    const std::string carries = "local function cargo() return self:GetMountSupport() end\n";
    struct Case {
        const char* what;
        std::string script;
        const char* made;      // what it makes, by name
        const char* takenAway; // what leaves, by name
        std::size_t howMany = 1;
    };
    const Case cases[] = {
        {"adds a clone of its cargo to its layer", carries + R"(function Constructor()
             if cargo() then
                 local made = cargo():Clone()
                 made:SetName('made')
                 self:GetLayer():AddGameObject(made)
             end
         end)",
         "made", nullptr},
        // Made as the save is read, they count over identifiers the layer's displays carry.
        {"adds forty clones of its cargo to its layer", carries + R"(function Constructor()
             for i = 1, cargo() and 40 or 0 do
                 local made = cargo():Clone()
                 made:SetName('made')
                 self:GetLayer():AddGameObject(made)
             end
         end)",
         "made", nullptr, 40},
        {"adds a clone of its cargo with a body of its own", carries + R"(function Constructor()
             if cargo() then
                 local made = cargo():Clone()
                 made:SetName('made')
                 made:AddPhysicalProperties(made:GetMassProperties(), 0)
                 self:GetLayer():AddGameObject(made)
             end
         end)",
         "made", nullptr},
        {"clones its cargo and adds the clone at its next update", carries + R"(function Constructor()
             if cargo() then
                 made = cargo():Clone()
                 made:SetName('made')
             end
         end
         function Update() if made then self:GetLayer():AddGameObject(made); made = nil end end)",
         "made", nullptr},
        {"destroys its cargo", carries + "function Constructor() if cargo() then cargo():Destroy() end end", nullptr,
         "cargo"},
        {"removes its cargo from its layer",
         carries + "function Constructor() if cargo() then self:GetLayer():RemoveGameObject(cargo()) end end", nullptr,
         "cargo"},
        {"destroys its object", carries + "function Constructor() if cargo() then self:Destroy() end end", nullptr,
         "agent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plaxen::GameObject::ResetObjectIDs(); // the level's objects count from 0, as after a level switch
        Start(false);
        WriteScript("agent.lua", c.script);
        Plaxen::GameObject* agent = AddScripted("agent", "agent.lua");
        auto* cargo = static_cast<Plaxen::GameObject*>(FindSprite("rock")->Clone());
        cargo->SetName("cargo");
        Ground()->AddGameObject(cargo);
        cargo->Mount(agent);
        game->Frame();
        const std::set<std::string> saved = LiveObjects(Level());
        const std::vector<unsigned char> first = SaveToMemory();

        ASSERT_TRUE(LoadFromMemory(first));
        EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
        if (c.takenAway) {
            EXPECT_EQ(Find(c.takenAway), nullptr) << "found by name on its way out";
        }
        const std::vector<unsigned char> second = SaveToMemory();
        for (int i = 0; i < 3; ++i)
            game->Frame();
        const std::set<std::string> live = LiveObjects(Level());
        std::set<std::string> gone = Minus(saved, live), added = Minus(live, saved);
        EXPECT_EQ(gone.size(), c.takenAway ? 1u : 0u) << ::testing::PrintToString(gone);
        if (c.takenAway && gone.size() == 1) {
            EXPECT_TRUE(gone.begin()->ends_with(std::string(" ") + c.takenAway)) << *gone.begin();
        }
        EXPECT_EQ(added.size(), c.made ? c.howMany : 0u) << ::testing::PrintToString(added);
        for (const std::string& object : added) {
            EXPECT_TRUE(c.made && object.ends_with(std::string(" ") + c.made)) << object;
        }
        EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
        ExpectBodiesOfTheirOwn();
        // What the script made goes, and takes nothing of the saved objects with it.
        if (c.made) {
            std::list<Plaxen::GameObject*> made;
            Plaxen::GameObject::FindObjectsByName(c.made, made);
            for (Plaxen::GameObject* object : made)
                object->Destroy();
            game->Frame();
            EXPECT_EQ(Minus(saved, LiveObjects(Level())), std::set<std::string>{});
            EXPECT_NE(Body(FindSprite("hero")->GetPhysicsId()), nullptr);
            ExpectBodiesOfTheirOwn();
        }

        // The same save loads the same game again; what the loaded game saved loads, and where the
        // script does the same again it saves the same bytes. A frame after each load: a clone a
        // script keeps for its update is no one's until then.
        ASSERT_TRUE(LoadFromMemory(first));
        EXPECT_TRUE(SaveToMemory() == second) << "a second load of the same save saves other bytes";
        game->Frame();
        ASSERT_TRUE(LoadFromMemory(second)) << "the loaded game's save is refused";
        if (c.takenAway) {
            EXPECT_TRUE(SaveToMemory() == second);
        }
        game->Frame();
        TearDown(); // the next case starts a game of its own
    }
}

// A level script that makes an object in its Constructor and keeps it in a layer too makes it
// again when the save is read, and is handed its record: the remade object is the one the layer keeps,
// under the name the game gave it, once.
TEST_F(SavedGameScriptTest, AnObjectAScriptRemakesAsTheSaveIsReadIsTheOneItsLayerKeeps)
{
    const char* script = R"(
        function Constructor()
            kid = self:GetGameObjectsByName('hero')[1]:Clone()
            kid:SetName('kid')
            self:GetLayer('ground'):AddGameObject(kid)
            self:AddManagedObject(kid, 'kid')
        end
        function Update(dt) if kid then kid:SetPositionX(kid:GetPositionX() + 1) end end)";
    struct Case {
        const char* what;
        const char* renamed; // what the game names the kid before the save, or null
    };
    const Case cases[] = {
        {"kept as made", nullptr},
        {"renamed by the game", "kid-renamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        WriteScript("level.lua", script);
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        game->Frame();
        ASSERT_NE(Find("kid"), nullptr);
        if (c.renamed)
            Find("kid")->SetName(c.renamed);
        const std::string name = c.renamed ? c.renamed : "kid";
        game->Frame();
        const std::vector<unsigned char> save = SaveToMemory();
        ASSERT_TRUE(LoadFromMemory(save));

        EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
        std::list<Plaxen::GameObject*> found;
        Ground()->GetGameObjectsByName(name, found);
        ASSERT_EQ(found.size(), 1u) << "objects named " << name;
        if (c.renamed) {
            EXPECT_EQ(Ground()->GetGameObject("kid"), nullptr);
        }
        std::list<Plaxen::GameObject*> live;
        Level()->GetGameObjects(live);
        EXPECT_EQ(std::ranges::count_if(live, [&](const Plaxen::GameObject* o) { return o->GetName() == name; }), 1);
        // The script moves the object it holds: that is the one the layer keeps.
        Plaxen::GameObject* kid = found.front();
        const float x = kid->GetPositionX();
        game->Frame();
        EXPECT_FLOAT_EQ(kid->GetPositionX(), x + 1);
        LoadsAndSavesTheSame(SaveToMemory());
        ExpectBodiesOfTheirOwn();
        TearDown(); // the next case starts a game of its own
    }
}

// Game code run in an object's "Save" and "Load" calls, as a script's would.
class Asker : public Plaxen::GameObject {
    CORE_OBJECT_NAME(Asker, "SavedGameScriptTest::Asker")

public:
    Asker() = default;
    Asker(const Asker& other) = default;
    Core::Object* Clone() const override { return CORE_NEW Asker(*this); }
    void Save(Core::File& file) override
    {
        Plaxen::GameObject::Save(file);
        if (onSave)
            onSave(*Plaxen::Game::GetGame());
    }
    void Load(Core::File& file) override
    {
        Plaxen::GameObject::Load(file);
        if (onLoad)
            onLoad(*Plaxen::Game::GetGame());
    }
    static inline std::function<void(Plaxen::Game&)> onSave, onLoad;
};
CORE_REGISTER_CLASS(Asker)

// A save is written under the name it was asked for whatever its objects' "Save" calls ask for
// while it is written; what they ask for is carried out right after it.
TEST_F(SavedGameScriptTest, ASaveLandsUnderItsOwnNameWhateverItsScriptsAskForMeanwhile)
{
    struct Case {
        const char* what;
        std::function<void(Plaxen::Game&)> call;
        const char* alsoWritten;
    };
    const Case cases[] = {
        {"another save", [](Plaxen::Game& g) { g.Save(Core::String("inner")); }, "inner"},
        {"a replay recording", [](Plaxen::Game& g) { g.ReplayRecordingStart(Core::String("rec")); }, "rec_gameSaved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        auto* asker = CORE_NEW Asker();
        asker->SetName("asker");
        Ground()->AddGameObject(asker);
        game->Frame();
        Asker::onSave = c.call;
        game->Save(Core::String("outer"));
        game->Frame();
        Asker::onSave = nullptr;
        const std::vector<unsigned char> outer = ReadAll(folder / "Saves/outer");
        ASSERT_FALSE(outer.empty()) << "the save asked for is not written";
        const std::vector<unsigned char> also = ReadAll(std::filesystem::path(folder / "Saves") / c.alsoWritten);
        EXPECT_FALSE(also.empty()) << "the script's request is lost";
        EXPECT_TRUE(LoadFromMemory(outer));
        EXPECT_NE(Find("asker"), nullptr);
        EXPECT_TRUE(LoadFromMemory(also));
        TearDown(); // the next case starts a game of its own
    }
}

// What an object's "Save" call does to the physics engine takes effect in the game; the save
// holds the engine as it was when the save began, bodies and the objects naming them.
TEST_F(SavedGameScriptTest, ASaveHoldsThePhysicsEngineAsItWasWhenTheSaveBegan)
{
    struct Case {
        const char* what;
        std::function<void(Plaxen::Game&)> call;
    };
    const auto body = [](const char* name) {
        return Plaxen::Level::FindObject<Plaxen::GameObject>(name);
    };
    const Case cases[] = {
        {"gives the rock a body",
         [body](Plaxen::Game&) {
             if (Plaxen::GameObject* rock = body("rock"); rock && !rock->GetPhysicsId()) {
                 Physics2D::MassProperties mass;
                 body("hero")->GetMassProperties(mass);
                 rock->AddPhysicalProperties(mass, 0);
             }
         }},
        {"takes the hero's body away", [body](Plaxen::Game&) { body("hero")->RemovePhysicalProperties(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false);
        auto* asker = CORE_NEW Asker(); // written before the hero and the rock
        asker->SetName("asker");
        Ground()->AddGameObject(asker);
        game->Frame();
        const uint32_t heroBody = Find("hero")->GetPhysicsId();
        ASSERT_NE(heroBody, 0u);
        const uint32_t rockBody = Find("rock")->GetPhysicsId();
        auto bodies = [this] {
            return std::ranges::count_if(game->GetPhysicsEngine()->GetRigidBodyList(),
                                         [](const auto& each) { return each != nullptr; });
        };
        const auto bodiesAtSave = bodies();
        Asker::onSave = c.call;
        std::vector<unsigned char> save = SaveToMemory();
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            EXPECT_EQ(bodies(), bodiesAtSave);
            EXPECT_EQ(Find("hero")->GetPhysicsId(), heroBody);
            EXPECT_EQ(Find("rock")->GetPhysicsId(), rockBody);
            ExpectBodiesOfTheirOwn();
            const std::vector<unsigned char> again = SaveToMemory();
            EXPECT_TRUE(again == save) << again.size() << " bytes for " << save.size();
            save = again;
        }
        Asker::onSave = nullptr;
        TearDown(); // the next case starts a game of its own
    }
}

// A load sets the game's requests and level switch as the save had them: what a script asks for
// while the save is read is refused, and says so.
TEST_F(SavedGameScriptTest, ARequestAScriptMakesWhileTheSaveIsReadIsRefusedAloud)
{
    struct Case {
        std::function<void(Plaxen::Game&)> call;
        const char* said;
    };
    const Case cases[] = {
        {[](Plaxen::Game& g) { g.Save(Core::String("during")); }, "a save \"during\""},
        {[](Plaxen::Game& g) { g.Load(Core::String("during")); }, "a load of \"during\""},
        {[](Plaxen::Game& g) { g.GoToLevel(1u); }, "a switch to level \"1\""},
        {[](Plaxen::Game& g) { g.ReplayRecordingStart(Core::String("rec")); }, "a replay recording \"rec\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Start(false);
        auto* asker = CORE_NEW Asker();
        asker->SetName("asker");
        Ground()->AddGameObject(asker);
        game->Frame();
        const std::vector<unsigned char> save = SaveToMemory();
        Asker::onLoad = c.call;
        ::testing::internal::CaptureStderr();
        const bool loaded = LoadFromMemory(save);
        const std::string said = ::testing::internal::GetCapturedStderr();
        Asker::onLoad = nullptr;
        ASSERT_TRUE(loaded);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        Plaxen::Level* level = Level();
        game->Frame();
        EXPECT_EQ(Level(), level) << "the level changed";
        EXPECT_FALSE(game->IsRecordingReplay());
        EXPECT_FALSE(std::filesystem::exists(folder / "Saves/during"));
        TearDown(); // the next case starts a game of its own
    }
}

// A save whose identifier counter lies below identifiers its objects carry: what the loaded game
// makes next takes identifiers of its own.
TEST_F(SavedGameScriptTest, ObjectsMadeAfterALoadTakeIdentifiersNoLoadedObjectCarries)
{
    Start(false);
    const uint32_t next = Plaxen::GameObject::GetNextObjectID();
    Plaxen::GameObject::SetNextObjectID(Find("hero")->GetID());
    const std::vector<unsigned char> save = SaveToMemory();
    Plaxen::GameObject::SetNextObjectID(next);
    ASSERT_TRUE(LoadFromMemory(save));
    std::list<Plaxen::GameObject*> loaded;
    Level()->GetGameObjects(loaded);
    std::set<uint32_t> ids;
    for (const Plaxen::GameObject* object : loaded)
        ids.insert(object->GetID());
    for (int i = 0; i < 3; ++i) {
        auto* made = static_cast<Plaxen::GameObject*>(FindSprite("hero")->Clone());
        made->SetName("made");
        EXPECT_FALSE(ids.contains(made->GetID())) << "made with the identifier " << made->GetID() << " of a loaded object";
        Ground()->AddGameObject(made);
    }
    game->Frame();
    std::list<Plaxen::GameObject*> live;
    Level()->GetGameObjects(live);
    EXPECT_EQ(live.size(), loaded.size() + 3);
    EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
}

// What a load leaves live: no two objects share an identifier, a collision object or a body,
// and none is on its way out or gone.
void ExpectEachLiveObjectItsOwn(Plaxen::Level* level)
{
    std::list<Plaxen::GameObject*> objects;
    level->GetGameObjects(objects);
    std::set<uint32_t> ids, collisions, bodies;
    for (const Plaxen::GameObject* object : objects) {
        EXPECT_TRUE(ids.insert(object->GetID()).second) << object->GetName() << " shares identifier " << object->GetID();
        if (object->GetCollisionId()) {
            EXPECT_TRUE(collisions.insert(object->GetCollisionId()).second)
                << object->GetName() << " shares collision object " << object->GetCollisionId();
        }
        if (object->GetPhysicsId()) {
            EXPECT_TRUE(bodies.insert(object->GetPhysicsId()).second)
                << object->GetName() << " shares body " << object->GetPhysicsId();
        }
        EXPECT_FALSE(object->IsDestroyed() || object->IsTornDown()) << object->GetName() << " is live though gone";
    }
}

// The shapes a sprite's collision object holds, as "segments/circles".
std::string Shapes(const Plaxen::GameObject* object)
{
    const Collision2D::DynamicObject* collision = object ? object->GetCollisionObject() : nullptr;
    if (!collision)
        return "none";
    return std::to_string(collision->GetOldLineSegments().size()) + "/" +
           std::to_string(collision->GetOldCircles().size());
}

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

// Every live object of the level carrying that name.
std::size_t LiveNamed(Plaxen::Level* level, const std::string& name)
{
    std::list<Plaxen::GameObject*> live;
    level->GetGameObjects(live);
    return static_cast<std::size_t>(
        std::ranges::count_if(live, [&name](const Plaxen::GameObject* o) { return o->GetName() == name; }));
}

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

// An object carries the last identifier there is, or one just below it, when the game is saved:
// a load leaves every object made after it, or made by a script as the save is read, an
// identifier no loaded object carries. Where the save's counter names a fresh identifier, it is
// the one the game that saved gives next.
TEST_F(SavedGameScriptTest, ALoadHoldingTheLastIdentifierLeavesNewObjectsIdentifiersNoLoadedObjectCarries)
{
    constexpr uint32_t Last = 4294967295u;
    struct Case {
        const char* what;
        enum { SetBack, Wrapped, Last } counter; // the counter the save holds
        bool scriptMakes = false;                // the level's script makes an object as the save is read
        uint32_t at = 4294967295u;               // the identifier the object carries
    };
    const Case cases[] = {
        {"the counter set back after it", Case::SetBack},
        {"the counter set back after it, a script making an object as the save is read", Case::SetBack, true},
        {"the counter where it wrapped to", Case::Wrapped},
        {"the counter at the last identifier (a crafted save)", Case::Last},
        {"the counter at the last identifier, a script making an object as the save is read", Case::Last, true},
        {"the object one below the last identifier, the counter set back after it", Case::SetBack, false, Last - 1},
        {"the object one below the last identifier, the counter at the last one (a crafted save)", Case::Last, false,
         Last - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plaxen::GameObject::ResetObjectIDs(); // the level's objects count from 0, as after a level switch
        Start(false);
        if (c.scriptMakes) {
            WriteScript("maker.lua", R"(
                function Constructor()
                    local made = self:GetGameObjectsByName('rock')[1]:Clone()
                    made:SetName('made while read')
                    self:GetLayer('ground'):AddGameObject(made)
                end)");
            Level()->SetScriptName("maker.lua");
            Level()->RunScript();
        }
        const uint32_t next = Plaxen::GameObject::GetNextObjectID();
        Plaxen::GameObject::SetNextObjectID(c.at);
        auto* last = static_cast<Plaxen::GameObject*>(FindSprite("rock")->Clone());
        last->SetName("last");
        Ground()->AddGameObject(last);
        ASSERT_EQ(last->GetID(), c.at);
        if (c.counter == Case::SetBack)
            Plaxen::GameObject::SetNextObjectID(next);
        else if (c.counter == Case::Last)
            Plaxen::GameObject::SetNextObjectID(Last);
        game->Frame();
        const std::vector<unsigned char> save = SaveToMemory();
        ASSERT_TRUE(LoadFromMemory(save));
        ASSERT_NE(Find("last"), nullptr);
        EXPECT_EQ(Find("last")->GetID(), c.at);
        // Every object the level holds, started or not (what the script made as the save was read
        // starts with the next frame).
        std::set<uint32_t> loaded;
        std::size_t held = 0;
        for (unsigned l = 0; l < Level()->GetLayersCount(); ++l) {
            std::vector<Plaxen::GameObject*> objects;
            Level()->GetLayer(l)->GetHeldObjects(objects);
            held += objects.size();
            for (const Plaxen::GameObject* object : objects)
                EXPECT_TRUE(loaded.insert(object->GetID()).second) << "two loaded objects carry " << object->GetID();
        }
        std::vector<uint32_t> made;
        for (int i = 0; i < 3; ++i) {
            auto* object = static_cast<Plaxen::GameObject*>(FindSprite("hero")->Clone());
            object->SetName("made");
            made.push_back(object->GetID());
            EXPECT_FALSE(loaded.contains(object->GetID())) << "made with the identifier " << object->GetID()
                                                           << " of a loaded object";
            Ground()->AddGameObject(object);
        }
        if (c.counter == Case::SetBack && !c.scriptMakes) {
            EXPECT_EQ(made, (std::vector<uint32_t>{next, next + 1, next + 2})) << "the game that saved gives these";
        }
        game->Frame();
        EXPECT_EQ(LiveObjects(Level()).size(), held + 3);
        EXPECT_TRUE(Ground()->HoldsItsObjectsAsItKeepsThem());
        // What the loaded game saves loads, and saves the same where no script makes anything.
        if (c.scriptMakes) {
            EXPECT_TRUE(LoadFromMemory(SaveToMemory()));
        } else {
            LoadsAndSavesTheSame(SaveToMemory());
        }
        ASSERT_NE(Find("last"), nullptr);
        EXPECT_EQ(Find("last")->GetID(), c.at);
        ExpectEachLiveObjectItsOwn(Level());
        TearDown(); // the next case starts a game of its own
    }
}

// Objects made after a load take identifiers no live object carries, where the save's counter
// would hand out one: an object the game holds outside the level's layers, that outlives the
// load, or one of a crafted save's identifiers spread so evenly over the whole range that the
// counter keeps the save's and the objects made after walk onto the next one.
TEST_F(SavedGameScriptTest, ObjectsMadeAfterALoadSkipIdentifiersLiveObjectsCarry)
{
    struct Case {
        const char* what;
        bool heldOutside;   // the game holds an object outside the level's layers across the load
        uint32_t spacing;   // a record every so many identifiers over the whole range (0: none)
        uint32_t made;      // how many objects are made after the load
    };
    const Case cases[] = {
        {"an object the game holds outside the layers carries the saved counter", true, 0, 3},
        // The counter halfway into one run between records leaves half its room: it is kept,
        // and the objects made after walk past the end of the run.
        {"a crafted save with a record every 65536 identifiers", false, 65536, 32769},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plaxen::GameObject::ResetObjectIDs();
        Start(false);
        if (c.spacing) {
            for (uint64_t id = c.spacing; id < (uint64_t(1) << 32); id += c.spacing) {
                Plaxen::GameObject::SetNextObjectID(static_cast<uint32_t>(id));
                Ground()->AddGameObject(CORE_NEW Plaxen::GameObject());
            }
            Plaxen::GameObject::SetNextObjectID(c.spacing / 2);
        }
        const uint32_t next = Plaxen::GameObject::GetNextObjectID();
        const std::vector<unsigned char> save = SaveToMemory();
        Core::SmartPtr<Plaxen::GameObject> outside;
        if (c.heldOutside) {
            outside = CORE_NEW Plaxen::GameObject();
            ASSERT_EQ(outside->GetID(), next);
        }
        ASSERT_TRUE(LoadFromMemory(save));
        std::set<uint32_t> live;
        for (unsigned l = 0; l < Level()->GetLayersCount(); ++l) {
            std::vector<Plaxen::GameObject*> objects;
            Level()->GetLayer(l)->GetHeldObjects(objects);
            for (const Plaxen::GameObject* object : objects)
                live.insert(object->GetID());
        }
        if (outside)
            live.insert(outside->GetID());
        std::size_t collisions = 0;
        uint32_t first = 0;
        for (uint32_t i = 0; i < c.made; ++i) {
            Core::SmartPtr<Plaxen::GameObject> made(CORE_NEW Plaxen::GameObject());
            if (i == 0)
                first = made->GetID();
            collisions += live.contains(made->GetID());
        }
        EXPECT_EQ(collisions, 0u) << "objects made after the load carry identifiers live objects carry";
        if (!c.heldOutside) {
            EXPECT_EQ(first, next) << "the game that saved gives this one";
        }
        outside = nullptr;
        TearDown(); // the next case starts a game of its own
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
    const std::string level = R"(
-- the level's script
function Constructor()
  kid = self:GetGameObjectsByName('hero')[1]:Clone(); kid:SetName('kid')
  self:GetLayer('ground'):AddGameObject(kid); kid:SetScript('kid.lua'); kid:RunScript()
  self:AddManagedObject(kid, 'kid')
end
)";
    // A maker's script: it clones the rock as its child and keeps it; `script`, the child's own.
    auto maker = [](const std::string& child, const std::string& script, bool guarded) {
        return "function Constructor()\n" + (guarded ? "  if " + child + " then return end\n" : std::string()) +
               "  local rock = nil\n"
               "  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end\n"
               "  " + child + " = rock:Clone(); " + child + ":SetName('" + child + "'); self:GetLayer():AddGameObject(" +
               child + ")\n" +
               (script.empty() ? "" : "  " + child + ":SetScript('" + script + "'); " + child + ":RunScript()\n") +
               "  self:AddManagedObject(" + child + ", '" + child + "')\n"
               "end\n";
    };
    // The issue's kid script, word for word.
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

// What a script's global names, as an object.
Plaxen::GameObject* ScriptGlobal(LuaScript* script, const char* name)
{
    lua_State* L = script->GetState();
    lua_getglobal(L, name);
    auto* object = dynamic_cast<Plaxen::GameObject*>(ReadObjectPointer(L, -1));
    lua_pop(L, 1);
    return object;
}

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
