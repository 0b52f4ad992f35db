// A session's announcement on the local network and the discovery socket that hears it.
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

TEST(Broadcast, StartUpdateStop)
{
    Session host;
    const int port = FreePort();
    // 29 characters and the terminating null, so sizeof gives the 30 bytes announced.
    const char first[30] = "thirty bytes of session data.";
    ASSERT_TRUE(host.session->StartBroadcast(port, 1, 5, 0, first, sizeof(first), 0));
    // A second start is refused while the first broadcast runs, even with the same arguments.
    EXPECT_FALSE(host.session->StartBroadcast(port, 1, 5, 0, first, sizeof(first), 0));
    EXPECT_TRUE(host.session->IsBroadcasting());
    EXPECT_TRUE(host.session->UpdateBroadcast("ten bytes!", 10));
    EXPECT_TRUE(host.session->StopBroadcast());
    // Only the first stop succeeds; after it there is no broadcast left to stop or update.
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
    // Some machines don't deliver their own broadcasts back, so the test skips there instead of
    // failing.
    if (!BroadcastLoopsBack(destination))
        GTEST_SKIP() << "broadcasts to " << destination.GetText().c_str() << " do not reach this machine";
    ASSERT_TRUE(listener.session->OpenDiscoverySocket(port));
    const char record[30] = "thirty bytes of session data.";
    ASSERT_TRUE(host.session->StartBroadcast(port, 1, 5, 0, record, sizeof(record), 0));
    ASSERT_TRUE(listener.Pump([&] {
        // The whole record is searched on each pass, so other events may come before the
        // announcement; socket id and length pick it out.
        for (const Recorded& r : listener.recorder.OfKind(Network::DataReceived))
            if (r.socketId == 1 && r.payload.size() == 30)
                return true;
        return false;
    }));
    ASSERT_TRUE(host.session->UpdateBroadcast("ten bytes!", 10));
    ASSERT_TRUE(listener.Pump([&] {
        // The 30-byte announcements are still in the record, so the length of 10 singles out the
        // updated one. The first payload of that length decides the result, and it carries no
        // terminating null.
        for (const Recorded& r : listener.recorder.OfKind(Network::DataReceived))
            if (r.socketId == 1 && r.payload.size() == 10)
                return std::string(r.payload.begin(), r.payload.end()) == "ten bytes!";
        return false;
    }));
}

} // namespace
