// Clones of particle systems that scripts make in a running game.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <list>
#include <string>

#include "framework/Plaxen_Layer.h"
#include "particles/Plaxen_ParticleEmitter.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "script/Lua_ScriptEngine.h"
#include "tests/framework/ObjectsTestSupport.h"

namespace {

class ParticleCloneTest : public ObjectsTest::GameFixture {};

// A clone a script makes that no layer takes is the game's: it lives on while the level runs,
// for the script to add later, and past the level's end while a script names it; once none
// does, it goes with the next level's end. So does a clone of an emitter no system took; one a
// system took is the system's.
TEST_F(ParticleCloneTest, ACloneNoLayerTookLivesWhileAScriptNamesIt)
{
    StartGame([](uint32_t) {
        auto* level = CORE_NEW Plaxen::Level();
        auto* layer = CORE_NEW Plaxen::Layer(0.0f);
        level->AddLayer(layer);
        auto* system = CORE_NEW Plaxen::ParticleSystem();
        system->SetName("sparks");
        system->SetEmitter(CORE_NEW Plaxen::PointEmitter(Math::Vector2D(0.0f, 0.0f), 0.0f, 90.0f));
        layer->AddGameObject(system);
        return level;
    });
    game->Frame();
    lua_State* L = GetGlobalLuaState();
    std::list<Plaxen::GameObject*> found;
    Plaxen::GameObject::FindObjectsByName("sparks", found);
    ASSERT_EQ(found.size(), 1u);
    found.front()->PushToLua(L);
    lua_setglobal(L, "ps");
    ASSERT_EQ(luaL_dostring(L, "spare = ps:Clone(); spareEmitter = ps:GetEmitter():Clone()\n"
                               "held = ps:GetEmitter():Clone(); ps:SetEmitter(held)"),
              0)
        << lua_tostring(L, -1);
    auto state = [L](const char* name) {
        lua_getglobal(L, name);
        Core::Base* object = nullptr;
        const Core::LuaObjectState state = Core::ReadObjectFromLua(L, -1, object);
        lua_pop(L, 1);
        return state;
    };
    game->Frame();
    game->Frame();
    for (const char* name : {"spare", "spareEmitter", "held"})
        EXPECT_EQ(state(name), Core::LuaObjectState::Live) << name;
    lua_getglobal(L, "held");
    Core::Base* held = nullptr;
    Core::ReadObjectFromLua(L, -1, held);
    lua_pop(L, 1);
    EXPECT_EQ(static_cast<Plaxen::ParticleSystem*>(found.front())->GetEmitter().Get(), held);
    game->RestartLevel();
    game->Frame();
    EXPECT_EQ(state("held"), Core::LuaObjectState::Destroyed);
    for (const char* name : {"spare", "spareEmitter"})
        EXPECT_EQ(state(name), Core::LuaObjectState::Live) << name;
    ASSERT_EQ(luaL_dostring(L, "watch = setmetatable({spare, spareEmitter}, {__mode = 'v'})\n"
                               "spare = nil; spareEmitter = nil"),
              0);
    game->RestartLevel();
    game->Frame();
    // The collector has taken the scripts' last names of them, or they name gone objects.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(luaL_dostring(L, ("w = watch[" + std::to_string(i) + "]").c_str()), 0);
        EXPECT_NE(state("w"), Core::LuaObjectState::Live) << i;
    }
}

} // namespace
