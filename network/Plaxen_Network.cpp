#include "network/Plaxen_Network.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "core/Core_Time.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

namespace {

// Process-wide counters; each hands out numbers from 1.
std::atomic<uint32_t> g_objectCounter{0};
std::atomic<uint32_t> g_playerCounter{0};
std::atomic<uint32_t> g_groupCounter{0};
VekNet* g_current = nullptr;
ReplicationHost* g_defaultReplication = nullptr;

// The group every network object has; messages for everybody name it by this number.
constexpr uint32_t AllPlayersNumber = 1;
// Socket ids of the network object's session.
constexpr int SocketDiscovery = 1;
constexpr int SocketServer = 2;
constexpr int SocketClient = 3;
constexpr int SocketHostDatagram = 4;
constexpr int SocketClientDatagram = 5;
// A player record's size without the name's bytes and zero.
constexpr uint32_t PlayerRecordFixed = 21;
// A session record's size before the session name.
constexpr uint32_t SessionRecordFixed = 29;

// Reads a received payload; every read checks what is left.
class PayloadReader {
public:
    PayloadReader(const unsigned char* data, uint32_t size) : m_data(data), m_size(data ? size : 0) {}
    bool Bytes(void* out, uint32_t count)
    {
        if (Remaining() < count)
            return false;
        if (count)
            std::memcpy(out, m_data + m_position, count);
        m_position += count;
        return true;
    }
    bool U32(uint32_t& value) { return Bytes(&value, 4); }
    bool I32(int32_t& value) { return Bytes(&value, 4); }
    // Text up to its zero byte, which must lie within the payload.
    bool Text(std::string& out)
    {
        const uint32_t left = Remaining();
        const void* zero = left ? std::memchr(m_data + m_position, 0, left) : nullptr;
        if (!zero)
            return false;
        const auto length = static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - (m_data + m_position));
        out.assign(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length + 1;
        return true;
    }
    bool Skip(uint32_t count)
    {
        if (Remaining() < count)
            return false;
        m_position += count;
        return true;
    }
    const unsigned char* Here() const { return m_data ? m_data + m_position : nullptr; }
    uint32_t Remaining() const { return m_size - m_position; }

private:
    const unsigned char* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

// Builds an outgoing payload.
class Payload {
public:
    void U32(uint32_t value) { Bytes(&value, 4); }
    void I32(int32_t value) { Bytes(&value, 4); }
    void U8(uint8_t value) { Bytes(&value, 1); }
    void Text(const std::string& text) { Bytes(text.c_str(), static_cast<uint32_t>(text.size()) + 1); }
    void Bytes(const void* data, uint32_t count)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (count)
            m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    }
    const unsigned char* Data() const { return m_bytes.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    std::vector<unsigned char>& Vector() { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

// Compares a received password with the session's without stopping at the first difference,
// so the time taken tells nothing about how much of it matched.
bool SamePassword(const std::string& received, const std::string& expected)
{
    volatile unsigned char difference = received.size() != expected.size() ? 1 : 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char r = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        difference = static_cast<unsigned char>(difference | (r ^ static_cast<unsigned char>(expected[i])));
    }
    return difference == 0;
}

// A number argument, or a string that reads as one.
bool IsNumberArgument(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

// The id a number argument names; nothing for one no id can be (negative, NaN, past 32 bits).
std::optional<uint32_t> NumberId(lua_State* L, int index)
{
    const lua_Number n = lua_tonumber(L, index);
    if (n > -1.0 && n < 4294967296.0)
        return static_cast<uint32_t>(n);
    return std::nullopt;
}

template <class T>
T* ReadArgument(lua_State* L, int index)
{
    return CheckObjectArgument<T>(L, index);
}

int PushOrNil(lua_State* L, Core::Base* object)
{
    if (object)
        return object->PushToLua(L);
    lua_pushnil(L);
    return 1;
}

int PushText(lua_State* L, const Core::String& text)
{
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}

std::string ReadText(lua_State* L, int index)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return std::string(text, length);
}

} // namespace

// ---- NetObjectID, components -------------------------------------------------------------------

NetObjectID::NetObjectID(uint32_t owner, NewNumber) : m_number(++g_objectCounter), m_owner(owner), m_origin(1) {}

NetObjectID::NetObjectID(int owner, unsigned number)
    : m_number(number), m_owner(static_cast<uint32_t>(owner)), m_origin(0)
{
}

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

void VekObjectComponent::AddComponent(VekComponent* component)
{
    if (!component)
        return;
    for (const auto& c : m_components)
        if (c->GetData() == component->GetData())
            return;
    m_components.emplace_back(component);
    m_totalSize += static_cast<int>(component->GetSize());
}

// ---- Network file ------------------------------------------------------------------------------

void NetworkFile::WriteNetworkObject(Core::Object* object)
{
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
    m_created.emplace_back(object);
    ReplicationHost* host = VekNet::GetDefaultReplicationHost();
    if (host && host->IsReplicable(object))
        host->NetworkLoad(object, *this);
    return object;
}

// ---- VekPlayer ---------------------------------------------------------------------------------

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
    std::memcpy(out + PlayerRecordFixed, m_name.c_str(), m_name.size() + 1);
}

void VekPlayer::ReadRecord(const unsigned char* in)
{
    std::memcpy(&m_number, in, 4);
    m_host = in[4] != 0;
    m_address.SetBytes(in + 5);
    m_address.UpdateText();
    m_name = reinterpret_cast<const char*>(in + PlayerRecordFixed);
}

bool VekPlayer::ReadRecord(const unsigned char* in, uint32_t size)
{
    if (!in || size <= PlayerRecordFixed || !std::memchr(in + PlayerRecordFixed, 0, size - PlayerRecordFixed))
        return false;
    ReadRecord(in);
    return true;
}

// ---- VekGroup ----------------------------------------------------------------------------------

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

// ---- VekBroadcast ------------------------------------------------------------------------------

bool VekBroadcast::ReadRecord(const unsigned char* data, uint32_t size)
{
    if (!data || size < SessionRecordFixed)
        return false;
    PayloadReader reader(data, size);
    unsigned char address[Network::SocketAddress::ByteCount];
    uint32_t maxPlayers = 0, currentPlayers = 0, nameLength = 0;
    uint8_t password = 0;
    reader.Bytes(address, sizeof(address));
    reader.U32(maxPlayers);
    reader.U32(currentPlayers);
    reader.Bytes(&password, 1);
    reader.U32(nameLength);
    if (nameLength > reader.Remaining())
        return false;
    const auto* name = reinterpret_cast<const char*>(reader.Here());
    const std::size_t nameEnd = nameLength ? strnlen(name, nameLength) : 0;
    reader.Skip(nameLength);
    std::string gameId;
    if (!reader.Text(gameId))
        return false;
    m_hostAddress.SetBytes(address);
    m_hostAddress.UpdateText();
    m_maxPlayers = maxPlayers;
    m_currentPlayers = currentPlayers;
    m_passwordProtected = password != 0;
    m_sessionName = Core::String(std::string_view(name, nameEnd));
    m_gameId = gameId;
    m_age = 0.0f;
    return true;
}

// ---- VekNet: life ------------------------------------------------------------------------------

VekNet::VekNet() : m_allPlayers(CORE_NEW VekGroup("All_Players", nullptr))
{
    // Everybody is group 1 on every side, whichever network object of the process made it.
    m_allPlayers->SetID(AllPlayersNumber);
    m_groups.push_back(m_allPlayers);
    m_manager.Initialize();
}

VekNet::VekNet(lua_State*) {}

VekNet::~VekNet()
{
    if (m_session)
        Shutdown();
    m_manager.CloseAllSessions();
    m_groups.clear();
    if (g_current == this)
        g_current = nullptr;
}

VekNet* VekNet::GetCurrent() { return g_current; }

int VekNet::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "VekNet"); }

void VekNet::SetDefaultReplicationHost(ReplicationHost* host) { g_defaultReplication = host; }

ReplicationHost* VekNet::GetDefaultReplicationHost() { return g_defaultReplication; }

ReplicationHost* VekNet::GetReplicationHost() const { return m_replication ? m_replication : g_defaultReplication; }

bool VekNet::Start(bool isHost, NetMessageHandler handler, const std::string& sessionName,
                   const std::string& password, int eventBudgetMs, int idleWaitMs, int syncRate,
                   uint16_t discoveryPort, uint16_t sessionPort)
{
    if (m_session || !m_allPlayers)
        return false;
    m_session = m_manager.CreateSession(sessionName, isHost ? password : std::string(), isHost && !password.empty(),
                                        isHost ? &VekNet::OnHostEvent : &VekNet::OnClientEvent, 0, false, 0, 0, 1);
    if (!m_session)
        return false;
    m_session->SetUserData(this);
    m_handler = handler;
    m_discoveryPort = discoveryPort;
    m_sessionPort = sessionPort;
    if (!isHost && !m_session->OpenDiscoverySocket(discoveryPort)) {
        CloseSession();
        return false;
    }
    m_isHost = isHost;
    m_eventBudget = eventBudgetMs;
    m_idleWait = idleWaitMs;
    m_rate = syncRate > 0 ? syncRate : 1;
    m_interval = 1.0f / static_cast<float>(m_rate);
    m_accumulator = 0.0f;
    m_secondTimer = 0.0f;
    m_tickCounter = 0;
    m_ticksInLastSecond = 1;
    g_current = this;
    return true;
}

void VekNet::CloseSession()
{
    // The session's stop delivers its closing events here, which end the hosted or joined game.
    ++m_busy;
    m_manager.CloseSession(m_session);
    --m_busy;
    m_session = nullptr;
}

void VekNet::FinishPendingShutdown()
{
    if (m_busy == 0 && m_shutdownPending) {
        m_shutdownPending = false;
        Shutdown();
    }
}

bool VekNet::Shutdown()
{
    if (!m_session)
        return false;
    if (m_busy > 0) {
        m_shutdownPending = true;
        return true;
    }
    m_baseNetObjects.clear();
    m_replicatedObjects.clear();
    CloseSession();
    m_hosting = false;
    m_connected = false;
    m_joining = false;
    m_isHost = false;
    m_localPlayer = nullptr;
    if (m_allPlayers)
        m_allPlayers->Clear();
    m_broadcasts.clear();
    m_pings.clear();
    m_waitingConnections.clear();
    if (g_current == this)
        g_current = nullptr;
    return true;
}

bool VekNet::ReopenDiscovery() { return m_session && !m_isHost && m_session->OpenDiscoverySocket(m_discoveryPort); }

bool VekNet::HostSession(const std::string& playerName, int maxPlayers, int broadcastMaskClass,
                         float broadcastIntervalSeconds)
{
    if (!m_session || !m_isHost || m_hosting)
        return false;
    const Network::SocketAddress serverAddress(m_session->GetHostAddressText(), m_sessionPort);
    if (!m_session->StartServer(serverAddress, maxPlayers))
        return false;
    m_maxPlayers = maxPlayers;
    m_session->GetLocalAddress(SocketServer, m_hostAddress);
    if (!m_session->OpenSocket(SocketHostDatagram, Network::SocketDatagram, m_hostAddress, Network::WatchRead,
                               Network::OptionNonBlocking)) {
        m_session->StopServer(true);
        return false;
    }
    m_maskClass = broadcastMaskClass;
    m_broadcastInterval = broadcastIntervalSeconds;
    // The record counts the host's own player, who is added below.
    std::vector<unsigned char> record = BuildSessionRecord();
    const uint32_t players = 1;
    std::memcpy(record.data() + 20, &players, 4);
    if (!m_session->StartBroadcast(m_discoveryPort, broadcastMaskClass,
                                   static_cast<uint32_t>(broadcastIntervalSeconds * 1000.0f), MessageSessionRecord,
                                   record.data(), static_cast<uint32_t>(record.size()), 0)) {
        m_session->CloseSocket(SocketHostDatagram, true);
        m_session->StopServer(true);
        return false;
    }
    Notify(CORE_NEW NetSessionMessage(0, m_hostAddress));
    m_hosting = true;
    Core::SmartPtr<VekPlayer> local(CORE_NEW VekPlayer(playerName, true, true, m_hostAddress));
    local->AssignNewID();
    m_localPlayer = local;
    AddPlayer(local.Get());
    return true;
}

bool VekNet::JoinSession(const std::string& playerName, const Network::SocketAddress& hostAddress,
                         const std::string& password)
{
    if (!m_session || m_isHost || m_connected)
        return false;
    if (!m_session->OpenSocket(SocketClient, Network::SocketStream, Network::SocketAddress(), 0, 0))
        return false;
    if (!m_session->Connect(SocketClient, hostAddress)) {
        m_session->CloseSocket(SocketClient, true);
        return false;
    }
    Network::SocketAddress local;
    m_session->GetLocalAddress(SocketClient, local);
    if (!m_session->OpenSocket(SocketClientDatagram, Network::SocketDatagram, local, Network::WatchRead,
                               Network::OptionNonBlocking)) {
        m_session->CloseSocket(SocketClient, true);
        return false;
    }
    Core::SmartPtr<VekPlayer> player(CORE_NEW VekPlayer(playerName, true, false, local));
    m_localPlayer = player;
    AddPlayer(player.Get());

    Payload request;
    request.Text(password);
    std::vector<unsigned char>& bytes = request.Vector();
    const std::size_t at = bytes.size();
    bytes.resize(at + player->GetRecordSize());
    player->WriteRecord(bytes.data() + at);
    m_joining = true;
    m_hostAddress = hostAddress;
    bool answered = false;
    if (m_session->Send(SocketClient, MessageJoinRequest, request.Data(), request.Size(), hostAddress, nullptr)) {
        std::vector<Network::SessionEvent> events;
        answered = m_session->Receive(SocketClient, events, m_joinTimeOutMs);
        ++m_busy;
        m_session->DispatchEvents(events);
        --m_busy;
        Network::Vek_Session::FreeEvents(events);
    }
    m_joining = false;
    FinishPendingShutdown();
    if (answered && m_connected && m_session) {
        m_session->SetSocketFlags(SocketClient, Network::WatchRead);
        Notify(CORE_NEW NetSessionMessage(1, m_hostAddress));
        return true;
    }
    m_connected = false;
    if (m_allPlayers)
        m_allPlayers->RemovePlayer(player->GetID());
    m_localPlayer = nullptr;
    if (m_session) {
        m_session->CloseSocket(SocketClient, false);
        m_session->CloseSocket(SocketClientDatagram, false);
    }
    return false;
}

bool VekNet::Notify(NetMessage* message)
{
    // Held for the one call; the handler must not keep it.
    Core::SmartPtr<NetMessage> held(message);
    return m_handler ? m_handler(message) : true;
}

// ---- VekNet: frame -----------------------------------------------------------------------------

void VekNet::Update(float dt)
{
    if (!m_session)
        return;
    m_accumulator += dt;
    m_secondTimer += dt;
    for (auto it = m_broadcasts.begin(); it != m_broadcasts.end();) {
        it->SetAge(it->GetAge() + dt);
        if (it->GetAge() >= m_broadcastTimeOut)
            it = m_broadcasts.erase(it);
        else
            ++it;
    }
    int dispatched = 0;
    int remaining = 0;
    const bool tick = m_accumulator >= m_interval;
    if (tick) {
        ++m_tickCounter;
        m_accumulator -= m_interval;
        if (m_accumulator > dt)
            m_accumulator = dt;
    }
    if (m_isHost) {
        CloseLateConnections();
        SendPings();
        if (m_hosting) {
            std::vector<unsigned char> record = BuildSessionRecord();
            m_session->UpdateBroadcast(record.data(), static_cast<uint32_t>(record.size()));
        }
        ++m_busy;
        m_session->PumpEvents(m_eventBudget, m_idleWait, dispatched, remaining);
        --m_busy;
        FinishPendingShutdown();
        if (tick && m_session)
            SendSyncTick();
    } else {
        if (tick)
            SendInput();
        ++m_busy;
        m_session->PumpEvents(m_eventBudget, m_idleWait, dispatched, remaining);
        --m_busy;
        FinishPendingShutdown();
    }
    if (m_secondTimer >= 1.0f) {
        m_ticksInLastSecond = m_tickCounter > 0 ? m_tickCounter : 1;
        m_tickCounter = 0;
        m_secondTimer -= 1.0f;
        if (m_secondTimer > dt)
            m_secondTimer = dt;
    }
}

void VekNet::SendPings()
{
    m_pings.clear();
    if (!m_localPlayer || !m_hosting)
        return;
    const uint32_t number = m_localPlayer->GetID();
    for (const auto& member : m_allPlayers->GetPlayers()) {
        if (member->IsLocal())
            continue;
        m_pings.emplace_back(member->GetID(), Core::GetTime());
        SendToPlayer(MessagePing, &number, 4, member.Get(), false);
    }
}

void VekNet::SendSyncTick()
{
    if (!m_hosting)
        return;
    ReplicationHost* host = GetReplicationHost();
    if (!host)
        return;
    Payload level;
    level.Text(host->GetCurrentLevelName(*this));
    SendToGroup(MessageLevelName, level.Data(), level.Size(), nullptr, false);
    const auto count = static_cast<uint32_t>(m_replicatedObjects.size());
    // A copy: a game hook run by the state send may change the list.
    const std::vector<Core::SmartPtr<Core::Object>> objects = m_replicatedObjects;
    for (const auto& object : objects) {
        NetObjectID* id = host->GetNetworkID(object.Get());
        if (!id)
            continue;
        NetworkFile file;
        file << count << id->GetOwner() << id->GetID();
        host->NetworkSyncSend(object.Get(), file);
        SendToGroup(MessageObjectState, file.GetData(), file.GetSize(), nullptr, false);
    }
}

void VekNet::SendInput()
{
    if (!IsNetworkGame())
        return;
    const uint32_t number = m_localPlayer->GetID();
    if (Input::Keyboard* keyboard = Input::GetKeyboard(); keyboard && keyboard->IsAnyKeyDown()) {
        const Input::KeyRecord* records = nullptr;
        uint32_t length = 0;
        keyboard->ExportKeyRecords(records, length);
        if (records && length) {
            Payload message;
            message.U32(number);
            message.Bytes(records, length);
            SendToGroup(MessageKeyboardState, message.Data(), message.Size(), nullptr, false);
        }
    }
    if (Input::Mouse* mouse = Input::GetMouse()) {
        const Input::MouseSnapshot* snapshot = nullptr;
        uint32_t length = 0;
        mouse->ExportState(snapshot, length);
        if (snapshot && length) {
            Payload message;
            message.U32(number);
            message.Bytes(snapshot, length);
            SendToGroup(MessageMouseState, message.Data(), message.Size(), nullptr, false);
        }
    }
}

std::vector<unsigned char> VekNet::BuildSessionRecord() const
{
    Payload record;
    unsigned char address[Network::SocketAddress::ByteCount];
    m_hostAddress.GetBytes(address);
    record.Bytes(address, sizeof(address));
    record.U32(static_cast<uint32_t>(m_maxPlayers));
    record.U32(static_cast<uint32_t>(GetSessionPlayersNumber()));
    record.U8(m_session && m_session->HasPassword() ? 1 : 0);
    const std::string name = m_session ? m_session->GetName().ToStd() : std::string();
    record.U32(static_cast<uint32_t>(name.size()) + 1);
    record.Text(name);
    record.Text(m_gameIdentifier.ToStd());
    return record.Vector();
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

// ---- VekNet: queries ---------------------------------------------------------------------------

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

// ---- VekNet: players and groups ----------------------------------------------------------------

void VekNet::AddPlayer(VekPlayer* player)
{
    if (!player || !m_allPlayers)
        return;
    Core::SmartPtr<VekPlayer> held(player);
    if (m_hosting) {
        player->SetKeyboard(Input::Keyboard::CreateReplay());
        player->SetMouse(Input::Mouse::CreateReplay());
        std::vector<unsigned char> record(player->GetRecordSize());
        player->WriteRecord(record.data());
        for (const auto& member : m_allPlayers->GetPlayers())
            if (!member->IsLocal())
                SendToPlayer(MessagePlayerJoined, record.data(), static_cast<uint32_t>(record.size()), member.Get(),
                             true);
    } else if (player->IsHost() && m_session) {
        Network::SocketAddress address;
        if (m_session->GetRemoteAddress(SocketClient, address))
            player->SetAddress(address);
    }
    m_allPlayers->AddPlayer(player);
    Notify(CORE_NEW NetPlayerMessage(4, player));
}

void VekNet::RemovePlayer(VekPlayer* player)
{
    if (!player || !m_allPlayers)
        return;
    Core::SmartPtr<VekPlayer> held(player);
    const bool local = player->IsLocal();
    const bool host = player->IsHost();
    Notify(CORE_NEW NetPlayerMessage(5, player));
    m_allPlayers->RemovePlayer(player->GetID());
    // Its groups go with it: nobody else can name them.
    m_groups.remove_if([&](const Core::SmartPtr<VekGroup>& g) { return g->GetOwner() == player; });
    if (m_hosting) {
        std::vector<unsigned char> record(player->GetRecordSize());
        player->WriteRecord(record.data());
        for (const auto& member : m_allPlayers->GetPlayers())
            if (!member->IsLocal())
                SendToPlayer(MessagePlayerLeft, record.data(), static_cast<uint32_t>(record.size()), member.Get(),
                             true);
    }
    if (local || host)
        EndSession();
}

void VekNet::EndSession()
{
    if (m_connected) {
        m_connected = false;
        if (m_session) {
            m_session->CloseSocket(SocketClient, false);
            m_session->CloseSocket(SocketClientDatagram, false);
        }
        // The copies go before the game hears of the end; then the client looks for sessions again.
        RemoveAllNetworkObjects();
        Notify(CORE_NEW NetSessionMessage(8, m_hostAddress));
        m_allPlayers->Clear();
        m_localPlayer = nullptr;
        ReopenDiscovery();
    }
    if (m_hosting) {
        m_hosting = false;
        m_waitingConnections.clear();
        if (m_session) {
            // A session nobody can join any more is not announced either.
            m_session->StopBroadcast();
            m_session->CloseSocket(SocketServer, false);
            m_session->CloseSocket(SocketHostDatagram, false);
        }
        Notify(CORE_NEW NetSessionMessage(8, m_hostAddress));
        m_allPlayers->Clear();
        m_localPlayer = nullptr;
        if (m_session)
            m_session->StopServer(false);
    }
}

bool VekNet::CreateGroup(VekGroup* group)
{
    if (!m_localPlayer || !group)
        return false;
    Core::SmartPtr<VekGroup> held(group);
    if (m_isHost) {
        if (!m_hosting)
            return false;
        m_groups.push_back(held);
        return true;
    }
    if (!m_connected)
        return false;
    group->SetOwner(m_localPlayer.Get());
    if (group->GetSize() == 0)
        return false;
    Payload message;
    message.U32(m_localPlayer->GetID());
    message.U32(group->GetID());
    message.Text(group->GetName().ToStd());
    for (const auto& member : group->GetPlayers())
        message.U32(member->GetID());
    if (!SendToGroup(MessageGroupCreated, message.Data(), message.Size(), nullptr, true))
        return false;
    m_groups.push_back(held);
    return true;
}

bool VekNet::DestroyGroup(VekGroup* group)
{
    if (!m_localPlayer || !group || group == m_allPlayers.Get())
        return false;
    Core::SmartPtr<VekGroup> held(group);
    if (m_isHost) {
        if (!m_hosting)
            return false;
    } else {
        if (!m_connected)
            return false;
        Payload message;
        message.U32(m_localPlayer->GetID());
        message.U32(group->GetID());
        if (!SendToGroup(MessageGroupDestroyed, message.Data(), message.Size(), nullptr, true))
            return false;
    }
    m_groups.remove(held);
    return true;
}

// ---- VekNet: sending ---------------------------------------------------------------------------

bool VekNet::SendToGroup(uint32_t type, const void* data, uint32_t size, VekGroup* group, bool reliable)
{
    if (!m_session)
        return false;
    if (!m_isHost) {
        if (!m_connected)
            return false;
        return m_session->Send(reliable ? SocketClient : SocketClientDatagram, type, data, size, m_hostAddress,
                               nullptr);
    }
    if (!m_hosting)
        return false;
    if (!group)
        group = m_allPlayers.Get();
    bool all = true;
    for (const auto& member : group->GetPlayers())
        if (!member->IsLocal())
            all = SendToMember(type, data, size, member.Get(), reliable) && all;
    return all;
}

bool VekNet::SendToMember(uint32_t type, const void* data, uint32_t size, VekPlayer* member, bool reliable)
{
    // A member's record may name any address: only where its own connection comes from is sent to.
    if (!reliable && member->HasSentDatagrams())
        return m_session->Send(SocketHostDatagram, type, data, size, member->GetAddress(), nullptr);
    return m_session->Send(SocketServer, type, data, size, member->GetAddress(), nullptr);
}

bool VekNet::SendToPlayer(uint32_t type, const void* data, uint32_t size, VekPlayer* player, bool reliable)
{
    if (!m_session)
        return false;
    if (m_isHost) {
        if (!m_hosting || !player)
            return false;
        return SendToMember(type, data, size, player, reliable);
    }
    if (!m_connected)
        return false;
    return m_session->Send(reliable ? SocketClient : SocketClientDatagram, type, data, size, m_hostAddress, nullptr);
}

bool VekNet::SendText(bool reliable, const std::string& text, uint32_t groupNumber, VekGroup* group,
                      VekPlayer* player, bool notifySelf)
{
    if (!m_localPlayer)
        return false;
    Payload message;
    message.U32(m_localPlayer->GetID());
    message.U32(groupNumber);
    message.Text(text);
    const bool sent = player ? SendToPlayer(MessageText, message.Data(), message.Size(), player, reliable)
                             : SendToGroup(MessageText, message.Data(), message.Size(), group, reliable);
    if (sent && notifySelf && m_handler) {
        Notify(CORE_NEW NetTextMessage(6, text, m_localPlayer.Get()));
    }
    return sent;
}

bool VekNet::SendData(bool reliable, int32_t value, uint32_t size, const void* data, uint32_t groupNumber,
                      VekGroup* group, VekPlayer* player, bool notifySelf)
{
    if (!m_localPlayer || (size && !data))
        return false;
    Payload message;
    message.U32(m_localPlayer->GetID());
    message.U32(groupNumber);
    message.I32(value);
    message.U32(size);
    message.Bytes(data, size);
    message.U32(0);
    const bool sent = player ? SendToPlayer(MessageData, message.Data(), message.Size(), player, reliable)
                             : SendToGroup(MessageData, message.Data(), message.Size(), group, reliable);
    if (sent && notifySelf && m_handler) {
        Notify(CORE_NEW NetDataMessage(7, value, size, data, m_localPlayer.Get()));
    }
    return sent;
}

bool VekNet::SendTextMessage(bool reliable, const std::string& text, bool notifySelf)
{
    return SendText(reliable, text, AllPlayersNumber, nullptr, nullptr, notifySelf);
}

bool VekNet::SendTextMessage(bool reliable, const std::string& text, VekGroup* group, bool notifySelf)
{
    return group && SendText(reliable, text, group->GetID(), group, nullptr, notifySelf);
}

bool VekNet::SendTextMessageToPlayer(bool reliable, const std::string& text, VekPlayer* player, bool notifySelf)
{
    return player && SendText(reliable, text, player->GetID(), nullptr, player, notifySelf);
}

bool VekNet::SendDataMessage(bool reliable, int32_t value, uint32_t size, const void* data, bool notifySelf)
{
    return SendData(reliable, value, size, data, AllPlayersNumber, nullptr, nullptr, notifySelf);
}

bool VekNet::SendDataMessage(bool reliable, int32_t value, uint32_t size, const void* data, VekGroup* group,
                             bool notifySelf)
{
    return group && SendData(reliable, value, size, data, group->GetID(), group, nullptr, notifySelf);
}

bool VekNet::SendDataMessageToPlayer(bool reliable, int32_t value, uint32_t size, const void* data,
                                     VekPlayer* player, bool notifySelf)
{
    // A client's message reaches the host, which reads the number as everybody's group.
    if (!player && m_isHost)
        return false;
    return SendData(reliable, value, size, data, AllPlayersNumber, nullptr, player ? player : m_localPlayer.Get(),
                    notifySelf);
}

// ---- VekNet: session events --------------------------------------------------------------------

VekNet* VekNet::FromEvent(const Network::SessionEvent* event)
{
    if (!event || !event->session)
        return nullptr;
    auto* net = static_cast<VekNet*>(event->session->GetUserData());
    return net && net->m_session == event->session ? net : nullptr;
}

bool VekNet::OnHostEvent(Network::SessionEvent* event)
{
    VekNet* net = FromEvent(event);
    if (!net)
        return true; // a message nobody handles is freed by the engine
    switch (event->kind) {
    case Network::SocketClosed:
        if (event->socketId == SocketServer && net->m_localPlayer)
            net->RemovePlayer(net->m_localPlayer.Get());
        return true;
    case Network::ConnectionAccepted:
        if (event->socketId == SocketServer && !event->failed && net->m_hosting)
            net->AddWaitingConnection(event->address);
        return true;
    case Network::ConnectionClosed:
        net->ForgetWaitingConnection(event->address);
        if (VekPlayer* member = net->m_allPlayers->FindPlayerByAddress(event->address); member && !member->IsLocal())
            net->RemovePlayer(member);
        return true;
    case Network::DataReceived:
        break;
    default:
        return true;
    }
    if (!net->m_hosting)
        return true;
    const unsigned char* payload = event->payload;
    const uint32_t size = event->payloadSize;
    if (event->messageType == MessageJoinRequest) {
        if (event->socketId == SocketServer)
            net->HandleJoinRequest(*event);
        return true;
    }
    // Everything else comes from a member, from the address it joined with, and speaks for that
    // member only.
    VekPlayer* from = nullptr;
    if (event->socketId == SocketServer)
        from = net->m_allPlayers->FindPlayerByAddress(event->address);
    else if (event->socketId == SocketHostDatagram)
        from = net->DatagramSender(*event);
    if (!from || from->IsLocal())
        return true;
    Core::SmartPtr<VekPlayer> sender(from);
    PayloadReader reader(payload, size);
    uint32_t number = 0;
    const bool hasNumber = reader.U32(number);
    const bool own = hasNumber && number == from->GetID();
    switch (event->messageType) {
    case MessageGroupCreated:
        if (own)
            net->HandleGroupCreated(from, payload, size);
        break;
    case MessageGroupDestroyed:
        if (own)
            net->HandleGroupDestroyed(from, payload, size);
        break;
    case MessageObjectRemoved:
        net->HandleObjectRemoved(from, payload, size);
        break;
    case MessageText:
        if (own)
            net->HandleText(from, payload, size);
        break;
    case MessageData:
        if (own)
            net->HandleData(from, payload, size);
        break;
    case MessageKeyboardState:
        if (own && from->GetKeyboard())
            from->GetKeyboard()->ApplyKeyRecords(reader.Here(), reader.Remaining());
        break;
    case MessageMouseState:
        if (own && from->GetMouse())
            from->GetMouse()->ApplyState(reader.Here(), reader.Remaining());
        break;
    case MessageObjectListRequest:
        if (own)
            net->SendAllObjects(from);
        break;
    case MessagePingReply:
        if (own) {
            double sentAt = -1.0;
            for (const auto& ping : net->m_pings)
                if (ping.first == number) {
                    sentAt = ping.second;
                    break;
                }
            from->SetPingTime(sentAt < 0.0 ? 0.0 : Core::GetTime() - sentAt);
        }
        break;
    default:
        break; // types a host never takes
    }
    return true;
}

bool VekNet::OnClientEvent(Network::SessionEvent* event)
{
    VekNet* net = FromEvent(event);
    if (!net)
        return true;
    if (event->kind == Network::SocketClosed) {
        // While a socket of that id is open, the one closed was an earlier join's (a refused one).
        if (event->socketId == SocketClient && net->m_localPlayer && net->m_connected &&
            !net->m_session->HasSocket(SocketClient))
            net->RemovePlayer(net->m_localPlayer.Get());
        return true;
    }
    if (event->kind != Network::DataReceived)
        return true;
    const unsigned char* payload = event->payload;
    const uint32_t size = event->payloadSize;
    if (event->socketId == SocketDiscovery) {
        if (event->messageType == MessageSessionRecord && !net->m_connected)
            net->HandleSessionRecord(payload, size);
        return true;
    }
    // Only the host speaks to a client: on the connection, or in datagrams from its address.
    if (event->socketId != SocketClient &&
        !(event->socketId == SocketClientDatagram && event->address == net->m_hostAddress))
        return true;
    if (event->messageType == MessageJoinReply) {
        if (event->socketId == SocketClient && net->m_joining)
            net->HandleJoinReply(payload, size);
        return true;
    }
    if (!net->m_connected || !net->m_localPlayer)
        return true;
    const bool ready = net->m_localPlayer->IsReady();
    switch (event->messageType) {
    case MessagePlayerJoined:
        net->HandlePlayerRecord(true, payload, size);
        break;
    case MessagePlayerLeft:
        net->HandlePlayerRecord(false, payload, size);
        break;
    case MessageObjectCreated:
        if (ready)
            net->HandleObjectCreated(payload, size);
        break;
    case MessageObjectRemoved:
        net->HandleObjectRemoved(nullptr, payload, size);
        break;
    case MessageObjectState:
        if (ready)
            net->HandleObjectState(payload, size);
        break;
    case MessageText:
    case MessageData: {
        PayloadReader reader(payload, size);
        uint32_t number = 0;
        if (!reader.U32(number))
            break;
        VekPlayer* from = net->FindPlayer(number);
        if (!from || from == net->m_localPlayer.Get())
            break;
        Core::SmartPtr<VekPlayer> sender(from);
        if (event->messageType == MessageText)
            net->HandleText(from, payload, size);
        else
            net->HandleData(from, payload, size);
        break;
    }
    case MessageLevelName:
        net->HandleLevelName(payload, size);
        break;
    case MessageObjectList:
        net->HandleObjectList(payload, size);
        break;
    case MessagePing: {
        const uint32_t number = net->m_localPlayer->GetID();
        net->SendToGroup(MessagePingReply, &number, 4, nullptr, false);
        break;
    }
    default:
        break; // types a client never takes
    }
    return true;
}

void VekNet::HandleSessionRecord(const unsigned char* payload, uint32_t size)
{
    VekBroadcast record;
    if (!record.ReadRecord(payload, size))
        return;
    for (VekBroadcast& known : m_broadcasts)
        if (known.GetAddress() == record.GetAddress()) {
            known = record;
            return;
        }
    if (m_broadcasts.size() < MaxFoundSessions)
        m_broadcasts.push_back(record);
}

void VekNet::AddWaitingConnection(const Network::SocketAddress& peer)
{
    m_waitingConnections.emplace_back(peer, Core::GetTime());
    if (m_waitingConnections.size() > MaxWaitingConnections) {
        m_session->CloseConnection(SocketServer, m_waitingConnections.front().first, false);
        m_waitingConnections.erase(m_waitingConnections.begin());
    }
}

void VekNet::ForgetWaitingConnection(const Network::SocketAddress& peer)
{
    auto found = std::find_if(m_waitingConnections.begin(), m_waitingConnections.end(),
                              [&](const auto& waiting) { return waiting.first == peer; });
    if (found != m_waitingConnections.end())
        m_waitingConnections.erase(found);
}

void VekNet::CloseLateConnections()
{
    const double now = Core::GetTime();
    for (auto it = m_waitingConnections.begin(); it != m_waitingConnections.end();) {
        if (now - it->second < m_joinTimeOutMs) {
            ++it;
            continue;
        }
        m_session->CloseConnection(SocketServer, it->first, false);
        it = m_waitingConnections.erase(it);
    }
}

VekPlayer* VekNet::DatagramSender(const Network::SessionEvent& event)
{
    // A client sends its datagrams from its connection's own address; anything else on its
    // machine, or behind its address, sends from another port.
    VekPlayer* member = m_allPlayers->FindPlayerByAddress(event.address);
    if (!member || member->IsLocal())
        return nullptr;
    member->SetSentDatagrams();
    return member;
}

void VekNet::HandleJoinRequest(const Network::SessionEvent& event)
{
    // A request behind a refused one on its connection is not looked at: the connection is closing.
    if (!m_session->HasConnection(SocketServer, event.address))
        return;
    PayloadReader reader(event.payload, event.payloadSize);
    std::string password;
    if (!reader.Text(password))
        return;
    Core::SmartPtr<VekPlayer> player(CORE_NEW VekPlayer());
    if (!player->ReadRecord(reader.Here(), reader.Remaining()))
        return;
    // The player is reached where its connection comes from; the address its record claims is
    // kept by nobody. One connection carries one player.
    player->SetAddress(event.address);
    int32_t reply = 0;
    const bool isMember = m_allPlayers->FindPlayerByAddress(event.address) != nullptr;
    if (isMember) {
        reply = JoinRefused;
    } else if (m_allPlayers->GetSize() >= static_cast<std::size_t>(m_maxPlayers > 0 ? m_maxPlayers : 0)) {
        reply = JoinSessionFull;
    } else if (m_session->HasPassword() && !SamePassword(password, m_session->GetPassword().ToStd())) {
        reply = JoinWrongPassword;
    } else {
        player->AssignNewID();
        if (FindPlayer(player->GetID())) {
            reply = JoinNumberTaken;
        } else {
            reply = Notify(CORE_NEW NetPlayerMessage(2, player.Get())) ? static_cast<int32_t>(player->GetID())
                                                                        : JoinRefused;
        }
    }
    m_session->Send(SocketServer, MessageJoinReply, &reply, 4, event.address, nullptr);
    ForgetWaitingConnection(event.address);
    if (reply <= 0) {
        // One answer per connection: whoever was refused connects again to try again (the
        // client's join does so anyway), so passwords cannot be guessed at the speed of a stream.
        // A member's connection stays its own.
        if (!isMember)
            m_session->CloseConnection(SocketServer, event.address, false);
        return;
    }
    for (const auto& member : m_allPlayers->GetPlayers()) {
        std::vector<unsigned char> record(member->GetRecordSize());
        member->WriteRecord(record.data());
        SendToPlayer(MessagePlayerJoined, record.data(), static_cast<uint32_t>(record.size()), player.Get(), true);
    }
    AddPlayer(player.Get());
}

void VekNet::HandleJoinReply(const unsigned char* payload, uint32_t size)
{
    int32_t code = 0;
    PayloadReader reader(payload, size);
    if (!reader.I32(code))
        return;
    // The game reads the 4-byte code from the data pointer.
    Notify(CORE_NEW NetDataMessage(3, 0, 4, &code, nullptr));
    if (code < 0 || !m_localPlayer)
        return;
    m_connected = true;
    if (m_session)
        m_session->CloseDiscoverySocket(false);
    m_broadcasts.clear();
    m_localPlayer->SetID(static_cast<uint32_t>(code));
    // The local player joined with number 0; its place among the members follows its number.
    Core::SmartPtr<VekPlayer> local = m_localPlayer;
    m_allPlayers->RemovePlayer(0u);
    m_allPlayers->AddPlayer(local.Get());
}

void VekNet::HandlePlayerRecord(bool joined, const unsigned char* payload, uint32_t size)
{
    Core::SmartPtr<VekPlayer> player(CORE_NEW VekPlayer());
    if (!player->ReadRecord(payload, size))
        return;
    if (joined) {
        AddPlayer(player.Get());
        return;
    }
    VekPlayer* member = FindPlayer(player->GetID());
    if (!member || member->IsLocal())
        return;
    RemovePlayer(member);
}

void VekNet::HandleGroupCreated(VekPlayer* sender, const unsigned char* payload, uint32_t size)
{
    PayloadReader reader(payload, size);
    uint32_t owner = 0, number = 0;
    std::string name;
    if (!reader.U32(owner) || !reader.U32(number) || !reader.Text(name))
        return;
    auto isSenders = [&](const Core::SmartPtr<VekGroup>& g) { return g->GetOwner() == sender; };
    auto isReplaced = [&](const Core::SmartPtr<VekGroup>& g) { return isSenders(g) && g->GetID() == number; };
    if (std::none_of(m_groups.begin(), m_groups.end(), isReplaced) &&
        static_cast<std::size_t>(std::count_if(m_groups.begin(), m_groups.end(), isSenders)) >= MaxGroupsPerMember)
        return;
    Core::SmartPtr<VekGroup> group(CORE_NEW VekGroup(name, sender));
    group->SetID(number);
    uint32_t member = 0;
    while (reader.U32(member))
        if (VekPlayer* player = FindPlayer(member))
            group->AddPlayer(player);
    // A group made again replaces the sender's earlier one of that number.
    m_groups.remove_if(isReplaced);
    m_groups.push_back(group);
}

void VekNet::HandleGroupDestroyed(VekPlayer* sender, const unsigned char* payload, uint32_t size)
{
    PayloadReader reader(payload, size);
    uint32_t owner = 0, number = 0;
    if (!reader.U32(owner) || !reader.U32(number))
        return;
    // Only the sender's own groups: the ownerless ones (everybody) are not a client's to drop.
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
        if ((*it)->GetID() == number && (*it)->GetOwner() == sender) {
            m_groups.erase(it);
            return;
        }
}

void VekNet::HandleText(VekPlayer* from, const unsigned char* payload, uint32_t size)
{
    PayloadReader reader(payload, size);
    uint32_t sender = 0, groupNumber = 0;
    std::string text;
    if (!reader.U32(sender) || !reader.U32(groupNumber) || !reader.Text(text))
        return;
    if (m_isHost) {
        VekGroup* group = FindGroup(groupNumber, from);
        if (!group)
            return;
        Core::SmartPtr<VekGroup> held(group);
        SendToGroup(MessageText, payload, size, group, true);
        if (!group->Contains(m_localPlayer.Get()))
            return;
    }
    Notify(CORE_NEW NetTextMessage(6, text, from));
}

void VekNet::HandleData(VekPlayer* from, const unsigned char* payload, uint32_t size)
{
    PayloadReader reader(payload, size);
    uint32_t sender = 0, groupNumber = 0, count = 0;
    int32_t value = 0;
    if (!reader.U32(sender) || !reader.U32(groupNumber) || !reader.I32(value) || !reader.U32(count))
        return;
    // The bytes and the four that follow them must be there.
    if (reader.Remaining() < 4 || count > reader.Remaining() - 4)
        return;
    const unsigned char* bytes = reader.Here();
    if (m_isHost) {
        VekGroup* group = FindGroup(groupNumber, from);
        if (!group)
            return;
        Core::SmartPtr<VekGroup> held(group);
        SendToGroup(MessageData, payload, size, group, true);
        if (!group->Contains(m_localPlayer.Get()))
            return;
    }
    Notify(CORE_NEW NetDataMessage(7, value, count, count ? bytes : nullptr, from));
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
    Core::SmartPtr<Core::Object> object(FindNetworkObject(owner, number));
    if (!object || !host)
        return;
    host->DetachFromLayer(object.Get());
    m_replicatedObjects.erase(std::remove(m_replicatedObjects.begin(), m_replicatedObjects.end(), object),
                              m_replicatedObjects.end());
    if (m_isHost)
        SendToGroup(MessageObjectRemoved, payload, 8, nullptr, true);
}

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
    m_replicatedObjects.clear();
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
    if (host->GetCurrentLevelName(*this) != name)
        host->GoToLevel(*this, name);
}

// ---- VekNet: replication -----------------------------------------------------------------------

bool VekNet::AddBaseNetObject(Core::Object* object, const std::string& name)
{
    ReplicationHost* host = GetReplicationHost();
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
    const uint32_t ownerNumber = owner ? owner->GetID() : m_localPlayer->GetID();
    host->SetNetworkID(object.Get(), CORE_NEW NetObjectID(ownerNumber, NetObjectID::NewNumber{}));
    NetworkFile file;
    file << layerIndex << host->GetNetworkClassName(object.Get());
    host->NetworkSave(object.Get(), file);
    SendToGroup(MessageObjectCreated, file.GetData(), file.GetSize(), nullptr, true);
    m_replicatedObjects.push_back(object);
    return true;
}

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

bool VekNet::AddReplicatedObject(const Core::SmartPtr<Core::Object>& object)
{
    if (!object || !IsNetworkGame())
        return false;
    m_replicatedObjects.push_back(object);
    return true;
}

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
    NetworkFile file;
    file << static_cast<uint32_t>(m_replicatedObjects.size());
    for (const auto& object : m_replicatedObjects) {
        file << host->GetLayerIndex(object.Get()) << host->GetNetworkClassName(object.Get());
        host->NetworkSave(object.Get(), file);
    }
    SendToPlayer(MessageObjectList, file.GetData(), file.GetSize(), player, true);
}

bool VekNet::AddObjectComponent(VekObjectComponent* entry)
{
    if (!entry || !m_session || !m_hosting)
        return false;
    Core::SmartPtr<VekObjectComponent> held(entry);
    for (const auto& listed : m_objectComponents)
        if (listed->GetObject() == entry->GetObject()) {
            for (const auto& component : entry->GetComponents())
                listed->AddComponent(component.Get());
            return true;
        }
    m_objectComponents.push_back(held);
    return true;
}

// ---- Script interfaces -------------------------------------------------------------------------

const LuaMethodEntry<VekPlayer> VekPlayer::ScriptMethods[] = {
    {"GetName", &VekPlayer::ScriptGetName},
    {"IsLocal", &VekPlayer::ScriptIsLocal},
    {"IsHost", &VekPlayer::ScriptIsHost},
    {"GetID", &VekPlayer::ScriptGetID},
    {"GetPingTime", &VekPlayer::ScriptGetPingTime},
    {nullptr, nullptr},
};

int VekPlayer::ScriptGetName(lua_State* L) { return PushText(L, m_name); }
int VekPlayer::ScriptIsLocal(lua_State* L) { return PushBool(L, m_local); }
int VekPlayer::ScriptIsHost(lua_State* L) { return PushBool(L, m_host); }
int VekPlayer::ScriptGetID(lua_State* L) { return PushNumber(L, m_number); }
int VekPlayer::ScriptGetPingTime(lua_State* L) { return PushNumber(L, m_pingTime); }

const LuaMethodEntry<VekGroup> VekGroup::ScriptMethods[] = {
    {"GetName", &VekGroup::ScriptGetName},
    {"GetID", &VekGroup::ScriptGetID},
    {"GetOwner", &VekGroup::ScriptGetOwner},
    {"AddPlayer", &VekGroup::ScriptAddPlayer},
    {"RemovePlayer", &VekGroup::ScriptRemovePlayer},
    {"QueryPlayer", &VekGroup::ScriptQueryPlayer},
    {"GetSize", &VekGroup::ScriptGetSize},
    {nullptr, nullptr},
};

int VekGroup::ScriptGetName(lua_State* L) { return PushText(L, m_name); }
int VekGroup::ScriptGetID(lua_State* L) { return PushNumber(L, m_number); }
int VekGroup::ScriptGetOwner(lua_State* L) { return PushOrNil(L, m_owner.Get()); }
int VekGroup::ScriptGetSize(lua_State* L) { return PushNumber(L, static_cast<double>(m_members.size())); }

int VekGroup::ScriptAddPlayer(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TUSERDATA)
        return 0;
    return PushBool(L, AddPlayer(ReadArgument<VekPlayer>(L, 1)));
}

int VekGroup::ScriptRemovePlayer(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushBool(L, id && RemovePlayer(*id));
    }
    return PushBool(L, RemovePlayer(ReadText(L, 1)));
}

int VekGroup::ScriptQueryPlayer(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushOrNil(L, id ? FindPlayer(*id) : nullptr);
    }
    return PushOrNil(L, FindPlayerByName(ReadText(L, 1)));
}

const LuaMethodEntry<VekBroadcast> VekBroadcast::ScriptMethods[] = {
    {"GetNetworkID", &VekBroadcast::ScriptGetNetworkID},
    {"GetHostName", &VekBroadcast::ScriptGetHostName},
    {"GetSessionMaxPlayers", &VekBroadcast::ScriptGetSessionMaxPlayers},
    {"GetSessionPlayersNumber", &VekBroadcast::ScriptGetSessionPlayersNumber},
    {"IsPasswordProtected", &VekBroadcast::ScriptIsPasswordProtected},
    {nullptr, nullptr},
};

int VekBroadcast::PushToLua(lua_State* L)
{
    return Core::PushOwnedObjectToLua(L, CORE_NEW VekBroadcast(*this), "VekBroadcast",
                                      &Core::DeleteOwnedObject<VekBroadcast>);
}

int VekBroadcast::ScriptGetNetworkID(lua_State* L) { return PushText(L, m_gameId); }
int VekBroadcast::ScriptGetHostName(lua_State* L) { return PushText(L, m_sessionName); }
int VekBroadcast::ScriptGetSessionMaxPlayers(lua_State* L) { return PushNumber(L, m_maxPlayers); }
int VekBroadcast::ScriptGetSessionPlayersNumber(lua_State* L) { return PushNumber(L, m_currentPlayers); }
int VekBroadcast::ScriptIsPasswordProtected(lua_State* L) { return PushBool(L, m_passwordProtected); }

const LuaMethodEntry<VekNet> VekNet::ScriptMethods[] = {
    {"AddBaseNetObject", &VekNet::ScriptAddBaseNetObject},
    {"RemoveNetObjectsControlledBy", &VekNet::ScriptRemoveNetObjectsControlledBy},
    {"CreateGroup", &VekNet::ScriptCreateGroup},
    {"DestroyGroup", &VekNet::ScriptDestroyGroup},
    {"SendTextMessage", &VekNet::ScriptSendTextMessage},
    {"SendTextMessageToPlayer", &VekNet::ScriptSendTextMessageToPlayer},
    {"SendDataMessage", &VekNet::ScriptSendDataMessage},
    {"SendDataMessageToPlayer", &VekNet::ScriptSendDataMessageToPlayer},
    {"QueryPlayer", &VekNet::ScriptQueryPlayer},
    {"QueryGroup", &VekNet::ScriptQueryGroup},
    {"GetSessionPlayers", &VekNet::ScriptGetSessionPlayers},
    {"GetSessionPlayersNumber", &VekNet::ScriptGetSessionPlayersNumber},
    {"GetLocalPlayer", &VekNet::ScriptGetLocalPlayer},
    {"GetBroadcastTimeOut", &VekNet::ScriptGetBroadcastTimeOut},
    {nullptr, nullptr},
};

int VekNet::ScriptAddBaseNetObject(lua_State* L)
{
    if (lua_gettop(L) < 2)
        return 0;
    Core::Object* object = ReadArgument<Core::Object>(L, 1);
    return PushBool(L, AddBaseNetObject(object, ReadText(L, 2)));
}

int VekNet::ScriptRemoveNetObjectsControlledBy(lua_State* L)
{
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TUSERDATA)
        RemoveNetObjectsControlledBy(ReadArgument<VekPlayer>(L, 1));
    return 0;
}

int VekNet::ScriptCreateGroup(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TUSERDATA)
        return 0;
    return PushBool(L, CreateGroup(ReadArgument<VekGroup>(L, 1)));
}

int VekNet::ScriptDestroyGroup(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TUSERDATA)
        return 0;
    return PushBool(L, DestroyGroup(ReadArgument<VekGroup>(L, 1)));
}

int VekNet::ScriptSendTextMessage(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 2)
        return 0;
    const bool reliable = lua_toboolean(L, 1) != 0;
    const std::string text = ReadText(L, 2);
    if (count >= 4)
        return PushBool(L, SendTextMessage(reliable, text, ReadArgument<VekGroup>(L, 3), lua_toboolean(L, 4) != 0));
    return PushBool(L, SendTextMessage(reliable, text, count >= 3 && lua_toboolean(L, 3) != 0));
}

int VekNet::ScriptSendTextMessageToPlayer(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 3)
        return 0;
    const bool reliable = lua_toboolean(L, 1) != 0;
    const std::string text = ReadText(L, 2);
    return PushBool(L, SendTextMessageToPlayer(reliable, text, ReadArgument<VekPlayer>(L, 3),
                                               count >= 4 && lua_toboolean(L, 4) != 0));
}

int VekNet::ScriptSendDataMessage(lua_State*) { return 0; }

int VekNet::ScriptSendDataMessageToPlayer(lua_State*) { return 0; }

int VekNet::ScriptQueryPlayer(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushOrNil(L, id ? FindPlayer(*id) : nullptr);
    }
    return PushOrNil(L, FindPlayerByName(ReadText(L, 1)));
}

int VekNet::ScriptQueryGroup(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 1)
        return 0;
    VekPlayer* owner = count >= 2 ? ReadArgument<VekPlayer>(L, 2) : nullptr;
    if (IsNumberArgument(L, 1)) {
        const std::optional<uint32_t> id = NumberId(L, 1);
        return PushOrNil(L, id ? FindGroup(*id, owner) : nullptr);
    }
    return PushOrNil(L, FindGroupByName(ReadText(L, 1), owner));
}

int VekNet::ScriptGetSessionPlayers(lua_State* L)
{
    const std::vector<Core::SmartPtr<VekPlayer>> players = GetSessionPlayers();
    if (players.empty()) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, static_cast<int>(players.size()), 0);
    int index = 1;
    for (const auto& player : players) {
        player->PushToLua(L);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

int VekNet::ScriptGetSessionPlayersNumber(lua_State* L)
{
    return PushNumber(L, static_cast<double>(GetSessionPlayersNumber()));
}

int VekNet::ScriptGetLocalPlayer(lua_State* L) { return PushOrNil(L, m_localPlayer.Get()); }

int VekNet::ScriptGetBroadcastTimeOut(lua_State* L) { return PushNumber(L, m_broadcastTimeOut); }

} // namespace Plaxen

LUA_REGISTER_METHODS(Plaxen::VekPlayer, "VekPlayer", Plaxen::VekPlayer::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::VekGroup, "VekGroup", Plaxen::VekGroup::ScriptMethods)
LUA_REGISTER_METHODS(Plaxen::VekNet, "VekNet", Plaxen::VekNet::ScriptMethods)

LUA_REGISTER_METHODS(Plaxen::VekBroadcast, "VekBroadcast", Plaxen::VekBroadcast::ScriptMethods)
