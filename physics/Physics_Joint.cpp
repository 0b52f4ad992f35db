#include "physics/Physics_Joint.h"

#include <algorithm>

#include "core/Core_File.h"

namespace Physics2D {

void Joint::SetFactor(float value) { factor = std::clamp(value, 0.0f, 1.0f); }

void Joint::Save(Core::File& file)
{
    file << static_cast<uint32_t>(kind) << static_cast<uint32_t>(rowCount) << static_cast<uint32_t>(activeRowCount)
         << active << factor << ConstraintSolver::IsCorrectionPassRunning() << contact;
    file << firstBody << secondBody;
}

void Joint::Load(Core::File& file)
{
    uint32_t storedKind = 0, storedRows = 0, storedActiveRows = 0;
    bool correction = false;
    file >> storedKind >> storedRows >> storedActiveRows >> active >> factor >> correction >> contact;
    kind = static_cast<int>(storedKind);
    // A constraint has at most three rows; the engine sizes the solver by these counts.
    rowCount = static_cast<int>(std::min<uint32_t>(storedRows, 3));
    activeRowCount = static_cast<int>(std::min<uint32_t>(storedActiveRows, 3));
    ConstraintSolver::SetCorrectionPassRunning(correction);
    file >> firstBody >> secondBody;
}

} // namespace Physics2D
