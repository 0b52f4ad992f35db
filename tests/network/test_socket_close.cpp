// Closing streams and stopping sessions over loopback: what Send accepted goes out first, whole,
// and the peer sees an orderly end; a peer that breaks or takes nothing gets a reset, at once.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SocketAddress;

namespace {

TEST(Closing, WhatSendAcceptedArrivesWholeBeforeAnOrderlyEnd)
{
    const struct {
        const char* name;
        bool ownSocket;
        std::function<void(Session&, PeerStream&)> close;
    } cases[] = {
        {"stop, connection", false, [](Session& s, PeerStream&) { EXPECT_TRUE(s.session->Stop()); }},
        {"stop, own socket", true, [](Session& s, PeerStream&) { EXPECT_TRUE(s.session->Stop()); }},
        {"waiting close, connection", false,
         [](Session& s, PeerStream& p) { EXPECT_TRUE(s.session->CloseConnection(p.id, p.peer, true)); }},
        {"waiting close, own socket", true,
         [](Session& s, PeerStream& p) { EXPECT_TRUE(s.session->CloseSocket(p.id, true)); }},
        {"close, own socket", true, [](Session& s, PeerStream& p) { EXPECT_TRUE(s.session->CloseSocket(p.id, false)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session sender;
        PeerStream stream(sender, c.ownSocket);
        Reader reader(stream.raw->GetHandle());
        // A small message, then a last one far larger than the kernel holds.
        ASSERT_TRUE(stream.Send(sender, Numbered(1, 0, 100)));
        ASSERT_TRUE(stream.Send(sender, Numbered(1, 1, 12000000)));
        c.close(sender, stream);
        ASSERT_TRUE(reader.WaitForEnd());
        const std::vector<Reader::Message> got = reader.GetMessages();
        EXPECT_EQ(got.size(), 2u);
        for (uint32_t n = 0; n < got.size(); ++n)
            EXPECT_EQ(got[n].number, n);
        EXPECT_EQ(reader.GetEnd(), Reader::End::Orderly);
        EXPECT_EQ(reader.GetLeftOver(), 0u);
    }
}

// A peer that resets the connection while a close still has bytes for it: the close ends at the
// first error, not at the age limit.
TEST(Closing, AClosingStreamWhosePeerBreaksEndsAtOnce)
{
    for (const bool ownSocket : {false, true}) {
        SCOPED_TRACE(ownSocket ? "own socket" : "connection");
        Session sender;
        Network::SessionLimits patient;
        patient.maxUnsentAgeMs = 120000;
        patient.maxUnsentBytes = 64 * 1024 * 1024;
        sender.session->SetLimits(patient);
        PeerStream stream(sender, ownSocket, 4096);
        ASSERT_TRUE(stream.Send(sender, Numbered(1, 0, 4000000)));
        ASSERT_GT(sender.session->GetUnsentBytes(stream.id, ownSocket ? nullptr : &stream.peer), 0u);
        if (ownSocket)
            ASSERT_TRUE(sender.session->CloseSocket(stream.id, false));
        else
            ASSERT_TRUE(sender.session->CloseConnection(stream.id, stream.peer, false));
        // Closed with unread data: the peer's end resets the connection.
        stream.raw->Close();
        EXPECT_TRUE(PumpUntil(sender.session.get(), [&] { return stream.Ended(sender); }, 20000));
    }
}

// The linger option makes the kernel's close wait up to a second for a peer that takes nothing; no
// query waits with it.
TEST(Closing, ALingeringCloseHoldsUpNoQuery)
{
    Session sender;
    ASSERT_NE(sender.session->OpenSocket(9, Network::SocketDatagram, Loopback(), 0, 0), nullptr);
    RawListener listener(4096);
    ASSERT_NE(sender.session->OpenSocket(7, Network::SocketStream, SocketAddress(), Network::WatchRead,
                                         Network::OptionLinger),
              nullptr);
    ASSERT_TRUE(sender.session->Connect(7, listener.GetAddress()));
    RawPeer taker(listener.Accept());
    // Bytes the kernel holds for the peer, none waiting in the session: the close is an orderly one
    // whose kernel wait is left.
    SocketAddress local;
    ASSERT_TRUE(sender.session->GetLocalAddress(7, local));
    const int fd = DescriptorOf(local, SOCK_STREAM);
    ASSERT_GE(fd, 0);
    int held = 0;
    for (uint32_t n = 0; held < 4000 && n < 1000; ++n) {
        ASSERT_TRUE(sender.session->Send(7, 1, Numbered(1, n, 1000).data() + 8, 992, listener.GetAddress(), nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // what the peer has room for is taken by now
        ASSERT_EQ(ioctl(fd, SIOCOUTQ, &held), 0);
    }
    ASSERT_GE(held, 4000);
    ASSERT_EQ(sender.session->GetUnsentBytes(7), 0u);
    ASSERT_TRUE(sender.session->CloseSocket(7, false));
    double longestMs = 0.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(sender.session->HasSocket(9));
        longestMs = std::max(longestMs,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The kernel's wait is a second; a query that took half of one waited for it.
    EXPECT_LT(longestMs, 500.0);
}

} // namespace
