// A TCP connection's path in and out: framing what arrives, and what the socket takes later.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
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
        Network::FreeMessageBytes(m);
    out.clear();

    // The rest arrives: one whole message.
    ASSERT_EQ(write(pair[0], fourth.data() + 5, fourth.size() - 5), static_cast<ssize_t>(fourth.size() - 5));
    ASSERT_TRUE(buffer.Receive(pair[1], out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(PayloadOf(out[0]), "fourth message");
    Network::FreeMessageBytes(out[0]);
    out.clear();
    EXPECT_EQ(buffer.GetHeldCount(), 0u);

    // Nothing to read (another reader of the stream took it since its poll) is no end.
    EXPECT_TRUE(buffer.Receive(pair[1], out));
    EXPECT_TRUE(out.empty());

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
        Network::FreeMessageBytes(out[0]);
        close(pair[0]);
        close(pair[1]);
    }
}

// A message longer than one read, between small ones, through a socket that gives it in slices: it
// comes out whole and in its place, whatever the slices.
TEST(StreamBuffer, ALargeMessageComesOutWholeInItsPlace)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::vector<unsigned char> bytes;
    for (const std::vector<unsigned char>& m : {Numbered(1, 0, 100), Numbered(1, 1, 3u << 20), Numbered(1, 2, 100)})
        bytes.insert(bytes.end(), m.begin(), m.end());
    std::thread writer([&] {
        // Odd slices, so that message edges fall anywhere in a read.
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t slice = std::min<std::size_t>(bytes.size() - at, 7919 + at % 50000);
            ASSERT_EQ(write(pair[0], bytes.data() + at, slice), static_cast<ssize_t>(slice));
            at += slice;
        }
    });
    Network::StreamBuffer buffer;
    std::vector<unsigned char*> out;
    while (out.size() < 3) {
        pollfd p{pair[1], POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 5000), 0);
        ASSERT_TRUE(buffer.Receive(pair[1], out, 1));
    }
    writer.join();
    for (uint32_t n = 0; n < out.size(); ++n) {
        Network::MessageHeader header;
        std::memcpy(&header, out[n], sizeof(header));
        EXPECT_EQ(header.length, n == 1 ? 3u << 20 : 100u);
        EXPECT_EQ(NumberOf(out[n] + 8, header.length - 8), n);
        Network::FreeMessageBytes(out[n]);
    }
    EXPECT_EQ(buffer.GetHeldCount(), 0u);
    close(pair[0]);
    close(pair[1]);
}

// What is read without room for the owner (ReadOn) stops where the front message ends, and holds
// no more than that message: a session at its bound keeps one message's worth per stream.
TEST(StreamBuffer, WhatIsReadOnWithoutRoomEndsWithTheFrontMessage)
{
    const struct {
        const char* name;
        uint32_t size;
        bool readsOn; // past its header
    } cases[] = {
        {"one read's worth", static_cast<uint32_t>(Network::StreamBuffer::MaxReadBytes), false},
        {"just over one read", static_cast<uint32_t>(Network::StreamBuffer::MaxReadBytes) + 1, true},
        {"the largest there may be", Network::MaxMessageSize, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::vector<unsigned char> bytes = Numbered(1, 0, c.size);
        const std::vector<unsigned char> next = Numbered(1, 1, 100);
        bytes.insert(bytes.end(), next.begin(), next.end());
        std::atomic<bool> done{false};
        std::thread writer([&] {
            // The header comes in two pieces.
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t slice = at == 0 ? 3 : std::min<std::size_t>(bytes.size() - at, 7919 + at % 50000);
                const ssize_t sent = write(pair[0], bytes.data() + at, slice);
                if (sent <= 0)
                    break;
                at += static_cast<std::size_t>(sent);
            }
            done = true;
        });
        Network::StreamBuffer buffer;
        const std::size_t heapBefore = HeapInUse();
        std::size_t heapPeak = 0;
        while (buffer.ReadOnBytes() > 0) {
            pollfd p{pair[1], POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 5000), 0);
            ASSERT_TRUE(buffer.ReadOn(pair[1]));
            // One look at the heap: two could straddle the writer's allocations and wrap around.
            const std::size_t heapNow = HeapInUse();
            heapPeak = std::max(heapPeak, heapNow - std::min(heapNow, heapBefore));
        }
        EXPECT_EQ(buffer.HasWholeMessage(), c.readsOn);
        EXPECT_LT(heapPeak, c.size + Network::StreamBuffer::KeptBytes + 64 * 1024) << heapPeak / 1024 << " KiB held";
        std::vector<unsigned char*> out;
        // The rest comes in only as messages are taken.
        ASSERT_TRUE(PollUntil([&] {
            EXPECT_TRUE(buffer.Receive(pair[1], out, 1));
            return out.size() == 2;
        }));
        writer.join();
        EXPECT_TRUE(done);
        for (uint32_t n = 0; n < out.size(); ++n) {
            Network::MessageHeader header;
            std::memcpy(&header, out[n], sizeof(header));
            EXPECT_EQ(header.length, n == 0 ? c.size : 100u);
            EXPECT_EQ(NumberOf(out[n] + 8, header.length - 8), n);
            Network::FreeMessageBytes(out[n]);
        }
        close(pair[0]);
        close(pair[1]);
    }
}

// Each message taken is the Numbered one of its place, of its size, whole; then freed.
void ExpectNumbered(const std::vector<unsigned char*>& out, const std::vector<uint32_t>& sizes)
{
    for (uint32_t n = 0; n < out.size(); ++n) {
        Network::MessageHeader header;
        std::memcpy(&header, out[n], sizeof(header));
        EXPECT_EQ(header.length, sizes[n]);
        EXPECT_EQ(NumberOf(out[n] + 8, header.length - 8), n);
        Network::FreeMessageBytes(out[n]);
    }
}

// A stream whose owner holds its peer back still takes a little at a time, so the peer sees it
// progress, but never more than its next two messages (or KeptBytes of small ones): what is read
// comes out whole and in order once the owner takes it again, also when the peer ended meanwhile.
TEST(StreamBuffer, AHeldBackStreamReadsNoFurtherThanItsNextTwoMessages)
{
    constexpr uint32_t Large = 3 * 1000 * 1000;
    const struct {
        const char* name;
        std::vector<uint32_t> sizes;
        std::size_t bound; // the most held back at once
        bool ends;         // the peer closes after its messages
    } cases[] = {
        {"large messages", {Large, Large + 4, Large + 8, 100}, 2 * Large + 4, false},
        {"a large message behind a small one", {100, Large, Large + 4}, Large + 100, false},
        {"small messages", std::vector<uint32_t>(4000, 100), Network::StreamBuffer::KeptBytes, false},
        {"two messages and the end", {Large, 100}, Large + 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::vector<unsigned char> bytes;
        for (uint32_t n = 0; n < c.sizes.size(); ++n) {
            const std::vector<unsigned char> message = Numbered(1, n, c.sizes[n]);
            bytes.insert(bytes.end(), message.begin(), message.end());
        }
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t sent = write(pair[0], bytes.data() + at, bytes.size() - at);
                if (sent <= 0)
                    break;
                at += static_cast<std::size_t>(sent);
            }
            if (c.ends)
                shutdown(pair[0], SHUT_WR);
        });
        Network::StreamBuffer buffer;
        // Held back: step after step until it may read no more (or the peer's end).
        bool open = true;
        std::size_t most = 0;
        while (open && buffer.PacedRoom() > 0) {
            pollfd p{pair[1], POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 5000), 0);
            open = buffer.ReadPaced(pair[1], 256 * 1024);
            most = std::max(most, buffer.GetHeldCount());
        }
        EXPECT_EQ(open, !c.ends);
        EXPECT_LE(most, c.bound);
        EXPECT_GE(most, std::min<std::size_t>(c.bound, bytes.size()) - (c.ends ? 0 : 12));
        // Taken again: everything, whole and in order, then the end when there is one.
        std::vector<unsigned char*> out;
        bool ended = false;
        ASSERT_TRUE(PollUntil([&] {
            ended = !buffer.Receive(pair[1], out);
            return out.size() == c.sizes.size() || ended;
        }));
        ASSERT_EQ(out.size(), c.sizes.size());
        ExpectNumbered(out, c.sizes);
        if (c.ends) {
            EXPECT_TRUE(ended || !buffer.Receive(pair[1], out));
        }
        writer.join();
        close(pair[0]);
        close(pair[1]);
    }
}

// A large message behind a small one costs the buffer what the two hold and a little room, held
// back or read as the owner does: the storage gathering the large one is not grown by doubling
// past it (nor behind a large one apart). Taken again (one at a time, or all at once), both come
// out whole and in order.
TEST(StreamBuffer, ALargeSecondMessageCostsWhatTheTwoHold)
{
    constexpr uint32_t MiB = 1024 * 1024;
    constexpr std::size_t All = SIZE_MAX;
    const struct {
        const char* name;
        std::vector<uint32_t> sizes;
        bool heldBack;    // read by paced steps until it may read no more, then by the owner
        std::size_t room; // messages the owner takes at a time
    } cases[] = {
        {"16 MiB held back", {100, 16 * MiB}, true, 1},
        {"9 MiB held back", {100, 9 * MiB}, true, All},
        {"9 MiB behind 3 MB, held back", {3000000, 9 * MiB}, true, 1},
        {"16 MiB read by the owner", {100, 16 * MiB}, false, All},
        {"9 MiB read by the owner", {100, 9 * MiB}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::thread writer([&] {
            for (uint32_t n = 0; n < c.sizes.size(); ++n) {
                const std::vector<unsigned char> message = Numbered(1, n, c.sizes[n]);
                for (std::size_t at = 0; at < message.size();) {
                    const ssize_t sent = write(pair[0], message.data() + at, message.size() - at);
                    if (sent <= 0)
                        return;
                    at += static_cast<std::size_t>(sent);
                }
            }
        });
        Network::StreamBuffer buffer;
        const std::size_t bound = c.sizes[0] + c.sizes[1] + Network::StreamBuffer::KeptBytes;
        std::size_t most = 0;
        if (c.heldBack) {
            while (buffer.PacedRoom() > 0) {
                pollfd p{pair[1], POLLIN, 0};
                ASSERT_GT(poll(&p, 1, 5000), 0);
                ASSERT_TRUE(buffer.ReadPaced(pair[1], 256 * 1024));
                most = std::max(most, buffer.GetAllocatedBytes());
            }
            EXPECT_EQ(buffer.GetHeldCount(), c.sizes[0] + c.sizes[1]);
        }
        std::vector<unsigned char*> out;
        while (out.size() < c.sizes.size()) {
            pollfd p{pair[1], POLLIN, 0};
            ASSERT_TRUE(buffer.HasWholeMessage() || poll(&p, 1, 5000) > 0);
            ASSERT_TRUE(buffer.Receive(pair[1], out, c.room));
            most = std::max(most, buffer.GetAllocatedBytes());
        }
        EXPECT_LE(most, bound);
        EXPECT_EQ(buffer.GetHeldCount(), 0u);
        ExpectNumbered(out, c.sizes);
        writer.join();
        close(pair[0]);
        close(pair[1]);
    }
}

// Streams to peers that read everything at once, whose send queues empty and fill again all the
// time: none is ever dropped, and every message arrives whole and in order.
TEST(SendQueue, AHealthyStreamWhoseQueueEmptiesAndFillsIsNeverDropped)
{
    Session sender;
    RawListener listener(0);
    constexpr int Streams = 8;
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<std::unique_ptr<Reader>> readers;
    for (int id = 10; id < 10 + Streams; ++id) {
        ASSERT_NE(sender.session->OpenSocket(id, Network::SocketStream, SocketAddress(), 0, 0), nullptr);
        ASSERT_TRUE(sender.session->Connect(id, listener.GetAddress()));
        peers.push_back(std::make_unique<RawPeer>(listener.Accept()));
        readers.push_back(std::make_unique<Reader>(peers.back()->GetHandle()));
        // A small kernel buffer on the sending side: nearly every message leaves part of itself
        // waiting, for the moment it takes the peer to read what is ahead of it.
        ASSERT_TRUE(SetSendBuffer(*sender.session, id, 16384));
    }
    // With the default limits: stream 10 always has bytes waiting, so the session thread is busy
    // with it, while the others get a message whenever their queue is empty again.
    std::vector<uint32_t> sent(Streams, 0);
    bool refused = false;
    auto send = [&](int id) {
        const std::vector<unsigned char> payload = Numbered(0, sent[id - 10]++, 64 * 1024 + 8);
        refused = refused || !sender.session->Send(id, 1, payload.data() + 8, 64 * 1024, listener.GetAddress(), nullptr);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (!refused && std::chrono::steady_clock::now() < end) {
        if (sender.session->GetUnsentBytes(10) < 1024 * 1024)
            send(10);
        for (int id = 11; id < 10 + Streams; ++id)
            if (sender.session->GetUnsentBytes(id) == 0)
                send(id);
        int dispatched = 0, remaining = 0;
        sender.session->PumpEvents(0, 0, dispatched, remaining);
    }
    EXPECT_FALSE(refused) << "after " << sent[1] << " messages to each cycling stream";
    EXPECT_TRUE(sender.recorder.OfKind(Network::SocketClosed).empty());
    for (int i = 0; i < Streams; ++i) {
        ASSERT_TRUE(readers[i]->WaitForCount(sent[i]));
        const std::vector<Reader::Message> got = readers[i]->GetMessages();
        ASSERT_EQ(got.size(), sent[i]);
        for (uint32_t n = 0; n < sent[i]; ++n)
            ASSERT_EQ(got[n].number, n);
        EXPECT_EQ(readers[i]->GetEnd(), Reader::End::Open);
    }
}

// A peer that takes everything at once is never dropped for the size of what is sent to it: large
// messages back to back all arrive, whole and in order, and the stream stays.
TEST(SendQueue, APeerReadingAtFullSpeedTakesLargeMessagesBackToBack)
{
    const uint32_t sizes[] = {1u << 20, 8u << 20, 16u << 20};
    for (const bool ownSocket : {false, true}) {
        SCOPED_TRACE(ownSocket ? "own socket" : "connection");
        Session host;
        PeerStream stream(host, ownSocket);
        Reader reader(stream.raw->GetHandle());
        std::vector<std::vector<unsigned char>> messages;
        for (uint32_t n = 0; n < std::size(sizes); ++n)
            messages.push_back(Numbered(1, n, sizes[n] - 64));
        messages.push_back(Numbered(2, 3, 100));
        for (uint32_t n = 0; n < messages.size(); ++n)
            ASSERT_TRUE(stream.Send(host, messages[n])) << n;
        ASSERT_TRUE(reader.WaitForCount(4, 60000));
        const std::vector<Reader::Message> got = reader.GetMessages();
        ASSERT_EQ(got.size(), 4u);
        for (uint32_t n = 0; n < 4; ++n) {
            EXPECT_EQ(got[n].number, n);
            EXPECT_EQ(got[n].length, n < 3 ? sizes[n] - 64 : 100);
        }
        EXPECT_FALSE(stream.Ended(host));
        EXPECT_EQ(reader.GetEnd(), Reader::End::Open);
    }
}

// A session whose owner has not yet taken what it holds (its game's frame is long) still reads
// on a large message that has begun to arrive, since that message reaches the owner only whole:
// the peer sending it is seen taking its burst and stays, whichever bound the owner's events reach.
TEST(SendQueue, ALargeMessageIsReadOnWhileTheOwnerHasNotTakenWhatCameBefore)
{
    const struct {
        const char* name;
        std::vector<uint32_t> before; // sizes of the messages ahead of the large one
    } cases[] = {
        {"the bytes' bound", {1u << 20}},
        {"the messages' bound", std::vector<uint32_t>(256, 100)},
    };
    constexpr uint32_t Large = 16u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session receiver;
        Session sender;
        SocketAddress server;
        Connect(receiver, sender, server);
        std::vector<std::vector<unsigned char>> messages;
        for (uint32_t size : c.before)
            messages.push_back(Numbered(1, static_cast<uint32_t>(messages.size()), size));
        messages.push_back(Numbered(2, static_cast<uint32_t>(messages.size()), Large - 64));
        for (const std::vector<unsigned char>& m : messages)
            ASSERT_TRUE(sender.session->Send(7, 1, m.data() + 8, static_cast<uint32_t>(m.size() - 8), server, nullptr));
        ASSERT_GT(sender.session->GetUnsentBytes(7), 0u);
        // The receiver's owner takes nothing until the sender's queue is empty: more than the
        // kernels hold, so only a receiving session that reads on empties it. The time-out only
        // ends a run that hangs.
        auto ended = [&] { return !sender.session->TakesMessages(7); };
        PollUntil([&] { return sender.session->GetUnsentBytes(7) == 0 || ended(); }, {}, 60000);
        EXPECT_FALSE(ended());
        EXPECT_EQ(sender.session->GetUnsentBytes(7), 0u);
        ASSERT_TRUE(receiver.Pump([&] { return receiver.recorder.OfKind(Network::DataReceived).size() == messages.size(); }));
        const auto got = receiver.recorder.OfKind(Network::DataReceived);
        ASSERT_EQ(got.size(), messages.size());
        for (uint32_t n = 0; n < got.size(); ++n) {
            ASSERT_EQ(got[n].payload.size(), messages[n].size() - 8) << n;
            ASSERT_EQ(NumberOf(got[n].payload.data(), got[n].payload.size()), n);
        }
    }
}

// A peer that keeps taking a large message, through a socket whose kernel buffer is large: the
// socket reports room only once a good part of that buffer is free, long after the peer has taken
// more than a progress step. What it took counts before it is judged, and the message arrives.
TEST(SendQueue, APeerThatKeepsTakingIsSeenTakingThoughItsSocketSeldomReportsRoom)
{
    Session sender;
    Network::SessionLimits limits;
    limits.maxUnsentBytes = 256 * 1024; // judged within the stall window
    sender.session->SetLimits(limits);
    PeerStream stream(sender, true);
    ASSERT_TRUE(SetSendBuffer(*sender.session, stream.id, 1 << 20));
    // A third of the kernel's buffer takes it longer than the stall window.
    Reader reader(stream.raw->GetHandle(), 500 * 1000);
    constexpr uint32_t Size = 3u << 20;
    ASSERT_TRUE(stream.Send(sender, Numbered(1, 0, Size)));
    ASSERT_GT(sender.session->GetUnsentBytes(stream.id), limits.maxUnsentBytes);
    EXPECT_TRUE(PumpUntil(sender.session.get(),
                          [&] { return reader.GetMessages().size() == 1 || stream.Ended(sender); }, 60000));
    EXPECT_FALSE(stream.Ended(sender)) << reader.GetTaken() << " bytes taken";
    const std::vector<Reader::Message> got = reader.GetMessages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].length, Size);
    EXPECT_EQ(got[0].number, 0);
}

// A session that bounds what its streams' kernels hold unsent keeps the rest itself, where its
// owner sees it wait: however large the kernel's buffer, a peer that reads nothing yet has no more
// than the bound waiting in its kernel; once it reads it gets everything whole. Without the bound
// the kernel takes megabytes.
TEST(SendQueue, WhatAStreamsKernelMayNotHoldWaitsInTheSession)
{
    constexpr std::size_t Bound = 64 * 1024;
    constexpr uint32_t Size = 8u << 20;
    // The peer's receive buffer (twice what is asked: the kernel keeps room for its bookkeeping),
    // the kernel's unsent bytes and one segment past them.
    constexpr std::size_t Beyond = 2 * 64 * 1024 + Bound + 64 * 1024;
    for (const bool bounded : {false, true}) {
        SCOPED_TRACE(bounded ? "bounded" : "the system's");
        Session sender;
        if (bounded)
            sender.session->SetKernelUnsentBytes(Bound);
        PeerStream stream(sender, true, 64 * 1024);
        ASSERT_TRUE(SetSendBuffer(*sender.session, stream.id, 4 << 20));
        ASSERT_TRUE(stream.Send(sender, Numbered(1, 0, Size)));
        const std::size_t unsent = sender.session->GetUnsentBytes(stream.id);
        if (bounded)
            EXPECT_GE(unsent, Size - Beyond);
        else
            EXPECT_LT(unsent, Size - (1u << 20));
        Reader reader(stream.raw->GetHandle());
        EXPECT_TRUE(PumpUntil(sender.session.get(),
                              [&] { return reader.GetMessages().size() == 1 || stream.Ended(sender); }, 60000));
        EXPECT_FALSE(stream.Ended(sender));
        const std::vector<Reader::Message> got = reader.GetMessages();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].length, Size);
        EXPECT_EQ(got[0].number, 0);
    }
}

// Counts what a session receives, keeping nothing.
struct Received {
    static bool Handler(SessionEvent* event)
    {
        if (event->kind == Network::DataReceived)
            static_cast<Received*>(event->session->GetUserData())->count++;
        return true;
    }
    std::atomic<std::size_t> count{0};
};

// A connection that carried a few large messages gives their room back once they have gone: what
// it keeps is what its usual traffic needs.
TEST(StreamBuffer, RoomForALargeMessageIsGivenBack)
{
    Received toHost, toClient;
    Vek_Session host, client;
    ASSERT_TRUE(host.Start("host", "", false, &Received::Handler, 0, false, 0, 0, 1));
    ASSERT_TRUE(client.Start("client", "", false, &Received::Handler, 0, false, 0, 0, 1));
    host.SetUserData(&toHost);
    client.SetUserData(&toClient);
    SocketAddress server;
    ASSERT_TRUE(host.StartServer(Loopback(), 4));
    ASSERT_TRUE(host.GetLocalAddress(2, server));
    ASSERT_NE(client.OpenSocket(7, Network::SocketStream, SocketAddress(), Network::WatchRead, 0), nullptr);
    ASSERT_TRUE(client.Connect(7, server));
    SocketAddress peer;
    ASSERT_TRUE(client.GetLocalAddress(7, peer));
    auto pumpBoth = [&](const std::function<bool()>& done) {
        return PollUntil(done, [&] {
            int dispatched = 0, remaining = 0;
            host.PumpEvents(2, 0, dispatched, remaining);
            client.PumpEvents(2, 0, dispatched, remaining);
        }, 60000);
    };
    ASSERT_TRUE(pumpBoth([&] { return host.HasConnection(2, peer); }));
    auto exchange = [&](uint32_t size) {
        const std::vector<unsigned char> payload(size, 0x42);
        const std::size_t expected = toHost.count + 1;
        return client.Send(7, 1, payload.data(), size, server, nullptr) &&
               host.Send(2, 1, payload.data(), size, peer, nullptr) &&
               pumpBoth([&] { return toHost.count >= expected && toClient.count >= expected; });
    };
    ASSERT_TRUE(exchange(1000));
    const std::size_t heapBefore = HeapInUse();
    for (const uint32_t size : {1u << 20, 8u << 20, (16u << 20) - 64})
        ASSERT_TRUE(exchange(size));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(exchange(1000));
    const std::size_t kept = HeapInUse() - std::min(HeapInUse(), heapBefore);
    EXPECT_LT(kept, 4u * 1024 * 1024) << kept / (1024 * 1024) << " MB kept";
    host.Stop();
    client.Stop();
}

} // namespace
