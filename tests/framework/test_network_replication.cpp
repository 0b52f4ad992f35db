// Replication of game objects through the game: the host places a replicated object in its
// level, a client over loopback mirrors it in a layer, follows its state and drops it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <list>
#include <set>
#include <thread>
#include <utility>

#include "FrameworkTestSupport.h"
#include "core/Internal_Keyboard.h"
#include "core/PAL_FileSystem.h"
#include "network/NetworkTestSupport.h"
#include "network/Plaxen_Network.h"
#include "script/Lua_ScriptEngine.h"

using namespace FrameworkTest;

namespace {

class Ball : public Plaxen::GameObject {
    CORE_OBJECT_NAME(Ball, "FrameworkTest::Ball")

public:
    Ball() = default;
    Ball(const Ball& other) = default;
    Core::Object* Clone() const override { return CORE_NEW Ball(*this); }
    void NetworkSave(Core::File& file) override
    {
        Plaxen::GameObject::NetworkSave(file);
        if (onNetworkSave)
            onNetworkSave(*this);
    }
    // Game code run as the object is written whole for the network.
    std::function<void(Ball&)> onNetworkSave;
    // A script named by whoever sent the object.
    void NameScript(const std::string& name)
    {
        m_scriptFileName = name;
        m_scriptEnabled = 1;
        m_scriptStarted = 1;
    }
};
CORE_REGISTER_CLASS(Ball)

bool ClientHandler(Plaxen::NetMessage*) { return true; }

class NetworkReplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepVideoLoaded();
        factory = CORE_NEW TestLevelFactory(1, [this](uint32_t) {
            auto* level = CORE_NEW Plaxen::Level();
            level->SetName("Level0");
            level->AddLayer(CORE_NEW TracedLayer(&log, "back"));
            level->AddLayer(CORE_NEW TracedLayer(&log, "front"));
            return level;
        });
        Engine::DisplaySettings settings(64, 48);
        game = CORE_NEW TracedGame(&log, factory.Get(), settings, 0);
        game->Frame();
        port = static_cast<uint16_t>(NetTest::FreePort());
    }
    void TearDown() override
    {
        client.Shutdown();
        if (game)
            game->Shutdown();
    }
    Plaxen::VekNet& Host() { return *game->GetNetworkEngine(); }
    Plaxen::Layer* Front() { return game->GetCurrentLevel()->GetLayer(1); }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            game->Frame();
            client.Update(0.016f);
        }
    }
    bool FramesUntil(const std::function<bool()>& done)
    {
        return NetTest::PollUntil(done, [this] { Frames(1); });
    }
    // The client joins while the host's network object serves on another thread; its number.
    uint32_t Join()
    {
        std::atomic<bool> joining{true};
        std::thread serve([&] {
            while (joining) {
                Host().Update(0.001f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const bool joined = client.JoinSession("Guest", Host().GetHostAddress(), "");
        joining = false;
        serve.join();
        EXPECT_TRUE(joined);
        return joined ? client.GetLocalPlayer()->GetID() : 0;
    }

    // A hosted session with a "Ball" template on either side, joined by the client; its number.
    uint32_t HostAndJoin()
    {
        hostTemplate = CORE_NEW Ball();
        clientTemplate = CORE_NEW Ball();
        const bool started = Host().Start(true, &Plaxen::Game::OnNetworkMessage, "S", "", 5, 0, 60, port, 0) &&
                             Host().HostSession("Host", 4, 1, 0.05f) &&
                             Host().AddBaseNetObject(hostTemplate.Get(), "Ball") &&
                             client.Start(false, &ClientHandler, "", "", 5, 0, 60, port, 0) &&
                             client.AddBaseNetObject(clientTemplate.Get(), "Ball");
        EXPECT_TRUE(started);
        return started ? Join() : 0;
    }

    Log log;
    Core::SmartPtr<Ball> hostTemplate;
    Core::SmartPtr<Ball> clientTemplate;
    Core::SmartPtr<TestLevelFactory> factory;
    Core::SmartPtr<TracedGame> game;
    Plaxen::VekNet client;
    uint16_t port = 0;
};

TEST_F(NetworkReplication, AClientMirrorsTheHostsObjects)
{
    EXPECT_FALSE(game->HostNetworkGame("S", "Host", "", 4)); // hosting follows a start
    ASSERT_TRUE(Host().Start(true, &Plaxen::Game::OnNetworkMessage, "S", "", 5, 0, 60, port, 0));
    ASSERT_TRUE(Host().HostSession("Host", 4, 1, 0.05f));
    EXPECT_TRUE(game->IsNetworkGame());
    EXPECT_TRUE(game->IsServer());

    // Templates on both sides, by network class name.
    hostTemplate = CORE_NEW Ball();
    clientTemplate = CORE_NEW Ball();
    ASSERT_TRUE(Host().AddBaseNetObject(hostTemplate.Get(), "Ball"));
    EXPECT_EQ(hostTemplate->GetNetworkPrototypeName(), "Ball");
    ASSERT_TRUE(client.Start(false, &ClientHandler, "", "", 5, 0, 60, port, 0));
    ASSERT_TRUE(client.AddBaseNetObject(clientTemplate.Get(), "Ball"));

    const uint32_t guest = Join();
    ASSERT_NE(guest, 0u);

    // The host places a replicated ball owned by the guest.
    Plaxen::GameObject* ball = Front()->AddNetworkGameObject("Ball", Host().FindPlayer(guest));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(Front()->AddNetworkGameObject("Unknown"), nullptr);
    ball->SetPosition(10.0f, 20.0f);
    ASSERT_NE(ball->GetNetworkID(), nullptr);
    EXPECT_EQ(ball->GetNetworkID()->GetOwner(), guest);
    // Its input on the host is the guest's.
    EXPECT_EQ(ball->GetNetworkKeyboard(), Host().FindPlayer(guest)->GetKeyboard());
    Frames(2);

    // Caught up after its (next) level start, the client has a copy in the same layer.
    ASSERT_TRUE(client.SendToGroup(Plaxen::MessageObjectListRequest, &guest, 4, nullptr, true));
    ASSERT_TRUE(FramesUntil([&] { return client.GetReplicatedObjectCount() == 1; }));
    Core::SmartPtr<Ball> copy(dynamic_cast<Ball*>(client.GetReplicatedObjects()[0].Get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), ball);
    EXPECT_EQ(copy->GetLayer(), Front());
    EXPECT_EQ(copy->GetNetworkPrototypeName(), "Ball");
    EXPECT_EQ(copy->GetNetworkID()->GetID(), ball->GetNetworkID()->GetID());
    EXPECT_FLOAT_EQ(copy->GetPositionX(), 10.0f);

    // Its state follows the host's (this game hosts, so the copy does not glide itself).
    ball->SetPosition(30.0f, 40.0f);
    ASSERT_TRUE(FramesUntil([&] { return copy->GetNetworkTargetPosition().x == 30.0f; }));
    EXPECT_FLOAT_EQ(copy->GetNetworkTargetPosition().y, 40.0f);

    // Removed on the host, it leaves the client's layer.
    Front()->RemoveGameObject(ball);
    ASSERT_TRUE(FramesUntil([&] { return client.GetReplicatedObjectCount() == 0; }));
    Frames(1);
    EXPECT_EQ(copy->GetLayer(), nullptr);
}

// The host renames its replicated objects: the client's copies are renamed through their layer,
// found by their new names only, leave it by them, and the game with them saves what loads.
TEST_F(NetworkReplication, CopiesTheHostRenamesAreFoundByTheirNewNames)
{
    const uint32_t guest = HostAndJoin();
    ASSERT_NE(guest, 0u);

    const std::vector<std::string> names = {"ball0", "ball1", "ball2"};
    std::vector<Plaxen::GameObject*> balls;
    for (const std::string& name : names) {
        balls.push_back(Front()->AddNetworkGameObject("Ball"));
        ASSERT_NE(balls.back(), nullptr);
        balls.back()->SetName(name);
    }
    Frames(2);
    ASSERT_TRUE(client.SendToGroup(Plaxen::MessageObjectListRequest, &guest, 4, nullptr, true));
    ASSERT_TRUE(FramesUntil([&] { return client.GetReplicatedObjectCount() == names.size(); }));
    std::vector<Core::SmartPtr<Plaxen::GameObject>> copies;
    for (const auto& copy : client.GetReplicatedObjects())
        copies.emplace_back(dynamic_cast<Plaxen::GameObject*>(copy.Get()));

    for (std::size_t i = 0; i < balls.size(); ++i)
        balls[i]->SetName(names[i] + " renamed");
    ASSERT_TRUE(FramesUntil([&] {
        return std::all_of(copies.begin(), copies.end(),
                           [](const auto& copy) { return copy->GetName().ends_with(" renamed"); });
    }));
    auto finds = [this](const std::string& name, const Plaxen::GameObject* object) {
        std::list<Plaxen::GameObject*> found;
        Front()->GetGameObjectsByName(name, found);
        return std::find(found.begin(), found.end(), object) != found.end();
    };
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(finds(names[i] + " renamed", copies[i].Get()));
        EXPECT_FALSE(finds(names[i], copies[i].Get()));
    }
    Core::MemoryFile saved;
    game->Save(saved);

    // Removed on the host, a copy leaves the client's layer: no name finds it.
    Front()->RemoveGameObject(balls[0]);
    ASSERT_TRUE(FramesUntil([&] { return client.GetReplicatedObjectCount() == names.size() - 1; }));
    Frames(1);
    EXPECT_TRUE(copies[0]->IsTornDown());
    EXPECT_FALSE(finds(names[0] + " renamed", copies[0].Get()));
    EXPECT_FALSE(finds(names[0], copies[0].Get()));

    // The game saved while the copies had their new names loads, and finds them by those names.
    Core::MemoryFile in(saved.GetData(), saved.GetSize());
    ASSERT_TRUE(game->LoadSavedGame(in));
    for (const std::string& name : names) {
        std::list<Plaxen::GameObject*> found;
        Front()->GetGameObjectsByName(name + " renamed", found);
        EXPECT_EQ(found.size(), 2u) << name << ": the host's object and the client's copy";
    }
}

// Game code run as the host writes its objects for a client that catches up may add objects or
// take any away: the client gets every object still replicated once the list is written, and none
// the host took away.
TEST_F(NetworkReplication, ObjectsTheirOwnSavesAddOrTakeAwayReachTheClientAsTheHostEndsWithThem)
{
    const uint32_t guest = HostAndJoin();
    ASSERT_NE(guest, 0u);

    struct Case {
        const char* what;
        int hooked; // the ball whose save runs the code
        std::function<void(Ball&, const std::vector<Plaxen::GameObject*>&)> code;
    };
    auto remove = [this](Plaxen::GameObject* ball) { Front()->RemoveGameObject(ball); };
    const Case cases[] = {
        {"destroys itself", 1, [](Ball& ball, const auto&) { ball.Destroy(); }},
        {"takes away one not written yet", 0, [&](Ball&, const auto& balls) { remove(balls[2]); }},
        {"takes away one written before", 2, [&](Ball&, const auto& balls) { remove(balls[0]); }},
        {"adds five", 0,
         [this](Ball&, const auto&) {
             for (int i = 0; i < 5; ++i)
                 Front()->AddNetworkGameObject("Ball");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Plaxen::GameObject*> balls;
        for (int i = 0; i < 3; ++i) {
            balls.push_back(Front()->AddNetworkGameObject("Ball"));
            ASSERT_NE(balls.back(), nullptr);
        }
        Frames(2);
        bool ran = false;
        static_cast<Ball*>(balls[static_cast<std::size_t>(c.hooked)])->onNetworkSave = [&](Ball& ball) {
            if (!std::exchange(ran, true))
                c.code(ball, balls);
        };
        client.GetLocalPlayer()->SetReady(false);
        ASSERT_TRUE(client.SendToGroup(Plaxen::MessageObjectListRequest, &guest, 4, nullptr, true));
        ASSERT_TRUE(FramesUntil([&] { return client.GetLocalPlayer()->IsReady(); }));
        EXPECT_TRUE(ran);
        Frames(2);

        auto numbers = [](const std::vector<Core::SmartPtr<Core::Object>>& objects) {
            std::multiset<uint32_t> out;
            for (const auto& object : objects)
                out.insert(static_cast<Plaxen::GameObject*>(object.Get())->GetNetworkID()->GetID());
            return out;
        };
        EXPECT_EQ(numbers(client.GetReplicatedObjects()), numbers(Host().GetReplicatedObjects()));
        // The next case starts from none on the host; the next list replaces the client's.
        const std::vector<Core::SmartPtr<Core::Object>> left = Host().GetReplicatedObjects();
        for (const auto& object : left)
            remove(static_cast<Plaxen::GameObject*>(object.Get()));
        Frames(2);
    }
}

TEST_F(NetworkReplication, AScriptNamedByThePeerMustBeABareName)
{
    for (const char* name : {"../../evil.lua", "..\\evil.lua", "/etc/passwd", "C:evil.lua"}) {
        SCOPED_TRACE(name);
        Core::SmartPtr<Ball> sent(CORE_NEW Ball());
        sent->NameScript(name);
        Plaxen::NetworkFile file;
        sent->NetworkSave(file);
        Core::SmartPtr<Ball> received(CORE_NEW Ball());
        Plaxen::NetworkFile in(file.GetData(), file.GetSize());
        received->NetworkLoad(in);
        EXPECT_FALSE(received->IsScriptEnabled());
        EXPECT_EQ(received->GetScriptFileName(), "");
        EXPECT_EQ(received->GetScript(), nullptr);
    }
}

TEST_F(NetworkReplication, AScriptThePeerNamesRunsOnlyWhenThisGameHasIt)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("peer_scripts_" + std::to_string(::getpid()));
    const fs::path scripts = folder / "Resources" / "Scripts";
    fs::create_directories(scripts / "folder.lua");
    ASSERT_EQ(mkfifo((scripts / "pipe.lua").c_str(), 0644), 0);
    std::ofstream(scripts / "known.lua") << "function NetworkLoad() loaded = true end\n";
    PAL::SetApplicationDirectory(folder.c_str());
    while (!PAL::PumpMessages()) {
    }
    const struct {
        const char* name;
        bool known;
    } cases[] = {{"known.lua", true}, {"missing.lua", false}, {"folder.lua", false}, {"pipe.lua", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core::SmartPtr<Ball> sent(CORE_NEW Ball());
        sent->NameScript(c.name);
        Plaxen::NetworkFile created, state;
        sent->NetworkSave(created);
        sent->NetworkSyncSend(state);

        // The object as the creation message brings it, and one that first hears of the script
        // in a state message.
        Core::SmartPtr<Ball> received(CORE_NEW Ball());
        Core::SmartPtr<Ball> synced(CORE_NEW Ball());
        testing::internal::CaptureStderr();
        Plaxen::NetworkFile in(created.GetData(), created.GetSize());
        received->NetworkLoad(in);
        for (int tick = 0; tick < 3; ++tick) {
            Plaxen::NetworkFile tickIn(state.GetData(), state.GetSize());
            synced->NetworkSyncReceive(tickIn);
        }
        const std::string printed = testing::internal::GetCapturedStderr();

        EXPECT_EQ(received->IsScriptEnabled(), c.known);
        ASSERT_EQ(received->GetScript() != nullptr, c.known);
        if (c.known) {
            lua_State* L = received->GetScript()->GetState();
            lua_getglobal(L, "loaded");
            EXPECT_TRUE(lua_toboolean(L, -1));
            lua_pop(L, 1);
        }
        EXPECT_EQ(synced->GetScript() != nullptr, c.known);
        // No box, no end of the game; the refusal is reported once per object.
        EXPECT_EQ(printed.find("Script Error"), std::string::npos) << printed;
        EXPECT_TRUE(PAL::PumpMessages());
        if (!c.known) {
            EXPECT_FALSE(synced->IsScriptEnabled());
            std::size_t reports = 0;
            for (std::size_t at = printed.find(c.name); at != std::string::npos; at = printed.find(c.name, at + 1))
                ++reports;
            EXPECT_EQ(reports, 2u) << printed;
        }
    }
    PAL::SetApplicationDirectory(nullptr);
    fs::remove_all(folder);
}

} // namespace
