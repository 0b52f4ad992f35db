// The complete "Sound" table: the sound's own records (with its own "Destroy") joined with the
// records every scene object offers.
#include "audio/Plaxen_Sound.h"
#include "script/Lua_FrameworkScript.h"

SCRIPT_FRAMEWORK_SCENE_TABLE(Plaxen::Sound, "Sound", Plaxen::Sound::ScriptMethods, false)
