// Players and groups: the player and group records, and the network object's members and groups
// as they join, leave and form groups on either side.
#include "network/Plaxen_Network.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "network/Plaxen_NetworkInternal.h"

namespace Plaxen {

using namespace NetworkInternal;

namespace {

// Process-wide counters; each hands out numbers from 1.
std::atomic<uint32_t> g_playerCounter{0};
// Counted apart from the players, so a player and a group may share a number. Each process counts
// for itself, so groups made on two machines can share one too: on the host a group is told by its
// owner and number together.
std::atomic<uint32_t> g_groupCounter{0};

} // namespace

// ---- VekPlayer ---------------------------------------------------------------------------------

VekPlayer::VekPlayer(const std::string& name, bool local, bool host, const Network::SocketAddress& address)
    : m_name(name), m_local(local), m_host(host), m_address(address)
{
}

VekPlayer::VekPlayer(lua_State*) {}

int VekPlayer::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "VekPlayer"); }

// The host's own player reads the real devices. Other players get the device set on them, which on
// the host is the replay device AddPlayer makes.
Input::Keyboard* VekPlayer::GetKeyboard() const
{
    return (m_local && m_host) ? Input::GetKeyboard() : m_keyboard.Get();
}

Input::Mouse* VekPlayer::GetMouse() const { return (m_local && m_host) ? Input::GetMouse() : m_mouse.Get(); }

// The increment comes before the read, so the first player gets 1, and the atomic counter gives
// two threads different numbers.
void VekPlayer::AssignNewID() { m_number = ++g_playerCounter; }

// Layout: the number in bytes 0 to 3, in the machine's own byte order, the host flag in byte 4,
// the address from byte 5, and the name with its ending zero from PlayerRecordFixed. The buffer
// must hold PlayerRecordFixed plus the name's length plus 1.
void VekPlayer::WriteRecord(unsigned char* out) const
{
    std::memcpy(out, &m_number, 4);
    out[4] = m_host ? 1 : 0;
    m_address.GetBytes(out + 5);
    std::memcpy(out + PlayerRecordFixed, m_name.c_str(), m_name.size() + 1);
}

// Checks nothing: the caller must know that the fixed part is there and that the name ends within
// the buffer. Whether the player is local is not in the record, so m_local stays as it was.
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
    // The size test comes first because the unsigned subtraction after it would wrap on a shorter
    // record. Without a zero inside the buffer, reading the name would run past its end. A record
    // of PlayerRecordFixed + 1 bytes ending in zero passes, with an empty name.
    if (!in || size <= PlayerRecordFixed || !std::memchr(in + PlayerRecordFixed, 0, size - PlayerRecordFixed))
        return false;
    ReadRecord(in);
    return true;
}

// ---- VekGroup ----------------------------------------------------------------------------------

VekGroup::VekGroup(const std::string& name, VekPlayer* owner) : m_name(name), m_number(++g_groupCounter), m_owner(owner)
{
}

// Draws nothing from g_groupCounter, unlike the constructor above.
VekGroup::VekGroup(lua_State*) {}

int VekGroup::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "VekGroup"); }

void VekGroup::Sort()
{
    std::stable_sort(m_members.begin(), m_members.end(),
                     [](const auto& a, const auto& b) { return a->GetID() < b->GetID(); });
}

bool VekGroup::AddPlayer(VekPlayer* player)
{
    // Numbers are what must be unique here, not objects: a second player object with a number
    // already listed is refused and the first stays.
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
    // Names may repeat, since AddPlayer compares numbers alone. Of two players with the same name
    // the one with the lower number goes, as the list is sorted by number.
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

// Goes by number, so another object carrying a member's number counts as contained.
bool VekGroup::Contains(const VekPlayer* player) const { return player && FindPlayer(player->GetID()); }

// ---- VekNet: players and groups ----------------------------------------------------------------

void VekNet::AddPlayer(VekPlayer* player)
{
    if (!player || !m_allPlayers)
        return;
    // Keeps the player alive to the end of the call, even when the group refuses it as a duplicate
    // or a handler removes it again.
    Core::SmartPtr<VekPlayer> held(player);
    if (m_hosting) {
        player->SetKeyboard(Input::Keyboard::CreateReplay());
        player->SetMouse(Input::Mouse::CreateReplay());
        std::vector<unsigned char> record(player->GetRecordSize());
        player->WriteRecord(record.data());
        // The newcomer is not in the list yet, so it is not sent its own join.
        for (const auto& member : m_allPlayers->GetPlayers())
            if (!member->IsLocal())
                SendToPlayer(MessagePlayerJoined, record.data(), static_cast<uint32_t>(record.size()), member.Get(),
                             true);
    } else if (player->IsHost() && m_session) {
        // A client takes the host's address from its own connection, where it really reaches the
        // host. Without an open connection the address in the record stays.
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
    // A shutdown a handler asks for meanwhile comes once the removal is done.
    ++m_busy;
    Remove(player);
    --m_busy;
    FinishPendingShutdown();
}

void VekNet::Remove(VekPlayer* player)
{
    const bool local = player->IsLocal();
    const bool host = player->IsHost();
    const uint32_t number = player->GetID();
    // Compares the object as well as the number: a player that is not the listed member has no
    // streams to settle here.
    if (m_hosting && FindPlayer(number) == player) {
        // What the host took before anybody hears of the leaving goes where it was meant to: from
        // this member (nothing more goes to it), or, when the host itself leaves, from everybody.
        if (local) {
            HandOverRelays();
        } else {
            if (const auto stream = m_streams.find(number); stream != m_streams.end())
                StopReceiving(stream->second);
            // These messages go as RelayTurn::Last, which skips the limits on room and on relays
            // per frame, so a full receiver cannot hold them back.
            HandleTakenMessages(number);
        }
        if (FindPlayer(number) != player)
            return; // a handler removed it meanwhile
    }
    Notify(CORE_NEW NetPlayerMessage(5, player));
    // Comes after the notice, so the player is still listed when that is raised, and before
    // LeaveStreams, which walks this list and would otherwise tell the player of its own leaving.
    m_allPlayers->RemovePlayer(number);
    // Its groups go with it: nobody else can name them.
    m_groups.remove_if([&](const Core::SmartPtr<VekGroup>& g) { return g->GetOwner() == player; });
    if (m_hosting)
        LeaveStreams(player);
    // On a client this covers both its own leaving and the host's; on the host, its own player's.
    if (local || host)
        EndSession();
}

// Each half clears its flag before it does anything else, so a call made again from a handler does
// not run that half twice. With both flags clear nothing happens.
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
        // Joins held meanwhile are refused now: their clients hear it at once, not at their time-out.
        if (m_session)
            for (const DeferredJoin& join : m_deferredJoins) {
                const int32_t reply = JoinRefused;
                // The refusal has to go before the close, while there is still a connection to
                // carry it.
                m_session->Send(SocketServer, MessageJoinReply, &reply, 4, join.address, nullptr);
                m_session->CloseConnection(SocketServer, join.address, false);
            }
        m_waitingConnections.clear();
        m_deferredJoins.clear();
        // Loops over the streams that called a handler look their stream up again afterwards, so
        // they notice that it is gone.
        ForgetStreams();
        if (m_session) {
            // A session nobody can join any more is not announced either.
            m_session->StopBroadcast();
            m_session->CloseSocket(SocketServer, false);
            m_session->CloseSocket(SocketHostDatagram, false);
        }
        Notify(CORE_NEW NetSessionMessage(8, m_hostAddress));
        // Follows the notice, so the players are still listed when the end is announced.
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
        // The host keeps its group to itself: no message goes out and no owner is set here, so a
        // group left without one cannot be dropped by a client's message.
        m_groups.push_back(held);
        return true;
    }
    if (!m_connected)
        return false;
    group->SetOwner(m_localPlayer.Get());
    if (group->GetSize() == 0)
        return false;
    // The member numbers come last and without a count: the reader takes numbers until the payload
    // ends. A group of three adds three of them after the name.
    Payload message;
    message.U32(m_localPlayer->GetID());
    message.U32(group->GetID());
    message.Text(group->GetName().ToStd());
    for (const auto& member : group->GetPlayers())
        message.U32(member->GetID());
    // Sent before it is listed, so a failed send leaves m_groups as it was.
    if (!SendToGroup(MessageGroupCreated, message.Data(), message.Size(), nullptr, true))
        return false;
    m_groups.push_back(held);
    return true;
}

bool VekNet::DestroyGroup(VekGroup* group)
{
    // The group of all players cannot be destroyed: the member lookups and the joins and leaves
    // rest on it.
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
    // Removing a group that is not listed does nothing, and the call still returns true.
    m_groups.remove(held);
    return true;
}

void VekNet::HandlePlayerRecord(bool joined, const unsigned char* payload, uint32_t size)
{
    // For a join this object becomes the member. For a leave it merely carries the number by which
    // the real member is found, and is then released.
    Core::SmartPtr<VekPlayer> player(CORE_NEW VekPlayer());
    if (!player->ReadRecord(payload, size))
        return;
    if (joined) {
        AddPlayer(player.Get());
        return;
    }
    VekPlayer* member = FindPlayer(player->GetID());
    // A leave that names the local player is ignored, because removing that one would end the
    // session.
    if (!member || member->IsLocal())
        return;
    RemovePlayer(member);
}

void VekNet::HandleGroupCreated(VekPlayer* sender, const unsigned char* payload, uint32_t size)
{
    PayloadReader reader(payload, size);
    uint32_t owner = 0, number = 0;
    std::string name;
    // The owner is read to get past it and not used further: the group belongs to whoever sent the
    // message, whatever number it claims.
    if (!reader.U32(owner) || !reader.U32(number) || !reader.Text(name))
        return;
    auto isSenders = [&](const Core::SmartPtr<VekGroup>& g) { return g->GetOwner() == sender; };
    auto isReplaced = [&](const Core::SmartPtr<VekGroup>& g) { return isSenders(g) && g->GetID() == number; };
    // The limit applies to new numbers alone. A sender that already has MaxGroupsPerMember groups
    // may still replace one of them, as that does not raise its count.
    if (std::none_of(m_groups.begin(), m_groups.end(), isReplaced) &&
        static_cast<std::size_t>(std::count_if(m_groups.begin(), m_groups.end(), isSenders)) >= MaxGroupsPerMember)
        return;
    Core::SmartPtr<VekGroup> group(CORE_NEW VekGroup(name, sender));
    // Replaces the number the constructor drew here with the sender's, which its later destroy
    // message will name.
    group->SetID(number);
    uint32_t member = 0;
    // Numbers of unknown players are skipped, and AddPlayer drops repeats and sorts: 7, 3, 7 with
    // both players known gives 3, 7.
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
            // Erasing ends the iterator's life, so the loop must stop here. One match is enough,
            // since HandleGroupCreated keeps a single group per sender and number.
            m_groups.erase(it);
            return;
        }
}

} // namespace Plaxen
