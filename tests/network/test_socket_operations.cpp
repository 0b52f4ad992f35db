// The operations on a session's sockets over loopback: streams both ways, polled receive,
// connects, queued sends, datagrams and settings, and sends to peers that take their time or
// take nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SessionEvent;
using Network::SocketAddress;
using Network::Vek_Session;

namespace {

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

// A polled receive on a listening socket whose connections it accepted itself: one that ended is
// closed and passed over, whether it comes before or after the others, and a call that returns
// messages says so.
TEST(VekSession, APolledListenerClosesAnEndedConnectionAndReadsOnTheOthers)
{
    for (const bool endedFirst : {true, false}) {
        SCOPED_TRACE(endedFirst ? "ended connection first" : "ended connection last");
        Session host;
        ASSERT_NE(host.session->OpenSocket(5, Network::SocketStream, Loopback(), 0, 0), nullptr);
        ASSERT_TRUE(host.session->Listen(5, 4));
        SocketAddress address;
        ASSERT_TRUE(host.session->GetLocalAddress(5, address));
        // Accepted in the order they connect.
        RawPeer first(address);
        SocketAddress firstAddress;
        ASSERT_TRUE(host.session->Accept(5, firstAddress));
        RawPeer second(address);
        SocketAddress secondAddress;
        ASSERT_TRUE(host.session->Accept(5, secondAddress));
        RawPeer& ending = endedFirst ? first : second;
        RawPeer& staying = endedFirst ? second : first;
        const SocketAddress endingAddress = endedFirst ? firstAddress : secondAddress;

        std::vector<SessionEvent> events;
        std::vector<std::string> got;
        bool failedWithMessages = false;
        auto receive = [&](int timeoutMs) {
            const bool received = host.session->Receive(5, events, timeoutMs);
            failedWithMessages = failedWithMessages || (!received && !events.empty());
            for (const SessionEvent& event : events)
                got.emplace_back(reinterpret_cast<const char*>(event.payload), event.payloadSize);
            Vek_Session::FreeEvents(events);
        };
        auto ended = [&] {
            for (const Recorded& r : host.recorder.OfKind(Network::ConnectionClosed))
                if (r.address == endingAddress)
                    return true;
            return false;
        };
        ASSERT_TRUE(ending.Send(Framed(1, "last words")));
        EXPECT_TRUE(PollUntil([&] { return !got.empty(); }, [&] { receive(10); }));
        // The one ends while the other has a message ready.
        ending.Close();
        ASSERT_TRUE(staying.Send(Framed(2, "still here")));
        EXPECT_TRUE(host.Pump([&] {
            receive(10);
            return got.size() >= 2 && ended();
        }));
        EXPECT_EQ(got, (std::vector<std::string>{"last words", "still here"}));
        EXPECT_FALSE(failedWithMessages);
        ASSERT_TRUE(staying.Send(Framed(3, "and again")));
        receive(5000);
        EXPECT_EQ(got.back(), "and again");
    }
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

// Each option bit a socket is opened with is the kernel's setting of that socket; the stream
// options leave a datagram socket as it was.
TEST(VekSession, EachSocketOptionReachesTheKernel)
{
    struct Case {
        uint32_t bit;
        int level, name; // 0, 0: the descriptor's non-blocking flag
        bool streamOnly;
    };
    const Case cases[] = {
        {Network::OptionBroadcast, SOL_SOCKET, SO_BROADCAST, false},
        {Network::OptionDontRoute, SOL_SOCKET, SO_DONTROUTE, false},
        {Network::OptionKeepAlive, SOL_SOCKET, SO_KEEPALIVE, false},
        {Network::OptionReuseAddress, SOL_SOCKET, SO_REUSEADDR, false},
        {Network::OptionNoDelay, IPPROTO_TCP, TCP_NODELAY, true},
        {Network::OptionNonBlocking, 0, 0, false},
        {Network::OptionLinger, SOL_SOCKET, SO_LINGER, true},
    };
    Session s;
    ASSERT_TRUE(s.started);
    int id = 10;
    for (const int kind : {Network::SocketStream, Network::SocketDatagram}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", option " << c.bit);
            ++id;
            ASSERT_NE(s.session->OpenSocket(id, kind, Loopback(), 0, c.bit), nullptr);
            SocketAddress local;
            ASSERT_TRUE(s.session->GetLocalAddress(id, local));
            const int fd = DescriptorOf(local, kind == Network::SocketStream ? SOCK_STREAM : SOCK_DGRAM);
            ASSERT_GE(fd, 0);
            const bool expected = kind == Network::SocketStream || !c.streamOnly;
            if (c.name == 0) {
                EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, expected);
            } else if (c.name == SO_LINGER) {
                linger l{};
                socklen_t length = sizeof(l);
                ASSERT_EQ(getsockopt(fd, c.level, c.name, &l, &length), 0);
                EXPECT_EQ(l.l_onoff != 0, expected);
            } else if (expected) {
                int value = 0;
                socklen_t length = sizeof(value);
                ASSERT_EQ(getsockopt(fd, c.level, c.name, &value, &length), 0);
                EXPECT_NE(value, 0);
            }
            ASSERT_TRUE(s.session->CloseSocket(id, true));
        }
    }
}

// The payload of a Numbered message.
std::vector<unsigned char> NumberedPayload(uint32_t number, uint32_t size)
{
    std::vector<unsigned char> message = Numbered(0, number, size + 8);
    return std::vector<unsigned char>(message.begin() + 8, message.end());
}

TEST(VekSession, APeerThatTakesNothingIsDroppedWithoutHoldingTheSender)
{
    Network::SessionLimits byBytes;
    byBytes.maxUnsentBytes = 256 * 1024;
    byBytes.maxUnsentAgeMs = 60000;
    Network::SessionLimits byAge;
    byAge.maxUnsentBytes = 64 * 1024 * 1024;
    byAge.maxUnsentAgeMs = 300;
    const struct {
        const char* name;
        bool ownSocket; // else a connection the session's server accepted
        Network::SessionLimits limits;
        uint32_t messageSize;
    } cases[] = {
        {"connection, too many bytes", false, byBytes, 16 * 1024},
        {"connection, waiting too long", false, byAge, 2048},
        {"own socket, too many bytes", true, byBytes, 16 * 1024},
        {"own socket, waiting too long", true, byAge, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session sender;
        sender.session->SetLimits(c.limits);
        // A peer with a small receive buffer that never reads.
        RawListener listener(4096);
        std::unique_ptr<RawPeer> taker;
        int id = 2;
        SocketAddress peer;
        if (c.ownSocket) {
            id = 7;
            ASSERT_NE(sender.session->OpenSocket(id, Network::SocketStream, SocketAddress(), Network::WatchRead, 0),
                      nullptr);
            peer = listener.GetAddress();
            ASSERT_TRUE(sender.session->Connect(id, peer));
            taker = std::make_unique<RawPeer>(listener.Accept());
        } else {
            SocketAddress server;
            ASSERT_TRUE(sender.session->StartServer(Loopback(), 4));
            ASSERT_TRUE(sender.session->GetLocalAddress(2, server));
            taker = std::make_unique<RawPeer>(server, 4096);
            ASSERT_TRUE(sender.PumpUntilKind(Network::ConnectionAccepted));
            peer = taker->GetAddress();
        }
        ASSERT_TRUE(taker->IsConnected());

        // The sender goes on as if the peer were there; no call waits for it.
        double longestMs = 0.0;
        bool refused = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (uint32_t n = 0; !refused && std::chrono::steady_clock::now() < end; ++n) {
            const std::vector<unsigned char> payload = NumberedPayload(n, c.messageSize);
            const auto before = std::chrono::steady_clock::now();
            refused = !sender.session->Send(id, 1, payload.data(), static_cast<uint32_t>(payload.size()), peer,
                                            nullptr);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - before;
            longestMs = std::max(longestMs, took.count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(refused);
        // The engine waited 5 s for room before; a call that takes a second is a wait.
        EXPECT_LT(longestMs, 1000.0);

        // The peer is gone with the ordinary event, and nothing more goes to it.
        const int closedKind = c.ownSocket ? Network::SocketClosed : Network::ConnectionClosed;
        ASSERT_TRUE(sender.Pump([&] {
            for (const Recorded& r : sender.recorder.OfKind(closedKind))
                if (r.socketId == id)
                    return true;
            return false;
        }));
        EXPECT_FALSE(sender.session->Send(id, 1, "x", 1, peer, nullptr));
        // The peer hears the end too.
        bool ended = false;
        for (int i = 0; i < 500 && !ended; ++i)
            ended = !taker->Read(10);
        EXPECT_TRUE(ended);
    }
}

// A peer that reads slower than it is sent to stays as long as it takes a share of what waits for
// it within the age limit; one that takes a trickle is dropped as one that takes nothing.
TEST(VekSession, APeerIsJudgedByTheShareOfWhatWaitsThatItTakes)
{
    // A short age limit keeps the test short: what a peer must take scales with it.
    Network::SessionLimits limits;
    limits.maxUnsentAgeMs = 1000;
    constexpr std::size_t SenderPace = 60 * 1000; // bytes a second, for five seconds
    constexpr uint32_t Size = 1500;
    const struct {
        const char* name;
        std::size_t readerPace;
        bool stays;
    } cases[] = {
        {"slower than its sender", 40 * 1000, true},
        {"a trickle", 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session sender;
        sender.session->SetLimits(limits);
        PeerStream stream(sender, true, 4096);
        // Small kernel buffers on both sides: what the peer has not taken waits in the session.
        ASSERT_TRUE(SetSendBuffer(*sender.session, stream.id, 16384));
        Reader reader(stream.raw->GetHandle(), c.readerPace);

        uint32_t sent = 0;
        bool refused = false;
        const auto start = std::chrono::steady_clock::now();
        while (!refused && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start;
            while (!refused && sent * Size < since.count() * SenderPace)
                refused = !stream.Send(sender, Numbered(1, sent++, Size));
            PumpUntil(sender.session.get(), [] { return false; }, 20);
        }
        if (!c.stays) {
            EXPECT_TRUE(sender.Pump([&] { return stream.Ended(sender); }));
            EXPECT_EQ(reader.WaitForEnd() ? reader.GetEnd() : Reader::End::Open, Reader::End::Reset);
            continue;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(refused) << "after " << took.count() << " s, " << sent * Size - reader.GetTaken()
                              << " bytes not taken";
        // It goes on at its pace for a while, then takes the rest at once: everything arrives.
        PumpUntil(sender.session.get(), [] { return false; }, 1000);
        reader.SetPace(0);
        EXPECT_TRUE(reader.WaitForCount(sent));
        const std::vector<Reader::Message> got = reader.GetMessages();
        ASSERT_EQ(got.size(), sent);
        for (uint32_t n = 0; n < sent; ++n)
            ASSERT_EQ(got[n].number, n);
        EXPECT_FALSE(stream.Ended(sender));
    }
}

TEST(VekSession, ASlowReaderGetsEveryMessageWholeAndInOrderEvenPastAClose)
{
    Session host;
    Network::SessionLimits patient;
    patient.maxUnsentAgeMs = 120000;
    patient.maxUnsentBytes = 64 * 1024 * 1024;
    host.session->SetLimits(patient);
    SocketAddress server;
    ASSERT_TRUE(host.session->StartServer(Loopback(), 4));
    ASSERT_TRUE(host.session->GetLocalAddress(2, server));
    RawPeer reader(server, 4096);
    ASSERT_TRUE(reader.IsConnected());
    ASSERT_TRUE(host.PumpUntilKind(Network::ConnectionAccepted));
    const SocketAddress peer = reader.GetAddress();

    // It takes what its small buffer holds at a time while messages of up to 200 KB go out (more
    // than the kernel holds for it), and the connection is closed right after the last.
    std::atomic<bool> ended{false};
    std::thread reading([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && std::chrono::steady_clock::now() < end) {
            ended = !reader.Read(5, 16384);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    constexpr uint32_t Count = 100;
    auto sizeOf = [](uint32_t n) { return 4 + (n * 7919u) % 200000u; };
    for (uint32_t n = 0; n < Count; ++n) {
        const std::vector<unsigned char> payload = NumberedPayload(n, sizeOf(n));
        ASSERT_TRUE(host.session->Send(2, 3, payload.data(), static_cast<uint32_t>(payload.size()), peer, nullptr));
    }
    EXPECT_GT(host.session->GetUnsentBytes(2, &peer), 0u); // it really was left waiting
    ASSERT_TRUE(host.session->CloseConnection(2, peer, false));
    reading.join();
    EXPECT_TRUE(ended);

    const std::vector<std::vector<unsigned char>> messages = reader.TakeMessages();
    ASSERT_EQ(messages.size(), Count);
    for (uint32_t n = 0; n < Count; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(messages[n].size(), 8 + sizeOf(n));
        EXPECT_EQ(NumberOf(messages[n].data() + 8, messages[n].size() - 8), n);
    }
    EXPECT_TRUE(host.PumpUntilKind(Network::ConnectionClosed));
}

// A connection whose peer went: an answer to it fails, and from then on it takes no message,
// while what the peer sent before its end still waits to be read and the connection is still found.
TEST(VekSession, AConnectionWhoseSendingEndedTakesNoMessage)
{
    Session host;
    ASSERT_TRUE(host.started);
    PeerStream stream(host, false);
    EXPECT_TRUE(host.session->TakesMessages(2, &stream.peer));
    EXPECT_FALSE(host.session->TakesMessages(2)); // the listening socket itself
    const SocketAddress nobody = Loopback(1);
    EXPECT_FALSE(host.session->TakesMessages(2, &nobody));

    // More than the owner may leave untaken: the rest stays unread in the kernel.
    const std::size_t bound = host.session->GetLimits().maxUndeliveredEvents;
    std::vector<unsigned char> burst;
    for (uint32_t n = 0; n < 2 * bound; ++n) {
        const std::vector<unsigned char> message = Numbered(1, n, 12);
        burst.insert(burst.end(), message.begin(), message.end());
    }
    ASSERT_TRUE(stream.raw->Send(burst));
    ASSERT_TRUE(PollUntil([&] { return host.session->GetQueuedEventCount() >= bound; }));
    stream.raw->Reset();
    EXPECT_FALSE(stream.Send(host, Numbered(2, 0, 12)));
    EXPECT_TRUE(host.session->HasConnection(2, stream.peer));
    EXPECT_FALSE(host.session->TakesMessages(2, &stream.peer));

    ASSERT_TRUE(host.Pump([&] { return stream.Ended(host); }));
    EXPECT_FALSE(host.session->TakesMessages(2, &stream.peer));
}

} // namespace
