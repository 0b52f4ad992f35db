#include "framework/Plaxen_Layer.h"

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "core/math/Math_Matrix4x4.h"
#include "framework/Plaxen_Game.h"
#include "network/Plaxen_Network.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

namespace {

Collision2D::CollisionEngine* GetCollision()
{
    Game* game = Game::GetGame();
    return game ? game->GetCollisionEngine() : nullptr;
}

// Local ids of dynamic objects start above this base.
constexpr uint32_t DynamicObjectBase = 9535;

// The object's run-time class is exactly that one (no derived class).
bool IsExactly(const GameObject& object, const std::type_info& type) { return typeid(object) == type; }

} // namespace

Layer::Layer() : m_node(CORE_NEW Engine::TransformationGroup()) { UpdateTransform(); }

Layer::Layer(float zOrder) : m_node(CORE_NEW Engine::TransformationGroup()), m_zOrder(zOrder)
{
    if (Collision2D::CollisionEngine* collision = GetCollision())
        m_collisionId = static_cast<uint8_t>(collision->AddLayer());
    UpdateTransform();
}

Layer::Layer(lua_State* L) : Layer(static_cast<float>(lua_gettop(L) >= 1 ? lua_tonumber(L, 1) : 0.0)) {}

Layer::~Layer()
{
    Cleanup();
    // Objects still waiting to enter must not keep pointing at a layer that is gone.
    for (const auto& object : m_pendingAdditions)
        if (object->GetLayer() == this)
            object->SetLayer(nullptr);
}

int Layer::PushToLua(lua_State* L) { return PushLayer(L, this); }

void Layer::Cleanup()
{
    if (m_cleanedUp)
        return;
    for (auto& entry : m_objects)
        entry.second->Teardown();
    if (Collision2D::CollisionEngine* collision = GetCollision())
        collision->RemoveStaticGeometry(m_collisionId);
    m_cleanedUp = 1;
}

// ---- Transform ---------------------------------------------------------------------------------

void Layer::SetZOrder(float z)
{
    m_zOrder = z;
    UpdateTransform();
}

void Layer::SetScale(float x, float y)
{
    m_scaleX = x;
    m_scaleY = y;
    UpdateTransform();
}

void Layer::SetRotation(float degrees)
{
    m_rotation = degrees;
    UpdateTransform();
}

void Layer::UpdateTransform()
{
    using Math::Matrix4x4;
    m_node->SetTransformation(Matrix4x4::Translation(0.0f, 0.0f, m_zOrder) * Matrix4x4::RotationZ(m_rotation) *
                              Matrix4x4::Scale(m_scaleX, m_scaleY, 1.0f));
}

// ---- Objects -----------------------------------------------------------------------------------

void Layer::AddGameObject(GameObject* object, bool networked, Core::Object* target)
{
    if (!object || object->GetLayer() || object->IsDestroyed())
        return;
    if (Collision2D::CollisionEngine* collision = GetCollision()) {
        const uint32_t collisionId = object->GetCollisionId();
        collision->SetObjectPosition(collisionId, object->GetPosition());
        collision->SetObjectOrientation(collisionId, object->GetRotationAngle());
        // The object must not sweep from wherever it was before it entered.
        if ((collisionId & 0xFFFFu) > DynamicObjectBase)
            if (Collision2D::DynamicObject* dynamic = object->GetCollisionObject())
                dynamic->ResetMotion();
    }
    if (!networked) {
        AttachGameObject(object);
        return;
    }
    Game* game = Game::GetGame();
    if (game && game->GetNetworkEngine() &&
        game->GetNetworkEngine()->AddNetworkObject(Core::SmartPtr<Core::Object>(object), static_cast<uint32_t>(m_index),
                                                   dynamic_cast<VekPlayer*>(target)))
        AttachGameObject(object);
}

void Layer::AttachGameObject(GameObject* object)
{
    object->SetLayer(this);
    m_pendingAdditions.emplace_back(object);
    m_objectsByName[object->GetName()].emplace_back(object);
}

void Layer::RemoveGameObject(GameObject* object)
{
    if (!object || object->GetLayer() != this || object->IsDestroyed())
        return;
    if (object->HasNetworkID()) {
        Game* game = Game::GetGame();
        if (!game || !game->IsServer())
            return;
        if (!game->GetNetworkEngine()->RemoveNetworkObject(Core::SmartPtr<Core::Object>(object)))
            return;
    }
    DetachGameObject(object);
}

void Layer::DetachGameObject(GameObject* object)
{
    Core::SmartPtr<GameObject> held(object);
    m_pendingRemovals.push_back(held);
    auto found = m_objectsByName.find(object->GetName());
    if (found != m_objectsByName.end()) {
        auto& list = found->second;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->Get() == object) {
                list.erase(it);
                break;
            }
        }
    }
}

void Layer::RenameGameObject(GameObject* object, const std::string& oldName, const std::string& newName)
{
    Core::SmartPtr<GameObject> held(object);
    auto found = m_objectsByName.find(oldName);
    if (found == m_objectsByName.end())
        return;
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->Get() == object) {
            list.erase(it);
            m_objectsByName[newName].push_back(held);
            return;
        }
    }
}

GameObject* Layer::AddNetworkGameObject(const std::string& prototypeName, Core::Object* target)
{
    // Only the host of a network game places replicated objects: clones of its templates.
    Game* game = Game::GetGame();
    VekNet* net = game ? game->GetNetworkEngine() : nullptr;
    if (!net || !net->IsServer() || !net->IsNetworkGame())
        return nullptr;
    auto* prototype = dynamic_cast<GameObject*>(net->FindBaseNetObject(prototypeName));
    if (!prototype)
        return nullptr;
    Core::SmartPtr<GameObject> clone(dynamic_cast<GameObject*>(prototype->Clone()));
    if (!clone)
        return nullptr;
    clone->SetNetworkPrototypeName(prototype->GetNetworkPrototypeName());
    AddGameObject(clone.Get(), true, target);
    return clone->GetLayer() == this ? clone.Get() : nullptr;
}

Collision2D::CollisionLayer* Layer::GetCollisionLayer() const
{
    Collision2D::CollisionEngine* collision = GetCollision();
    return collision ? collision->GetLayer(m_collisionId) : nullptr;
}

// ---- Frame phases ------------------------------------------------------------------------------

void Layer::Update(float dt)
{
    // Objects started here may add more; they are started in this same pass.
    for (std::size_t i = 0; i < m_pendingAdditions.size(); ++i) {
        Core::SmartPtr<GameObject> object = m_pendingAdditions[i];
        if (!object)
            continue;
        m_node->AddChild(Core::SmartPtr<Engine::Node>(object->GetNode()));
        m_objects[object->GetID()] = object;
        object->OnStart();
    }
    m_pendingAdditions.clear();

    for (std::size_t i = 0; i < m_pendingRemovals.size(); ++i) {
        Core::SmartPtr<GameObject> object = m_pendingRemovals[i];
        if (!object)
            continue;
        m_node->RemoveChild(object->GetNode());
        auto found = m_objects.find(object->GetID());
        if (found != m_objects.end() && found->second == object)
            m_objects.erase(found);
        object->OnEnd();
        object->Teardown();
    }
    m_pendingRemovals.clear();

    OnUpdate(dt);

    for (auto& entry : m_objects) {
        Core::SmartPtr<GameObject> object = entry.second;
        object->UpdateFrame(dt);
    }
}

void Layer::UpdatePhase2(float dt)
{
    for (auto& entry : m_objects)
        if (!entry.second->IsRemoteCopy())
            entry.second->UpdatePhase2(dt);
}

void Layer::UpdatePhase3(float dt)
{
    for (auto& entry : m_objects)
        if (!entry.second->IsRemoteCopy())
            entry.second->UpdatePhase3(dt);
}

void Layer::UpdateTransforms()
{
    for (auto& entry : m_objects)
        entry.second->UpdateTransform();
}

void Layer::EndObjects()
{
    for (auto& entry : m_objects)
        entry.second->OnEnd();
}

void Layer::CallHookA()
{
    for (auto& entry : m_objects)
        entry.second->LayerHookA();
}

void Layer::CallHookB()
{
    for (auto& entry : m_objects)
        entry.second->LayerHookB();
}

// ---- Lookups -----------------------------------------------------------------------------------

GameObject* Layer::GetGameObject(uint32_t id) const
{
    auto found = m_objects.find(id);
    return found != m_objects.end() ? found->second.Get() : nullptr;
}

GameObject* Layer::GetGameObject(const std::string& name) const
{
    auto found = m_objectsByName.find(name);
    if (found == m_objectsByName.end() || found->second.empty())
        return nullptr;
    return found->second.front().Get();
}

GameObject* Layer::GetGameObject(const std::type_info& type, const std::string& name) const
{
    auto found = m_objectsByName.find(name);
    if (found == m_objectsByName.end())
        return nullptr;
    for (const auto& object : found->second)
        if (IsExactly(*object, type))
            return object.Get();
    return nullptr;
}

void Layer::GetGameObjects(std::list<GameObject*>& out) const
{
    out.clear();
    for (const auto& entry : m_objects)
        out.push_back(entry.second.Get());
}

void Layer::GetGameObjectsByName(const std::string& name, std::list<GameObject*>& out) const
{
    out.clear();
    auto found = m_objectsByName.find(name);
    if (found == m_objectsByName.end())
        return;
    for (const auto& object : found->second)
        out.push_back(object.Get());
}

void Layer::GetGameObjectsByName(const std::type_info& type, const std::string& name,
                                 std::list<GameObject*>& out) const
{
    out.clear();
    auto found = m_objectsByName.find(name);
    if (found == m_objectsByName.end())
        return;
    for (const auto& object : found->second)
        if (IsExactly(*object, type))
            out.push_back(object.Get());
}

// ---- Streams -----------------------------------------------------------------------------------

void Layer::Save(Core::File& file)
{
    file << m_name << m_zOrder << m_scaleX << m_scaleY << m_rotation << m_index;
    file << m_cleanedUp << m_collisionId;
    file << static_cast<uint32_t>(m_objectsByName.size());
    for (const auto& entry : m_objectsByName) {
        file << entry.first << static_cast<uint32_t>(entry.second.size());
        for (const auto& object : entry.second)
            file.WriteObject(object.Get());
    }
    file << static_cast<uint32_t>(m_objects.size());
    for (const auto& entry : m_objects) {
        file << entry.first;
        file.WriteObject(entry.second.Get());
    }
    file << m_pendingAdditions << m_pendingRemovals;
    file << m_collisionDataVisible << m_partitionVisible;
    file << m_collisionDataColor << m_partitionColor;
    file << m_gridOrigin << m_gridWidth << m_gridHeight << m_gridCellSize;
}

void Layer::Load(Core::File& file)
{
    file >> m_name >> m_zOrder >> m_scaleX >> m_scaleY >> m_rotation >> m_index;
    file >> m_cleanedUp >> m_collisionId;
    UpdateTransform();

    m_objectsByName.clear();
    uint32_t names = file.ReadLength();
    for (uint32_t i = 0; i < names && !file.HasError(); ++i) {
        std::string name;
        file >> name;
        auto& list = m_objectsByName[name];
        uint32_t count = file.ReadLength();
        for (uint32_t j = 0; j < count && !file.HasError(); ++j)
            if (GameObject* object = file.ReadObjectAs<GameObject>())
                list.emplace_back(object);
    }

    m_objects.clear();
    m_node->RemoveAllChildren();
    uint32_t objects = file.ReadLength();
    for (uint32_t i = 0; i < objects && !file.HasError(); ++i) {
        uint32_t id = 0;
        file >> id;
        if (GameObject* object = file.ReadObjectAs<GameObject>()) {
            m_objects[id] = object;
            m_node->AddChild(Core::SmartPtr<Engine::Node>(object->GetNode()));
        }
    }
    file >> m_pendingAdditions >> m_pendingRemovals;
    file >> m_collisionDataVisible >> m_partitionVisible;
    file >> m_collisionDataColor >> m_partitionColor;
    file >> m_gridOrigin >> m_gridWidth >> m_gridHeight >> m_gridCellSize;
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::Layer)
