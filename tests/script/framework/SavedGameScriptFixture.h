#pragma once
// The saved-game script tests' running game: scripts written into the game's folder, objects as
// scripts make them, and what every load leaves live.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "framework/SavedGameFixture.h"
#include "script/Lua_ScriptEngine.h"

namespace ObjectsTest {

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

// The level's script that clones the game's hero as the kid, adds it to the layer, runs the kid's
// script and keeps the kid as its managed object.
inline const char* const KidLevelScript = R"(
-- the level's script
function Constructor()
  kid = self:GetGameObjectsByName('hero')[1]:Clone(); kid:SetName('kid')
  self:GetLayer('ground'):AddGameObject(kid); kid:SetScript('kid.lua'); kid:RunScript()
  self:AddManagedObject(kid, 'kid')
end
)";

// A maker's script: its constructor finds the rock in its layer, clones it as its child, adds it
// to the layer and keeps it; `script`, the child's own script run on it; guarded, it returns when
// it already holds its child.
inline std::string MakerScript(const std::string& child, const std::string& script, bool guarded)
{
    return "function Constructor()\n" + (guarded ? "  if " + child + " then return end\n" : std::string()) +
           "  local rock = nil\n"
           "  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end\n"
           "  " + child + " = rock:Clone(); " + child + ":SetName('" + child + "'); self:GetLayer():AddGameObject(" +
           child + ")\n" +
           (script.empty() ? "" : "  " + child + ":SetScript('" + script + "'); " + child + ":RunScript()\n") +
           "  self:AddManagedObject(" + child + ", '" + child + "')\n"
           "end\n";
}

// What a script's global names, as an object.
inline Plaxen::GameObject* ScriptGlobal(LuaScript* script, const char* name)
{
    lua_State* L = script->GetState();
    lua_getglobal(L, name);
    auto* object = dynamic_cast<Plaxen::GameObject*>(ReadObjectPointer(L, -1));
    lua_pop(L, 1);
    return object;
}

// Every live object of the level carrying that name.
inline std::size_t LiveNamed(Plaxen::Level* level, const std::string& name)
{
    std::list<Plaxen::GameObject*> live;
    level->GetGameObjects(live);
    return static_cast<std::size_t>(
        std::ranges::count_if(live, [&name](const Plaxen::GameObject* o) { return o->GetName() == name; }));
}

// What a load leaves live: no two objects share an identifier, a collision object or a body,
// and none is on its way out or gone.
inline void ExpectEachLiveObjectItsOwn(Plaxen::Level* level)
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

} // namespace ObjectsTest
