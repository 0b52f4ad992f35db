// The session thread over loopback: what it reads, what it drops, what it closes, how far it reads
// ahead of the owner, and the event queue's delivery modes.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SessionEvent;
using Network::SocketAddress;
using Network::Vek_Session;

namespace {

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

// Counts the numbered messages a session receives from one peer and checks their order; notes
// whether a message of another type arrived.
struct Tally {
    static bool Handler(SessionEvent* event)
    {
        auto* tally = static_cast<Tally*>(event->session->GetUserData());
        if (event->kind != Network::DataReceived || !tally)
            return true;
        if (event->messageType != tally->type) {
            tally->other = true;
            return true;
        }
        if (NumberOf(event->payload, event->payloadSize) != static_cast<int64_t>(tally->count))
            tally->outOfOrder = true;
        ++tally->count;
        return true;
    }
    uint32_t type = 0;
    std::size_t count = 0;
    bool outOfOrder = false;
    bool other = false;
};

struct TalliedSession {
    TalliedSession(uint32_t type, std::size_t maxUndelivered)
    {
        tally.type = type;
        EXPECT_TRUE(session.Start("tally", "", false, &Tally::Handler, 0, false, 0, 0, 1));
        session.SetUserData(&tally);
        Network::SessionLimits limits;
        limits.maxUndeliveredBytes = maxUndelivered;
        session.SetLimits(limits);
    }
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        return NetTest::PumpUntil(&session, done, timeoutMs);
    }
    Tally tally;
    Vek_Session session;
};

TEST(VekSession, AStreamIsReadNoFasterThanTheOwnerTakesItsMessages)
{
    constexpr std::size_t Limit = 256 * 1024;
    constexpr uint32_t Size = 100; // every flood message, header included
    TalliedSession host(5, Limit);
    SocketAddress server;
    ASSERT_TRUE(host.session.StartServer(Loopback(), 4));
    ASSERT_TRUE(host.session.GetLocalAddress(2, server));
    RawPeer flooder(server), honest(server);
    ASSERT_TRUE(flooder.IsConnected() && honest.IsConnected());
    const std::size_t heapBefore = HeapInUse();

    // The flooder writes as fast as its socket takes it; it gives up after 100 MB.
    constexpr uint64_t Cap = 100ull * 1024 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> written{0};
    std::atomic<int64_t> lastWriteMs{0};
    auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    lastWriteMs = nowMs();
    std::thread flood([&] {
        std::vector<unsigned char> batch;
        std::size_t at = 0;
        uint32_t next = 0;
        while (!stop && written < Cap) {
            if (at == batch.size()) {
                batch.clear();
                for (int i = 0; i < 64; ++i) {
                    const std::vector<unsigned char> message = Numbered(5, next++, Size);
                    batch.insert(batch.end(), message.begin(), message.end());
                }
                at = 0;
            }
            const ssize_t sent = flooder.SendSome(batch.data() + at, batch.size() - at);
            if (sent < 0)
                break;
            if (sent == 0) {
                pollfd p{flooder.GetHandle(), POLLOUT, 0};
                poll(&p, 1, 10);
                continue;
            }
            at += static_cast<std::size_t>(sent);
            written += static_cast<uint64_t>(sent);
            lastWriteMs = nowMs();
        }
    });

    // Nobody takes the messages: the session stops reading, and TCP stops the flooder.
    const bool held = PollUntil([&] { return nowMs() - lastWriteMs > 300 && written < Cap; }, {}, 20000);
    EXPECT_TRUE(held) << written / (1024 * 1024) << " MB taken in";
    EXPECT_LT(host.session.GetQueuedEventCount(), (Limit + Network::StreamBuffer::MaxReadBytes) / Size);
    EXPECT_LT(HeapInUse(), heapBefore + 16 * 1024 * 1024);

    // Another peer is still read, and its message comes through while the flood goes on.
    ASSERT_TRUE(honest.Send(Framed(9, "still here")));
    EXPECT_TRUE(host.PumpUntil([&] { return host.tally.other; }));

    // Nothing is lost: once the flood stops, every whole message arrives, in order.
    stop = true;
    flood.join();
    const std::size_t whole = static_cast<std::size_t>(written / Size);
    EXPECT_TRUE(host.PumpUntil([&] { return host.tally.count >= whole; }, 60000));
    EXPECT_EQ(host.tally.count, whole);
    EXPECT_FALSE(host.tally.outOfOrder);
}

// Counts the messages a session receives, whose types number them from 0, and notes whether one
// came out of turn or at another size.
struct Sequence {
    static bool Handler(SessionEvent* event)
    {
        auto* sequence = static_cast<Sequence*>(event->session->GetUserData());
        if (event->kind != Network::DataReceived || !sequence)
            return true;
        sequence->inOrder =
            sequence->inOrder && event->messageType == sequence->count && event->dataSize == sequence->size;
        ++sequence->count;
        return true;
    }
    uint32_t size = 0;
    uint32_t count = 0;
    bool inOrder = true;
};

// A peer that sends many small messages at once: what waits for the owner stays within the bound in
// events, whatever the messages' size (one read of tiny ones holds thousands), and once the owner
// takes them every one arrives, in order, also those read before the peer stopped sending.
TEST(VekSession, SmallMessagesStayWithinTheEventBound)
{
    for (const uint32_t size : {8u, 16u, 64u, 256u}) {
        SCOPED_TRACE(size);
        Sequence sequence;
        sequence.size = size;
        Vek_Session host;
        ASSERT_TRUE(host.Start("host", "", false, &Sequence::Handler, 0, false, 0, 0, 1));
        host.SetUserData(&sequence);
        const std::size_t bound = host.GetLimits().maxUndeliveredEvents;
        SocketAddress server;
        ASSERT_TRUE(host.StartServer(Loopback(), 4));
        ASSERT_TRUE(host.GetLocalAddress(2, server));
        RawPeer peer(server);
        ASSERT_TRUE(peer.IsConnected());
        ASSERT_TRUE(PumpUntil(&host, [&] {
            return host.HasConnection(2, peer.GetAddress()) && host.GetQueuedEventCount() == 0;
        }));

        const uint32_t count = 256 * 1024 / size;
        std::vector<unsigned char> bytes(std::size_t{count} * size, 0x5A);
        for (uint32_t n = 0; n < count; ++n) {
            const Network::MessageHeader header{n, size};
            std::memcpy(bytes.data() + std::size_t{n} * size, &header, sizeof(header));
        }
        std::thread writer([&] { peer.Send(bytes); });
        // Nobody takes them for a while: the session reads up to the bound, and no more.
        std::size_t most = 0;
        auto sample = [&] { most = std::max(most, host.GetQueuedEventCount()); };
        EXPECT_TRUE(PollUntil([&] { return most >= bound; }, sample, 20000));
        PollUntil([] { return false; }, sample, 200);
        EXPECT_EQ(most, bound);
        // The owner takes them now.
        EXPECT_TRUE(PollUntil([&] { return sequence.count >= count; }, [&] {
            int dispatched = 0, remaining = 0;
            host.PumpEvents(2, 0, dispatched, remaining);
            sample();
        }, 60000)) << sequence.count << " of " << count;
        EXPECT_EQ(sequence.count, count);
        EXPECT_TRUE(sequence.inOrder);
        EXPECT_LE(most, bound);
        host.Stop();
        writer.join();
    }
}

// The room an owner gives back by taking its events wakes the session: it reads on at once instead
// of after its poll time-out, here a second, which would stretch a burst of tiny messages held to
// the event bound over a minute.
TEST(VekSession, TheOwnerTakingItsEventsLetsTheSessionReadOnAtOnce)
{
    constexpr uint32_t Size = 12;
    Sequence sequence;
    sequence.size = Size;
    Vek_Session host;
    ASSERT_TRUE(host.Start("host", "", false, &Sequence::Handler, 0, false, 0, 0, 1000));
    host.SetUserData(&sequence);
    SocketAddress server;
    ASSERT_TRUE(host.StartServer(Loopback(), 4));
    ASSERT_TRUE(host.GetLocalAddress(2, server));
    RawPeer peer(server);
    ASSERT_TRUE(peer.IsConnected());
    ASSERT_TRUE(PumpUntil(&host, [&] { return host.HasConnection(2, peer.GetAddress()); }));

    const uint32_t count = 64 * static_cast<uint32_t>(host.GetLimits().maxUndeliveredEvents);
    std::vector<unsigned char> bytes(std::size_t{count} * Size, 0x5A);
    for (uint32_t n = 0; n < count; ++n) {
        const Network::MessageHeader header{n, Size};
        std::memcpy(bytes.data() + std::size_t{n} * Size, &header, sizeof(header));
    }
    ASSERT_TRUE(peer.Send(bytes));
    EXPECT_TRUE(PumpUntil(&host, [&] { return sequence.count >= count; }, 20000))
        << sequence.count << " of " << count << " taken";
    EXPECT_TRUE(sequence.inOrder);
    host.Stop();
}

TEST(VekSession, DatagramsAreReadNoFasterThanTheOwnerTakesThem)
{
    constexpr std::size_t Limit = 64 * 1024;
    constexpr uint32_t Size = 200;
    TalliedSession host(5, Limit);
    Network::SessionSocket* own = host.session.OpenSocket(4, Network::SocketDatagram, Loopback(), Network::WatchRead, 0);
    ASSERT_NE(own, nullptr);
    SocketAddress to;
    ASSERT_TRUE(host.session.GetLocalAddress(4, to));
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    auto sendNumbered = [&](uint32_t type, uint32_t n) {
        const std::vector<unsigned char> message = Numbered(type, n, Size);
        return sendto(raw, message.data(), message.size(), 0,
                      reinterpret_cast<const sockaddr*>(&to.GetSocketAddress()), sizeof(sockaddr_in)) > 0;
    };
    for (uint32_t n = 0; n < 20000; ++n) {
        if (!sendNumbered(5, n))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (n % 500 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // time for the session to read
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // What waits for the owner stays within the limit; the kernel drops the rest.
    EXPECT_LE(host.session.GetQueuedEventCount(), Limit / Size + 1);

    // Once the owner takes them, the socket is read again.
    ASSERT_TRUE(host.PumpUntil([&] {
        int waiting = 0;
        return host.session.GetQueuedEventCount() == 0 && ioctl(own->handle, FIONREAD, &waiting) == 0 &&
               waiting == 0;
    }));
    ASSERT_TRUE(sendNumbered(6, 0));
    EXPECT_TRUE(host.PumpUntil([&] { return host.tally.other; }));
    close(raw);
}

// A caller's send that holds a stream for long (a large message copied on a loaded machine) holds
// up neither the session's reading nor the judgement of its peers: a peer that sends a large message
// to the session meanwhile is read on, and neither side ends the stream.
TEST(VekSession, ALongSendHoldsUpNeitherTheSessionsReadingNorItsPeer)
{
    Session slow, peer;
    SocketAddress server;
    ASSERT_TRUE(peer.session->StartServer(Loopback(), 4));
    ASSERT_TRUE(peer.session->GetLocalAddress(2, server));
    Network::SessionSocket* stream =
        slow.session->OpenSocket(7, Network::SocketStream, SocketAddress(), Network::WatchRead, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(slow.session->Connect(7, server));
    SocketAddress slowAddress;
    ASSERT_TRUE(slow.session->GetLocalAddress(7, slowAddress));
    ASSERT_TRUE(peer.Pump([&] { return peer.session->HasConnection(2, slowAddress); }));
    auto pumpBoth = [&](const std::function<bool()>& done, int timeoutMs) {
        return PollUntil(done, [&] {
            int dispatched = 0, remaining = 0;
            slow.session->PumpEvents(2, 0, dispatched, remaining);
            peer.session->PumpEvents(2, 0, dispatched, remaining);
        }, timeoutMs);
    };
    auto received = [](Session& s, uint32_t type) {
        for (const Recorded& r : s.recorder.OfKind(Network::DataReceived))
            if (r.type == type)
                return true;
        return false;
    };

    // The slow side has bytes waiting for its peer, and a caller holds the stream for two stall
    // windows. Meanwhile the peer sends it a message too; both are far past the byte bound (more
    // than the kernels hold), so that each side judges the other within one stall window.
    const std::vector<unsigned char> large(Network::MaxMessageSize - sizeof(Network::MessageHeader), 0x42);
    ASSERT_TRUE(slow.session->Send(7, 1, large.data(), static_cast<uint32_t>(large.size()), server, nullptr));
    // As a caller's send does: it uses the record, and holds the stream while it writes.
    ++stream->users;
    ASSERT_EQ(pthread_mutex_lock(stream->sendLock), 0);
    EXPECT_GT(slow.session->GetUnsentBytes(7), slow.session->GetLimits().maxUnsentBytes);
    EXPECT_TRUE(peer.session->Send(2, 2, large.data(), static_cast<uint32_t>(large.size()), slowAddress, nullptr));
    const double holdMs = 2 * slow.session->GetLimits().stallWindowMs;
    pumpBoth([] { return false; }, static_cast<int>(holdMs));
    ASSERT_EQ(pthread_mutex_unlock(stream->sendLock), 0);
    --stream->users;

    EXPECT_TRUE(pumpBoth([&] { return received(slow, 2) && received(peer, 1); }, 60000));
    EXPECT_TRUE(peer.recorder.OfKind(Network::ConnectionClosed).empty());
    EXPECT_TRUE(slow.recorder.OfKind(Network::SocketClosed).empty());
}

// Two thousand connections a second, the last four hundred of them open and idle, while a player
// connects now and then: the server's backlog (the player maximum) never turns the player away, so
// no connect of the player's waits for the kernel to try again (a second at least).
TEST(VekSession, AFloodOfConnectionsLeavesRoomInTheBacklog)
{
    Session host;
    SocketAddress server;
    ASSERT_TRUE(host.session->StartServer(Loopback(), 4));
    ASSERT_TRUE(host.session->GetLocalAddress(2, server));
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<int> open;
        while (!stop) {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(s, reinterpret_cast<const sockaddr*>(&server.GetSocketAddress()), sizeof(sockaddr_in));
            open.push_back(s);
            if (open.size() > 400) {
                close(open.front());
                open.erase(open.begin());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        for (int s : open)
            close(s);
    });
    double longestMs = 0.0;
    int slow = 0;
    for (int i = 0; i < 30; ++i) {
        const auto before = std::chrono::steady_clock::now();
        RawPeer player(server);
        EXPECT_TRUE(player.IsConnected());
        const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
        slow += tookMs >= 1000.0;
        longestMs = std::max(longestMs, tookMs);
        host.session->CloseConnection(2, player.GetAddress(), false);
        PumpUntil(host.session.get(), [&] {
            host.recorder.Clear();
            return false;
        }, 50);
    }
    stop = true;
    flood.join();
    EXPECT_LT(longestMs, 1000.0) << slow << " of 30 connects waited a second or more";
}

// A host that relays what its members send to every member, one of them flooding it with small
// messages: another member's messages are not held up behind the flood.
struct Relay {
    static bool Handler(SessionEvent* event)
    {
        auto* relay = static_cast<Relay*>(event->session->GetUserData());
        if (event->kind != Network::DataReceived || !relay)
            return true;
        if (event->messageType == 7) {
            // The stamp carries how many flood messages had been handled when it was sent.
            std::size_t then = 0;
            std::memcpy(&then, event->payload, sizeof(then));
            relay->mostAhead = std::max(relay->mostAhead, relay->flooded - then);
            ++relay->stamps;
        } else {
            ++relay->flooded;
        }
        for (const SocketAddress& member : relay->members)
            event->session->Send(2, event->messageType, event->payload, event->payloadSize, member, nullptr);
        return true;
    }
    std::vector<SocketAddress> members;
    std::size_t flooded = 0;
    std::size_t mostAhead = 0; // flood messages handled between a stamp's sending and its own
    int stamps = 0;
};

TEST(VekSession, AFlooderDoesNotHoldUpTheOthersMessages)
{
    Relay relay;
    Vek_Session host;
    ASSERT_TRUE(host.Start("relay", "", false, &Relay::Handler, 0, false, 0, 0, 1));
    host.SetUserData(&relay);
    SocketAddress server;
    ASSERT_TRUE(host.StartServer(Loopback(), 8));
    ASSERT_TRUE(host.GetLocalAddress(2, server));
    std::vector<std::unique_ptr<RawPeer>> members;
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < 3; ++i) {
        members.push_back(std::make_unique<RawPeer>(server));
        readers.push_back(std::make_unique<Reader>(members.back()->GetHandle()));
        relay.members.push_back(members.back()->GetAddress());
    }
    RawPeer flooder(server), honest(server);
    ASSERT_TRUE(PumpUntil(&host, [&] {
        std::vector<SocketAddress> connections;
        host.GetConnections(2, connections);
        return connections.size() == 5;
    }));

    // 256-byte messages as fast as the flooder's socket takes them.
    std::atomic<bool> stop{false};
    std::vector<unsigned char> batch;
    for (uint32_t i = 0; i < 256; ++i) {
        const std::vector<unsigned char> message = Numbered(5, i, 256);
        batch.insert(batch.end(), message.begin(), message.end());
    }
    std::thread flood([&] { flooder.Flood(batch, stop); });
    // Frames at the game's pace, each giving the events 5 ms; a stamp every few frames.
    int sent = 0;
    for (int frame = 0; frame < 240; ++frame) {
        if (frame % 3 == 0) {
            std::vector<unsigned char> stamp(8 + sizeof(std::size_t));
            const uint32_t header[2] = {7, static_cast<uint32_t>(stamp.size())};
            std::memcpy(stamp.data(), header, 8);
            std::memcpy(stamp.data() + 8, &relay.flooded, sizeof(relay.flooded));
            ASSERT_TRUE(honest.Send(stamp));
            ++sent;
        }
        int dispatched = 0, remaining = 0;
        host.PumpEvents(5, 0, dispatched, remaining);
        std::this_thread::sleep_for(std::chrono::milliseconds(11));
    }
    stop = true;
    flood.join();
    EXPECT_TRUE(PumpUntil(&host, [&] { return relay.stamps == sent; }, 60000));
    // The flooder's intake stood thousands of messages ahead of the others' before.
    EXPECT_LT(relay.mostAhead, 1000u);
    host.Stop();
}

} // namespace
