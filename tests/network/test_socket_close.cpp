// Closing streams and stopping sessions over loopback: what Send accepted goes out first, whole,
// and the peer sees an orderly end; a peer that breaks or takes nothing gets a reset, at once.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "NetworkTestSupport.h"
#include "core/Core_Initialize.h"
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

// A peer that takes a last message steadily but slower than the kernels hold it: each way of
// closing lets all of it go out and then ends in order, however long that takes while the peer
// keeps taking.
TEST(Closing, AReaderThatKeepsTakingGetsAllOfTheLastMessage)
{
    constexpr std::size_t Pace = 200 * 1000; // bytes a second
    constexpr uint32_t Last = 3u << 20;
    const struct {
        const char* name;
        bool ownSocket;
        std::function<void(Session&, PeerStream&)> close;
    } cases[] = {
        {"close, connection", false,
         [](Session& s, PeerStream& p) { EXPECT_TRUE(s.session->CloseConnection(p.id, p.peer, false)); }},
        {"waiting close, own socket", true,
         [](Session& s, PeerStream& p) { EXPECT_TRUE(s.session->CloseSocket(p.id, true)); }},
        {"stop, connection", false, [](Session& s, PeerStream&) { EXPECT_TRUE(s.session->Stop()); }},
    };
    struct Outcome {
        bool ended = false;
        std::vector<Reader::Message> got;
        Reader::End end = Reader::End::Open;
        std::size_t taken = 0;
        double seconds = 0.0;
    };
    // Side by side: each case takes as long as its reader needs, some fifteen seconds.
    std::vector<Outcome> outcomes(std::size(cases));
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        runs.emplace_back([&, i] {
            Session sender;
            PeerStream stream(sender, cases[i].ownSocket, 64 * 1024);
            Reader reader(stream.raw->GetHandle(), Pace);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(stream.Send(sender, Numbered(1, 0, 100)));
            EXPECT_TRUE(stream.Send(sender, Numbered(1, 1, Last)));
            cases[i].close(sender, stream);
            Outcome& outcome = outcomes[i];
            outcome.ended = reader.WaitForEnd(60000);
            outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            outcome.got = reader.GetMessages();
            outcome.end = reader.GetEnd();
            outcome.taken = reader.GetTaken();
        });
    }
    for (std::thread& run : runs)
        run.join();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Outcome& outcome = outcomes[i];
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.end, Reader::End::Orderly)
            << outcome.taken << " bytes taken in " << outcome.seconds << " s, then a reset";
        EXPECT_EQ(outcome.got.size(), 2u);
        if (outcome.got.size() == 2) {
            EXPECT_EQ(outcome.got[1].number, 1);
            EXPECT_EQ(outcome.got[1].length, Last);
        }
    }
}

// A peer that has sent all it will (its request, then the end of its sending side) and reads the
// answer slowly, in a session whose thread watches nothing else: the close still ends, in order,
// with its event, its descriptor closed and a waiting caller let go.
TEST(Closing, AStreamWhosePeerEndedItsSendingClosesWithNothingElseWatched)
{
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waiting close" : "close");
        Session sender;
        RawListener listener(4096);
        // Not watched: nothing of the session is.
        ASSERT_NE(sender.session->OpenSocket(7, Network::SocketStream, SocketAddress(), 0, 0), nullptr);
        ASSERT_TRUE(sender.session->Connect(7, listener.GetAddress()));
        RawPeer peer(listener.Accept());
        SocketAddress local;
        ASSERT_TRUE(sender.session->GetLocalAddress(7, local));
        ASSERT_GE(DescriptorOf(local, SOCK_STREAM), 0);
        ASSERT_TRUE(peer.Send(Framed(1, "request")));
        ASSERT_EQ(shutdown(peer.GetHandle(), SHUT_WR), 0);
        ASSERT_TRUE(sender.session->Send(7, 2, Numbered(2, 0, 256 * 1024).data() + 8, 256 * 1024 - 8,
                                         listener.GetAddress(), nullptr));

        std::atomic<bool> returned{false};
        std::thread closer([&] {
            sender.session->CloseSocket(7, wait);
            returned = true;
        });
        EXPECT_TRUE(PollUntil([&] { return !sender.session->HasSocket(7); }));
        // The answer is read only now, at a pace that leaves the kernel holding some of it.
        Reader reader(peer.GetHandle(), 1000 * 1000);
        EXPECT_TRUE(reader.WaitForEnd());
        EXPECT_EQ(reader.GetEnd(), Reader::End::Orderly);
        EXPECT_EQ(reader.GetMessages().size(), 1u);
        EXPECT_TRUE(sender.PumpUntilKind(Network::SocketClosed));
        EXPECT_TRUE(PollUntil([&] { return returned.load(); }));
        EXPECT_EQ(DescriptorOf(local, SOCK_STREAM), -1);
        // A close that never ended is let go by the session's end.
        sender.session->Stop();
        closer.join();
    }
}

// Stops that each send what waits, with the core shut down and started again between them.
TEST(Closing, StopSendsWhatWaitsAfterTheCoreStartsAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int Rounds = 3;
            int whole = 0;
            for (int round = 0; round < Rounds; ++round) {
                if (round > 0) {
                    Core::Shutdown();
                    Core::Initialize();
                }
                Session sender;
                PeerStream stream(sender, false);
                Reader reader(stream.raw->GetHandle());
                stream.Send(sender, Numbered(1, 0, 100));
                stream.Send(sender, Numbered(1, 1, 8u << 20));
                sender.session->Stop();
                reader.WaitForEnd();
                const std::vector<Reader::Message> got = reader.GetMessages();
                const bool arrived = got.size() == 2 && got[1].number == 1 && reader.GetEnd() == Reader::End::Orderly;
                std::fprintf(stderr, "round %d: %zu of 2 messages, %zu bytes, %s end\n", round, got.size(),
                             reader.GetTaken(), reader.GetEnd() == Reader::End::Orderly ? "orderly" : "no orderly");
                whole += arrived ? 1 : 0;
            }
            std::fprintf(stderr, "%d of %d stops sent everything\n", whole, Rounds);
            std::exit(whole == Rounds ? 0 : 1);
        },
        testing::ExitedWithCode(0), "3 of 3 stops sent everything");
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
