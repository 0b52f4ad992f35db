// The network classes as scripts see them.
#include <gtest/gtest.h>

#include "NetworkTestSupport.h"
#include "network/Plaxen_Network.h"
#include "script/Lua_ScriptEngine.h"

namespace {

class NetworkScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitScriptEngine();
        L = GetGlobalLuaState();
    }
    void TearDown() override { ShutdownScriptEngine(); }

    // Runs a chunk with `net` (and `group`, `player`) as globals; its results stay on the stack.
    int Run(const char* code)
    {
        const int before = lua_gettop(L);
        EXPECT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        return lua_gettop(L) - before;
    }
    void SetGlobal(const char* name, Core::Base* object)
    {
        object->PushToLua(L);
        lua_setglobal(L, name);
    }

    lua_State* L = nullptr;
};

TEST_F(NetworkScript, PlayersGroupsAndTheNetworkObject)
{
    Plaxen::VekNet net;
    SetGlobal("net", &net);
    // No session: no players, no local player, the default time-out.
    ASSERT_EQ(Run("return net:GetSessionPlayers(), net:GetLocalPlayer(), net:GetSessionPlayersNumber(),"
                  " net:GetBroadcastTimeOut()"),
              4);
    EXPECT_TRUE(lua_isnil(L, -4));
    EXPECT_TRUE(lua_isnil(L, -3));
    EXPECT_EQ(lua_tonumber(L, -2), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(lua_tonumber(L, -1)), 0.5f);
    lua_settop(L, 0);

    // Everybody's group is found by number or by name; a digit string is a number.
    ASSERT_EQ(Run("local g = net:QueryGroup('1') return g:GetName(), g:GetID(), g:GetOwner(), "
                  "net:QueryGroup('All_Players'):GetID()"),
              4);
    EXPECT_STREQ(lua_tostring(L, -4), "All_Players");
    EXPECT_EQ(lua_tonumber(L, -3), 1.0);
    EXPECT_TRUE(lua_isnil(L, -2));
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_settop(L, 0);

    // A group's members through its methods.
    Plaxen::VekGroup group("Team", nullptr);
    Core::SmartPtr<Plaxen::VekPlayer> ann(CORE_NEW Plaxen::VekPlayer("Ann", true, false, Network::SocketAddress()));
    Core::SmartPtr<Plaxen::VekPlayer> twelve(CORE_NEW Plaxen::VekPlayer("12", false, false, Network::SocketAddress()));
    ann->SetID(12);
    twelve->SetID(3);
    SetGlobal("group", &group);
    SetGlobal("ann", ann.Get());
    SetGlobal("twelve", twelve.Get());
    EXPECT_EQ(Run("return group:AddPlayer()"), 0); // needs a player
    ASSERT_EQ(Run("return group:AddPlayer(ann), group:AddPlayer(twelve), group:AddPlayer(ann), group:GetSize()"), 4);
    EXPECT_TRUE(lua_toboolean(L, -4));
    EXPECT_TRUE(lua_toboolean(L, -3));
    EXPECT_FALSE(lua_toboolean(L, -2));
    EXPECT_EQ(lua_tonumber(L, -1), 2.0);
    lua_settop(L, 0);
    ASSERT_EQ(Run("return group:QueryPlayer('12'):GetName(), group:QueryPlayer(12):IsLocal(), "
                  "group:QueryPlayer('Ann'):GetID(), group:RemovePlayer('12'), group:GetSize()"),
              5);
    EXPECT_STREQ(lua_tostring(L, -5), "Ann"); // "12" reads as the number 12
    EXPECT_TRUE(lua_toboolean(L, -4));
    EXPECT_EQ(lua_tonumber(L, -3), 12.0);
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_settop(L, 0);

    // A number no id can be names nobody: 2^32 + 12 does not wrap round to Ann's 12.
    ASSERT_EQ(Run("return group:QueryPlayer(2 ^ 32 + 12), group:QueryPlayer(-1), group:QueryPlayer(0 / 0), "
                  "net:QueryPlayer(-12), net:QueryGroup(2 ^ 32 + 1), group:RemovePlayer(2 ^ 32 + 12), "
                  "group:GetSize()"),
              7);
    for (int i = -7; i <= -3; ++i)
        EXPECT_TRUE(lua_isnil(L, i)) << i;
    EXPECT_TRUE(lua_isboolean(L, -2) && !lua_toboolean(L, -2));
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_settop(L, 0);

    // Sends need a session; four values take the third as the group even with a nil fourth.
    ASSERT_EQ(Run("return net:SendTextMessage(true, 'hi'), net:SendTextMessage(true, 'hi', group, nil), "
                  "net:SendDataMessage(true, 1)"),
              2);
    EXPECT_FALSE(lua_toboolean(L, -1));
    EXPECT_FALSE(lua_toboolean(L, -2));
    lua_settop(L, 0);
    EXPECT_EQ(Run("return net:SendTextMessage(true)"), 0);
}

TEST_F(NetworkScript, AFoundSessionIsACopyOfItsOwn)
{
    Plaxen::VekBroadcast found;
    unsigned char record[64] = {};
    const uint32_t maxPlayers = 6, players = 2, nameLength = 5;
    std::memcpy(record + 16, &maxPlayers, 4);
    std::memcpy(record + 20, &players, 4);
    record[24] = 1;
    std::memcpy(record + 25, &nameLength, 4);
    std::memcpy(record + 29, "Room\0Game", 10);
    ASSERT_TRUE(found.ReadRecord(record, 39));
    SetGlobal("found", &found);
    ASSERT_EQ(Run("return found:GetHostName(), found:GetNetworkID(), found:GetSessionMaxPlayers(), "
                  "found:GetSessionPlayersNumber(), found:IsPasswordProtected()"),
              5);
    EXPECT_STREQ(lua_tostring(L, -5), "Room");
    EXPECT_STREQ(lua_tostring(L, -4), "Game");
    EXPECT_EQ(lua_tonumber(L, -3), 6.0);
    EXPECT_EQ(lua_tonumber(L, -2), 2.0);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_settop(L, 0);
    // The copy the script holds is freed by its collector (the leak check sees to the rest).
    lua_pushnil(L);
    lua_setglobal(L, "found");
    lua_gc(L, LUA_GCCOLLECT, 0);
}

} // namespace
