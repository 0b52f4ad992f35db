/*
 * Moves one body through the plane from its forces, and keeps its mass, velocity and pose.
 * ComputeForces fills the accumulators; Integrate then steps the velocity from them and any
 * constraint acceleration, limits the spin, steps the pose with the result, rebuilds the matrices
 * and notifies the owner. Velocity and pose exist twice, in the fields and in the integrators'
 * state, and the setters write both. Angles are held in radians, while their getters and setters
 * use degrees.
 */
#include "physics/Physics_RigidBody.h"

#include <cmath>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"

namespace Physics2D {

namespace {
// Zero maps to zero, so a body with no mass or inertia gets no acceleration from forces instead of
// dividing by zero.
float Inverse(float value) { return value != 0.0f ? 1.0f / value : 0.0f; }
} // namespace

// Mass properties.

MassProperties::MassProperties(float m, float i, const Math::Vector2D& centre)
    : mass(m), inverseMass(Inverse(m)), inertia(i), inverseInertia(Inverse(i)), centerOfMass(centre)
{
}

// The inverses are worked out again from mass and inertia, not copied.
MassProperties::MassProperties(const MassProperties& other)
    : Core::Base(), mass(other.mass), inverseMass(Inverse(other.mass)), inertia(other.inertia),
      inverseInertia(Inverse(other.inertia)), centerOfMass(other.centerOfMass)
{
}

void MassProperties::SetMass(float value)
{
    mass = value;
    inverseMass = Inverse(value);
}

void MassProperties::SetInertia(float value)
{
    inertia = value;
    inverseInertia = Inverse(value);
}

void MassProperties::Save(Core::File& file) const
{
    file << mass << inverseMass << inertia << inverseInertia << centerOfMass;
}

void MassProperties::Load(Core::File& file)
{
    file >> mass >> inverseMass >> inertia >> inverseInertia >> centerOfMass;
}

// Rigid bodies.

float RigidBody::maximumAngularSpeed = 6.2831855f;

RigidBody::RigidBody() : forces(this) {}

RigidBody::RigidBody(const MassProperties& properties, int code, BodyCallback moved, BodyCallback corrected,
                     void* bodyOwner)
    : massProperties(properties), integrationCode(code), forces(this), movedCallback(moved),
      correctedCallback(corrected), owner(bodyOwner)
{
    CreateIntegrators(code);
}

RigidBody::RigidBody(const RigidBody& source, void* newOwner)
    : Core::Object(), massProperties(source.massProperties), integrationCode(source.integrationCode), forces(this),
      velocity(source.velocity), angularVelocity(source.angularVelocity), position(source.position),
      orientation(source.orientation), movedCallback(source.movedCallback),
      correctedCallback(source.correctedCallback), owner(newOwner)
{
    int code = integrationCode == IntegrationHeun || integrationCode == IntegrationRungeKutta ? integrationCode
                                                                                              : IntegrationEuler;
    // The copy needs integrators of its own, because each one carries a raw pointer to the body
    // whose forces and velocity it reads.
    CreateIntegrators(code);
    for (const Core::SmartPtr<Force>& force : source.forces.GetForces()) {
        if (!force)
            continue;
        // Cloned so that the two bodies do not share one force and its time to live.
        Core::SmartPtr<Force> copy(static_cast<Force*>(force->Clone()));
        AddForce(copy);
    }
}

RigidBody::~RigidBody() = default;

void RigidBody::CreateIntegrators(int code)
{
    // Both vectors run x, y, angle; the derivative functions, the indices given to SetState and
    // Integrate rely on this order.
    std::vector<float> velocityState = {velocity.x, velocity.y, angularVelocity};
    std::vector<float> positionState = {position.x, position.y, orientation};
    switch (code) {
    case IntegrationNone:
        velocityIntegrator = nullptr;
        positionIntegrator = nullptr;
        break;
    case IntegrationHeun:
        velocityIntegrator = CORE_NEW ODESolverHeun(&VelocityDerivative, velocityState, this);
        positionIntegrator = CORE_NEW ODESolverHeun(&PositionDerivative, positionState, this);
        break;
    case IntegrationRungeKutta:
        velocityIntegrator = CORE_NEW ODESolverRungeKuttaN4(&VelocityDerivative, velocityState, this);
        positionIntegrator = CORE_NEW ODESolverRungeKuttaN4(&PositionDerivative, positionState, this);
        break;
    default:
        velocityIntegrator = CORE_NEW ODESolverEuler(&VelocityDerivative, velocityState, this);
        positionIntegrator = CORE_NEW ODESolverEuler(&PositionDerivative, positionState, this);
        break;
    }
}

// Does nothing when there is no integrator, so the setters also work on a body without them.
void RigidBody::SetState(const Core::SmartPtr<ODESolver>& integrator, std::size_t index, float value)
{
    if (integrator && index < integrator->GetState().size())
        integrator->GetState()[index] = value;
}

void RigidBody::SetVelocity(const Math::Vector2D& v)
{
    velocity = v;
    SetState(velocityIntegrator, 0, v.x);
    SetState(velocityIntegrator, 1, v.y);
}

void RigidBody::SetAngularVelocity(float degreesPerSecond)
{
    angularVelocity = Math::DegreesToRadians(degreesPerSecond);
    SetState(velocityIntegrator, 2, angularVelocity);
}

float RigidBody::GetAngularVelocity() const { return Math::RadiansToDegrees(angularVelocity); }

// The matrices follow at once, but no callback runs; that is left to UpdateTransform.
void RigidBody::SetPosition(const Math::Point2D& p)
{
    position = p;
    SetState(positionIntegrator, 0, p.x);
    SetState(positionIntegrator, 1, p.y);
    RebuildMatrices();
}

void RigidBody::SetOrientation(float degrees)
{
    orientation = Math::DegreesToRadians(degrees);
    SetState(positionIntegrator, 2, orientation);
    RebuildMatrices();
}

float RigidBody::GetOrientation() const { return Math::RadiansToDegrees(orientation); }

unsigned RigidBody::AddForce(const Core::SmartPtr<Force>& force)
{
    // A negative time to live is raised on entry: -1 becomes 0.
    if (force && force->GetTimeToLive() < 0.0f)
        force->SetTimeToLive(0.0f);
    return forces.AddForce(force);
}

bool RigidBody::RemoveForce(unsigned index) { return forces.RemoveForce(index); }

bool RigidBody::RemoveAllForces() { return forces.RemoveAllForces(); }

void RigidBody::ComputeForces(float step, const PhysicsEngine& engine)
{
    forceAccumulator = Math::Vector2D();
    torqueAccumulator = 0.0f;
    forces.Evaluate(step, forceAccumulator, torqueAccumulator);
    const float scale = engine.GetScale();
    forceAccumulator *= scale;
    torqueAccumulator *= scale;
}

void RigidBody::ClearAccumulators()
{
    forceAccumulator = Math::Vector2D();
    torqueAccumulator = 0.0f;
}

void RigidBody::RebuildMatrices()
{
    const Math::Vector2D& c = massProperties.centerOfMass;
    // Rotation takes degrees, while orientation is in radians.
    rotationMatrix = Math::Matrix3x3::Rotation(Math::RadiansToDegrees(orientation));
    // A local point q lands on position + R (q - c).
    worldMatrix = Math::Matrix3x3::Translation(position - c) * Math::Matrix3x3::Translation(c) * rotationMatrix *
                  Math::Matrix3x3::Translation(-c);
    Math::Invert(worldMatrix, inverseWorldMatrix);
    // For q = c the rotated part vanishes, so the world centre of mass is position itself, up to
    // rounding.
    worldCenterOfMass = worldMatrix * Math::Point2D(c);
}

// Shifts only the fields; the matrices and the world centre are stale until UpdateTransform runs.
void RigidBody::CorrectPose(const Math::Vector2D& displacement, float radians)
{
    position += displacement;
    orientation += radians;
}

void RigidBody::UpdateTransform(bool corrected)
{
    // Rebuilt before the callback, so the owner sees the new pose.
    RebuildMatrices();
    if (!corrected && movedCallback)
        movedCallback(this, owner);
    else if (correctedCallback)
        correctedCallback(this, owner);
}

void RigidBody::Integrate(float h, const PhysicsEngine& engine)
{
    // A body without integrators does not move.
    if (!velocityIntegrator || !positionIntegrator || velocityIntegrator->GetState().size() < 3 ||
        positionIntegrator->GetState().size() < 3)
        return;
    // Velocity goes first and the pose then uses the new value, because PositionDerivative reads
    // the body's fields. Swapping the two would move the body with the last step's velocity.
    velocityIntegrator->Step(h);
    const std::vector<float>& v = velocityIntegrator->GetState();
    velocity = Math::Vector2D(v[0], v[1]);
    angularVelocity = v[2];
    // Tiny velocities read as rest; the integrator keeps its own value.
    const float epsilon = engine.GetEpsilon();
    // Only the field is zeroed, so small accelerations still add up in the integrator and take
    // effect once they pass epsilon.
    if (std::fabs(velocity.x) <= epsilon)
        velocity.x = 0.0f;
    if (std::fabs(velocity.y) <= epsilon)
        velocity.y = 0.0f;
    if (std::fabs(angularVelocity) <= epsilon)
        angularVelocity = 0.0f;
    // With a scale of 1 and the default maximum the bound is 6.2831855 radians per second, one
    // turn; a spin of -8 becomes -6.2831855. Going through SetAngularVelocity corrects the
    // integrator's state too, so the excess does not return in the next step.
    const float bound = engine.GetScale() * maximumAngularSpeed;
    if (angularVelocity < -bound)
        SetAngularVelocity(Math::RadiansToDegrees(-bound));
    else if (angularVelocity > bound)
        SetAngularVelocity(Math::RadiansToDegrees(bound));
    positionIntegrator->Step(h);
    const std::vector<float>& p = positionIntegrator->GetState();
    position = Math::Vector2D(p[0], p[1]);
    orientation = p[2];
    UpdateTransform(false);
}

// The slope depends on neither time nor state: the accumulators stay constant during a step, so
// Heun and Runge-Kutta give the Euler result apart from rounding.
void RigidBody::VelocityDerivative(float, const float*, float* derivative, void* data)
{
    const auto* body = static_cast<const RigidBody*>(data);
    derivative[0] = body->massProperties.inverseMass * body->forceAccumulator.x;
    derivative[1] = body->massProperties.inverseMass * body->forceAccumulator.y;
    derivative[2] = body->massProperties.inverseInertia * body->torqueAccumulator;
    // Three values, linear x, y and angular, added after the mass scaling since they are
    // accelerations already; null means no constraint contributes.
    if (const float* a = body->constraintAcceleration) {
        derivative[0] += a[0];
        derivative[1] += a[1];
        derivative[2] += a[2];
    }
}

void RigidBody::PositionDerivative(float, const float*, float* derivative, void* data)
{
    const auto* body = static_cast<const RigidBody*>(data);
    // Reads the body's fields, which Integrate has already limited, not the velocity integrator's
    // state.
    derivative[0] = body->velocity.x;
    derivative[1] = body->velocity.y;
    derivative[2] = body->angularVelocity;
}

void RigidBody::Save(Core::File& file)
{
    massProperties.Save(file);
    forces.Save(file);
    file << forceAccumulator << torqueAccumulator << velocity << angularVelocity << position << orientation;
    rotationMatrix.Save(file);
    worldMatrix.Save(file);
    inverseWorldMatrix.Save(file);
    file << worldCenterOfMass << maximumAngularSpeed << static_cast<uint32_t>(integrationCode);
    file << velocityIntegrator << positionIntegrator;
}

void RigidBody::Load(Core::File& file)
{
    massProperties.Load(file);
    forces.Load(file);
    file >> forceAccumulator >> torqueAccumulator >> velocity >> angularVelocity >> position >> orientation;
    rotationMatrix.Load(file);
    worldMatrix.Load(file);
    inverseWorldMatrix.Load(file);
    uint32_t code = 0;
    // maximumAngularSpeed is static, so the value read here applies to every body.
    file >> worldCenterOfMass >> maximumAngularSpeed >> code;
    integrationCode = static_cast<int>(code);
    file >> velocityIntegrator >> positionIntegrator;
    if (velocityIntegrator) {
        // The file holds neither the function nor the body pointer. Without them a freshly loaded
        // integrator would see zero slopes and the body would not respond to its forces.
        velocityIntegrator->SetDerivativeFunction(&VelocityDerivative);
        velocityIntegrator->SetUserData(this);
    }
    if (positionIntegrator) {
        positionIntegrator->SetDerivativeFunction(&PositionDerivative);
        positionIntegrator->SetUserData(this);
    }
}

CORE_REGISTER_CLASS(RigidBody)

} // namespace Physics2D
