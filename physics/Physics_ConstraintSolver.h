#pragma once
// The iterative solver that turns the rows of joints and contacts into constraint
// accelerations of the bodies.
#include <cstdint>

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
    uint32_t GetIterations() const { return iterations; }
    void SetIterations(uint32_t count) { iterations = count; }
    bool GetWarmStart() const { return warmStart; }
    float GetRelaxation() const { return relaxation; }

    // Also copied to the process-wide flag that contacts and joints read.
    void SetCorrectionPass(bool flag);
    bool IsCorrectionPass() const { return correctionPass; }
    static bool IsCorrectionPassRunning() { return correctionPassRunning; }
    static void SetCorrectionPassRunning(bool flag) { correctionPassRunning = flag; }

    // Iterations, warm start, relaxation.
    void Save(Core::File& file) const;
    void Load(Core::File& file);

private:
    uint32_t iterations = 75;
    bool warmStart = false;
    float relaxation = 1.0f;
    bool correctionPass = false;

    static bool correctionPassRunning;
};

} // namespace Physics2D
