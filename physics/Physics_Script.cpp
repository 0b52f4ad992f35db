// The script interface of the physics classes: method tables, script-side constructors and
// the pushes of mass properties.
#include <climits>
#include <new>

#include "physics/Physics_Engine.h"
#include "script/Lua_ScriptEngine.h"

using namespace Physics2D;

namespace {

// Counts the stack values without looking at their kinds, so an explicit nil counts too. Most
// callers with too few values return 0 results instead of raising a Lua error, and the script sees
// nil.
bool Needs(lua_State* L, int count) { return lua_gettop(L) >= count; }

// luaL_checknumber raises a Lua error for a value that is neither a number nor a string that
// converts to one, and then does not return. Callers read their values through this before they
// change any state.
float Number(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// Ids and indices arrive as numbers; one that no unsigned holds names nothing.
unsigned Unsigned(lua_State* L, int index)
{
    // The range test has to come before the cast, because converting an out-of-range floating
    // value to unsigned is undefined in C++. A fraction is cut off: 2.7 gives 2, while -1 and NaN
    // fail the test and give UINT_MAX.
    lua_Number n = luaL_checknumber(L, index);
    return n >= 0 && n <= static_cast<lua_Number>(UINT_MAX) ? static_cast<unsigned>(n) : UINT_MAX;
}

int PushBoolean(lua_State* L, bool value)
{
    // Scripts get the number 1 or 0, not a Lua boolean. In Lua 0 counts as true, so a script has
    // to compare the answer with a number instead of testing it directly.
    lua_pushnumber(L, value ? 1 : 0);
    return 1;
}

// The 1 returned here and in the other pushes tells Lua how many of the topmost stack values are
// results.
int PushNumber(lua_State* L, float value)
{
    lua_pushnumber(L, value);
    return 1;
}

// Answers nothing for no object.
int PushObject(lua_State* L, Core::Base* object) { return object ? object->PushToLua(L) : 0; }

int PushMatrixTable(lua_State* L, const Math::Matrix3x3& m)
{
    // The nine entries are copied in the order of the matrix's own index operator. Scripts
    // therefore hold a snapshot: writing to the table they get does not change the body's matrix.
    float rowMajor[9];
    for (int i = 0; i < 9; ++i)
        rowMajor[i] = m[i];
    PushMatrix(L, rowMajor);
    return 1;
}

// Vectors cross as value tables; an out table gets its fields written.
void WriteVectorFields(lua_State* L, int index, const Math::Vector2D& v)
{
    // lua_setfield pops the value it stores, so each pair leaves the stack height as it was. The
    // index must count from the bottom of the stack (callers pass 2), since a negative one would
    // point elsewhere once the number is pushed.
    lua_pushnumber(L, v.x);
    lua_setfield(L, index, "X");
    lua_pushnumber(L, v.y);
    lua_setfield(L, index, "Y");
}

// T stands only in the result type and cannot be deduced, so each call names it. Callers that
// dereference the result test it for null first; several others hand the pointer straight on to
// the engine or the force.
template <class T>
T* Argument(lua_State* L, int index)
{
    return CheckObjectArgument<T>(L, index);
}

} // namespace

// Mass properties.

int PushMassProperties(lua_State* L, MassProperties* properties)
{
    // The name given here has to match the one the method table is registered under at the end of
    // the file. No deleter is passed, so the record stays the caller's to keep alive.
    return Core::PushObjectToLua(L, properties, "MassProperties");
}

// Builds an empty record and then assigns to it, instead of using the copy constructor, which
// recomputes both inverses. Assignment carries all five values over, so the script sees the
// inverses exactly as the source holds them.
int PushMassPropertiesCopy(lua_State* L, const MassProperties& properties)
{
    // The copy belongs to the script: Lua frees it with its userdata.
    auto* copy = CORE_NEW MassProperties();
    *copy = properties;
    // The deleter travels with the pointer and is instantiated for the same type that was
    // allocated above; the two must change together.
    return Core::PushOwnedObjectToLua(L, copy, "MassProperties", &Core::DeleteOwnedObject<MassProperties>);
}

MassProperties::MassProperties(lua_State* L)
{
    // All three values or none: a script that passes only mass and inertia, say 2 and 5, gets the
    // zero record and not one with mass 2.
    if (lua_gettop(L) <= 2)
        return;
    // lua_tonumber answers 0 for a value that does not convert and raises nothing, unlike Number.
    // A mass that cannot be read therefore becomes 0, which stands for an immovable body.
    SetMass(static_cast<float>(lua_tonumber(L, 1)));
    SetInertia(static_cast<float>(lua_tonumber(L, 2)));
    SetCenterOfMass(ReadVector2D(L, 3));
}

int MassProperties::PushToLua(lua_State* L) { return PushMassProperties(L, this); }

// A call without a value leaves the record alone. A value that is not a number raises before
// SetMass is reached, so the old mass stays in that case as well.
int MassProperties::ScriptSetMass(lua_State* L)
{
    if (Needs(L, 1))
        SetMass(Number(L, 1));
    return 0;
}

int MassProperties::ScriptGetMass(lua_State* L) { return PushNumber(L, mass); }
// Reads the stored inverse and divides nothing, so a mass of 0 needs no special case here.
int MassProperties::ScriptGetInverseMass(lua_State* L) { return PushNumber(L, inverseMass); }

int MassProperties::ScriptSetInertia(lua_State* L)
{
    if (Needs(L, 1))
        SetInertia(Number(L, 1));
    return 0;
}

int MassProperties::ScriptGetInertia(lua_State* L) { return PushNumber(L, inertia); }
int MassProperties::ScriptGetInverseInertia(lua_State* L) { return PushNumber(L, inverseInertia); }

int MassProperties::ScriptSetCenterOfMass(lua_State* L)
{
    if (Needs(L, 1))
        SetCenterOfMass(ReadVector2D(L, 1));
    return 0;
}

// This centre is in the body's own frame. The method of the same name on RigidBody answers the
// world position instead.
int MassProperties::ScriptGetCenterOfMass(lua_State* L)
{
    PushPoint2D(L, centerOfMass.x, centerOfMass.y);
    return 1;
}

// Rigid body.

int RigidBody::ScriptSetMassProperties(lua_State* L)
{
    if (!Needs(L, 1))
        return 0;
    // The values are copied into the body, so later changes to the script's record do not reach it
    // until the script sets them again. An argument that yields no record leaves the body as it
    // was.
    if (MassProperties* properties = Argument<MassProperties>(L, 1))
        SetMassProperties(*properties);
    return 0;
}

// Hands out a copy that the script owns. Calling SetMass on the result leaves the body's mass
// unchanged; the script has to pass the record back through SetMassProperties.
int RigidBody::ScriptGetMassProperties(lua_State* L) { return PushMassPropertiesCopy(L, massProperties); }

int RigidBody::ScriptSetVelocity(lua_State* L)
{
    // A value that is not a table is ignored without an error. A table goes through SetVelocity
    // and not straight into the field, because the integrator's state must receive the same
    // velocity.
    if (Needs(L, 1) && lua_istable(L, 1))
        SetVelocity(ReadVector2D(L, 1));
    return 0;
}

int RigidBody::ScriptGetVelocity(lua_State* L)
{
    PushVector2D(L, velocity);
    return 1;
}

int RigidBody::ScriptSetAngularVelocity(lua_State* L)
{
    // The script's value is in degrees per second, while the field behind it holds radians per
    // second; SetAngularVelocity stands between the two.
    if (Needs(L, 1))
        SetAngularVelocity(Number(L, 1));
    return 0;
}

// Asks the getter and not the field, which is in radians per second and would not match what the
// script's setter takes.
int RigidBody::ScriptGetAngularVelocity(lua_State* L) { return PushNumber(L, GetAngularVelocity()); }

int RigidBody::ScriptSetPosition(lua_State* L)
{
    // Placing a body this way calls neither the moved nor the corrected callback, so its owner is
    // not told. Anything but a table is ignored.
    if (Needs(L, 1) && lua_istable(L, 1))
        SetPosition(ReadPoint2D(L, 1));
    return 0;
}

int RigidBody::ScriptGetPosition(lua_State* L)
{
    PushPoint2D(L, position.x, position.y);
    return 1;
}

// Takes degrees, and like ScriptSetPosition it calls no callback.
int RigidBody::ScriptSetOrientation(lua_State* L)
{
    if (Needs(L, 1))
        SetOrientation(Number(L, 1));
    return 0;
}

// Goes through GetOrientation because the field holds radians while scripts set degrees.
int RigidBody::ScriptGetOrientation(lua_State* L) { return PushNumber(L, GetOrientation()); }
int RigidBody::ScriptGetMatrix(lua_State* L) { return PushMatrixTable(L, worldMatrix); }
int RigidBody::ScriptGetRotationMatrix(lua_State* L) { return PushMatrixTable(L, rotationMatrix); }
int RigidBody::ScriptGetInverseMatrix(lua_State* L) { return PushMatrixTable(L, inverseWorldMatrix); }

// Answers the stored world position of the centre, without computing it again from the pose or the
// mass properties.
int RigidBody::ScriptGetCenterOfMass(lua_State* L)
{
    PushPoint2D(L, worldCenterOfMass.x, worldCenterOfMass.y);
    return 1;
}

int RigidBody::ScriptSetData(lua_State*) { return 0; }
int RigidBody::ScriptGetData(lua_State*) { return 0; }

int RigidBody::ScriptAddForce(lua_State* L)
{
    if (!Needs(L, 1))
        return 0;
    // An argument that yields no force ends the call with no result, so the script gets nil
    // instead of an index.
    Force* force = Argument<Force>(L, 1);
    if (!force)
        return 0;
    // The answer is the index that RemoveForce expects. It crosses as a float, which holds whole
    // numbers exactly up to 16777216.
    return PushNumber(L, static_cast<float>(AddForce(force)));
}

int RigidBody::ScriptRemoveForce(lua_State* L)
{
    if (!Needs(L, 1))
        return 0;
    // An index outside the unsigned range turns into UINT_MAX in Unsigned and is passed on like
    // any other; the script learns the outcome as 1 or 0.
    return PushBoolean(L, RemoveForce(Unsigned(L, 1)));
}

int RigidBody::ScriptRemoveAllForces(lua_State* L) { return PushBoolean(L, RemoveAllForces()); }

// Engine.

int PhysicsEngine::ScriptAddRigidBody(lua_State* L)
{
    if (Needs(L, 1))
        AddRigidBody(Argument<RigidBody>(L, 1));
    return 0;
}

int PhysicsEngine::ScriptCloneRigidBody(lua_State*) { return 0; }

int PhysicsEngine::ScriptRemoveRigidBody(lua_State* L)
{
    // Bodies are removed by id, whereas joints and contacts are removed by passing the object
    // itself.
    if (Needs(L, 1))
        RemoveRigidBody(Unsigned(L, 1));
    return 0;
}

int PhysicsEngine::ScriptAddJoint(lua_State* L)
{
    if (!Needs(L, 3))
        return 0;
    // One side may name no body, and the engine's static body then takes that side. With ids 1 and
    // -1, the second becomes UINT_MAX and the joint is still added if body 1 exists; with -1 and
    // -1 neither side names a body, and AddJoint is not called.
    unsigned id1 = Unsigned(L, 1), id2 = Unsigned(L, 2);
    Joint* joint = Argument<Joint>(L, 3);
    // A refused joint is never wrapped: the engine's reference would be its last.
    Joint* stored = joint && (Body(id1) || Body(id2)) ? AddJoint(id1, id2, joint) : nullptr;
    return Core::PushObjectToLua(L, stored, "Joint");
}

int PhysicsEngine::ScriptRemoveJoint(lua_State* L)
{
    if (Needs(L, 1))
        RemoveJoint(Argument<Joint>(L, 1));
    return 0;
}

int PhysicsEngine::ScriptAddContact(lua_State* L)
{
    if (!Needs(L, 3))
        return 0;
    unsigned id1 = Unsigned(L, 1), id2 = Unsigned(L, 2);
    Contact* contact = Argument<Contact>(L, 3);
    // The same test as for joints: at least one id must name a body, and it is checked before
    // AddContact so that a refused contact never reaches the engine.
    Contact* stored = contact && (Body(id1) || Body(id2)) ? AddContact(id1, id2, contact) : nullptr;
    return Core::PushObjectToLua(L, stored, "Contact");
}

int PhysicsEngine::ScriptRemoveContact(lua_State* L)
{
    if (Needs(L, 1))
        RemoveContact(Argument<Contact>(L, 1));
    return 0;
}

int PhysicsEngine::ScriptGetRigidBody(lua_State* L)
{
    if (!Needs(L, 1))
        return 0;
    // An id without a body gives no result at all, which a script reads as nil.
    return PushObject(L, Body(Unsigned(L, 1)));
}

int PhysicsEngine::ScriptGetRigidBodyList(lua_State* L)
{
    lua_newtable(L);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Empty slots are skipped but still use up their number. With bodies in slots 0 and 2
        // only, the table has keys 1 and 3, so a script should walk it with pairs, since ipairs
        // would stop after key 1.
        if (!bodies[i])
            continue;
        lua_pushnumber(L, static_cast<lua_Number>(i + 1));
        // lua_settable expects the key below the value and the table below both, at -3, and pops
        // the two. This relies on PushToLua leaving exactly one value on the stack.
        bodies[i]->PushToLua(L);
        lua_settable(L, -3);
    }
    return 1;
}

int PhysicsEngine::ScriptSetMassProperties(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    unsigned id = Unsigned(L, 1);
    MassProperties* properties = Argument<MassProperties>(L, 2);
    // The null test comes first, so the record is dereferenced only when there is one. A missing
    // record and a refusal by the engine both come back as 0.
    return PushBoolean(L, properties && SetMassProperties(id, *properties));
}

int PhysicsEngine::ScriptGetMassProperties(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    unsigned id = Unsigned(L, 1);
    MassProperties* properties = Argument<MassProperties>(L, 2);
    // The script passes in a record for the engine to fill and gets 1 or 0 as the result.
    // RigidBody's own method works the other way and returns a fresh copy.
    return PushBoolean(L, properties && GetMassProperties(id, *properties));
}

int PhysicsEngine::ScriptSetRigidBodyOrientation(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    // Reading the id in its own statement fixes the order of the checks. C++ leaves open which
    // argument of a call is evaluated first, so reading both inside the call could report a bad
    // second value before a bad first one.
    unsigned id = Unsigned(L, 1);
    return PushBoolean(L, SetRigidBodyOrientation(id, Number(L, 2)));
}

int PhysicsEngine::ScriptGetRigidBodyOrientation(lua_State*) { return 0; }

int PhysicsEngine::ScriptSetRigidBodyVelocity(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    unsigned id = Unsigned(L, 1);
    // Anything but a table answers 0 here, while the body's own ScriptSetVelocity gives no result
    // in that case. The id has been read by now, so an id that is not a number raises either way.
    if (!lua_istable(L, 2))
        return PushBoolean(L, false);
    return PushBoolean(L, SetRigidBodyVelocity(id, ReadVector2D(L, 2)));
}

int PhysicsEngine::ScriptGetRigidBodyVelocity(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    Math::Vector2D velocity;
    // The table test runs first, so without a table the id is not even read. The velocity lands in
    // a local and reaches the script's table only on success; after an answer of 0 the table still
    // holds what it held before.
    if (!lua_istable(L, 2) || !GetRigidBodyVelocity(Unsigned(L, 1), velocity))
        return PushBoolean(L, false);
    WriteVectorFields(L, 2, velocity);
    return PushBoolean(L, true);
}

int PhysicsEngine::ScriptSetRigidBodyAngularVelocity(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    unsigned id = Unsigned(L, 1);
    return PushBoolean(L, SetRigidBodyAngularVelocity(id, Number(L, 2)));
}

int PhysicsEngine::ScriptGetRigidBodyAngularVelocity(lua_State*) { return 0; }

int PhysicsEngine::ScriptGetRigidBodyCenterOfMass(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    Math::Vector2D centre;
    // Follows the same pattern as the velocity query: the second argument is a table whose X and Y
    // are written only when the engine has an answer.
    if (!lua_istable(L, 2) || !GetRigidBodyCenterOfMass(Unsigned(L, 1), centre))
        return PushBoolean(L, false);
    WriteVectorFields(L, 2, centre);
    return PushBoolean(L, true);
}

int PhysicsEngine::ScriptAddRigidBodyForce(lua_State*) { return 0; }

int PhysicsEngine::ScriptRemoveRigidBodyForce(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    unsigned id = Unsigned(L, 1);
    // The second value is the index of the force within that body, converted by the same rule as
    // the id.
    return PushBoolean(L, RemoveRigidBodyForce(id, Unsigned(L, 2)));
}

int PhysicsEngine::ScriptRemoveAllRigidBodyForces(lua_State* L)
{
    if (!Needs(L, 2))
        return 0;
    return PushBoolean(L, RemoveAllRigidBodyForces(Unsigned(L, 1)));
}

int PhysicsEngine::ScriptUpdate(lua_State* L)
{
    // No value means that no step is taken, which is not the same as a step of 0. A value that is
    // not a number raises before the engine changes anything.
    if (Needs(L, 1))
        Update(Number(L, 1));
    return 0;
}

int PhysicsEngine::ScriptPostCollisionUpdate(lua_State* L)
{
    if (Needs(L, 1))
        PostCollisionUpdate(Number(L, 1));
    return 0;
}

int PhysicsEngine::ScriptSetContactListUpdate(lua_State*) { return 0; }
int PhysicsEngine::ScriptSetContactListUpdateData(lua_State*) { return 0; }
int PhysicsEngine::ScriptGetContactListUpdateData(lua_State*) { return 0; }

int PhysicsEngine::ScriptReset(lua_State*)
{
    Reset();
    return 0;
}

int PhysicsEngine::ScriptGetPlusInfinity(lua_State* L) { return PushNumber(L, GetPlusInfinity()); }
int PhysicsEngine::ScriptGetMinusInfinity(lua_State* L) { return PushNumber(L, GetMinusInfinity()); }
int PhysicsEngine::ScriptGetSimulationStep(lua_State* L) { return PushNumber(L, GetSimulationStep()); }
int PhysicsEngine::ScriptGetSimulationInverseStep(lua_State* L) { return PushNumber(L, GetSimulationInverseStep()); }

int PhysicsEngine::ScriptSetMaximumSimulationStep(lua_State* L)
{
    if (Needs(L, 1))
        SetMaximumSimulationStep(Number(L, 1));
    return 0;
}

int PhysicsEngine::ScriptGetMaximumSimulationStep(lua_State* L) { return PushNumber(L, GetMaximumSimulationStep()); }

int PhysicsEngine::ScriptSetAccuracy(lua_State* L)
{
    if (Needs(L, 1)) {
        lua_Number n = luaL_checknumber(L, 1);
        // Differs from Unsigned in its fallback: a value that cannot be used becomes 0 here and
        // not UINT_MAX. So 10.9 gives 10, while -3, NaN and anything above UINT_MAX give 0; 0.5
        // passes the test but is cut to 0 as well.
        SetAccuracy(n > 0 && n <= static_cast<lua_Number>(UINT_MAX) ? static_cast<unsigned>(n) : 0u);
    }
    return 0;
}

int PhysicsEngine::ScriptGetAccuracy(lua_State* L) { return PushNumber(L, static_cast<float>(GetAccuracy())); }

int PhysicsEngine::ScriptSetScale(lua_State* L)
{
    if (Needs(L, 1))
        SetScale(Number(L, 1));
    return 0;
}

int PhysicsEngine::ScriptGetScale(lua_State* L) { return PushNumber(L, GetScale()); }
int PhysicsEngine::ScriptGetEpsilon(lua_State* L) { return PushNumber(L, GetEpsilon()); }
// Goes through PushObject, so an engine that holds no static body answers nothing.
int PhysicsEngine::ScriptGetStaticBody(lua_State* L) { return PushObject(L, staticBody.Get()); }

// Joints and contacts.

int Joint::ScriptSetActive(lua_State* L)
{
    // Expects a number, and every value other than 0 switches the joint on. A Lua boolean raises
    // an error, because luaL_checknumber does not convert booleans.
    if (Needs(L, 1))
        SetActive(Number(L, 1) != 0.0f);
    return 0;
}

int Joint::ScriptIsActive(lua_State* L) { return PushBoolean(L, active); }
int Joint::ScriptIsLimit(lua_State* L) { return PushBoolean(L, active); }
// A joint without a first body gives no result; the second side works alike.
int Joint::ScriptGetBody1(lua_State* L) { return PushObject(L, firstBody.Get()); }
int Joint::ScriptGetBody2(lua_State* L) { return PushObject(L, secondBody.Get()); }

// Reads its values without counting them. A second value that is missing or does not convert
// becomes 0.
JointNail::JointNail(lua_State* L)
    : JointNail(ReadPoint2D(L, 1), static_cast<float>(lua_tonumber(L, 2)))
{
}

// Delegating to the default constructor first gives every field its default, so a call with
// unsuitable values still yields a complete hinge.
JointHinge::JointHinge(lua_State* L) : JointHinge()
{
    if (lua_gettop(L) > 2 && lua_istable(L, 1)) {
        // One point from the script serves as the start of both anchors.
        anchorA = anchorB = ReadPoint2D(L, 1);
        angleLimit = static_cast<float>(lua_tonumber(L, 2));
        SetFactor(static_cast<float>(lua_tonumber(L, 3)));
    }
}

int JointHinge::ScriptIsLimit(lua_State* L) { return PushBoolean(L, true); }

JointSpring::JointSpring(lua_State* L) : JointSpring()
{
    // Needs all five values in the order anchor, axis, stiffness, damping, factor. With four of
    // them nothing is taken over, and the spring keeps its defaults throughout.
    if (lua_gettop(L) > 4 && lua_istable(L, 1)) {
        anchorA = anchorB = ReadPoint2D(L, 1);
        worldAxis = ReadVector2D(L, 2);
        stiffness = static_cast<float>(lua_tonumber(L, 3));
        damping = static_cast<float>(lua_tonumber(L, 4));
        SetFactor(static_cast<float>(lua_tonumber(L, 5)));
    }
}

JointSlider::JointSlider(lua_State* L) : JointSlider()
{
    // Axis and factor are taken together or not at all; a first value that is not a table leaves
    // both at their defaults.
    if (lua_gettop(L) > 1 && lua_istable(L, 1)) {
        worldAxis = ReadVector2D(L, 1);
        SetFactor(static_cast<float>(lua_tonumber(L, 2)));
    }
}

JointFixed::JointFixed(lua_State* L) : JointFixed()
{
    if (lua_gettop(L) >= 1)
        SetFactor(static_cast<float>(lua_tonumber(L, 1)));
}

JointAngularMotor::JointAngularMotor(lua_State* L) : JointAngularMotor()
{
    // Speed and maximum come as a pair: a script that passes only a speed gets the default motor.
    if (lua_gettop(L) > 1) {
        speed = static_cast<float>(lua_tonumber(L, 1));
        maximum = static_cast<float>(lua_tonumber(L, 2));
    }
}

int JointAngularMotor::ScriptSetSpeed(lua_State* L)
{
    if (Needs(L, 1))
        speed = Number(L, 1);
    return 0;
}

int JointAngularMotor::ScriptGetSpeed(lua_State* L) { return PushNumber(L, speed); }

int JointAngularMotor::ScriptSetMaximum(lua_State* L)
{
    if (Needs(L, 1))
        maximum = Number(L, 1);
    return 0;
}

int JointAngularMotor::ScriptGetMaximum(lua_State* L) { return PushNumber(L, maximum); }

// The script's values are not read, so a contact made by a script starts out as the default one.
Contact::Contact(lua_State*) : Contact() {}

// Forces.

namespace {

// Scripts pass vectors as tables, so being a table is what tells a vector from a plain number when
// the constructors choose a form.
bool IsDirection(lua_State* L, int index) { return lua_istable(L, index) != 0; }
// Unlike Number this never raises: a missing or unconvertible value reads as 0. The force
// constructors below use it.
float Peek(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

// The kind of a script's ConstantForce follows the count and kinds of its values.
ConstantForce ScriptConstantForce(lua_State* L)
{
    int n = lua_gettop(L);
    // With two values the first one decides: a table selects the vector and number form, anything
    // else the form with two numbers.
    if (n == 2) {
        if (IsDirection(L, 1))
            return ConstantForce(ReadVector2D(L, 1), Peek(L, 2));
        return ConstantForce(Peek(L, 1), Peek(L, 2));
    }
    if (n == 3) {
        // The second value is tested before the first, because two of the three forms start with a
        // vector. Two tables and a number match here; a table and two numbers fall through to the
        // next test; three numbers reach the last return. Testing the first value first would send
        // two tables into the wrong form.
        if (IsDirection(L, 2))
            return ConstantForce(ReadVector2D(L, 1), ReadVector2D(L, 2), Peek(L, 3));
        if (IsDirection(L, 1))
            return ConstantForce(ReadVector2D(L, 1), Peek(L, 2), Peek(L, 3));
        return ConstantForce(Peek(L, 1), Peek(L, 2), Peek(L, 3));
    }
    // From four values on, the first is read as a vector in both forms and only the second decides
    // between them. Values after the fourth are ignored.
    if (n >= 4) {
        if (IsDirection(L, 2))
            return ConstantForce(ReadVector2D(L, 1), ReadVector2D(L, 2), Peek(L, 3), Peek(L, 4));
        return ConstantForce(ReadVector2D(L, 1), Peek(L, 2), Peek(L, 3), Peek(L, 4));
    }
    // Reached with no value or a single one, which is not enough for any of the forms.
    return ConstantForce();
}

// Both arguments of the GravityForce constructor ask this, so direction and strength are either
// both read from the script or both zero.
bool GravityFromScript(lua_State* L) { return lua_gettop(L) > 1 && lua_istable(L, 1); }

} // namespace

Force::Force(lua_State* L)
{
    // Position, vector and time to live are taken only when all three are there; otherwise the
    // members keep their defaults.
    if (lua_gettop(L) <= 2)
        return;
    position = ReadVector2D(L, 1);
    vector = ReadVector2D(L, 2);
    timeToLive = Peek(L, 3);
}

// An initializer list can name only one constructor, while the right one is known only when the
// script's values are counted. The helper therefore builds the force and this one is made from its
// result.
ConstantForce::ConstantForce(lua_State* L) : ConstantForce(ScriptConstantForce(L)) {}

GravityForce::GravityForce(lua_State* L)
    : GravityForce(GravityFromScript(L) ? ReadVector2D(L, 1) : Math::Vector2D(),
                   GravityFromScript(L) ? Peek(L, 2) : 0.0f)
{
}

// Both numbers or neither: with a single value the force gets 0 for both.
DragForce::DragForce(lua_State* L)
    : DragForce(lua_gettop(L) > 1 ? Peek(L, 1) : 0.0f, lua_gettop(L) > 1 ? Peek(L, 2) : 0.0f)
{
}

int Force::ScriptInitialize(lua_State* L)
{
    if (Needs(L, 1))
        Initialize(Argument<RigidBody>(L, 1));
    return 0;
}

int Force::ScriptEvaluate(lua_State* L)
{
    if (Needs(L, 1))
        Evaluate(Number(L, 1));
    return 0;
}

int Force::ScriptUpdate(lua_State* L)
{
    if (Needs(L, 1))
        Update(Number(L, 1));
    return 0;
}

int Force::ScriptSetPosition(lua_State* L)
{
    if (Needs(L, 1))
        SetPosition(ReadVector2D(L, 1));
    return 0;
}

int Force::ScriptGetPosition(lua_State* L)
{
    PushPoint2D(L, position.x, position.y);
    return 1;
}

int Force::ScriptGetVector(lua_State* L)
{
    PushVector2D(L, vector);
    return 1;
}

int Force::ScriptGetBody(lua_State* L) { return PushObject(L, body); }
int Force::ScriptGetTime(lua_State* L) { return PushNumber(L, time); }

int Force::ScriptSetTimeToLive(lua_State* L)
{
    if (Needs(L, 1))
        SetTimeToLive(Number(L, 1));
    return 0;
}

int Force::ScriptGetTimeToLive(lua_State* L) { return PushNumber(L, timeToLive); }

// Reads the stored result; asking for it does not evaluate the force again.
int Force::ScriptGetEvaluatedForce(lua_State* L)
{
    PushVector2D(L, evaluatedForce);
    return 1;
}

int Force::ScriptGetEvaluatedTorque(lua_State* L) { return PushNumber(L, evaluatedTorque); }

int Forces::ScriptSetBody(lua_State* L)
{
    if (Needs(L, 1))
        SetBody(Argument<RigidBody>(L, 1));
    return 0;
}

int Forces::ScriptGetBody(lua_State* L) { return PushObject(L, body); }

int Forces::ScriptAddForce(lua_State* L)
{
    if (!Needs(L, 1))
        return 0;
    // Adds to this list directly, without passing through RigidBody's AddForce.
    Force* force = Argument<Force>(L, 1);
    if (!force)
        return 0;
    return PushNumber(L, static_cast<float>(AddForce(force)));
}

int Forces::ScriptRemoveForce(lua_State* L)
{
    if (!Needs(L, 1))
        return 0;
    return PushBoolean(L, RemoveForce(Unsigned(L, 1)));
}

int Forces::ScriptRemoveAllForces(lua_State* L)
{
    if (!Needs(L, 1))
        return 0;
    return PushBoolean(L, RemoveAllForces());
}

int Forces::ScriptUpdateForces(lua_State*) { return 0; }

// Method tables.

namespace {

// Maps the names that scripts call to member functions, so renaming an entry breaks the scripts
// that use it. The pair of nulls marks the end and has to stay last, here and in the tables below.
const LuaMethodEntry<PhysicsEngine> EngineMethods[] = {
    {"AddRigidBody", &PhysicsEngine::ScriptAddRigidBody},
    {"CloneRigidBody", &PhysicsEngine::ScriptCloneRigidBody},
    {"RemoveRigidBody", &PhysicsEngine::ScriptRemoveRigidBody},
    {"AddJoint", &PhysicsEngine::ScriptAddJoint},
    {"RemoveJoint", &PhysicsEngine::ScriptRemoveJoint},
    {"AddContact", &PhysicsEngine::ScriptAddContact},
    {"RemoveContact", &PhysicsEngine::ScriptRemoveContact},
    {"GetRigidBody", &PhysicsEngine::ScriptGetRigidBody},
    {"GetRigidBodyList", &PhysicsEngine::ScriptGetRigidBodyList},
    {"SetMassProperties", &PhysicsEngine::ScriptSetMassProperties},
    {"GetMassProperties", &PhysicsEngine::ScriptGetMassProperties},
    {"SetRigidBodyOrientation", &PhysicsEngine::ScriptSetRigidBodyOrientation},
    {"GetRigidBodyOrientation", &PhysicsEngine::ScriptGetRigidBodyOrientation},
    {"SetRigidBodyVelocity", &PhysicsEngine::ScriptSetRigidBodyVelocity},
    {"GetRigidBodyVelocity", &PhysicsEngine::ScriptGetRigidBodyVelocity},
    {"SetRigidBodyAngularVelocity", &PhysicsEngine::ScriptSetRigidBodyAngularVelocity},
    {"GetRigidBodyAngularVelocity", &PhysicsEngine::ScriptGetRigidBodyAngularVelocity},
    {"GetRigidBodyCenterOfMass", &PhysicsEngine::ScriptGetRigidBodyCenterOfMass},
    {"AddRigidBodyForce", &PhysicsEngine::ScriptAddRigidBodyForce},
    {"RemoveRigidBodyForce", &PhysicsEngine::ScriptRemoveRigidBodyForce},
    {"RemoveAllRigidBodyForces", &PhysicsEngine::ScriptRemoveAllRigidBodyForces},
    {"Update", &PhysicsEngine::ScriptUpdate},
    {"PostCollisionUpdate", &PhysicsEngine::ScriptPostCollisionUpdate},
    {"SetContactListUpdate", &PhysicsEngine::ScriptSetContactListUpdate},
    {"SetContactListUpdateData", &PhysicsEngine::ScriptSetContactListUpdateData},
    {"GetContactListUpdateData", &PhysicsEngine::ScriptGetContactListUpdateData},
    {"Reset", &PhysicsEngine::ScriptReset},
    {"GetPlusInfinity", &PhysicsEngine::ScriptGetPlusInfinity},
    {"GetMinusInfinity", &PhysicsEngine::ScriptGetMinusInfinity},
    {"GetSimulationStep", &PhysicsEngine::ScriptGetSimulationStep},
    {"GetSimulationInverseStep", &PhysicsEngine::ScriptGetSimulationInverseStep},
    {"SetMaximumSimulationStep", &PhysicsEngine::ScriptSetMaximumSimulationStep},
    {"GetMaximumSimulationStep", &PhysicsEngine::ScriptGetMaximumSimulationStep},
    {"SetAccuracy", &PhysicsEngine::ScriptSetAccuracy},
    {"GetAccuracy", &PhysicsEngine::ScriptGetAccuracy},
    {"SetScale", &PhysicsEngine::ScriptSetScale},
    {"GetScale", &PhysicsEngine::ScriptGetScale},
    {"GetEpsilon", &PhysicsEngine::ScriptGetEpsilon},
    {"GetStaticBody", &PhysicsEngine::ScriptGetStaticBody},
    {nullptr, nullptr},
};

const LuaMethodEntry<MassProperties> MassPropertiesMethods[] = {
    {"SetMass", &MassProperties::ScriptSetMass},
    {"GetMass", &MassProperties::ScriptGetMass},
    {"GetInverseMass", &MassProperties::ScriptGetInverseMass},
    {"SetInertia", &MassProperties::ScriptSetInertia},
    {"GetInertia", &MassProperties::ScriptGetInertia},
    {"GetInverseInertia", &MassProperties::ScriptGetInverseInertia},
    {"SetCenterOfMass", &MassProperties::ScriptSetCenterOfMass},
    {"GetCenterOfMass", &MassProperties::ScriptGetCenterOfMass},
    {nullptr, nullptr},
};

const LuaMethodEntry<RigidBody> RigidBodyMethods[] = {
    {"SetMassProperties", &RigidBody::ScriptSetMassProperties},
    {"GetMassProperties", &RigidBody::ScriptGetMassProperties},
    {"SetVelocity", &RigidBody::ScriptSetVelocity},
    {"GetVelocity", &RigidBody::ScriptGetVelocity},
    {"SetAngularVelocity", &RigidBody::ScriptSetAngularVelocity},
    {"GetAngularVelocity", &RigidBody::ScriptGetAngularVelocity},
    {"SetPosition", &RigidBody::ScriptSetPosition},
    {"GetPosition", &RigidBody::ScriptGetPosition},
    {"SetOrientation", &RigidBody::ScriptSetOrientation},
    {"GetOrientation", &RigidBody::ScriptGetOrientation},
    {"GetMatrix", &RigidBody::ScriptGetMatrix},
    {"GetRotationMatrix", &RigidBody::ScriptGetRotationMatrix},
    {"GetInverseMatrix", &RigidBody::ScriptGetInverseMatrix},
    {"GetCenterOfMass", &RigidBody::ScriptGetCenterOfMass},
    {"SetData", &RigidBody::ScriptSetData},
    {"GetData", &RigidBody::ScriptGetData},
    {"AddForce", &RigidBody::ScriptAddForce},
    {"RemoveForce", &RigidBody::ScriptRemoveForce},
    {"RemoveAllForces", &RigidBody::ScriptRemoveAllForces},
    {nullptr, nullptr},
};

// Shared by the base joint, each joint kind and the contact, so a method added here becomes
// visible to scripts on all of them.
const LuaMethodEntry<Joint> JointMethods[] = {
    {"SetActive", &Joint::ScriptSetActive},
    {"IsActive", &Joint::ScriptIsActive},
    {"IsLimit", &Joint::ScriptIsLimit},
    {"GetBody1", &Joint::ScriptGetBody1},
    {"GetBody2", &Joint::ScriptGetBody2},
    {nullptr, nullptr},
};

// Also serves the constant, gravity and drag forces, which are registered with this table under
// their own names.
const LuaMethodEntry<Force> ForceMethods[] = {
    {"Initialize", &Force::ScriptInitialize},
    {"Evaluate", &Force::ScriptEvaluate},
    {"Update", &Force::ScriptUpdate},
    {"SetPosition", &Force::ScriptSetPosition},
    {"GetPosition", &Force::ScriptGetPosition},
    {"GetVector", &Force::ScriptGetVector},
    {"GetBody", &Force::ScriptGetBody},
    {"GetTime", &Force::ScriptGetTime},
    {"SetTimeToLive", &Force::ScriptSetTimeToLive},
    {"GetTimeToLive", &Force::ScriptGetTimeToLive},
    {"GetEvaluatedForce", &Force::ScriptGetEvaluatedForce},
    {"GetEvaluatedTorque", &Force::ScriptGetEvaluatedTorque},
    {nullptr, nullptr},
};

const LuaMethodEntry<Forces> ForcesMethods[] = {
    {"SetBody", &Forces::ScriptSetBody},
    {"GetBody", &Forces::ScriptGetBody},
    {"AddForce", &Forces::ScriptAddForce},
    {"RemoveForce", &Forces::ScriptRemoveForce},
    {"RemoveAllForces", &Forces::ScriptRemoveAllForces},
    {"UpdateForces", &Forces::ScriptUpdateForces},
    {nullptr, nullptr},
};

} // namespace

// Each name must equal the one its class uses when it pushes itself, such as "RigidBody" in
// RigidBody's PushToLua, because the name is what links a pushed object to its methods.
LUA_REGISTER_METHODS(PhysicsEngine, "PhysicsEngine", EngineMethods)
LUA_REGISTER_METHODS(MassProperties, "MassProperties", MassPropertiesMethods)
LUA_REGISTER_METHODS(RigidBody, "RigidBody", RigidBodyMethods)
LUA_REGISTER_METHODS(Joint, "Joint", JointMethods)
LUA_REGISTER_METHODS(Force, "Force", ForceMethods)
LUA_REGISTER_METHODS(Forces, "Forces", ForcesMethods)
// The kinds push themselves under their own names and answer their base's methods.
LUA_REGISTER_METHODS(Joint, "JointNail", JointMethods)
LUA_REGISTER_METHODS(Joint, "JointHinge", JointMethods)
LUA_REGISTER_METHODS(Joint, "JointSpring", JointMethods)
LUA_REGISTER_METHODS(Joint, "JointSlider", JointMethods)
LUA_REGISTER_METHODS(Joint, "JointFixed", JointMethods)
LUA_REGISTER_METHODS(Joint, "JointAngularMotor", JointMethods)
LUA_REGISTER_METHODS(Joint, "Contact", JointMethods)
LUA_REGISTER_METHODS(Force, "ConstantForce", ForceMethods)
LUA_REGISTER_METHODS(Force, "GravityForce", ForceMethods)
LUA_REGISTER_METHODS(Force, "DragForce", ForceMethods)
