#include "physics/Physics_ConstraintSolver.h"

#include "core/Core_File.h"

namespace Physics2D {

bool ConstraintSolver::correctionPassRunning = false;

void ConstraintSolver::SetCorrectionPass(bool flag)
{
    correctionPass = flag;
    correctionPassRunning = flag;
}

void ConstraintSolver::Save(Core::File& file) const { file << iterations << warmStart << relaxation; }

void ConstraintSolver::Load(Core::File& file) { file >> iterations >> warmStart >> relaxation; }

} // namespace Physics2D
