// A socket is known by its record, not by the id its caller may give the next socket: what
// happens to a closed socket never reaches its successor, and a stream is read by one side at a
// time.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SessionEvent;
using Network::SocketAddress;
using Network::Vek_Session;

namespace {

// The peer of socket 7 ends its connection just as the caller closes 7 and opens a new 7.
TEST(SocketRecords, AnOldStreamsEndLeavesTheReusedIdAlone)
{
    Session client;
    RawListener first(0), second(0);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(client.session->OpenSocket(7, Network::SocketStream, SocketAddress(), Network::WatchRead, 0), nullptr);
        ASSERT_TRUE(client.session->Connect(7, first.GetAddress()));
        RawPeer old(first.Accept());
        old.Close();
        client.session->CloseSocket(7, false); // unless the session thread saw the end first
        ASSERT_NE(client.session->OpenSocket(7, Network::SocketStream, SocketAddress(), Network::WatchRead, 0), nullptr);
        ASSERT_TRUE(client.session->Connect(7, second.GetAddress()));
        RawPeer successor(second.Accept());
        // Long enough for the old stream's end to be seen and its close carried out.
        ASSERT_TRUE(client.PumpUntilKind(Network::SocketClosed, static_cast<std::size_t>(2 * round + 1)));
        PumpUntil(client.session.get(), [] { return false; }, 20);
        EXPECT_TRUE(client.session->HasSocket(7));
        EXPECT_TRUE(successor.Read(0));
        ASSERT_TRUE(client.session->Send(7, 1, "x", 1, second.GetAddress(), nullptr));
        ASSERT_TRUE(client.session->CloseSocket(7, true));
    }
}

TEST(SocketRecords, AQueuedDatagramOfAClosedSocketNeverLeavesFromItsSuccessor)
{
    Session sender;
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in& any = Loopback().GetSocketAddress();
    ASSERT_EQ(bind(receiver, reinterpret_cast<const sockaddr*>(&any), sizeof(any)), 0);
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&bound), &length);
    SocketAddress to;
    to.SetSocketAddress(bound);
    for (uint32_t round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(sender.session->OpenSocket(4, Network::SocketDatagram, Loopback(), Network::QueueSends, 0), nullptr);
        ASSERT_TRUE(sender.session->Send(4, 1, "old", 3, to, nullptr));
        ASSERT_TRUE(sender.session->CloseSocket(4, false));
        ASSERT_NE(sender.session->OpenSocket(4, Network::SocketDatagram, Loopback(), Network::QueueSends, 0), nullptr);
        SocketAddress successor;
        ASSERT_TRUE(sender.session->GetLocalAddress(4, successor));
        ASSERT_TRUE(sender.session->Send(4, 2, "new", 3, to, nullptr));
        // Everything up to the successor's own datagram.
        bool newArrived = false;
        while (!newArrived) {
            pollfd p{receiver, POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 5000), 0);
            unsigned char datagram[64];
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            const ssize_t count =
                recvfrom(receiver, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            ASSERT_EQ(count, 11);
            newArrived = datagram[0] == 2;
            if (!newArrived) {
                EXPECT_NE(from.sin_port, successor.GetSocketAddress().sin_port) << "the old datagram left from the new socket";
            }
        }
        ASSERT_TRUE(sender.session->CloseSocket(4, true));
    }
    close(receiver);
}

// Numbered messages from one peer, wherever they were read: each must come once.
struct Arrivals {
    explicit Arrivals(std::size_t expected) : seen(expected, 0) {}
    void Add(const unsigned char* payload, std::size_t size)
    {
        std::lock_guard<std::mutex> guard(mutex);
        const int64_t number = NumberOf(payload, size);
        if (number < 0 || static_cast<std::size_t>(number) >= seen.size() || seen[number]++)
            wrong = true;
        else
            ++count;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return count;
    }
    std::mutex mutex;
    std::vector<uint8_t> seen;
    std::size_t count = 0;
    bool wrong = false; // a message twice, or one that is not a whole numbered message
};

bool CountArrival(SessionEvent* event)
{
    if (event->kind == Network::DataReceived)
        static_cast<Arrivals*>(event->session->GetUserData())->Add(event->payload, event->payloadSize);
    return true;
}

// A listener's connections are read by the session thread while they are watched and by a polled
// Receive while they are not; the owner switches between the two while a peer streams messages.
// Nothing is read twice, garbled or lost.
TEST(SocketRecords, AStreamIsReadByOneSideAtATime)
{
    const struct {
        const char* name;
        bool toggleConnection; // else the listener stops being watched once, and its connection stays
    } cases[] = {{"the listener's flags change", false}, {"the connection's flags change", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr uint32_t Count = 3000;
        Arrivals arrivals(Count);
        Vek_Session host;
        ASSERT_TRUE(host.Start("records", "", false, &CountArrival, 0, false, 0, 0, 1));
        host.SetUserData(&arrivals);
        SocketAddress server;
        ASSERT_TRUE(host.StartServer(Loopback(), 4));
        ASSERT_TRUE(host.GetLocalAddress(2, server));
        RawPeer writer(server);
        ASSERT_TRUE(writer.IsConnected());
        const SocketAddress peer = writer.GetAddress();
        ASSERT_TRUE(PumpUntil(&host, [&] { return host.HasConnection(2, peer); }));
        ASSERT_TRUE(host.SetSocketFlags(2, 0));

        std::thread write([&] {
            for (uint32_t n = 0; n < Count; ++n)
                writer.Send(Numbered(1, n, 200 + (n % 7) * 100));
        });
        std::atomic<bool> done{false};
        std::thread poll([&] {
            while (!done) {
                std::vector<SessionEvent> events;
                host.Receive(2, events, 2);
                for (SessionEvent& event : events)
                    arrivals.Add(event.payload, event.payloadSize);
                Vek_Session::FreeEvents(events);
            }
        });
        bool watched = true;
        const bool all = PumpUntil(
            &host,
            [&] {
                if (c.toggleConnection) {
                    watched = !watched;
                    host.SetConnectionFlags(2, peer, watched ? uint32_t(Network::WatchRead) : 0u);
                }
                return arrivals.Count() >= Count;
            },
            30000);
        done = true;
        poll.join();
        write.join();
        EXPECT_TRUE(all) << arrivals.Count() << " of " << Count;
        EXPECT_FALSE(arrivals.wrong);
        host.Stop();
    }
}

} // namespace
