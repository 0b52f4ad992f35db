/*
 * Simulates a fixed pool of particles and writes one render record per slot. The emitter supplies
 * each launch's start point and direction, random draws between low and high limits supply the
 * rest, and the path then follows from the particle's age. Construction and Init set the defaults
 * first and fill the pool after, because filling already draws from those limits. UpdateFrame
 * launches into dead slots, ages the living ones and refreshes the records; WarmUp repeats it in
 * small steps. Slot i belongs to record i throughout, so pool length and particle count have to
 * agree. Save and Load mirror each other field by field, and the script methods at the end expose
 * the settings to Lua.
 */
#include "particles/Plaxen_ParticleSystem.h"

#include <cmath>

#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Game.h"

namespace Plaxen {

namespace {

// A stored particle: two colours, five pairs, four floats and the alive byte.
constexpr uint32_t StoredParticleBytes = 2 * 16 + 5 * 8 + 4 * 4 + 1;

Math::Vector2D RandomScale(const Math::Vector2D& low, const Math::Vector2D& high)
{
    return Math::RandomPoint(Math::Point2D(low), Math::Point2D(high));
}

} // namespace

// Goes through polar form: the vector's own angle plus the turn, at unchanged length. For example
// (0, 2) turned by 90 degrees has angle 90 + 90 = 180 and becomes (-2, 0), up to rounding. A zero
// vector stays zero because its length is 0, whatever angle atan2 gives.
Math::Vector2D RotateVector(const Math::Vector2D& v, float degrees)
{
    const float a = Math::DegreesToRadians(degrees) + std::atan2(v.y, v.x);
    const float length = v.Length();
    return Math::Vector2D(length * std::cos(a), length * std::sin(a));
}

// ---- Construction -------------------------------------------------------------------------------

ParticleSystem::ParticleSystem() = default;

// Needs four or more arguments with a string first; otherwise it returns before Init, so neither
// the default emitter nor the pool is set up here.
ParticleSystem::ParticleSystem(lua_State* L) : ParticleSystemBase(L)
{
    // Arguments are taken only when they have the expected types: a Lua error raised in here
    // would jump over the clean-up of a half-built object.
    if (lua_gettop(L) <= 3 || lua_type(L, 1) != LUA_TSTRING)
        return;
    const std::string texture = lua_tostring(L, 1);
    // lua_tonumber yields 0 for a value that is not a number instead of raising an error, which
    // suits a constructor; a count read that way ends as an empty pool.
    const lua_Number count = lua_tonumber(L, 2);
    const float boundingSize = static_cast<float>(lua_tonumber(L, 3));
    Math::Vector2D gravity;
    if (lua_istable(L, 4)) {
        // After both pushes X lies at -2 and Y at -1. The pop restores the stack to the caller's
        // arguments. A fourth argument that is no table leaves gravity as constructed above.
        lua_getfield(L, 4, "X");
        lua_getfield(L, 4, "Y");
        gravity = Math::Vector2D(static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 2);
    }
    // Truncated toward zero; what no particle count can be stands for none.
    const unsigned particles = count >= 1.0 && count < 4294967296.0 ? static_cast<unsigned>(count) : 0u;
    Init(texture, particles, boundingSize, gravity);
}

// Without an emitter from the caller, particles start at the origin and leave at an angle drawn
// from the full circle.
ParticleSystem::ParticleSystem(const std::string& texturePath, unsigned particleCount, float boundingSize,
                               const Math::Vector2D& gravity)
    : ParticleSystemBase(texturePath, particleCount, boundingSize)
{
    SetDefaults(particleCount, CORE_NEW PointEmitter(Math::Vector2D(0.0f, 0.0f), 0.0f, 360.0f), gravity);
    FillPool();
}

ParticleSystem::ParticleSystem(const std::string& texturePath, unsigned particleCount, float boundingSize,
                               ParticleEmitter* emitter, const Math::Vector2D& gravity)
    : ParticleSystemBase(texturePath, particleCount, boundingSize)
{
    SetDefaults(particleCount, emitter, gravity);
    FillPool();
}

// Copies the particles in flight together with counters and accumulator, so the copy continues
// from the same moment. The emitter is cloned rather than shared, since it has script state of its
// own and gets an Update from each system that holds it.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : ParticleSystemBase(other),
      m_pool(other.m_pool),
      m_gravity(other.m_gravity),
      m_previousPosition(other.m_previousPosition),
      m_startColorLow(other.m_startColorLow),
      m_startColorHigh(other.m_startColorHigh),
      m_endColorLow(other.m_endColorLow),
      m_endColorHigh(other.m_endColorHigh),
      m_startScaleLow(other.m_startScaleLow),
      m_startScaleHigh(other.m_startScaleHigh),
      m_endScaleLow(other.m_endScaleLow),
      m_endScaleHigh(other.m_endScaleHigh),
      m_directionMode(other.m_directionMode),
      m_diedCount(other.m_diedCount),
      m_emittedCount(other.m_emittedCount),
      m_lifeTimeLow(other.m_lifeTimeLow),
      m_lifeTimeHigh(other.m_lifeTimeHigh),
      m_rotationSpeedLow(other.m_rotationSpeedLow),
      m_rotationSpeedHigh(other.m_rotationSpeedHigh),
      m_speedLow(other.m_speedLow),
      m_speedHigh(other.m_speedHigh),
      m_rateLow(other.m_rateLow),
      m_rateHigh(other.m_rateHigh),
      m_emissionAccumulator(other.m_emissionAccumulator),
      m_recycleParticles(other.m_recycleParticles),
      m_destroyIfNotRecycling(other.m_destroyIfNotRecycling),
      m_firstUpdatePending(other.m_firstUpdatePending)
{
    if (other.m_emitter)
        m_emitter = static_cast<ParticleEmitter*>(other.m_emitter->Clone());
    // Called last, when the members and the cloned emitter are in place, so the script's "OnClone"
    // sees a complete object. It receives the source system as its argument; the cast only removes
    // const for the call.
    if (m_scriptEnabled && m_script && m_scriptCloned)
        CallScriptFunction(m_script, "OnClone", const_cast<ParticleSystem*>(&other));
}

ParticleSystem::~ParticleSystem()
{
    m_emitter = nullptr;
    m_pool.clear();
}

void ParticleSystem::Init(const std::string& texturePath, unsigned particleCount, float boundingSize,
                          const Math::Vector2D& gravity)
{
    Init(texturePath, particleCount, boundingSize, CORE_NEW PointEmitter(Math::Vector2D(0.0f, 0.0f), 0.0f, 360.0f),
         gravity);
}

// The base part comes first because FillPool relies on m_particleCount, and SetDefaults comes
// before FillPool because the draws use its limits. Calling Init again discards earlier settings,
// including the emitter and the colour, scale and speed limits.
void ParticleSystem::Init(const std::string& texturePath, unsigned particleCount, float boundingSize,
                          ParticleEmitter* emitter, const Math::Vector2D& gravity)
{
    ParticleSystemBase::Init(texturePath, particleCount, boundingSize);
    SetDefaults(particleCount, emitter, gravity);
    FillPool();
}

// Low and high start out equal, so nothing varies until a caller widens a range. Lifetime 1 and a
// rate equal to the particle count launch about one pool per second: with 100 particles, a step of
// 0.25 launches 25. With speed 0, particles move only through gravity or, in world space, the
// object's own movement.
void ParticleSystem::SetDefaults(unsigned particleCount, ParticleEmitter* emitter, const Math::Vector2D& gravity)
{
    const Math::Color white(1.0f, 1.0f, 1.0f, 1.0f);
    const Math::Vector2D unit(1.0f, 1.0f);
    m_gravity = gravity;
    m_startColorLow = m_startColorHigh = white;
    m_endColorLow = m_endColorHigh = white;
    m_startScaleLow = m_startScaleHigh = unit;
    m_endScaleLow = m_endScaleHigh = unit;
    m_emitter = emitter;
    m_directionMode = 0;
    m_diedCount = 0;
    m_emittedCount = 0;
    m_lifeTimeLow = m_lifeTimeHigh = 1.0f;
    m_rotationSpeedLow = m_rotationSpeedHigh = 0.0f;
    m_speedLow = m_speedHigh = 0.0f;
    m_rateLow = m_rateHigh = static_cast<float>(particleCount);
    m_emissionAccumulator = 0.0f;
    m_recycleParticles = true;
    m_destroyIfNotRecycling = true;
    m_firstUpdatePending = true;
}

// Draws both ends of the particle's scale and colour once. UpdateRenderRecord blends between them
// by age, so changing the limits later affects new launches only, not particles already in flight.
void ParticleSystem::DrawAppearance(Particle& particle)
{
    particle.startScale = RandomScale(m_startScaleLow, m_startScaleHigh);
    particle.endScale = RandomScale(m_endScaleLow, m_endScaleHigh);
    particle.startColor = Math::RandomColor(m_startColorLow, m_startColorHigh);
    particle.endColor = Math::RandomColor(m_endColorLow, m_endColorHigh);
}

// Prepares a slot for FillPool and Reset, with 0 as the emitter's time step. It leaves out the
// world transform and the alive flag: the slot stays dead, and UpdateFrame draws again when it
// really launches it.
void ParticleSystem::DrawLaunch(Particle& particle, float t)
{
    if (m_emitter)
        m_emitter->GetPositionAndDirection(t, particle.origin, particle.velocity);
    const float speed = Math::RandomFloat(m_speedLow, m_speedHigh);
    particle.velocity = speed * particle.velocity;
    particle.lifeTime = Math::RandomFloat(m_lifeTimeLow, m_lifeTimeHigh);
    DrawAppearance(particle);
}

void ParticleSystem::FillPool()
{
    m_pool.clear();
    m_pool.reserve(m_particleCount);
    for (uint32_t i = 0; i < m_particleCount; ++i) {
        Particle particle;
        DrawLaunch(particle, 0.0f);
        particle.alive = false;
        particle.rotationSpeed = 0.0f;
        // The push must come before the record update, which ignores an index at or beyond the
        // pool's size. As the particle is dead, its record gets scale 0 and shows nothing.
        m_pool.push_back(particle);
        UpdateRenderRecord(i);
    }
}

// The name given here is the one under which the method table is registered at the end.
int ParticleSystem::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "ParticleSystem"); }

Core::Object* ParticleSystem::Clone() const { return CORE_NEW ParticleSystem(*this); }

// ---- Simulation ---------------------------------------------------------------------------------

void ParticleSystem::UpdateFrame(float dt)
{
    const uint32_t poolSize = static_cast<uint32_t>(m_pool.size());

    // The rate is drawn anew on each update, and the accumulator carries the fraction of a launch
    // over. With rate 10 and dt 0.25 it reaches 2.5: two launches, 0.5 kept. The next update
    // reaches 3.0: three launches, nothing kept.
    const float rate = Math::RandomFloat(m_rateLow, m_rateHigh);
    m_emissionAccumulator += dt * rate;
    // An infinity or NaN would never leave the accumulator by subtraction, so it starts again from
    // 0.
    if (!std::isfinite(m_emissionAccumulator))
        m_emissionAccumulator = 0.0f;
    // Both ends are tested before the conversion to an unsigned count, because converting a
    // negative or too large float is undefined. A negative rate therefore launches nothing.
    const float whole = std::floor(m_emissionAccumulator);
    m_emissionAccumulator -= whole;
    // Launches beyond the pool, or beyond its free slots, are lost: only the fraction carries.
    uint32_t launches = whole <= 0.0f ? 0u : whole >= static_cast<float>(poolSize) ? poolSize : static_cast<uint32_t>(whole);

    // The counters matter only without recycling, so they are held at 0 while it is on. With it
    // off, launching stops once the emitted count reaches the pool size, and the object may be
    // destroyed once the died count does too. An empty pool meets both conditions at its first
    // update.
    if (m_recycleParticles) {
        m_emittedCount = 0;
        m_diedCount = 0;
    } else if (m_emittedCount >= poolSize) {
        launches = 0;
        if (m_destroyIfNotRecycling && m_diedCount >= poolSize) {
            // Leaves at once, so neither the emitter's script nor the base update runs after the
            // destruction.
            Destroy();
            return;
        }
    }

    // The emitter's script runs before the launches, so what it changes already applies to this
    // update's particles.
    if (m_emitter)
        m_emitter->Update(dt);

    const Math::Vector2D position = GetPosition();
    // Makes the first delta zero. Otherwise placing the object before its first update would count
    // as movement and be added to the velocity of the first launches.
    if (m_firstUpdatePending) {
        m_previousPosition = position;
        m_firstUpdatePending = false;
    }
    // The object's move since the last update, added to world-space launches as it stands.
    const Math::Vector2D delta = position - Math::Vector2D(m_previousPosition);
    m_previousPosition = position;

    // Launches fill dead slots from the lowest index up. The launch test precedes ageing, so a
    // slot whose particle dies in this pass is free again only at the next update.
    for (uint32_t i = 0; i < poolSize; ++i) {
        Particle& p = m_pool[i];
        if (!p.alive && launches > 0) {
            if (m_emitter)
                m_emitter->GetPositionAndDirection(dt, p.origin, p.velocity);
            const float speed = Math::RandomFloat(m_speedLow, m_speedHigh);
            if (m_useLocalCoordinates) {
                p.velocity = speed * p.velocity;
            } else {
                // World space fixes the particle at launch: the object's later movement no longer
                // carries it. With the object at (100, 50) turned by 90 degrees, an origin of (10,
                // 0) becomes (0, 10) + (100, 50) = (100, 60). The velocity is only turned and
                // scaled, never offset by the position.
                const float angle = GetRotationAngle();
                p.origin = RotateVector(p.origin, angle) + position;
                p.velocity = speed * RotateVector(p.velocity, angle) + delta;
            }
            p.lifeTime = Math::RandomFloat(m_lifeTimeLow, m_lifeTimeHigh);
            DrawAppearance(p);
            p.alive = true;
            // Only mode 1 draws a turning speed. Mode 0 computes its angle from the flight
            // direction, and any other mode goes on with the speed the slot already holds.
            if (m_directionMode == 1)
                p.rotationSpeed = Math::RandomFloat(m_rotationSpeedLow, m_rotationSpeedHigh);
            --launches;
            ++m_emittedCount;
        }
        if (p.alive) {
            // A particle launched in this pass ages at once and is first shown at age dt. If its
            // lifetime is shorter than dt, it is launched and dies in the same update and counts
            // in both counters.
            p.age += dt;
            if (p.age > p.lifeTime) {
                p.alive = false;
                // The launch code does not set the age, so it has to be cleared here for the next
                // particle in this slot.
                p.age = 0.0f;
                p.startScale = p.endScale = Math::Vector2D(0.0f, 0.0f);
                ++m_diedCount;
            } else {
                // The position is computed from the launch values instead of being summed step by
                // step, so it depends on age and not on the number of updates. With origin (0, 0),
                // velocity (10, 0), gravity (0, 100) and age 2 it is (20, 200). Changing gravity
                // in flight reshapes the whole path, not just the rest of it.
                p.position = p.origin + p.velocity * p.age + (0.5f * m_gravity) * p.age * p.age;
                if (m_directionMode == 0) {
                    // The angle follows the current velocity, which is the derivative of the
                    // position above, so a particle under gravity tips over along its arc.
                    const Math::Vector2D v = p.velocity + m_gravity * p.age;
                    p.rotation = Math::RadiansToDegrees(std::atan2(v.y, v.x));
                } else {
                    // Added once per update without dt, so the turning speed is in degrees per
                    // update, and the step size does not affect it.
                    p.rotation += p.rotationSpeed;
                }
            }
        }
        UpdateRenderRecord(i);
    }

    // Runs after the particles, so a move of the object made in here reaches the launches at the
    // next update.
    GameObject::UpdateFrame(dt);
}

// Does nothing without a record buffer or when the index lies outside the pool or the particle
// count, which lets callers pass any slot.
void ParticleSystem::UpdateRenderRecord(unsigned index)
{
    if (!m_records || index >= m_pool.size() || index >= m_particleCount)
        return;
    const Particle& p = m_pool[index];
    Engine::Particle& r = m_records[index];
    // Scale 0 is what hides a dead slot; the other fields keep their old values, since they cannot
    // be seen.
    if (!p.alive) {
        r.scaleX = 0.0f;
        r.scaleY = 0.0f;
        return;
    }
    // A particle without lifetime is only ever seen at its start.
    const float f = p.lifeTime > 0.0f ? p.age / p.lifeTime : 0.0f;
    // Linear blend by the fraction of life used up. With lifetime 2 and age 0.5, f is 0.25, so a
    // scale going from 1 to 3 stands at 1.5. UpdateFrame ends a particle once its age exceeds its
    // lifetime, which keeps f at 1 or below.
    const Math::Vector2D scale = p.startScale + (p.endScale - p.startScale) * f;
    const Math::Color color = p.startColor + (p.endColor - p.startColor) * f;
    r.x = p.position.x;
    r.y = p.position.y;
    r.z = 0.0f;
    r.scaleX = scale.x;
    r.scaleY = scale.y;
    r.rotation = p.rotation;
    r.r = color.r;
    r.g = color.g;
    r.b = color.b;
    r.a = color.a;
}

// Returns the running state to that of a filled, unlaunched pool while keeping the settings:
// limits, gravity, emitter, direction mode and recycling flags.
void ParticleSystem::Reset()
{
    m_emissionAccumulator = 0.0f;
    m_emittedCount = 0;
    m_diedCount = 0;
    m_previousPosition = GetPosition();
    m_firstUpdatePending = true;
    for (uint32_t i = 0; i < m_pool.size(); ++i) {
        Particle& p = m_pool[i];
        p.age = 0.0f;
        p.rotation = 0.0f;
        // Must be cleared before the record update below, which would otherwise go on showing the
        // old particle.
        p.alive = false;
        DrawLaunch(p, 0.0f);
        p.rotationSpeed = 0.0f;
        UpdateRenderRecord(i);
    }
}

// Runs whole updates of 0.01, including the emitter's script and the object's own update, so all
// of them advance and not just the particles. The part below a hundredth is dropped: 1.257 gives
// 125 updates, 0.005 gives none.
void ParticleSystem::WarmUp(float seconds)
{
    if (!(seconds > 0.0f)) // also not a number
        return;
    const float steps = std::trunc(seconds * 100.0f);
    // As a float, 4294967295 rounds up to 4294967296, so each value below it fits the counter;
    // anything from there on, infinity included, is capped.
    const uint32_t count = steps < 4294967295.0f ? static_cast<uint32_t>(steps) : 4294967295u;
    for (uint32_t i = 0; i < count; ++i)
        UpdateFrame(0.01f);
}

// ---- Streams ------------------------------------------------------------------------------------

void ParticleSystem::Save(Core::File& file)
{
    ParticleSystemBase::Save(file);
    // The pool's length goes first, then the particles. Order and widths here must match Load, and
    // a field added to a particle must also be counted in StoredParticleBytes, now 32 + 40 + 16 +
    // 1 = 89.
    file << static_cast<uint32_t>(m_pool.size());
    for (const Particle& p : m_pool) {
        file << p.startColor << p.endColor << p.position << p.origin << p.velocity << p.startScale << p.endScale;
        file << p.rotation << p.rotationSpeed << p.lifeTime << p.age << static_cast<uint8_t>(p.alive ? 1 : 0);
    }
    file << m_gravity << m_previousPosition;
    file << m_startColorLow << m_startColorHigh << m_endColorLow << m_endColorHigh;
    file << m_startScaleLow << m_startScaleHigh << m_endScaleLow << m_endScaleHigh;
    file.WriteObject(m_emitter.Get());
    file << m_directionMode << m_diedCount << m_emittedCount;
    file << m_lifeTimeLow << m_lifeTimeHigh << m_rotationSpeedLow << m_rotationSpeedHigh << m_speedLow << m_speedHigh
         << m_rateLow << m_rateHigh << m_emissionAccumulator;
    file << static_cast<uint8_t>(m_recycleParticles ? 1 : 0) << static_cast<uint8_t>(m_destroyIfNotRecycling ? 1 : 0)
         << static_cast<uint8_t>(m_firstUpdatePending ? 1 : 0);
}

void ParticleSystem::Load(Core::File& file)
{
    // The base has to be read first: its data precede the pool in the stream, and the resize below
    // needs the particle count.
    ParticleSystemBase::Load(file);
    m_pool.assign(file.ReadLength(StoredParticleBytes), Particle{});
    // Reads each stored particle even when there are more than the node uses, so that the stream
    // stands at gravity afterwards. With 100 stored and a count of 80, the last 20 are read and
    // then dropped; with fewer stored, the missing slots are added as default particles.
    for (Particle& p : m_pool) {
        file >> p.startColor >> p.endColor >> p.position >> p.origin >> p.velocity >> p.startScale >> p.endScale;
        file >> p.rotation >> p.rotationSpeed >> p.lifeTime >> p.age >> p.alive;
    }
    // Slot i writes record i: the pool keeps the node's length whatever the stream held.
    m_pool.resize(m_particleCount);
    file >> m_gravity >> m_previousPosition;
    file >> m_startColorLow >> m_startColorHigh >> m_endColorLow >> m_endColorHigh;
    file >> m_startScaleLow >> m_startScaleHigh >> m_endScaleLow >> m_endScaleHigh;
    m_emitter = file.ReadObjectAs<ParticleEmitter>();
    file >> m_directionMode >> m_diedCount >> m_emittedCount;
    file >> m_lifeTimeLow >> m_lifeTimeHigh >> m_rotationSpeedLow >> m_rotationSpeedHigh >> m_speedLow >> m_speedHigh >>
        m_rateLow >> m_rateHigh >> m_emissionAccumulator;
    file >> m_recycleParticles >> m_destroyIfNotRecycling >> m_firstUpdatePending;
}

// ---- Script methods -----------------------------------------------------------------------------

namespace {

// The return value tells Lua how many results lie on the stack, so a script receives low and high
// as two separate values.
int PushRange(lua_State* L, float low, float high)
{
    lua_pushnumber(L, low);
    lua_pushnumber(L, high);
    return 2;
}

int PushColorRange(lua_State* L, const Math::Color& low, const Math::Color& high)
{
    PushColor(L, low);
    PushColor(L, high);
    return 2;
}

int PushScaleRange(lua_State* L, const Math::Vector2D& low, const Math::Vector2D& high)
{
    PushVector2D(L, low);
    PushVector2D(L, high);
    return 2;
}

// Guards the colour and scale setters: unless the first two arguments are both tables, the call
// changes nothing and raises no error.
bool TwoTables(lua_State* L) { return lua_gettop(L) >= 2 && lua_istable(L, 1) && lua_istable(L, 2); }

} // namespace

int ParticleSystem::ScriptObjectFunction(lua_State* L) { return CallObjectFunction(L, m_script); }

// Anything but userdata is ignored, so a script can replace the emitter but cannot remove it by
// passing nil.
int ParticleSystem::ScriptSetEmitter(lua_State* L)
{
    if (lua_gettop(L) < 1 || !lua_isuserdata(L, 1))
        return 0;
    if (auto* emitter = CheckObjectArgument<ParticleEmitter>(L, 1))
        SetEmitter(emitter);
    return 0;
}

// Without an emitter no result is returned, which a script reads as nil.
int ParticleSystem::ScriptGetEmitter(lua_State* L) { return m_emitter ? m_emitter->PushToLua(L) : 0; }

int ParticleSystem::ScriptSetGravity(lua_State* L)
{
    if (lua_gettop(L) >= 1 && lua_istable(L, 1))
        SetGravity(ReadVector2D(L, 1));
    return 0;
}

int ParticleSystem::ScriptGetGravity(lua_State* L)
{
    PushVector2D(L, m_gravity);
    return 1;
}

// Fewer than two arguments are ignored, but a present argument that cannot be read as a number
// raises a Lua error. The other numeric range setters below work the same way.
int ParticleSystem::ScriptSetEmissionRate(lua_State* L)
{
    if (lua_gettop(L) >= 2)
        SetEmissionRate(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int ParticleSystem::ScriptGetEmissionRate(lua_State* L) { return PushRange(L, m_rateLow, m_rateHigh); }

// Lua's truth rules apply: only false and nil switch it off, while 0 counts as true.
int ParticleSystem::ScriptSetRecycleParticles(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetRecycleParticles(lua_toboolean(L, 1) != 0);
    return 0;
}

int ParticleSystem::ScriptGetRecycleParticles(lua_State* L)
{
    lua_pushboolean(L, m_recycleParticles);
    return 1;
}

int ParticleSystem::ScriptSetDestroyIfNotRecycling(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetDestroyIfNotRecycling(lua_toboolean(L, 1) != 0);
    return 0;
}

int ParticleSystem::ScriptGetDestroyIfNotRecycling(lua_State* L)
{
    lua_pushboolean(L, m_destroyIfNotRecycling);
    return 1;
}

int ParticleSystem::ScriptSetParticleStartingColor(lua_State* L)
{
    if (TwoTables(L)) {
        // The first colour is read in a statement of its own because C++ does not fix the order in
        // which the arguments of one call are evaluated. The scale setters do the same.
        const Math::Color low = ReadColor(L, 1);
        SetParticleStartingColor(low, ReadColor(L, 2));
    }
    return 0;
}

int ParticleSystem::ScriptGetParticleStartingColor(lua_State* L)
{
    return PushColorRange(L, m_startColorLow, m_startColorHigh);
}

int ParticleSystem::ScriptSetParticleEndingColor(lua_State* L)
{
    if (TwoTables(L)) {
        const Math::Color low = ReadColor(L, 1);
        SetParticleEndingColor(low, ReadColor(L, 2));
    }
    return 0;
}

int ParticleSystem::ScriptGetParticleEndingColor(lua_State* L) { return PushColorRange(L, m_endColorLow, m_endColorHigh); }

int ParticleSystem::ScriptSetParticleLifeTime(lua_State* L)
{
    if (lua_gettop(L) >= 2)
        SetParticleLifeTime(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int ParticleSystem::ScriptGetParticleLifeTime(lua_State* L) { return PushRange(L, m_lifeTimeLow, m_lifeTimeHigh); }

// The range takes effect at launches made in direction mode 1; particles in flight keep the speed
// they drew.
int ParticleSystem::ScriptSetParticleRotationSpeed(lua_State* L)
{
    if (lua_gettop(L) >= 2)
        SetParticleRotationSpeed(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int ParticleSystem::ScriptGetParticleRotationSpeed(lua_State* L)
{
    return PushRange(L, m_rotationSpeedLow, m_rotationSpeedHigh);
}

int ParticleSystem::ScriptSetParticleSpeed(lua_State* L)
{
    if (lua_gettop(L) >= 2)
        SetParticleSpeed(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int ParticleSystem::ScriptGetParticleSpeed(lua_State* L) { return PushRange(L, m_speedLow, m_speedHigh); }

int ParticleSystem::ScriptSetParticleStartingScale(lua_State* L)
{
    if (TwoTables(L)) {
        const Math::Vector2D low = ReadVector2D(L, 1);
        SetParticleStartingScale(low, ReadVector2D(L, 2));
    }
    return 0;
}

int ParticleSystem::ScriptGetParticleStartingScale(lua_State* L)
{
    return PushScaleRange(L, m_startScaleLow, m_startScaleHigh);
}

int ParticleSystem::ScriptSetParticleEndingScale(lua_State* L)
{
    if (TwoTables(L)) {
        const Math::Vector2D low = ReadVector2D(L, 1);
        SetParticleEndingScale(low, ReadVector2D(L, 2));
    }
    return 0;
}

int ParticleSystem::ScriptGetParticleEndingScale(lua_State* L) { return PushScaleRange(L, m_endScaleLow, m_endScaleHigh); }

// Mode 0 points particles along their flight and 1 spins them at a drawn speed; other values spin
// them at the speed already in the slot. Particles in flight switch at the next update.
int ParticleSystem::ScriptSetParticleDirection(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetParticleDirection(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

int ParticleSystem::ScriptGetParticleDirection(lua_State* L)
{
    lua_pushinteger(L, m_directionMode);
    return 1;
}

int ParticleSystem::ScriptReset(lua_State*)
{
    Reset();
    return 0;
}

int ParticleSystem::ScriptClone(lua_State* L)
{
    auto* clone = static_cast<ParticleSystem*>(Clone());
    // A clone of a scripted system holds a fresh script state: it runs the code of the script it
    // was copied from, with "self" bound to the clone.
    if (LuaScript* script = clone->GetScript()) {
        lua_State* S = script->GetState();
        // Pushing the clone onto its own state and storing it as "self" has to precede the load,
        // so that the script's code finds "self" when it runs. lua_setfield pops the value, which
        // leaves that stack balanced.
        clone->PushToLua(S);
        lua_setfield(S, LUA_GLOBALSINDEX, "self");
        script->LoadFromScript(clone->m_sharedScript);
    }
    // Handed to the game, if there is one, before the script gets its reference to the clone.
    if (Game* game = Game::GetGame())
        game->HoldFreshClone(clone);
    return clone->PushToLua(L);
}

// The updates run inside this call, so the script waits for them: an argument of 10 means 1000
// updates.
int ParticleSystem::ScriptWarmUp(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        WarmUp(static_cast<float>(luaL_checknumber(L, 1)));
    return 0;
}

// Every GameObject-derived table starts with its own "ObjectFunction"; the settings of the base
// come before the system's own methods.
const LuaMethodEntry<ParticleSystem> ParticleSystem::ScriptMethods[] = {
    {"ObjectFunction", &ParticleSystem::ScriptObjectFunction},
    {"SetSrcBlendFactor", &ParticleSystem::ScriptSetSrcBlendFactor},
    {"GetSrcBlendFactor", &ParticleSystem::ScriptGetSrcBlendFactor},
    {"SetDstBlendFactor", &ParticleSystem::ScriptSetDstBlendFactor},
    {"GetDstBlendFactor", &ParticleSystem::ScriptGetDstBlendFactor},
    {"IsInViewport", &ParticleSystem::ScriptIsInViewport},
    {"SetHUDObject", &ParticleSystem::ScriptSetHUDObject},
    {"IsHUDObject", &ParticleSystem::ScriptIsHUDObject},
    {"SetUseLocalCoordinates", &ParticleSystem::ScriptSetUseLocalCoordinates},
    {"GetUseLocalCoordinates", &ParticleSystem::ScriptGetUseLocalCoordinates},
    {"SetEmitter", &ParticleSystem::ScriptSetEmitter},
    {"GetEmitter", &ParticleSystem::ScriptGetEmitter},
    {"SetGravity", &ParticleSystem::ScriptSetGravity},
    {"GetGravity", &ParticleSystem::ScriptGetGravity},
    {"SetEmissionRate", &ParticleSystem::ScriptSetEmissionRate},
    {"GetEmissionRate", &ParticleSystem::ScriptGetEmissionRate},
    {"SetRecycleParticles", &ParticleSystem::ScriptSetRecycleParticles},
    {"GetRecycleParticles", &ParticleSystem::ScriptGetRecycleParticles},
    {"SetDestroyIfNotRecycling", &ParticleSystem::ScriptSetDestroyIfNotRecycling},
    {"GetDestroyIfNotRecycling", &ParticleSystem::ScriptGetDestroyIfNotRecycling},
    {"SetParticleStartingColor", &ParticleSystem::ScriptSetParticleStartingColor},
    {"GetParticleStartingColor", &ParticleSystem::ScriptGetParticleStartingColor},
    {"SetParticleEndingColor", &ParticleSystem::ScriptSetParticleEndingColor},
    {"GetParticleEndingColor", &ParticleSystem::ScriptGetParticleEndingColor},
    {"SetParticleLifeTime", &ParticleSystem::ScriptSetParticleLifeTime},
    {"GetParticleLifeTime", &ParticleSystem::ScriptGetParticleLifeTime},
    {"SetParticleRotationSpeed", &ParticleSystem::ScriptSetParticleRotationSpeed},
    {"GetParticleRotationSpeed", &ParticleSystem::ScriptGetParticleRotationSpeed},
    {"SetParticleSpeed", &ParticleSystem::ScriptSetParticleSpeed},
    {"GetParticleSpeed", &ParticleSystem::ScriptGetParticleSpeed},
    {"SetParticleStartingScale", &ParticleSystem::ScriptSetParticleStartingScale},
    {"GetParticleStartingScale", &ParticleSystem::ScriptGetParticleStartingScale},
    {"SetParticleEndingScale", &ParticleSystem::ScriptSetParticleEndingScale},
    {"GetParticleEndingScale", &ParticleSystem::ScriptGetParticleEndingScale},
    {"SetParticleDirection", &ParticleSystem::ScriptSetParticleDirection},
    {"GetParticleDirection", &ParticleSystem::ScriptGetParticleDirection},
    {"Reset", &ParticleSystem::ScriptReset},
    {"Clone", &ParticleSystem::ScriptClone},
    {"WarmUp", &ParticleSystem::ScriptWarmUp},
    {nullptr, nullptr},
};

} // namespace Plaxen

// Stands outside the namespace, hence the full names. New script methods belong before the null
// entry that closes the table.
CORE_REGISTER_CLASS(Plaxen::ParticleSystem)
LUA_REGISTER_METHODS(Plaxen::ParticleSystem, "ParticleSystem", Plaxen::ParticleSystem::ScriptMethods)
