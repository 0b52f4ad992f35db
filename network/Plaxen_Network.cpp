// The network object's life and frame: starting, hosting, joining and closing its session, the
// per-frame update with pings, the session record and input, and the queries.
#include "network/Plaxen_Network.h"

#include "core/Core_Time.h"
#include "network/Plaxen_NetworkInternal.h"

namespace Plaxen {

using namespace NetworkInternal;

namespace {

// Runs one session at a time per VekNet. Start opens it in the host or client role, HostSession or
// JoinSession turns it into a network game, Update drives it frame by frame, and Shutdown resets
// the session's state. The engine's events arrive during the calls that pump, dispatch or close,
// and m_busy is raised around these. A Shutdown asked for by a handler is therefore only noted,
// and FinishPendingShutdown runs it once m_busy is back to zero. g_current is shared by the whole
// process and points to the object whose Start last succeeded, until that object shuts down.
VekNet* g_current = nullptr;

} // namespace

// ---- VekNet: life ------------------------------------------------------------------------------

VekNet::VekNet() : m_allPlayers(CORE_NEW VekGroup("All_Players", nullptr))
{
    // Everybody is group 1 on every side, whichever network object of the process made it.
    m_allPlayers->SetID(AllPlayersNumber);
    m_groups.push_back(m_allPlayers);
    m_manager.Initialize();
}

// Leaves m_allPlayers null, so Start refuses such an object; the queries test the group for null
// for the same reason.
VekNet::VekNet(lua_State*) {}

VekNet::~VekNet()
{
    if (m_session)
        Shutdown();
    m_manager.CloseAllSessions();
    ForgetStreams();
    m_groups.clear();
    // Another object may have started since; its pointer must survive this one's end.
    if (g_current == this)
        g_current = nullptr;
}

VekNet* VekNet::GetCurrent() { return g_current; }

int VekNet::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "VekNet"); }

bool VekNet::Start(bool isHost, NetMessageHandler handler, const std::string& sessionName,
                   const std::string& password, int eventBudgetMs, int idleWaitMs, int syncRate,
                   uint16_t discoveryPort, uint16_t sessionPort)
{
    if (m_session || !m_allPlayers)
        return false;
    // Only a host gives the session its password. A client's password travels in the join request
    // instead.
    m_session = m_manager.CreateSession(sessionName, isHost ? password : std::string(), isHost && !password.empty(),
                                        isHost ? &VekNet::OnHostEvent : &VekNet::OnClientEvent, 0, false, 0, 0, 1);
    if (!m_session)
        return false;
    // The event handlers are static functions, so the session has to carry the pointer to its
    // network object.
    m_session->SetUserData(this);
    m_handler = handler;
    m_discoveryPort = discoveryPort;
    m_sessionPort = sessionPort;
    // On failure the session is closed again and g_current is still untouched, so Start can be
    // called anew.
    if (!isHost && !m_session->OpenDiscoverySocket(discoveryPort)) {
        CloseSession();
        return false;
    }
    m_isHost = isHost;
    m_eventBudget = eventBudgetMs;
    m_idleWait = idleWaitMs;
    // A rate of 0 or less becomes 1, which keeps the division below valid; a rate of 20 gives an
    // interval of 0.05 s.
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
    // Deliveries can nest: a join made from a handler takes m_busy from 1 to 2 and back to 1, so
    // the shutdown is left to the outer delivery.
    if (m_busy == 0 && m_shutdownPending) {
        m_shutdownPending = false;
        Shutdown();
    }
}

// True can also mean that the request was only accepted: while m_busy is above zero the session is
// still open on return.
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
    // What the host took and relays goes out before its end; a shutdown asked for meanwhile is
    // this one.
    ++m_busy;
    HandOverRelays();
    --m_busy;
    m_shutdownPending = false;
    CloseSession();
    ForgetStreams();
    // Reset only after CloseSession, because its closing events are handled by code that may still
    // read the role, flags and players.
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
    m_deferredJoins.clear();
    if (g_current == this)
        g_current = nullptr;
    return true;
}

bool VekNet::ReopenDiscovery() { return m_session && !m_isHost && m_session->OpenDiscoverySocket(m_discoveryPort); }

// Opens the server, then the datagram socket, then the broadcast. Each failure undoes the steps
// before it, and m_hosting is set only when all three work, so a failed call can be repeated.
bool VekNet::HostSession(const std::string& playerName, int maxPlayers, int broadcastMaskClass,
                         float broadcastIntervalSeconds)
{
    if (!m_session || !m_isHost || m_hosting)
        return false;
    const Network::SocketAddress serverAddress(m_session->GetHostAddressText(), m_sessionPort);
    // The relay chooses what goes next to each member: what it handed over waits where its window
    // sees it, not in a kernel's megabytes ahead of every later message.
    m_session->SetKernelUnsentBytes(RelayWindowBytes);
    if (!m_session->StartServer(serverAddress, maxPlayers))
        return false;
    m_maxPlayers = maxPlayers;
    // The server socket's own address is read back, since the datagram socket, the session record
    // and the host's player all use it.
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
    // The player count lies at byte 20, after 16 address bytes and the 4 bytes of the player
    // maximum. A change to the field order in BuildSessionRecord must change this offset too.
    std::memcpy(record.data() + 20, &players, 4);
    // The interval is passed in whole milliseconds: 0.25 s becomes 250.
    if (!m_session->StartBroadcast(m_discoveryPort, broadcastMaskClass,
                                   static_cast<uint32_t>(broadcastIntervalSeconds * 1000.0f), MessageSessionRecord,
                                   record.data(), static_cast<uint32_t>(record.size()), 0)) {
        m_session->CloseSocket(SocketHostDatagram, true);
        m_session->StopServer(true);
        return false;
    }
    // The handler runs before m_hosting is set and before the host's player is added, so IsHosting
    // still answers false inside it.
    Notify(CORE_NEW NetSessionMessage(0, m_hostAddress));
    m_hosting = true;
    Core::SmartPtr<VekPlayer> local(CORE_NEW VekPlayer(playerName, true, true, m_hostAddress));
    // The group keeps its members sorted by number, so the number must be there before AddPlayer.
    local->AssignNewID();
    m_localPlayer = local;
    AddPlayer(local.Get());
    return true;
}

// Blocks the caller until the host answers or the join time-out passes. Every failure closes the
// sockets opened here and leaves the session itself open for another try.
bool VekNet::JoinSession(const std::string& playerName, const Network::SocketAddress& hostAddress,
                         const std::string& password)
{
    if (!m_session || m_isHost || m_connected)
        return false;
    if (!m_session->OpenSocket(SocketClient, Network::SocketStream, Network::SocketAddress(), 0, 0))
        return false;
    if (!m_session->Connect(SocketClient, hostAddress)) {
        m_session->CloseSocket(SocketClient, false);
        return false;
    }
    Network::SocketAddress local;
    m_session->GetLocalAddress(SocketClient, local);
    // Bound to the connection's local address, because the host recognises a member's datagrams by
    // exactly that address.
    if (!m_session->OpenSocket(SocketClientDatagram, Network::SocketDatagram, local, Network::WatchRead,
                               Network::OptionNonBlocking)) {
        m_session->CloseSocket(SocketClient, false);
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
    // The record follows the password; a five-letter name adds 27 bytes. The pointer is taken
    // after the resize, which may move the storage.
    player->WriteRecord(bytes.data() + at);
    m_joining = true;
    m_hostAddress = hostAddress;
    bool answered = false;
    if (m_session->Send(SocketClient, MessageJoinRequest, request.Data(), request.Size(), hostAddress, nullptr)) {
        std::vector<Network::SessionEvent> events;
        // Receive only collects the events. DispatchEvents then runs the handlers, with m_joining
        // still set, and the events must be freed afterwards.
        answered = m_session->Receive(SocketClient, events, m_joinTimeOutMs);
        ++m_busy;
        m_session->DispatchEvents(events);
        --m_busy;
        Network::Vek_Session::FreeEvents(events);
    }
    m_joining = false;
    FinishPendingShutdown();
    // An answer alone is not success, since it may be a refusal such as JoinWrongPassword;
    // m_connected tells. The pending shutdown just run may also have cleared m_session.
    if (answered && m_connected && m_session) {
        // The socket was opened without watch flags and the reply read explicitly; from here on it
        // is watched for reading.
        m_session->SetSocketFlags(SocketClient, Network::WatchRead);
        Notify(CORE_NEW NetSessionMessage(1, m_hostAddress));
        return true;
    }
    m_connected = false;
    // Uses the local pointer, as a shutdown may already have cleared m_localPlayer.
    if (m_allPlayers)
        m_allPlayers->RemovePlayer(player->GetID());
    m_localPlayer = nullptr;
    if (m_session) {
        m_session->CloseSocket(SocketClient, false);
        m_session->CloseSocket(SocketClientDatagram, false);
    }
    return false;
}

// Takes over a message fresh from CORE_NEW, so callers neither free it nor use it afterwards.
// Without a handler the answer is true.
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
    // A session stays listed only while its age is below the time-out, 0.5 s by default.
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
        // At most one tick runs per frame, and the backlog is capped at one frame's time. With an
        // interval of 0.05 s and frames of 0.2 s, the first leaves 0.15; the second reaches 0.35,
        // drops to 0.30 and is cut to 0.2.
        m_accumulator -= m_interval;
        if (m_accumulator > dt)
            m_accumulator = dt;
    }
    if (m_isHost) {
        CloseLateConnections();
        SendPings();
        if (m_hosting) {
            // Rebuilt every frame so that the announced player count follows joins and leaves.
            std::vector<unsigned char> record = BuildSessionRecord();
            m_session->UpdateBroadcast(record.data(), static_cast<uint32_t>(record.size()));
        }
        ++m_busy;
        // Inside the m_busy section because it also handles held messages, which can reach the
        // game's handler.
        ServeStreams();
        m_session->PumpEvents(m_eventBudget, m_idleWait, dispatched, remaining);
        DropPendingMembers();
        --m_busy;
        FinishPendingShutdown();
        // The shutdown just finished may have closed the session, hence the second test of
        // m_session.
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
    // The same cap as for ticks: after a 3 s frame 2 s remain, and a following frame of 0.02 s
    // cuts the rest to 0.02 instead of closing another second at once.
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
    // GetPlayers returns a copy, so the walk stays valid even if the group changes during a send.
    // m_allPlayers needs no null test, since Start refuses an object without it.
    for (const auto& member : m_allPlayers->GetPlayers()) {
        if (member->IsLocal())
            continue;
        m_pings.emplace_back(member->GetID(), Core::GetTime());
        SendToPlayer(MessagePing, &number, 4, member.Get(), false);
    }
}

void VekNet::SendInput()
{
    // Also guarantees that m_localPlayer is set for the line below.
    if (!IsNetworkGame())
        return;
    const uint32_t number = m_localPlayer->GetID();
    // Nothing is sent while no key is down, so a release is not announced; ResetRemoteInputs
    // clears what earlier messages left set.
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

// Layout by byte: address at 0, player maximum at 16, player count at 20, password flag at 24,
// name length at 25, name at 29, then the game identifier. The length counts the closing zero, so
// "Arena" gives 6. VekBroadcast::ReadRecord must agree with this order.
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
        // The host's own player answers with the game's real keyboard, which must not be cleared
        // here.
        if (m_isHost && player->IsLocal())
            continue;
        if (Input::Keyboard* keyboard = player->GetKeyboard())
            keyboard->Reset();
    }
}

// ---- VekNet: queries ---------------------------------------------------------------------------

bool VekNet::IsNetworkGame() const { return m_localPlayer && (m_isHost ? m_hosting : m_connected); }

// The returned copy shares ownership of the players, so a caller may add or remove members while
// walking it.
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
    // A group without an owner matches whoever asks, an owned one only its owner. If there is no
    // local player either, only ownerless groups can be found.
    for (const auto& g : m_groups)
        if (g->GetID() == number && (!g->GetOwner() || g->GetOwner() == owner))
            return g.Get();
    return nullptr;
}

VekGroup* VekNet::FindGroupByName(const std::string& name, VekPlayer* owner) const
{
    if (!owner)
        owner = m_localPlayer.Get();
    // Two members may each own a group of the same name; the owner decides between them, and the
    // first match in the list wins.
    for (const auto& g : m_groups)
        if (g->GetName().View() == name && (!g->GetOwner() || g->GetOwner() == owner))
            return g.Get();
    return nullptr;
}

} // namespace Plaxen
