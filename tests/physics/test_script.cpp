/*
 * Drives the physics engine from Lua and checks the results from C++. The fixture starts the
 * script engine, defines the value constructors and publishes the physics engine as the global
 * "physics". A test runs a chunk that leaves its results in Lua globals, then reads those globals
 * and compares them, and often the engine's own state, with what is expected. Objects made in C++
 * are published the same way, and constructors that take a Lua state are exercised by leaving
 * their arguments on its stack.
 */
#include <gtest/gtest.h>

#include <string>

#include "physics/Physics_Engine.h"
#include "script/Lua_ScriptEngine.h"

using namespace Physics2D;

namespace {

// A real script engine with the value constructors that scripts define themselves.
class PhysicsScriptTest : public testing::Test {
protected:
    // The script engine must exist before its state can be fetched, and the state before anything
    // can be pushed. The physics engine already exists by then, being a member initialised with
    // the fixture.
    void SetUp() override
    {
        InitScriptEngine();
        L = GetGlobalLuaState();
        Run("function CreatePoint() return { className = 'Point2D', X = 0, Y = 0 } end\n"
            "function CreateVector() return { className = 'Vector2D', X = 0, Y = 0 } end\n"
            "function CreateMatrix() return { className = 'Matrix3x3' } end\n");
        engine->PushToLua(L);
        lua_setglobal(L, "physics");
    }
    // Runs before the fixture's members are destroyed, so the Lua state is shut down while the
    // physics engine it refers to is still alive.
    void TearDown() override
    {
        ShutdownScriptEngine();
    }

    // A chunk that fails to compile or run leaves its message on top of the stack, and that is
    // printed. The ASSERT returns from this helper only; the calling test carries on.
    void Run(const std::string& code)
    {
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }
    // lua_tonumber gives 0 for nil and for booleans, so true and false are read with lua_toboolean
    // instead. The pop keeps the stack level.
    double Number(const char* global)
    {
        lua_getglobal(L, global);
        double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    }
    // lua_setglobal pops the pushed value, so the stack is left as it was. The C++ caller must
    // keep the object alive while scripts use it.
    void Set(const char* global, Core::Base* object)
    {
        object->PushToLua(L);
        lua_setglobal(L, global);
    }
    // The first body added to the empty engine gets id 1, which the scripts below write out
    // literally.
    unsigned AddBody(float mass)
    {
        return engine->AddRigidBody(Core::SmartPtr<RigidBody>(CORE_NEW RigidBody(
            MassProperties(mass, 1.0f, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr)));
    }
    // Builds an object from the given Lua values, as a script-side constructor reads them.
    template <class T>
    Core::SmartPtr<T> Construct(const std::string& values)
    {
        // The constructor takes whatever is on the stack as its arguments, so leftovers would be
        // read as extra ones. With empty text the chunk is a bare return and the constructor sees
        // no arguments.
        lua_settop(L, 0);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
        EXPECT_EQ(luaL_dostring(L, ("return " + values).c_str()), 0) << lua_tostring(L, -1);
        Core::SmartPtr<T> object(CORE_NEW T(L));
        lua_settop(L, 0);
        return object;
    }

    lua_State* L = nullptr;
    Core::SmartPtr<PhysicsEngine> engine{CORE_NEW PhysicsEngine()};
};

} // namespace

TEST_F(PhysicsScriptTest, EngineBodiesById)
{
    for (int i = 0; i < 3; ++i)
        AddBody(1.0f);
    engine->RemoveRigidBody(2);
    // select('#', ...) counts returned values, which tells a call that returns nothing from one
    // that returns nil. An unknown id and a negative one must both return nothing.
    Run("list = physics:GetRigidBodyList()\n"
        "keys = 0; for k in pairs(list) do keys = keys + k * 10 end\n"
        "missing = select('#', physics:GetRigidBody(2))\n"
        "none = select('#', physics:GetRigidBody(-1))\n"
        "same = physics:GetRigidBody(3):GetMassProperties():GetMass()\n"
        "physics:RemoveRigidBody(1)\n"
        "static = physics:GetStaticBody():GetMassProperties():GetInverseMass()\n");
    // Ids 1 and 3 remain, keeping their numbers after 2 was removed: 10 + 30 = 40.
    EXPECT_EQ(Number("keys"), 40); // keys 1 and 3
    EXPECT_EQ(Number("missing"), 0);
    EXPECT_EQ(Number("none"), 0);
    EXPECT_EQ(Number("same"), 1);
    EXPECT_EQ(Number("static"), 0);
    EXPECT_FALSE(engine->GetRigidBody(1));

    // Ids 2 and then 1 have been freed by now, and the next body receives 1.
    Core::SmartPtr<RigidBody> body(CORE_NEW RigidBody(MassProperties(2, 0, Math::Vector2D()), IntegrationEuler,
                                                      nullptr, nullptr, nullptr));
    Set("body", body.Get());
    Run("physics:AddRigidBody(body)");
    EXPECT_EQ(engine->GetRigidBody(1).Get(), body.Get()); // the freed id
}

TEST_F(PhysicsScriptTest, EngineSettingsAndIdAccessors)
{
    unsigned id = AddBody(2.0f);
    // Scripts give lengths in their own units, and the scale converts them: a velocity of (1, 2)
    // at scale 15 is stored as (15, 30) and reads back as (1, 2). Angles are not scaled. The
    // accuracy of 3 and the step of -1 are not accepted and read back as 10 and 0.02.
    Run("physics:SetScale(15)\n"
        "physics:SetAccuracy(3)\n"
        "physics:SetMaximumSimulationStep(-1)\n"
        "velocity = CreateVector(); velocity.X = 1; velocity.Y = 2\n"
        "setOk = physics:SetRigidBodyVelocity(1, velocity)\n"
        "setBad = physics:SetRigidBodyVelocity(7, velocity)\n"
        "notTable = physics:SetRigidBodyVelocity(1, physics)\n"
        "out = CreateVector()\n"
        "getOk = physics:GetRigidBodyVelocity(1, out)\n"
        "turn = physics:SetRigidBodyAngularVelocity(1, 90)\n"
        "orient = physics:SetRigidBodyOrientation(1, 45)\n"
        "centre = CreatePoint()\n"
        "centreOk = physics:GetRigidBodyCenterOfMass(1, centre)\n"
        "accuracy = physics:GetAccuracy()\n"
        "step = physics:GetMaximumSimulationStep()\n"
        "scale = physics:GetScale()\n"
        "infinite = physics:GetPlusInfinity() == -physics:GetMinusInfinity()\n"
        "quiet = select('#', physics:RemoveAllRigidBodyForces(1))\n"
        "nothing = select('#', physics:GetRigidBodyOrientation(1))\n");
    EXPECT_EQ(Number("setOk"), 1);
    EXPECT_EQ(Number("setBad"), 0);
    // Setters answer 0 both for an unknown id and for an argument that is not a vector.
    EXPECT_EQ(Number("notTable"), 0);
    EXPECT_EQ(Number("getOk"), 1);
    EXPECT_EQ(engine->GetRigidBody(id)->GetVelocity(), Math::Vector2D(15, 30));
    // Number reads globals, not table fields, so the fields are copied out first.
    Run("outX, outY = out.X, out.Y");
    EXPECT_EQ(Number("outX"), 1);
    EXPECT_EQ(Number("outY"), 2);
    EXPECT_EQ(Number("turn"), 1);
    EXPECT_NEAR(engine->GetRigidBody(id)->GetAngularVelocity(), 90.0f, 1e-4f);
    EXPECT_NEAR(engine->GetRigidBody(id)->GetOrientation(), 45.0f, 1e-4f);
    EXPECT_EQ(Number("centreOk"), 1);
    EXPECT_EQ(Number("accuracy"), 10);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("step")), 0.02f);
    EXPECT_EQ(Number("scale"), 15);
    lua_getglobal(L, "infinite");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    // Called with one argument too few, these methods return no value at all, not even 0.
    EXPECT_EQ(Number("quiet"), 0);
    EXPECT_EQ(Number("nothing"), 0);

    // The 0.05 s asked for exceeds the maximum step of 0.02, so the engine simulates with 0.02 and
    // an inverse of 50. Removing all forces succeeds even when there are none, while removing one
    // by an index that holds nothing answers 0.
    Run("physics:Update(0.05)\n"
        "h, inverse = physics:GetSimulationStep(), physics:GetSimulationInverseStep()\n"
        "removed = physics:RemoveAllRigidBodyForces(1, 0)\n"
        "removedForce = physics:RemoveRigidBodyForce(1, 0)\n");
    EXPECT_FLOAT_EQ(static_cast<float>(Number("h")), 0.02f);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("inverse")), 50.0f);
    EXPECT_EQ(Number("removed"), 1);
    EXPECT_EQ(Number("removedForce"), 0);
}

TEST_F(PhysicsScriptTest, MassPropertiesAreSharedOrCopied)
{
    unsigned id = AddBody(4.0f);
    // Starts with values unlike the body's, so that a successful fill shows: the mass goes from 3
    // to 4 and the centre from (1, 2) to the origin.
    MassProperties record(3.0f, 6.0f, Math::Vector2D(1, 2));
    Set("record", &record);
    // Asking the body gives the script a copy of its own, whereas asking the engine writes into
    // the object passed in. A changed copy reaches the body only through SetMassProperties. The
    // copy is then dropped and collected, and the body must still have mass 8.
    Run("copy = physics:GetRigidBody(1):GetMassProperties()\n"
        "copy:SetMass(8)\n"
        "bodyMass = physics:GetRigidBody(1):GetMassProperties():GetMass()\n"
        "filled = physics:GetMassProperties(1, record)\n"
        "copy:SetCenterOfMass(CreatePoint())\n"
        "applied = physics:SetMassProperties(1, copy)\n"
        "refused = physics:SetMassProperties(9, copy)\n"
        "notObject = physics:SetMassProperties(1, 5)\n"
        "inverse = copy:GetInverseMass()\n"
        "copy = nil; collectgarbage()\n");
    EXPECT_EQ(Number("bodyMass"), 4); // the copy is the script's own
    EXPECT_EQ(Number("filled"), 1);
    EXPECT_EQ(record.GetMass(), 4.0f); // the pushed record itself was written
    EXPECT_EQ(Number("applied"), 1);
    EXPECT_EQ(Number("refused"), 0);
    EXPECT_EQ(Number("notObject"), 0);
    EXPECT_EQ(Number("inverse"), 0.125);
    EXPECT_EQ(engine->GetRigidBody(id)->GetMassProperties().GetMass(), 8.0f);

    Run("record:SetInertia(0)\n"
        "record:SetMass()\n"
        "c = record:GetCenterOfMass()\n"
        "cx = c.X\n");
    // Zero inertia is stored with an inverse of 0, which stands for a body that does not turn,
    // rather than being divided by.
    EXPECT_EQ(record.GetInverseInertia(), 0.0f);
    EXPECT_EQ(record.GetMass(), 4.0f); // too few arguments: nothing
    EXPECT_EQ(Number("cx"), 0);
}

TEST_F(PhysicsScriptTest, BodyMethods)
{
    AddBody(1.0f);
    Core::SmartPtr<ConstantForce> push(CORE_NEW ConstantForce(Math::Vector2D(0, 10), 0.0f));
    Set("push", push.Get());
    // SetPosition(7) must be ignored, leaving the body at (3, 4). The same force is added twice
    // and takes two indices. Removing index 0 does not move the other entry into its place, so a
    // second removal of index 0 fails.
    Run("body = physics:GetRigidBody(1)\n"
        "p = CreatePoint(); p.X = 3; p.Y = 4\n"
        "body:SetPosition(p)\n"
        "body:SetPosition(7)\n"
        "body:SetOrientation(90)\n"
        "v = CreateVector(); v.X = 2\n"
        "body:SetVelocity(v)\n"
        "pos = body:GetPosition()\n"
        "m = body:GetMatrix()\n"
        "r = body:GetRotationMatrix()\n"
        "index = body:AddForce(push)\n"
        "again = body:AddForce(push)\n"
        "removed = body:RemoveForce(index)\n"
        "removedTwice = body:RemoveForce(index)\n"
        "all = body:RemoveAllForces()\n"
        "data = select('#', body:GetData())\n");
    Run("px, py, m02, m12, r01 = pos.X, pos.Y, m.Ma02, m.Ma12, r.Ma01");
    EXPECT_EQ(Number("px"), 3);
    EXPECT_EQ(Number("py"), 4);
    // The last column of the matrix is the position. In the rotation matrix, entry 01 is minus the
    // sine of the angle, so -1 at 90 degrees.
    EXPECT_FLOAT_EQ(static_cast<float>(Number("m02")), 3.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("m12")), 4.0f);
    EXPECT_NEAR(Number("r01"), -1.0, 1e-6);
    Run("vx = body:GetVelocity().X; turn = body:GetOrientation()");
    EXPECT_EQ(Number("vx"), 2);
    EXPECT_NEAR(Number("turn"), 90.0, 1e-4);
    EXPECT_EQ(Number("index"), 0);
    EXPECT_EQ(Number("again"), 1);
    EXPECT_EQ(Number("removed"), 1);
    EXPECT_EQ(Number("removedTwice"), 0);
    EXPECT_EQ(Number("all"), 1);
    EXPECT_EQ(Number("data"), 0);
}

TEST_F(PhysicsScriptTest, JointsAndContactsThroughTheEngine)
{
    unsigned a = AddBody(1.0f);
    unsigned b = AddBody(1.0f);
    Core::SmartPtr<JointNail> nail = Construct<JointNail>("{ X = 1, Y = 0 }, 0.5");
    Core::SmartPtr<JointHinge> hinge = Construct<JointHinge>("{ X = 1, Y = 0 }, 30, 2");
    Core::SmartPtr<Contact> contact = Construct<Contact>("");
    Set("nail", nail.Get());
    Set("hinge", hinge.Get());
    Set("contact", contact.Get());
    // A joint between the world and itself is refused, and the handle returned raises an error
    // when used, which pcall catches. SetActive takes a number, because 0 counts as true in Lua
    // itself. The stored handle is the same joint as nail, so switching one off shows in the
    // other.
    Run("refused = physics:AddJoint(0, 0, nail)\n"
        "stored = physics:AddJoint(1, 2, nail)\n"
        "physics:AddJoint(1, 0, hinge)\n"
        "active = stored:IsActive()\n"
        "limit = hinge:IsLimit()\n"
        "nail:SetActive(0)\n"
        "inactive = stored:IsActive()\n"
        "limitInactive = stored:IsLimit()\n"
        "world = select('#', hinge:GetBody2())\n"
        "first = nail:GetBody1():GetMassProperties():GetMass()\n"
        "ok, message = pcall(function() return refused:IsActive() end)\n"
        "touch = physics:AddContact(2, 0, contact)\n"
        "physics:RemoveJoint(stored)\n"
        "physics:RemoveContact(touch)\n");
    // The globals nail and stored still refer to the joint here, yet the count is 1: the script's
    // handles hold no reference of their own.
    EXPECT_EQ(nail->GetRefCount(), 1); // the refused call took no reference and freed nothing
    EXPECT_EQ(Number("active"), 1);
    EXPECT_EQ(Number("limit"), 1);
    EXPECT_EQ(Number("inactive"), 0);
    EXPECT_EQ(Number("limitInactive"), 0);
    EXPECT_EQ(Number("world"), 1);
    EXPECT_EQ(Number("first"), 1);
    lua_getglobal(L, "ok");
    EXPECT_FALSE(lua_toboolean(L, -1)); // a null joint raises a script error, no crash
    lua_pop(L, 1);
    EXPECT_EQ(engine->GetJoints().size(), 1u);
    EXPECT_EQ(engine->GetJoints()[0].Get(), hinge.Get());
    EXPECT_TRUE(engine->GetContacts().empty());
    // Removal from the engine does not clear the bodies the joint was bound to.
    EXPECT_EQ(nail->GetFirstBody(), engine->GetRigidBody(a).Get());
    EXPECT_EQ(nail->GetSecondBody(), engine->GetRigidBody(b).Get());
    // Constructed with 2, clamped to 1.
    EXPECT_EQ(hinge->GetFactor(), 1.0f);
    EXPECT_EQ(hinge->GetAngleLimit(), 30.0f);
    EXPECT_EQ(hinge->GetKind(), Joint::KindHinge);
}

TEST_F(PhysicsScriptTest, ScriptSideConstructors)
{
    MassProperties mass(L);
    EXPECT_EQ(mass.GetMass(), 0.0f);
    lua_settop(L, 0);
    // The returned values stay on the stack and become the constructor's arguments: mass, inertia
    // and centre of mass.
    luaL_dostring(L, "return 2, 4, { X = 1, Y = 1 }");
    MassProperties full(L);
    lua_settop(L, 0);
    EXPECT_EQ(full.GetInverseMass(), 0.5f);
    EXPECT_EQ(full.GetInverseInertia(), 0.25f);
    EXPECT_EQ(full.GetCenterOfMass(), Math::Vector2D(1, 1));

    struct ForceCase {
        const char* values;
        int mode;
        Math::Vector2D vector, position;
        float timeToLive;
    };
    // The number and kind of the arguments choose the meaning. Two are a force or a torque, then
    // the time to live. Three are either a point and a force, or a direction and a size. Four are
    // a point, a direction and a size. The time to live comes last in each.
    for (const ForceCase& c : {
             // A direction may be a vector, whose length is dropped, or an angle in degrees: { 0,
             // 2 } with size 3 and 90 with size 3 both give (0, 3). A lone number fits none of the
             // forms and leaves a force of zero.
             ForceCase{"{ X = 0, Y = 5 }, 2", ConstantForce::ThroughCentre, {0, 5}, {0, 0}, 2},
             ForceCase{"7, 1", ConstantForce::Torque, {7, 7}, {0, 0}, 1},
             ForceCase{"{ X = 1, Y = 2 }, { X = 3, Y = 0 }, 4", ConstantForce::AtPoint, {3, 0}, {1, 2}, 4},
             ForceCase{"{ X = 0, Y = 2 }, 3, 4", ConstantForce::ThroughCentre, {0, 3}, {0, 0}, 4},
             ForceCase{"90, 3, 4", ConstantForce::ThroughCentre, {0, 3}, {0, 0}, 4},
             ForceCase{"{ X = 1, Y = 2 }, { X = 4, Y = 0 }, 2, 5", ConstantForce::AtPoint, {2, 0}, {1, 2}, 5},
             ForceCase{"{ X = 1, Y = 2 }, 0, 2, 5", ConstantForce::AtPoint, {2, 0}, {1, 2}, 5},
             ForceCase{"5", ConstantForce::ThroughCentre, {0, 0}, {0, 0}, 0},
         }) {
        Core::SmartPtr<ConstantForce> force = Construct<ConstantForce>(c.values);
        EXPECT_EQ(force->GetMode(), c.mode) << c.values;
        // Forces built from an angle go through sine and cosine, so they are compared with a
        // tolerance.
        EXPECT_NEAR(force->GetVector().x, c.vector.x, 1e-5f) << c.values;
        EXPECT_NEAR(force->GetVector().y, c.vector.y, 1e-5f) << c.values;
        EXPECT_EQ(force->GetPosition(), c.position) << c.values;
        EXPECT_EQ(force->GetTimeToLive(), c.timeToLive) << c.values;
    }

    Core::SmartPtr<RigidBody> body(CORE_NEW RigidBody(MassProperties(2, 0, Math::Vector2D()), IntegrationEuler,
                                                      nullptr, nullptr, nullptr));
    // The first vector gives gravity's direction and its length is dropped: mass 2 times 9.8 is
    // 19.6, not three times that. Without a vector in first place the force stays zero.
    Core::SmartPtr<GravityForce> gravity = Construct<GravityForce>("{ X = 0, Y = -3 }, 9.8");
    Core::SmartPtr<GravityForce> noGravity = Construct<GravityForce>("9.8, 1");
    Core::SmartPtr<DragForce> drag = Construct<DragForce>("0.5, 0.1");
    body->SetVelocity(Math::Vector2D(4, 0));
    for (Force* f : {static_cast<Force*>(gravity.Get()), static_cast<Force*>(noGravity.Get()),
                     static_cast<Force*>(drag.Get())})
        body->AddForce(f);
    // The evaluated forces are set here, after the velocity, since drag depends on it: 0.5 times a
    // speed of 4 gives 2 against the motion.
    body->ComputeForces(0.02f, *engine);
    EXPECT_NEAR(gravity->GetEvaluatedForce().y, -19.6f, 1e-4f);
    EXPECT_EQ(noGravity->GetEvaluatedForce(), Math::Vector2D());
    EXPECT_EQ(drag->GetEvaluatedForce(), Math::Vector2D(-2, 0));

    Core::SmartPtr<JointSpring> spring = Construct<JointSpring>("{ X = 1, Y = 1 }, { X = 0, Y = 1 }, 40, 2, 0.5");
    EXPECT_EQ(spring->GetKind(), Joint::KindSpring);
    EXPECT_EQ(spring->GetStiffness(), 40.0f);
    EXPECT_EQ(spring->GetWorldAxis(), Math::Vector2D(0, 1));
    EXPECT_EQ(spring->GetAnchorA(), Math::Vector2D(1, 1));
    // Arguments that do not fit leave the defaults, but the joint still knows its kind.
    Core::SmartPtr<JointSpring> plainSpring = Construct<JointSpring>("{ X = 1, Y = 1 }, 3");
    EXPECT_EQ(plainSpring->GetStiffness(), 0.0f);
    EXPECT_EQ(plainSpring->GetKind(), Joint::KindSpring);
    EXPECT_EQ(Construct<JointSlider>("{ X = 1, Y = 0 }, 0.25")->GetFactor(), 0.25f);
    EXPECT_EQ(Construct<JointSlider>("0.25")->GetFactor(), 0.0f);
    EXPECT_EQ(Construct<JointFixed>("0.4")->GetFactor(), 0.4f);
    EXPECT_EQ(Construct<JointFixed>("")->GetFactor(), 0.7f);
    Core::SmartPtr<JointAngularMotor> motor = Construct<JointAngularMotor>("2, 5");
    EXPECT_EQ(motor->GetSpeed(), 2.0f);
    EXPECT_EQ(motor->GetMaximum(), 5.0f);
    // The limit is read only when all three arguments are given; with two, the 30 is ignored and
    // the limit is a full turn.
    EXPECT_EQ(Construct<JointHinge>("{ X = 0, Y = 0 }, 30")->GetAngleLimit(), 360.0f);
}

TEST_F(PhysicsScriptTest, ForcesAndKindsAnswerTheirBaseMethods)
{
    unsigned id = AddBody(1.0f);
    RigidBody* body = engine->GetRigidBody(id).Get();
    body->SetPosition(Math::Point2D(1, 0));
    // The force acts at the world point (3, 0) while the body's centre is at (1, 0), so the torque
    // is 2 * 10 = 20.
    Core::SmartPtr<ConstantForce> force(CORE_NEW ConstantForce(Math::Vector2D(3, 0), Math::Vector2D(0, 10), 0.0f));
    Set("force", force.Get());
    Set("forces", &body->GetForces());
    Set("body", body);
    // The weld is never added to an engine. It can still be switched off, but GetBody1 returns no
    // value, unlike a joint bound to the world, which returns the static body.
    Core::SmartPtr<JointFixed> weld(CORE_NEW JointFixed(0.5f));
    Set("weld", weld.Get());
    // Torque and force are read after force:Update, which evaluates them and moves the force's own
    // clock on to 0.5. The list is already empty when RemoveAllForces runs, and it still answers
    // 1.
    Run("index = forces:AddForce(force)\n"
        "owner = forces:GetBody():GetMassProperties():GetMass()\n"
        "force:Update(0.5)\n"
        "torque = force:GetEvaluatedTorque()\n"
        "time = force:GetTime()\n"
        "force:SetTimeToLive(2)\n"
        "ttl = force:GetTimeToLive()\n"
        "fy = force:GetEvaluatedForce().Y\n"
        "px = force:GetPosition().X\n"
        "gone = forces:RemoveForce(index)\n"
        "cleared = forces:RemoveAllForces(0)\n"
        "weld:SetActive(0)\n"
        "weldActive = weld:IsActive()\n"
        "unbound = select('#', weld:GetBody1())\n");
    EXPECT_EQ(Number("index"), 0);
    EXPECT_EQ(Number("owner"), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("torque")), 20.0f); // two units right of the centre
    EXPECT_EQ(Number("time"), 0.5);
    EXPECT_EQ(Number("ttl"), 2);
    EXPECT_EQ(Number("fy"), 10);
    EXPECT_EQ(Number("px"), 3);
    EXPECT_EQ(Number("gone"), 1);
    EXPECT_EQ(Number("cleared"), 1);
    EXPECT_FALSE(weld->IsActive());
    EXPECT_EQ(Number("weldActive"), 0);
    EXPECT_EQ(Number("unbound"), 0);
}
