// Replication: object identities and components, the network stream, the host's replicated
// objects and their templates, and the object messages on either side.
#include "network/Plaxen_Network.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "network/Plaxen_NetworkInternal.h"

namespace Plaxen {

using namespace NetworkInternal;

namespace {

// Process-wide counter; it hands out numbers from 1.
std::atomic<uint32_t> g_objectCounter{0};
// Null until SetDefaultReplicationHost is called, so the code that falls back on it tests for null
// first. It is a plain pointer, and no code here deletes it.
ReplicationHost* g_defaultReplication = nullptr;

} // namespace

// ---- NetObjectID, components -------------------------------------------------------------------

NetObjectID::NetObjectID(uint32_t owner, NewNumber) : m_number(++g_objectCounter), m_owner(owner), m_origin(1) {}

// Takes over a number that already exists, leaving the counter untouched. The origin field tells
// the two kinds apart: 1 for a number drawn from the counter, 0 for one given here.
NetObjectID::NetObjectID(int owner, unsigned number)
    : m_number(number), m_owner(static_cast<uint32_t>(owner)), m_origin(0)
{
}

// The component points at the caller's memory and does not own it, so that memory must outlive the
// component. A tracked one also keeps two private copies of the bytes: m_current, the last agreed
// value, and m_previous, where Revert parks the live value. Both start equal to the data, so a new
// component reports no change.
VekComponent::VekComponent(void* data, uint32_t size, bool tracked, int priority)
    : m_data(data), m_size(size), m_tracked(tracked), m_priority(priority)
{
    if (m_tracked) {
        m_current = new unsigned char[size ? size : 1];
        m_previous = new unsigned char[size ? size : 1];
        std::memcpy(m_current, data, size);
        std::memcpy(m_previous, data, size);
    }
}

VekComponent::~VekComponent()
{
    delete[] m_current;
    delete[] m_previous;
}

// Compares raw bytes, not values: a float going from 0.0 to -0.0 counts as changed, and so do
// differing padding bytes in a struct. An untracked component has no copy to compare with and
// reports false.
bool VekComponent::HasChanged() const { return m_tracked && std::memcmp(m_data, m_current, m_size) != 0; }

void VekComponent::WriteTo(void* out) const { std::memcpy(out, m_data, m_size); }

// Both the live data and m_current take the incoming bytes, so a value that was just received is
// not reported by HasChanged as a local change. The buffer must hold at least m_size bytes, as no
// length is passed to check against.
void VekComponent::ReadFrom(const void* in)
{
    std::memcpy(m_data, in, m_size);
    if (m_tracked)
        std::memcpy(m_current, in, m_size);
}

// Makes the live value the agreed one, after which HasChanged is false and neither Revert nor
// Reapply alters the data until it changes again.
void VekComponent::Commit()
{
    if (!m_tracked)
        return;
    std::memcpy(m_current, m_data, m_size);
    std::memcpy(m_previous, m_data, m_size);
}

void VekComponent::Revert()
{
    if (!m_tracked)
        return;
    // The live value must be saved before it is overwritten. With 5 agreed and 8 live, this leaves
    // 8 in m_previous and 5 in the data, and a later Reapply brings the 8 back.
    std::memcpy(m_previous, m_data, m_size);
    std::memcpy(m_data, m_current, m_size);
}

// Second half of the pair with Revert. m_current is left alone, so a value put back this way still
// counts as changed if it differs from the agreed one.
void VekComponent::Reapply()
{
    if (m_tracked)
        std::memcpy(m_data, m_previous, m_size);
}

// Components are told apart by the address of their data, so the same variable is listed once
// however often it is added.
void VekComponentManager::AddComponent(VekComponent* component)
{
    if (!component)
        return;
    for (const auto& c : m_components)
        if (c->GetData() == component->GetData())
            return;
    // The index is the position the component is about to take, so it must be set before the
    // append: the first gets 0, the second 1.
    component->SetIndex(static_cast<int>(m_components.size()));
    m_components.emplace_back(component);
}

void VekObjectComponent::AddComponent(VekComponent* component)
{
    if (!component)
        return;
    for (const auto& c : m_components)
        if (c->GetData() == component->GetData())
            return;
    m_components.emplace_back(component);
    // Kept as a running sum of the sizes. Only components that pass the duplicate test reach this
    // line, so shared data is not counted twice.
    m_totalSize += static_cast<int>(component->GetSize());
}

// ---- Network file ------------------------------------------------------------------------------

void NetworkFile::WriteNetworkObject(Core::Object* object)
{
    // A null object is a single 0 byte. Otherwise a 1 is followed by the class name and, for a
    // replicable object, its saved state. Nothing in the stream says whether state follows, so
    // both ends must give the same answer to IsReplicable.
    if (!object) {
        *this << static_cast<uint8_t>(0);
        return;
    }
    *this << static_cast<uint8_t>(1) << object->GetClassName();
    ReplicationHost* host = VekNet::GetDefaultReplicationHost();
    if (host && host->IsReplicable(object))
        host->NetworkSave(object, *this);
}

Core::Object* NetworkFile::ReadObject()
{
    uint8_t present = 0;
    *this >> present;
    if (!present || HasError())
        return nullptr;
    std::string className;
    *this >> className;
    if (HasError())
        return nullptr;
    Core::Object* object = Core::ClassFactory::CreateObject(className.c_str());
    if (!object) {
        SetError(); // its data cannot be told from what follows
        return nullptr;
    }
    // Recorded before its state is loaded, so the object is already listed with the stream if
    // loading fails. In that case it is still returned, and the caller has to look at HasError to
    // find out.
    m_created.emplace_back(object);
    ReplicationHost* host = VekNet::GetDefaultReplicationHost();
    if (host && host->IsReplicable(object))
        host->NetworkLoad(object, *this);
    return object;
}

void VekNet::SetDefaultReplicationHost(ReplicationHost* host) { g_defaultReplication = host; }

ReplicationHost* VekNet::GetDefaultReplicationHost() { return g_defaultReplication; }

// A host set on this VekNet wins over the process-wide default. The result is null when neither is
// set.
ReplicationHost* VekNet::GetReplicationHost() const { return m_replication ? m_replication : g_defaultReplication; }

void VekNet::SendSyncTick()
{
    if (!m_hosting)
        return;
    ReplicationHost* host = GetReplicationHost();
    if (!host)
        return;
    Payload level;
    // The level name goes out ahead of the object states, and on every tick, even when there are
    // no objects. A receiver that is already on that level ignores it.
    level.Text(host->GetCurrentLevelName(*this));
    SendToGroup(MessageLevelName, level.Data(), level.Size(), nullptr, false);
    const auto count = static_cast<uint32_t>(m_replicatedObjects.size());
    // A copy: a game hook run by the state send may change the list.
    const std::vector<Core::SmartPtr<Core::Object>> objects = m_replicatedObjects;
    for (const auto& object : objects) {
        NetObjectID* id = host->GetNetworkID(object.Get());
        // An object without an identity could not be found by the receiver, so it is passed over,
        // though it is still part of count.
        if (!id)
            continue;
        NetworkFile file;
        file << count << id->GetOwner() << id->GetID();
        host->NetworkSyncSend(object.Get(), file);
        SendToGroup(MessageObjectState, file.GetData(), file.GetSize(), nullptr, false);
    }
}

void VekNet::HandleObjectRemoved(VekPlayer* from, const unsigned char* payload, uint32_t size)
{
    PayloadReader reader(payload, size);
    uint32_t owner = 0, number = 0;
    if (!reader.U32(owner) || !reader.U32(number))
        return;
    // A client may ask only for its own objects.
    if (from && owner != from->GetID())
        return;
    ReplicationHost* host = GetReplicationHost();
    // FindNetworkObject returns a plain pointer. Holding a reference here keeps the object alive
    // through the detach and the erase, either of which may drop another one.
    Core::SmartPtr<Core::Object> object(FindNetworkObject(owner, number));
    if (!object || !host)
        return;
    host->DetachFromLayer(object.Get());
    m_replicatedObjects.erase(std::remove(m_replicatedObjects.begin(), m_replicatedObjects.end(), object),
                              m_replicatedObjects.end());
    // Passes on just the owner and the number, 4 bytes each, whatever else the sender put after
    // them.
    if (m_isHost)
        SendToGroup(MessageObjectRemoved, payload, 8, nullptr, true);
}

// Reads one entry: layer, network class name, then the object's state. True means the entry was
// read to its end and the next one can follow; false tells HandleObjectList to stop.
bool VekNet::CreateCopy(NetworkFile& file)
{
    ReplicationHost* host = GetReplicationHost();
    uint32_t layer = 0;
    std::string className;
    file >> layer >> className;
    if (file.HasError() || !host)
        return false;
    Core::Object* prototype = FindBaseNetObject(className);
    if (!prototype)
        return false; // its data has no length: nothing after it can be found
    Core::SmartPtr<Core::Object> copy(prototype->Clone());
    if (!copy || !host->IsReplicable(copy.Get()))
        return false;
    // The state is loaded before the layer is tried, because loading is what moves the stream past
    // this entry. Attaching first and giving up would leave the next read in the middle of this
    // object's data.
    host->NetworkLoad(copy.Get(), file);
    if (file.HasError())
        return false;
    host->SetNetworkClassName(copy.Get(), host->GetNetworkClassName(prototype));
    if (!host->AttachToLayer(*this, copy.Get(), layer))
        return true; // no such layer: this copy is dropped, the entries after it are intact
    AddReplicatedObject(copy);
    return true;
}

void VekNet::HandleObjectCreated(const unsigned char* payload, uint32_t size)
{
    NetworkFile file(payload, size);
    CreateCopy(file);
}

void VekNet::HandleObjectState(const unsigned char* payload, uint32_t size)
{
    ReplicationHost* host = GetReplicationHost();
    if (!host)
        return;
    NetworkFile file(payload, size);
    uint32_t count = 0, owner = 0, number = 0;
    // The count is not used here, but it comes first in the message and has to be read to reach
    // the owner and number. A state for an object that is not found is dropped.
    file >> count >> owner >> number;
    if (file.HasError())
        return;
    Core::SmartPtr<Core::Object> object(FindNetworkObject(owner, number));
    if (object)
        host->NetworkSyncReceive(object.Get(), file);
}

void VekNet::HandleObjectList(const unsigned char* payload, uint32_t size)
{
    NetworkFile file(payload, size);
    uint32_t count = 0;
    file >> count;
    if (file.HasError())
        return;
    // The list replaces the copies made before, in their layers too: left there, they would show
    // objects the host no longer synchronises nor removes. Those of an earlier level went with it.
    RemoveAllNetworkObjects();
    // The count is only an upper limit. If it says 5 and the third entry names an unknown class,
    // two copies are made and the rest is left unread. The local player is marked ready in that
    // case as well.
    for (uint32_t i = 0; i < count && !file.HasError(); ++i)
        if (!CreateCopy(file))
            break;
    if (m_localPlayer)
        m_localPlayer->SetReady(true);
}

void VekNet::HandleLevelName(const unsigned char* payload, uint32_t size)
{
    ReplicationHost* host = GetReplicationHost();
    PayloadReader reader(payload, size);
    std::string name;
    if (!host || !reader.Text(name))
        return;
    // The host repeats the name on each sync tick, so without this comparison the level would be
    // entered again every time.
    if (host->GetCurrentLevelName(*this) != name)
        host->GoToLevel(*this, name);
}

// ---- VekNet: replication -----------------------------------------------------------------------

bool VekNet::AddBaseNetObject(Core::Object* object, const std::string& name)
{
    ReplicationHost* host = GetReplicationHost();
    // Names must be unique among the templates, since FindBaseNetObject returns the first match.
    // The template is given its name before it joins the list, because that lookup asks the host
    // for each object's name.
    if (!object || !host || !host->IsReplicable(object) || FindBaseNetObject(name))
        return false;
    host->SetNetworkClassName(object, name);
    m_baseNetObjects.emplace_back(object);
    return true;
}

Core::Object* VekNet::FindBaseNetObject(const std::string& name) const
{
    ReplicationHost* host = GetReplicationHost();
    if (!host)
        return nullptr;
    for (const auto& object : m_baseNetObjects)
        if (host->GetNetworkClassName(object.Get()) == name)
            return object.Get();
    return nullptr;
}

void VekNet::ClearBaseNetObjects() { m_baseNetObjects.clear(); }

bool VekNet::AddNetworkObject(const Core::SmartPtr<Core::Object>& object, uint32_t layerIndex, VekPlayer* owner)
{
    ReplicationHost* host = GetReplicationHost();
    if (!object || !IsNetworkGame() || !IsServer() || !host || !host->IsReplicable(object.Get()))
        return false;
    if (std::find(m_replicatedObjects.begin(), m_replicatedObjects.end(), object) != m_replicatedObjects.end())
        return false;
    // Without an owner the object belongs to the local player, who must exist by then.
    const uint32_t ownerNumber = owner ? owner->GetID() : m_localPlayer->GetID();
    // The identity is set before NetworkSave runs, so the saved state can include it. CreateCopy
    // sets none on the copy itself.
    host->SetNetworkID(object.Get(), CORE_NEW NetObjectID(ownerNumber, NetObjectID::NewNumber{}));
    NetworkFile file;
    file << layerIndex << host->GetNetworkClassName(object.Get());
    host->NetworkSave(object.Get(), file);
    SendToGroup(MessageObjectCreated, file.GetData(), file.GetSize(), nullptr, true);
    m_replicatedObjects.push_back(object);
    return true;
}

// On the host this announces the removal and takes the object off the list. Elsewhere it only
// sends the request and returns false; the object stays listed until a removal message is handled
// by HandleObjectRemoved.
bool VekNet::RemoveNetworkObject(const Core::SmartPtr<Core::Object>& object)
{
    ReplicationHost* host = GetReplicationHost();
    NetObjectID* id = object && host ? host->GetNetworkID(object.Get()) : nullptr;
    if (!IsNetworkGame() || !id)
        return false;
    Payload message;
    message.U32(id->GetOwner());
    message.U32(id->GetID());
    SendToGroup(MessageObjectRemoved, message.Data(), message.Size(), nullptr, true);
    if (!m_isHost)
        return false;
    m_replicatedObjects.erase(std::remove(m_replicatedObjects.begin(), m_replicatedObjects.end(), object),
                              m_replicatedObjects.end());
    return true;
}

// Sends nothing and does not look for duplicates, unlike AddNetworkObject.
bool VekNet::AddReplicatedObject(const Core::SmartPtr<Core::Object>& object)
{
    if (!object || !IsNetworkGame())
        return false;
    m_replicatedObjects.push_back(object);
    return true;
}

// Only changes the local list, and returns true even when the object was not on it.
bool VekNet::RemoveReplicatedObject(const Core::SmartPtr<Core::Object>& object)
{
    if (!IsNetworkGame())
        return false;
    m_replicatedObjects.erase(std::remove(m_replicatedObjects.begin(), m_replicatedObjects.end(), object),
                              m_replicatedObjects.end());
    return true;
}

Core::Object* VekNet::FindNetworkObject(uint32_t owner, uint32_t number) const
{
    ReplicationHost* host = GetReplicationHost();
    if (!host)
        return nullptr;
    for (const auto& object : m_replicatedObjects) {
        NetObjectID* id = host->GetNetworkID(object.Get());
        // An object the host reports as destroyed is treated as absent even while it is still
        // listed, so late messages do not reach it.
        if (id && id->GetOwner() == owner && id->GetID() == number && !host->IsDestroyed(object.Get()))
            return object.Get();
    }
    return nullptr;
}

void VekNet::RemoveNetObjectsControlledBy(VekPlayer* player)
{
    ReplicationHost* host = GetReplicationHost();
    if (!player || !host)
        return;
    // Collected first, so the loop that calls into the host does not walk m_replicatedObjects,
    // which that call might change.
    std::vector<Core::SmartPtr<Core::Object>> owned;
    for (const auto& object : m_replicatedObjects)
        if (NetObjectID* id = host->GetNetworkID(object.Get()); id && id->GetOwner() == player->GetID())
            owned.push_back(object);
    for (const auto& object : owned)
        host->RemoveFromLayer(object.Get());
}

void VekNet::RemoveAllNetworkObjects()
{
    ReplicationHost* host = GetReplicationHost();
    // Walks a copy for the same reason: detaching runs host code while the list is in use.
    const std::vector<Core::SmartPtr<Core::Object>> objects = m_replicatedObjects;
    if (host)
        for (const auto& object : objects)
            host->DetachFromLayer(object.Get());
    m_replicatedObjects.clear();
}

void VekNet::SendAllObjects(VekPlayer* player)
{
    ReplicationHost* host = GetReplicationHost();
    if (!player || m_replicatedObjects.empty() || !host)
        return;
    // Game code run by an object's save may add objects to the list or take any away (their
    // removals go out before this list): every object on it is written once, and only those
    // still on it when all are written are sent.
    std::vector<std::pair<Core::SmartPtr<Core::Object>, std::vector<unsigned char>>> entries;
    std::unordered_set<const Core::Object*> written;
    for (std::size_t i = 0; i < m_replicatedObjects.size();) {
        const Core::SmartPtr<Core::Object> object = m_replicatedObjects[i];
        if (written.insert(object.Get()).second) {
            NetworkFile entry;
            entry << host->GetLayerIndex(object.Get()) << host->GetNetworkClassName(object.Get());
            host->NetworkSave(object.Get(), entry);
            // The entry holds a reference, so an object removed meanwhile is not freed and its
            // address cannot turn up again in written for a new object.
            entries.emplace_back(object, std::vector<unsigned char>(entry.GetData(), entry.GetData() + entry.GetSize()));
        }
        // After a removal the rest moved: the list is gone over again, passing the ones written.
        i = i < m_replicatedObjects.size() && m_replicatedObjects[i] == object ? i + 1 : 0;
    }
    std::unordered_set<const Core::Object*> listed;
    for (const auto& object : m_replicatedObjects)
        listed.insert(object.Get());
    std::erase_if(entries, [&listed](const auto& entry) { return !listed.count(entry.first.Get()); });
    if (entries.empty())
        return;
    NetworkFile file;
    // The count is taken after the filtering, so it matches the entries that follow.
    file << static_cast<uint32_t>(entries.size());
    for (const auto& [object, bytes] : entries)
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SendToPlayer(MessageObjectList, file.GetData(), file.GetSize(), player, true);
}

bool VekNet::AddObjectComponent(VekObjectComponent* entry)
{
    if (!entry || !m_session || !m_hosting)
        return false;
    // Takes a reference at once, so an entry that is merged below rather than listed is released
    // on return, after its components have been handed over.
    Core::SmartPtr<VekObjectComponent> held(entry);
    for (const auto& listed : m_objectComponents)
        if (listed->GetObject() == entry->GetObject()) {
            // One entry is kept per object. The listed one takes the new components, and skips
            // those whose data it already has.
            for (const auto& component : entry->GetComponents())
                listed->AddComponent(component.Get());
            return true;
        }
    m_objectComponents.push_back(held);
    return true;
}

} // namespace Plaxen
