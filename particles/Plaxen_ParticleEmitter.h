#pragma once
// Emitters tell a particle system where each particle starts and which way it leaves. The base
// emitter answers through an optional Lua script of its own (one script state per emitter);
// the six shapes answer from fixed geometry and random draws and keep the scripted per-frame
// Update. An emitter can hand objects to its script (managed objects), which are saved, loaded
// and cloned with it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

class ParticleEmitter : public Core::Object {
    CORE_OBJECT_NAME(ParticleEmitter, "Plaxen::ParticleEmitter")

public:
    ParticleEmitter();
    // Script-side creation reads no argument.
    explicit ParticleEmitter(lua_State* L);
    // Copies the script file name and the flags; no managed objects and no script state (Clone
    // gives the copy its script afterwards).
    ParticleEmitter(const ParticleEmitter& other);
    ~ParticleEmitter() override;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    LuaScript* GetScript() override { return m_script; }
    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // t is the system's frame step for launches during an update and 0 when it fills or resets
    // its pool. The base asks its running script and keeps the caller's values when it cannot.
    virtual void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction);
    // The script's "Update" with dt, for every emitter class.
    virtual void Update(float dt);

    // Stores the file name below "\Resources\Scripts\"; RunScript starts it.
    void SetScript(const std::string& fileName) { m_scriptFileName = fileName; }
    const std::string& GetScriptFileName() const { return m_scriptFileName; }
    void RunScript();
    // The emitter owns the object from now on; its script sees it under that global name.
    void AddManagedObject(Core::Object* object, const std::string& name);
    std::size_t GetManagedObjectsCount() const { return m_managedObjects.size(); }
    Core::Object* GetManagedObject(std::size_t index) const
    {
        return index < m_managedObjects.size() ? m_managedObjects[index].Get() : nullptr;
    }
    bool IsScriptRunning() const { return m_scriptRunning != 0; }
    bool IsScriptEnabled() const { return m_scriptEnabled != 0; }
    bool OwnsScript() const { return m_ownsScript != 0; }
    LuaScript* GetSharedScript() const { return m_sharedScript; }

    // Script methods, the same in every emitter class's table.
    int ScriptObjectFunction(lua_State* L);
    int ScriptGetPositionAndDirection(lua_State* L);
    int ScriptClone(lua_State* L);
    int ScriptSetScript(lua_State* L);
    int ScriptRunScript(lua_State* L);
    int ScriptAddManagedObject(lua_State* L);
    static const LuaMethodEntry<ParticleEmitter> ScriptMethods[];

protected:
    // Gives a new copy of this emitter its script: shares this one's compiled code in a state
    // of its own, with clones of the managed objects, then calls its "OnClone".
    void CloneScript(ParticleEmitter* clone) const;

private:
    // Create the state, bind "self", share or compile the file, run "Constructor".
    void StartScript();
    // Whether the saved record carries the managed objects' data: exactly when Load restarts the
    // script and reads it back.
    bool HasScriptData() const;

    std::vector<Core::SmartPtr<Core::Object>> m_managedObjects;
    std::vector<std::string> m_managedNames;
    uint8_t m_ownsScript = 0;
    uint8_t m_scriptEnabled = 0;
    LuaScript* m_sharedScript = nullptr;
    LuaScript* m_script = nullptr;
    std::string m_scriptFileName;
    uint8_t m_scriptRunning = 0;
};

// Particles start at the point and leave at an angle drawn between the two (degrees).
class PointEmitter : public ParticleEmitter {
    CORE_OBJECT_NAME(PointEmitter, "Plaxen::PointEmitter")

public:
    PointEmitter() = default;
    PointEmitter(const Math::Vector2D& point, float minimumAngle, float maximumAngle);
    // A point table (0, 0), minimum angle (0), maximum angle (360).
    explicit PointEmitter(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) override;

    const Math::Point2D& GetPoint() const { return m_point; }
    float GetMinimumAngle() const { return m_minimumAngle; }
    float GetMaximumAngle() const { return m_maximumAngle; }

private:
    float m_minimumAngle = 0.0f;
    float m_maximumAngle = 360.0f;
    Math::Point2D m_point;
};

// Particles start anywhere on the segment and leave along its left-hand normal.
class LineEmitter : public ParticleEmitter {
    CORE_OBJECT_NAME(LineEmitter, "Plaxen::LineEmitter")

public:
    LineEmitter() = default;
    LineEmitter(const Math::Vector2D& a, const Math::Vector2D& b);
    // Two tables {X, Y} for the ends, (0, 0) each.
    explicit LineEmitter(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) override;

    const Math::Point2D& GetA() const { return m_a; }
    const Math::Point2D& GetB() const { return m_b; }

private:
    Math::Point2D m_a;
    Math::Point2D m_b;
};

// Particles start on the circle and leave outward.
class CircleEmitter : public ParticleEmitter {
    CORE_OBJECT_NAME(CircleEmitter, "Plaxen::CircleEmitter")

public:
    CircleEmitter() = default;
    CircleEmitter(Math::Vector2D centre, float radius);
    // A table {X, Y} for the centre (0, 0), radius (100).
    explicit CircleEmitter(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) override;

    const Math::Point2D& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; }

private:
    Math::Point2D m_centre;
    float m_radius = 100.0f;
};

// Particles start inside the disk, at a distance from the centre drawn uniformly (so denser
// near the centre), and leave radially.
class DiskEmitter : public ParticleEmitter {
    CORE_OBJECT_NAME(DiskEmitter, "Plaxen::DiskEmitter")

public:
    DiskEmitter() = default;
    DiskEmitter(Math::Vector2D centre, float radius);
    explicit DiskEmitter(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) override;

    const Math::Point2D& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; }

private:
    Math::Point2D m_centre;
    float m_radius = 100.0f;
};

// Particles start on the rectangle's outline and leave along the outward normal of their side.
// Corners P0 = (x, y), P1 = (x + w, y), P2 = (x + w, y + h), P3 = (x, y + h).
class RectangleEmitter : public ParticleEmitter {
    CORE_OBJECT_NAME(RectangleEmitter, "Plaxen::RectangleEmitter")

public:
    RectangleEmitter() : RectangleEmitter(0.0f, 0.0f, 100.0f, 100.0f) {}
    RectangleEmitter(float x, float y, float width, float height);
    // x (0), y (0), width (100), height (100).
    explicit RectangleEmitter(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) override;

    const Math::Point2D& GetCorner(int i) const { return m_corners[i & 3]; }

private:
    Math::Point2D m_corners[4];
};

// Particles start anywhere inside the rectangle and leave along the outward normal of a side
// drawn as the outline emitter draws it.
class FilledRectangleEmitter : public ParticleEmitter {
    CORE_OBJECT_NAME(FilledRectangleEmitter, "Plaxen::FilledRectangleEmitter")

public:
    FilledRectangleEmitter() : FilledRectangleEmitter(0.0f, 0.0f, 100.0f, 100.0f) {}
    FilledRectangleEmitter(float x, float y, float width, float height);
    explicit FilledRectangleEmitter(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) override;

    const Math::Point2D& GetCorner(int i) const { return m_corners[i & 3]; }

private:
    Math::Point2D m_corners[4];
};

} // namespace Plaxen
