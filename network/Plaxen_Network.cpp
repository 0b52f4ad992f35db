#include "network/Plaxen_Network.h"

#include <algorithm>
#include <cstring>

namespace Plaxen {

namespace {
// Process-wide counters; each hands out numbers from 1.
uint32_t g_objectCounter = 0;
uint32_t g_playerCounter = 0;
uint32_t g_groupCounter = 0;
VekNet* g_current = nullptr;
} // namespace

// NetObjectID.
NetObjectID::NetObjectID(uint32_t owner, NewNumber) : m_number(++g_objectCounter), m_owner(owner), m_origin(1) {}

NetObjectID::NetObjectID(int owner, unsigned number)
    : m_number(number), m_owner(static_cast<uint32_t>(owner)), m_origin(0)
{
}

// VekComponent.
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

bool VekComponent::HasChanged() const { return m_tracked && std::memcmp(m_data, m_current, m_size) != 0; }

void VekComponent::WriteTo(void* out) const { std::memcpy(out, m_data, m_size); }

void VekComponent::ReadFrom(const void* in)
{
    std::memcpy(m_data, in, m_size);
    if (m_tracked)
        std::memcpy(m_current, in, m_size);
}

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
    std::memcpy(m_previous, m_data, m_size);
    std::memcpy(m_data, m_current, m_size);
}

void VekComponent::Reapply()
{
    if (m_tracked)
        std::memcpy(m_data, m_previous, m_size);
}

void VekComponentManager::AddComponent(VekComponent* component)
{
    if (!component)
        return;
    for (const auto& c : m_components)
        if (c->GetData() == component->GetData())
            return;
    component->SetIndex(static_cast<int>(m_components.size()));
    m_components.emplace_back(component);
}

// VekPlayer.
VekPlayer::VekPlayer(const std::string& name, bool local, bool host, const Network::SocketAddress& address)
    : m_name(name), m_local(local), m_host(host), m_address(address)
{
}

VekPlayer::VekPlayer(lua_State*) {}

int VekPlayer::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "VekPlayer"); }

Input::Keyboard* VekPlayer::GetKeyboard() const
{
    return (m_local && m_host) ? Input::GetKeyboard() : m_keyboard.Get();
}

Input::Mouse* VekPlayer::GetMouse() const { return (m_local && m_host) ? Input::GetMouse() : m_mouse.Get(); }

void VekPlayer::AssignNewID() { m_number = ++g_playerCounter; }

void VekPlayer::WriteRecord(unsigned char* out) const
{
    std::memcpy(out, &m_number, 4);
    out[4] = m_host ? 1 : 0;
    m_address.GetBytes(out + 5);
    std::memcpy(out + 21, m_name.c_str(), m_name.size() + 1);
}

void VekPlayer::ReadRecord(const unsigned char* in)
{
    std::memcpy(&m_number, in, 4);
    m_host = in[4] != 0;
    m_address.SetBytes(in + 5);
    m_address.UpdateText();
    m_name = reinterpret_cast<const char*>(in + 21);
}

// VekGroup.
VekGroup::VekGroup(const std::string& name, VekPlayer* owner) : m_name(name), m_number(++g_groupCounter), m_owner(owner)
{
}

VekGroup::VekGroup(lua_State*) {}

int VekGroup::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "VekGroup"); }

void VekGroup::Sort()
{
    std::stable_sort(m_members.begin(), m_members.end(),
                     [](const auto& a, const auto& b) { return a->GetID() < b->GetID(); });
}

bool VekGroup::AddPlayer(VekPlayer* player)
{
    if (!player || FindPlayer(player->GetID()))
        return false;
    m_members.emplace_back(player);
    Sort();
    return true;
}

bool VekGroup::RemovePlayer(uint32_t number)
{
    auto it = std::find_if(m_members.begin(), m_members.end(), [&](const auto& p) { return p->GetID() == number; });
    if (it == m_members.end())
        return false;
    m_members.erase(it);
    Sort();
    return true;
}

bool VekGroup::RemovePlayer(const std::string& name)
{
    auto it = std::find_if(m_members.begin(), m_members.end(), [&](const auto& p) { return p->GetName().View() == name; });
    if (it == m_members.end())
        return false;
    m_members.erase(it);
    Sort();
    return true;
}

VekPlayer* VekGroup::FindPlayer(uint32_t number) const
{
    for (const auto& p : m_members)
        if (p->GetID() == number)
            return p.Get();
    return nullptr;
}

VekPlayer* VekGroup::FindPlayerByName(const std::string& name) const
{
    for (const auto& p : m_members)
        if (p->GetName().View() == name)
            return p.Get();
    return nullptr;
}

VekPlayer* VekGroup::FindPlayerByAddress(const Network::SocketAddress& address) const
{
    for (const auto& p : m_members)
        if (p->GetAddress() == address)
            return p.Get();
    return nullptr;
}

bool VekGroup::Contains(const VekPlayer* player) const { return player && FindPlayer(player->GetID()); }

// VekNet.
VekNet::VekNet() : m_allPlayers(CORE_NEW VekGroup("All_Players", nullptr)) { m_groups.push_back(m_allPlayers); }

VekNet::VekNet(lua_State*) {}

VekNet::~VekNet()
{
    if (m_session)
        Shutdown();
    m_groups.clear();
    DropCurrent();
}

void VekNet::DropCurrent()
{
    if (g_current == this)
        g_current = nullptr;
}

VekNet* VekNet::GetCurrent() { return g_current; }

int VekNet::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "VekNet"); }

bool VekNet::Shutdown()
{
    if (g_current != this)
        return false;
    m_baseNetObjects.clear();
    m_replicatedObjects.clear();
    m_session = nullptr;
    DropCurrent();
    return true;
}

void VekNet::Update(float dt)
{
    // Events and synchronisation belong to an open session.
    if (g_current != this || !m_session)
        return;
    (void)dt;
}

void VekNet::ResetRemoteInputs(float)
{
    if (!m_allPlayers)
        return;
    for (const auto& player : m_allPlayers->GetPlayers()) {
        if (m_isHost && player->IsLocal())
            continue;
        if (Input::Keyboard* keyboard = player->GetKeyboard())
            keyboard->Reset();
    }
}

bool VekNet::IsNetworkGame() const { return m_localPlayer && (m_isHost ? m_hosting : m_connected); }

std::vector<Core::SmartPtr<VekPlayer>> VekNet::GetSessionPlayers() const
{
    return m_allPlayers ? m_allPlayers->GetPlayers() : std::vector<Core::SmartPtr<VekPlayer>>();
}

std::size_t VekNet::GetSessionPlayersNumber() const { return m_allPlayers ? m_allPlayers->GetSize() : 0; }

VekPlayer* VekNet::FindPlayer(uint32_t number) const
{
    return m_allPlayers ? m_allPlayers->FindPlayer(number) : nullptr;
}

VekPlayer* VekNet::FindPlayerByName(const std::string& name) const
{
    return m_allPlayers ? m_allPlayers->FindPlayerByName(name) : nullptr;
}

VekGroup* VekNet::FindGroup(uint32_t number, VekPlayer* owner) const
{
    if (!owner)
        owner = m_localPlayer.Get();
    for (const auto& g : m_groups)
        if (g->GetID() == number && (!g->GetOwner() || g->GetOwner() == owner))
            return g.Get();
    return nullptr;
}

VekGroup* VekNet::FindGroupByName(const std::string& name, VekPlayer* owner) const
{
    if (!owner)
        owner = m_localPlayer.Get();
    for (const auto& g : m_groups)
        if (g->GetName().View() == name && (!g->GetOwner() || g->GetOwner() == owner))
            return g.Get();
    return nullptr;
}

bool VekNet::AddNetworkObject(const Core::SmartPtr<Core::Object>& object, uint32_t, VekPlayer*)
{
    if (!IsNetworkGame() || !IsServer())
        return false;
    if (std::find(m_replicatedObjects.begin(), m_replicatedObjects.end(), object) != m_replicatedObjects.end())
        return false;
    // A network game needs a session, which the socket engine opens; replication starts there.
    return false;
}

bool VekNet::RemoveNetworkObject(const Core::SmartPtr<Core::Object>&)
{
    // Without a session there is nobody to tell.
    return false;
}

void VekNet::ClearBaseNetObjects() { m_baseNetObjects.clear(); }

} // namespace Plaxen
