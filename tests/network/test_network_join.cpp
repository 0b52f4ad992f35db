// Joining: refusals, sessions found on the local network, join requests that try to aim the host
// elsewhere or guess passwords, connections that never join, and a bounded list of found
// sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

#include "NetworkSessionFixture.h"
#include "network/Plaxen_Network.h"

using namespace NetTest;
using Plaxen::VekNet;
using Plaxen::VekPlayer;

namespace {

TEST_F(NetworkSession, JoinRefusals)
{
    VekNet& host = Host("secret", 2);
    struct Case {
        const char* name;
        std::string password;
        bool gameAccepts;
        int32_t expected;
    };
    const Case cases[] = {
        {"wrong password", "secrets", true, Plaxen::JoinWrongPassword},
        {"empty password", "", true, Plaxen::JoinWrongPassword},
        {"game refuses", "secret", false, Plaxen::JoinRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogOf(host).acceptPlayers = c.gameAccepts;
        VekNet& client = Client();
        EXPECT_FALSE(Join(client, host, "Nope", c.password));
        auto answers = LogOf(client).OfType(3);
        ASSERT_EQ(answers.size(), 1u);
        int32_t code = 0;
        std::memcpy(&code, answers[0].data.data(), 4);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(host.GetSessionPlayersNumber(), 1u);
        EXPECT_FALSE(client.IsNetworkGame());
        EXPECT_EQ(client.GetLocalPlayer(), nullptr);
        EXPECT_EQ(client.GetSessionPlayersNumber(), 0u);
        client.Shutdown();
    }
    // A full session answers so before the password is looked at.
    LogOf(host).acceptPlayers = true;
    VekNet& first = Client();
    ASSERT_TRUE(Join(first, host, "First"));
    VekNet& second = Client();
    EXPECT_FALSE(Join(second, host, "Second", "wrong"));
    int32_t code = 0;
    std::memcpy(&code, LogOf(second).OfType(3).at(0).data.data(), 4);
    EXPECT_EQ(code, Plaxen::JoinSessionFull);
}

TEST_F(NetworkSession, TheClientFindsTheSessionOnTheLocalNetwork)
{
    VekNet& host = Host();
    const Network::SocketAddress destination =
        Network::GetBroadcastDestination(host.GetSession()->GetHostAddress(), 1, discoveryPort);
    VekNet& client = Client();
    if (!BroadcastLoopsBack(destination))
        GTEST_SKIP() << "broadcasts to " << destination.GetText().c_str() << " do not reach this machine";
    // Other sessions may be heard on the network too: this host's is the one with its address.
    auto find = [&](VekNet& listener) -> const Plaxen::VekBroadcast* {
        for (const Plaxen::VekBroadcast& b : listener.GetBroadcasts())
            if (b.GetAddress() == host.GetHostAddress())
                return &b;
        return nullptr;
    };
    ASSERT_TRUE(RunUntil([&] { return find(client) != nullptr; }));
    const Plaxen::VekBroadcast found = *find(client);
    EXPECT_EQ(found.GetHostName(), "Game Night");
    EXPECT_EQ(found.GetNetworkID(), "TestGame");
    EXPECT_TRUE(found.IsPasswordProtected());
    EXPECT_EQ(found.GetSessionMaxPlayers(), 4u);
    EXPECT_EQ(found.GetSessionPlayersNumber(), 1u);
    // Heard again and again, it stays one entry.
    RunFor(100);
    EXPECT_EQ(std::count_if(client.GetBroadcasts().begin(), client.GetBroadcasts().end(),
                            [&](const Plaxen::VekBroadcast& b) { return b.GetAddress() == host.GetHostAddress(); }),
              1);
    // Joining with what was found works; a joined client keeps no found sessions.
    ASSERT_TRUE(Join(client, host, "Finder", "secret"));
    EXPECT_TRUE(client.GetBroadcasts().empty());

    // The count goes up for the next listener; a session not heard for the time-out is forgotten.
    VekNet& other = Client();
    ASSERT_TRUE(RunUntil([&] { return find(other) && find(other)->GetSessionPlayersNumber() == 2; }));
    host.Shutdown();
    ASSERT_TRUE(RunUntil([&] { return find(other) == nullptr; }));
}

// A datagram socket of this machine that counts what reaches it.
class Bystander {
public:
    Bystander() : m_socket(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        bind(m_socket, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
        socklen_t length = sizeof(any);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&any), &length);
        m_port = any.sin_port;
    }
    ~Bystander() { close(m_socket); }
    // Its port at the given machine's address.
    sockaddr_in At(const Network::SocketAddress& machine) const
    {
        sockaddr_in address = machine.GetSocketAddress();
        address.sin_port = m_port;
        return address;
    }
    int Received()
    {
        unsigned char buffer[2048];
        while (recv(m_socket, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
            ++m_received;
        return m_received;
    }

private:
    int m_socket;
    uint16_t m_port = 0;
    int m_received = 0;
};

TEST_F(NetworkSession, AJoinRecordCannotAimTheHostAtAnotherAddress)
{
    VekNet& host = Host();
    Bystander bystander;
    HandMadePeer peer(host.GetHostAddress());
    ASSERT_TRUE(peer.IsConnected());
    // The record names the bystander's port on this machine as the player's address.
    ASSERT_TRUE(peer.Join("secret", "Mallory", bystander.At(host.GetHostAddress())));
    ASSERT_TRUE(RunUntil([&] { return host.FindPlayerByName("Mallory") != nullptr; }));
    VekPlayer* mallory = host.FindPlayerByName("Mallory");
    EXPECT_EQ(mallory->GetAddress().GetPort(), peer.GetPort());
    EXPECT_EQ(mallory->GetAddress().GetAddress(), host.GetHostAddress().GetAddress());

    // A second join on the same connection makes no second player.
    ASSERT_TRUE(peer.Join("secret", "Mallory's twin", bystander.At(host.GetHostAddress())));
    // Pings every frame and the level name every tick go to the peer only.
    RunFor(300);
    EXPECT_EQ(host.GetSessionPlayersNumber(), 2u);
    EXPECT_EQ(host.FindPlayerByName("Mallory's twin"), nullptr);
    EXPECT_EQ(bystander.Received(), 0);

    // The connection closes: its player goes.
    peer.Close();
    ASSERT_TRUE(RunUntil([&] { return host.GetSessionPlayersNumber() == 1; }));
    ASSERT_FALSE(LogOf(host).OfType(5).empty());
    EXPECT_EQ(LogOf(host).OfType(5).back().player, "Mallory");
}

TEST_F(NetworkSession, ARefusedJoinEndsItsConnection)
{
    VekNet& host = Host();
    // One guess: the answer arrives, then the connection ends.
    HandMadePeer guesser(host.GetHostAddress());
    ASSERT_TRUE(guesser.IsConnected());
    ASSERT_TRUE(guesser.Join("guess", "Mallory", guesser.GetLocal()));
    // The host's answers, read while it serves.
    bool closed = false;
    auto answers = [&](HandMadePeer& peer) {
        std::atomic<bool> reading{true};
        std::thread serve([&] {
            while (reading) {
                host.Update(0.001f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::vector<int32_t> replies = peer.JoinReplies(2000, closed);
        reading = false;
        serve.join();
        return replies;
    };
    std::vector<int32_t> replies = answers(guesser);
    EXPECT_EQ(replies, std::vector<int32_t>{Plaxen::JoinWrongPassword});
    EXPECT_TRUE(closed);

    // Guesses sent together: only the first is answered, and the right one among them is never
    // taken.
    HandMadePeer batch(host.GetHostAddress());
    std::vector<unsigned char> guesses;
    for (const char* password : {"guess", "another", "secret"}) {
        const std::vector<unsigned char> request = HandMadePeer::JoinRequest(password, "Mallory", batch.GetLocal());
        guesses.insert(guesses.end(), request.begin(), request.end());
    }
    ASSERT_TRUE(batch.Send(guesses));
    replies = answers(batch);
    EXPECT_EQ(replies, std::vector<int32_t>{Plaxen::JoinWrongPassword});
    EXPECT_TRUE(closed);
    EXPECT_EQ(host.GetSessionPlayersNumber(), 1u);
    EXPECT_TRUE(LogOf(host).OfType(2).empty()); // the game was never asked

    // The engine's client joins on a new connection each time: refused, it hears why, and its
    // next join with the right password holds.
    VekNet& client = Client();
    EXPECT_FALSE(Join(client, host, "Guest", "wrong"));
    ASSERT_EQ(LogOf(client).OfType(3).size(), 1u);
    int32_t code = 0;
    std::memcpy(&code, LogOf(client).OfType(3)[0].data.data(), 4);
    EXPECT_EQ(code, Plaxen::JoinWrongPassword);
    ASSERT_TRUE(Join(client, host, "Guest", "secret"));
    RunFor(200);
    EXPECT_TRUE(client.IsNetworkGame());
    EXPECT_EQ(client.GetSessionPlayersNumber(), 2u);
    EXPECT_EQ(host.GetSessionPlayersNumber(), 2u);
}

TEST_F(MisbehavingPeers, ConnectionsThatNeverJoinAreClosed)
{
    VekNet& host = Host();
    host.SetJoinTimeOut(500);
    // More connections wait than may: the oldest are closed for the newer ones.
    const std::size_t extra = 4;
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (std::size_t i = 0; i < VekNet::MaxWaitingConnections + extra; ++i) {
        silent.push_back(std::make_unique<RawPeer>(host.GetHostAddress()));
        ASSERT_TRUE(silent.back()->IsConnected());
        // One at a time: the server's backlog is as small as its session.
        ASSERT_TRUE(RunUntil([&] { return host.GetWaitingConnectionCount() == std::min(i + 1, VekNet::MaxWaitingConnections); }));
    }
    auto closedCount = [&](std::size_t from, std::size_t to) {
        std::size_t closed = 0;
        for (std::size_t i = from; i < to; ++i)
            closed += silent[i]->Read(0) ? 0 : 1;
        return closed;
    };
    ASSERT_TRUE(RunUntil([&] { return closedCount(0, extra) == extra; }));
    EXPECT_LE(host.GetWaitingConnectionCount(), VekNet::MaxWaitingConnections);
    // The others are closed once they waited the join time-out.
    ASSERT_TRUE(RunUntil([&] { return closedCount(extra, silent.size()) == silent.size() - extra; }));
    EXPECT_EQ(host.GetWaitingConnectionCount(), 0u);
    // A player who joins is not among them.
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    RunFor(700);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(host.GetSessionPlayersNumber(), 2u);
}

// Idle connections from another machine, opened at a steady rate, while players connect from this
// one and send their join request only a while later, as after a first segment lost on the way.
TEST_F(MisbehavingPeers, IdleConnectionsFromOneAddressDoNotCrowdOutSlowJoiners)
{
    const struct {
        const char* name;
        int idlePerSecond;
        int requestAfterMs;
    } cases[] = {
        {"100 idle connections a second, requests 250 ms late", 100, 250},
        {"500 idle connections a second, requests 50 ms late", 500, 50},
    };
    constexpr int Joiners = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host("secret", Joiners + 1);
        const Network::SocketAddress server = host.GetHostAddress();
        std::atomic<bool> stop{false};
        std::atomic<int> opened{0};
        std::thread idle([&] {
            sockaddr_in elsewhere{};
            elsewhere.sin_family = AF_INET;
            elsewhere.sin_addr.s_addr = htonl(0x7F000002);
            const sockaddr_in& to = server.GetSocketAddress();
            std::deque<int> open;
            const auto period = std::chrono::microseconds(1000000 / c.idlePerSecond);
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (bind(s, reinterpret_cast<const sockaddr*>(&elsewhere), sizeof(elsewhere)) == 0 &&
                    connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) {
                    open.push_back(s);
                    ++opened;
                } else {
                    close(s);
                }
                // The host closed the older ones long ago.
                while (open.size() > static_cast<std::size_t>(c.idlePerSecond)) {
                    close(open.front());
                    open.pop_front();
                }
                next += period;
                std::this_thread::sleep_until(next);
            }
            for (int s : open)
                close(s);
        });
        std::atomic<int> joined{0};
        std::atomic<bool> done{false};
        std::thread players([&] {
            std::vector<std::unique_ptr<HandMadePeer>> members;
            for (int i = 0; i < Joiners; ++i) {
                auto peer = std::make_unique<HandMadePeer>(server);
                std::this_thread::sleep_for(std::chrono::milliseconds(c.requestAfterMs));
                std::optional<int32_t> reply;
                if (peer->Join("secret", "Slow " + std::to_string(i), peer->GetLocal()))
                    reply = peer->JoinReply(2000);
                joined += reply && *reply > 0 ? 1 : 0;
                members.push_back(std::move(peer));
            }
            done = true;
        });
        while (!done) {
            host.Update(0.005f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stop = true;
        players.join();
        idle.join();
        EXPECT_GT(opened, static_cast<int>(4 * VekNet::MaxWaitingConnections)); // the idle ones came
        EXPECT_EQ(joined, Joiners);
        EXPECT_LE(host.GetWaitingConnectionCount(), VekNet::MaxWaitingConnections);
    }
}

TEST_F(MisbehavingPeers, AClientKeepsABoundedListOfFoundSessions)
{
    VekNet& client = Client();
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    const Network::SocketAddress discovery("127.0.0.1", discoveryPort);
    // Session records, each claiming a host of its own.
    auto announce = [&](uint16_t port, const std::string& name) {
        Network::SocketAddress claimed("10.0.0.1", port);
        std::vector<unsigned char> message(8 + 16 + 13);
        claimed.GetBytes(message.data() + 8);
        const uint32_t maxPlayers = 4, players = 1, nameLength = static_cast<uint32_t>(name.size() + 1);
        std::memcpy(message.data() + 24, &maxPlayers, 4);
        std::memcpy(message.data() + 28, &players, 4);
        std::memcpy(message.data() + 33, &nameLength, 4);
        message.insert(message.end(), name.begin(), name.end());
        message.push_back(0);
        message.insert(message.end(), {'G', 0});
        const uint32_t header[2] = {Plaxen::MessageSessionRecord, static_cast<uint32_t>(message.size())};
        std::memcpy(message.data(), header, 8);
        sendto(raw, message.data(), message.size(), 0,
               reinterpret_cast<const sockaddr*>(&discovery.GetSocketAddress()), sizeof(sockaddr_in));
    };
    client.SetBroadcastTimeOut(1000.0f);
    for (uint16_t port = 1000; port < 1300; ++port)
        announce(port, "Fake");
    announce(1299, "Last");
    ASSERT_TRUE(RunUntil([&] {
        for (const Plaxen::VekBroadcast& found : client.GetBroadcasts())
            if (found.GetHostName() == "Last")
                return true;
        return client.GetSession()->GetQueuedEventCount() == 0 && client.GetBroadcasts().size() >= VekNet::MaxFoundSessions;
    }));
    RunFor(100);
    EXPECT_EQ(client.GetBroadcasts().size(), VekNet::MaxFoundSessions);
    // Once they are no longer heard they go, and a new session is found.
    client.SetBroadcastTimeOut(0.5f);
    ASSERT_TRUE(RunUntil([&] { return client.GetBroadcasts().empty(); }));
    announce(2000, "Real");
    ASSERT_TRUE(RunUntil([&] { return client.GetBroadcasts().size() == 1; }));
    EXPECT_EQ(client.GetBroadcasts().front().GetHostName(), "Real");
    close(raw);
}

TEST(VekBroadcast, MalformedSessionRecordsAreIgnored)
{
    unsigned char record[64] = {};
    const uint32_t tooLong = 40;
    std::memcpy(record + 25, &tooLong, 4);
    Plaxen::VekBroadcast found;
    EXPECT_FALSE(found.ReadRecord(record, 28)); // shorter than the fixed part
    EXPECT_FALSE(found.ReadRecord(record, 60)); // the name runs past the end
    const uint32_t four = 4;
    std::memcpy(record + 25, &four, 4);
    std::memcpy(record + 29, "Roomxyz", 7);
    EXPECT_FALSE(found.ReadRecord(record, 36)); // the game identifier has no end
    EXPECT_TRUE(found.ReadRecord(record, 37));
    EXPECT_EQ(found.GetHostName(), "Room");
    EXPECT_EQ(found.GetNetworkID(), "xyz");
}

} // namespace
