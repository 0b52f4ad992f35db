// Messages: the sending primitives, text and data to everybody, a group or a player, the
// session events of host and client, and the host's relay of its members' text and data.
#include "network/Plaxen_Network.h"

#include "core/Core_Time.h"
#include "network/Plaxen_NetworkInternal.h"

namespace Plaxen {

using namespace NetworkInternal;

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
    // A member whose connection no longer takes messages leaves once the engine reports the close;
    // nothing reaches it meanwhile, and that fails no send to the others.
    bool all = true;
    for (const auto& member : group->GetPlayers())
        if (!member->IsLocal() && !SendToMember(type, data, size, member.Get(), reliable) &&
            m_session->TakesMessages(SocketServer, &member->GetAddress()))
            all = false;
    return all;
}

bool VekNet::SendToMember(uint32_t type, const void* data, uint32_t size, VekPlayer* member, bool reliable)
{
    // On the host, everything on a member's connection goes its one ordered path (see the relay's
    // constants): a reliable message takes its place on it; an unreliable one goes at once while
    // nothing waits there, else an object's state waits in place of its older one and any other
    // is lost, as unreliable messages may be.
    const auto stream = m_streams.find(member->GetID());
    const bool onPath = m_hosting && !member->IsLocal() && stream != m_streams.end() && stream->second.receiving;
    if (onPath && reliable)
        return SendOnPath(member, type, data, size);
    if (onPath && !member->HasSentDatagrams()) {
        MemberStream& receiver = stream->second;
        if (receiver.bytes > 0) {
            if (type == MessageObjectState)
                SendStateOnPath(receiver, data, size);
            return true;
        }
        receiver.handed += sizeof(Network::MessageHeader) + size;
    }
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
    // The message is the network object's now: a relay keeps it until its receivers have it.
    const ReceivedMessage message(event->data, Network::MessageBytesDeleter{});
    event->data = nullptr;
    event->FreeMessage();
    // What comes on its connection is taken in order, behind any of its relays that wait.
    if (event->socketId == SocketServer)
        net->TakeMemberMessage(from, message);
    else // a datagram whose relay has no room now is lost, as datagrams may be
        net->HandleMemberMessage(from, message, RelayTurn::Now);
    return false;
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
            net->HandleText(from, payload, size, nullptr, RelayTurn::Waits);
        else
            net->HandleData(from, payload, size, nullptr, RelayTurn::Waits);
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

bool VekNet::HandleMemberMessage(VekPlayer* from, const ReceivedMessage& message, RelayTurn turn)
{
    Core::SmartPtr<VekPlayer> sender(from);
    Network::MessageHeader header;
    std::memcpy(&header, message.get(), sizeof(header));
    const uint32_t type = header.type;
    const unsigned char* payload = message.get() + sizeof(header);
    const auto size = static_cast<uint32_t>(header.length - sizeof(header));
    PayloadReader reader(payload, size);
    uint32_t number = 0;
    const bool hasNumber = reader.U32(number);
    const bool own = hasNumber && number == from->GetID();
    switch (type) {
    case MessageGroupCreated:
        if (own)
            HandleGroupCreated(from, payload, size);
        break;
    case MessageGroupDestroyed:
        if (own)
            HandleGroupDestroyed(from, payload, size);
        break;
    case MessageObjectRemoved:
        HandleObjectRemoved(from, payload, size);
        break;
    case MessageText:
        return !own || HandleText(from, payload, size, &message, turn);
    case MessageData:
        return !own || HandleData(from, payload, size, &message, turn);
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
            SendAllObjects(from);
        break;
    case MessagePingReply:
        if (own) {
            double sentAt = -1.0;
            for (const auto& ping : m_pings)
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

bool VekNet::HandleText(VekPlayer* from, const unsigned char* payload, uint32_t size, const ReceivedMessage* relay,
                       RelayTurn turn)
{
    PayloadReader reader(payload, size);
    uint32_t sender = 0, groupNumber = 0;
    std::string text;
    if (!reader.U32(sender) || !reader.U32(groupNumber) || !reader.Text(text))
        return true;
    if (m_isHost) {
        VekGroup* group = FindGroup(groupNumber, from);
        if (!group)
            return true;
        Core::SmartPtr<VekGroup> held(group);
        if (relay && !Relay(from, *relay, group, turn))
            return false;
        if (!group->Contains(m_localPlayer.Get()))
            return true;
    }
    Notify(CORE_NEW NetTextMessage(6, text, from));
    return true;
}

bool VekNet::HandleData(VekPlayer* from, const unsigned char* payload, uint32_t size, const ReceivedMessage* relay,
                       RelayTurn turn)
{
    PayloadReader reader(payload, size);
    uint32_t sender = 0, groupNumber = 0, count = 0;
    int32_t value = 0;
    if (!reader.U32(sender) || !reader.U32(groupNumber) || !reader.I32(value) || !reader.U32(count))
        return true;
    // The bytes and the four that follow them must be there.
    if (reader.Remaining() < 4 || count > reader.Remaining() - 4)
        return true;
    const unsigned char* bytes = reader.Here();
    if (m_isHost) {
        VekGroup* group = FindGroup(groupNumber, from);
        if (!group)
            return true;
        Core::SmartPtr<VekGroup> held(group);
        if (relay && !Relay(from, *relay, group, turn))
            return false;
        if (!group->Contains(m_localPlayer.Get()))
            return true;
    }
    Notify(CORE_NEW NetDataMessage(7, value, count, count ? bytes : nullptr, from));
    return true;
}

} // namespace Plaxen
