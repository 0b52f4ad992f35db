#pragma once
// The scene object that carries an engine particle-system node: it loads the texture, hangs the
// node under its own scene node, keeps direct access to the node's render records and exposes
// the node's settings. It simulates nothing: the particle system writes the records every frame.
// It saves the node's settings with the current contents of every record.
#include <cstdint>
#include <string>

#include "core/Core_File.h"
#include "framework/Plaxen_GameObject.h"
#include "scene/Engine_ParticleSystem.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

class Viewport;

class ParticleSystemBase : public GameObject {
    CORE_OBJECT_NAME(ParticleSystemBase, "Plaxen::ParticleSystemBase")

public:
    // No node: the particle count and the records come with Init or Load.
    ParticleSystemBase();
    // Script-side: as the default constructor, with the object's script hooks enabled.
    explicit ParticleSystemBase(lua_State* L);
    // The texture path is used as it stands (mipmaps on); the node gets that many records and a
    // square bounding box of that side around the object's origin.
    ParticleSystemBase(const std::string& texturePath, unsigned particleCount, float boundingSize);
    // The copy draws through a clone of the source node under its own scene node.
    ParticleSystemBase(const ParticleSystemBase& other);
    ~ParticleSystemBase() override;

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // The constructor's steps on an object without node; a node it already has is replaced.
    // The use-local-coordinates flag is left as it is, and the new node follows it.
    void Init(const std::string& texturePath, unsigned particleCount, float boundingSize);

    // The node's settings; without a node the setters do nothing and the getters answer the
    // values a new node has.
    void SetSrcBlendFactor(int factor);
    int GetSrcBlendFactor() const;
    void SetDstBlendFactor(int factor);
    int GetDstBlendFactor() const;
    // Drawn in screen space instead of through the camera.
    void SetHUDObject(bool hud);
    bool IsHUDObject() const;
    // Particles in the object's local frame (set) or in world coordinates (clear).
    void SetUseLocalCoordinates(bool local);
    bool GetUseLocalCoordinates() const { return m_useLocalCoordinates; }
    float GetBoundingSize() const { return m_boundingSize; }

    // Whether the node's world bounding box is at least partly in view of the viewport's
    // camera; false without viewport, camera or node.
    bool IsInViewport(Viewport* viewport) const;
    // The same for the current level's viewport of that index.
    bool IsInViewport(unsigned viewportIndex) const;

    unsigned GetParticleCount() const { return m_particleCount; }
    Engine::ParticleSystem* GetEngineNode() const { return m_engineNode.Get(); }
    Engine::Particle* GetRenderRecords() const { return m_records; }

    // Script methods of the settings (entries of the particle system's table).
    int ScriptSetSrcBlendFactor(lua_State* L);
    int ScriptGetSrcBlendFactor(lua_State* L);
    int ScriptSetDstBlendFactor(lua_State* L);
    int ScriptGetDstBlendFactor(lua_State* L);
    int ScriptIsInViewport(lua_State* L);
    int ScriptSetHUDObject(lua_State* L);
    int ScriptIsHUDObject(lua_State* L);
    int ScriptSetUseLocalCoordinates(lua_State* L);
    int ScriptGetUseLocalCoordinates(lua_State* L);

protected:
    Engine::Particle* m_records = nullptr;
    uint32_t m_particleCount = 0;
    bool m_useLocalCoordinates = true;

private:
    // Makes the node for that texture and count and hangs it under the object's scene node.
    void AttachNode(const Core::String& texturePath, uint32_t particleCount);
    void DetachNode();

    Core::SmartPtr<Engine::ParticleSystem> m_engineNode;
    float m_boundingSize = 0.0f;
};

} // namespace Plaxen
