// The complete "ParticleSystem" table: the system's own records joined with the records every
// scene object offers.
#include "particles/Plaxen_ParticleSystem.h"
#include "script/Lua_FrameworkScript.h"

SCRIPT_FRAMEWORK_SCENE_TABLE(Plaxen::ParticleSystem, "ParticleSystem", Plaxen::ParticleSystem::ScriptMethods, false)
