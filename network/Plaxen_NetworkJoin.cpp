// Joining a host: found sessions heard on the discovery port, connections waiting to join, the
// host's answer to a join request and the client's reading of it.
#include "network/Plaxen_Network.h"

#include <algorithm>
#include <cstring>

#include "core/Core_Time.h"
#include "network/Plaxen_NetworkInternal.h"

namespace Plaxen {

using namespace NetworkInternal;

namespace {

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

} // namespace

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
    if (m_waitingConnections.size() <= MaxWaitingConnections)
        return;
    // The machine with the most waiting connections gives up its oldest: one that opens
    // connections faster than anybody joins pushes out only its own. Oldest first, so the first
    // of the most is that machine's oldest and, between equals, the one waiting longest.
    auto sameMachine = [&](const auto& a, const auto& b) { return a.first.GetAddress() == b.first.GetAddress(); };
    auto victim = m_waitingConnections.begin();
    std::ptrdiff_t most = 0;
    for (auto it = m_waitingConnections.begin(); it != m_waitingConnections.end(); ++it) {
        const std::ptrdiff_t count = std::count_if(m_waitingConnections.begin(), m_waitingConnections.end(),
                                                   [&](const auto& other) { return sameMachine(*it, other); });
        if (count > most) {
            most = count;
            victim = it;
        }
    }
    m_session->CloseConnection(SocketServer, victim->first, false);
    DropDeferredJoin(victim->first);
    m_waitingConnections.erase(victim);
}

void VekNet::ForgetWaitingConnection(const Network::SocketAddress& peer)
{
    auto found = std::find_if(m_waitingConnections.begin(), m_waitingConnections.end(),
                              [&](const auto& waiting) { return waiting.first == peer; });
    if (found != m_waitingConnections.end())
        m_waitingConnections.erase(found);
    DropDeferredJoin(peer);
}

void VekNet::DropDeferredJoin(const Network::SocketAddress& peer)
{
    m_deferredJoins.erase(std::remove_if(m_deferredJoins.begin(), m_deferredJoins.end(),
                                         [&](const DeferredJoin& join) { return join.address == peer; }),
                          m_deferredJoins.end());
}

void VekNet::CloseLateConnections()
{
    const double now = Core::GetTime();
    for (auto it = m_waitingConnections.begin(); it != m_waitingConnections.end();) {
        const bool deferred = std::any_of(m_deferredJoins.begin(), m_deferredJoins.end(),
                                          [&](const DeferredJoin& join) { return join.address == it->first; });
        // A join held for a receiver far behind is answered while its client still waits for
        // the answer (both ends wait the join time-out, the client from a little later).
        if (now - it->second < (deferred ? m_joinTimeOutMs * 3.0 / 4.0 : m_joinTimeOutMs)) {
            ++it;
            continue;
        }
        if (deferred) {
            const int32_t reply = JoinRefused;
            m_session->Send(SocketServer, MessageJoinReply, &reply, 4, it->first, nullptr);
            DropDeferredJoin(it->first);
        }
        m_session->CloseConnection(SocketServer, it->first, false);
        it = m_waitingConnections.erase(it);
    }
}

void VekNet::HandleJoinRequest(const Network::SessionEvent& event)
{
    // A request behind a refused one on its connection is not looked at: the connection is closing.
    if (!m_session->HasConnection(SocketServer, event.address))
        return;
    // One request per connection is held; another behind it is not looked at.
    if (std::any_of(m_deferredJoins.begin(), m_deferredJoins.end(),
                    [&](const DeferredJoin& join) { return join.address == event.address; }))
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
    const bool isMember = m_allPlayers->FindPlayerByAddress(event.address) != nullptr;
    int32_t reply = 0;
    if (isMember)
        reply = JoinRefused;
    else if (SessionIsFull())
        reply = JoinSessionFull;
    else if (m_session->HasPassword() && !SamePassword(password, m_session->GetPassword().ToStd()))
        reply = JoinWrongPassword;
    const bool waiting = std::any_of(m_waitingConnections.begin(), m_waitingConnections.end(),
                                     [&](const auto& connection) { return connection.first == event.address; });
    if (reply == 0 && waiting && AReceiverIsFarBehind()) {
        // While a receiver is far behind nobody joins: players coming and going would each add a
        // message to what waits for it. The request waits among the waiting connections, and is
        // answered once no receiver is far behind, or refused before its client gives up.
        m_deferredJoins.push_back({event.address, player});
        return;
    }
    AnswerJoin(event.address, player, reply, isMember);
}

bool VekNet::SessionIsFull() const
{
    return m_allPlayers->GetSize() >= static_cast<std::size_t>(m_maxPlayers > 0 ? m_maxPlayers : 0);
}

void VekNet::HearNewcomers()
{
    if (m_deferredJoins.empty() || AReceiverIsFarBehind())
        return;
    std::vector<DeferredJoin> joins;
    joins.swap(m_deferredJoins);
    for (const DeferredJoin& join : joins) {
        if (!m_session || !m_session->HasConnection(SocketServer, join.address))
            continue;
        // A player that joined meanwhile from that connection is not asked about again.
        const bool isMember = m_allPlayers->FindPlayerByAddress(join.address) != nullptr;
        AnswerJoin(join.address, join.player, isMember ? JoinRefused : SessionIsFull() ? JoinSessionFull : 0,
                   isMember);
    }
}

void VekNet::AnswerJoin(const Network::SocketAddress& address, const Core::SmartPtr<VekPlayer>& player,
                        int32_t reply, bool isMember)
{
    if (reply == 0) {
        player->AssignNewID();
        if (FindPlayer(player->GetID())) {
            reply = JoinNumberTaken;
        } else {
            reply = Notify(CORE_NEW NetPlayerMessage(2, player.Get())) ? static_cast<int32_t>(player->GetID())
                                                                        : JoinRefused;
        }
    }
    m_session->Send(SocketServer, MessageJoinReply, &reply, 4, address, nullptr);
    ForgetWaitingConnection(address);
    if (reply <= 0) {
        // One answer per connection: whoever was refused connects again to try again (the
        // client's join does so anyway), so passwords cannot be guessed at the speed of a stream.
        // A member's connection stays its own.
        if (!isMember)
            m_session->CloseConnection(SocketServer, address, false);
        return;
    }
    // From now on everything the host sends it goes its ordered path.
    StreamOf(player.Get());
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

} // namespace Plaxen
