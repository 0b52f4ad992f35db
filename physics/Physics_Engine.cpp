/*
 * Keeps the bodies, joints and contacts of a simulation and steps them with the solver. Bodies are
 * known by ids that stay fixed while they are held, and a side without a body is bound to one
 * shared static body. Update turns forces and constraints into motion; PostCollisionUpdate takes
 * in new contacts and shifts bodies out of overlap. Both gather constraints, collect their bodies,
 * prepare rows, fill them and solve, in that order. Saving works from a snapshot of the lists, so
 * bodies may be removed meanwhile.
 */
#include "physics/Physics_Engine.h"

#include <algorithm>
#include <limits>

#include "core/Core_File.h"

namespace Physics2D {

namespace {
constexpr uint32_t RecordTag = 245;
constexpr unsigned MinimumAccuracy = 10;
} // namespace

PhysicsEngine::PhysicsEngine()
{
    staticBody = CORE_NEW RigidBody(MassProperties(0.0f, 0.0f, Math::Vector2D()), IntegrationEuler, nullptr,
                                    nullptr, nullptr);
    staticBody->MarkAsStaticBody();
}

PhysicsEngine::~PhysicsEngine() = default;

// Ids count from 1, so id n is slot n - 1 and 0 means no body. The slot of a removed body gives
// null as well.
RigidBody* PhysicsEngine::Body(unsigned id) const
{
    if (id == 0 || id > bodies.size())
        return nullptr;
    return bodies[id - 1].Get();
}

// The id freed last is used first: after bodies 1 to 3 are added and 1 and then 3 removed, the
// next three adds return 3, 1 and 4. A null body returns 0.
unsigned PhysicsEngine::AddRigidBody(const Core::SmartPtr<RigidBody>& body)
{
    if (!body)
        return 0;
    body->UpdateTransform(false);
    if (freeIds.empty()) {
        bodies.push_back(body);
        return static_cast<unsigned>(bodies.size());
    }
    unsigned id = freeIds.back();
    freeIds.pop_back();
    bodies[id - 1] = body;
    return id;
}

unsigned PhysicsEngine::CloneRigidBody(unsigned id, void* owner)
{
    RigidBody* source = Body(id);
    if (!source)
        return 0;
    return AddRigidBody(Core::SmartPtr<RigidBody>(CORE_NEW RigidBody(*source, owner)));
}

// Empties the slot without closing the gap, so the ids of the other bodies stay valid. Joints
// outlive the body, with the static body in its place; contacts with it are dropped.
bool PhysicsEngine::RemoveRigidBody(unsigned id)
{
    RigidBody* body = Body(id);
    if (!body)
        return false;
    // This reference keeps the body alive while the loops below still compare against its address.
    Core::SmartPtr<RigidBody> removed = bodies[id - 1];
    bodies[id - 1] = nullptr;
    for (const Core::SmartPtr<Joint>& joint : joints) {
        if (joint->GetFirstBody() != body && joint->GetSecondBody() != body)
            continue;
        if (saved)
            saved->bodiesLeft.emplace_back(joint, removed); // the save writes the joint as it was
        else
            GiveWayToTheWorld(*joint, body);
    }
    std::erase_if(contacts, [body](const Core::SmartPtr<Contact>& contact) {
        return contact->GetFirstBody() == body || contact->GetSecondBody() == body;
    });
    freeIds.push_back(id);
    return true;
}

Core::SmartPtr<RigidBody> PhysicsEngine::GetRigidBody(unsigned id) const
{
    if (id == 0 || id > bodies.size())
        return nullptr;
    return bodies[id - 1];
}

// An id that names no body stands for the fixed world, so (3, 0) ties body 3 to it. Two such ids
// are refused, as there would be nothing to move.
bool PhysicsEngine::Bind(unsigned id1, unsigned id2, Joint& joint)
{
    RigidBody* first = Body(id1);
    RigidBody* second = Body(id2);
    if (!first && !second)
        return false;
    joint.SetFirstBody(first ? Core::SmartPtr<RigidBody>(first) : staticBody);
    joint.SetSecondBody(second ? Core::SmartPtr<RigidBody>(second) : staticBody);
    return true;
}

Joint* PhysicsEngine::AddJoint(unsigned id1, unsigned id2, const Core::SmartPtr<Joint>& joint)
{
    if (!joint || !Bind(id1, id2, *joint))
        return nullptr;
    joint->GetFirstBody()->UpdateTransform(false);
    joint->GetSecondBody()->UpdateTransform(false);
    joint->Init();
    joints.push_back(joint);
    return joint.Get();
}

void PhysicsEngine::RemoveJoint(Joint* joint)
{
    auto it = std::find(joints.begin(), joints.end(), joint);
    if (it != joints.end())
        joints.erase(it);
}

Contact* PhysicsEngine::AddContact(unsigned id1, unsigned id2, const Core::SmartPtr<Contact>& contact)
{
    if (!contact || !Bind(id1, id2, *contact))
        return nullptr;
    // The fixed world has no position to have moved from.
    if (contact->GetFirstBody() == staticBody.Get())
        contact->SetAnchorA(Math::Vector2D());
    if (contact->GetSecondBody() == staticBody.Get())
        contact->SetAnchorB(Math::Vector2D());
    // Init subtracts the anchors, so they must be settled before it runs.
    contact->Init();
    contacts.push_back(contact);
    return contact.Get();
}

void PhysicsEngine::RemoveContact(Contact* contact)
{
    std::erase_if(contacts, [contact](const Core::SmartPtr<Contact>& c) { return c.Get() == contact; });
}

bool PhysicsEngine::SetMassProperties(unsigned id, const MassProperties& properties)
{
    RigidBody* body = Body(id);
    if (body)
        body->SetMassProperties(properties);
    return body != nullptr;
}

// The getters by id share one rule: an unknown id returns false and leaves the output argument
// untouched.
bool PhysicsEngine::GetMassProperties(unsigned id, MassProperties& properties) const
{
    RigidBody* body = Body(id);
    if (body)
        properties = body->GetMassProperties();
    return body != nullptr;
}

bool PhysicsEngine::SetRigidBodyPosition(unsigned id, const Math::Vector2D& position)
{
    RigidBody* body = Body(id);
    if (body)
        body->SetPosition(position);
    return body != nullptr;
}

bool PhysicsEngine::GetRigidBodyPosition(unsigned id, Math::Vector2D& position) const
{
    RigidBody* body = Body(id);
    if (body)
        position = body->GetPosition();
    return body != nullptr;
}

bool PhysicsEngine::SetRigidBodyOrientation(unsigned id, float degrees)
{
    RigidBody* body = Body(id);
    if (body)
        body->SetOrientation(degrees);
    return body != nullptr;
}

bool PhysicsEngine::GetRigidBodyOrientation(unsigned id, float& degrees) const
{
    RigidBody* body = Body(id);
    if (body)
        degrees = body->GetOrientation();
    return body != nullptr;
}

bool PhysicsEngine::SetRigidBodyVelocity(unsigned id, const Math::Vector2D& velocity)
{
    RigidBody* body = Body(id);
    if (body)
        body->SetVelocity(velocity * scale);
    return body != nullptr;
}

bool PhysicsEngine::GetRigidBodyVelocity(unsigned id, Math::Vector2D& velocity) const
{
    RigidBody* body = Body(id);
    if (body)
        velocity = body->GetVelocity() / scale;
    return body != nullptr;
}

bool PhysicsEngine::SetRigidBodyAngularVelocity(unsigned id, float degreesPerSecond)
{
    RigidBody* body = Body(id);
    if (body)
        body->SetAngularVelocity(degreesPerSecond);
    return body != nullptr;
}

bool PhysicsEngine::GetRigidBodyAngularVelocity(unsigned id, float& degreesPerSecond) const
{
    RigidBody* body = Body(id);
    if (body)
        degreesPerSecond = body->GetAngularVelocity();
    return body != nullptr;
}

bool PhysicsEngine::GetRigidBodyCenterOfMass(unsigned id, Math::Vector2D& centre) const
{
    RigidBody* body = Body(id);
    if (body)
        centre = body->GetCenterOfMass();
    return body != nullptr;
}

bool PhysicsEngine::AddRigidBodyForce(unsigned id, const Core::SmartPtr<Force>& force, unsigned& index)
{
    RigidBody* body = Body(id);
    if (!body || !force)
        return false;
    index = body->AddForce(force);
    return true;
}

bool PhysicsEngine::RemoveRigidBodyForce(unsigned id, unsigned index)
{
    RigidBody* body = Body(id);
    return body && body->RemoveForce(index);
}

bool PhysicsEngine::RemoveAllRigidBodyForces(unsigned id)
{
    RigidBody* body = Body(id);
    return body && body->RemoveAllForces();
}

// A long frame is cut to the maximum, so the simulation slows down instead of taking a large step:
// 0.1 under a maximum of 0.02 gives a step of 0.02 and an inverse of 50. A frame time of 0 gives
// the inverse 0 in place of a division by zero.
void PhysicsEngine::SetSimulationStep(float frameTime)
{
    simulationStep = frameTime > maximumSimulationStep ? maximumSimulationStep : frameTime;
    inverseStep = frameTime == 0.0f ? 0.0f : 1.0f / simulationStep;
}

// Lists the constraints for one solve. Without propagate these are the active joints and contacts;
// with it, the active contacts and just the joints linked to them through a chain of bodies, so a
// correction leaves the rest alone.
void PhysicsEngine::GatherConstraints(bool propagate)
{
    activeConstraints.clear();
    if (!propagate) {
        for (const Core::SmartPtr<Joint>& joint : joints)
            if (joint->IsActive())
                activeConstraints.push_back(joint);
        for (const Core::SmartPtr<Contact>& contact : contacts)
            if (contact->IsActive())
                activeConstraints.push_back(contact);
        return;
    }

    touchedBodies.clear();
    auto touched = [this](RigidBody* body) {
        return std::find(touchedBodies.begin(), touchedBodies.end(), body) != touchedBodies.end();
    };
    for (const Core::SmartPtr<Contact>& contact : contacts) {
        if (!contact->IsActive())
            continue;
        if (!touched(contact->GetFirstBody()))
            touchedBodies.push_back(contact->GetFirstBody());
        if (!touched(contact->GetSecondBody()))
            touchedBodies.push_back(contact->GetSecondBody());
        activeConstraints.push_back(contact);
    }
    // Every active joint reachable from a touched body joins, and its other body becomes
    // touched; a newly touched body sends the walk back to the first joint.
    jointGathered.assign(joints.size(), 0);
    // With joints C-D and B-C and only B touched, the first is passed over, the second adds C, and
    // the restart then picks up the first and adds D. The walk ends because each restart adds a
    // body that was not touched before.
    for (std::size_t j = 0; j < joints.size();) {
        const Core::SmartPtr<Joint>& joint = joints[j];
        RigidBody* a = joint->GetFirstBody();
        RigidBody* b = joint->GetSecondBody();
        bool hasA = joint->IsActive() && touched(a);
        bool hasB = joint->IsActive() && touched(b);
        if (!hasA && !hasB) {
            ++j;
            continue;
        }
        if (!jointGathered[j]) {
            jointGathered[j] = 1;
            activeConstraints.push_back(joint);
        }
        if (hasA != hasB) {
            touchedBodies.push_back(hasA ? b : a);
            j = 0;
            continue;
        }
        ++j;
    }
}

// A body's place in this list is its slot number in the solver, so each body is listed once and
// the order must hold until FillConstraintRows has handed out the slots.
unsigned PhysicsEngine::CollectConstrainedBodies()
{
    constrainedBodies.clear();
    auto add = [this](RigidBody* body) {
        if (body && std::find(constrainedBodies.begin(), constrainedBodies.end(), body) == constrainedBodies.end())
            constrainedBodies.push_back(body);
    };
    for (const Core::SmartPtr<Joint>& constraint : activeConstraints) {
        add(constraint->GetFirstBody());
        add(constraint->GetSecondBody());
    }
    return static_cast<unsigned>(constrainedBodies.size());
}

// Works in two passes, because the solver has to be sized for the total before links in its
// buffers can be written. CountRows comes first, as both passes read the active row count.
void PhysicsEngine::PrepareRows()
{
    uint32_t total = 0;
    for (const Core::SmartPtr<Joint>& constraint : activeConstraints) {
        constraint->CountRows();
        total += static_cast<uint32_t>(std::max(constraint->GetActiveRowCount(), 0));
    }
    solver.Allocate(total, static_cast<uint32_t>(constrainedBodies.size()));
    uint32_t row = 0;
    for (const Core::SmartPtr<Joint>& constraint : activeConstraints) {
        for (int k = 0; k < constraint->GetActiveRowCount(); ++k, ++row) {
            RowLink& link = *solver.GetLinks(row);
            link.firstBody = constraint->GetFirstBody();
            link.secondBody = constraint->GetSecondBody();
            link.dependentRow = -1;
        }
    }
}

// Hands each constraint pointers straight into the solver's buffers at its own offset. Growing the
// buffers would leave them dangling, so they are set again for each solve.
void PhysicsEngine::FillConstraintRows()
{
    uint32_t offset = 0;
    for (const Core::SmartPtr<Joint>& constraint : activeConstraints) {
        int count = constraint->GetActiveRowCount();
        if (count <= 0)
            continue;
        constraint->SetRows({solver.GetJacobian(offset), solver.GetRightHandSide(offset), solver.GetMixing(offset),
                             solver.GetLowerBound(offset), solver.GetUpperBound(offset), solver.GetLinks(offset),
                             this});
        constraint->FillRows();
        // The constraint names its rows from 0; the solver counts from the first row of all.
        for (int k = 0; k < count; ++k) {
            RowLink& link = *solver.GetLinks(offset + static_cast<uint32_t>(k));
            // For a contact whose rows start at 6, a friction row that names row 0 ends up naming
            // row 6. A number outside the constraint's own rows becomes -1, so that it cannot bind
            // to another's.
            int d = link.dependentRow;
            link.dependentRow = d >= 0 && d < count ? d + static_cast<int>(offset) : -1;
        }
        offset += static_cast<uint32_t>(count);
    }
    // Solve looks up these views to find where to write, so they must be set before it and after
    // Allocate.
    for (std::size_t k = 0; k < constrainedBodies.size(); ++k)
        constrainedBodies[k]->SetConstraintAcceleration(solver.GetBodySlot(static_cast<uint32_t>(k)));
}

// The order matters: forces must be in the accumulators before Solve reads them, and the
// constraint accelerations must be in the bodies' views before Integrate runs.
void PhysicsEngine::Update(float frameTime)
{
    SetSimulationStep(frameTime);
    solver.SetCorrectionPass(false);
    GatherConstraints(false);
    CollectConstrainedBodies();
    PrepareRows();
    // Index loops: a body callback may add or remove bodies.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (Core::SmartPtr<RigidBody> body = bodies[i])
            body->ComputeForces(simulationStep, *this);
    FillConstraintRows();
    solver.Solve(inverseStep);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The copied pointer keeps the body alive if a callback removes it.
        Core::SmartPtr<RigidBody> body = bodies[i];
        if (!body)
            continue;
        body->Integrate(simulationStep, *this);
        body->SetConstraintAcceleration(nullptr);
    }
    // The static body and removed bodies are not in the slots; their views go too.
    for (const Core::SmartPtr<RigidBody>& body : constrainedBodies)
        body->SetConstraintAcceleration(nullptr);
    constrainedBodies.clear();
}

// Pushes overlapping bodies apart. The callback supplies the new contacts, some of the last
// frame's are kept beside them, and the solve works on depth, without velocities or forces. Its
// result goes to the bodies as a shift of their poses.
void PhysicsEngine::PostCollisionUpdate(float frameTime)
{
    SetSimulationStep(frameTime);
    solver.SetCorrectionPass(true);

    previousContacts.swap(contacts);
    contacts.clear();
    if (contactListUpdate)
        contactListUpdate(this, contactListUpdateData);

    // Keep last frame's contacts that share a moving body, on the same side, with a new one.
    retainedContacts.clear();
    RigidBody* world = staticBody.Get();
    uint32_t total = 0;
    for (std::size_t n = 0; n < contacts.size() && total < retainedContactLimit; ++n) {
        const Contact& fresh = *contacts[n];
        uint32_t kept = 0;
        for (std::size_t p = 0; p < previousContacts.size() && kept < retainedPerContactLimit;) {
            const Core::SmartPtr<Contact>& old = previousContacts[p];
            // The fixed world is left out, or any two contacts with it on the same side would
            // match.
            bool matches = (old->GetFirstBody() == fresh.GetFirstBody() && fresh.GetFirstBody() != world) ||
                           (old->GetSecondBody() == fresh.GetSecondBody() && fresh.GetSecondBody() != world);
            if (!matches) {
                ++p;
                continue;
            }
            old->Init();
            retainedContacts.push_back(old);
            // Erased so that it is kept only once; p then already names the next contact.
            previousContacts.erase(previousContacts.begin() + static_cast<std::ptrdiff_t>(p));
            ++kept;
            ++total;
        }
    }
    // Added after the loop, which must match against new contacts only.
    contacts.insert(contacts.end(), retainedContacts.begin(), retainedContacts.end());
    previousContacts.clear();

    GatherConstraints(true);
    CollectConstrainedBodies();
    PrepareRows();
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (Core::SmartPtr<RigidBody> body = bodies[i])
            body->ClearAccumulators();
    FillConstraintRows();
    solver.Solve(inverseStep);

    // The correction is an acceleration over the step: h^2 of it is a displacement. The
    // integrators keep the uncorrected pose; the corrected callback writes the pose back.
    const float h2 = simulationStep * simulationStep;
    for (std::size_t k = 0; k < constrainedBodies.size(); ++k) {
        Core::SmartPtr<RigidBody> body = constrainedBodies[k];
        const float* a = body->GetConstraintAcceleration();
        if (!a)
            continue;
        body->CorrectPose(Math::Vector2D(h2 * a[0], h2 * a[1]), h2 * a[2]);
        body->SetConstraintAcceleration(nullptr);
        body->UpdateTransform(true);
    }
    // The poses have changed, so the depth is measured again; a contact kept for the next frame
    // then corrects only what is left.
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        Core::SmartPtr<Contact> contact = contacts[i];
        contact->Init();
        contact->SetPenetration(contact->ComputePenetration());
    }

    solver.SetCorrectionPass(false);
}

void PhysicsEngine::Reset()
{
    bodies.clear();
    freeIds.clear();
    constrainedBodies.clear();
    joints.clear();
    contacts.clear();
    touchedBodies.clear();
    retainedContacts.clear();
    previousContacts.clear();
    activeConstraints.clear();
}

// Zero is refused because SetSimulationStep would divide by it. Load goes through here too, so a
// stored 0 leaves the current value in place.
void PhysicsEngine::SetMaximumSimulationStep(float seconds)
{
    if (seconds > 0.0f)
        maximumSimulationStep = seconds;
}

void PhysicsEngine::SetScale(float value)
{
    if (value != 0.0f)
        scale = value;
}

void PhysicsEngine::SetAccuracy(unsigned iterations)
{
    solver.SetIterations(std::max(iterations, MinimumAccuracy));
}

// Copies the lists, so that Save writes them as they stood even if writing an object changes the
// engine. Calls nest, and only the outermost takes the snapshot.
void PhysicsEngine::BeginSave()
{
    if (saveDepth++ > 0)
        return;
    saved = std::make_unique<SavedLists>();
    saved->bodies = bodies;
    saved->freeIds = freeIds;
    saved->constrainedBodies = constrainedBodies;
    saved->joints = joints;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i] && bodies[i]->GetOwner())
            saved->ids.try_emplace(bodies[i]->GetOwner(), static_cast<unsigned>(i + 1));
}

// Only the outermost call ends the save, and one without a BeginSave does nothing. The joints that
// RemoveRigidBody held back are rebound now.
void PhysicsEngine::EndSave()
{
    if (saveDepth == 0 || --saveDepth > 0)
        return;
    const std::vector<std::pair<Core::SmartPtr<Joint>, Core::SmartPtr<RigidBody>>> left = std::move(saved->bodiesLeft);
    saved.reset();
    for (const auto& [joint, body] : left)
        if (std::ranges::find(bodies, body) == bodies.end()) // not added back meanwhile
            GiveWayToTheWorld(*joint, body.Get());
}

// Leaves the joint alone if it no longer names the body, as it may have been bound anew between
// the removal and EndSave. Init runs again because one side is now the static body.
void PhysicsEngine::GiveWayToTheWorld(Joint& joint, const RigidBody* body)
{
    if (joint.GetFirstBody() == body)
        joint.SetFirstBody(staticBody);
    else if (joint.GetSecondBody() == body)
        joint.SetSecondBody(staticBody);
    else
        return;
    joint.Init();
}

// During a save, an owner known to the snapshot gets the id it had then. Otherwise the id is kept
// unless its slot belonged to another known owner: if Y held 4 at the start and X took 4 over
// during the save, X gets 0, not a reference to Y's body.
unsigned PhysicsEngine::GetSavedId(const void* owner, unsigned id) const
{
    if (!saved)
        return id;
    if (const auto found = saved->ids.find(owner); found != saved->ids.end())
        return found->second;
    if (id == 0 || id > saved->bodies.size() || !saved->bodies[id - 1])
        return 0;
    const void* then = saved->bodies[id - 1]->GetOwner();
    return !then || then == owner || !saved->ids.contains(then) ? id : 0;
}

// Contacts are not written. Load must read the fields in the same order.
void PhysicsEngine::Save(Core::File& file)
{
    BeginSave();
    // The destructor calls EndSave on every way out, an exception included.
    struct End {
        PhysicsEngine& engine;
        ~End() { engine.EndSave(); }
    } end{*this};
    const SavedLists& lists = *saved;
    file << RecordTag << staticBody;
    file << static_cast<uint32_t>(lists.freeIds.size());
    // Written top first; Load turns the list round again, so ids are reused in the same order
    // after a load.
    for (auto it = lists.freeIds.rbegin(); it != lists.freeIds.rend(); ++it)
        file << static_cast<uint32_t>(*it);
    file << static_cast<uint32_t>(lists.bodies.size());
    for (const Core::SmartPtr<RigidBody>& body : lists.bodies)
        file << body;
    file << static_cast<uint32_t>(lists.constrainedBodies.size());
    for (const Core::SmartPtr<RigidBody>& body : lists.constrainedBodies)
        file << body;
    file << static_cast<uint32_t>(lists.joints.size());
    for (const Core::SmartPtr<Joint>& joint : lists.joints)
        file << joint;
    solver.Save(file);
    file << retainedContactLimit << retainedPerContactLimit;
    file << infinity << simulationStep << inverseStep << maximumSimulationStep << scale << epsilon;
}

void PhysicsEngine::Load(Core::File& file)
{
    uint32_t tag = 0;
    file >> tag;
    Core::SmartPtr<RigidBody> storedStaticBody;
    file >> storedStaticBody;
    // A file without a static body keeps the present one, so that the joints read below have one
    // to fall back on.
    if (storedStaticBody) {
        staticBody = storedStaticBody;
        staticBody->MarkAsStaticBody();
    }

    uint32_t freeCount = file.ReadLength();
    std::vector<unsigned> topFirst(freeCount);
    for (unsigned& id : topFirst)
        file >> id;
    uint32_t slotCount = file.ReadLength();
    bodies.assign(slotCount, nullptr);
    for (Core::SmartPtr<RigidBody>& body : bodies)
        file >> body;
    // A free id must name an empty slot once, or a later body would replace a live one.
    freeIds.clear();
    for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it) {
        unsigned id = *it;
        if (id >= 1 && id <= bodies.size() && !bodies[id - 1] &&
            std::find(freeIds.begin(), freeIds.end(), id) == freeIds.end())
            freeIds.push_back(id);
    }

    uint32_t constrainedCount = file.ReadLength();
    // The error test stops a damaged count from looping on after the data has run out.
    for (uint32_t i = 0; i < constrainedCount && !file.HasError(); ++i) {
        Core::SmartPtr<RigidBody> body;
        file >> body;
        if (body)
            constrainedBodies.push_back(body);
    }
    uint32_t jointCount = file.ReadLength();
    for (uint32_t i = 0; i < jointCount && !file.HasError(); ++i) {
        Core::SmartPtr<Joint> joint;
        file >> joint;
        if (!joint)
            continue;
        // Every stored joint names two bodies; the fixed world stands in for a missing one.
        if (!joint->GetFirstBody())
            joint->SetFirstBody(staticBody);
        if (!joint->GetSecondBody())
            joint->SetSecondBody(staticBody);
        joints.push_back(joint);
    }
    solver.Load(file);
    file >> retainedContactLimit >> retainedPerContactLimit;
    // Read aside first, so that an unusable value such as 0 leaves the current one in place.
    float storedInfinity = 0.0f, storedMaximumStep = 0.0f, storedScale = 0.0f;
    file >> storedInfinity >> simulationStep >> inverseStep >> storedMaximumStep >> storedScale >> epsilon;
    if (storedInfinity > 0.0f)
        infinity = storedInfinity;
    SetMaximumSimulationStep(storedMaximumStep);
    SetScale(storedScale);
}

CORE_REGISTER_CLASS(PhysicsEngine)

} // namespace Physics2D
