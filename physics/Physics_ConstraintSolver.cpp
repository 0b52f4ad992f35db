/*
 * Turns the rows that joints and contacts fill in into one acceleration per body, by sweeping over
 * them repeatedly and correcting one row at a time. Allocate sizes and clears the buffers, the
 * caller then writes the rows and gives the bodies their slots, and Solve leaves its result in
 * those slots. Solve rescales the Jacobian and the mixing in place, so the rows must be filled
 * afresh before each solve.
 */
#include "physics/Physics_ConstraintSolver.h"

#include <algorithm>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_RigidBody.h"

namespace Physics2D {


namespace {

// What a row needs of one of its bodies; a side without a body is the immovable world.
struct BodyTerms {
    float inverseMass = 0.0f;
    float inverseInertia = 0.0f;
    float acceleration[3] = {}; // unconstrained acceleration over the step
    float* slot = nullptr;
};

// A missing body keeps the zero terms, so its side of a row adds nothing to the diagonal. In a
// correction pass the acceleration stays zero too, because that pass solves for positions and must
// not react to speed or forces.
BodyTerms TermsOf(const RigidBody* body, float inverseStep, bool correction, float* scratch)
{
    BodyTerms terms;
    terms.slot = scratch;
    if (!body)
        return terms;
    const MassProperties& mass = body->GetMassProperties();
    terms.inverseMass = mass.GetInverseMass();
    terms.inverseInertia = mass.GetInverseInertia();
    if (!correction) {
        Math::Vector2D v = body->GetVelocity();
        Math::Vector2D f = body->GetForceAccumulator();
        // Velocity over the step plus force over mass: with inverseStep 50, v.x 2, inverse mass
        // 0.5 and f.x 10 this is 100 + 5 = 105.
        terms.acceleration[0] = inverseStep * v.x + terms.inverseMass * f.x;
        terms.acceleration[1] = inverseStep * v.y + terms.inverseMass * f.y;
        terms.acceleration[2] =
            inverseStep * body->GetAngularVelocityRadians() + terms.inverseInertia * body->GetTorqueAccumulator();
    }
    // All rows of one body must share its slot, since that is how one row sees what another has
    // done to the body.
    if (float* view = body->GetConstraintAcceleration())
        terms.slot = view;
    return terms;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

void ConstraintSolver::Allocate(uint32_t rows, uint32_t bodies)
{
    rowCount = rows;
    bool reallocated = false;
    if (rowCapacity < rows) {
        rowCapacity = rows;
        jacobian.assign(static_cast<std::size_t>(rows) * RowWidth, 0.0f);
        weighted.assign(static_cast<std::size_t>(rows) * RowWidth, 0.0f);
        links.assign(rows, RowLink());
        slotsA.assign(rows, nullptr);
        slotsB.assign(rows, nullptr);
        for (std::vector<float>* buffer :
             {&rightHandSide, &mixing, &rowScale, &target, &lowerBound, &upperBound, &multiplier})
            buffer->assign(rows, 0.0f);
        reallocated = true;
    }
    bodyCount = bodies;
    if (bodyCapacity < bodies) {
        bodyCapacity = bodies;
        bodyBuffer.assign(static_cast<std::size_t>(bodies) * BodyWidth, 0.0f);
    }
    if (rowCount != 0) {
        std::size_t width = static_cast<std::size_t>(rowCount) * RowWidth;
        std::fill_n(jacobian.begin(), width, 0.0f);
        std::fill_n(weighted.begin(), width, 0.0f);
        for (std::vector<float>* buffer : {&rightHandSide, &mixing, &lowerBound, &upperBound})
            std::fill_n(buffer->begin(), rowCount, 0.0f);
        // Otherwise the multipliers stay, by row number, as the starting point of a warm solve.
        if (reallocated)
            std::fill_n(multiplier.begin(), rowCount, 0.0f);
        for (uint32_t i = 0; i < rowCount; ++i) {
            links[i].dependentRow = -1;
            links[i].coefficient = 0.0f;
        }
    }
    if (bodyCount != 0)
        std::fill(bodyBuffer.begin(), bodyBuffer.end(), 0.0f);
}

void ConstraintSolver::Solve(float inverseStep)
{
    const uint32_t n = rowCount;
    if (n == 0)
        return;

    // Rows whose bodies have no slot write into scratch that nothing reads.
    float scratchA[BodyWidth] = {}, scratchB[BodyWidth] = {};
    float** slotA = slotsA.data();
    float** slotB = slotsB.data();
    for (uint32_t i = 0; i < n; ++i) {
        BodyTerms a = TermsOf(links[i].firstBody, inverseStep, correctionPass, scratchA);
        BodyTerms b = TermsOf(links[i].secondBody, inverseStep, correctionPass, scratchB);
        slotA[i] = a.slot;
        slotB[i] = b.slot;
        float* J = GetJacobian(i);
        // The right-hand side is a velocity, so 1/h makes it an acceleration. What the bodies
        // would do anyway is taken off, and the row supplies only the rest.
        if (correctionPass)
            target[i] = inverseStep * rightHandSide[i];
        else
            target[i] = inverseStep * rightHandSide[i] - Dot3(J, a.acceleration) - Dot3(J + 3, b.acceleration);
        mixing[i] *= inverseStep;
        float* W = weighted.data() + i * RowWidth;
        // W is the row times the inverse masses: what one unit of multiplier adds to each body's
        // acceleration. It must be taken before the Jacobian is scaled below.
        const float inverses[RowWidth] = {a.inverseMass, a.inverseMass, a.inverseInertia,
                                          b.inverseMass, b.inverseMass, b.inverseInertia};
        for (uint32_t k = 0; k < RowWidth; ++k)
            W[k] = J[k] * inverses[k];
    }

    for (uint32_t i = 0; i < n; ++i) {
        if (!warmStart) {
            multiplier[i] = 0.0f;
            continue;
        }
        // The kept multipliers' effect goes into the slots at once, so that both agree before the
        // first sweep.
        multiplier[i] *= 0.9f;
        const float* W = weighted.data() + i * RowWidth;
        for (uint32_t k = 0; k < 3; ++k) {
            slotA[i][k] += multiplier[i] * W[k];
            slotB[i][k] += multiplier[i] * W[k + 3];
        }
    }

    for (uint32_t i = 0; i < n; ++i) {
        float* J = GetJacobian(i);
        const float* W = weighted.data() + i * RowWidth;
        float diagonal = Dot3(W, J) + Dot3(W + 3, J + 3) + mixing[i];
        // Two bodies of inverse mass 0.5 under a row of 1 and -1 have the diagonal 0.5 + 0.5 = 1.
        // A row that can move nothing has diagonal 0 and gets scale 0 in place of a division by
        // zero.
        float scale = diagonal == 0.0f ? 0.0f : relaxation / diagonal;
        for (uint32_t k = 0; k < RowWidth; ++k)
            J[k] *= scale;
        target[i] *= scale;
        rowScale[i] = scale * mixing[i];
    }

    // The row buffers never overlap the body slots the sweeps write.
    const float* __restrict jacobianRows = jacobian.data();
    const float* __restrict weightedRows = weighted.data();
    const float* __restrict targets = target.data();
    const float* __restrict scales = rowScale.data();
    const RowLink* __restrict rowLinks = links.data();
    float* __restrict lambdas = multiplier.data();
    float* __restrict lower = lowerBound.data();
    float* __restrict upper = upperBound.data();
    for (uint32_t iteration = 0; iteration < iterations; ++iteration) {
        for (uint32_t i = 0; i < n; ++i) {
            const float* J = jacobianRows + i * RowWidth;
            const float* W = weightedRows + i * RowWidth;
            float* a = slotA[i];
            float* b = slotB[i];
            float delta = targets[i] - lambdas[i] * scales[i] - Dot3(J, a) - Dot3(J + 3, b);
            int k = rowLinks[i].dependentRow;
            // With coefficient 0.5 and the other row's multiplier at 8 the bounds become -4 and 4.
            // They are renewed in each sweep because that multiplier changes.
            if (k >= 0 && static_cast<uint32_t>(k) < n) {
                upper[i] = rowLinks[i].coefficient * lambdas[k];
                lower[i] = -upper[i];
            }
            // The sum is clamped, not the change, so a later sweep can take back what an earlier
            // one gave: 3 with a delta of -5 and a lower bound of 0 ends at 0, and the bodies
            // receive -3.
            float lambda = lambdas[i] + delta;
            if (lower[i] > lambda)
                lambda = lower[i];
            else if (lambda > upper[i])
                lambda = upper[i];
            delta = lambda - lambdas[i];
            lambdas[i] = lambda;
            for (uint32_t c = 0; c < 3; ++c) {
                a[c] += delta * W[c];
                b[c] += delta * W[c + 3];
            }
        }
    }
}

void ConstraintSolver::Save(Core::File& file) const { file << iterations << warmStart << relaxation; }

// Reads in the order Save writes. Rows are not stored, as they are built anew for each solve.
void ConstraintSolver::Load(Core::File& file)
{
    file >> iterations >> warmStart >> relaxation;
    // A damaged save must not ask for a frame that never ends.
    if (iterations > MaxLoadedIterations)
        iterations = MaxLoadedIterations;
}

} // namespace Physics2D
