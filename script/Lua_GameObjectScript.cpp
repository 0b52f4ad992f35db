// The script interface of GameObject: its method table, which the tables of the derived scene
// objects repeat, and the two methods that carry script values through network messages.
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_TileMap.h"
#include "collision/Collision_Utilities.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "network/Plaxen_Network.h"
#include "physics/Physics_Force.h"
#include "physics/Physics_RigidBody.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// The name a script calls and the member behind it come from one list, so a listed SetName becomes
// {"SetName", &Plaxen::GameObject::ScriptSetName} and the two cannot drift apart.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::GameObject::Script##name},
// BuildSceneObjectTable walks this table from its second record up to the null name. The first
// record is therefore never repeated in a derived class's table, which puts its own
// "ObjectFunction" there, and the null record must stay last or the walk would run past the end.
const LuaMethodEntry<Plaxen::GameObject> GameObjectTable[] = {
    PLAXEN_GAMEOBJECT_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

// A vector argument: one table (read as X, Y), or with two or more arguments two numbers. False
// when there is none.
bool VectorArgument(lua_State* L, bool numbersAllowed, Math::Vector2D& out)
{
    const int n = Count(L);
    // Where numbers are allowed, two arguments are read as X and Y without a look at their types.
    // A table followed by a second argument therefore raises the number error instead of being
    // read as a vector.
    if (n >= 2 && numbersAllowed) {
        out = Math::Vector2D(Number(L, 1), Number(L, 2));
        return true;
    }
    // Reached with a single argument, or with any count when numbers are not allowed. The caller's
    // vector is untouched when this test fails too, so callers must check the result before using
    // it.
    if (n >= 1 && lua_istable(L, 1)) {
        out = ReadVector2D(L, 1);
        return true;
    }
    return false;
}

// The first tile-map filter: a byte, where any negative value means "any".
int ByteFilter(lua_State* L, int index)
{
    const int32_t value = Truncated(L, index);
    // Negative values collapse to -1 before the mask, which would otherwise turn them into an
    // ordinary byte: -5 gives -1, while 300 gives 300 & 0xFF = 44.
    return value < 0 ? -1 : (value & 0xFF);
}

int PushEntries(lua_State* L, const std::vector<uint8_t>& entries)
{
    // The size is only a hint that reserves the array part. An empty list still gives the script
    // an empty table, not nil, so its length can be taken without a test.
    lua_createtable(L, static_cast<int>(entries.size()), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        lua_pushnumber(L, entries[i]);
        // Lua arrays start at 1, so entry 0 goes to slot 1. The number just pushed is on top with
        // the table below it at -2, and lua_rawseti pops the number, leaving the table on top for
        // the next round and for the return.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// A result record as a table, or nil. The conversion leaves values of its own above the
// record's table, so the table is pushed again to be the result.
int PushRecord(int index, lua_State* L)
{
    // A negative index means that no record was pushed. The script gets exactly one value either
    // way, because Lua takes a function's results from the top of the stack.
    if (index < 0)
        lua_pushnil(L);
    else
        lua_pushvalue(L, index);
    return 1;
}

} // namespace

// Gives BuildSceneObjectTable access to the table, which is local to this file. The pointer refers
// to a static array, so it stays valid and nobody frees it.
const LuaMethodEntry<Plaxen::GameObject>* ScriptFramework::GameObjectMethods() { return GameObjectTable; }

LUA_REGISTER_METHODS(Plaxen::GameObject, "GameObject", GameObjectTable)

namespace Plaxen {

// Shared by the script Clone methods of derived classes. Clone makes the copy, its script is
// started if it has one, the game is told of it, and only then does the calling script receive it.
int GameObject::PushScriptedClone(lua_State* L) const
{
    auto* clone = static_cast<GameObject*>(Clone());
    // The copy constructor gave the clone a fresh script when this object's script runs: it runs
    // the code of the script it was copied from, with "self" bound to the clone.
    if (LuaScript* script = clone->m_script) {
        // S is the state of the clone's own script, while L belongs to the caller. The global
        // "self" has to be set in S before LoadFromScript, since code that runs during the load
        // may already use it. lua_setfield pops the pushed object, so S is left balanced.
        lua_State* S = script->GetState();
        clone->PushToLua(S);
        lua_setfield(S, LUA_GLOBALSINDEX, "self");
        script->LoadFromScript(clone->m_sharedScript);
    }
    // Without a current game this step is skipped and the clone is still returned to the script.
    if (Game* game = Game::GetGame())
        game->HoldFreshClone(clone);
    return clone->PushToLua(L);
}

// m_script can be null here, as the test in PushScriptedClone shows for a clone, so the pointer is
// handed on as it is.
int GameObject::ScriptObjectFunction(lua_State* L) { return CallObjectFunction(L, m_script); }

int GameObject::ScriptAddManagedObject(lua_State* L)
{
    // A first argument that is no userdata is ignored quietly. Past this test, a userdata of the
    // wrong class or a name that is neither string nor number raises a script error.
    if (Count(L) < 2 || !IsUserdata(L, 1))
        return 0;
    auto* object = ObjectArg<Core::Object>(L, 1);
    const std::string name = String(L, 2);
    if (object)
        AddManagedObject(object, name);
    return 0;
}

int GameObject::ScriptMount(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    GameObject* object = ObjectArg<GameObject>(L, 1);
    // An object that already has a support is refused, so a script has to unmount it before
    // mounting it elsewhere.
    if (!object || object->IsMounted())
        return 0;
    // A support chain that came back to the object would carry itself forever.
    for (const GameObject* support = this; support; support = support->GetMountSupport())
        if (support == object)
            return 0;
    Mount(object);
    return 0;
}

int GameObject::ScriptGetMount(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t index = Truncated(L, 1);
    // Indices count from 0, unlike Lua's own arrays. The sign test comes before the cast because
    // -1 as unsigned would become a huge index. A negative index or a null mount returns no value.
    GameObject* mount = index >= 0 ? GetMount(static_cast<unsigned>(index)) : nullptr;
    return mount ? PushGameObject(L, mount) : 0;
}

int GameObject::ScriptUnMount(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (GameObject* object = ObjectArg<GameObject>(L, 1))
        UnMount(object);
    return 0;
}

int GameObject::ScriptGetMountsCount(lua_State* L) { return PushNumber(L, GetMountsCount()); }
int GameObject::ScriptIsMounted(lua_State* L) { return PushBoolean(L, IsMounted()); }
// A null support comes back as an explicit nil, so the call yields one value in both cases.
int GameObject::ScriptGetMountSupport(lua_State* L) { return PushObjectOrNil(L, GetMountSupport()); }
int GameObject::ScriptGetLayer(lua_State* L) { return PushLayer(L, GetLayer()); }

int GameObject::ScriptSetName(lua_State* L)
{
    // The setters with one argument share this pattern: called without it they change nothing and
    // raise no error, and further arguments are ignored. A number is accepted as a name, because
    // Lua converts it to a string.
    if (Count(L) >= 1)
        SetName(String(L, 1));
    return 0;
}

int GameObject::ScriptGetName(lua_State* L) { return PushString(L, GetName()); }
int GameObject::ScriptGetID(lua_State* L) { return PushNumber(L, GetID()); }

int GameObject::ScriptSetLifeTime(lua_State* L)
{
    if (Count(L) >= 1)
        SetLifeTime(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetLifeTime(lua_State* L) { return PushNumber(L, GetLifeTime()); }
int GameObject::ScriptGetAge(lua_State* L) { return PushNumber(L, GetAge()); }

int GameObject::ScriptResetAge(lua_State*)
{
    ResetAge();
    return 0;
}

int GameObject::ScriptSetVisible(lua_State* L)
{
    if (Count(L) >= 1)
        SetVisible(Flag(L, 1));
    return 0;
}

int GameObject::ScriptGetVisible(lua_State* L) { return PushBoolean(L, GetVisible()); }

int GameObject::ScriptDestroy(lua_State*)
{
    Destroy();
    return 0;
}

int GameObject::ScriptIsDestroyed(lua_State* L) { return PushBoolean(L, IsDestroyed()); }

int GameObject::ScriptSetPosition(lua_State* L)
{
    Math::Vector2D v;
    // Takes either one table or two numbers. A single number matches neither form and leaves the
    // position as it was.
    if (VectorArgument(L, true, v))
        SetPosition(v);
    return 0;
}

int GameObject::ScriptSetPositionX(lua_State* L)
{
    if (Count(L) >= 1)
        SetPositionX(Number(L, 1));
    return 0;
}

int GameObject::ScriptSetPositionY(lua_State* L)
{
    if (Count(L) >= 1)
        SetPositionY(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetPosition(lua_State* L)
{
    PushPoint2D(L, GetPositionX(), GetPositionY());
    return 1;
}

int GameObject::ScriptGetPositionX(lua_State* L) { return PushNumber(L, GetPositionX()); }
int GameObject::ScriptGetPositionY(lua_State* L) { return PushNumber(L, GetPositionY()); }

int GameObject::ScriptSetOldPosition(lua_State* L)
{
    Math::Vector2D v;
    if (VectorArgument(L, true, v))
        SetOldPosition(v);
    return 0;
}

int GameObject::ScriptSetZOrder(lua_State* L)
{
    if (Count(L) >= 1)
        SetZOrder(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetZOrder(lua_State* L) { return PushNumber(L, GetZOrder()); }

int GameObject::ScriptSetRotationAngle(lua_State* L)
{
    if (Count(L) >= 1)
        SetRotationAngle(Number(L, 1));
    return 0;
}

int GameObject::ScriptSetOldRotationAngle(lua_State* L)
{
    if (Count(L) >= 1)
        SetOldRotationAngle(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetRotationAngle(lua_State* L) { return PushNumber(L, GetRotationAngle()); }

int GameObject::ScriptSetDirection(lua_State* L)
{
    Math::Vector2D v;
    // Only a table is accepted here, unlike in ScriptSetPosition: SetDirection(1, 0) fails the
    // test and the direction stays unchanged. ScriptSetCenter and the velocity setters follow the
    // same rule.
    if (VectorArgument(L, false, v))
        SetDirection(v);
    return 0;
}

int GameObject::ScriptSetDirectionX(lua_State* L)
{
    if (Count(L) >= 1)
        SetDirectionX(Number(L, 1));
    return 0;
}

int GameObject::ScriptSetDirectionY(lua_State* L)
{
    if (Count(L) >= 1)
        SetDirectionY(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetDirection(lua_State* L)
{
    PushVector2D(L, GetDirection());
    return 1;
}

int GameObject::ScriptGetDirectionX(lua_State* L) { return PushNumber(L, GetDirectionX()); }
int GameObject::ScriptGetDirectionY(lua_State* L) { return PushNumber(L, GetDirectionY()); }

int GameObject::ScriptSetScale(lua_State* L)
{
    // The scale is the opposite case: it takes two numbers and no table. One table alone is a
    // count of 1 and is ignored, as is a single number meant for both axes.
    if (Count(L) >= 2)
        SetScale(Number(L, 1), Number(L, 2));
    return 0;
}

int GameObject::ScriptSetScaleX(lua_State* L)
{
    if (Count(L) >= 1)
        SetScaleX(Number(L, 1));
    return 0;
}

int GameObject::ScriptSetScaleY(lua_State* L)
{
    if (Count(L) >= 1)
        SetScaleY(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetScale(lua_State* L)
{
    PushVector2D(L, GetScaleX(), GetScaleY());
    return 1;
}

int GameObject::ScriptGetScaleX(lua_State* L) { return PushNumber(L, GetScaleX()); }
int GameObject::ScriptGetScaleY(lua_State* L) { return PushNumber(L, GetScaleY()); }

int GameObject::ScriptSetCenter(lua_State* L)
{
    Math::Vector2D v;
    if (VectorArgument(L, false, v))
        SetCenter(v);
    return 0;
}

int GameObject::ScriptSetCenterX(lua_State* L)
{
    if (Count(L) >= 1)
        SetCenterX(Number(L, 1));
    return 0;
}

int GameObject::ScriptSetCenterY(lua_State* L)
{
    if (Count(L) >= 1)
        SetCenterY(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetCenter(lua_State* L)
{
    PushPoint2D(L, GetCenterX(), GetCenterY());
    return 1;
}

int GameObject::ScriptGetCenterX(lua_State* L) { return PushNumber(L, GetCenterX()); }
int GameObject::ScriptGetCenterY(lua_State* L) { return PushNumber(L, GetCenterY()); }

int GameObject::ScriptSetModulationColor(lua_State* L)
{
    // Anything but a table is ignored quietly, while the setters for a single channel raise an
    // error for a value that is no number.
    if (Count(L) >= 1 && lua_istable(L, 1))
        SetModulationColor(ReadColor(L, 1));
    return 0;
}

int GameObject::ScriptSetModulationR(lua_State* L)
{
    if (Count(L) >= 1)
        SetModulationR(Number(L, 1));
    return 0;
}

int GameObject::ScriptSetModulationG(lua_State* L)
{
    if (Count(L) >= 1)
        SetModulationG(Number(L, 1));
    return 0;
}

int GameObject::ScriptSetModulationB(lua_State* L)
{
    if (Count(L) >= 1)
        SetModulationB(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetModulationColor(lua_State* L)
{
    PushColor(L, GetModulationColor());
    return 1;
}

int GameObject::ScriptGetModulationR(lua_State* L) { return PushNumber(L, GetModulationR()); }
int GameObject::ScriptGetModulationG(lua_State* L) { return PushNumber(L, GetModulationG()); }
int GameObject::ScriptGetModulationB(lua_State* L) { return PushNumber(L, GetModulationB()); }

int GameObject::ScriptSetOpacity(lua_State* L)
{
    if (Count(L) >= 1)
        SetOpacity(Number(L, 1));
    return 0;
}

int GameObject::ScriptGetOpacity(lua_State* L) { return PushNumber(L, GetOpacity()); }

int GameObject::ScriptAddCollision(lua_State* L)
{
    if (Count(L) < 2 || !IsUserdata(L, 1))
        return 0;
    // Only the low eight bits of the layer are kept, so 256 becomes 0 and -1 becomes 255. Negative
    // numbers have no special meaning here, in contrast to ByteFilter.
    const auto layer = static_cast<unsigned char>(Truncated(L, 2) & 0xFF);
    if (auto* object = ObjectArg<Collision2D::DynamicObject>(L, 1))
        AddCollision(object, layer);
    return 0;
}

int GameObject::ScriptRemoveCollision(lua_State*)
{
    RemoveCollision();
    return 0;
}

int GameObject::ScriptObjectInCollision(lua_State* L) { return PushBoolean(L, ObjectInCollision()); }

int GameObject::ScriptGetCollisionId(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(GetCollisionId()));
    return 1;
}

int GameObject::ScriptGetCollisionObject(lua_State* L) { return PushDynamicObject(L, GetCollisionObject()); }
int GameObject::ScriptGetTileMapCollisionObject(lua_State* L) { return PushObjectOrNil(L, GetTileMapCollisionObject()); }

int GameObject::ScriptAddPhysicalProperties(lua_State* L)
{
    if (Count(L) < 2)
        return 0;
    // The method number is read first, so a bad one raises its error before the mass argument is
    // looked at.
    const int method = Truncated(L, 2);
    auto* mass = ObjectArg<Physics2D::MassProperties>(L, 1);
    // ObjectArg gives null for nil or any value that is no userdata. The && then answers false
    // without dereferencing it, so from two arguments on the script always gets a boolean unless
    // an error is raised.
    return PushBoolean(L, mass && AddPhysicalProperties(*mass, method));
}

int GameObject::ScriptRemovePhysicalProperties(lua_State* L) { return PushBoolean(L, RemovePhysicalProperties()); }

int GameObject::ScriptSetMassProperties(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (auto* mass = ObjectArg<Physics2D::MassProperties>(L, 1))
        SetMassProperties(*mass);
    return 0;
}

int GameObject::ScriptGetMassProperties(lua_State* L)
{
    // The record lives only for this call, so the script has to receive a copy of it and not a
    // reference. Changing that copy does not reach the object; ScriptSetMassProperties is the way
    // back.
    Physics2D::MassProperties mass;
    GetMassProperties(mass);
    return PushMassPropertiesCopy(L, mass);
}

int GameObject::ScriptGetCenterOfMass(lua_State* L)
{
    Math::Vector2D center;
    // Failure returns no value instead of a point at zero, which a script could not tell from a
    // real centre. ScriptGetVelocity and ScriptGetVelocityDirection do the same.
    if (!GetCenterOfMass(center))
        return 0;
    PushPoint2D(L, center.x, center.y);
    return 1;
}

int GameObject::ScriptSetVelocity(lua_State* L)
{
    Math::Vector2D v;
    // Without a table there is no result at all, which a script sees as nil. False means that the
    // vector was read but SetVelocity reported failure.
    if (!VectorArgument(L, false, v))
        return 0;
    return PushBoolean(L, SetVelocity(v));
}

int GameObject::ScriptGetVelocity(lua_State* L)
{
    Math::Vector2D v;
    if (!GetVelocity(v))
        return 0;
    PushVector2D(L, v);
    return 1;
}

int GameObject::ScriptSetAngularVelocity(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, SetAngularVelocity(Number(L, 1)));
}

int GameObject::ScriptGetAngularVelocity(lua_State* L)
{
    float velocity = 0.0f;
    // The two scalar getters, this one and ScriptGetSpeed, report 0 on failure where the vector
    // getters return nothing. The variable is set again so that a value written before the failure
    // cannot leak out.
    if (!GetAngularVelocity(velocity))
        velocity = 0.0f;
    return PushNumber(L, velocity);
}

int GameObject::ScriptSetSpeed(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, SetSpeed(Number(L, 1)));
}

int GameObject::ScriptGetSpeed(lua_State* L)
{
    float speed = 0.0f;
    if (!GetSpeed(speed))
        speed = 0.0f;
    return PushNumber(L, speed);
}

int GameObject::ScriptSetVelocityDirection(lua_State* L)
{
    Math::Vector2D v;
    if (!VectorArgument(L, false, v))
        return 0;
    return PushBoolean(L, SetVelocityDirection(v));
}

int GameObject::ScriptGetVelocityDirection(lua_State* L)
{
    Math::Vector2D v;
    if (!GetVelocityDirection(v))
        return 0;
    PushVector2D(L, v);
    return 1;
}

int GameObject::ScriptAddForce(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    auto* force = ObjectArg<Physics2D::Force>(L, 1);
    // A null force answers false before a SmartPtr is built, so AddForce never receives an empty
    // pointer from a script.
    return PushBoolean(L, force && AddForce(Core::SmartPtr<Physics2D::Force>(force)));
}

int GameObject::ScriptRemoveForce(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, RemoveForce(Truncated(L, 1)));
}

int GameObject::ScriptRemoveAllForces(lua_State*)
{
    RemoveAllForces();
    return 0;
}

int GameObject::ScriptGetPhysicsId(lua_State* L) { return PushNumber(L, GetPhysicsId()); }
int GameObject::ScriptGetNetworkKeyboard(lua_State* L) { return PushObjectOrNil(L, GetNetworkKeyboard()); }
int GameObject::ScriptGetNetworkMouse(lua_State* L) { return PushObjectOrNil(L, GetNetworkMouse()); }
// A null owner gives no value at all, whereas the two getters above push nil. The difference shows
// where results are counted or passed straight on as the last arguments of another call.
int GameObject::ScriptGetNetworkOwner(lua_State* L) { return PushObjectOrNothing(L, GetNetworkOwner()); }

int GameObject::ScriptChangeNetworkOwner(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    // BuildSceneObjectTable leaves GameObject's record for this method out, so a derived class
    // offers it only if its own records list it.
    auto* player = ObjectArg<VekPlayer>(L, 1);
    return PushBoolean(L, player && ChangeNetworkOwner(player));
}

int GameObject::ScriptGetNumberOfCollidedSprites(lua_State* L)
{
    // The flag may be left out: lua_toboolean reads a missing argument as false, so no count check
    // is needed.
    return PushNumber(L, GetCollisionInfo().GetNumberOfCollidedSprites(Flag(L, 1)));
}

int GameObject::ScriptGetNumberOfCollidedCircles(lua_State* L)
{
    return PushNumber(L, GetCollisionInfo().GetNumberOfCollidedCircles());
}

int GameObject::ScriptGetNumberOfCollidedLineSegments(lua_State* L)
{
    return PushNumber(L, GetCollisionInfo().GetNumberOfCollidedLineSegments());
}

int GameObject::ScriptGetNumberOfCollidedTileMaps(lua_State* L)
{
    return PushNumber(L, GetCollisionInfo().GetNumberOfCollidedTileMaps());
}

int GameObject::ScriptGetCollidedSprite(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t index = Truncated(L, 1);
    // Only the index is required, and a missing second argument counts as false. A null sprite
    // returns no value, which lets a script loop until it gets nil.
    return PushObjectOrNothing(L, GetCollisionInfo().GetCollidedSprite(index, Flag(L, 2)));
}

int GameObject::ScriptGetCollidedTileMap(lua_State*) { return 0; }

int GameObject::ScriptIsCollidedWithSprite(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // The name is read before the collision data is fetched, so an argument that is neither string
    // nor number raises its error first.
    const std::string name = String(L, 1);
    return PushBoolean(L, GetCollisionInfo().IsCollidedWithSprite(name, Flag(L, 2)));
}

int GameObject::ScriptIsCollidedWithSpriteLineSegment(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, GetCollisionInfo().IsCollidedWithSpriteLineSegment(Truncated(L, 1)));
}

int GameObject::ScriptIsCollidedWithSpriteCircle(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, GetCollisionInfo().IsCollidedWithSpriteCircle(Truncated(L, 1)));
}

int GameObject::ScriptIsCollidedWithLineSegment(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, GetCollisionInfo().IsCollidedWithLineSegment(Truncated(L, 1)));
}

int GameObject::ScriptIsCollidedWithCircle(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, GetCollisionInfo().IsCollidedWithCircle(Truncated(L, 1)));
}

int GameObject::ScriptIsCollidedWithTileMap(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, GetCollisionInfo().IsCollidedWithTileMap(String(L, 1)));
}

int GameObject::ScriptIsMyLineSegmentCollided(lua_State* L)
{
    const int n = Count(L);
    if (n < 1)
        return 0;
    const CollisionInfo info = GetCollisionInfo();
    const int32_t id = Truncated(L, 1);
    // The number of arguments picks the overload, not their values. An explicit nil in second
    // place still counts as an argument and selects the form with two ids.
    return PushBoolean(L, n >= 2 ? info.IsMyLineSegmentCollided(id, Truncated(L, 2)) : info.IsMyLineSegmentCollided(id));
}

int GameObject::ScriptIsMyCircleCollided(lua_State* L)
{
    const int n = Count(L);
    if (n < 1)
        return 0;
    const CollisionInfo info = GetCollisionInfo();
    const int32_t id = Truncated(L, 1);
    // Chosen by argument count, as for the line segments above.
    return PushBoolean(L, n >= 2 ? info.IsMyCircleCollided(id, Truncated(L, 2)) : info.IsMyCircleCollided(id));
}

int GameObject::ScriptGetTileMapNewEntries_UsingBoundingRectangle(lua_State* L)
{
    if (Count(L) < 6)
        return 0;
    std::vector<uint8_t> entries;
    // The script passes six values while the C++ call takes seven: `entries` is the output and
    // sits before the last one, so script argument 6 lands after it. Each value is read by its
    // fixed stack index, so the order in which C++ evaluates the arguments does not change what
    // they receive.
    GetCollisionInfo().GetTileMapNewEntries_UsingBoundingRectangle(ByteFilter(L, 1), Truncated(L, 2), Truncated(L, 3),
                                                                   Truncated(L, 4), Truncated(L, 5), entries,
                                                                   Truncated(L, 6));
    return PushEntries(L, entries);
}

int GameObject::ScriptGetTileMapStaticEntries_UsingBoundingRectangle(lua_State* L)
{
    if (Count(L) < 6)
        return 0;
    std::vector<uint8_t> entries;
    GetCollisionInfo().GetTileMapStaticEntries_UsingBoundingRectangle(ByteFilter(L, 1), Truncated(L, 2),
                                                                      Truncated(L, 3), Truncated(L, 4),
                                                                      Truncated(L, 5), entries, Truncated(L, 6));
    return PushEntries(L, entries);
}

int GameObject::ScriptGetTileMapNewEntries_UsingHotSpot(lua_State* L)
{
    // This query needs one argument more than the other three, and a call with six returns nothing
    // instead of an empty table.
    if (Count(L) < 7)
        return 0;
    std::vector<uint8_t> entries;
    GetCollisionInfo().GetTileMapNewEntries_UsingHotSpot(ByteFilter(L, 1), Truncated(L, 2), Truncated(L, 3),
                                                         Truncated(L, 4), Truncated(L, 5), Truncated(L, 6), entries,
                                                         Truncated(L, 7));
    return PushEntries(L, entries);
}

int GameObject::ScriptGetTileMapStaticEntries_UsingHotSpot(lua_State* L)
{
    if (Count(L) < 6)
        return 0;
    std::vector<uint8_t> entries;
    // Argument 1 goes through ByteFilter in all four entry queries, so any negative number there
    // keeps its meaning of "any". The other arguments are passed on with their sign and full
    // range.
    GetCollisionInfo().GetTileMapStaticEntries_UsingHotSpot(ByteFilter(L, 1), Truncated(L, 2), Truncated(L, 3),
                                                            Truncated(L, 4), Truncated(L, 5), entries,
                                                            Truncated(L, 6));
    return PushEntries(L, entries);
}

int GameObject::ScriptGetCollidedCircleData(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t index = Truncated(L, 1);
    // The inner push runs first and returns the stack index of the table it made, or a negative
    // number for none. PushRecord needs that index because the table need not be on top. A derived
    // class has the four data queries only if its table is built with collision data or its own
    // records list them.
    return PushRecord(Collision2D::PushCIR_C(L, GetCollisionInfo().GetCollidedCircleData(index)), L);
}

int GameObject::ScriptGetCollidedLineSegmentData(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t index = Truncated(L, 1);
    return PushRecord(Collision2D::PushLNS_C(L, GetCollisionInfo().GetCollidedLineSegmentData(index)), L);
}

int GameObject::ScriptGetCollidedTileMapData(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t index = Truncated(L, 1);
    return PushRecord(Collision2D::PushTMAP_C(L, GetCollisionInfo().GetCollidedTileMapData(index)), L);
}

int GameObject::ScriptGetCollidedSpriteData(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t index = Truncated(L, 1);
    const CollisionInfo info = GetCollisionInfo();
    // The flag decides which kind of record comes back, so a script must read the fields that
    // match the flag it passed. Left out, it counts as false and gives the rectangle.
    if (Flag(L, 2))
        return PushRecord(Collision2D::PushDGEO_C(L, info.GetCollidedGeometryData(index)), L);
    return PushRecord(Collision2D::PushBRECT_C(L, info.GetCollidedRectangleData(index)), L);
}

int GameObject::ScriptSetScript(lua_State* L)
{
    if (Count(L) >= 1)
        SetScript(String(L, 1));
    return 0;
}

int GameObject::ScriptRunScript(lua_State*)
{
    RunScript();
    return 0;
}

int GameObject::ScriptSaveNetworkData(lua_State* L)
{
    // m_networkFile is null when there is no message to write to, and the call then does nothing.
    // A script can therefore call this at any time without an error, but its values are dropped.
    if (!m_networkFile || Count(L) < 1)
        return 0;
    // Writing starts at stack index 1, the first value the script passed.
    WriteScriptValues(L, *m_networkFile, 1);
    return 0;
}

int GameObject::ScriptLoadNetworkData(lua_State* L)
{
    if (!m_networkFile)
        return 0;
    // The count returned here becomes the number of results the script receives, so it has to
    // match the number of values ReadScriptValues leaves on the stack. Values should be read back
    // in the order in which ScriptSaveNetworkData wrote them.
    return ReadScriptValues(L, *m_networkFile);
}

} // namespace Plaxen
