#include "framework/Plaxen_Layer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <locale>
#include <map>
#include <optional>
#include <unordered_set>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "core/PAL_FileSystem.h"
#include "core/math/Math_Matrix4x4.h"
#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Circle.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Line.h"
#include "framework/Plaxen_LoadTakeBack.h"
#include "framework/Plaxen_Sprite.h"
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

struct Layer::SavedLists {
    std::vector<std::pair<std::string, std::vector<Core::SmartPtr<GameObject>>>> byName;
    std::vector<std::pair<uint32_t, Core::SmartPtr<GameObject>>> objects;
    std::vector<Core::SmartPtr<GameObject>> pendingAdditions;
    std::vector<Core::SmartPtr<GameObject>> pendingRemovals;
    // Objects renamed since the save began, with the name each had then.
    std::unordered_map<const GameObject*, std::string> namesAtBegin;
};

Layer::Layer() : m_node(CORE_NEW Engine::TransformationGroup()) { UpdateTransform(); }

Layer::Layer(float zOrder) : m_node(CORE_NEW Engine::TransformationGroup()), m_zOrder(zOrder)
{
    // The collision engine refuses layers past its limit: such a layer has none.
    if (Collision2D::CollisionEngine* collision = GetCollision())
        if (const int index = collision->AddLayer(); index >= 0) {
            m_collisionId = static_cast<uint8_t>(index);
            m_hasCollisionLayer = true;
        }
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
    if (Collision2D::CollisionEngine* collision = OwnCollisionEngine())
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
    // The lists being read are the save's: a script's object joins them after the stored ones.
    if (m_readingLists) {
        m_changedWhileRead.emplace_back(true, object);
        return;
    }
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
    // While the lists are read, the removal joins the stored ones once they are, and the name
    // index lets go of the object again then: it may be filed only after its script ran.
    if (m_readingLists)
        m_changedWhileRead.emplace_back(false, held);
    else
        m_pendingRemovals.push_back(held);
    Unfile(object->GetName(), object);
}

bool Layer::Unfile(const std::string& name, const GameObject* object)
{
    // A name leaves with its last object: otherwise every name a peer or the game ever gave
    // would stay in the index, and in every save, for good.
    auto found = m_objectsByName.find(name);
    if (found == m_objectsByName.end())
        return false;
    auto& list = found->second;
    const auto it = std::find_if(list.begin(), list.end(), [object](const auto& held) { return held.Get() == object; });
    if (it == list.end())
        return false;
    list.erase(it);
    if (list.empty())
        m_objectsByName.erase(found);
    return true;
}

void Layer::UnfileAll(const std::vector<GameObject*>& objects)
{
    std::unordered_map<std::string, std::unordered_multiset<const GameObject*>> byName;
    for (const GameObject* object : objects)
        byName[object->GetName()].insert(object);
    for (auto& [name, filed] : byName) {
        const auto found = m_objectsByName.find(name);
        if (found == m_objectsByName.end())
            continue;
        auto& list = found->second;
        for (auto it = list.begin(); it != list.end() && !filed.empty();) {
            if (const auto one = filed.find(it->Get()); one != filed.end()) {
                filed.erase(one);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        if (list.empty())
            m_objectsByName.erase(found);
    }
}

void Layer::RenameGameObject(GameObject* object, const std::string& oldName, const std::string& newName)
{
    Core::SmartPtr<GameObject> held(object);
    if (m_saved)
        m_saved->namesAtBegin.try_emplace(object, oldName);
    if (Unfile(oldName, object)) {
        m_objectsByName[newName].push_back(held);
        return;
    }
    // Not filed yet: its script runs as the object is read, and the index takes it under the name
    // it ends with once it is read whole.
    if (m_readingNames)
        m_renamedWhileRead.try_emplace(object, oldName);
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

Collision2D::CollisionEngine* Layer::OwnCollisionEngine() const
{
    return m_hasCollisionLayer ? GetCollision() : nullptr;
}

Collision2D::CollisionLayer* Layer::GetCollisionLayer() const
{
    Collision2D::CollisionEngine* collision = OwnCollisionEngine();
    return collision ? collision->GetLayer(m_collisionId) : nullptr;
}

void Layer::TakeStoredCollisionLayer(std::vector<const Layer*>& takenBy)
{
    if (m_collisionId >= takenBy.size() || (takenBy[m_collisionId] && takenBy[m_collisionId] != this))
        return;
    takenBy[m_collisionId] = this;
    m_hasCollisionLayer = true;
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

    // Game code and scripts may remove an object more than once before this: it ends once.
    std::unordered_set<const GameObject*> ended;
    for (std::size_t i = 0; i < m_pendingRemovals.size(); ++i) {
        Core::SmartPtr<GameObject> object = m_pendingRemovals[i];
        if (!object || !ended.insert(object.Get()).second)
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

void Layer::GetHeldObjects(std::vector<GameObject*>& out) const
{
    std::unordered_set<const GameObject*> seen;
    auto add = [&](const Core::SmartPtr<GameObject>& object) {
        if (object && seen.insert(object.Get()).second)
            out.push_back(object.Get());
    };
    for (const auto& entry : m_objects)
        add(entry.second);
    for (const auto& entry : m_objectsByName)
        for (const auto& object : entry.second)
            add(object);
    for (const auto& object : m_pendingAdditions)
        add(object);
    for (const auto& object : m_pendingRemovals)
        add(object);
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

void Layer::BeginSave()
{
    if (m_saveDepth++ > 0)
        return;
    m_saved = std::make_unique<SavedLists>();
    for (const auto& [name, list] : m_objectsByName)
        m_saved->byName.emplace_back(name, std::vector<Core::SmartPtr<GameObject>>(list.begin(), list.end()));
    m_saved->objects.assign(m_objects.begin(), m_objects.end());
    m_saved->pendingAdditions = m_pendingAdditions;
    m_saved->pendingRemovals = m_pendingRemovals;
}

void Layer::EndSave()
{
    if (m_saveDepth > 0 && --m_saveDepth == 0)
        m_saved.reset();
}

const std::string& Layer::GetSavedName(const GameObject& object) const
{
    if (m_saved)
        if (auto found = m_saved->namesAtBegin.find(&object); found != m_saved->namesAtBegin.end())
            return found->second;
    return object.GetName();
}

void Layer::Save(Core::File& file)
{
    BeginSave();
    struct End {
        Layer& layer;
        ~End() { layer.EndSave(); }
    } end{*this};
    const SavedLists& saved = *m_saved;
    file << m_name << m_zOrder << m_scaleX << m_scaleY << m_rotation << m_index;
    file << m_cleanedUp << m_collisionId;
    file << static_cast<uint32_t>(saved.byName.size());
    for (const auto& [name, list] : saved.byName) {
        file << name << static_cast<uint32_t>(list.size());
        for (const auto& object : list)
            file.WriteObject(object.Get());
    }
    file << static_cast<uint32_t>(saved.objects.size());
    for (const auto& [id, object] : saved.objects) {
        file << id;
        file.WriteObject(object.Get());
    }
    file << saved.pendingAdditions << saved.pendingRemovals;
    file << m_collisionDataVisible << m_partitionVisible;
    file << m_collisionDataColor << m_partitionColor;
    file << m_gridOrigin << m_gridWidth << m_gridHeight << m_gridCellSize;
}

void Layer::Load(Core::File& file)
{
    file >> m_name >> m_zOrder >> m_scaleX >> m_scaleY >> m_rotation >> m_index;
    file >> m_cleanedUp >> m_collisionId;
    // The stored number is outside input: the level that loads the layer decides whether it is
    // the layer's (TakeStoredCollisionLayer).
    m_hasCollisionLayer = false;
    UpdateTransform();

    m_objectsByName.clear();
    m_readingLists = true;
    m_readingNames = true;
    uint32_t names = file.ReadLength();
    for (uint32_t i = 0; i < names && !file.HasError(); ++i) {
        std::string name;
        file >> name;
        // A name without objects (older saves kept them) is not taken in.
        uint32_t count = file.ReadLength();
        for (uint32_t j = 0; j < count && !file.HasError(); ++j)
            if (GameObject* object = file.ReadObjectAs<GameObject>())
                FileReadObject(name, object);
    }
    m_readingNames = false;
    m_renamedWhileRead.clear();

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
    // A reference that reads as null (a damaged save) holds nothing to add or remove.
    std::erase_if(m_pendingAdditions, [](const Core::SmartPtr<GameObject>& object) { return !object; });
    std::erase_if(m_pendingRemovals, [](const Core::SmartPtr<GameObject>& object) { return !object; });
    HangObjectsFiledOnlyByName();
    m_readingLists = false;
    TakeChangesMadeWhileRead();
    file >> m_collisionDataVisible >> m_partitionVisible;
    file >> m_collisionDataColor >> m_partitionColor;
    file >> m_gridOrigin >> m_gridWidth >> m_gridHeight >> m_gridCellSize;
}

void Layer::HangObjectsFiledOnlyByName()
{
    // An object filed by name that is neither waiting to enter nor live under its identifier was
    // started, and another took its identifier in the live list later (saves of games whose
    // counter wrapped onto a live object's): its node hung under the layer's as it does here, just
    // before the node of the object that took the identifier.
    std::unordered_set<const GameObject*> placed;
    for (const auto& object : m_pendingAdditions)
        placed.insert(object.Get());
    for (const auto& [id, object] : m_objects)
        placed.insert(object.Get());
    std::multimap<uint32_t, GameObject*> started;
    for (const auto& [name, list] : m_objectsByName)
        for (const auto& object : list)
            if (object && placed.insert(object.Get()).second)
                started.emplace(object->GetID(), object.Get());
    if (started.empty())
        return;
    m_node->RemoveAllChildren();
    auto hang = [this](GameObject* object) { m_node->AddChild(Core::SmartPtr<Engine::Node>(object->GetNode())); };
    auto next = started.begin();
    for (const auto& [id, object] : m_objects) {
        for (; next != started.end() && next->first <= id; ++next)
            hang(next->second);
        hang(object.Get());
    }
    for (; next != started.end(); ++next)
        hang(next->second);
}

void Layer::FileReadObject(const std::string& storedName, GameObject* object)
{
    // Known by identity: an object listed under a name it never had stays where the save put it.
    auto renamed = m_renamedWhileRead.find(object);
    if (renamed != m_renamedWhileRead.end() && renamed->second == storedName) {
        m_renamedWhileRead.erase(renamed);
        m_objectsByName[object->GetName()].emplace_back(object);
        return;
    }
    m_objectsByName[storedName].emplace_back(object);
}

void Layer::TakeChangesMadeWhileRead()
{
    // An object the save has on its way out leaves once, however often a script let it go.
    std::unordered_set<const GameObject*> leaving;
    for (const auto& object : m_pendingRemovals)
        leaving.insert(object.Get());
    const std::vector<std::pair<bool, Core::SmartPtr<GameObject>>> changes = std::move(m_changedWhileRead);
    m_changedWhileRead.clear();
    for (const auto& [attached, object] : changes) {
        if (attached)
            AttachGameObject(object.Get());
        else if (leaving.insert(object.Get()).second)
            DetachGameObject(object.Get());
    }
}

Layer::Holdings Layer::GetHoldings() const
{
    Holdings holdings;
    std::vector<GameObject*> held;
    GetHeldObjects(held);
    holdings.held.insert(held.begin(), held.end());
    std::unordered_set<const GameObject*> leaving;
    for (const auto& object : m_pendingRemovals)
        leaving.insert(object.Get());
    for (const auto& object : m_pendingAdditions) {
        if (!object || object->GetLayer() != this || leaving.contains(object.Get()))
            continue;
        const auto live = m_objects.find(object->GetID());
        if (live == m_objects.end() || live->second != object)
            holdings.unstarted.insert(object.Get());
    }
    return holdings;
}

void Layer::TakeOut(const std::vector<GameObject*>& unstarted, const std::vector<GameObject*>& started)
{
    if (unstarted.empty() && started.empty())
        return;
    const std::vector<Core::SmartPtr<GameObject>> keep(unstarted.begin(), unstarted.end());
    const std::unordered_set<const GameObject*> out(unstarted.begin(), unstarted.end());
    std::erase_if(m_pendingAdditions, [&out](const Core::SmartPtr<GameObject>& object) { return out.contains(object.Get()); });
    for (GameObject* object : started)
        m_pendingRemovals.emplace_back(object);
    std::vector<GameObject*> leaving = unstarted;
    leaving.insert(leaving.end(), started.begin(), started.end());
    UnfileAll(leaving);
    for (GameObject* object : unstarted)
        object->SetLayer(nullptr);
}

void Layer::GiveStoredPlaces(const std::vector<std::pair<GameObject*, GameObject*>>& places)
{
    if (places.empty())
        return;
    std::vector<Core::SmartPtr<GameObject>> keep;
    std::unordered_map<const GameObject*, GameObject*> remadeFor;
    std::unordered_set<const GameObject*> remadeObjects;
    std::vector<GameObject*> remade;
    for (const auto& [stored, object] : places) {
        keep.emplace_back(stored);
        keep.emplace_back(object);
        remadeFor.emplace(stored, object);
        remadeObjects.insert(object);
        remade.push_back(object);
    }
    // The remade objects were taken in as new ones: they are the stored ones, and take their places.
    std::erase_if(m_pendingAdditions,
                  [&remadeObjects](const Core::SmartPtr<GameObject>& object) { return remadeObjects.contains(object.Get()); });
    UnfileAll(remade);
    auto replace = [&remadeFor](std::vector<Core::SmartPtr<GameObject>>& list) {
        for (auto& object : list)
            if (const auto found = remadeFor.find(object.Get()); found != remadeFor.end())
                object = found->second;
    };
    replace(m_pendingAdditions);
    replace(m_pendingRemovals);
    replace(m_collisionDataLines);
    replace(m_collisionDataCircles);
    replace(m_partitionLines);
    // Under the stored one's name in its place, or under its own name after the others.
    std::unordered_map<std::string, std::unordered_set<const GameObject*>> storedByName;
    for (const auto& [stored, object] : places)
        storedByName[stored->GetName()].insert(stored);
    std::unordered_set<const GameObject*> renamed;
    for (auto& [name, stored] : storedByName) {
        const auto found = m_objectsByName.find(name);
        if (found == m_objectsByName.end())
            continue;
        auto& list = found->second;
        for (auto it = list.begin(); it != list.end() && !stored.empty();) {
            if (!stored.erase(it->Get())) {
                ++it;
                continue;
            }
            GameObject* object = remadeFor.at(it->Get());
            if (object->GetName() == name) {
                *it++ = object;
            } else {
                renamed.insert(it->Get());
                it = list.erase(it);
            }
        }
        if (list.empty())
            m_objectsByName.erase(found);
    }
    std::unordered_set<const Engine::Node*> storedNodes;
    for (const auto& [stored, object] : places) {
        if (renamed.contains(stored))
            m_objectsByName[object->GetName()].emplace_back(object);
        const auto live = m_objects.find(stored->GetID());
        if (live != m_objects.end() && live->second == stored)
            live->second = object;
        storedNodes.insert(stored->GetNode());
    }
    // Whatever stored node hangs under the layer's (a live object's, or one another took the
    // identifier of) gives its place to the remade object's.
    std::unordered_set<const Engine::Node*> hanging;
    for (std::size_t i = 0; i < m_node->GetChildCount(); ++i)
        if (storedNodes.contains(m_node->GetChild(i).Get()))
            hanging.insert(m_node->GetChild(i).Get());
    storedNodes = std::move(hanging);
    m_node->RemoveChildren(storedNodes);
    for (const auto& [stored, object] : places) {
        if (storedNodes.contains(stored->GetNode()))
            m_node->AddChild(Core::SmartPtr<Engine::Node>(object->GetNode()));
        object->SetLayer(this);
    }
}

bool Layer::Filed(const std::string& name, const GameObject* object) const
{
    const auto found = m_objectsByName.find(name);
    return found != m_objectsByName.end() &&
           std::ranges::any_of(found->second, [object](const auto& held) { return held.Get() == object; });
}

bool Layer::HoldsItsObjectsAsItKeepsThem() const
{
    // A removal finds an object under its own identifier and its own name, once: an object kept
    // under another key would stay in the layer, torn down, after it went.
    for (const auto& [id, object] : m_objects)
        if (!object || object->GetID() != id)
            return false;
    std::unordered_set<const GameObject*> named;
    for (const auto& [name, list] : m_objectsByName)
        for (const auto& object : list)
            if (!object || object->GetName() != name || !named.insert(object.Get()).second)
                return false;
    return true;
}

// ---- Static collision geometry -----------------------------------------------------------------

namespace {

// The items of a collision file, read one by one from a text stream; the first item that cannot
// be read stops everything after it.
class CollisionFileReader {
public:
    explicit CollisionFileReader(std::istream& in) : m_in(in) { m_in.imbue(std::locale::classic()); }

    bool Label()
    {
        std::string word;
        m_in >> word;
        return Good();
    }
    // A negative count reads as 0.
    bool Count(int& n)
    {
        m_in >> n;
        if (n < 0)
            n = 0;
        return Good();
    }
    bool Number(float& value)
    {
        m_in >> value;
        return Good();
    }
    bool Integer(int& value)
    {
        m_in >> value;
        return Good();
    }
    // Exactly one character other than a blank, whatever it is.
    bool Separator()
    {
        char c = 0;
        m_in >> c;
        return Good();
    }
    bool NumberThenSeparator(float& value) { return Number(value) && Separator(); }

private:
    bool Good() const { return !m_in.fail(); }
    std::istream& m_in;
};

// The z-collision value: truncated toward zero, low byte kept.
unsigned char ZByte(float z) { return static_cast<unsigned char>(Math::TruncateToInt(z) & 0xFF); }

struct SegmentRecord {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, z = 0;
    int userId = 0;
};

struct CircleRecord {
    float x = 0, y = 0, radius = 0, z = 0;
    int userId = 0;
};

// withUserIds: records end in "z s u"; otherwise they end in z.
bool ReadSegment(CollisionFileReader& r, bool withUserIds, SegmentRecord& out)
{
    if (!(r.NumberThenSeparator(out.x1) && r.NumberThenSeparator(out.y1) && r.NumberThenSeparator(out.x2) &&
          r.NumberThenSeparator(out.y2)))
        return false;
    if (!withUserIds)
        return r.Number(out.z);
    return r.NumberThenSeparator(out.z) && r.Integer(out.userId);
}

bool ReadCircle(CollisionFileReader& r, bool withUserIds, CircleRecord& out)
{
    if (!(r.NumberThenSeparator(out.x) && r.NumberThenSeparator(out.y) && r.NumberThenSeparator(out.radius)))
        return false;
    if (!withUserIds)
        return r.Number(out.z);
    return r.NumberThenSeparator(out.z) && r.Integer(out.userId);
}

template <class Record, class ReadFn, class AddFn>
bool ReadSection(CollisionFileReader& r, bool withUserIds, ReadFn read, AddFn add)
{
    int count = 0;
    if (!r.Label() || !r.Count(count))
        return false;
    for (int i = 0; i < count; ++i) {
        Record record;
        if (!read(r, withUserIds, record))
            return false;
        add(record);
    }
    return true;
}

} // namespace

uint32_t Layer::AddCollisionData(const Math::Point2D& a, const Math::Point2D& b, unsigned char z, int userId)
{
    Collision2D::CollisionEngine* collision = OwnCollisionEngine();
    if (!collision)
        return 0;
    auto* shape = CORE_NEW Collision2D::StaticCollisionLineSegment();
    shape->SetLineSegment(new Math::LineSegment2D(a, b));
    shape->SetZCollision(z);
    shape->SetUserId(static_cast<unsigned>(userId));
    const uint32_t id = collision->AddObject(shape, m_collisionId, Math::Vector2D(0.0f, 0.0f));
    if (id == 0)
        delete shape;
    return id;
}

uint32_t Layer::AddCollisionData(const Math::Point2D& center, float radius, unsigned char z, int userId)
{
    Collision2D::CollisionEngine* collision = OwnCollisionEngine();
    if (!collision)
        return 0;
    auto* shape = CORE_NEW Collision2D::StaticCollisionCircle();
    shape->SetCircle(new Math::Circle2D(center, radius));
    shape->SetZCollision(z);
    shape->SetUserId(static_cast<unsigned>(userId));
    const uint32_t id = collision->AddObject(shape, m_collisionId, Math::Vector2D(0.0f, 0.0f));
    if (id == 0)
        delete shape;
    return id;
}

void Layer::ReadInformation_StaticCollision(const Core::String& path)
{
    std::ifstream in(PAL::ToNativePath(path));
    if (!in)
        return;
    CollisionFileReader reader(in);
    const bool segmentsRead = ReadSection<SegmentRecord>(reader, true, ReadSegment, [this](const SegmentRecord& s) {
        AddCollisionData(Math::Point2D(s.x1, s.y1), Math::Point2D(s.x2, s.y2), ZByte(s.z), s.userId);
    });
    if (segmentsRead)
        ReadSection<CircleRecord>(reader, true, ReadCircle, [this](const CircleRecord& c) {
            AddCollisionData(Math::Point2D(c.x, c.y), c.radius, ZByte(c.z), c.userId);
        });
}

void Layer::ReadInformation_StaticCollision(std::vector<Math::LineSegment2D>& lineSegments,
                                            std::vector<Math::Circle2D>& circles, const Math::Vector2D& offset,
                                            const Core::String& path)
{
    std::ifstream in(PAL::ToNativePath(path));
    if (!in)
        return;
    CollisionFileReader reader(in);
    const bool segmentsRead =
        ReadSection<SegmentRecord>(reader, false, ReadSegment, [&](const SegmentRecord& s) {
            const Math::Point2D a(s.x1 + offset.x, s.y1 + offset.y);
            const Math::Point2D b(s.x2 + offset.x, s.y2 + offset.y);
            AddCollisionData(a, b, ZByte(s.z), 0);
            lineSegments.emplace_back(a, b);
        });
    if (segmentsRead)
        ReadSection<CircleRecord>(reader, false, ReadCircle, [&](const CircleRecord& c) {
            const Math::Point2D center(c.x + offset.x, c.y + offset.y);
            AddCollisionData(center, c.radius, ZByte(c.z), 0);
            circles.emplace_back(center, c.radius);
        });
}

void Layer::SetCollisionProperties(const Math::Vector2D& origin, int width, int height, int cellSize)
{
    if (Collision2D::CollisionEngine* collision = OwnCollisionEngine())
        collision->SetLayerGrid(m_collisionId, Math::Point2D(origin.x, origin.y), width, height, cellSize);
    m_gridOrigin = origin;
    m_gridWidth = width;
    m_gridHeight = height;
    m_gridCellSize = cellSize;
}

void Layer::GetCollisionProperties(Math::Vector2D& origin, int& width, int& height, int& cellSize) const
{
    origin = m_gridOrigin;
    width = m_gridWidth;
    height = m_gridHeight;
    cellSize = m_gridCellSize;
}

namespace {

void DestroyAll(std::vector<Core::SmartPtr<GameObject>>& objects)
{
    for (const auto& object : objects)
        if (object)
            object->Destroy();
    objects.clear();
}

void Recolor(const std::vector<Core::SmartPtr<GameObject>>& objects, const Math::Color& color)
{
    for (const auto& object : objects)
        if (object)
            object->SetModulationColor(color);
}

// Display objects as the layer makes them: a line left at (0, 0), a circle placed on its
// centre, both at depth 0 (DisplayLook describes them so).
GameObject* MakeDisplayLine(const Math::LineSegment2D& segment) { return CORE_NEW Line(segment.pointA, segment.pointB); }

GameObject* MakeDisplayCircle(const Math::Circle2D& circle)
{
    auto* shown = CORE_NEW Circle(circle.radius);
    shown->SetPosition(Math::Vector2D(circle.center.x, circle.center.y));
    return shown;
}

// Appends a display object to its list (null keeps an empty slot's place), shows it in the
// display's colour and adds it to the layer.
void Show(Layer& layer, std::vector<Core::SmartPtr<GameObject>>& list, GameObject* object, const Math::Color& color)
{
    list.emplace_back(object);
    if (!object)
        return;
    object->SetVisible(true);
    object->SetModulationColor(color);
    layer.AddGameObject(object);
}

// How a display object looks once a save has been read: its exact class, its shape, place and
// depth as MakeDisplayLine and MakeDisplayCircle leave them, and the display's colour, which
// recolouring keeps on every display object. Bit for bit. The game's own objects may look the
// same: a look only says which object of a display's run an object can be.
using DisplayLook = std::array<uint32_t, 12>;

DisplayLook Look(bool circle, const std::array<float, 4>& shape, const Math::Vector2D& position, float z,
                 const Math::Color& color)
{
    const float values[] = {shape[0], shape[1], shape[2], shape[3], position.x, position.y,
                            z,        color.r,  color.g,  color.b,  color.a};
    DisplayLook look{};
    look[0] = circle ? 1 : 0;
    for (std::size_t i = 0; i < std::size(values); ++i)
        look[i + 1] = std::bit_cast<uint32_t>(values[i]);
    return look;
}

DisplayLook LineLook(const Math::LineSegment2D& segment, const Math::Color& color)
{
    const Math::Point2D& a = segment.pointA;
    const Math::Point2D& b = segment.pointB;
    return Look(false, {a.x, a.y, b.x, b.y}, Math::Vector2D(0.0f, 0.0f), 0.0f, color);
}

DisplayLook CircleLook(const Math::Circle2D& circle, const Math::Color& color)
{
    return Look(true, {circle.radius, 0.0f, 0.0f, 0.0f}, Math::Vector2D(circle.center.x, circle.center.y), 0.0f,
                color);
}

// The look of a line or circle object as it is now; nothing for other objects.
std::optional<DisplayLook> LookOf(const GameObject& object)
{
    if (typeid(object) == typeid(Line)) {
        const auto& line = static_cast<const Line&>(object);
        const Math::Point2D a = line.GetPointA();
        const Math::Point2D b = line.GetPointB();
        return Look(false, {a.x, a.y, b.x, b.y}, object.GetPosition(), object.GetZOrder(), object.GetModulationColor());
    }
    if (typeid(object) == typeid(Circle))
        return Look(true, {static_cast<const Circle&>(object).GetRadius(), 0.0f, 0.0f, 0.0f}, object.GetPosition(),
                    object.GetZOrder(), object.GetModulationColor());
    return std::nullopt;
}

} // namespace

void Layer::SetVisibleCollisionData(bool visible)
{
    m_collisionDataVisible = visible ? 1 : 0;
    if (!visible) {
        DestroyAll(m_collisionDataCircles);
        DestroyAll(m_collisionDataLines);
        return;
    }
    Collision2D::CollisionEngine* collision = OwnCollisionEngine();
    if (!collision)
        return;
    // A slot left empty by removed geometry keeps its place in the list, so that the next call
    // starts behind it. Slot 0 is never used: slot n + 1 is the first one not shown yet.
    if (Collision2D::StaticCollisionCircle* const* slots = collision->GetStaticCircles(m_collisionId)) {
        const int end = collision->GetStaticCirclesNumber(m_collisionId);
        for (int slot = static_cast<int>(m_collisionDataCircles.size()) + 1; slot < end; ++slot) {
            const Collision2D::StaticCollisionCircle* shape = slots[slot];
            Show(*this, m_collisionDataCircles,
                 shape && shape->GetCircle() ? MakeDisplayCircle(*shape->GetCircle()) : nullptr, m_collisionDataColor);
        }
    }
    if (Collision2D::StaticCollisionLineSegment* const* slots = collision->GetStaticLineSegments(m_collisionId)) {
        const int end = collision->GetStaticLineSegmentsNumber(m_collisionId);
        for (int slot = static_cast<int>(m_collisionDataLines.size()) + 1; slot < end; ++slot) {
            const Collision2D::StaticCollisionLineSegment* shape = slots[slot];
            Show(*this, m_collisionDataLines,
                 shape && shape->GetLineSegment() ? MakeDisplayLine(*shape->GetLineSegment()) : nullptr,
                 m_collisionDataColor);
        }
    }
}

void Layer::SetCollisionDataColor(const Math::Color& color)
{
    m_collisionDataColor = color;
    Recolor(m_collisionDataCircles, color);
    Recolor(m_collisionDataLines, color);
}

std::vector<Math::LineSegment2D> Layer::PartitionSegments() const
{
    std::vector<Math::LineSegment2D> segments;
    if (m_gridCellSize <= 0)
        return segments;
    const float reach = 4611686018427387904.0f; // 2^62: the far corner still fits 64 bits
    if (!(std::fabs(m_gridOrigin.x) < reach && std::fabs(m_gridOrigin.y) < reach))
        return segments;
    const int64_t ox = static_cast<int64_t>(m_gridOrigin.x);
    const int64_t oy = static_cast<int64_t>(m_gridOrigin.y);
    // A line object per row and column: the shown grid has no more rows or columns than a square
    // collision grid may have, larger cells over the same area when the stored extent (from a
    // damaged save, say) asks for more.
    const int64_t given = m_gridCellSize;
    const int64_t givenCols = std::max<int64_t>(m_gridWidth / given + 1, 1);
    const int64_t givenRows = std::max<int64_t>(m_gridHeight / given + 1, 1);
    const int64_t side = std::max(givenCols, givenRows);
    const int64_t c = Collision2D::CollisionGrid::FitCells(side, side, given).size;
    const int64_t cols = (givenCols * given + c - 1) / c;
    const int64_t rows = (givenRows * given + c - 1) / c;
    auto add = [&segments](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        segments.emplace_back(Math::Point2D(static_cast<float>(x1), static_cast<float>(y1)),
                              Math::Point2D(static_cast<float>(x2), static_cast<float>(y2)));
    };
    for (int64_t i = 0; i <= rows; ++i)
        add(ox, oy + i * c, ox + cols * c, oy + i * c);
    for (int64_t j = 0; j <= cols; ++j)
        add(ox + j * c, oy, ox + j * c, oy + rows * c);
    return segments;
}

void Layer::SetVisibleLayerPartition(bool visible)
{
    m_partitionVisible = visible ? 1 : 0;
    if (!visible) {
        DestroyAll(m_partitionLines);
        return;
    }
    // Lines already shown stay.
    if (!m_partitionLines.empty())
        return;
    for (const Math::LineSegment2D& segment : PartitionSegments())
        Show(*this, m_partitionLines, MakeDisplayLine(segment), m_partitionColor);
}

void Layer::SetLayerPartitionColor(const Math::Color& color)
{
    m_partitionColor = color;
    Recolor(m_partitionLines, color);
}

namespace {

// The objects a loaded layer may take back as displays, by identifier: attached and not on
// their way out, held by no sprite's record and not taken yet. An identifier that two objects
// carry (a damaged save) stands for neither.
class StoredObjects {
public:
    void Add(GameObject* object)
    {
        auto [entry, added] = m_byId.emplace(object->GetID(), object);
        if (!added)
            entry->second = nullptr;
    }
    void Take(const GameObject* object) { m_taken.insert(object); }
    GameObject* At(uint32_t id) const
    {
        auto found = m_byId.find(id);
        return found != m_byId.end() && found->second && !m_taken.contains(found->second) ? found->second : nullptr;
    }
    // Every object not taken, in identifier order.
    std::vector<GameObject*> Free() const
    {
        std::vector<GameObject*> free;
        for (const auto& [id, object] : m_byId)
            if (At(id))
                free.push_back(object);
        return free;
    }

private:
    std::map<uint32_t, GameObject*> m_byId;
    std::unordered_set<const GameObject*> m_taken;
};

// Objects a display made one after another: from the first on, identifier by identifier, as
// long as each looks like the next of `first` and then, from the first one that does not, like
// the next of `then`; how many of each it covers.
struct DisplayRun {
    std::vector<GameObject*> objects;
    std::size_t ofFirst = 0;
    std::size_t ofThen = 0;
};

DisplayRun RunFrom(const StoredObjects& stored, GameObject* start, const std::vector<DisplayLook>& first,
                   const std::vector<DisplayLook>& then)
{
    DisplayRun run;
    uint32_t id = start->GetID();
    for (GameObject* object = start; object;) {
        const std::optional<DisplayLook> look = LookOf(*object);
        if (!look)
            break;
        if (run.ofThen == 0 && run.ofFirst < first.size() && *look == first[run.ofFirst])
            ++run.ofFirst;
        else if (run.ofThen < then.size() && *look == then[run.ofThen])
            ++run.ofThen;
        else
            break;
        run.objects.push_back(object);
        if (id == UINT32_MAX)
            break;
        object = stored.At(++id);
    }
    return run;
}

// A display's objects: the one run that covers the most of `first` and then of `then`, started
// by an object that looks like the first of either. None when no run or two runs cover that
// much: the save cannot tell the display from the game's own objects then. None either when more
// objects could start a run than a display and a few look-alikes leave: a bound on the work a
// damaged save can ask for.
std::optional<DisplayRun> LongestRun(const StoredObjects& stored, const std::vector<DisplayLook>& first,
                                     const std::vector<DisplayLook>& then)
{
    constexpr std::size_t MostStarts = 64;
    std::optional<DisplayRun> longest;
    bool tied = false;
    std::size_t starts = 0;
    for (GameObject* object : stored.Free()) {
        const std::optional<DisplayLook> look = LookOf(*object);
        if (!look || !((!first.empty() && *look == first[0]) || (!then.empty() && *look == then[0])))
            continue;
        if (++starts > MostStarts)
            return std::nullopt;
        DisplayRun run = RunFrom(stored, object, first, then);
        if (longest && run.objects.size() == longest->objects.size()) {
            tied = true;
        } else if (!longest || run.objects.size() > longest->objects.size()) {
            longest = std::move(run);
            tied = false;
        }
    }
    if (tied)
        return std::nullopt;
    return longest;
}

} // namespace

void Layer::TakeStoredDisplays()
{
    m_collisionDataCircles.clear();
    m_collisionDataLines.clear();
    m_partitionLines.clear();

    // A display is taken back only as the unbroken run of identifiers in which the layer made
    // it, in its order: an object the game made before or after the display is never inside that
    // run. The objects attached to the layer and not on their way out are the candidates, but
    // for those scripts made as the save was read: no record holds them (one a script made
    // again and handed a record holds the displays of the object the stream made from it).
    StoredObjects stored;
    std::vector<Sprite*> sprites;
    {
        const LoadTakeBack* load = LoadTakeBack::Running();
        std::unordered_set<const GameObject*> seen;
        for (const auto& entry : m_objectsByName)
            for (const auto& object : entry.second)
                if (object && !(load && (load->MadeWhileRead(*object) || load->AwaitsIdentity(*object))) &&
                    object->GetLayer() == this &&
                    !object->IsDestroyRequested() && !object->IsDestroyed() && !object->IsTornDown() &&
                    seen.insert(object.Get()).second) {
                    stored.Add(object.Get());
                    if (auto* sprite = dynamic_cast<Sprite*>(object.Get()))
                        sprites.push_back(sprite);
                }
    }
    // What a sprite's record holds is that sprite's display. Its rectangle's edges are kept when
    // they are lines of this layer that nothing else holds, attached or on their way out (the
    // game took them away, and the sprite lets them go at its next frame, as the saved one did).
    for (Sprite* sprite : sprites) {
        for (const auto& line : sprite->GetCollisionLines())
            stored.Take(line.Get());
        for (const auto& circle : sprite->GetCollisionCircles())
            stored.Take(circle.Get());
    }
    std::unordered_set<const GameObject*> leaving;
    for (const auto& object : m_pendingRemovals)
        if (object->GetLayer() == this && !object->IsTornDown())
            leaving.insert(object.Get());
    for (Sprite* sprite : sprites)
        for (int e = 0; e < 4; ++e)
            if (Line* edge = sprite->GetBoundingRectangleEdge(e)) {
                if (typeid(*edge) == typeid(Line) && stored.At(edge->GetID()) == edge)
                    stored.Take(edge);
                else if (typeid(*edge) != typeid(Line) || !leaving.erase(edge))
                    sprite->ReleaseBoundingRectangleEdge(e);
            }

    // The grid is made in one go: taken only whole.
    if (m_partitionVisible) {
        std::vector<DisplayLook> looks;
        for (const Math::LineSegment2D& segment : PartitionSegments())
            looks.push_back(LineLook(segment, m_partitionColor));
        if (const std::optional<DisplayRun> run = LongestRun(stored, looks, {}); run && run->ofFirst == looks.size())
            for (GameObject* line : run->objects) {
                stored.Take(line);
                m_partitionLines.emplace_back(line);
            }
    }

    // Each showing of the static geometry makes, in one run, the circles and then the lines of
    // the slots not shown before. The longest run that starts at the first circle or the first
    // line is taken with the slots it covers; the slots after them (geometry added since) are
    // shown by the next call. Objects of a later showing stay where they are: a later run cannot
    // be told from the game's own objects made in between.
    Collision2D::CollisionEngine* collision = OwnCollisionEngine();
    if (m_collisionDataVisible && collision) {
        std::vector<int> circleSlots, lineSlots;
        std::vector<DisplayLook> circleLooks, lineLooks;
        int circleEnd = 0, lineEnd = 0;
        if (Collision2D::StaticCollisionCircle* const* slots = collision->GetStaticCircles(m_collisionId)) {
            circleEnd = collision->GetStaticCirclesNumber(m_collisionId);
            for (int slot = 1; slot < circleEnd; ++slot)
                if (slots[slot] && slots[slot]->GetCircle()) {
                    circleSlots.push_back(slot);
                    circleLooks.push_back(CircleLook(*slots[slot]->GetCircle(), m_collisionDataColor));
                }
        }
        if (Collision2D::StaticCollisionLineSegment* const* slots = collision->GetStaticLineSegments(m_collisionId)) {
            lineEnd = collision->GetStaticLineSegmentsNumber(m_collisionId);
            for (int slot = 1; slot < lineEnd; ++slot)
                if (slots[slot] && slots[slot]->GetLineSegment()) {
                    lineSlots.push_back(slot);
                    lineLooks.push_back(LineLook(*slots[slot]->GetLineSegment(), m_collisionDataColor));
                }
        }
        if (const std::optional<DisplayRun> run = LongestRun(stored, circleLooks, lineLooks)) {
            // Entry n of a list stands for slot n + 1; a slot without a shape keeps its place with
            // a null entry. The list ends before the first slot not shown.
            auto place = [&stored](std::vector<Core::SmartPtr<GameObject>>& list, const std::vector<int>& slots,
                                   int end, std::size_t shown, GameObject* const* objects) {
                list.resize(static_cast<std::size_t>((shown < slots.size() ? slots[shown] : std::max(end, 1)) - 1));
                for (std::size_t k = 0; k < shown; ++k) {
                    stored.Take(objects[k]);
                    list[static_cast<std::size_t>(slots[k] - 1)] = objects[k];
                }
            };
            place(m_collisionDataCircles, circleSlots, circleEnd, run->ofFirst, run->objects.data());
            place(m_collisionDataLines, lineSlots, lineEnd, run->ofThen, run->objects.data() + run->ofFirst);
        }
    }
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::Layer)
