// The host player's texts and data go in a lane of their own on each receiver's path, as a
// member's do: a departed member's backlog holds them up no more than it holds up a member's, and
// they never keep a player that came and went without a word from being taken back whole.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// A receiver that reads a steady 2 MB/s is behind a departed member's 12 MiB; then the host and a
// member each say a text to everybody, and a newcomer joins and says one. The host's text comes
// within one of the departed member's messages of the member's; the newcomer's after the departed
// member's leave, as its join does.
TEST_F(Relays, TheHostsTextsPassADepartedMembersBacklogAsAMembersDo)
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
    EXPECT_LE(fromHost, fromMember + 1) << figures.str();
    EXPECT_EQ(fromNewcomer, static_cast<std::size_t>(DataCount)) << figures.str();
    EXPECT_LT(leftAt, receiver->HeardAt(Plaxen::MessagePlayerJoined, newcomer->GetNumber())) << figures.str();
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
