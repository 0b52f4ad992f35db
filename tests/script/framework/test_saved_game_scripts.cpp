// Saved games of objects whose scripts rename, remove and add objects while the game is written
// or read: a save never crashes, and what the engine writes loads and saves the same again.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <set>
#include <string>

#include "SavedGameScriptFixture.h"

using namespace ObjectsTest;

namespace {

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

} // namespace
