// The script interface of the camera: its script-side constructor and the "Camera" table.
#include "framework/Plaxen_Camera.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// Turns a listed name such as SetFOV into the record {"SetFOV", &Plaxen::Camera::ScriptSetFOV}.
// "ObjectFunction" must stay first, because BuildSceneObjectTable copies own[0] to the front of
// the finished table.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::Camera::Script##name},
const LuaMethodEntry<Plaxen::Camera> CameraOwnTable[] = {
    {"ObjectFunction", &Plaxen::Camera::ScriptObjectFunction},
    PLAXEN_CAMERA_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

float FieldOfView(lua_State* L) { return Count(L) >= 1 ? Number(L, 1) : 45.0f; }

} // namespace

// The false leaves GameObject's four collision-data queries out of the camera's table.
SCRIPT_FRAMEWORK_SCENE_TABLE(Plaxen::Camera, "Camera", CameraOwnTable, false)

namespace Plaxen {

// FieldOfView runs before the delegated constructor, so a first argument that is no number raises
// the Lua error before any member is set up.
Camera::Camera(lua_State* L) : Camera(FieldOfView(L)) { m_scriptEnabled = 1; }

int Camera::ScriptSetFOV(lua_State* L)
{
    if (Count(L) >= 1)
        SetFOV(Number(L, 1));
    return 0;
}

int Camera::ScriptGetFOV(lua_State* L) { return PushNumber(L, GetFOV()); }

int Camera::ScriptUpdateFromKeyboard(lua_State*)
{
    UpdateFromKeyboard();
    return 0;
}

int Camera::ScriptMakeActiveListener(lua_State*)
{
    MakeActiveListener();
    return 0;
}

int Camera::ScriptIsActiveListener(lua_State* L) { return PushBoolean(L, IsActiveListener()); }
int Camera::ScriptClone(lua_State* L) { return PushScriptedClone(L); }

} // namespace Plaxen
