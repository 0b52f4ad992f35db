/*
 * Owns the link between a scene object and the engine node that draws its particles, and moves the
 * node's settings and records to and from a stream. The node, the record pointer obtained from it
 * and the particle count must change together, so Init and Load go through AttachNode and
 * DetachNode. Without a node the pointer is null and the count 0, which keeps Save's record loop
 * from running. Save and Load must keep the same field order. The script methods find their first
 * argument at stack index 1.
 */
#include "particles/Plaxen_ParticleSystemBase.h"

#include "core/math/Math_Frustum.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Viewport.h"
#include "render/Internal_TextureOGL.h"

namespace Plaxen {

namespace {

// Blend factors of a new node: source alpha, one minus source alpha.
constexpr int DefaultSrcBlendFactor = 6;
constexpr int DefaultDstBlendFactor = 7;
constexpr uint32_t RecordBytes = sizeof(Engine::Particle);

// The file name of a texture path, whichever separator it was written with.
Core::String TextureFileName(const Core::String& path)
{
    // Either separator counts, so "a\b/spark.png" gives "spark.png". A path without one is
    // returned whole, and a path ending in one gives an empty name.
    const std::size_t slash = path.find_last_of("\\/");
    return slash == Core::String::npos ? path : Core::String(path.substr(slash + 1));
}

} // namespace

ParticleSystemBase::ParticleSystemBase() = default;

ParticleSystemBase::ParticleSystemBase(lua_State* L) : GameObject(L) {}

ParticleSystemBase::ParticleSystemBase(const std::string& texturePath, unsigned particleCount, float boundingSize)
{
    Init(texturePath, particleCount, boundingSize);
    SetUseLocalCoordinates(true);
}

// The record pointer is not copied from the source, because it would lead into the source's node.
// It stays null until the clone supplies its own records.
ParticleSystemBase::ParticleSystemBase(const ParticleSystemBase& other)
    : GameObject(other),
      m_particleCount(other.m_particleCount),
      m_useLocalCoordinates(other.m_useLocalCoordinates),
      m_boundingSize(other.m_boundingSize)
{
    if (other.m_engineNode) {
        m_engineNode = static_cast<Engine::ParticleSystem*>(other.m_engineNode->Clone());
        m_node->AddChild(Core::SmartPtr<Engine::Node>(m_engineNode.Get()));
        m_records = m_engineNode->GetParticles();
    }
}

ParticleSystemBase::~ParticleSystemBase()
{
    // The pointer came from the node, so it is cleared before this object's hold on the node is
    // released.
    m_records = nullptr;
    m_engineNode = nullptr;
}

Core::Object* ParticleSystemBase::Clone() const { return CORE_NEW ParticleSystemBase(*this); }

void ParticleSystemBase::Init(const std::string& texturePath, unsigned particleCount, float boundingSize)
{
    // This must come first: it creates the node that the last line uses without a check. The size
    // is also kept in the object, where Save and the copy constructor read it.
    AttachNode(Core::String(texturePath), particleCount);
    m_boundingSize = boundingSize;
    m_engineNode->SetBoundingSize(boundingSize);
}

void ParticleSystemBase::AttachNode(const Core::String& texturePath, uint32_t particleCount)
{
    // An earlier node would go on drawing its stale records under the object.
    DetachNode();
    Core::SmartPtr<Renderer::ITexture> texture = Renderer::TextureOGL::Load(texturePath, true);
    m_engineNode = CORE_NEW Engine::ParticleSystem(texture, particleCount);
    // The node draws in the frame the system simulates in, whatever was set before it existed.
    m_engineNode->SetUseLocalCoordinates(m_useLocalCoordinates);
    // The scene node receives its own smart pointer to the node, beside the one held in
    // m_engineNode.
    m_node->AddChild(Core::SmartPtr<Engine::Node>(m_engineNode.Get()));
    m_particleCount = particleCount;
    m_records = m_engineNode->GetParticles();
}

void ParticleSystemBase::DetachNode()
{
    // The child is removed while m_engineNode still holds it, so the pointer passed to RemoveChild
    // is valid.
    if (m_engineNode)
        m_node->RemoveChild(m_engineNode.Get());
    m_engineNode = nullptr;
    m_records = nullptr;
    m_particleCount = 0;
}

// ---- Settings -----------------------------------------------------------------------------------

void ParticleSystemBase::SetSrcBlendFactor(int factor)
{
    // A factor set without a node is dropped, not kept for a later one. Code that creates a node
    // has to set the factors afterwards, as Load does.
    if (m_engineNode)
        m_engineNode->SetSrcBlendFactor(static_cast<uint32_t>(factor));
}

int ParticleSystemBase::GetSrcBlendFactor() const
{
    return m_engineNode ? static_cast<int>(m_engineNode->GetSrcBlendFactor()) : DefaultSrcBlendFactor;
}

void ParticleSystemBase::SetDstBlendFactor(int factor)
{
    if (m_engineNode)
        m_engineNode->SetDstBlendFactor(static_cast<uint32_t>(factor));
}

int ParticleSystemBase::GetDstBlendFactor() const
{
    return m_engineNode ? static_cast<int>(m_engineNode->GetDstBlendFactor()) : DefaultDstBlendFactor;
}

void ParticleSystemBase::SetHUDObject(bool hud)
{
    if (m_engineNode)
        m_engineNode->SetHUDObject(hud);
}

bool ParticleSystemBase::IsHUDObject() const { return m_engineNode && m_engineNode->IsHUDObject(); }

void ParticleSystemBase::SetUseLocalCoordinates(bool local)
{
    // Unlike the blend factors and the HUD flag, this value is remembered without a node, and
    // AttachNode hands it to the next one.
    m_useLocalCoordinates = local;
    if (m_engineNode)
        m_engineNode->SetUseLocalCoordinates(local);
}

bool ParticleSystemBase::IsInViewport(Viewport* viewport) const
{
    // A null viewport is accepted, so the overload taking an index can pass on its lookup result
    // unchecked.
    if (!viewport || !viewport->GetCamera() || !m_engineNode)
        return false;
    Math::Frustum frustum;
    viewport->GetCamera()->ComputeFrustum(frustum, viewport->GetWidth(), viewport->GetHeight());
    Math::BoundingBox box;
    m_engineNode->GetWorldBoundingBox(box);
    return frustum.Classify(box) != Math::ClassifyResult::Outside;
}

bool ParticleSystemBase::IsInViewport(unsigned viewportIndex) const
{
    Level* level = Level::GetCurrent();
    return level && IsInViewport(level->GetViewport(viewportIndex));
}

// ---- Streams ------------------------------------------------------------------------------------

void ParticleSystemBase::Save(Core::File& file)
{
    GameObject::Save(file);
    // Only the file name is stored, since Load puts the folder in front of it. An empty name marks
    // a system without a node.
    const Core::String name = m_engineNode ? TextureFileName(m_engineNode->GetTexture()->GetFileName()) : Core::String();
    file << name;
    file << m_particleCount;
    // Each record is written as ten separate values, in the order Load reads them.
    for (uint32_t i = 0; i < m_particleCount; ++i) {
        const Engine::Particle& p = m_records[i];
        file << p.x << p.y << p.z << p.scaleX << p.scaleY << p.rotation << p.r << p.g << p.b << p.a;
    }
    file << m_boundingSize;
    file << static_cast<uint32_t>(GetSrcBlendFactor()) << static_cast<uint32_t>(GetDstBlendFactor());
    file << static_cast<uint8_t>(IsHUDObject() ? 1 : 0) << static_cast<uint8_t>(m_useLocalCoordinates ? 1 : 0);
}

void ParticleSystemBase::Load(Core::File& file)
{
    GameObject::Load(file);
    Core::String name;
    file >> name;
    // The count is held in a local because DetachNode sets m_particleCount to 0. AttachNode stores
    // it again if a node is made.
    const uint32_t count = file.ReadLength(RecordBytes);
    // Particle textures come from the program's own folder, wherever they were first read from.
    // A system saved without node comes back without one.
    DetachNode();
    if (!name.empty() && !file.HasError()) {
        AttachNode(Game::GetDirectory() + "\\Resources\\ParticleSystems\\" + name, count);
        // GameObject::Load ran before this node existed, so the visibility is applied once more
        // now that the node is attached.
        SetVisible(GetVisible());
    }
    // The records are read even when there is no node to receive them, because the bounding size
    // and the settings follow them in the stream. With an empty name and a count of 3, thirty
    // values are read and discarded.
    for (uint32_t i = 0; i < count; ++i) {
        Engine::Particle p;
        file >> p.x >> p.y >> p.z >> p.scaleX >> p.scaleY >> p.rotation >> p.r >> p.g >> p.b >> p.a;
        if (m_records)
            m_records[i] = p;
    }
    file >> m_boundingSize;
    uint32_t source = DefaultSrcBlendFactor;
    uint32_t destination = DefaultDstBlendFactor;
    uint8_t hud = 0;
    uint8_t local = 1;
    file >> source >> destination >> hud >> local;
    // AttachNode does not set the bounding size, so a node made above gets it here.
    if (m_engineNode)
        m_engineNode->SetBoundingSize(m_boundingSize);
    // These calls must follow AttachNode: the blend factors and the HUD flag would be lost without
    // a node. The last call also replaces the old local-coordinates flag that AttachNode gave the
    // new node.
    SetSrcBlendFactor(static_cast<int>(source));
    SetDstBlendFactor(static_cast<int>(destination));
    SetHUDObject(hud != 0);
    SetUseLocalCoordinates(local != 0);
}

// ---- Script methods -----------------------------------------------------------------------------

// The blend-factor setters take a missing argument as 0.
int ParticleSystemBase::ScriptSetSrcBlendFactor(lua_State* L)
{
    SetSrcBlendFactor(static_cast<int>(lua_tointeger(L, 1)));
    return 0;
}

int ParticleSystemBase::ScriptGetSrcBlendFactor(lua_State* L)
{
    lua_pushnumber(L, GetSrcBlendFactor());
    return 1;
}

int ParticleSystemBase::ScriptSetDstBlendFactor(lua_State* L)
{
    SetDstBlendFactor(static_cast<int>(lua_tointeger(L, 1)));
    return 0;
}

int ParticleSystemBase::ScriptGetDstBlendFactor(lua_State* L)
{
    lua_pushnumber(L, GetDstBlendFactor());
    return 1;
}

int ParticleSystemBase::ScriptIsInViewport(lua_State* L)
{
    // A call without arguments, or with one that is neither a number nor a userdata, returns no
    // value to the script instead of false.
    if (lua_gettop(L) < 1)
        return 0;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const lua_Number index = lua_tonumber(L, 1);
        // The range is tested before the conversion, because converting a number that does not fit
        // an unsigned is undefined in C++. So -1 and NaN give false, while 1.9 asks for viewport
        // 1.
        lua_pushboolean(L, index >= 0 && index < 4294967296.0 && IsInViewport(static_cast<unsigned>(index)));
        return 1;
    }
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        lua_pushboolean(L, IsInViewport(CheckObjectArgument<Viewport>(L, 1)));
        return 1;
    }
    return 0;
}

int ParticleSystemBase::ScriptSetHUDObject(lua_State* L)
{
    // A missing argument changes nothing; without this test it would read as false and clear the
    // flag. In Lua only nil and false are false, so passing 0 sets it.
    if (lua_gettop(L) >= 1)
        SetHUDObject(lua_toboolean(L, 1) != 0);
    return 0;
}

int ParticleSystemBase::ScriptIsHUDObject(lua_State* L)
{
    lua_pushboolean(L, IsHUDObject());
    return 1;
}

int ParticleSystemBase::ScriptSetUseLocalCoordinates(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetUseLocalCoordinates(lua_toboolean(L, 1) != 0);
    return 0;
}

int ParticleSystemBase::ScriptGetUseLocalCoordinates(lua_State* L)
{
    // Answers from the object's own flag, so the result is meaningful without a node too.
    lua_pushboolean(L, m_useLocalCoordinates);
    return 1;
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::ParticleSystemBase)
