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
    m_waitingConnections.erase(victim);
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
    // While a receiver is far behind, a newcomer is not read; reading stops before it hears it may
    // speak, so whatever arrives from it meanwhile came before (see MemberStream::muted).
    const bool muted = reply > 0 && AReceiverIsFarBehind();
    if (muted)
        SetReading(event.address, false);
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
    // From now on everything the host sends it goes its ordered path.
    MemberStream& stream = StreamOf(player.Get());
    stream.muted = stream.unread = muted;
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
