#pragma once
// The 2D rigid-body world: bodies by small integer ids, joints and the contacts of the frame,
// advanced in two calls that bracket the collision pass.
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Core_Object.h"
#include "physics/Physics_ConstraintSolver.h"
#include "physics/Physics_Contact.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_RigidBody.h"

namespace Physics2D {

class PhysicsEngine;
// Adds the frame's contacts with AddContact; called by PostCollisionUpdate.
using ContactListUpdate = void (*)(PhysicsEngine* engine, void* data);

class PhysicsEngine : public Core::Object {
    CORE_OBJECT_NAME(PhysicsEngine, "Physics2D::PhysicsEngine")
public:
    PhysicsEngine();
    PhysicsEngine(const PhysicsEngine&) = delete;
    PhysicsEngine& operator=(const PhysicsEngine&) = delete;
    ~PhysicsEngine() override;

    // Body ids run from 1; 0 names no body. A freed id is reused, the most recent first.
    unsigned AddRigidBody(const Core::SmartPtr<RigidBody>& body);
    unsigned CloneRigidBody(unsigned id, void* owner);
    // Joints on the body fall back to the static body; its contacts are dropped.
    bool RemoveRigidBody(unsigned id);
    Core::SmartPtr<RigidBody> GetRigidBody(unsigned id) const;
    // Slot i holds the body with id i + 1; an entry may be empty.
    const std::vector<Core::SmartPtr<RigidBody>>& GetRigidBodyList() const { return bodies; }

    // Scripts run while a game is written (its objects' "Save" calls) and may add and remove
    // bodies. From BeginSave to the matching EndSave, Save writes the bodies, free ids and joints
    // as they were at BeginSave, and GetSavedId answers the id each owner's body had then; joints
    // on a body removed meanwhile give way to the world at the last EndSave. The calls nest.
    void BeginSave();
    void EndSave();
    // The body id a save gives an owner that names `id` now: its body's id when the save began,
    // or `id` when that named a body no other owner had then, or 0. Outside a save, `id`.
    unsigned GetSavedId(const void* owner, unsigned id) const;

    // An id of 0 or of no body binds the static body on that side; null when neither names a
    // body.
    Joint* AddJoint(unsigned id1, unsigned id2, const Core::SmartPtr<Joint>& joint);
    void RemoveJoint(Joint* joint);
    Contact* AddContact(unsigned id1, unsigned id2, const Core::SmartPtr<Contact>& contact);
    void RemoveContact(Contact* contact);
    const std::vector<Core::SmartPtr<Joint>>& GetJoints() const { return joints; }
    const std::vector<Core::SmartPtr<Contact>>& GetContacts() const { return contacts; }

    // Body accessors by id: false when the id names no body.
    bool SetMassProperties(unsigned id, const MassProperties& properties);
    bool GetMassProperties(unsigned id, MassProperties& properties) const;
    bool SetRigidBodyPosition(unsigned id, const Math::Vector2D& position);
    bool GetRigidBodyPosition(unsigned id, Math::Vector2D& position) const;
    bool SetRigidBodyOrientation(unsigned id, float degrees);
    bool GetRigidBodyOrientation(unsigned id, float& degrees) const;
    // Velocities cross this interface unscaled; the body holds them times the scale.
    bool SetRigidBodyVelocity(unsigned id, const Math::Vector2D& velocity);
    bool GetRigidBodyVelocity(unsigned id, Math::Vector2D& velocity) const;
    bool SetRigidBodyAngularVelocity(unsigned id, float degreesPerSecond);
    bool GetRigidBodyAngularVelocity(unsigned id, float& degreesPerSecond) const;
    bool GetRigidBodyCenterOfMass(unsigned id, Math::Vector2D& centre) const;
    bool AddRigidBodyForce(unsigned id, const Core::SmartPtr<Force>& force, unsigned& index);
    bool RemoveRigidBodyForce(unsigned id, unsigned index);
    bool RemoveAllRigidBodyForces(unsigned id);

    // Before the collision pass: the velocity solve of the active joints and of the contacts
    // of the last post-collision update, then the integration of every body; the frame time
    // is clamped to the maximum simulation step.
    void Update(float frameTime);
    // After it: last frame's contacts make way for the callback's, some retained, and the
    // touching bodies, with everything jointed to them, are pushed apart.
    void PostCollisionUpdate(float frameTime);

    // Fills the active constraints: every active joint then every active contact; with
    // propagation the active contacts, then the active joints reachable from their bodies.
    void GatherConstraints(bool propagate);
    // The distinct bodies of the active constraints; answers how many.
    unsigned CollectConstrainedBodies();
    const std::vector<Core::SmartPtr<Joint>>& GetActiveConstraints() const { return activeConstraints; }
    const std::vector<Core::SmartPtr<RigidBody>>& GetConstrainedBodies() const { return constrainedBodies; }

    void SetContactListUpdate(ContactListUpdate callback) { contactListUpdate = callback; }
    ContactListUpdate GetContactListUpdate() const { return contactListUpdate; }
    void SetContactListUpdateData(void* data) { contactListUpdateData = data; }
    void* GetContactListUpdateData() const { return contactListUpdateData; }

    // Empties bodies, free ids, joints, contacts and the constraint lists; keeps the static
    // body, the callback and the settings.
    void Reset();

    // This engine's settings and the values of its running step; every engine has its own,
    // which it hands to its bodies, constraints and solver as it steps them.
    float GetPlusInfinity() const { return infinity; }
    float GetMinusInfinity() const { return -infinity; }
    float GetSimulationStep() const { return simulationStep; }
    float GetSimulationInverseStep() const { return inverseStep; }
    float GetEpsilon() const { return epsilon; }
    // Only values above 0.
    void SetMaximumSimulationStep(float seconds);
    float GetMaximumSimulationStep() const { return maximumSimulationStep; }
    // 0 is ignored.
    void SetScale(float value);
    float GetScale() const { return scale; }
    // True only inside PostCollisionUpdate.
    bool IsCorrectionPass() const { return solver.IsCorrectionPass(); }

    // Solver iterations, at least 10.
    void SetAccuracy(unsigned iterations);
    unsigned GetAccuracy() const { return solver.GetIterations(); }
    RigidBody* GetStaticBody() const { return staticBody.Get(); }
    const ConstraintSolver& GetSolver() const { return solver; }
    ConstraintSolver& GetSolver() { return solver; }
    unsigned GetRetainedContactLimit() const { return retainedContactLimit; }
    unsigned GetRetainedPerContactLimit() const { return retainedPerContactLimit; }

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "PhysicsEngine"); }
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Script methods.
    int ScriptAddRigidBody(lua_State* L);
    int ScriptCloneRigidBody(lua_State* L);
    int ScriptRemoveRigidBody(lua_State* L);
    int ScriptAddJoint(lua_State* L);
    int ScriptRemoveJoint(lua_State* L);
    int ScriptAddContact(lua_State* L);
    int ScriptRemoveContact(lua_State* L);
    int ScriptGetRigidBody(lua_State* L);
    int ScriptGetRigidBodyList(lua_State* L);
    int ScriptSetMassProperties(lua_State* L);
    int ScriptGetMassProperties(lua_State* L);
    int ScriptSetRigidBodyOrientation(lua_State* L);
    int ScriptGetRigidBodyOrientation(lua_State* L);
    int ScriptSetRigidBodyVelocity(lua_State* L);
    int ScriptGetRigidBodyVelocity(lua_State* L);
    int ScriptSetRigidBodyAngularVelocity(lua_State* L);
    int ScriptGetRigidBodyAngularVelocity(lua_State* L);
    int ScriptGetRigidBodyCenterOfMass(lua_State* L);
    int ScriptAddRigidBodyForce(lua_State* L);
    int ScriptRemoveRigidBodyForce(lua_State* L);
    int ScriptRemoveAllRigidBodyForces(lua_State* L);
    int ScriptUpdate(lua_State* L);
    int ScriptPostCollisionUpdate(lua_State* L);
    int ScriptSetContactListUpdate(lua_State* L);
    int ScriptSetContactListUpdateData(lua_State* L);
    int ScriptGetContactListUpdateData(lua_State* L);
    int ScriptReset(lua_State* L);
    int ScriptGetPlusInfinity(lua_State* L);
    int ScriptGetMinusInfinity(lua_State* L);
    int ScriptGetSimulationStep(lua_State* L);
    int ScriptGetSimulationInverseStep(lua_State* L);
    int ScriptSetMaximumSimulationStep(lua_State* L);
    int ScriptGetMaximumSimulationStep(lua_State* L);
    int ScriptSetAccuracy(lua_State* L);
    int ScriptGetAccuracy(lua_State* L);
    int ScriptSetScale(lua_State* L);
    int ScriptGetScale(lua_State* L);
    int ScriptGetEpsilon(lua_State* L);
    int ScriptGetStaticBody(lua_State* L);

private:
    void SetSimulationStep(float frameTime);
    // Row wiring: sizes the solver for the active constraints' rows and links each row to
    // its constraint's bodies.
    void PrepareRows();
    // Row wiring: each constraint writes its rows at its offset; each constrained body gets
    // its slot of the solver's body buffer.
    void FillConstraintRows();
    // The body of an id; null for 0, ids beyond the slots and empty slots.
    RigidBody* Body(unsigned id) const;
    // Binds both sides, the static body where an id names none; false when neither does.
    bool Bind(unsigned id1, unsigned id2, Joint& joint);

    ContactListUpdate contactListUpdate = nullptr;
    void* contactListUpdateData = nullptr;
    Core::SmartPtr<RigidBody> staticBody;
    std::vector<Core::SmartPtr<RigidBody>> bodies;
    std::deque<unsigned> freeIds; // top at the back
    // The lists as a save began, while it is written.
    struct SavedLists {
        std::vector<Core::SmartPtr<RigidBody>> bodies;
        std::deque<unsigned> freeIds;
        std::vector<Core::SmartPtr<RigidBody>> constrainedBodies;
        std::vector<Core::SmartPtr<Joint>> joints;
        std::unordered_map<const void*, unsigned> ids; // by owner
        // Joints on bodies removed meanwhile: they give way to the world once the save ends.
        std::vector<std::pair<Core::SmartPtr<Joint>, Core::SmartPtr<RigidBody>>> bodiesLeft;
    };
    // A joint on a body that left binds the static body on that side instead.
    void GiveWayToTheWorld(Joint& joint, const RigidBody* body);
    std::unique_ptr<SavedLists> saved;
    int saveDepth = 0;
    std::vector<Core::SmartPtr<RigidBody>> constrainedBodies;
    std::vector<Core::SmartPtr<Joint>> joints;
    std::vector<Core::SmartPtr<Contact>> contacts;
    std::vector<Core::SmartPtr<Contact>> previousContacts;
    std::vector<Core::SmartPtr<Joint>> activeConstraints;
    std::vector<RigidBody*> touchedBodies;
    std::vector<Core::SmartPtr<Contact>> retainedContacts;
    std::vector<char> jointGathered; // scratch of GatherConstraints, per joint
    ConstraintSolver solver;
    uint32_t retainedContactLimit = 500;
    uint32_t retainedPerContactLimit = 25;

    float infinity = std::numeric_limits<float>::max();
    float simulationStep = 0.0f;
    float inverseStep = 0.0f;
    float maximumSimulationStep = 0.02f;
    float scale = 1.0f;
    float epsilon = 1e-10f;
};

} // namespace Physics2D
