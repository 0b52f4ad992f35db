// Peers that misbehave on purpose or by breaking down: a member that stops reading, a host that
// stops reading, a member that floods the host. The host keeps its frame, its memory and its
// other members.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "NetworkSessionFixture.h"

using namespace NetTest;

namespace {

TEST_F(MisbehavingPeers, AMemberThatStopsReadingNeitherStallsTheHostNorTheOthers)
{
    const std::vector<unsigned char> bulk(30000, 0x5A);
    const struct {
        const char* name;
        int tokens; // replicated by the host, each with a 3 KB class name
        std::function<void(VekNet& host)> hostWork;
        std::function<void(HandMadePeer& stalled, uint32_t number)> stalledWork;
    } cases[] = {
        {"requests that draw large replies", 20, {},
         [](HandMadePeer& stalled, uint32_t number) {
             std::vector<unsigned char> request(12);
             const uint32_t header[3] = {Plaxen::MessageObjectListRequest, 12, number};
             std::memcpy(request.data(), header, 12);
             for (int i = 0; i < 4; ++i)
                 stalled.Send(request);
         }},
        {"many small messages to everybody", 0,
         [](VekNet& host) {
             for (int i = 0; i < 20; ++i)
                 host.SendTextMessage(true, "chatter to everybody", false);
         },
         {}},
        {"one large message to everybody", 0,
         [&](VekNet& host) { host.SendDataMessage(true, 1, static_cast<uint32_t>(bulk.size()), bulk.data(), false); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host();
        Network::SessionLimits limits;
        limits.maxUnsentBytes = 1024 * 1024;
        limits.maxUnsentAgeMs = 2000;
        host.GetSession()->SetLimits(limits);
        VekNet& client = Client();
        ASSERT_TRUE(Join(client, host, "Guest"));
        HandMadePeer stalled(host.GetHostAddress(), 4096);
        ASSERT_TRUE(stalled.Join("secret", "Stalled", stalled.GetLocal()));
        ASSERT_TRUE(RunUntil([&] { return client.GetSessionPlayersNumber() == 3; }));
        const uint32_t number = host.FindPlayerByName("Stalled")->GetID();
        for (int i = 0; i < c.tokens; ++i) {
            Core::SmartPtr<Token> token(CORE_NEW Token());
            token->className = std::string(3000, 'T');
            ASSERT_TRUE(host.AddNetworkObject(token, 0, nullptr));
        }

        // Every frame the host stamps a message to everybody and does its work; the stalled
        // member reads nothing.
        Stamps stamps;
        FrameTimes frames;
        const double end = NowMs() + 30000.0;
        while (host.FindPlayerByName("Stalled") && NowMs() < end) {
            if (c.stalledWork)
                c.stalledWork(stalled, number);
            frames.Begin();
            host.SendTextMessage(true, stamps.Next(), false);
            if (c.hostWork)
                c.hostWork(host);
            host.Update(0.005f);
            frames.End();
            client.Update(0.005f);
            stamps.Look(LogOf(client));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_LT(frames.LongestBlockedMs(), WaitedMs) << "the longest frame took " << frames.LongestMs() << " ms";
        // The stalled member is dropped once it passed its bound, and the others hear it left.
        EXPECT_EQ(host.FindPlayerByName("Stalled"), nullptr);
        EXPECT_TRUE(RunUntil([&] {
            stamps.Look(LogOf(client));
            return stamps.AllArrived() && client.GetSessionPlayersNumber() == 2;
        }));
        EXPECT_TRUE(stamps.InOrder());
        EXPECT_LT(stamps.LongestWait(), HeldUpMs);
        bool leftHeard = false;
        for (const Told& t : LogOf(client).OfType(5))
            leftHeard = leftHeard || t.player == "Stalled";
        EXPECT_TRUE(leftHeard);
    }
}

TEST_F(MisbehavingPeers, AClientWhoseHostStopsReadingLeavesWithoutStalling)
{
    // A host by hand: it answers the join, then reads nothing more.
    RawListener listener(4096);
    std::atomic<bool> answered{false};
    std::unique_ptr<RawPeer> member;
    std::thread host([&] {
        member = std::make_unique<RawPeer>(listener.Accept());
        while (member->Read(5000) && member->TakeMessages().empty()) {
        }
        const int32_t header[3] = {Plaxen::MessageJoinReply, 12, 2};
        std::vector<unsigned char> reply(12);
        std::memcpy(reply.data(), header, 12);
        answered = member->Send(reply);
    });
    VekNet& client = Client();
    const bool joined = client.JoinSession("Guest", listener.GetAddress(), "");
    host.join();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(joined);
    Network::SessionLimits limits;
    limits.maxUnsentBytes = 256 * 1024;
    limits.maxUnsentAgeMs = 2000;
    client.GetSession()->SetLimits(limits);

    const std::vector<unsigned char> block(4000, 0x33);
    FrameTimes frames;
    const double end = NowMs() + 30000.0;
    while (client.IsConnected() && NowMs() < end) {
        frames.Begin();
        client.SendDataMessage(true, 1, static_cast<uint32_t>(block.size()), block.data(), false);
        client.Update(0.005f);
        frames.End();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(frames.LongestBlockedMs(), WaitedMs) << "the longest frame took " << frames.LongestMs() << " ms";
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(LogOf(client).OfType(8).empty()); // the game heard the session end
}

TEST_F(MisbehavingPeers, AFloodingMemberNeitherGrowsTheHostNorCrowdsOutTheOthers)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    HandMadePeer flooder(host.GetHostAddress());
    ASSERT_TRUE(flooder.Join("secret", "Flooder", flooder.GetLocal()));
    ASSERT_TRUE(RunUntil([&] { return client.GetSessionPlayersNumber() == 3; }));
    const std::size_t heapBefore = HeapInUse();

    // The flooder sends messages of a type the host has no use for as fast as its socket takes
    // them, and reads what it is sent.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> flooded{0};
    std::thread flood([&] {
        std::vector<unsigned char> batch;
        for (int i = 0; i < 64; ++i) {
            const std::vector<unsigned char> message = Numbered(99, static_cast<uint32_t>(i), 1000);
            batch.insert(batch.end(), message.begin(), message.end());
        }
        Flood(flooder, batch, stop, flooded);
    });

    Stamps stamps;
    std::size_t heapPeak = heapBefore;
    const double end = NowMs() + 4000.0;
    while (NowMs() < end) {
        client.SendTextMessage(true, stamps.Next(), false);
        host.Update(0.005f);
        client.Update(0.005f);
        stamps.Look(LogOf(host));
        heapPeak = std::max(heapPeak, HeapInUse());
        // Frames at the game's pace: delivery takes a part of each.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_TRUE(RunUntil([&] {
        stamps.Look(LogOf(host));
        return stamps.AllArrived();
    }));
    stop = true;
    flood.join();
    EXPECT_GT(flooded, 0u);
    EXPECT_LT(heapPeak, heapBefore + 16 * 1024 * 1024) << flooded / (1024 * 1024) << " MB flooded";
    EXPECT_TRUE(stamps.InOrder());
    EXPECT_LT(stamps.LongestWait(), HeldUpMs);
    EXPECT_NE(host.FindPlayerByName("Flooder"), nullptr); // flooding is no reason to drop it
}


} // namespace
