// The network classes' script interfaces: their method tables and methods.
#include "network/Plaxen_Network.h"

#include <optional>

#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

namespace {

// A number argument, or a string that reads as one.
bool IsNumberArgument(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

// The id a number argument names; nothing for one no id can be (negative, NaN, past 32 bits).
std::optional<uint32_t> NumberId(lua_State* L, int index)
{
    const lua_Number n = lua_tonumber(L, index);
    // The cast drops the fraction, so -0.5 gives 0 and 7.9 gives 7. Testing the range first
    // matters because converting a double that does not fit in 32 bits is undefined. NaN fails
    // both comparisons and so yields nothing.
    if (n > -1.0 && n < 4294967296.0)
        return static_cast<uint32_t>(n);
    return std::nullopt;
}

template <class T>
T* ReadArgument(lua_State* L, int index)
{
    return CheckObjectArgument<T>(L, index);
}

// Gives scripts nil for a missing object, so a failed lookup can be tested with a plain if. Either
// way the result is the number of values pushed, which a script method returns to Lua.
int PushOrNil(lua_State* L, Core::Base* object)
{
    if (object)
        return object->PushToLua(L);
    lua_pushnil(L);
    return 1;
}

int PushText(lua_State* L, const Core::String& text)
{
    // The length is passed explicitly, so text with zero bytes in it reaches the script whole.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}

std::string ReadText(lua_State* L, int index)
{
    std::size_t length = 0;
    // Raises a Lua error when the argument is neither a string nor a number, so control does not
    // come back here. A number is turned into a string in place on the stack, which is why callers
    // test for a number before they call this.
    const char* text = luaL_checklstring(L, index, &length);
    return std::string(text, length);
}

} // namespace

// ---- Script interfaces -------------------------------------------------------------------------

const LuaMethodEntry<VekPlayer> VekPlayer::ScriptMethods[] = {
    {"GetName", &VekPlayer::ScriptGetName},
    {"IsLocal", &VekPlayer::ScriptIsLocal},
    {"IsHost", &VekPlayer::ScriptIsHost},
    {"GetID", &VekPlayer::ScriptGetID},
    {"GetPingTime", &VekPlayer::ScriptGetPingTime},
    {nullptr, nullptr},
};

int VekPlayer::ScriptGetName(lua_State* L) { return PushText(L, m_name); }
int VekPlayer::ScriptIsLocal(lua_State* L) { return PushBool(L, m_local); }
int VekPlayer::ScriptIsHost(lua_State* L) { return PushBool(L, m_host); }
int VekPlayer::ScriptGetID(lua_State* L) { return PushNumber(L, m_number); }
int VekPlayer::ScriptGetPingTime(lua_State* L) { return PushNumber(L, m_pingTime); }

// Each name is what a script calls, paired with the method that serves it. The null pair marks the
// end of the table and must stay last.
const LuaMethodEntry<VekGroup> VekGroup::ScriptMethods[] = {
    {"GetName", &VekGroup::ScriptGetName},
    {"GetID", &VekGroup::ScriptGetID},
    {"GetOwner", &VekGroup::ScriptGetOwner},
    {"AddPlayer", &VekGroup::ScriptAddPlayer},
    {"RemovePlayer", &VekGroup::ScriptRemovePlayer},
    {"QueryPlayer", &VekGroup::ScriptQueryPlayer},
    {"GetSize", &VekGroup::ScriptGetSize},
    {nullptr, nullptr},
};

int VekGroup::ScriptGetName(lua_State* L) { return PushText(L, m_name); }
int VekGroup::ScriptGetID(lua_State* L) { return PushNumber(L, m_number); }
int VekGroup::ScriptGetOwner(lua_State* L) { return PushOrNil(L, m_owner.Get()); }
int VekGroup::ScriptGetSize(lua_State* L) { return PushNumber(L, static_cast<double>(m_members.size())); }

int VekGroup::ScriptAddPlayer(lua_State* L)
{
    // Returning 0 means no result at all, which a script reads as nil. False is kept for a call
    // that was well formed but refused by AddPlayer.
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TUSERDATA)
        return 0;
    return PushBool(L, AddPlayer(ReadArgument<VekPlayer>(L, 1)));
}

int VekGroup::ScriptRemovePlayer(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    // Numbers are tried first, and a string that reads as one counts too: "12" removes the player
    // with id 12, not a player named "12". A number that can be no id, such as -3, gives false
    // without a search.
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushBool(L, id && RemovePlayer(*id));
    }
    return PushBool(L, RemovePlayer(ReadText(L, 1)));
}

// Chooses between id and name as ScriptRemovePlayer does, and returns nil when nobody matches.
int VekGroup::ScriptQueryPlayer(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushOrNil(L, id ? FindPlayer(*id) : nullptr);
    }
    return PushOrNil(L, FindPlayerByName(ReadText(L, 1)));
}

const LuaMethodEntry<VekBroadcast> VekBroadcast::ScriptMethods[] = {
    {"GetNetworkID", &VekBroadcast::ScriptGetNetworkID},
    {"GetHostName", &VekBroadcast::ScriptGetHostName},
    {"GetSessionMaxPlayers", &VekBroadcast::ScriptGetSessionMaxPlayers},
    {"GetSessionPlayersNumber", &VekBroadcast::ScriptGetSessionPlayersNumber},
    {"IsPasswordProtected", &VekBroadcast::ScriptIsPasswordProtected},
    {nullptr, nullptr},
};

// The script receives its own heap copy, which DeleteOwnedObject is there to delete, so it can
// keep the value after this broadcast is gone. Later changes to this object do not show in that
// copy.
int VekBroadcast::PushToLua(lua_State* L)
{
    return Core::PushOwnedObjectToLua(L, CORE_NEW VekBroadcast(*this), "VekBroadcast",
                                      &Core::DeleteOwnedObject<VekBroadcast>);
}

int VekBroadcast::ScriptGetNetworkID(lua_State* L) { return PushText(L, m_gameId); }
int VekBroadcast::ScriptGetHostName(lua_State* L) { return PushText(L, m_sessionName); }
int VekBroadcast::ScriptGetSessionMaxPlayers(lua_State* L) { return PushNumber(L, m_maxPlayers); }
int VekBroadcast::ScriptGetSessionPlayersNumber(lua_State* L) { return PushNumber(L, m_currentPlayers); }
int VekBroadcast::ScriptIsPasswordProtected(lua_State* L) { return PushBool(L, m_passwordProtected); }

const LuaMethodEntry<VekNet> VekNet::ScriptMethods[] = {
    {"AddBaseNetObject", &VekNet::ScriptAddBaseNetObject},
    {"RemoveNetObjectsControlledBy", &VekNet::ScriptRemoveNetObjectsControlledBy},
    {"CreateGroup", &VekNet::ScriptCreateGroup},
    {"DestroyGroup", &VekNet::ScriptDestroyGroup},
    {"SendTextMessage", &VekNet::ScriptSendTextMessage},
    {"SendTextMessageToPlayer", &VekNet::ScriptSendTextMessageToPlayer},
    {"SendDataMessage", &VekNet::ScriptSendDataMessage},
    {"SendDataMessageToPlayer", &VekNet::ScriptSendDataMessageToPlayer},
    {"QueryPlayer", &VekNet::ScriptQueryPlayer},
    {"QueryGroup", &VekNet::ScriptQueryGroup},
    {"GetSessionPlayers", &VekNet::ScriptGetSessionPlayers},
    {"GetSessionPlayersNumber", &VekNet::ScriptGetSessionPlayersNumber},
    {"GetLocalPlayer", &VekNet::ScriptGetLocalPlayer},
    {"GetBroadcastTimeOut", &VekNet::ScriptGetBroadcastTimeOut},
    {nullptr, nullptr},
};

int VekNet::ScriptAddBaseNetObject(lua_State* L)
{
    if (lua_gettop(L) < 2)
        return 0;
    // The object is read before the name, so when both arguments are wrong it is the first one
    // that is reported.
    Core::Object* object = ReadArgument<Core::Object>(L, 1);
    return PushBool(L, AddBaseNetObject(object, ReadText(L, 2)));
}

int VekNet::ScriptRemoveNetObjectsControlledBy(lua_State* L)
{
    // A missing argument or one that is not userdata is ignored without an error, and the script
    // gets no result in any case.
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TUSERDATA)
        RemoveNetObjectsControlledBy(ReadArgument<VekPlayer>(L, 1));
    return 0;
}

int VekNet::ScriptCreateGroup(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TUSERDATA)
        return 0;
    return PushBool(L, CreateGroup(ReadArgument<VekGroup>(L, 1)));
}

int VekNet::ScriptDestroyGroup(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TUSERDATA)
        return 0;
    return PushBool(L, DestroyGroup(ReadArgument<VekGroup>(L, 1)));
}

int VekNet::ScriptSendTextMessage(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 2)
        return 0;
    const bool reliable = lua_toboolean(L, 1) != 0;
    const std::string text = ReadText(L, 2);
    // The third argument changes its meaning with the count. With four, it is a group and the
    // fourth is the flag; with three, it is the flag itself. So (true, "hi", true) sends without
    // naming a group, and (true, "hi") does the same with the flag false.
    if (count >= 4)
        return PushBool(L, SendTextMessage(reliable, text, ReadArgument<VekGroup>(L, 3), lua_toboolean(L, 4) != 0));
    return PushBool(L, SendTextMessage(reliable, text, count >= 3 && lua_toboolean(L, 3) != 0));
}

int VekNet::ScriptSendTextMessageToPlayer(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 3)
        return 0;
    const bool reliable = lua_toboolean(L, 1) != 0;
    const std::string text = ReadText(L, 2);
    // The player comes third here and is required, while the flag is optional and false when left
    // out.
    return PushBool(L, SendTextMessageToPlayer(reliable, text, ReadArgument<VekPlayer>(L, 3),
                                               count >= 4 && lua_toboolean(L, 4) != 0));
}

int VekNet::ScriptSendDataMessage(lua_State*) { return 0; }

int VekNet::ScriptSendDataMessageToPlayer(lua_State*) { return 0; }

int VekNet::ScriptQueryPlayer(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushOrNil(L, id ? FindPlayer(*id) : nullptr);
    }
    return PushOrNil(L, FindPlayerByName(ReadText(L, 1)));
}

int VekNet::ScriptQueryGroup(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 1)
        return 0;
    // The owner is read before the first argument is examined, so a bad second argument is
    // reported whichever way the group is named. Without one, the search gets a null owner.
    VekPlayer* owner = count >= 2 ? ReadArgument<VekPlayer>(L, 2) : nullptr;
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushOrNil(L, id ? FindGroup(*id, owner) : nullptr);
    }
    return PushOrNil(L, FindGroupByName(ReadText(L, 1), owner));
}

int VekNet::ScriptGetSessionPlayers(lua_State* L)
{
    // The list is held by smart pointers for the whole call, so the players stay alive while they
    // are being pushed.
    const std::vector<Core::SmartPtr<VekPlayer>> players = GetSessionPlayers();
    if (players.empty()) {
        // An empty session gives nil, not an empty table, so scripts must test the result before
        // looping over it.
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, static_cast<int>(players.size()), 0);
    int index = 1;
    for (const auto& player : players) {
        player->PushToLua(L);
        // Lua arrays start at 1. The player just pushed is on top and the table is below it at -2;
        // storing the player also pops it, leaving the table on top for the next round and as the
        // single result.
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

int VekNet::ScriptGetSessionPlayersNumber(lua_State* L)
{
    return PushNumber(L, static_cast<double>(GetSessionPlayersNumber()));
}

int VekNet::ScriptGetLocalPlayer(lua_State* L) { return PushOrNil(L, m_localPlayer.Get()); }

int VekNet::ScriptGetBroadcastTimeOut(lua_State* L) { return PushNumber(L, m_broadcastTimeOut); }

} // namespace Plaxen

// These stand outside the namespace, so the class names are written in full. The name given for
// VekBroadcast is the same text that its PushToLua passes, and the two must stay equal for pushed
// copies to find their methods.
LUA_REGISTER_METHODS(Plaxen::VekPlayer, "VekPlayer", Plaxen::VekPlayer::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::VekGroup, "VekGroup", Plaxen::VekGroup::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::VekNet, "VekNet", Plaxen::VekNet::ScriptMethods)

LUA_REGISTER_METHODS(Plaxen::VekBroadcast, "VekBroadcast", Plaxen::VekBroadcast::ScriptMethods)
