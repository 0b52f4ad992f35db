#pragma once
// The 2D rigid-body world: bodies by small integer ids, joints and the contacts of the frame,
// advanced in two calls that bracket the collision pass.
#include <deque>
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

    // Before the collision pass: forces and integration of every body, frame time clamped to
    // the maximum simulation step.
    void Update(float frameTime);
    // After it: last frame's contacts make way for the callback's, some retained.
    void PostCollisionUpdate(float frameTime);

    void SetContactListUpdate(ContactListUpdate callback) { contactListUpdate = callback; }
    ContactListUpdate GetContactListUpdate() const { return contactListUpdate; }
    void SetContactListUpdateData(void* data) { contactListUpdateData = data; }
    void* GetContactListUpdateData() const { return contactListUpdateData; }

    // Empties bodies, free ids, joints, contacts and the constraint lists; keeps the static
    // body, the callback and the settings.
    void Reset();

    // Process-wide values, shared by every engine.
    static float GetPlusInfinity() { return infinity; }
    static float GetMinusInfinity() { return -infinity; }
    static float GetSimulationStep() { return simulationStep; }
    static float GetSimulationInverseStep() { return inverseStep; }
    static float GetEpsilon() { return epsilon; }
    // Only values above 0.
    static void SetMaximumSimulationStep(float seconds);
    static float GetMaximumSimulationStep() { return maximumSimulationStep; }
    // 0 is ignored.
    static void SetScale(float value);
    static float GetScale() { return scale; }
    // The static body of the current engine.
    static RigidBody* GetStaticBodyReference() { return staticBodyReference; }

    // Solver iterations, at least 10.
    void SetAccuracy(unsigned iterations);
    unsigned GetAccuracy() const { return solver.GetIterations(); }
    RigidBody* GetStaticBody() const { return staticBody.Get(); }
    const ConstraintSolver& GetSolver() const { return solver; }
    unsigned GetRetainedContactLimit() const { return retainedContactLimit; }
    unsigned GetRetainedPerContactLimit() const { return retainedPerContactLimit; }

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    static void SetSimulationStep(float frameTime);
    // The body of an id; null for 0, ids beyond the slots and empty slots.
    RigidBody* Body(unsigned id) const;
    // Binds both sides, the static body where an id names none; false when neither does.
    bool Bind(unsigned id1, unsigned id2, Joint& joint);

    ContactListUpdate contactListUpdate = nullptr;
    void* contactListUpdateData = nullptr;
    Core::SmartPtr<RigidBody> staticBody;
    std::vector<Core::SmartPtr<RigidBody>> bodies;
    std::deque<unsigned> freeIds; // top at the back
    std::vector<Core::SmartPtr<RigidBody>> constrainedBodies;
    std::vector<Core::SmartPtr<Joint>> joints;
    std::vector<Core::SmartPtr<Contact>> contacts;
    std::vector<Core::SmartPtr<Contact>> previousContacts;
    std::vector<Core::SmartPtr<Joint>> activeConstraints;
    std::vector<RigidBody*> touchedBodies;
    std::vector<Core::SmartPtr<Contact>> retainedContacts;
    ConstraintSolver solver;
    uint32_t retainedContactLimit = 500;
    uint32_t retainedPerContactLimit = 25;

    static float infinity;
    static float simulationStep;
    static float inverseStep;
    static float maximumSimulationStep;
    static float scale;
    static float epsilon;
    static RigidBody* staticBodyReference;
};

} // namespace Physics2D
