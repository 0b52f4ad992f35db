#pragma once

namespace Core {
// Counted start-up and shutdown of the core: the memory mutex and the clock. Only the first
// Initialize and the last Shutdown do the work.
void Initialize();
void Shutdown();
int GetInitializeCount();
} // namespace Core
