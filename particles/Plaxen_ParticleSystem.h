#pragma once
// A fixed pool of particles simulated on the CPU. Each frame the system decides how many
// particles to launch, asks its emitter where each starts and which way it leaves, draws its
// speed, lifetime, colours and scales between the configured bounds, moves every live particle
// under a constant gravity, ages it, and writes one render record per pool slot (slot i always
// writes record i). The game's particle effects derive from it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleEmitter.h"
#include "particles/Plaxen_ParticleSystemBase.h"

namespace Plaxen {

// v turned counter-clockwise by that many degrees; a zero vector stays zero.
Math::Vector2D RotateVector(const Math::Vector2D& v, float degrees);

class ParticleSystem : public ParticleSystemBase {
    CORE_OBJECT_NAME(ParticleSystem, "Plaxen::ParticleSystem")

public:
    struct Particle {
        Math::Color startColor{0.0f, 0.0f, 0.0f, 1.0f};
        Math::Color endColor{0.0f, 0.0f, 0.0f, 1.0f};
        Math::Point2D position;
        Math::Point2D origin;
        Math::Vector2D velocity; // units per second
        Math::Vector2D startScale{1.0f, 1.0f};
        Math::Vector2D endScale{1.0f, 1.0f};
        float rotation = 0.0f;      // degrees
        float rotationSpeed = 0.0f; // degrees per update
        float lifeTime = 0.0f;      // seconds
        float age = 0.0f;           // seconds
        bool alive = false;
    };

    // No node, no pool and no emitter: for the class factory before Load.
    ParticleSystem();
    // Script-side: with more than three arguments (texture path, particle count, bounding size,
    // gravity table) the system is built as the first Init builds it; otherwise it has no node.
    explicit ParticleSystem(lua_State* L);
    // A point emitter at (0, 0) over 0 to 360 degrees.
    ParticleSystem(const std::string& texturePath, unsigned particleCount, float boundingSize,
                   const Math::Vector2D& gravity);
    ParticleSystem(const std::string& texturePath, unsigned particleCount, float boundingSize,
                   ParticleEmitter* emitter, const Math::Vector2D& gravity);
    // The pool, the ranges and the flags copied; the emitter becomes a private clone.
    ParticleSystem(const ParticleSystem& other);
    ~ParticleSystem() override;

    // The full constructors' work on a system made by the default constructor.
    void Init(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    void Init(const std::string& texturePath, unsigned particleCount, float boundingSize, ParticleEmitter* emitter,
              const Math::Vector2D& gravity);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void UpdateFrame(float dt) override;

    // Back to the starting state, parameters untouched.
    void Reset();
    // Runs the per-frame update trunc(seconds * 100) times with steps of 0.01 s.
    void WarmUp(float seconds);
    // Writes render record i from pool slot i.
    void UpdateRenderRecord(unsigned index);

    void SetEmissionRate(float low, float high)
    {
        m_rateLow = low;
        m_rateHigh = high;
    }
    void GetEmissionRate(float& low, float& high) const
    {
        low = m_rateLow;
        high = m_rateHigh;
    }
    void SetRecycleParticles(bool recycle) { m_recycleParticles = recycle; }
    bool GetRecycleParticles() const { return m_recycleParticles; }
    void SetDestroyIfNotRecycling(bool destroy) { m_destroyIfNotRecycling = destroy; }
    bool GetDestroyIfNotRecycling() const { return m_destroyIfNotRecycling; }
    void SetParticleStartingColor(const Math::Color& low, const Math::Color& high)
    {
        m_startColorLow = low;
        m_startColorHigh = high;
    }
    void GetParticleStartingColor(Math::Color& low, Math::Color& high) const
    {
        low = m_startColorLow;
        high = m_startColorHigh;
    }
    void SetParticleEndingColor(const Math::Color& low, const Math::Color& high)
    {
        m_endColorLow = low;
        m_endColorHigh = high;
    }
    void GetParticleEndingColor(Math::Color& low, Math::Color& high) const
    {
        low = m_endColorLow;
        high = m_endColorHigh;
    }
    void SetParticleLifeTime(float low, float high)
    {
        m_lifeTimeLow = low;
        m_lifeTimeHigh = high;
    }
    void GetParticleLifeTime(float& low, float& high) const
    {
        low = m_lifeTimeLow;
        high = m_lifeTimeHigh;
    }
    // Degrees added per update in direction mode 1.
    void SetParticleRotationSpeed(float low, float high)
    {
        m_rotationSpeedLow = low;
        m_rotationSpeedHigh = high;
    }
    void GetParticleRotationSpeed(float& low, float& high) const
    {
        low = m_rotationSpeedLow;
        high = m_rotationSpeedHigh;
    }
    void SetParticleSpeed(float low, float high)
    {
        m_speedLow = low;
        m_speedHigh = high;
    }
    void GetParticleSpeed(float& low, float& high) const
    {
        low = m_speedLow;
        high = m_speedHigh;
    }
    void SetParticleStartingScale(const Math::Vector2D& low, const Math::Vector2D& high)
    {
        m_startScaleLow = low;
        m_startScaleHigh = high;
    }
    void GetParticleStartingScale(Math::Vector2D& low, Math::Vector2D& high) const
    {
        low = m_startScaleLow;
        high = m_startScaleHigh;
    }
    void SetParticleEndingScale(const Math::Vector2D& low, const Math::Vector2D& high)
    {
        m_endScaleLow = low;
        m_endScaleHigh = high;
    }
    void GetParticleEndingScale(Math::Vector2D& low, Math::Vector2D& high) const
    {
        low = m_endScaleLow;
        high = m_endScaleHigh;
    }
    // 0: particles face their direction of motion; 1: they spin at a speed drawn at launch;
    // anything else: they spin at the speed they hold.
    void SetParticleDirection(int mode) { m_directionMode = mode; }
    int GetParticleDirection() const { return m_directionMode; }
    void SetGravity(const Math::Vector2D& gravity) { m_gravity = gravity; }
    const Math::Vector2D& GetGravity() const { return m_gravity; }
    void SetEmitter(Core::SmartPtr<ParticleEmitter> emitter) { m_emitter = emitter; }
    Core::SmartPtr<ParticleEmitter> GetEmitter() const { return m_emitter; }

    const std::vector<Particle>& GetParticles() const { return m_pool; }
    uint32_t GetEmittedCount() const { return m_emittedCount; }
    uint32_t GetDiedCount() const { return m_diedCount; }
    float GetEmissionAccumulator() const { return m_emissionAccumulator; }

    // Script methods (the table itself is in the .cpp).
    int ScriptObjectFunction(lua_State* L);
    int ScriptSetEmitter(lua_State* L);
    int ScriptGetEmitter(lua_State* L);
    int ScriptSetGravity(lua_State* L);
    int ScriptGetGravity(lua_State* L);
    int ScriptSetEmissionRate(lua_State* L);
    int ScriptGetEmissionRate(lua_State* L);
    int ScriptSetRecycleParticles(lua_State* L);
    int ScriptGetRecycleParticles(lua_State* L);
    int ScriptSetDestroyIfNotRecycling(lua_State* L);
    int ScriptGetDestroyIfNotRecycling(lua_State* L);
    int ScriptSetParticleStartingColor(lua_State* L);
    int ScriptGetParticleStartingColor(lua_State* L);
    int ScriptSetParticleEndingColor(lua_State* L);
    int ScriptGetParticleEndingColor(lua_State* L);
    int ScriptSetParticleLifeTime(lua_State* L);
    int ScriptGetParticleLifeTime(lua_State* L);
    int ScriptSetParticleRotationSpeed(lua_State* L);
    int ScriptGetParticleRotationSpeed(lua_State* L);
    int ScriptSetParticleSpeed(lua_State* L);
    int ScriptGetParticleSpeed(lua_State* L);
    int ScriptSetParticleStartingScale(lua_State* L);
    int ScriptGetParticleStartingScale(lua_State* L);
    int ScriptSetParticleEndingScale(lua_State* L);
    int ScriptGetParticleEndingScale(lua_State* L);
    int ScriptSetParticleDirection(lua_State* L);
    int ScriptGetParticleDirection(lua_State* L);
    int ScriptReset(lua_State* L);
    int ScriptClone(lua_State* L);
    int ScriptWarmUp(lua_State* L);
    static const LuaMethodEntry<ParticleSystem> ScriptMethods[];

protected:
    std::vector<Particle> m_pool;

private:
    // The full constructors' defaults for a pool of that size.
    void SetDefaults(unsigned particleCount, ParticleEmitter* emitter, const Math::Vector2D& gravity);
    // Pre-draws every slot from the emitter and the ranges, none alive.
    void FillPool();
    // Draws a slot's launch: point and direction from the emitter (kept when there is none),
    // speed, lifetime, scales and colours from the ranges.
    void DrawLaunch(Particle& particle, float t);
    void DrawAppearance(Particle& particle);

    Math::Vector2D m_gravity;
    Math::Point2D m_previousPosition;
    Math::Color m_startColorLow{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color m_startColorHigh{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color m_endColorLow{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color m_endColorHigh{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Vector2D m_startScaleLow;
    Math::Vector2D m_startScaleHigh;
    Math::Vector2D m_endScaleLow;
    Math::Vector2D m_endScaleHigh;
    Core::SmartPtr<ParticleEmitter> m_emitter;
    int32_t m_directionMode = 0;
    uint32_t m_diedCount = 0;
    uint32_t m_emittedCount = 0;
    float m_lifeTimeLow = 0.0f;
    float m_lifeTimeHigh = 0.0f;
    float m_rotationSpeedLow = 0.0f;
    float m_rotationSpeedHigh = 0.0f;
    float m_speedLow = 0.0f;
    float m_speedHigh = 0.0f;
    float m_rateLow = 0.0f;
    float m_rateHigh = 0.0f;
    float m_emissionAccumulator = 0.0f;
    bool m_recycleParticles = true;
    bool m_destroyIfNotRecycling = true;
    bool m_firstUpdatePending = true;
};

} // namespace Plaxen
