// The script interface of the layer: the "Layer" table.
#include <list>

#include "collision/Collision_Layer.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// Each name of the layer's list yields its script string and its member pointer, so an entry
// GetZOrder needs a method ScriptGetZOrder. The macro is undefined right after the table, which
// leaves its name free for other tables.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::Layer::Script##name},
const LuaMethodEntry<Plaxen::Layer> LayerTable[] = {
    PLAXEN_LAYER_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

// The z-collision value of a script number: truncated toward zero, low byte kept.
unsigned char ZByte(lua_State* L, int index) { return static_cast<unsigned char>(Truncated(L, index) & 0xFF); }

} // namespace

LUA_REGISTER_METHODS(Plaxen::Layer, "Layer", LayerTable)

namespace Plaxen {

int Layer::ScriptSetName(lua_State* L)
{
    if (Count(L) >= 1)
        SetName(String(L, 1));
    return 0;
}

int Layer::ScriptGetName(lua_State* L) { return PushString(L, GetName()); }

int Layer::ScriptSetZOrder(lua_State* L)
{
    if (Count(L) >= 1)
        SetZOrder(ScriptFramework::Number(L, 1));
    return 0;
}

int Layer::ScriptGetZOrder(lua_State* L) { return PushNumber(L, GetZOrder()); }

int Layer::ScriptSetScale(lua_State* L)
{
    // Both factors are needed; a single number is ignored and not applied to both axes.
    if (Count(L) >= 2)
        SetScale(ScriptFramework::Number(L, 1), ScriptFramework::Number(L, 2));
    return 0;
}

int Layer::ScriptGetScale(lua_State* L)
{
    // GetScale answers through its two reference arguments, and the pair then goes to the script
    // as one vector value.
    float x = 0.0f, y = 0.0f;
    GetScale(x, y);
    PushVector2D(L, x, y);
    return 1;
}

int Layer::ScriptSetRotation(lua_State* L)
{
    if (Count(L) >= 1)
        SetRotation(ScriptFramework::Number(L, 1));
    return 0;
}

int Layer::ScriptGetRotation(lua_State* L) { return PushNumber(L, GetRotation()); }
int Layer::ScriptGetIndex(lua_State* L) { return PushNumber(L, GetIndex()); }
int Layer::ScriptGetLayerCollision(lua_State* L) { return PushObjectOrNothing(L, GetCollisionLayer()); }

int Layer::ScriptAddGameObject(lua_State* L)
{
    const int n = Count(L);
    if (n < 1 || !IsUserdata(L, 1))
        return 0;
    auto* object = ObjectArg<GameObject>(L, 1);
    if (!object)
        return 0;
    // The count is tested before the argument is read, so a call with the object alone adds it as
    // not networked and with a null third argument. To pass the third argument, a script has to
    // give the flag as well.
    const bool networked = n >= 2 && Flag(L, 2);
    AddGameObject(object, networked, n >= 3 ? ObjectArg<Core::Object>(L, 3) : nullptr);
    return 0;
}

// Takes the name of a prototype where ScriptAddGameObject takes an object, and hands the object
// that results back to the script. The second argument is optional and goes on as null when
// absent.
int Layer::ScriptAddNetworkGameObject(lua_State* L)
{
    const int n = Count(L);
    if (n < 1)
        return 0;
    const std::string prototype = String(L, 1);
    return PushObjectOrNothing(L, AddNetworkGameObject(prototype, n >= 2 ? ObjectArg<Core::Object>(L, 2) : nullptr));
}

int Layer::ScriptRemoveGameObject(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (auto* object = ObjectArg<GameObject>(L, 1))
        RemoveGameObject(object);
    return 0;
}

int Layer::ScriptAddCollisionData(lua_State* L)
{
    const int n = Count(L);
    // The first three arguments are required, the first as a table. The fourth, the user id, falls
    // back to 0.
    if (n < 3 || !lua_istable(L, 1))
        return 0;
    const Math::Point2D a = ReadPoint2D(L, 1);
    const int userId = n >= 4 ? Truncated(L, 4) : 0;
    // The type of the second argument picks the overload: a number goes on as a number, a table as
    // a second point, and with anything else nothing is added. With 16, 300 and 7 after the first
    // point, the number is 16, the z value is 300 & 0xFF = 44 and the user id is 7.
    if (lua_type(L, 2) == LUA_TNUMBER)
        AddCollisionData(a, ScriptFramework::Number(L, 2), ZByte(L, 3), userId);
    else if (lua_istable(L, 2))
        AddCollisionData(a, ReadPoint2D(L, 2), ZByte(L, 3), userId);
    return 0;
}

int Layer::ScriptReadInformation_StaticCollision(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // A script names a file of the collisions folder; nothing outside it.
    const std::string name = String(L, 1);
    // The check comes before the path is built, so a rejected name never reaches the reader.
    if (!PAL::IsBareFileName(name))
        return 0;
    ReadInformation_StaticCollision(Game::GetDirectory() + "\\Resources\\Layers Collisions\\" + Core::String(name));
    return 0;
}

int Layer::ScriptSetCollisionProperties(lua_State* L)
{
    if (Count(L) < 3 || !lua_istable(L, 1))
        return 0;
    const Math::Vector2D origin = ReadVector2D(L, 1);
    const int32_t width = Truncated(L, 2);
    // The last value is fixed at 100, so a script cannot choose it; a fourth script argument would
    // be ignored.
    SetCollisionProperties(origin, width, Truncated(L, 3), 100);
    return 0;
}

int Layer::ScriptGetCollisionId(lua_State* L) { return PushNumber(L, GetCollisionId()); }

int Layer::ScriptGetGameObjects(lua_State* L)
{
    std::list<GameObject*> objects;
    GetGameObjects(objects);
    // An empty layer gives an empty table, not nil, so scripts can loop over the result directly.
    lua_createtable(L, static_cast<int>(objects.size()), 0);
    int key = 1;
    for (GameObject* object : objects) {
        object->PushToLua(L);
        // Pops the object just pushed, which brings the table back to the top for the next round.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int Layer::ScriptGetGameObjectsCount(lua_State* L) { return PushNumber(L, GetGameObjectsCount()); }

int Layer::ScriptSetVisibleCollisionData(lua_State* L)
{
    if (Count(L) >= 1)
        SetVisibleCollisionData(Flag(L, 1));
    return 0;
}

int Layer::ScriptGetVisibleCollisionData(lua_State* L) { return PushBoolean(L, GetVisibleCollisionData()); }

int Layer::ScriptSetCollisionDataColor(lua_State* L)
{
    // Anything but a table as the first argument leaves the colour unchanged.
    if (Count(L) >= 1 && lua_istable(L, 1))
        SetCollisionDataColor(ReadColor(L, Count(L)));
    return 0;
}

int Layer::ScriptGetCollisionDataColor(lua_State* L)
{
    PushColor(L, GetCollisionDataColor());
    return 1;
}

int Layer::ScriptSetVisibleLayerPartition(lua_State* L)
{
    if (Count(L) >= 1)
        SetVisibleLayerPartition(Flag(L, 1));
    return 0;
}

int Layer::ScriptGetVisibleLayerPartition(lua_State* L) { return PushBoolean(L, GetVisibleLayerPartition()); }

int Layer::ScriptSetLayerPartitionColor(lua_State* L)
{
    // Same test as for the collision data colour, but the two colours are set independently.
    if (Count(L) >= 1 && lua_istable(L, 1))
        SetLayerPartitionColor(ReadColor(L, Count(L)));
    return 0;
}

int Layer::ScriptGetLayerPartitionColor(lua_State* L)
{
    // The colour goes to the script as a single value, hence the result count of 1.
    PushColor(L, GetLayerPartitionColor());
    return 1;
}

} // namespace Plaxen
