// The socket engine: framing, addresses, sessions over loopback, the event queue's delivery
// modes and the broadcast.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SessionEvent;
using Network::SocketAddress;
using Network::Vek_Session;

namespace {

std::vector<unsigned char> Framed(uint32_t type, const std::string& payload)
{
    std::vector<unsigned char> message(8 + payload.size());
    const Network::MessageHeader header{type, static_cast<uint32_t>(message.size())};
    std::memcpy(message.data(), &header, 8);
    std::memcpy(message.data() + 8, payload.data(), payload.size());
    return message;
}

std::string PayloadOf(const unsigned char* message)
{
    Network::MessageHeader header;
    std::memcpy(&header, message, 8);
    return std::string(reinterpret_cast<const char*>(message + 8), header.length - 8);
}

// A started session whose events go to its own recorder.
struct Session {
    explicit Session(bool threaded = false, int maxEventThreads = 0)
    {
        session = std::make_unique<Vek_Session>();
        started = session->Start("test", "", false, &Recorder::Handler, 0, threaded, maxEventThreads, 0, 1);
        session->SetUserData(&recorder);
    }
    ~Session() { session->Stop(); }
    bool Pump(const std::function<bool()>& done) { return PumpUntil(session.get(), done); }
    bool PumpUntilKind(int kind, std::size_t count = 1)
    {
        return Pump([&] { return recorder.OfKind(kind).size() >= count; });
    }

    Recorder recorder;
    std::unique_ptr<Vek_Session> session;
    bool started = false;
};

SocketAddress Loopback(int port = 0) { return SocketAddress("127.0.0.1", port); }

// A server on socket 2 of `host` and a client stream socket 7 of `client` connected to it.
void Connect(Session& host, Session& client, SocketAddress& serverAddress, bool watchClient = true)
{
    ASSERT_TRUE(host.session->StartServer(Loopback(), 4));
    ASSERT_TRUE(host.session->GetLocalAddress(2, serverAddress));
    ASSERT_NE(client.session->OpenSocket(7, Network::SocketStream, SocketAddress(), 0, 0), nullptr);
    ASSERT_TRUE(client.session->Connect(7, serverAddress));
    if (watchClient) {
        ASSERT_TRUE(client.session->SetSocketFlags(7, Network::WatchRead));
    }
    ASSERT_TRUE(host.PumpUntilKind(Network::ConnectionAccepted));
}

TEST(SocketEngine, MessagesAreFramedByTheirHeader)
{
    const char payload[12] = "hello world";
    std::unique_ptr<unsigned char[]> message(Network::BuildMessage(7, payload, sizeof(payload)));
    const unsigned char header[8] = {7, 0, 0, 0, 20, 0, 0, 0};
    EXPECT_EQ(std::memcmp(message.get(), header, 8), 0);
    EXPECT_EQ(std::memcmp(message.get() + 8, payload, 12), 0);
    EXPECT_EQ(Network::BuildMessage(1, payload, Network::MaxMessageSize), nullptr);
}

TEST(SocketEngine, AddressesFromNamesAndPorts)
{
    SocketAddress a("10.0.0.2", 3000);
    EXPECT_EQ(a.ToString(), "10.0.0.2 : 3000");
    EXPECT_EQ(a.GetAddressByte(4), 2);
    // Ports are signed 16-bit values.
    EXPECT_EQ(SocketAddress("10.0.0.2", 0).GetPort(), 0);
    EXPECT_EQ(SocketAddress("10.0.0.2", 40000).GetPort(), 0);
    EXPECT_EQ(SocketAddress("10.0.0.2", 32767).GetPort(), 32767);
    SocketAddress none("", 80);
    EXPECT_EQ(none.GetAddress(), 0u);
    EXPECT_EQ(none.GetText(), "");
    EXPECT_TRUE(SocketAddress("localhost", 5) == SocketAddress("127.0.0.1", 5));
    EXPECT_FALSE(SocketAddress("127.0.0.1", 5) == SocketAddress("127.0.0.1", 6));
}

TEST(SocketEngine, BroadcastDestinationFollowsTheMaskClass)
{
    const SocketAddress host("192.168.1.20", 0);
    const struct {
        int maskClass;
        const char* expected;
    } cases[] = {{1, "192.168.1.255"}, {2, "192.168.255.255"}, {3, "192.255.255.255"}, {7, "255.255.255.255"}};
    for (const auto& c : cases) {
        SocketAddress destination = Network::GetBroadcastDestination(host, c.maskClass, 4000);
        EXPECT_EQ(destination.GetText(), c.expected) << c.maskClass;
        EXPECT_EQ(destination.GetPort(), 4000);
    }
}

TEST(StreamBuffer, CutsAStreamBackIntoWholeMessages)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Network::StreamBuffer buffer;
    std::vector<unsigned char*> out;

    // Three in one read, in order.
    std::vector<unsigned char> bytes;
    for (const char* text : {"one", "two", "three"}) {
        auto m = Framed(1, text);
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    // Then the first half of a fourth.
    auto fourth = Framed(2, "fourth message");
    bytes.insert(bytes.end(), fourth.begin(), fourth.begin() + 5);
    ASSERT_EQ(write(pair[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(buffer.Receive(pair[1], out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(PayloadOf(out[0]), "one");
    EXPECT_EQ(PayloadOf(out[2]), "three");
    for (unsigned char* m : out)
        delete[] m;
    out.clear();

    // The rest arrives: one whole message.
    ASSERT_EQ(write(pair[0], fourth.data() + 5, fourth.size() - 5), static_cast<ssize_t>(fourth.size() - 5));
    ASSERT_TRUE(buffer.Receive(pair[1], out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(PayloadOf(out[0]), "fourth message");
    delete[] out[0];
    out.clear();
    EXPECT_EQ(buffer.GetHeldCount(), 0u);

    // A peer that closes is reported.
    close(pair[0]);
    EXPECT_FALSE(buffer.Receive(pair[1], out));
    close(pair[1]);
}

TEST(StreamBuffer, AHeaderNoMessageCanHaveEndsTheStream)
{
    const uint32_t lengths[] = {0, 7, Network::MaxMessageSize + 1, 0xFFFFFFFFu};
    for (uint32_t length : lengths) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        auto good = Framed(1, "ok");
        const Network::MessageHeader bad{3, length};
        std::vector<unsigned char> bytes(good);
        bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&bad),
                     reinterpret_cast<const unsigned char*>(&bad) + 8);
        ASSERT_EQ(write(pair[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        Network::StreamBuffer buffer;
        std::vector<unsigned char*> out;
        EXPECT_FALSE(buffer.Receive(pair[1], out)) << length;
        // What came before the broken header is still delivered.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(PayloadOf(out[0]), "ok");
        delete[] out[0];
        close(pair[0]);
        close(pair[1]);
    }
}

TEST(VekSession, StartAndStopDeliverTheirEventsOnTheCaller)
{
    Recorder recorder;
    Vek_Session session;
    ASSERT_TRUE(session.Start("s", "", false, &Recorder::Handler, 0, false, 0, 0, 1));
    session.SetUserData(&recorder);
    EXPECT_FALSE(session.GetHostAddressText().empty());
    ASSERT_NE(session.OpenSocket(9, Network::SocketDatagram, Loopback(), Network::WatchRead, 0), nullptr);
    EXPECT_EQ(session.OpenSocket(9, Network::SocketDatagram, Loopback(), 0, 0), nullptr); // id in use
    EXPECT_EQ(recorder.OfKind(Network::SocketOpened).size(), 1u);
    EXPECT_TRUE(session.Stop());
    auto events = recorder.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2].kind, Network::SocketClosed);
    EXPECT_EQ(events[events.size() - 2].socketId, 9);
    EXPECT_EQ(events.back().kind, Network::SessionStopped);
    EXPECT_FALSE(session.Stop());
    EXPECT_FALSE(session.HasSocket(9));
}

TEST(VekSession, StreamTrafficBothWays)
{
    Session host, client;
    ASSERT_TRUE(host.started && client.started);
    SocketAddress server;
    Connect(host, client, server);
    EXPECT_FALSE(host.session->StartServer(Loopback(), 4)); // already serving

    // Three messages from the client arrive in order.
    for (const char* text : {"a", "bb", "ccc"})
        ASSERT_TRUE(client.session->Send(7, 5, text, static_cast<uint32_t>(std::strlen(text)), server, nullptr));
    ASSERT_TRUE(host.PumpUntilKind(Network::DataReceived, 3));
    auto received = host.recorder.OfKind(Network::DataReceived);
    EXPECT_EQ(std::string(received[0].payload.begin(), received[0].payload.end()), "a");
    EXPECT_EQ(std::string(received[2].payload.begin(), received[2].payload.end()), "ccc");
    EXPECT_EQ(received[0].type, 5u);
    const SocketAddress peer = received[0].address;

    // The host answers on the connection to that peer; an unknown peer fails.
    ASSERT_TRUE(host.session->Send(2, 6, "back", 4, peer, nullptr));
    EXPECT_FALSE(host.session->Send(2, 6, "back", 4, Loopback(1), nullptr));
    ASSERT_TRUE(client.PumpUntilKind(Network::DataReceived));
    EXPECT_EQ(client.recorder.OfKind(Network::DataReceived)[0].type, 6u);
    // A connected stream sends only to its peer.
    EXPECT_FALSE(client.session->Send(7, 5, "x", 1, Loopback(1), nullptr));

    // The client closes: its socket goes, the host hears the connection close.
    ASSERT_TRUE(client.session->CloseSocket(7, true));
    EXPECT_FALSE(client.session->HasSocket(7));
    EXPECT_TRUE(client.PumpUntilKind(Network::SocketClosed));
    ASSERT_TRUE(host.PumpUntilKind(Network::ConnectionClosed));
    EXPECT_TRUE(host.recorder.OfKind(Network::ConnectionClosed)[0].address == peer);
    EXPECT_FALSE(host.session->HasConnection(2, peer));
}

TEST(VekSession, PolledReceiveWaitsForAWholeMessage)
{
    Session host, client;
    SocketAddress server;
    Connect(host, client, server, false);
    std::vector<SessionEvent> events;
    // Nothing there yet: a bounded wait fails.
    EXPECT_FALSE(client.session->Receive(7, events, 20));
    auto peer = host.recorder.OfKind(Network::ConnectionAccepted)[0].address;
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host.session->Send(2, 1, "first", 5, peer, nullptr);
        host.session->Send(2, 2, "second", 6, peer, nullptr);
    });
    ASSERT_TRUE(client.session->Receive(7, events, 5000));
    sender.join();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].messageType, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(events[0].payload), events[0].payloadSize), "first");
    Vek_Session::FreeEvents(events);
    EXPECT_TRUE(events.empty());

    // A watched socket is not polled.
    ASSERT_TRUE(client.session->SetSocketFlags(7, Network::WatchRead));
    EXPECT_FALSE(client.session->Receive(7, events, 0));
}

TEST(VekSession, ANonBlockingConnectToAClosedPortFailsOnce)
{
    Session client;
    const int port = FreePort();
    ASSERT_NE(client.session->OpenSocket(3, Network::SocketStream, SocketAddress(), 0, Network::OptionNonBlocking),
              nullptr);
    ASSERT_TRUE(client.session->Connect(3, Loopback(port)));
    EXPECT_FALSE(client.session->Connect(3, Loopback(port))); // one request at a time
    ASSERT_TRUE(client.PumpUntilKind(Network::ConnectResult));
    PumpUntil(client.session.get(), [] { return false; }, 30);
    auto results = client.recorder.OfKind(Network::ConnectResult);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].failed);
    EXPECT_TRUE(client.session->HasSocket(3));
}

TEST(VekSession, QueuedSendsAndAsyncConnectReportTheirOutcome)
{
    Session host, client;
    SocketAddress server;
    ASSERT_TRUE(host.session->StartServer(Loopback(), 4));
    ASSERT_TRUE(host.session->GetLocalAddress(2, server));
    ASSERT_NE(client.session->OpenSocket(3, Network::SocketStream, SocketAddress(), Network::QueueSends,
                                         Network::OptionNonBlocking),
              nullptr);
    ASSERT_TRUE(client.session->Connect(3, server));
    ASSERT_TRUE(client.PumpUntilKind(Network::ConnectResult));
    EXPECT_FALSE(client.recorder.OfKind(Network::ConnectResult)[0].failed);
    SocketAddress remote;
    ASSERT_TRUE(client.session->GetRemoteAddress(3, remote));
    EXPECT_TRUE(remote == server);

    ASSERT_TRUE(client.session->Send(3, 9, "queued", 6, server, nullptr));
    ASSERT_TRUE(client.PumpUntilKind(Network::SendResult));
    EXPECT_FALSE(client.recorder.OfKind(Network::SendResult)[0].failed);
    ASSERT_TRUE(host.PumpUntilKind(Network::DataReceived));
    EXPECT_EQ(host.recorder.OfKind(Network::DataReceived)[0].type, 9u);
}

// A send made over and over while a non-blocking connect completes on the session thread: once
// the socket counts as connected, its peer's address is in place. ThreadSanitizer (the test
// programs run under it too) reports the send's read of the address when it is not.
TEST(VekSession, ASendRacingANonBlockingConnectFindsItsPeer)
{
    Session host;
    SocketAddress server;
    ASSERT_TRUE(host.session->StartServer(Loopback(), 32));
    ASSERT_TRUE(host.session->GetLocalAddress(2, server));
    constexpr int Rounds = 20;
    for (int round = 0; round < Rounds; ++round) {
        Session client;
        ASSERT_NE(client.session->OpenSocket(3, Network::SocketStream, SocketAddress(), 0, Network::OptionNonBlocking),
                  nullptr);
        ASSERT_TRUE(client.session->Connect(3, server));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool sent = false;
        while (!sent && std::chrono::steady_clock::now() < end)
            sent = client.session->Send(3, 9, "x", 1, server, nullptr);
        ASSERT_TRUE(sent);
    }
    EXPECT_TRUE(host.PumpUntilKind(Network::DataReceived, Rounds));
}

TEST(VekSession, DatagramsAndSocketSettings)
{
    Session a, b;
    ASSERT_NE(a.session->OpenSocket(4, Network::SocketDatagram, Loopback(), Network::WatchRead, 81), nullptr);
    ASSERT_NE(b.session->OpenSocket(4, Network::SocketDatagram, Loopback(), 0, 0), nullptr);
    SocketAddress to;
    ASSERT_TRUE(a.session->GetLocalAddress(4, to));
    ASSERT_TRUE(b.session->Send(4, 12, "ping", 4, to, nullptr));
    ASSERT_TRUE(a.PumpUntilKind(Network::DataReceived));
    auto got = a.recorder.OfKind(Network::DataReceived)[0];
    EXPECT_EQ(got.type, 12u);
    SocketAddress from;
    ASSERT_TRUE(b.session->GetLocalAddress(4, from));
    EXPECT_TRUE(got.address == from);

    uint32_t options = 0;
    ASSERT_TRUE(a.session->SetSocketOptions(4, 64));
    ASSERT_TRUE(a.session->GetSocketOptions(4, options));
    EXPECT_EQ(options, 64u);
    int kind = 0;
    ASSERT_TRUE(a.session->GetSocketKind(4, kind));
    EXPECT_EQ(kind, Network::SocketDatagram);

    // Polled datagram receive on b: nothing there, then one arrives.
    std::vector<SessionEvent> events;
    ASSERT_TRUE(b.session->SetSocketOptions(4, Network::OptionNonBlocking));
    EXPECT_FALSE(b.session->Receive(4, events));
    ASSERT_TRUE(a.session->Send(4, 13, "pong", 4, from, nullptr));
    ASSERT_TRUE(PollUntil([&] { return b.session->Receive(4, events); }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].messageType, 13u);
    Vek_Session::FreeEvents(events);
}

TEST(VekSession, MalformedDatagramsAreDropped)
{
    Session a;
    ASSERT_NE(a.session->OpenSocket(4, Network::SocketDatagram, Loopback(), Network::WatchRead, 0), nullptr);
    SocketAddress to;
    ASSERT_TRUE(a.session->GetLocalAddress(4, to));
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    auto sendRaw = [&](const std::vector<unsigned char>& bytes) {
        sendto(raw, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to.GetSocketAddress()),
               sizeof(sockaddr_in));
    };
    auto good = Framed(1, "fine");
    auto longer = good;
    longer[4] = 200; // claims more than arrived
    auto shorter = good;
    shorter[4] = 9; // claims less than arrived
    sendRaw({});          // empty: the socket stays open
    sendRaw({1, 0, 0});   // shorter than a header
    sendRaw(longer);
    sendRaw(shorter);
    sendRaw(good);
    ASSERT_TRUE(a.PumpUntilKind(Network::DataReceived));
    PumpUntil(a.session.get(), [] { return false; }, 30);
    auto received = a.recorder.OfKind(Network::DataReceived);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::string(received[0].payload.begin(), received[0].payload.end()), "fine");
    EXPECT_TRUE(a.session->HasSocket(4));
    close(raw);
}

TEST(VekSession, ABrokenStreamHeaderClosesTheConnection)
{
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"short length", {1, 0, 0, 0, 4, 0, 0, 0}},
        {"huge length", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"truncated header then close", {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session host;
        SocketAddress server;
        ASSERT_TRUE(host.session->StartServer(Loopback(), 4));
        ASSERT_TRUE(host.session->GetLocalAddress(2, server));
        int raw = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(raw, reinterpret_cast<const sockaddr*>(&server.GetSocketAddress()), sizeof(sockaddr_in)), 0);
        ASSERT_TRUE(host.PumpUntilKind(Network::ConnectionAccepted));
        ASSERT_EQ(send(raw, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        if (c.bytes.size() < 8)
            shutdown(raw, SHUT_WR);
        EXPECT_TRUE(host.PumpUntilKind(Network::ConnectionClosed));
        EXPECT_TRUE(host.recorder.OfKind(Network::DataReceived).empty());
        close(raw);
    }
}

TEST(EventQueue, PumpWaitsAndRespectsItsBudget)
{
    Session s;
    int dispatched = -1, remaining = -1;
    s.session->PumpEvents(0, 0, dispatched, remaining);
    EXPECT_EQ(dispatched, 0);
    // Two events queued by a socket each: a budget of 0 delivers one.
    ASSERT_NE(s.session->OpenSocket(4, Network::SocketDatagram, Loopback(), Network::WatchRead, 0), nullptr);
    SocketAddress self;
    ASSERT_TRUE(s.session->GetLocalAddress(4, self));
    s.recorder.Clear();
    ASSERT_TRUE(s.session->Send(4, 1, "a", 1, self, nullptr));
    ASSERT_TRUE(s.session->Send(4, 2, "b", 1, self, nullptr));
    ASSERT_TRUE(PollUntil([&] {
        s.session->PumpEvents(0, 0, dispatched, remaining);
        return !s.recorder.Events().empty();
    }));
    EXPECT_EQ(dispatched, 1);
    ASSERT_TRUE(s.PumpUntilKind(Network::DataReceived, 2));
}

TEST(EventQueue, ThreadedModesDeliverOffTheCaller)
{
    for (int maxThreads : {0, 1}) {
        SCOPED_TRACE(maxThreads);
        Session s(true, maxThreads);
        ASSERT_TRUE(s.started);
        ASSERT_NE(s.session->OpenSocket(4, Network::SocketDatagram, Loopback(), Network::WatchRead, 0), nullptr);
        SocketAddress self;
        ASSERT_TRUE(s.session->GetLocalAddress(4, self));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(s.session->Send(4, static_cast<uint32_t>(i), "x", 1, self, nullptr));
        ASSERT_TRUE(PollUntil([&] { return s.recorder.OfKind(Network::DataReceived).size() == 3; }));
        for (const Recorded& r : s.recorder.OfKind(Network::DataReceived))
            EXPECT_NE(r.thread, std::this_thread::get_id());
        if (maxThreads == 0) {
            auto received = s.recorder.OfKind(Network::DataReceived);
            EXPECT_EQ(received[0].type, 0u);
            EXPECT_EQ(received[2].type, 2u);
        }
    }
}

TEST(Broadcast, StartUpdateStop)
{
    Session host;
    const int port = FreePort();
    const char first[30] = "thirty bytes of session data.";
    ASSERT_TRUE(host.session->StartBroadcast(port, 1, 5, 0, first, sizeof(first), 0));
    EXPECT_FALSE(host.session->StartBroadcast(port, 1, 5, 0, first, sizeof(first), 0));
    EXPECT_TRUE(host.session->IsBroadcasting());
    EXPECT_TRUE(host.session->UpdateBroadcast("ten bytes!", 10));
    EXPECT_TRUE(host.session->StopBroadcast());
    EXPECT_FALSE(host.session->StopBroadcast());
    EXPECT_FALSE(host.session->UpdateBroadcast("x", 1));
    // Socket 0 goes with it; a new broadcast may start once it has.
    ASSERT_TRUE(PollUntil([&] { return !host.session->HasSocket(0) && host.recorder.OfKind(Network::SocketClosed).size() >= 1; },
                          [&] {
                              int d = 0, r = 0;
                              host.session->PumpEvents(1, 0, d, r);
                          }));
    EXPECT_TRUE(host.session->StartBroadcast(port, 1, 5, 0, first, sizeof(first), 0));
}

TEST(Broadcast, TheDiscoverySocketHearsAnnouncements)
{
    Session host, listener;
    const int port = FreePort();
    const SocketAddress destination = Network::GetBroadcastDestination(host.session->GetHostAddress(), 1, port);
    if (!BroadcastLoopsBack(destination))
        GTEST_SKIP() << "broadcasts to " << destination.GetText().c_str() << " do not reach this machine";
    ASSERT_TRUE(listener.session->OpenDiscoverySocket(port));
    const char record[30] = "thirty bytes of session data.";
    ASSERT_TRUE(host.session->StartBroadcast(port, 1, 5, 0, record, sizeof(record), 0));
    ASSERT_TRUE(listener.Pump([&] {
        for (const Recorded& r : listener.recorder.OfKind(Network::DataReceived))
            if (r.socketId == 1 && r.payload.size() == 30)
                return true;
        return false;
    }));
    ASSERT_TRUE(host.session->UpdateBroadcast("ten bytes!", 10));
    ASSERT_TRUE(listener.Pump([&] {
        for (const Recorded& r : listener.recorder.OfKind(Network::DataReceived))
            if (r.socketId == 1 && r.payload.size() == 10)
                return std::string(r.payload.begin(), r.payload.end()) == "ten bytes!";
        return false;
    }));
}

} // namespace
