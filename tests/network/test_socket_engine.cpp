// The socket engine: framing, addresses, and a session's start and stop.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SessionEvent;
using Network::SocketAddress;
using Network::Vek_Session;

namespace {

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

} // namespace
