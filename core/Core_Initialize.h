#pragma once

namespace Core {
// Counted start-up and shutdown of the core: the memory mutex and the clock. Only the first
// Initialize and the last Shutdown do the work.
void Initialize();
void Shutdown();
int GetInitializeCount();
// Has the last Shutdown call hook (the latest added first) before the memory mutex goes: for
// threads of a subsystem that outlive its objects and must end before the core does. At most
// MaxShutdownHooks; an added hook stays until it has run.
constexpr int MaxShutdownHooks = 8;
bool AddShutdownHook(void (*hook)());
} // namespace Core
