/*
 * Supplies the start position and direction of particles. Six shapes draw them at random from
 * their own geometry and ignore t; the base class instead asks a Lua function of the emitter's
 * script. StartScript loads that script and runs its "Constructor"; Update, Save and Load call the
 * hooks of those names. Clone has to copy the object and then call CloneScript, because the copy
 * constructor leaves the script out. Each shape saves and loads the base part first and its own
 * fields after it.
 */
#include "particles/Plaxen_ParticleEmitter.h"

#include <cmath>

#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Game.h"

namespace Plaxen {

namespace {

// 2 pi in single precision.
constexpr float TwoPi = 6.2831855f;

// A value table's fields read without raising: missing or non-numeric fields are 0, and a value
// that is not a table is the zero vector (the hook's results are read outside any Lua call).
Math::Vector2D PeekVector(lua_State* L, int index)
{
    if (!lua_istable(L, index))
        return Math::Vector2D();
    // index must be an absolute position: once X is pushed, a negative one would reach a different
    // slot for Y.
    lua_getfield(L, index, "X");
    lua_getfield(L, index, "Y");
    Math::Vector2D v(static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1)));
    lua_pop(L, 2);
    return v;
}

// Arguments of the script-side constructors are taken only when they have the expected type:
// a Lua error raised inside a C++ constructor would jump over its clean-up.
Math::Point2D PointArgument(lua_State* L, int index)
{
    return lua_gettop(L) >= index ? Math::Point2D(PeekVector(L, index)) : Math::Point2D();
}

// lua_isnumber also accepts a string that reads as a number, so "12" gives 12; other types give
// the fallback.
float NumberArgument(lua_State* L, int index, float fallback)
{
    return lua_gettop(L) >= index && lua_isnumber(L, index) ? static_cast<float>(lua_tonumber(L, index)) : fallback;
}

// The order of the corners is relied on elsewhere: side i starts at corner i, and the filled
// rectangle takes its x range from corners 0 and 1 and its y range from 0 and 3. For 10, 20, 100,
// 50 they are (10, 20), (110, 20), (110, 70), (10, 70).
void SetRectangle(Math::Point2D corners[4], float x, float y, float width, float height)
{
    corners[0] = Math::Point2D(x, y);
    corners[1] = Math::Point2D(x + width, y);
    corners[2] = Math::Point2D(x + width, y + height);
    corners[3] = Math::Point2D(x, y + height);
}

// The outward normal of each side: P0-P1 bottom, P1-P2 right, P2-P3 top, P3-P0 left.
const Math::Vector2D SideNormals[4] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};

void SaveCorners(Core::File& file, const Math::Point2D corners[4])
{
    for (int i = 0; i < 4; ++i)
        file << corners[i].x << corners[i].y;
}

void LoadCorners(Core::File& file, Math::Point2D corners[4])
{
    for (int i = 0; i < 4; ++i)
        file >> corners[i].x >> corners[i].y;
}

} // namespace

// ---- Base emitter -------------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter() = default;

ParticleEmitter::ParticleEmitter(lua_State*) {}

// Leaves out m_script, m_sharedScript and the managed objects. A copied m_script would be
// destroyed by both destructors, so CloneScript has to give the copy a script of its own.
ParticleEmitter::ParticleEmitter(const ParticleEmitter& other)
    : Core::Object(other),
      m_ownsScript(other.m_ownsScript),
      m_scriptEnabled(other.m_scriptEnabled),
      m_scriptFileName(other.m_scriptFileName),
      m_scriptRunning(other.m_scriptRunning)
{
}

ParticleEmitter::~ParticleEmitter()
{
    m_managedObjects.clear();
    m_managedNames.clear();
    DestroyScript(m_script);
    m_script = nullptr;
}

int ParticleEmitter::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "ParticleEmitter"); }

Core::Object* ParticleEmitter::Clone() const
{
    auto* clone = CORE_NEW ParticleEmitter(*this);
    CloneScript(clone);
    return clone;
}

// Gives the clone a script of its own, loaded from this emitter's script, with "self" naming the
// clone. Each managed object is cloned too and set as a global under the same name, so the clone's
// script works on its own copies. "Constructor" is not called here; "OnClone" comes last, when
// these globals are in place, and receives the original emitter.
void ParticleEmitter::CloneScript(ParticleEmitter* clone) const
{
    clone->m_scriptRunning = m_scriptRunning;
    clone->m_ownsScript = 0;
    clone->m_sharedScript = m_script;
    clone->m_scriptFileName = m_scriptFileName;
    clone->m_script = nullptr;
    // The clone is then left without a script; StartScript can still create one later from the
    // copied file name.
    if (!clone->m_scriptRunning || !m_script)
        return;

    clone->m_script = CreateScript();
    if (!clone->m_script)
        return; // no script engine
    clone->m_ownsScript = 1;
    lua_State* L = clone->m_script->GetState();
    // Set before loading so that the top level of the script can already use "self".
    clone->PushToLua(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "self");
    clone->m_script->LoadFromScript(clone->m_sharedScript);
    L = clone->m_script->GetState(); // starting the chunk may have moved it to a fresh thread
    for (std::size_t i = 0; i < m_managedObjects.size(); ++i) {
        clone->m_managedNames.push_back(m_managedNames[i]);
        const Core::SmartPtr<Core::Object>& source = m_managedObjects[i];
        Core::SmartPtr<Core::Object> copy(source ? source->Clone() : nullptr);
        clone->m_managedObjects.push_back(copy);
        if (copy) {
            copy->PushToLua(L);
            lua_setfield(L, LUA_GLOBALSINDEX, m_managedNames[i].c_str());
        }
    }
    clone->m_script->CallHook("OnClone", const_cast<ParticleEmitter*>(this));
}

// Creates the script on the first call and loads into the same one on later calls. The source is
// the script that FindScript returns, or the path when there is none or it is this very script,
// which cannot be loaded from itself.
void ParticleEmitter::StartScript()
{
    if (!m_script)
        m_script = CreateScript();
    if (!m_script)
        return; // no script engine
    const Core::String path = GetScriptFolder() + Core::String(m_scriptFileName);
    m_sharedScript = FindScript(path);
    lua_State* L = m_script->GetState();
    PushToLua(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "self");
    if (m_sharedScript && m_sharedScript != m_script)
        m_script->LoadFromScript(m_sharedScript);
    else
        m_script->Load(path);
    // Must follow loading, which brings in the hook. The running flag is set after it; where it
    // was still 0, the base GetPositionAndDirection does nothing while "Constructor" runs.
    m_script->CallHook("Constructor");
    m_scriptRunning = 1;
}

void ParticleEmitter::RunScript() { StartScript(); }

// The name should be the global the script uses for the object, because CloneScript sets the copy
// under it. The two vectors are parallel and have to change together.
void ParticleEmitter::AddManagedObject(Core::Object* object, const std::string& name)
{
    m_managedObjects.emplace_back(object);
    m_managedNames.push_back(name);
}

// Save writes the script's part under this test, and Load decides by the same three stored fields,
// so the conditions have to change together.
bool ParticleEmitter::HasScriptData() const
{
    return m_scriptRunning && m_scriptEnabled && !m_scriptFileName.empty() && m_script;
}

// Calls the script's global function with t and takes two tables with X and Y. If no script is
// running, it is waiting, or the function is missing or fails, both outputs keep the caller's
// values, so set them beforehand.
void ParticleEmitter::GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction)
{
    if (!m_scriptRunning || !m_script || m_script->IsWaiting())
        return;
    lua_State* L = m_script->GetState();
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "GetPositionAndDirection");
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return;
    }
    lua_pushnumber(L, t);
    // On success there are exactly two results, missing ones filled up with nil, which PeekVector
    // turns into zero vectors. On failure there is one error message, still on the stack when
    // ReportError runs; the settop below removes either.
    if (lua_pcall(L, 1, 2, 0) == 0) {
        position = Math::Point2D(PeekVector(L, top + 1));
        direction = PeekVector(L, top + 2);
    } else {
        m_script->ReportError();
    }
    lua_settop(L, top);
}

void ParticleEmitter::Update(float dt)
{
    if (m_scriptRunning && m_script)
        m_script->CallHook("Update", dt);
}

// The managed objects follow the four fields in the order of registration, without names or a
// count, so "Constructor" has to register the same objects in the same order for Load to read them
// back.
void ParticleEmitter::Save(Core::File& file)
{
    file << m_scriptRunning << m_scriptFileName << m_ownsScript << m_scriptEnabled;
    if (HasScriptData()) {
        for (const auto& object : m_managedObjects)
            if (object)
                object->Save(file);
        m_script->CallHook("Save");
    }
}

// StartScript has to run before the objects are read, as "Constructor" fills the list to read
// into. After an early return a shape still goes on to read its own fields.
void ParticleEmitter::Load(Core::File& file)
{
    file >> m_scriptRunning >> m_scriptFileName >> m_ownsScript >> m_scriptEnabled;
    m_sharedScript = nullptr;
    if (!m_scriptRunning || m_scriptFileName.empty() || !m_scriptEnabled || file.HasError())
        return;
    StartScript();
    if (!m_script)
        return;
    // The objects loaded are those that "Constructor" handed over again.
    for (const auto& object : m_managedObjects)
        if (object)
            object->Load(file);
    m_script->CallHook("Load");
}

// Script methods.

int ParticleEmitter::ScriptObjectFunction(lua_State* L) { return CallObjectFunction(L, m_script); }

// t must be a number even for shapes that ignore it. The zeros are what the script gets when the
// base emitter has no function to ask.
int ParticleEmitter::ScriptGetPositionAndDirection(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    const float t = static_cast<float>(luaL_checknumber(L, 1));
    Math::Point2D position(0.0f, 0.0f);
    Math::Vector2D direction(0.0f, 0.0f);
    GetPositionAndDirection(t, position, direction);
    PushPoint2D(L, position);
    PushVector2D(L, direction);
    return 2;
}

int ParticleEmitter::ScriptClone(lua_State* L)
{
    Core::Object* clone = Clone();
    if (Game* game = Game::GetGame())
        game->HoldFreshClone(clone);
    return clone->PushToLua(L);
}

int ParticleEmitter::ScriptSetScript(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    SetScript(luaL_checkstring(L, 1));
    return 0;
}

int ParticleEmitter::ScriptRunScript(lua_State*)
{
    RunScript();
    return 0;
}

// Too few arguments, or a first one that is no userdata, are ignored; a name that is neither
// string nor number raises a Lua error before anything is added.
int ParticleEmitter::ScriptAddManagedObject(lua_State* L)
{
    if (lua_gettop(L) < 2 || !lua_isuserdata(L, 1))
        return 0;
    const char* name = luaL_checkstring(L, 2);
    auto* object = CheckObjectArgument<Core::Object>(L, 1);
    if (object)
        AddManagedObject(object, name);
    return 0;
}

const LuaMethodEntry<ParticleEmitter> ParticleEmitter::ScriptMethods[] = {
    {"ObjectFunction", &ParticleEmitter::ScriptObjectFunction},
    {"GetPositionAndDirection", &ParticleEmitter::ScriptGetPositionAndDirection},
    {"Clone", &ParticleEmitter::ScriptClone},
    {"SetScript", &ParticleEmitter::ScriptSetScript},
    {"RunScript", &ParticleEmitter::ScriptRunScript},
    {"AddManagedObject", &ParticleEmitter::ScriptAddManagedObject},
    {nullptr, nullptr},
};

// ---- Point --------------------------------------------------------------------------------------

PointEmitter::PointEmitter(const Math::Vector2D& point, float minimumAngle, float maximumAngle)
    : m_minimumAngle(minimumAngle), m_maximumAngle(maximumAngle), m_point(point)
{
}

// Takes a table with X and Y, then two angles in degrees; without them the range is the full
// circle, 0 to 360.
PointEmitter::PointEmitter(lua_State* L)
    : m_minimumAngle(NumberArgument(L, 2, 0.0f)), m_maximumAngle(NumberArgument(L, 3, 360.0f)), m_point(PointArgument(L, 1))
{
}

int PointEmitter::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "PointEmitter"); }

Core::Object* PointEmitter::Clone() const
{
    auto* clone = CORE_NEW PointEmitter(*this);
    CloneScript(clone);
    return clone;
}

void PointEmitter::Save(Core::File& file)
{
    ParticleEmitter::Save(file);
    file << m_point.x << m_point.y << m_minimumAngle << m_maximumAngle;
}

void PointEmitter::Load(Core::File& file)
{
    ParticleEmitter::Load(file);
    file >> m_point.x >> m_point.y >> m_minimumAngle >> m_maximumAngle;
}

// The position is fixed and only the direction is random, a unit vector: an angle of 90 gives
// about (0, 1). Equal limits give a fixed direction.
void PointEmitter::GetPositionAndDirection(float, Math::Point2D& position, Math::Vector2D& direction)
{
    position = m_point;
    const float a = Math::DegreesToRadians(Math::RandomFloat(m_minimumAngle, m_maximumAngle));
    direction = Math::Vector2D(std::cos(a), std::sin(a));
}

// ---- Line ---------------------------------------------------------------------------------------

LineEmitter::LineEmitter(const Math::Vector2D& a, const Math::Vector2D& b) : m_a(a), m_b(b) {}

LineEmitter::LineEmitter(lua_State* L) : m_a(PointArgument(L, 1)), m_b(PointArgument(L, 2)) {}

int LineEmitter::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "LineEmitter"); }

Core::Object* LineEmitter::Clone() const
{
    auto* clone = CORE_NEW LineEmitter(*this);
    CloneScript(clone);
    return clone;
}

void LineEmitter::Save(Core::File& file)
{
    ParticleEmitter::Save(file);
    file << m_a.x << m_a.y << m_b.x << m_b.y;
}

void LineEmitter::Load(Core::File& file)
{
    ParticleEmitter::Load(file);
    file >> m_a.x >> m_a.y >> m_b.x >> m_b.y;
}

// One r for both axes keeps the point on the line. The direction is the line's normal: from (0, 0)
// to (10, 0), d is (10, 0) and its normal (0, 1). Swapping the ends sends the particles to the
// other side.
void LineEmitter::GetPositionAndDirection(float, Math::Point2D& position, Math::Vector2D& direction)
{
    const float r = Math::RandomFloat(0.0f, 1.0f);
    const Math::Vector2D d = m_b - m_a;
    position = m_a + d * r;
    direction = Math::Vector2D(-d.y, d.x);
    direction.Normalize();
}

// ---- Circle -------------------------------------------------------------------------------------

CircleEmitter::CircleEmitter(Math::Vector2D centre, float radius) : m_centre(centre), m_radius(radius) {}

CircleEmitter::CircleEmitter(lua_State* L) : m_centre(PointArgument(L, 1)), m_radius(NumberArgument(L, 2, 100.0f)) {}

int CircleEmitter::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CircleEmitter"); }

Core::Object* CircleEmitter::Clone() const
{
    auto* clone = CORE_NEW CircleEmitter(*this);
    CloneScript(clone);
    return clone;
}

void CircleEmitter::Save(Core::File& file)
{
    ParticleEmitter::Save(file);
    file << m_centre.x << m_centre.y << m_radius;
}

void CircleEmitter::Load(Core::File& file)
{
    ParticleEmitter::Load(file);
    file >> m_centre.x >> m_centre.y >> m_radius;
}

// The unit direction serves twice, to place the particle on the rim and to send it outwards.
// Centre (50, 50), radius 10 and angle 0 give the position (60, 50) and the direction (1, 0).
void CircleEmitter::GetPositionAndDirection(float, Math::Point2D& position, Math::Vector2D& direction)
{
    const float a = Math::RandomFloat(0.0f, TwoPi);
    direction = Math::Vector2D(std::cos(a), std::sin(a));
    position = m_centre + direction * m_radius;
}

// ---- Disk ---------------------------------------------------------------------------------------

DiskEmitter::DiskEmitter(Math::Vector2D centre, float radius) : m_centre(centre), m_radius(radius) {}

DiskEmitter::DiskEmitter(lua_State* L) : m_centre(PointArgument(L, 1)), m_radius(NumberArgument(L, 2, 100.0f)) {}

int DiskEmitter::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "DiskEmitter"); }

Core::Object* DiskEmitter::Clone() const
{
    auto* clone = CORE_NEW DiskEmitter(*this);
    CloneScript(clone);
    return clone;
}

void DiskEmitter::Save(Core::File& file)
{
    ParticleEmitter::Save(file);
    file << m_centre.x << m_centre.y << m_radius;
}

void DiskEmitter::Load(Core::File& file)
{
    ParticleEmitter::Load(file);
    file >> m_centre.x >> m_centre.y >> m_radius;
}

// The distance is drawn, not the area, so with even draws particles crowd towards the centre: the
// inner half of the radius is a quarter of the area but gets half of them.
void DiskEmitter::GetPositionAndDirection(float, Math::Point2D& position, Math::Vector2D& direction)
{
    const float s = Math::RandomFloat(0.0f, m_radius);
    const float a = Math::RandomFloat(0.0f, TwoPi);
    direction = Math::Vector2D(std::cos(a), std::sin(a));
    position = m_centre + direction * s;
}

// ---- Rectangle outline ------------------------------------------------------------------------

RectangleEmitter::RectangleEmitter(float x, float y, float width, float height)
{
    SetRectangle(m_corners, x, y, width, height);
}

// Takes four plain numbers, not a table; the defaults give a 100 by 100 square with its first
// corner at the origin.
RectangleEmitter::RectangleEmitter(lua_State* L)
{
    SetRectangle(m_corners, NumberArgument(L, 1, 0.0f), NumberArgument(L, 2, 0.0f), NumberArgument(L, 3, 100.0f),
                 NumberArgument(L, 4, 100.0f));
}

int RectangleEmitter::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "RectangleEmitter"); }

Core::Object* RectangleEmitter::Clone() const
{
    auto* clone = CORE_NEW RectangleEmitter(*this);
    CloneScript(clone);
    return clone;
}

void RectangleEmitter::Save(Core::File& file)
{
    ParticleEmitter::Save(file);
    SaveCorners(file, m_corners);
}

void RectangleEmitter::Load(Core::File& file)
{
    ParticleEmitter::Load(file);
    LoadCorners(file, m_corners);
}

// Picks a side first and then a point on it, so a side's share does not depend on its length. Side
// 1 from (110, 20) to (110, 70) with r = 0.5 gives the position (110, 45) and the direction (1,
// 0).
void RectangleEmitter::GetPositionAndDirection(float, Math::Point2D& position, Math::Vector2D& direction)
{
    // Sides 0 and 3 come half as often as 1 and 2: RandomInt's ends are half as likely.
    const int side = Math::RandomInt(3);
    const Math::Point2D& start = m_corners[side];
    // The mask wraps side 3 back to corner 0.
    const Math::Point2D& end = m_corners[(side + 1) & 3];
    direction = SideNormals[side];
    const float r = Math::RandomFloat(0.0f, 1.0f);
    position = start + (end - start) * r;
}

// ---- Filled rectangle ---------------------------------------------------------------------------

FilledRectangleEmitter::FilledRectangleEmitter(float x, float y, float width, float height)
{
    SetRectangle(m_corners, x, y, width, height);
}

FilledRectangleEmitter::FilledRectangleEmitter(lua_State* L)
{
    SetRectangle(m_corners, NumberArgument(L, 1, 0.0f), NumberArgument(L, 2, 0.0f), NumberArgument(L, 3, 100.0f),
                 NumberArgument(L, 4, 100.0f));
}

int FilledRectangleEmitter::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "FilledRectangleEmitter"); }

Core::Object* FilledRectangleEmitter::Clone() const
{
    auto* clone = CORE_NEW FilledRectangleEmitter(*this);
    CloneScript(clone);
    return clone;
}

void FilledRectangleEmitter::Save(Core::File& file)
{
    ParticleEmitter::Save(file);
    SaveCorners(file, m_corners);
}

void FilledRectangleEmitter::Load(Core::File& file)
{
    ParticleEmitter::Load(file);
    LoadCorners(file, m_corners);
}

// Draws x and y separately, which fills the rectangle only because its sides lie along the axes.
// The direction is one of the four side normals, drawn independently of the position and with the
// same uneven odds as for the outline.
void FilledRectangleEmitter::GetPositionAndDirection(float, Math::Point2D& position, Math::Vector2D& direction)
{
    const int side = Math::RandomInt(3);
    const float x = Math::RandomFloat(m_corners[0].x, m_corners[1].x);
    const float y = Math::RandomFloat(m_corners[0].y, m_corners[3].y);
    position = Math::Point2D(x, y);
    direction = SideNormals[side];
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::ParticleEmitter)
CORE_REGISTER_CLASS(Plaxen::PointEmitter)
CORE_REGISTER_CLASS(Plaxen::LineEmitter)
CORE_REGISTER_CLASS(Plaxen::CircleEmitter)
CORE_REGISTER_CLASS(Plaxen::DiskEmitter)
CORE_REGISTER_CLASS(Plaxen::RectangleEmitter)
CORE_REGISTER_CLASS(Plaxen::FilledRectangleEmitter)

// One table serves every emitter class: each method reaches the shape through its virtuals.
LUA_REGISTER_METHODS(Plaxen::ParticleEmitter, "ParticleEmitter", Plaxen::ParticleEmitter::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::ParticleEmitter, "PointEmitter", Plaxen::ParticleEmitter::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::ParticleEmitter, "LineEmitter", Plaxen::ParticleEmitter::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::ParticleEmitter, "CircleEmitter", Plaxen::ParticleEmitter::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::ParticleEmitter, "DiskEmitter", Plaxen::ParticleEmitter::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::ParticleEmitter, "RectangleEmitter", Plaxen::ParticleEmitter::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::ParticleEmitter, "FilledRectangleEmitter", Plaxen::ParticleEmitter::ScriptMethods)
