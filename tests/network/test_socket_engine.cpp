// The socket engine: framing, addresses, and a session's start and stop.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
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

// Checks the engine from its plain values up to a session that is stopped under load. The first
// two tests need no session: they compare built message bytes and parsed addresses with fixed
// expectations. The others open sockets on a loopback session and then call Stop, first with
// nothing else running, then while another thread is inside Receive, Accept or CloseSocket. Those
// threads report through atomic flags that the test polls with a deadline, and they are joined
// before the session and peers they use go out of scope.
TEST(SocketEngine, MessagesAreFramedByTheirHeader)
{
    const char payload[12] = "hello world";
    std::unique_ptr<unsigned char[]> message(Network::BuildMessage(7, payload, sizeof(payload)));
    // The type 7 comes first, low byte first, then the length of the whole message: 8 header bytes
    // plus 12 payload bytes (the terminating zero counts) give 20.
    const unsigned char header[8] = {7, 0, 0, 0, 20, 0, 0, 0};
    EXPECT_EQ(std::memcmp(message.get(), header, 8), 0);
    EXPECT_EQ(std::memcmp(message.get() + 8, payload, 12), 0);
    // A payload of exactly the limit is refused with null. The refusal has to come before any
    // copying, because the array holds only 12 bytes.
    EXPECT_EQ(Network::BuildMessage(1, payload, Network::MaxMessageSize), nullptr);
}

TEST(SocketEngine, AddressesFromNamesAndPorts)
{
    SocketAddress a("10.0.0.2", 3000);
    EXPECT_EQ(a.ToString(), "10.0.0.2 : 3000");
    EXPECT_EQ(a.GetAddressByte(4), 2);
    // Ports are signed 16-bit values.
    EXPECT_EQ(SocketAddress("10.0.0.2", 0).GetPort(), 0);
    // 40000 is above 32767 and becomes port 0 instead of wrapping to a negative number.
    EXPECT_EQ(SocketAddress("10.0.0.2", 40000).GetPort(), 0);
    EXPECT_EQ(SocketAddress("10.0.0.2", 32767).GetPort(), 32767);
    SocketAddress none("", 80);
    EXPECT_EQ(none.GetAddress(), 0u);
    EXPECT_EQ(none.GetText(), "");
    EXPECT_TRUE(SocketAddress("localhost", 5) == SocketAddress("127.0.0.1", 5));
    EXPECT_FALSE(SocketAddress("127.0.0.1", 5) == SocketAddress("127.0.0.1", 6));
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
    // Still one event after two calls: the refused open reports nothing. No pumping was needed to
    // receive it.
    EXPECT_EQ(recorder.OfKind(Network::SocketOpened).size(), 1u);
    EXPECT_TRUE(session.Stop());
    auto events = recorder.Events();
    ASSERT_GE(events.size(), 3u);
    // Counted from the end, since other events may come earlier: the socket's close is reported
    // before the session's stop, which is last.
    EXPECT_EQ(events[events.size() - 2].kind, Network::SocketClosed);
    EXPECT_EQ(events[events.size() - 2].socketId, 9);
    EXPECT_EQ(events.back().kind, Network::SessionStopped);
    EXPECT_FALSE(session.Stop());
    EXPECT_FALSE(session.HasSocket(9));
}

// Calls another thread is making when Stop comes, each of them waiting without a time-out for
// something that never comes: Stop ends them and returns.
TEST(VekSession, StopEndsTheCallsOtherThreadsWaitIn)
{
    // Socket 7 is a connected stream, 4 a datagram socket, 5 a listener, none watched.
    const struct {
        const char* name;
        int id;
    } cases[] = {{"receive on a stream", 7}, {"receive of a datagram", 4}, {"accept", 5}};
    // Every case needs its own session, because Stop ends it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        RawListener listener(0);
        ASSERT_NE(session.session->OpenSocket(7, Network::SocketStream, SocketAddress(), 0, 0), nullptr);
        ASSERT_TRUE(session.session->Connect(7, listener.GetAddress()));
        // Stays connected but sends nothing unless the fallback below runs, so a receive on socket
        // 7 has neither data nor an end of stream to return with.
        RawPeer quiet(listener.Accept());
        ASSERT_NE(session.session->OpenSocket(4, Network::SocketDatagram, Loopback(), 0, 0), nullptr);
        ASSERT_NE(session.session->OpenSocket(5, Network::SocketStream, Loopback(), 0, 0), nullptr);
        ASSERT_TRUE(session.session->Listen(5, 4));
        // Fetched while the sockets are surely open; the fallback needs them after Stop has begun.
        SocketAddress datagrams, listening;
        ASSERT_TRUE(session.session->GetLocalAddress(4, datagrams));
        ASSERT_TRUE(session.session->GetLocalAddress(5, listening));

        std::atomic<bool> returned{false};
        std::thread caller([&] {
            if (c.id == 5) {
                SocketAddress peer;
                session.session->Accept(c.id, peer);
            } else {
                std::vector<SessionEvent> events;
                session.session->Receive(c.id, events, -1);
                Vek_Session::FreeEvents(events);
            }
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // well into its wait
        std::atomic<bool> stopped{false};
        // Stop gets its own thread so that a hang shows up as a failed expectation after 10
        // seconds.
        std::thread stopper([&] {
            session.session->Stop();
            stopped = true;
        });
        const bool both = PollUntil([&] { return stopped && returned; }, {}, 10000);
        EXPECT_TRUE(both);
        if (!both) {
            // Give the call what it waits for, so that the test can end.
            quiet.Send(Framed(1, "x"));
            int raw = socket(AF_INET, SOCK_DGRAM, 0);
            const std::vector<unsigned char> datagram = Framed(1, "x");
            sendto(raw, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&datagrams.GetSocketAddress()), sizeof(sockaddr_in));
            close(raw);
            // Connecting is enough to satisfy a waiting Accept.
            RawPeer knock(listening);
            PollUntil([&] { return stopped && returned; }, {}, 10000);
        }
        // Both threads hold references to this round's locals, and destroying an unjoined
        // std::thread terminates the program.
        caller.join();
        stopper.join();
    }
}

// A close that waits for its stream to go out while the session stops: the close returns once the
// stream is handed over, and neither call reads what the other is taking down.
TEST(VekSession, AWaitingCloseAndStopDoNotRace)
{
    // The round number is also the delay before Stop, 0 to 9 ms, so Stop meets the close at
    // different stages.
    for (int round = 0; round < 10; ++round) {
        Session session;
        RawListener listener(4096);
        ASSERT_NE(session.session->OpenSocket(7, Network::SocketStream, SocketAddress(), 0, 0), nullptr);
        ASSERT_TRUE(session.session->Connect(7, listener.GetAddress()));
        RawPeer taker(listener.Accept());
        // 1 MiB for a peer that never reads, so data can still be waiting when the close begins.
        const std::vector<unsigned char> bulk(1 << 20, 0x11);
        ASSERT_TRUE(session.session->Send(7, 1, bulk.data(), static_cast<uint32_t>(bulk.size()), listener.GetAddress(),
                                          nullptr));
        std::atomic<bool> closed{false};
        std::thread closer([&] {
            // The result is not checked, as Stop may reach the socket first.
            session.session->CloseSocket(7, true);
            closed = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        EXPECT_TRUE(session.session->Stop());
        EXPECT_TRUE(PollUntil([&] { return closed.load(); }, {}, 10000));
        closer.join();
    }
}

} // namespace
