/*
 * Turns the pushes on a body into one force and one torque per step. A force is bound to a body by
 * Initialize, which stores its point of application in the body's frame; Update then advances the
 * clock, carries that point along with the body and calls the subclass's Evaluate, which leaves
 * its results in the evaluated fields. The per-body collection binds forces as they are added,
 * sums their results into the caller's totals and drops those that have expired. Slots are emptied
 * but not erased, so an index stays valid until its own force is removed.
 */
#include "physics/Physics_Force.h"

#include <algorithm>
#include <cmath>

#include "core/Core_File.h"
#include "physics/Physics_RigidBody.h"

namespace Physics2D {

namespace {
Math::Vector2D DirectionOfAngle(float degrees)
{
    float radians = Math::DegreesToRadians(degrees);
    return Math::Vector2D(std::cos(radians), std::sin(radians));
}

Math::Vector2D Normalized(Math::Vector2D v)
{
    v.Normalize();
    return v;
}
} // namespace

// Forces.

Force::Force(const Math::Vector2D& p, const Math::Vector2D& v, float ttl) : position(p), vector(v), timeToLive(ttl) {}

// The body, local position, arm and results keep their defaults, so a copy needs Initialize before
// it can follow a body.
Force::Force(const Force& other)
    : Core::Object(), position(other.position), vector(other.vector), time(other.time), timeToLive(other.timeToLive)
{
}

// Reads position as a world point. With a null target the force is unbound and localPosition is
// just a copy of position.
void Force::Initialize(RigidBody* target)
{
    body = target;
    localPosition = body ? Math::Vector2D(body->GetInverseMatrix() * Math::Point2D(position)) : position;
}

bool Force::Update(float step)
{
    time += step;
    if (body) {
        // localPosition is the fixed anchor and position is derived from it, so the point moves
        // and turns with the body. The arm must be refreshed before Evaluate, which may take a
        // torque from it.
        position = body->GetMatrix() * Math::Point2D(localPosition);
        arm = position - body->GetCenterOfMass();
    }
    Evaluate(step);
    // A time to live of 0 or less never expires. With 0.05 and steps of 0.02 the results are true
    // at 0.02 and 0.04, then false at 0.06, after that step was evaluated.
    return timeToLive <= 0.0f || timeToLive > time;
}

void Force::Save(Core::File& file)
{
    file << position << vector << localPosition << arm << time << timeToLive << evaluatedForce << evaluatedTorque;
}

// The body pointer is not in the record; Forces::Load sets it again. The order of fields must
// match Save.
void Force::Load(Core::File& file)
{
    file >> position >> vector >> localPosition >> arm >> time >> timeToLive >> evaluatedForce >> evaluatedTorque;
}

ConstantForce::ConstantForce(const Math::Vector2D& p, const Math::Vector2D& v, float ttl)
    : Force(p, v, ttl), mode(AtPoint)
{
}

ConstantForce::ConstantForce(const Math::Vector2D& p, const Math::Vector2D& direction, float magnitude, float ttl)
    : Force(p, Normalized(direction) * magnitude, ttl), mode(AtPoint)
{
}

ConstantForce::ConstantForce(const Math::Vector2D& p, float degrees, float magnitude, float ttl)
    : Force(p, DirectionOfAngle(degrees) * magnitude, ttl), mode(AtPoint)
{
}

ConstantForce::ConstantForce(const Math::Vector2D& v, float ttl) : Force(Math::Vector2D(), v, ttl) {}

ConstantForce::ConstantForce(const Math::Vector2D& direction, float magnitude, float ttl)
    : Force(Math::Vector2D(), Normalized(direction) * magnitude, ttl)
{
}

ConstantForce::ConstantForce(float degrees, float magnitude, float ttl)
    : Force(Math::Vector2D(), DirectionOfAngle(degrees) * magnitude, ttl)
{
}

// The torque travels in the vector, so it is saved and copied with the base fields; Evaluate reads
// back only x.
ConstantForce::ConstantForce(float torque, float ttl)
    : Force(Math::Vector2D(), Math::Vector2D(torque, torque), ttl), mode(Torque)
{
}

void ConstantForce::Evaluate(float)
{
    switch (mode) {
    case ThroughCentre:
        evaluatedForce = vector;
        evaluatedTorque = 0.0f;
        break;
    case Torque:
        evaluatedForce = Math::Vector2D();
        evaluatedTorque = vector.x;
        break;
    case AtPoint:
        evaluatedForce = vector;
        // Uses the arm from the last Update; the torque is zero when the force's line passes
        // through the centre of mass.
        evaluatedTorque = Math::CrossProduct(arm, vector);
        break;
    default:
        break;
    }
}

void ConstantForce::Save(Core::File& file)
{
    Force::Save(file);
    file << static_cast<int32_t>(mode);
}

void ConstantForce::Load(Core::File& file)
{
    Force::Load(file);
    int32_t stored = ThroughCentre;
    file >> stored;
    // An unknown stored mode, say 7, becomes ThroughCentre, so Evaluate always finds a case that
    // sets the results.
    mode = stored == Torque || stored == AtPoint ? stored : ThroughCentre;
}

GravityForce::GravityForce(const Math::Vector2D& d, float m) : direction(Normalized(d)), magnitude(m) {}

void GravityForce::Evaluate(float)
{
    if (!body)
        return;
    // Scaling by mass makes the acceleration the same for every body: mass 2 and magnitude 9.8
    // give a force of 19.6.
    evaluatedForce = direction * (body->GetMassProperties().GetMass() * magnitude);
    evaluatedTorque = 0.0f;
}

void GravityForce::Save(Core::File& file)
{
    Force::Save(file);
    file << direction << magnitude;
}

void GravityForce::Load(Core::File& file)
{
    Force::Load(file);
    file >> direction >> magnitude;
}

DragForce::DragForce(float linear, float angular) : linearCoefficient(linear), angularCoefficient(angular) {}

void DragForce::Evaluate(float)
{
    if (!body)
        return;
    // Opposes the current motion: coefficient 0.5 at velocity (4, 0) gives (-2, 0).
    evaluatedForce = body->GetVelocity() * -linearCoefficient;
    evaluatedTorque = -angularCoefficient * body->GetAngularVelocity();
}

void DragForce::Save(Core::File& file)
{
    Force::Save(file);
    file << linearCoefficient << angularCoefficient;
}

void DragForce::Load(Core::File& file)
{
    Force::Load(file);
    file >> linearCoefficient >> angularCoefficient;
}

// The collection.

unsigned Forces::AddForce(const Core::SmartPtr<Force>& force)
{
    if (force)
        force->Initialize(body);
    if (freeIndices.empty()) {
        slots.push_back(force);
        return static_cast<unsigned>(slots.size() - 1);
    }
    unsigned index = freeIndices.back();
    freeIndices.pop_back();
    slots[index] = force;
    return index;
}

bool Forces::RemoveForce(unsigned index)
{
    // Refusing an empty slot keeps an index from entering the free list twice, which would hand
    // one slot to two forces.
    if (index >= slots.size() || !slots[index])
        return false;
    slots[index] = nullptr;
    freeIndices.push_back(index);
    return true;
}

bool Forces::RemoveAllForces()
{
    // Indices are freed in ascending order, so after clearing three forces the next one added gets
    // index 2.
    for (unsigned index = 0; index < slots.size(); ++index)
        RemoveForce(index);
    return true;
}

void Forces::Evaluate(float step, Math::Vector2D& forceSum, float& torqueSum)
{
    for (unsigned index = 0; index < slots.size(); ++index) {
        // This reference keeps the force alive even if its slot is emptied during the loop.
        Core::SmartPtr<Force> force = slots[index];
        if (!force)
            continue;
        bool alive = force->Update(step);
        forceSum += force->GetEvaluatedForce();
        torqueSum += force->GetEvaluatedTorque();
        if (!alive)
            RemoveForce(index);
    }
}

void Forces::Save(Core::File& file) const
{
    file << static_cast<uint32_t>(freeIndices.size());
    for (auto it = freeIndices.rbegin(); it != freeIndices.rend(); ++it)
        file << static_cast<uint32_t>(*it);
    file << static_cast<uint32_t>(slots.size());
    for (const Core::SmartPtr<Force>& force : slots)
        file << force;
}

void Forces::Load(Core::File& file)
{
    uint32_t freeCount = file.ReadLength();
    std::vector<unsigned> topFirst(freeCount);
    for (unsigned& index : topFirst)
        file >> index;
    uint32_t slotCount = file.ReadLength();
    slots.assign(slotCount, nullptr);
    for (Core::SmartPtr<Force>& force : slots) {
        file >> force;
        // The stored local position stays; the force now follows this body.
        if (force)
            force->body = body;
    }
    // A free index must name an empty slot once, or a later force would replace a live one.
    freeIndices.clear();
    // The file lists the top first, while the top lives at the back, so the walk is reversed: a
    // stack of 1, 3 is written 3, 1 and rebuilt as 1, 3. The slots must already be loaded for the
    // emptiness test.
    for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it) {
        unsigned index = *it;
        if (index < slots.size() && !slots[index] &&
            std::find(freeIndices.begin(), freeIndices.end(), index) == freeIndices.end())
            freeIndices.push_back(index);
    }
}

CORE_REGISTER_CLASS(ConstantForce)
CORE_REGISTER_CLASS(GravityForce)
CORE_REGISTER_CLASS(DragForce)

} // namespace Physics2D
