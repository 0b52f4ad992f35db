// Players that join while a receiver is far behind: their joins are answered once no receiver is,
// or refused while their clients still wait, so players coming and going, each with a message that
// would go in whatever waits, never grow what waits for a receiver without bound, and the receiver
// keeps its place.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// A receiver that reads an honest 1 MB/s while four members each send it 15 MiB in a group that
// holds only it: it stays far behind for longer than a join waits for its answer. Until it is far
// behind it takes only what shows the host's engine it is there (a progress step four times in each
// stall window): however slowly a busy machine lets the host take the senders' data, the receiver
// cannot catch up meanwhile.
struct FarBehind {
    static constexpr uint32_t DataBytes = 15 * 1024 * 1024;
    static constexpr double ReadBytesPerMs = 1000.0;
    static constexpr double TrickleBytesPerMs =
        4.0 * Network::SessionLimits::ProgressBytes / Network::SessionLimits{}.stallWindowMs;

    FarBehind(VekNet& host, std::unique_ptr<Member> receiver)
        : host(host), receiver(std::move(receiver)), receiverNumber(this->receiver->GetNumber())
    {
    }
    // The sender's data waits to be written; false when its group could not be made.
    bool AddSender(std::unique_ptr<Member> sender)
    {
        if (!sender->CreateGroup(60, {receiverNumber}))
            return false;
        sender->SetGroup(60);
        sender->QueueData({static_cast<int32_t>(senders.size())}, DataBytes);
        senders.push_back(std::move(sender));
        return true;
    }
    // Four senders that join through join(name), each with its data waiting to be written; then
    // the receiver's pace counts. False when one could not join or make its group.
    bool BeginWithFourSenders(const std::function<std::unique_ptr<Member>(const std::string&)>& join)
    {
        for (int i = 0; i < 4; ++i)
            if (!AddSender(join("Sender" + std::to_string(i))))
                return false;
        start = NowMs();
        return true;
    }
    // One frame: the host's, the senders write on, the receiver reads at its pace (all it can at
    // full speed), counted from when it is far behind.
    void Step()
    {
        host.Update(0.005f);
        for (auto& sender : senders) {
            sender->Take();
            sender->Write();
        }
        if (!receiver)
            return;
        if (!farBehind && Waiting() >= VekNet::RelayNewcomerBytes) {
            farBehind = true;
            start = NowMs() - static_cast<double>(receiver->GetTaken()) / ReadBytesPerMs;
        }
        if (fullSpeed)
            receiver->Take();
        else
            receiver->TakeAtPace(start, farBehind ? ReadBytesPerMs : TrickleBytesPerMs);
    }
    std::size_t Waiting() const { return host.GetRelayBacklogBytes(receiverNumber); }

    VekNet& host;
    std::unique_ptr<Member> receiver;
    const uint32_t receiverNumber;
    std::vector<std::unique_ptr<Member>> senders;
    double start = 0.0;
    bool farBehind = false;
    bool fullSpeed = false;
};

// The client's join waits for its answer on a thread of its own while frame() runs here.
bool JoinWhileRunning(VekNet& client, VekNet& host, const std::string& name, const std::function<void()>& frame)
{
    std::atomic<bool> done{false};
    bool joined = false;
    std::thread joining([&] {
        joined = client.JoinSession(name, host.GetHostAddress(), "secret");
        done = true;
    });
    while (!done)
        frame();
    joining.join();
    return joined;
}

// A receiver reads an honest 1 MB/s; player after player joins, sends 4 MiB to everybody and
// leaves, the next one coming once the host took that message or refused its join. What waits for
// the receiver stops growing once it is twice the receiver's bound (with the message that took it
// there): the next join waits until the receiver took some of it, or is refused while its client
// waits. The receiver stays, and it hears every player that joined join, then its message, whole,
// then leave.
TEST_F(Relays, PlayersComingAndGoingWithAMessageEachLeaveWhatWaitsForAReceiverBounded)
{
    constexpr int Rounds = 14;
    constexpr uint32_t DataBytes = 4 * 1024 * 1024;
    constexpr double ReadBytesPerMs = 1000.0;
    VekNet& host = QuietHost(Rounds + 4);
    std::unique_ptr<Member> receiver = Joined(host, "Receiver");
    const uint32_t receiverNumber = receiver->GetNumber();
    const double start = NowMs();
    bool fullSpeed = false;
    std::size_t mostWaiting = 0;
    std::vector<std::unique_ptr<Member>> comers;
    std::vector<std::string> names;
    int refused = 0;
    // Players that ended their side, once they wrote all of their message.
    std::vector<uint32_t> ended;
    auto frame = [&] {
        host.Update(0.005f);
        for (const auto& comer : comers) {
            comer->Take();
            comer->Write();
            if (!comer->HasDataToWrite() &&
                std::find(ended.begin(), ended.end(), comer->GetNumber()) == ended.end()) {
                shutdown(comer->GetHandle(), SHUT_WR);
                ended.push_back(comer->GetNumber());
            }
        }
        if (fullSpeed)
            receiver->Take();
        else
            receiver->TakeAtPace(start, ReadBytesPerMs);
        mostWaiting = std::max(mostWaiting, host.GetRelayBacklogBytes(receiverNumber));
    };
    for (int round = 0; round < Rounds && host.FindPlayer(receiverNumber); ++round) {
        const std::string name = "Comer" + std::to_string(round);
        auto joining = std::make_unique<Member>(host.GetHostAddress());
        ASSERT_TRUE(joining->Join("secret", name, joining->GetLocal()));
        // It joins, or its join is refused while it waits: the host answers and closes.
        ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName(name) != nullptr || !joining->Take(); }, frame,
                              30000));
        if (!host.FindPlayerByName(name)) {
            ++refused;
            continue;
        }
        joining->SetNumber(host.FindPlayerByName(name)->GetID());
        names.push_back(name);
        // It writes its message as its connection takes it and then ends its side, reading on.
        joining->QueueData({round}, DataBytes);
        comers.push_back(std::move(joining));
        Member& comer = *comers.back();
        // The host takes its message; then the next one comes.
        auto heard = [&] {
            const std::vector<Told> data = LogOf(host).OfType(7);
            return std::any_of(data.begin(), data.end(), [&](const Told& t) { return t.player == name; });
        };
        ASSERT_TRUE(PollUntil(heard, frame, 30000));
        PollUntil([&] { return host.FindPlayer(comer.GetNumber()) == nullptr; }, frame, 1000);
    }
    const std::size_t mostWhileComing = mostWaiting;
    fullSpeed = true;
    PollUntil(
        [&] {
            return host.GetRelayBacklogBytes(receiverNumber) == 0 &&
                   std::none_of(comers.begin(), comers.end(),
                                [&](const auto& comer) { return host.FindPlayer(comer->GetNumber()) != nullptr; });
        },
        frame, 60000);
    PollUntil([] { return false; }, frame, 300);

    // What the host's game heard from each player, and what the receiver heard of it.
    int taken = 0, outOfOrder = 0, broken = 0;
    for (const auto& comer : comers) {
        const uint32_t number = comer->GetNumber();
        const std::string& name = names[static_cast<std::size_t>(&comer - comers.data())];
        const std::vector<Told> data = LogOf(host).OfType(7);
        const bool tookIt = std::any_of(data.begin(), data.end(),
                                        [&](const Told& t) { return t.player == name && t.size == DataBytes; });
        const std::size_t joined = receiver->HeardAt(Plaxen::MessagePlayerJoined, number);
        const std::size_t got = receiver->HeardAt(Plaxen::MessageData, number);
        const std::size_t left = receiver->HeardAt(Plaxen::MessagePlayerLeft, number);
        taken += tookIt ? 1 : 0;
        outOfOrder += joined < got && got < left && left != SIZE_MAX ? 0 : 1;
    }
    for (const Member::Data& data : receiver->GetData())
        broken += data.intact && data.count == DataBytes ? 0 : 1;
    std::ostringstream figures;
    figures << "at most " << mostWhileComing / 1024 << " KiB waited for the receiver while " << comers.size()
            << " players came and went (" << refused << " more were refused); the host took the message of " << taken
            << (host.FindPlayer(receiverNumber) ? "" : "; the receiver was dropped");
    RecordProperty("figures", figures.str());
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    EXPECT_LE(mostWhileComing, VekNet::RelayNewcomerBytes + DataBytes + 64 * 1024) << figures.str();
    EXPECT_EQ(outOfOrder, 0) << figures.str();
    EXPECT_EQ(broken, 0) << figures.str();
    EXPECT_EQ(taken, static_cast<int>(comers.size())) << figures.str();
    EXPECT_EQ(receiver->GetData().size(), comers.size()) << figures.str();
    EXPECT_GT(comers.size(), VekNet::RelayNewcomerBytes / DataBytes) << figures.str();
}

// Four members each send a large message to a receiver that reads an honest 1 MB/s, so that it is
// far behind for longer than a join waits for its answer; meanwhile a player tries to join with a
// real network object. Its join is answered, refused, while its client still waits, and nobody is
// dropped: the receiver keeps reading at its pace. Once the receiver caught up, the player joins
// and its large message reaches the receiver whole.
TEST_F(Relays, AJoinWhileAReceiverIsFarBehindIsAnsweredWithinTheClientsPatience)
{
    constexpr uint32_t DataBytes = FarBehind::DataBytes;
    VekNet& host = QuietHost(7);
    FarBehind behind(host, Joined(host, "Receiver"));
    const uint32_t receiverNumber = behind.receiverNumber;
    Member& receiver = *behind.receiver;
    ASSERT_TRUE(behind.BeginWithFourSenders([&](const std::string& name) { return Joined(host, name); }));
    auto frame = [&] { behind.Step(); };
    ASSERT_TRUE(PollUntil([&] { return behind.Waiting() >= VekNet::RelayNewcomerBytes; }, frame, 30000));
    VekNet& newcomer = Client();
    // The client waits for its answer while the host runs its frames and the receiver reads on.
    auto join = [&] { return JoinWhileRunning(newcomer, host, "Newcomer", frame); };
    const bool joinedWhileBehind = join();
    std::vector<Told> answers = LogOf(newcomer).OfType(3);
    int32_t code = 0;
    if (!answers.empty() && answers.back().data.size() == 4)
        std::memcpy(&code, answers.back().data.data(), 4);
    const std::size_t waitingForReceiver = host.GetRelayBacklogBytes(receiverNumber);
    EXPECT_FALSE(joinedWhileBehind);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(code, Plaxen::JoinRefused);
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr);
    EXPECT_EQ(host.GetWaitingConnectionCount(), 0u);
    EXPECT_GE(waitingForReceiver, VekNet::RelayNewcomerBytes) << "the receiver caught up before the answer";

    // From now on the receiver reads all it can on a thread of its own, as a player's game reads
    // its connection whatever else runs here: the newcomer's game builds and sends its large
    // message on this thread, which a busy machine may keep from reading for longer than the
    // receiver's stall window.
    const std::unique_ptr<Member> reading = std::move(behind.receiver);
    PacedTaker taker(receiver, 0.0);
    ASSERT_TRUE(PollUntil([&] { return host.GetRelayBacklogBytes(receiverNumber) < VekNet::RelayNewcomerBytes; },
                          frame, 60000));
    ASSERT_TRUE(join());
    const uint32_t newcomerNumber = newcomer.GetLocalPlayer()->GetID();
    const std::vector<unsigned char> data(DataBytes, 0x33);
    ASSERT_TRUE(newcomer.SendDataMessage(true, 7, DataBytes, data.data(), false));
    PollUntil(
        [&] {
            return taker.DataCount() == behind.senders.size() + 1 || !newcomer.IsConnected() ||
                   !host.FindPlayer(receiverNumber);
        },
        [&] {
            frame();
            newcomer.Update(0.005f);
        },
        60000);
    taker.Stop();
    auto got = [&] {
        const std::vector<Member::Data> from = receiver.DataFrom(newcomerNumber);
        return !from.empty() && from.front().count == DataBytes;
    };
    EXPECT_TRUE(newcomer.IsConnected());
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr);
    EXPECT_TRUE(got()) << receiver.GetData().size() << " messages; " << host.GetRelayBacklogBytes(receiverNumber)
                       << " bytes wait; the host's game heard " << LogOf(host).OfType(7).size();
    EXPECT_EQ(receiver.GetData().size(), behind.senders.size() + 1);
}

// A receiver far behind, with the members whose messages wait for it gone, leaves while a join
// waits for it, by closing its connection or removed by the host's game: then no receiver is far
// behind, and the join is answered, the player joining, not refused once its client has waited
// most of its patience.
TEST_F(Relays, AJoinHeldForAReceiverThatLeavesIsAnsweredOnceItIsGone)
{
    for (const bool removedByTheHost : {false, true}) {
        SCOPED_TRACE(removedByTheHost ? "removed by the host's game" : "its connection closes");
        Reset();
        VekNet& host = QuietHost(7);
        FarBehind behind(host, Joined(host, "Receiver"));
        const uint32_t receiverNumber = behind.receiverNumber;
        ASSERT_TRUE(behind.BeginWithFourSenders([&](const std::string& name) { return Joined(host, name); }));
        std::vector<uint32_t> senderNumbers;
        for (const auto& sender : behind.senders)
            senderNumbers.push_back(sender->GetNumber());
        std::unique_ptr<Member> newcomer;
        auto frame = [&] {
            behind.Step();
            if (newcomer)
                newcomer->Take();
        };
        // Far enough behind that it stays so while the senders go and the join comes.
        ASSERT_TRUE(PollUntil(
            [&] {
                return behind.Waiting() >= VekNet::RelayNewcomerBytes + 4 * 1024 * 1024;
            },
            frame, 30000));
        behind.senders.clear();
        ASSERT_TRUE(PollUntil(
            [&] {
                return std::none_of(senderNumbers.begin(), senderNumbers.end(),
                                    [&](uint32_t number) { return host.FindPlayer(number) != nullptr; });
            },
            frame, 30000));
        newcomer = std::make_unique<Member>(host.GetHostAddress());
        ASSERT_TRUE(newcomer->Join("secret", "Newcomer", newcomer->GetLocal()));
        ASSERT_TRUE(PollUntil([&] { return host.GetHeldJoinCount() == 1; }, frame, 30000));
        ASSERT_GE(host.GetRelayBacklogBytes(receiverNumber), VekNet::RelayNewcomerBytes);

        if (removedByTheHost)
            host.RemovePlayer(host.FindPlayer(receiverNumber));
        else
            behind.receiver.reset();
        // A closed connection takes nothing more at once, so the join may be answered frames before
        // the host hears of the close and the receiver leaves: both are waited for.
        PollUntil(
            [&] {
                return (host.FindPlayerByName("Newcomer") != nullptr && !host.FindPlayer(receiverNumber)) ||
                       !newcomer->IsOpen();
            },
            frame, 30000);
        EXPECT_NE(host.FindPlayerByName("Newcomer"), nullptr);
        EXPECT_TRUE(newcomer->IsOpen());
        EXPECT_EQ(host.FindPlayer(receiverNumber), nullptr);
        EXPECT_EQ(host.GetHeldJoinCount(), 0u);
        EXPECT_EQ(host.GetWaitingConnectionCount(), 0u);
    }
}

// However a held join ends, it is answered at most once, its player joins at most once, and the
// host keeps nothing of it: its client leaves, it asks again on the same connection, the session
// fills up meanwhile, connections past the host's bound push it out, the host's own player leaves
// (the session ends), the host shuts down.
TEST_F(Relays, AHeldJoinEndsCleanlyWhicheverWayItEnds)
{
    enum class End { ClientLeaves, AsksAgain, SessionFills, PushedOut, HostLeaves, HostShutsDown };
    for (const End end :
         {End::ClientLeaves, End::AsksAgain, End::SessionFills, End::PushedOut, End::HostLeaves, End::HostShutsDown}) {
        SCOPED_TRACE(static_cast<int>(end));
        Reset();
        // The host, its receiver and four senders: one place left.
        VekNet& host = QuietHost(7);
        FarBehind behind(host, Joined(host, "Receiver"));
        const uint32_t receiverNumber = behind.receiverNumber;
        Member& receiver = *behind.receiver;
        ASSERT_TRUE(behind.BeginWithFourSenders([&](const std::string& name) { return Joined(host, name); }));
        std::vector<std::unique_ptr<Member>> comers;
        std::vector<std::unique_ptr<RawPeer>> others;
        auto frame = [&] {
            behind.Step();
            for (auto& comer : comers)
                if (comer)
                    comer->Take();
        };
        ASSERT_TRUE(PollUntil([&] { return behind.Waiting() >= VekNet::RelayNewcomerBytes; }, frame, 30000));
        const int comerCount = end == End::SessionFills ? 2 : 1;
        for (int i = 0; i < comerCount; ++i) {
            comers.push_back(std::make_unique<Member>(host.GetHostAddress()));
            ASSERT_TRUE(comers.back()->Join("secret", "Comer" + std::to_string(i), comers.back()->GetLocal()));
            ASSERT_TRUE(PollUntil([&] { return host.GetHeldJoinCount() == static_cast<std::size_t>(i + 1); }, frame,
                                  30000));
        }
        if (end == End::AsksAgain) {
            ASSERT_TRUE(comers[0]->Join("secret", "Comer0", comers[0]->GetLocal()));
            PollUntil([] { return false; }, frame, 100);
        }
        switch (end) {
        case End::ClientLeaves:
            comers[0].reset();
            ASSERT_TRUE(PollUntil(
                [&] { return host.GetHeldJoinCount() == 0 && host.GetWaitingConnectionCount() == 0; }, frame, 30000));
            break;
        case End::AsksAgain:
        case End::SessionFills:
            behind.fullSpeed = true;
            ASSERT_TRUE(PollUntil(
                [&] {
                    return std::all_of(comers.begin(), comers.end(),
                                       [](const auto& comer) { return !comer->GetJoinReplies().empty(); });
                },
                frame, 30000));
            PollUntil([] { return false; }, frame, 300);
            break;
        case End::PushedOut:
            for (std::size_t i = 0; i < VekNet::MaxWaitingConnections; ++i)
                others.push_back(std::make_unique<RawPeer>(host.GetHostAddress()));
            ASSERT_TRUE(PollUntil([&] { return !comers[0]->IsOpen(); }, frame, 30000));
            break;
        case End::HostLeaves:
            host.RemovePlayer(host.GetLocalPlayer());
            ASSERT_TRUE(PollUntil([&] { return !comers[0]->IsOpen(); }, frame, 30000));
            break;
        case End::HostShutsDown:
            host.Shutdown();
            ASSERT_TRUE(PollUntil([&] { return !comers[0]->IsOpen(); }, [&] { comers[0]->Take(); }, 30000));
            break;
        }
        EXPECT_EQ(host.GetHeldJoinCount(), 0u);
        if (end == End::HostLeaves || end == End::HostShutsDown) {
            // The session's end refuses it: its client need not wait its time-out.
            const std::vector<int32_t>& replies = comers[0]->GetJoinReplies();
            if (end == End::HostLeaves)
                EXPECT_EQ(replies, std::vector<int32_t>{Plaxen::JoinRefused});
            else
                EXPECT_LE(replies.size(), 1u);
            EXPECT_EQ(host.GetWaitingConnectionCount(), 0u);
            continue;
        }
        EXPECT_NE(host.FindPlayer(receiverNumber), nullptr);
        int joined = 0;
        for (std::size_t i = 0; i < comers.size(); ++i) {
            const std::string name = "Comer" + std::to_string(i);
            int named = 0;
            for (const auto& player : host.GetAllPlayers()->GetPlayers())
                named += player->GetName().ToStd() == name ? 1 : 0;
            joined += named;
            EXPECT_LE(named, 1) << name;
            if (!comers[i])
                continue;
            const std::vector<int32_t>& replies = comers[i]->GetJoinReplies();
            EXPECT_LE(replies.size(), 1u) << name;
            if (replies.empty())
                continue;
            EXPECT_EQ(named, replies.front() > 0 ? 1 : 0) << name;
            // Admitted after waiting, it hears every member, and the receiver hears it joined.
            if (const Plaxen::VekPlayer* player = host.FindPlayerByName(name)) {
                const uint32_t number = player->GetID();
                Member& comer = *comers[i];
                auto heardAll = [&] {
                    const auto players = host.GetAllPlayers()->GetPlayers();
                    return receiver.HeardAt(Plaxen::MessagePlayerJoined, number) != SIZE_MAX &&
                           std::all_of(players.begin(), players.end(), [&](const auto& other) {
                               return other->GetID() == number ||
                                      comer.HeardAt(Plaxen::MessagePlayerJoined, other->GetID()) != SIZE_MAX;
                           });
                };
                EXPECT_TRUE(PollUntil(heardAll, frame, 30000)) << name;
            }
            if (end == End::SessionFills && replies.front() <= 0) {
                EXPECT_EQ(replies.front(), Plaxen::JoinSessionFull) << name;
            }
        }
        EXPECT_EQ(joined, end == End::AsksAgain || end == End::SessionFills ? 1 : 0);
        if (end == End::PushedOut)
            EXPECT_EQ(host.GetWaitingConnectionCount(), VekNet::MaxWaitingConnections);
        else
            EXPECT_EQ(host.GetWaitingConnectionCount(), 0u);
    }
}

// A client whose own join time-out is shorter than the host's gives up on a held join before the
// host would refuse it: its join fails, and the host keeps nothing of it.
TEST_F(Relays, AClientThatGivesUpOnAHeldJoinLeavesNothingHeld)
{
    VekNet& host = QuietHost(7);
    FarBehind behind(host, Joined(host, "Receiver"));
    ASSERT_TRUE(behind.BeginWithFourSenders([&](const std::string& name) { return Joined(host, name); }));
    auto frame = [&] { behind.Step(); };
    ASSERT_TRUE(PollUntil([&] { return behind.Waiting() >= VekNet::RelayNewcomerBytes; }, frame, 30000));
    VekNet& newcomer = Client();
    newcomer.SetJoinTimeOut(200);
    EXPECT_FALSE(JoinWhileRunning(newcomer, host, "Newcomer", frame));
    ASSERT_TRUE(PollUntil([&] { return host.GetWaitingConnectionCount() == 0; }, frame, 30000));
    EXPECT_EQ(host.GetHeldJoinCount(), 0u);
    EXPECT_EQ(host.FindPlayerByName("Newcomer"), nullptr);
    EXPECT_NE(host.FindPlayer(behind.receiverNumber), nullptr);
}

} // namespace
