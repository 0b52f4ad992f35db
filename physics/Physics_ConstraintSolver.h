#pragma once
// The iterative solver that turns the rows of joints and contacts into constraint
// accelerations of the bodies: projected Gauss-Seidel over Jacobian rows with constraint-force
// mixing, box bounds and friction bounds that follow another row's multiplier.
#include <cstdint>
#include <vector>

namespace Core {
class File;
}

namespace Physics2D {

class RigidBody;

// Per row: the two bodies, and the row whose multiplier bounds this one (-1 for none).
struct RowLink {
    RigidBody* firstBody = nullptr;
    RigidBody* secondBody = nullptr;
    int dependentRow = -1;
    float coefficient = 0.0f;
};

class ConstraintSolver {
public:
    // Floats of one Jacobian row: body A linear x, y, angular, body B linear x, y, angular.
    static constexpr uint32_t RowWidth = 6;
    // Floats of one body's slot: acceleration x, y, angular.
    static constexpr uint32_t BodyWidth = 3;

    uint32_t GetIterations() const { return iterations; }
    void SetIterations(uint32_t count) { iterations = count; }
    bool GetWarmStart() const { return warmStart; }
    void SetWarmStart(bool flag) { warmStart = flag; }
    float GetRelaxation() const { return relaxation; }
    void SetRelaxation(float value) { relaxation = value; }

    // Sizes the row and body buffers; they only grow. Live rows start cleared (their
    // multipliers only when the buffers were just reallocated), the body buffer cleared.
    void Allocate(uint32_t rows, uint32_t bodies);
    // The constraint accelerations of the live rows into the bodies' slots; each row's body
    // slot is the body's constraint-acceleration view. `inverseStep` is 1/h of the engine's step.
    void Solve(float inverseStep);

    uint32_t GetRowCount() const { return rowCount; }
    uint32_t GetRowCapacity() const { return rowCapacity; }
    uint32_t GetBodyCount() const { return bodyCount; }
    float* GetJacobian(uint32_t row) { return jacobian.data() + row * RowWidth; }
    float* GetRightHandSide(uint32_t row) { return rightHandSide.data() + row; }
    float* GetMixing(uint32_t row) { return mixing.data() + row; }
    float* GetLowerBound(uint32_t row) { return lowerBound.data() + row; }
    float* GetUpperBound(uint32_t row) { return upperBound.data() + row; }
    RowLink* GetLinks(uint32_t row) { return links.data() + row; }
    float* GetBodySlot(uint32_t body) { return bodyBuffer.data() + body * BodyWidth; }
    float GetMultiplier(uint32_t row) const { return multiplier[row]; }

    // Set only inside the engine's PostCollisionUpdate; its contacts read it.
    void SetCorrectionPass(bool flag) { correctionPass = flag; }
    bool IsCorrectionPass() const { return correctionPass; }

    // Iterations, warm start, relaxation.
    static constexpr uint32_t MaxLoadedIterations = 1000;
    void Save(Core::File& file) const;
    void Load(Core::File& file);

private:
    uint32_t iterations = 75;
    bool warmStart = false;
    float relaxation = 1.0f;
    std::vector<float> jacobian;
    std::vector<float> weighted;
    uint32_t rowCapacity = 0;
    uint32_t rowCount = 0;
    std::vector<RowLink> links;
    std::vector<float> rightHandSide;
    std::vector<float> mixing;
    std::vector<float> rowScale;
    std::vector<float> target;
    std::vector<float> lowerBound;
    std::vector<float> upperBound;
    std::vector<float> multiplier;
    std::vector<float> bodyBuffer;
    std::vector<float*> slotsA, slotsB; // each row's body slots during a solve
    uint32_t bodyCount = 0;
    uint32_t bodyCapacity = 0;
    bool correctionPass = false;
};

} // namespace Physics2D
