// The host is one sender on each receiver's path: all it sends a receiver on its own account
// reaches it in the order the host made it, a member's relay never passes what the host sent
// before it, and behind a departed member's relays that order holds too. The host player's texts
// and data never keep a player that came and went without a word from being taken back whole.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// Four members read at full speed. Five times the host's game sends 2 MB of data to everybody and
// then places an object, as a game sends a map and then what stands on it; or it sends the data
// and the first member, once it has it, answers with a text to everybody. Every receiver gets each
// round's data before the object placed after it, and before the answer to it.
TEST_F(Relays, WhatFollowsTheHostsDataReachesEveryReceiverAfterIt)
{
    constexpr int Rounds = 5;
    constexpr int Receivers = 4;
    constexpr uint32_t DataBytes = 2 * 1000 * 1000;
    for (const bool answer : {false, true}) {
        const char* name = answer ? "a member answers the host's data" : "the host places an object after its data";
        SCOPED_TRACE(name);
        Reset();
        VekNet& host = QuietHost(Receivers + 1);
        Core::SmartPtr<Token> prototype(CORE_NEW Token());
        ASSERT_TRUE(host.AddBaseNetObject(prototype.Get(), "Ball"));
        const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
        std::vector<std::unique_ptr<Member>> receivers;
        for (int i = 0; i < Receivers; ++i)
            receivers.push_back(Joined(host, "Receiver" + std::to_string(i)));
        Member& answering = *receivers.front();
        // What follows each round's data: an object made, or the answer.
        const uint32_t followType = answer ? Plaxen::MessageText : Plaxen::MessageObjectCreated;
        const uint32_t followNumber = answer ? answering.GetNumber() : 0;
        const std::vector<unsigned char> data(DataBytes, 0x3C);
        std::vector<Core::SmartPtr<Token>> objects;
        std::size_t answered = 0;
        auto frame = [&] {
            host.Update(0.005f);
            for (auto& receiver : receivers)
                receiver->Take();
            for (; answer && answered < answering.DataFrom(hostNumber).size(); ++answered)
                answering.SendText("got " + std::to_string(answered));
        };
        for (int round = 0; round < Rounds; ++round) {
            ASSERT_TRUE(host.SendDataMessage(true, round, DataBytes, data.data(), false));
            if (!answer) {
                objects.emplace_back(static_cast<Token*>(prototype->Clone()));
                ASSERT_TRUE(host.AddNetworkObject(objects.back(), 0, nullptr));
            }
            frame();
        }
        auto heardAll = [&](const Member& receiver) {
            return receiver.HeardAt(Plaxen::MessageData, hostNumber, Rounds - 1) != SIZE_MAX &&
                   receiver.HeardAt(followType, followNumber, Rounds - 1) != SIZE_MAX;
        };
        PollUntil([&] { return std::all_of(receivers.begin(), receivers.end(), [&](const auto& r) { return heardAll(*r); }); },
                  frame, 60000);
        // The answering member is left out: it hears its answer only after the data it answered.
        int before = 0, checked = 0;
        for (std::size_t i = answer ? 1 : 0; i < receivers.size(); ++i)
            for (int round = 0; round < Rounds; ++round, ++checked) {
                const std::size_t dataAt = receivers[i]->HeardAt(Plaxen::MessageData, hostNumber, round);
                const std::size_t followAt = receivers[i]->HeardAt(followType, followNumber, round);
                before += followAt != SIZE_MAX && followAt < dataAt ? 1 : 0;
                EXPECT_NE(followAt, SIZE_MAX) << "receiver " << i << ", round " << round;
            }
        std::ostringstream figures;
        figures << before << " of " << checked << " reached their receiver before the data sent before them";
        RecordProperty(name, figures.str());
        EXPECT_EQ(before, 0) << figures.str();
        for (const auto& receiver : receivers)
            EXPECT_NE(host.FindPlayer(receiver->GetNumber()), nullptr);
    }
}

// Six members take all the host sends them before each of its frames. Five times the host's game
// sends 2 MB to everybody, then one of the members says a text to everybody. Every member hears the
// text in the frame the host reads it: the host's data went before it, and what the host sends the
// other members holds up no relay to this one.
TEST_F(Relays, WhatTheHostSendsOthersHoldsUpNoRelayToAMemberThatTookAll)
{
    constexpr int Rounds = 5;
    constexpr int Receivers = 6;
    constexpr uint32_t DataBytes = 2 * 1000 * 1000;
    VekNet& host = QuietHost(Receivers + 1);
    const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
    std::vector<std::unique_ptr<Member>> members;
    std::vector<Member*> all;
    for (int i = 0; i < Receivers; ++i) {
        members.push_back(Joined(host, "Member" + std::to_string(i)));
        all.push_back(members.back().get());
    }
    Member& speaker = *members.front();
    const std::vector<unsigned char> data(DataBytes, 0x3C);
    int frames = 0, latest = 0;
    std::ostringstream figures;
    for (int round = 0; round < Rounds; ++round) {
        const std::string text = "round " + std::to_string(round);
        ASSERT_TRUE(host.SendDataMessage(true, round, DataBytes, data.data(), false));
        ASSERT_TRUE(TakeAll(host, all));
        speaker.SendText(text);
        auto read = [&] {
            const std::vector<Told> texts = LogOf(host).OfType(6);
            return std::any_of(texts.begin(), texts.end(), [&](const Told& t) { return t.text == text; });
        };
        // The frame the host reads the text in, then the frames each member takes to hear it.
        std::vector<int> lateness(Receivers, -1);
        int readIn = -1;
        auto frame = [&] {
            host.Update(0.005f);
            ++frames;
            if (readIn < 0 && read())
                readIn = frames;
            ASSERT_TRUE(TakeAll(host, all));
            for (int i = 0; i < Receivers; ++i)
                if (lateness[i] < 0 && members[i]->HeardAt(Plaxen::MessageText, speaker.GetNumber(), round) != SIZE_MAX)
                    lateness[i] = frames - readIn;
        };
        PollUntil([&] { return std::none_of(lateness.begin(), lateness.end(), [](int l) { return l < 0; }); }, frame,
                  30000);
        figures << " round " << round << ":";
        for (int i = 0; i < Receivers; ++i) {
            figures << ' ' << lateness[i];
            EXPECT_GE(lateness[i], 0) << "member " << i << " never heard round " << round;
            latest = std::max(latest, lateness[i]);
            EXPECT_LT(members[i]->HeardAt(Plaxen::MessageData, hostNumber, round),
                      members[i]->HeardAt(Plaxen::MessageText, speaker.GetNumber(), round))
                << "member " << i << ", round " << round;
        }
    }
    RecordProperty("figures", "frames after the host read it that each member heard the text:" + figures.str());
    EXPECT_EQ(latest, 0) << figures.str();
}

// A receiver (a network object) has caught up with the host's object, the old ball. Its frames
// pause while a member sends it 10 MiB and leaves. Then the host's game places a new ball and its
// player says "made the ball"; a member reads the new ball on its own connection and says "I
// picked up the ball" to everybody; the game removes the old ball and says "the old ball is gone";
// a newcomer joins and the host's player says "welcome". When the receiver's frames go on, it never
// holds a text without what the text is about: the new ball, the old ball gone, the newcomer.
TEST_F(Relays, TextsAboutTheHostsObjectsAndPlayersNeverReachAReceiverBehindADepartedMemberBeforeThem)
{
    VekNet& host = Host("secret", 6);
    VekNet& receiver = Client();
    Balls balls;
    ASSERT_NO_FATAL_FAILURE(JoinCaughtUp(host, receiver, balls));
    const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
    const uint32_t receiverNumber = receiver.GetLocalPlayer()->GetID();
    const Core::SmartPtr<Token> oldBall = balls.first;
    std::unique_ptr<Member> member = Joined(host, "Member");
    std::unique_ptr<Member> leaver = Joined(host, "Leaver");
    ASSERT_TRUE(RunUntil([&] { return receiver.GetSessionPlayersNumber() == 4; }));
    for (VekNet* net : {&host, &receiver})
        LogOf(*net).keepData = false;
    // Its kernel keeps a small buffer: one grown to many MiB would take the data while its frames
    // pause, and nothing would wait at the host.
    const int receiverSocket = DescriptorOf(host.FindPlayer(receiverNumber)->GetAddress(), SOCK_STREAM);
    ASSERT_GE(receiverSocket, 0);
    const int small = 128 * 1024;
    ASSERT_EQ(setsockopt(receiverSocket, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);

    // The receiver's frames pause from here.
    auto hostFrame = [&] {
        host.Update(0.005f);
        member->Take();
    };
    ASSERT_TRUE(leaver->CreateGroup(70, {receiverNumber}));
    leaver->SetGroup(70);
    ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, Values(10), 1024 * 1024, hostFrame));
    const std::size_t waiting = host.GetRelayBacklogBytes(receiverNumber);
    ASSERT_GT(waiting, 2u * 1024 * 1024);
    Core::SmartPtr<Token> newBall(static_cast<Token*>(balls.prototype->Clone()));
    ASSERT_TRUE(host.AddNetworkObject(newBall, 0, nullptr));
    ASSERT_TRUE(host.SendTextMessage(true, "made the ball", false));
    ASSERT_TRUE(PollUntil([&] { return member->HeardAt(Plaxen::MessageObjectCreated, 0) != SIZE_MAX; }, hostFrame,
                          10000));
    member->SendText("I picked up the ball");
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::vector<Told> texts = LogOf(host).OfType(6);
            return std::any_of(texts.begin(), texts.end(), [](const Told& t) { return t.text == "I picked up the ball"; });
        },
        hostFrame, 10000));
    ASSERT_TRUE(host.RemoveNetworkObject(Core::SmartPtr<Core::Object>(oldBall.Get())));
    ASSERT_TRUE(host.SendTextMessage(true, "the old ball is gone", false));
    auto newcomer = std::make_unique<Member>(host.GetHostAddress());
    ASSERT_TRUE(newcomer->Join("secret", "Newcomer", newcomer->GetLocal()));
    ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName("Newcomer") != nullptr; }, hostFrame, 10000));
    const uint32_t newcomerNumber = host.FindPlayerByName("Newcomer")->GetID();
    ASSERT_TRUE(host.SendTextMessage(true, "welcome", false));

    // Its frames go on. Each text, and what must hold once the receiver has it.
    const uint32_t newNumber = newBall->id->GetID(), oldNumber = oldBall->id->GetID();
    struct About {
        const char* text;
        std::function<bool()> holds;
        int framesWithout = 0;
    };
    std::vector<About> abouts = {
        {"made the ball", [&] { return receiver.FindNetworkObject(hostNumber, newNumber) != nullptr; }},
        {"I picked up the ball", [&] { return receiver.FindNetworkObject(hostNumber, newNumber) != nullptr; }},
        {"the old ball is gone", [&] { return receiver.FindNetworkObject(hostNumber, oldNumber) == nullptr; }},
        {"welcome", [&] { return receiver.FindPlayer(newcomerNumber) != nullptr; }},
    };
    auto heard = [&](const char* text) {
        const std::vector<Told> texts = LogOf(receiver).OfType(6);
        return std::any_of(texts.begin(), texts.end(), [&](const Told& t) { return t.text == text; });
    };
    const bool allHeard = PollUntil(
        [&] { return std::all_of(abouts.begin(), abouts.end(), [&](const About& a) { return heard(a.text); }); },
        [&] {
            hostFrame();
            receiver.Update(0.005f);
            newcomer->Take();
            for (About& about : abouts)
                if (heard(about.text) && !about.holds())
                    ++about.framesWithout;
        },
        60000);
    std::ostringstream figures;
    figures << waiting / 1024 << " KiB waited for the receiver; frames it held a text without what it is about:";
    for (const About& about : abouts)
        figures << " \"" << about.text << "\" " << about.framesWithout;
    RecordProperty("figures", figures.str());
    EXPECT_TRUE(allHeard) << figures.str();
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    for (const About& about : abouts)
        EXPECT_EQ(about.framesWithout, 0) << about.text << "; " << figures.str();
}

// A receiver that reads a steady 2 MB/s is behind a departed member's 12 MiB; then the host and a
// member each say a text to everybody, and a newcomer joins and says one. The host's text, said
// after the departed member's leave, comes after all its data and its leave; so does the member's,
// which the host read after it had put its own text on the path, and the newcomer's.
TEST_F(Relays, TheHostsTextsAfterADepartedMembersLeaveComeAfterItsRelays)
{
    constexpr int DataCount = 12;
    constexpr uint32_t DataBytes = 1024 * 1024;
    constexpr double ReadBytesPerMs = 2000.0;
    VekNet& host = QuietHost(6);
    std::unique_ptr<Member> receiver = Joined(host, "Receiver");
    std::unique_ptr<Member> member = Joined(host, "Member");
    std::unique_ptr<Member> leaver = Joined(host, "Leaver");
    const uint32_t receiverNumber = receiver->GetNumber(), leaverNumber = leaver->GetNumber();
    ASSERT_TRUE(leaver->CreateGroup(90, {receiverNumber}));
    leaver->SetGroup(90);
    ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 2; }));
    double start = 0.0;
    bool reading = false;
    auto frame = [&] {
        host.Update(0.005f);
        member->Take();
        if (reading)
            receiver->TakeAtPace(start, ReadBytesPerMs);
    };
    ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, Values(DataCount), DataBytes, frame));
    ASSERT_GT(host.GetRelayBacklogBytes(receiverNumber), 4 * DataBytes);
    start = NowMs();
    reading = true;
    ASSERT_TRUE(host.SendTextMessage(true, "from the host", false));
    member->SendText("from the member");
    auto newcomer = std::make_unique<Member>(host.GetHostAddress());
    ASSERT_TRUE(newcomer->Join("secret", "Newcomer", newcomer->GetLocal()));
    ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName("Newcomer") != nullptr; }, frame, 10000));
    newcomer->SetNumber(host.FindPlayerByName("Newcomer")->GetID());
    newcomer->SendText("from the newcomer");
    PollUntil([&] { return receiver->GetTexts().size() == 3; },
              [&] {
                  frame();
                  newcomer->Take();
              },
              60000);
    // How many of the departed member's data messages it heard before it heard this.
    auto dataBefore = [&](uint32_t type, uint32_t number) {
        const std::size_t at = receiver->HeardAt(type, number);
        std::size_t count = 0;
        for (std::size_t i = 0; i < at && i < receiver->GetHeard().size(); ++i)
            count += receiver->GetHeard()[i].type == Plaxen::MessageData ? 1 : 0;
        return at == SIZE_MAX ? SIZE_MAX : count;
    };
    const std::size_t fromHost = dataBefore(Plaxen::MessageText, host.GetLocalPlayer()->GetID());
    const std::size_t fromMember = dataBefore(Plaxen::MessageText, member->GetNumber());
    const std::size_t fromNewcomer = dataBefore(Plaxen::MessageText, newcomer->GetNumber());
    const std::size_t leftAt = receiver->HeardAt(Plaxen::MessagePlayerLeft, leaverNumber);
    std::ostringstream figures;
    figures << "of the departed member's " << DataCount << " data messages, the host's text came after " << fromHost
            << ", the member's after " << fromMember << ", the newcomer's after " << fromNewcomer;
    RecordProperty("figures", figures.str());
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr);
    ASSERT_NE(fromMember, SIZE_MAX) << figures.str();
    ASSERT_NE(fromHost, SIZE_MAX) << figures.str();
    EXPECT_EQ(fromHost, static_cast<std::size_t>(DataCount)) << figures.str();
    EXPECT_LT(leftAt, receiver->HeardAt(Plaxen::MessageText, host.GetLocalPlayer()->GetID())) << figures.str();
    EXPECT_EQ(fromMember, static_cast<std::size_t>(DataCount)) << figures.str();
    EXPECT_EQ(fromNewcomer, static_cast<std::size_t>(DataCount)) << figures.str();
    EXPECT_LT(leftAt, receiver->HeardAt(Plaxen::MessagePlayerJoined, newcomer->GetNumber())) << figures.str();
}

// A receiver trickles behind a departed member's 12 MiB. The host's game places a ball and its
// player says "made the ball"; a member reads the ball on its own connection and says "I picked
// up the ball"; the ball moves; a newcomer joins and the host's player says "welcome"; the game
// removes the ball; then the host shuts down. The receiver, reading on, gets all of it once, in
// that order: the departed member's data, its leave, the ball, the texts about it, the newcomer's
// join, the welcome, the ball's removal.
TEST_F(Relays, TheHostsShutdownHandsAReceiverBehindADepartedMemberEverythingInTheHostsOrder)
{
    constexpr int DataCount = 12;
    VekNet& host = QuietHost(6);
    Core::SmartPtr<Token> prototype(CORE_NEW Token());
    ASSERT_TRUE(host.AddBaseNetObject(prototype.Get(), "Ball"));
    const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
    std::unique_ptr<Member> receiver = Joined(host, "Receiver", 64 * 1024);
    std::unique_ptr<Member> member = Joined(host, "Member");
    std::unique_ptr<Member> leaver = Joined(host, "Leaver");
    const uint32_t receiverNumber = receiver->GetNumber(), leaverNumber = leaver->GetNumber();
    // A trickle: progress for its engine, far too little to take what waits.
    auto frame = [&] {
        host.Update(0.02f);
        receiver->Take(4 * 1024);
        member->Take();
    };
    ASSERT_TRUE(leaver->CreateGroup(90, {receiverNumber}));
    leaver->SetGroup(90);
    ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, Values(DataCount), 1024 * 1024, frame));
    Core::SmartPtr<Token> ball(static_cast<Token*>(prototype->Clone()));
    ASSERT_TRUE(host.AddNetworkObject(ball, 0, nullptr));
    ASSERT_TRUE(host.SendTextMessage(true, "made the ball", false));
    ASSERT_TRUE(PollUntil([&] { return member->HeardAt(Plaxen::MessageObjectCreated, 0) != SIZE_MAX; }, frame, 10000));
    member->SendText("I picked up the ball");
    ASSERT_TRUE(PollUntil([&] { return !LogOf(host).OfType(6).empty(); }, frame, 10000));
    for (int move = 1; move <= 10; ++move) {
        ball->x = static_cast<float>(move);
        frame();
    }
    auto newcomer = std::make_unique<Member>(host.GetHostAddress());
    ASSERT_TRUE(newcomer->Join("secret", "Newcomer", newcomer->GetLocal()));
    ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName("Newcomer") != nullptr; }, frame, 10000));
    const uint32_t newcomerNumber = host.FindPlayerByName("Newcomer")->GetID();
    ASSERT_TRUE(host.SendTextMessage(true, "welcome", false));
    ASSERT_TRUE(host.RemoveNetworkObject(Core::SmartPtr<Core::Object>(ball.Get())));
    const std::size_t waiting = host.GetRelayBacklogBytes(receiverNumber);
    ASSERT_GT(waiting, 2u * 1024 * 1024);
    ASSERT_TRUE(host.Shutdown());
    PollUntil([&] { return !receiver->Take(); }, {}, 60000);

    const std::size_t lastData = receiver->HeardAt(Plaxen::MessageData, leaverNumber, DataCount - 1);
    const std::size_t left = receiver->HeardAt(Plaxen::MessagePlayerLeft, leaverNumber);
    const std::size_t made = receiver->HeardAt(Plaxen::MessageObjectCreated, 0);
    const std::size_t madeText = receiver->HeardAt(Plaxen::MessageText, hostNumber);
    const std::size_t pickedText = receiver->HeardAt(Plaxen::MessageText, member->GetNumber());
    const std::size_t joined = receiver->HeardAt(Plaxen::MessagePlayerJoined, newcomerNumber);
    const std::size_t welcome = receiver->HeardAt(Plaxen::MessageText, hostNumber, 1);
    const std::size_t removed = receiver->HeardAt(Plaxen::MessageObjectRemoved, 0);
    std::ostringstream figures;
    auto at = [](std::size_t i) { return i == SIZE_MAX ? std::string("never") : std::to_string(i); };
    figures << waiting / 1024 << " KiB waited at the shutdown; the last data at " << at(lastData) << ", the leave at "
            << at(left) << ", the ball at " << at(made) << ", \"made the ball\" at " << at(madeText)
            << ", \"I picked up the ball\" at " << at(pickedText) << ", the newcomer at " << at(joined)
            << ", \"welcome\" at " << at(welcome) << ", the removal at " << at(removed);
    RecordProperty("figures", figures.str());
    EXPECT_EQ(receiver->DataFrom(leaverNumber).size(), static_cast<std::size_t>(DataCount)) << figures.str();
    EXPECT_EQ(receiver->GetTexts().size(), 3u) << figures.str();
    ASSERT_NE(removed, SIZE_MAX) << figures.str();
    EXPECT_LT(lastData, left) << figures.str();
    EXPECT_LT(left, made) << figures.str();
    EXPECT_LT(made, madeText) << figures.str();
    EXPECT_LT(made, pickedText) << figures.str();
    EXPECT_LT(madeText, joined) << figures.str();
    EXPECT_LT(joined, welcome) << figures.str();
    EXPECT_LT(welcome, removed) << figures.str();
    EXPECT_EQ(receiver->HeardAt(Plaxen::MessageObjectCreated, 0, 1), SIZE_MAX) << figures.str();
    EXPECT_EQ(receiver->HeardAt(Plaxen::MessageObjectRemoved, 0, 1), SIZE_MAX) << figures.str();
    for (const Member::State& state : receiver->GetStates())
        EXPECT_TRUE(state.heardBefore > made && state.heardBefore <= removed) << figures.str();
}

// Players join and leave without a word while a receiver is behind a departed member's data and
// the host's game says a word each time. What waits for the receiver grows by the host's words
// alone: the players who came and went are taken back whole.
TEST_F(Relays, PlayersComingAndGoingWithoutAWordCostNothingBesideTheHostsWords)
{
    constexpr int Rounds = 300;
    const std::string word = "tick";
    VekNet& host = QuietHost(5);
    std::unique_ptr<Member> receiver = Joined(host, "Receiver", 64 * 1024);
    std::unique_ptr<Member> leaver = Joined(host, "Leaver");
    const uint32_t receiverNumber = receiver->GetNumber();
    ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, Values(8), 1024 * 1024, [&] { host.Update(0.005f); }));
    const std::size_t waiting = host.GetRelayBacklogBytes(receiverNumber);
    ASSERT_GT(waiting, 0u);
    for (int round = 0; round < Rounds; ++round) {
        const std::string name = "Comer" + std::to_string(round);
        auto comer = std::make_unique<Member>(host.GetHostAddress());
        ASSERT_TRUE(comer->Join("secret", name, comer->GetLocal()));
        ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName(name) != nullptr; }, [&] { host.Update(0.005f); },
                              10000));
        const uint32_t number = host.FindPlayerByName(name)->GetID();
        ASSERT_TRUE(host.SendTextMessage(true, word, false));
        comer->Close();
        ASSERT_TRUE(PollUntil([&] { return host.FindPlayer(number) == nullptr; }, [&] { host.Update(0.005f); },
                              10000));
    }
    const std::size_t words = Rounds * Member::TextToEverybody(0, word).size();
    const std::size_t waitingAfter = host.GetRelayBacklogBytes(receiverNumber);
    std::ostringstream figures;
    figures << waiting << " bytes waited for the receiver before " << Rounds << " players came and went, "
            << waitingAfter << " after; the host's words are " << words << " bytes";
    RecordProperty("figures", figures.str());
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    EXPECT_LE(waitingAfter, waiting + words) << figures.str();
}

} // namespace
