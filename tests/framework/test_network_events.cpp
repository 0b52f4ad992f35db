// Network events handed to the game's hooks by the message callback.
#include <gtest/gtest.h>

#include "ObjectsTestSupport.h"
#include "network/Plaxen_Network.h"

using namespace ObjectsTest;

namespace {

// Writes every hook call into a log.
class HookedGame : public Game {
public:
    using Game::Game;
    // The answer returned here becomes the return value of the message callback, so a test can
    // refuse a player by changing acceptPlayers.
    bool OnPlayerJoinRequest(Plaxen::VekPlayer* player) override
    {
        Write("request " + Name(player));
        return acceptPlayers;
    }
    void OnJoinResult(int32_t result) override { Write("result " + std::to_string(result)); }
    void OnSessionJoined() override { Write("joined"); }
    void OnSessionHosted() override { Write("hosted"); }
    void OnSessionClosed() override { Write("closed"); }
    void OnPlayerJoined(Plaxen::VekPlayer* player) override { Write("player joined " + Name(player)); }
    void OnPlayerLeft(Plaxen::VekPlayer* player) override { Write("player left " + Name(player)); }
    void OnTextMessage(const Core::String& sender, const Core::String& text) override
    {
        Write("text " + sender.ToStd() + ": " + text.ToStd());
    }
    // The data is logged as a C string, so a payload sent in these tests must end with a zero
    // character. Null data is logged as a dash.
    void OnDataMessage(const Core::String& sender, int32_t value, int32_t size, void* data) override
    {
        Write("data " + sender.ToStd() + " " + std::to_string(value) + " " + std::to_string(size) + " " +
              (data ? static_cast<const char*>(data) : "-"));
    }

    std::vector<std::string> log;
    bool acceptPlayers = true;

private:
    // Stands in a dash for a missing player, so a hook called without one shows in the log instead
    // of crashing the test.
    static std::string Name(const Plaxen::VekPlayer* player) { return player ? player->GetName().ToStd() : "-"; }
    void Write(const std::string& line) { log.push_back(line); }
};

// The callback is static and finds its game through GetGame, so it can be called when there is
// none. The ASSERT makes sure no game is left from another test, which would answer instead.
TEST(NetworkEvents, WithoutAGameTheCallbackAnswersFalse)
{
    ASSERT_EQ(Plaxen::Game::GetGame(), nullptr);
    Plaxen::NetMessage message(0);
    EXPECT_FALSE(Plaxen::Game::OnNetworkMessage(&message));
}

// Hands one message after another straight to the callback, without a session or a frame, and
// compares the hook calls in the log and the returned answer.
TEST(NetworkEvents, EachCodeReachesItsHook)
{
    ProgramFolder folder;
    PAL::KeepVideoLoaded();
    Core::SmartPtr<LevelFactory> factory(CORE_NEW LevelFactory(1, [](uint32_t) { return CORE_NEW Plaxen::Level(); }));
    Engine::DisplaySettings settings(64, 48);
    Core::SmartPtr<HookedGame> game(CORE_NEW HookedGame(factory.Get(), settings));

    Core::SmartPtr<Plaxen::VekPlayer> ann(CORE_NEW Plaxen::VekPlayer("Ann", false, false, Network::SocketAddress()));
    // The join result passes through only when it is negative: the 5 reaches the hook as 0, while
    // -3 arrives as -3.
    int32_t accepted = 5, refused = -3;
    // The array has 4 bytes, three letters and the closing zero, which is why its message gives 4
    // as the size.
    const char payload[] = "abc";

    struct Case {
        Core::SmartPtr<Plaxen::NetMessage> message;
        const char* expected; // null: no hook
        bool result;
    };
    // Code 9 is the case without a hook: nothing is logged, yet the callback still answers true.
    // So true alone does not mean that a hook ran.
    const std::vector<Case> cases = {
        {CORE_NEW Plaxen::NetSessionMessage(0, Network::SocketAddress()), "hosted", true},
        {CORE_NEW Plaxen::NetSessionMessage(1, Network::SocketAddress()), "joined", true},
        {CORE_NEW Plaxen::NetPlayerMessage(2, ann.Get()), "request Ann", true},
        {CORE_NEW Plaxen::NetDataMessage(3, 0, 4, &accepted, nullptr), "result 0", true},
        {CORE_NEW Plaxen::NetDataMessage(3, 0, 4, &refused, nullptr), "result -3", true},
        {CORE_NEW Plaxen::NetPlayerMessage(4, ann.Get()), "player joined Ann", true},
        {CORE_NEW Plaxen::NetPlayerMessage(5, ann.Get()), "player left Ann", true},
        {CORE_NEW Plaxen::NetTextMessage(6, "hi", ann.Get()), "text Ann: hi", true},
        {CORE_NEW Plaxen::NetDataMessage(7, 42, 4, payload, ann.Get()), "data Ann 42 4 abc", true},
        {CORE_NEW Plaxen::NetSessionMessage(8, Network::SocketAddress()), "closed", true},
        {CORE_NEW Plaxen::NetMessage(9), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message->GetType());
        // Each case starts with an empty log, and the whole log is compared afterwards, so a
        // second hook called by the same message would fail the test too.
        game->log.clear();
        EXPECT_EQ(Plaxen::Game::OnNetworkMessage(c.message.Get()), c.result);
        EXPECT_EQ(game->log, c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    }

    // The join-request hook's answer is the callback's.
    game->acceptPlayers = false;
    Plaxen::NetPlayerMessage request(2, ann.Get());
    EXPECT_FALSE(Plaxen::Game::OnNetworkMessage(&request));

    // No sessions were heard: the list is empty and an index beyond it leaves the record alone.
    EXPECT_EQ(game->GetOnlineSessionsCount(), 0u);
    Plaxen::VekBroadcast session;
    EXPECT_FALSE(game->GetOnlineSession(0, session));
    game->Shutdown();
}

} // namespace
