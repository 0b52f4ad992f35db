/*
 * Builds the two solver rows of a contact: a normal row that pushes the bodies apart and a
 * friction row along the tangent. Init measures how far each body has moved since the contact, and
 * FillRows uses that to write both rows into the solver's buffers, for restitution in an ordinary
 * update or for depth in a correction pass. FillRows also stores the contact point in each body's
 * own frame, from which ComputePenetration finds the depth left once the bodies have been moved.
 */
#include "physics/Physics_Contact.h"

#include <cmath>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"

namespace Physics2D {

Contact::Contact()
{
    kind = KindContact;
    rowCount = 2;
    contact = true;
}

Contact::Contact(const Math::Vector2D& contactPoint, const Math::Vector2D& contactNormal,
                 const Math::Vector2D& contactAnchorA, const Math::Vector2D& contactAnchorB, float depth,
                 float contactRestitution, float contactFriction, bool dynamic)
    : Contact()
{
    point = contactPoint;
    normal = contactNormal;
    normal.Normalize();
    // The tangent is the unit normal turned by 90 degrees, (1, 0) giving (0, 1), so the normal
    // must be normalised first.
    tangent = Math::Vector2D(-normal.y, normal.x);
    anchorA = contactAnchorA;
    anchorB = contactAnchorB;
    penetration = depth;
    restitution = contactRestitution;
    friction = contactFriction;
    dynamicPair = dynamic;
}

void Contact::Init()
{
    if (firstBody)
        displacementA = firstBody->GetPosition() - anchorA;
    if (secondBody)
        displacementB = secondBody->GetPosition() - anchorB;
}

void Contact::FillRows()
{
    if (!firstBody || !secondBody || !rows.jacobian || !rows.engine)
        return;
    const RigidBody& a = *firstBody;
    const RigidBody& b = *secondBody;
    pointA = point + displacementA;
    pointB = point + displacementB;
    rA = pointA - a.GetCenterOfMass();
    rB = pointB - b.GetCenterOfMass();
    localPointA = a.GetInverseMatrix() * Math::Point2D(pointA);
    localPointB = b.GetInverseMatrix() * Math::Point2D(pointB);

    float* normalRow = rows.jacobian;
    float* frictionRow = rows.jacobian + 6;
    normalRow[0] = normal.x;
    normalRow[1] = normal.y;
    normalRow[2] = Math::CrossProduct(rA, normal);
    normalRow[3] = -normal.x;
    normalRow[4] = -normal.y;
    normalRow[5] = -Math::CrossProduct(rB, normal);
    frictionRow[0] = tangent.x;
    frictionRow[1] = tangent.y;
    frictionRow[2] = Math::CrossProduct(rA, tangent);
    frictionRow[3] = -tangent.x;
    frictionRow[4] = -tangent.y;
    frictionRow[5] = -Math::CrossProduct(rB, tangent);

    Math::Vector2D vA = a.GetVelocity(), vB = b.GetVelocity();
    // The angular terms of the rows are per radian, while these getters give degrees.
    float wA = Math::DegreesToRadians(a.GetAngularVelocity());
    float wB = Math::DegreesToRadians(b.GetAngularVelocity());
    float approach = normalRow[0] * vA.x + normalRow[1] * vA.y + normalRow[2] * wA + normalRow[3] * vB.x +
                     normalRow[4] * vB.y + normalRow[5] * wB;
    // approach is negative while the bodies close in: at -3 with restitution 0.5 the row asks for
    // a velocity of 1.5 apart. In a correction pass a depth of 2 at an inverse step of 50 gives
    // 100; the solver's own factor 1/h and the engine's h^2 then turn it into a shift of 2.
    if (rows.engine->IsCorrectionPass())
        rows.rightHandSide[0] = rows.engine->GetSimulationInverseStep() * penetration;
    else
        rows.rightHandSide[0] = -restitution * approach;
    rows.rightHandSide[1] = 0.0f;
    rows.mixing[0] = rows.mixing[1] = 0.0f;
    // The normal row may push but never pull.
    rows.lowerBound[0] = 0.0f;
    rows.upperBound[0] = rows.engine->GetPlusInfinity();
    rows.lowerBound[1] = -friction;
    rows.upperBound[1] = friction;
    // Friction follows the normal row's multiplier.
    rows.links[1].dependentRow = 0;
    rows.links[1].coefficient = std::fabs(friction);
}

float Contact::ComputePenetration()
{
    if (!firstBody || !secondBody)
        return 0.0f;
    currentPointA = firstBody->GetMatrix() * Math::Point2D(localPointA);
    currentPointB = secondBody->GetMatrix() * Math::Point2D(localPointB);
    currentSeparation = currentPointB - currentPointA;
    fillSeparation = pointB - pointA;
    // A separation that has turned round or vanished counts as no depth. The test is negated so
    // that a NaN ends here as well.
    if (!(Math::DotProduct(fillSeparation, currentSeparation) > 0.0f))
        return 0.0f;
    float depth = Math::DotProduct(currentSeparation, normal);
    return depth < 0.0f ? 0.0f : depth;
}

void Contact::Save(Core::File& file)
{
    Joint::Save(file);
    file << point << normal << tangent << anchorA << anchorB << displacementA << displacementB << fillSeparation
         << currentSeparation << reservedVector << reserved1 << reserved2 << localPointA << localPointB << pointA
         << pointB << currentPointA << currentPointB << rA << rB << penetration << restitution << friction
         << dynamicPair;
}

void Contact::Load(Core::File& file)
{
    Joint::Load(file);
    // FillRows writes two rows, whatever count the base has read.
    KeepRowCount(2);
    file >> point >> normal >> tangent >> anchorA >> anchorB >> displacementA >> displacementB >> fillSeparation >>
        currentSeparation >> reservedVector >> reserved1 >> reserved2 >> localPointA >> localPointB >> pointA >>
        pointB >> currentPointA >> currentPointB >> rA >> rB >> penetration >> restitution >> friction >> dynamicPair;
}

CORE_REGISTER_CLASS(Contact)

} // namespace Physics2D
