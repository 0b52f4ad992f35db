// Messages between a host and its clients: text and data both ways, malformed and forged
// messages, and datagrams that speak for a member only from its connection's address.
#include <gtest/gtest.h>

#include <cstring>

#include "NetworkSessionFixture.h"
#include "core/Internal_Keyboard.h"
#include "network/Plaxen_Network.h"

using namespace NetTest;
using Plaxen::VekNet;
using Plaxen::VekPlayer;

namespace {

// ---- Messages ----------------------------------------------------------------------------------

TEST_F(NetworkSession, TextAndDataBothWays)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    for (bool reliable : {true, false}) {
        SCOPED_TRACE(reliable);
        LogOf(host).told.clear();
        LogOf(client).told.clear();
        ASSERT_TRUE(client.SendTextMessage(reliable, "hello host", true));
        ASSERT_TRUE(host.SendTextMessage(reliable, "hello guest", false));
        ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(6).empty() && LogOf(client).OfType(6).size() >= 2; }));
        EXPECT_EQ(LogOf(host).OfType(6)[0].text, "hello host");
        EXPECT_EQ(LogOf(host).OfType(6)[0].player, "Guest");
        // The client told itself, then heard the host; its own message relayed back is ignored.
        RunFor(30);
        auto heard = LogOf(client).OfType(6);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].text, "hello host");
        EXPECT_EQ(heard[0].player, "Guest");
        EXPECT_EQ(heard[1].text, "hello guest");
        EXPECT_EQ(heard[1].player, "Hostess");
    }

    const unsigned char bytes[5] = {1, 2, 3, 4, 5};
    LogOf(host).told.clear();
    LogOf(client).told.clear();
    ASSERT_TRUE(client.SendDataMessage(true, -42, sizeof(bytes), bytes, false));
    VekPlayer* guest = host.FindPlayer(client.GetLocalPlayer()->GetID());
    ASSERT_TRUE(host.SendDataMessageToPlayer(true, 7, 0, nullptr, guest, false));
    ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(7).empty() && !LogOf(client).OfType(7).empty(); }));
    EXPECT_EQ(LogOf(host).OfType(7)[0].value, -42);
    EXPECT_EQ(LogOf(host).OfType(7)[0].data, std::vector<unsigned char>(bytes, bytes + 5));
    EXPECT_EQ(LogOf(client).OfType(7)[0].value, 7);
    EXPECT_TRUE(LogOf(client).OfType(7)[0].dataNull); // no bytes: a null pointer
}

// A peer that takes as fast as its frames let it is never dropped for its sender's burst, however
// large the messages, up to the largest there may be: three back to back, each way.
TEST_F(NetworkSession, LargeMessagesBackToBackReachAPeerReadingAtFullSpeed)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    LogOf(host).keepData = false;
    LogOf(client).keepData = false;
    // The data message's own fields and the engine's header take the rest of the largest message.
    const uint32_t sizes[] = {1u << 20, 8u << 20, (16u << 20) - 64};
    const std::vector<unsigned char> bytes(sizes[2], 0x5A);
    for (bool fromHost : {true, false}) {
        SCOPED_TRACE(fromHost ? "host to member" : "member to host");
        VekNet& sender = fromHost ? host : client;
        VekNet& receiver = fromHost ? client : host;
        VekPlayer* to = fromHost ? host.FindPlayer(client.GetLocalPlayer()->GetID())
                                 : client.FindPlayer(host.GetLocalPlayer()->GetID());
        ASSERT_NE(to, nullptr);
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(sender.SendDataMessageToPlayer(true, static_cast<int32_t>(i), sizes[i], bytes.data(), to, false));
        auto dropped = [&] { return !host.FindPlayerByName("Guest") || !client.IsNetworkGame(); };
        // The time-out only ends a run that hangs; the judgment is whether the peer stayed.
        RunUntil([&] { return LogOf(receiver).OfType(7).size() >= 3 || dropped(); }, 120000);
        ASSERT_FALSE(dropped()) << LogOf(receiver).OfType(7).size() << " of 3 arrived";
        const std::vector<Told> heard = LogOf(receiver).OfType(7);
        ASSERT_EQ(heard.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(heard[i].value, static_cast<int32_t>(i));
            EXPECT_EQ(heard[i].size, sizes[i]);
        }
    }
}

// ---- Malformed and forged messages -------------------------------------------------------------

TEST_F(NetworkSession, MalformedMessagesChangeNothing)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    ASSERT_TRUE(RunUntil([&] { return client.GetSessionPlayersNumber() == 2; }));
    const uint32_t me = client.GetLocalPlayer()->GetID();
    auto u32 = [](uint32_t v) {
        std::vector<unsigned char> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto cat = [](std::vector<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    auto text = [](const std::string& s, bool zero = true) {
        std::vector<unsigned char> b(s.begin(), s.end());
        if (zero)
            b.push_back(0);
        return b;
    };
    const struct {
        const char* name;
        uint32_t type;
        std::vector<unsigned char> payload;
    } cases[] = {
        {"empty text message", Plaxen::MessageText, {}},
        {"text without its zero", Plaxen::MessageText, cat({u32(me), u32(1), text("no end", false)})},
        {"data count beyond the payload", Plaxen::MessageData, cat({u32(me), u32(1), u32(5), u32(0xFFFFFFF0u)})},
        {"data without the last four bytes", Plaxen::MessageData, cat({u32(me), u32(1), u32(5), u32(2), {9, 9}})},
        {"text in another player's name", Plaxen::MessageText, cat({u32(host.GetLocalPlayer()->GetID()), u32(1), text("forged")})},
        {"group with no name end", Plaxen::MessageGroupCreated, cat({u32(me), u32(77), text("Gang", false)})},
        {"dropping everybody's group", Plaxen::MessageGroupDestroyed, cat({u32(me), u32(1)})},
        {"truncated removal", Plaxen::MessageObjectRemoved, u32(me)},
        {"key records for another player", Plaxen::MessageKeyboardState, cat({u32(me + 100), std::vector<unsigned char>(12, 1)})},
        {"mouse block too short", Plaxen::MessageMouseState, cat({u32(me), std::vector<unsigned char>(27, 1)})},
        {"truncated join", Plaxen::MessageJoinRequest, text("secret")},
        {"join record without a name end", Plaxen::MessageJoinRequest, cat({text("secret"), std::vector<unsigned char>(30, 'x')})},
        {"a type beyond the protocol", 99, u32(me)},
    };
    Network::Vek_Session* session = client.GetSession();
    const std::size_t groups = host.GetGroupCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogOf(host).told.clear();
        ASSERT_TRUE(session->Send(3, c.type, c.payload.data(), static_cast<uint32_t>(c.payload.size()),
                                  host.GetHostAddress(), nullptr));
        RunFor(20);
        EXPECT_TRUE(LogOf(host).OfType(6).empty());
        EXPECT_TRUE(LogOf(host).OfType(7).empty());
        EXPECT_TRUE(LogOf(host).OfType(2).empty());
        EXPECT_EQ(host.GetSessionPlayersNumber(), 2u);
        EXPECT_EQ(host.GetGroupCount(), groups);
        EXPECT_NE(host.FindGroup(1, nullptr), nullptr);
    }
    // The session still works afterwards.
    ASSERT_TRUE(client.SendTextMessage(true, "still here", false));
    ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(6).empty(); }));

    // Datagrams that are not from the host do not reach a client.
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    Network::SocketAddress clientAddress = client.GetLocalPlayer()->GetAddress();
    std::vector<unsigned char> forged = cat({u32(Plaxen::MessageLevelName), u32(8 + 5), text("Evil")});
    LogOf(client).told.clear();
    tokens.levels[&client] = "Calm";
    ASSERT_GT(sendto(raw, forged.data(), forged.size(), 0,
                     reinterpret_cast<const sockaddr*>(&clientAddress.GetSocketAddress()), sizeof(sockaddr_in)),
              0);
    RunFor(30);
    EXPECT_TRUE(tokens.switches[&client].empty() || tokens.switches[&client].back() != "Evil");
    close(raw);
}

// A datagram socket bound to an address of this machine.
int DatagramSocketAt(const sockaddr_in& address)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Key records saying Space went down, in the name of player `number`.
std::vector<unsigned char> SpaceDownFrom(uint32_t number)
{
    std::vector<unsigned char> message(8 + 4 + sizeof(Input::KeyRecord));
    const uint32_t header[2] = {Plaxen::MessageKeyboardState, static_cast<uint32_t>(message.size())};
    std::memcpy(message.data(), header, 8);
    std::memcpy(message.data() + 8, &number, 4);
    Input::KeyRecord record{{1, 1, 0, 1, 0}, {0, 0, 0}, static_cast<uint32_t>(Input::GetVirtualKey(Input::KeySpace))};
    std::memcpy(message.data() + 12, &record, sizeof(record));
    return message;
}

int DatagramsWaiting(int s)
{
    int count = 0;
    unsigned char buffer[2048];
    while (recv(s, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}

TEST_F(NetworkSession, AMembersDatagramsComeOnlyFromItsConnectionsAddress)
{
    VekNet& host = Host();
    HandMadePeer peer(host.GetHostAddress());
    ASSERT_TRUE(peer.IsConnected());
    ASSERT_TRUE(peer.Join("secret", "Mallory", peer.GetLocal()));
    ASSERT_TRUE(RunUntil([&] { return host.FindPlayerByName("Mallory") != nullptr; }));
    VekPlayer* member = host.FindPlayerByName("Mallory");
    const uint32_t number = member->GetID();
    const sockaddr_in& to = host.GetHostAddress().GetSocketAddress();

    // Datagrams in the member's name from another program of its machine, and from another
    // machine (another loopback address) on the member's port, arrive before any of its own.
    const sockaddr_in own = peer.GetLocal();
    sockaddr_in samePortElsewhere = own;
    samePortElsewhere.sin_addr.s_addr = htonl(own.sin_addr.s_addr == htonl(0x7F000002) ? 0x7F000003 : 0x7F000002);
    sockaddr_in otherPortHere = own;
    otherPortHere.sin_port = 0;
    for (const sockaddr_in& from : {otherPortHere, samePortElsewhere}) {
        SCOPED_TRACE(ntohs(from.sin_port) ? "another machine" : "another program");
        const int stranger = DatagramSocketAt(from);
        ASSERT_GE(stranger, 0);
        const std::vector<unsigned char> keys = SpaceDownFrom(number);
        ASSERT_GT(sendto(stranger, keys.data(), keys.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
        // The host pings every frame: none of them may reach the stranger.
        RunFor(150);
        EXPECT_FALSE(member->GetKeyboard()->IsPressed(Input::KeySpace));
        EXPECT_FALSE(member->HasSentDatagrams());
        EXPECT_EQ(DatagramsWaiting(stranger), 0);
        close(stranger);
    }

    // The member's own datagrams come from the address of its connection: they count, and the
    // host's datagrams go back there.
    const int socketOfItsOwn = DatagramSocketAt(own);
    ASSERT_GE(socketOfItsOwn, 0);
    const std::vector<unsigned char> keys = SpaceDownFrom(number);
    ASSERT_GT(sendto(socketOfItsOwn, keys.data(), keys.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              0);
    ASSERT_TRUE(RunUntil([&] { return member->GetKeyboard()->IsPressed(Input::KeySpace); }));
    EXPECT_TRUE(member->HasSentDatagrams());
    EXPECT_TRUE(RunUntil([&] { return DatagramsWaiting(socketOfItsOwn) > 0; }));
    close(socketOfItsOwn);
}

TEST_F(NetworkSession, TheClientSendsItsDatagramsFromItsConnectionsAddress)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    VekPlayer* guest = host.FindPlayer(client.GetLocalPlayer()->GetID());
    ASSERT_NE(guest, nullptr);
    // Its answers to the host's pings travel as datagrams and are taken.
    ASSERT_TRUE(RunUntil([&] { return guest->HasSentDatagrams(); }));
    EXPECT_TRUE(guest->GetAddress() == client.GetLocalPlayer()->GetAddress());
}

} // namespace
