// Clones a script makes and lets go of as a saved game loads: what it drops goes with it, and the
// loaded game, refused saves among the loads or not, saves back what it read.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "SavedGameScriptFixture.h"

using namespace ObjectsTest;

namespace {

// The agent keeps a clone of the hero riding on it; its Load hook makes clones it drops at once:
// one added to the layer and destroyed, one mounted and taken off, one of the buddy destroyed
// without ever being added. `SOURCE` names what the first two are cloned from: the rock the hook
// looks for in its layer, or the buddy.
const char* const BuddyScript = R"(
function Constructor()
  local hero = nil
  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'hero' then hero = o end end
  if hero then
    buddy = hero:Clone(); buddy:SetName('buddy')
    self:GetLayer():AddGameObject(buddy)
    self:Mount(buddy); self:AddManagedObject(buddy, 'buddy')
  end
end
function Load()
  local rock = nil
  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end
  rock = SOURCE
  if rock then
    local echo = rock:Clone(); echo:SetName('echo'); self:GetLayer():AddGameObject(echo); echo:Destroy()
    local tmp = rock:Clone(); tmp:SetName('tmp'); self:Mount(tmp); self:UnMount(tmp)
  end
  local b = buddy:Clone(); b:SetName('ghost'); b:Destroy()
end
)";

std::size_t Named(const char* name)
{
    std::list<Plaxen::GameObject*> found;
    Plaxen::GameObject::FindObjectsByName(name, found);
    return found.size();
}

// Each load's dropped clones go: the save over five loads leaves nothing behind (the leak check
// of a sanitized run) and saves back the same bytes each time, and each of 150 copies of it, cut
// short, is refused, after which the save loads and saves back what its first load did.
TEST_F(SavedGameScriptTest, ClonesALoadHookDropsAtOnceGoAndTheGameSavesBackWhatItRead)
{
    for (const char* source : {"rock", "buddy"}) {
        SCOPED_TRACE(std::string("the hook's clones made from the ") + source);
        Start(false);
        std::string script = BuddyScript;
        script.replace(script.find("SOURCE"), 6, source);
        WriteScript("agent.lua", script);
        AddScripted("agent", "agent.lua");
        ASSERT_NE(Find("buddy"), nullptr);
        game->Frame();
        game->Frame();
        const std::vector<unsigned char> save = SaveToMemory();
        // The clone the hook keeps nowhere but does not destroy ("tmp") lives on in the loaded
        // game, so its saves count one more object made than the save read.
        std::vector<unsigned char> first;
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("load " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            EXPECT_EQ(Named("buddy"), 1u);
            const std::vector<unsigned char> again = SaveToMemory();
            if (round == 0)
                first = again;
            EXPECT_TRUE(again == first) << "a load followed by a save gives other bytes than the first load";
            game->Frame();
            EXPECT_EQ(Named("ghost") + Named("echo"), 0u);
        }
        int differ = 0;
        for (int i = 1; i <= 150; ++i) {
            const std::size_t cut = save.size() * static_cast<std::size_t>(i) / 151;
            const std::vector<unsigned char> damaged(save.begin(), save.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(LoadFromMemory(damaged));
            game->Frame();
            ASSERT_TRUE(LoadFromMemory(save));
            game->Frame();
            ASSERT_TRUE(LoadFromMemory(save));
            if (SaveToMemory() != first)
                ++differ;
        }
        EXPECT_EQ(differ, 0) << "of 150 rounds, the good save saved back other bytes";
        TearDown(); // the next case starts a game of its own
    }
}

// A clone a script makes and destroys before any layer or list took it goes at the next frame,
// as one its layer let go of does; one the script keeps to add later, or only mounts, lives on
// until the level ends.
TEST_F(SavedGameScriptTest, AScriptsCloneDestroyedBeforeAnythingTookItGoesAtTheNextFrame)
{
    Start(false);
    WriteScript("level.lua", R"(
made = {}
function Update(dt)
  local hero = self:GetGameObjectsByName('hero')[1]
  local c = hero:Clone(); c:SetName('passing'); c:Destroy()
  made[#made + 1] = c
  frames = (frames or 0) + 1
  if frames == 1 then spare = hero:Clone(); spare:SetName('spare'); rider = hero:Clone(); hero:Mount(rider) end
  if frames == 3 then self:GetLayer('ground'):AddGameObject(spare) end
end
)");
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    for (int i = 0; i < 5; ++i)
        game->Frame();
    lua_State* L = Level()->GetScript()->GetState();
    lua_getglobal(L, "made");
    ASSERT_EQ(lua_objlen(L, -1), 5u);
    // The clone of the last frame waits for the next.
    for (int i = 1; i <= 5; ++i) {
        lua_rawgeti(L, -1, i);
        Core::Base* object = nullptr;
        EXPECT_EQ(Core::ReadObjectFromLua(L, -1, object),
                  i < 5 ? Core::LuaObjectState::Destroyed : Core::LuaObjectState::Live)
            << "the clone made in frame " << i;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    Plaxen::GameObject* spare = ScriptGlobal(Level()->GetScript(), "spare");
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->GetLayer(), Ground());
    EXPECT_FALSE(spare->IsDestroyed());
    Plaxen::GameObject* rider = ScriptGlobal(Level()->GetScript(), "rider");
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->GetMountSupport(), Find("hero"));
}

} // namespace

namespace {

// A clone only mounted, destroyed, goes at the next frame off its support, which moves on without
// it; a clone of a clone outlives its destroyed source. At the level's end a clone the game keeps
// in its list lives on, and so does one a game-wide script still names, for the next level to
// take without the old level's collision object; one only the ended level's scripts named goes,
// as does a scripted clone only its own script names.
TEST_F(SavedGameScriptTest, AScriptsCloneGoesOffItsSupportAndLivesPastItsLevelWhileAScriptNamesIt)
{
    Start(false);
    const std::size_t mounts = Find("hero")->GetMountsCount();
    WriteScript("level.lua", R"(
function Constructor()
  mine = self:GetGameObjectsByName('hero')[1]:Clone(); watch[1] = mine
  agents = {self:GetGameObjectsByName('agent')[1]:Clone()}; agents[1]:RunScript(); watch[2] = agents[1]
end
)");
    WriteScript("agent.lua", "function Constructor() end");
    lua_State* L = GetGlobalLuaState();
    auto* agent = CORE_NEW Plaxen::Sprite(L); // as a script makes one: its script runs
    agent->SetName("agent");
    agent->SetScript("agent.lua");
    Ground()->AddGameObject(agent);
    agent->RunScript();
    Find("hero")->PushToLua(L);
    lua_setglobal(L, "hero");
    game->PushToLua(L);
    lua_setglobal(L, "g");
    ASSERT_EQ(luaL_dostring(L, R"(
watch = setmetatable({}, {__mode = 'v'})
rider = hero:Clone(); hero:Mount(rider)
a = hero:Clone(); b = a:Clone(); a:Destroy(); a:Destroy()
keep = hero:Clone(); g:AddManagedObject(keep, 'keep')
carried = hero:Clone(); carried:SetName('carried')
)"),
              0)
        << lua_tostring(L, -1);
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    game->Frame();
    ASSERT_EQ(luaL_dostring(L, "rider:Destroy()"), 0);
    game->Frame();
    auto state = [L](const char* name) {
        lua_getglobal(L, name);
        Core::Base* object = nullptr;
        const Core::LuaObjectState state = Core::ReadObjectFromLua(L, -1, object);
        lua_pop(L, 1);
        return state;
    };
    EXPECT_EQ(state("rider"), Core::LuaObjectState::Destroyed);
    EXPECT_EQ(Find("hero")->GetMountsCount(), mounts);
    ASSERT_EQ(luaL_dostring(L, "hero:SetPosition(300, 200); hero:SetRotationAngle(30)"), 0);
    EXPECT_EQ(state("a"), Core::LuaObjectState::Destroyed);
    EXPECT_EQ(state("b"), Core::LuaObjectState::Live);
    ASSERT_EQ(luaL_dostring(L, "w1 = watch[1]; w2 = watch[2]"), 0);
    EXPECT_EQ(state("w1"), Core::LuaObjectState::Live);
    EXPECT_EQ(state("w2"), Core::LuaObjectState::Live);
    ASSERT_EQ(luaL_dostring(L, "w1 = nil; w2 = nil"), 0);
    game->RestartLevel();
    game->Frame();
    EXPECT_EQ(state("keep"), Core::LuaObjectState::Live);
    ASSERT_EQ(state("carried"), Core::LuaObjectState::Live);
    for (const char* watched : {"w1 = watch[1]", "w1 = watch[2]"}) {
        ASSERT_EQ(luaL_dostring(L, watched), 0);
        EXPECT_NE(state("w1"), Core::LuaObjectState::Live) << watched;
    }
    Find("hero")->PushToLua(L);
    lua_setglobal(L, "hero");
    ASSERT_EQ(luaL_dostring(L, "hero:GetLayer():AddGameObject(carried)"), 0) << lua_tostring(L, -1);
    game->Frame();
    ASSERT_NE(Find("carried"), nullptr);
    ExpectEachLiveObjectItsOwn(Level());
    ExpectBodiesOfTheirOwn();
}

} // namespace
