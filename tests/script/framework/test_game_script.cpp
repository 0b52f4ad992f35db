// Scripts driving the running game, its layers and sprite animations: level switches, saves and
// loads as the game carries them out, and what wrong arguments or missing objects give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <SDL.h>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "framework/ObjectsTestSupport.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Sprite.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_BitmapFont.h"
#include "script/Lua_ScriptEngine.h"
#include "ScriptTestSupport.h"

namespace {

// The position in this table is the level index: the factory names level i with entry i,
// GetLevelIndex turns a name back into i, and the tests compare against it. A fourth name also
// needs the literal 3 changed in GetLevelIndex and in the NamedLevels constructor call.
const char* const LevelNames[] = {"Arena", "Menu", "Bonus"};

// Levels named by the table above, found by name as a game's own factory finds them.
class NamedLevels : public ObjectsTest::LevelFactory {
public:
    using ObjectsTest::LevelFactory::LevelFactory;
    // Writes index only on a match, so "Menu" gives 1 and true, while an unknown name gives false
    // and leaves the caller's index as it was.
    bool GetLevelIndex(const Core::String& name, uint32_t& index) override
    {
        for (uint32_t i = 0; i < 3; ++i)
            if (name == LevelNames[i]) {
                index = i;
                return true;
            }
        return false;
    }
};

// Three levels of one layer ("Front") with a sprite "a"; the game starts at level 0.
class GameScriptTest : public ObjectsTest::GameFixture, protected ScriptTest::ScriptCalls {
protected:
    // testing::Test has a Run of its own.
    using ScriptTest::ScriptCalls::Run;

    // The factory has to exist before the game, which is given a plain pointer to it, and the game
    // before the script global "g" that the scripts call through. A failed assertion here makes
    // gtest skip the test body, so the tests use L and the level without checking them again.
    void SetUp() override
    {
        PAL::KeepVideoLoaded();
        // Runs for each level the game builds, so a restart makes a new layer and a new sprite
        // "a". Pointers to them should not be kept across a switch, restart or load; Front() and
        // SpriteA() look them up afresh.
        factory = CORE_NEW NamedLevels(3, [](uint32_t index) {
            auto* level = CORE_NEW Plaxen::Level();
            level->SetName(LevelNames[index]);
            auto* front = CORE_NEW Plaxen::Layer(0.0f);
            front->SetName("Front");
            level->AddLayer(front);
            auto* sprite = CORE_NEW Plaxen::Sprite(Core::SmartPtr<Plaxen::SpriteAnimation>(
                CORE_NEW Plaxen::SpriteAnimation(ObjectsTest::ProgramFolder::SheetPath().ToStd(), 2, 1, 2, 0.25f)));
            sprite->SetName("a");
            front->AddGameObject(sprite);
            return level;
        });
        Engine::DisplaySettings settings(64, 48);
        game = CORE_NEW ObjectsTest::Game(factory.Get(), settings, 0);
        // The tests count on level 0 being current and "a" being already in its layer:
        // LayerMethods, for one, expects a count of 1 before its own object is taken in.
        game->Frame();
        game->Frame();
        L = GetGlobalLuaState();
        ASSERT_NE(L, nullptr);
        Run(ScriptTest::Constructors);
        Expose("g", game.Get());
    }

    // Found by index rather than by name, so it still works after LayerMethods renames the layer
    // to "Back".
    Plaxen::Layer* Front() const { return Level()->GetLayer(0u); }
    Plaxen::Sprite* SpriteA() const { return Plaxen::Level::FindObject<Plaxen::Sprite>("a"); }
};

TEST_F(GameScriptTest, TablesHoldTheirRecords)
{
    // The counts are exact, so adding or dropping a bound method fails here until the number is
    // updated.
    EXPECT_EQ(MethodCount("Game"), 60);
    EXPECT_EQ(MethodCount("Layer"), 27);
    // Eleven records, "SetName" twice.
    EXPECT_EQ(MethodCount("SpriteAnimation"), 10);
    EXPECT_TRUE(HasMethod("Layer", "ReadInformation_StaticCollision"));
    EXPECT_TRUE(HasMethod("Game", "AddManagedObject"));
    // A name from elsewhere must not be found, which shows that HasMethod can answer no and gives
    // the two checks above their meaning.
    EXPECT_FALSE(HasMethod("Game", "SetPosition"));
}

TEST_F(GameScriptTest, LevelSwitchesHappenAtTheNextFrame)
{
    // A call asks for a level and expected is the index after one frame. 1.9 is cut to 1. Indexes
    // outside 0 to 2, an unknown name and a missing argument leave level 0, and so does going back
    // from the first level. Of two requests in one chunk the later wins: 2, then the first level,
    // ends at 0.
    struct Case {
        const char* call;
        uint32_t expected;
    };
    // Each starts from level 0.
    const Case cases[] = {
        {"g:GoToLevel(2)", 2},          {"g:GoToLevel(1.9)", 1},     {"g:GoToLevel('Menu')", 1},
        {"g:GoToLevel('Nowhere')", 0},  {"g:GoToLevel(3)", 0},       {"g:GoToLevel(-1)", 0},
        {"g:GoToLevel()", 0},           {"g:GoToNextLevel()", 1},    {"g:GoToLastLevel()", 2},
        {"g:GoToPreviousLevel()", 0},   {"g:GoToLevel(2); g:GoToFirstLevel()", 0},
    };
    for (const Case& c : cases) {
        // The reset is a deferred switch too, so it needs its own frame before the script runs.
        // Without it a case would start where the last one ended, such as level 2 after the first
        // row.
        game->GoToLevel(0u);
        game->Frame();
        ASSERT_EQ(game->GetCurrentLevelIndex(), 0u);
        // Run gives back the error text, empty on success. The index is read in the same chunk as
        // the call, before a frame can run, so "before" must still be 0 even where the switch
        // succeeds.
        ASSERT_EQ(Run(std::string(c.call) + "; before = g:GetCurrentLevelIndex()"), "") << c.call;
        EXPECT_EQ(Number("before"), 0.0) << c.call;
        game->Frame();
        EXPECT_EQ(game->GetCurrentLevelIndex(), c.expected) << c.call;
        EXPECT_EQ(Level()->GetName(), LevelNames[c.expected]) << c.call;
    }

    // A restart builds the level again; the script sees the new one.
    const std::size_t built = factory->created.size();
    ASSERT_EQ(Run("g:RestartLevel()"), "");
    game->Frame();
    EXPECT_EQ(factory->created.size(), built + 1);
    ASSERT_EQ(Run("level = g:GetCurrentLevel(); name = level:GetName(); count = g:GetLevelsCount()"), "");
    EXPECT_TRUE(HasClass("level", "Level"));
    EXPECT_EQ(String("name"), "Arena");
    EXPECT_EQ(Number("count"), 3.0);
}

TEST_F(GameScriptTest, SaveAndLoadFromAScriptWorkOnBareNamesOnly)
{
    // select('#', ...) counts the values a call returns, which tells returning nothing from
    // returning nil or an empty table. With no saves, GetSavedGames returns nothing at all. The
    // other tests use the same trick.
    ASSERT_EQ(Run("n = select('#', g:GetSavedGames())"), "");
    EXPECT_EQ(Number("n"), 0.0);

    SpriteA()->SetPosition(5.0f, 6.0f);
    // The refused names follow the good one, so finding "slot" after the frame also shows that
    // they did not displace the pending save. The four backslashes become two in the Lua source
    // and one in the name itself: a\b.
    ASSERT_EQ(Run("g:Save('slot'); g:Save('../outside'); g:Save('a\\\\b'); g:Save('')"), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "Saves/slot")); // carried out at the next frame
    game->Frame();
    EXPECT_TRUE(std::filesystem::exists(folder / "Saves/slot"));
    // This is where "../outside" would land when resolved from the Saves folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "outside"));
    ASSERT_EQ(Run("g:Save('second')"), "");
    game->Frame();
    ASSERT_EQ(Run("saves = g:GetSavedGames(); n = #saves; first, last = saves[1], saves[2]"), "");
    EXPECT_EQ(Number("n"), 2.0);
    // The order of the listed saves is left open, so either one may come first.
    EXPECT_TRUE((String("first") == "slot" && String("last") == "second") ||
                (String("first") == "second" && String("last") == "slot"));

    // Moves the sprite away from the saved 5, 6 so the two loads can be told apart: the refused
    // "../slot" must leave X at 50, and "slot" must bring back 5, 6.
    SpriteA()->SetPosition(50.0f, 60.0f);
    ASSERT_EQ(Run("g:Load('../slot')"), "");
    game->Frame();
    EXPECT_FLOAT_EQ(SpriteA()->GetPositionX(), 50.0f);
    ASSERT_EQ(Run("g:Load('slot')"), "");
    game->Frame();
    // The sprite is looked up again after the load, and a missing one stops the test before it is
    // dereferenced.
    ASSERT_NE(SpriteA(), nullptr);
    EXPECT_FLOAT_EQ(SpriteA()->GetPositionX(), 5.0f);
    EXPECT_FLOAT_EQ(SpriteA()->GetPositionY(), 6.0f);

    // Replay names are bare names too.
    ASSERT_EQ(Run("g:ReplayRecordingStart('../run')"), "");
    EXPECT_FALSE(game->IsRecordingReplay());
    ASSERT_EQ(Run("g:ReplayRecordingStart('run')"), "");
    // Unlike a save, recording is on as soon as the call returns, with no frame in between.
    EXPECT_TRUE(game->IsRecordingReplay());
    game->Frame();
    ASSERT_EQ(Run("g:ReplayRecordingStop()"), "");
    game->Frame();
    ASSERT_EQ(Run("replays = g:GetReplayFiles(); r = replays[1]; nr = #replays"), "");
    EXPECT_EQ(String("r"), "run");
    EXPECT_EQ(Number("nr"), 1.0);
}

TEST_F(GameScriptTest, GameQueriesAndSettings)
{
    // One chunk leaves its results in globals for the checks below. An error part way would leave
    // later globals unset, so an empty error text is required before they are read.
    ASSERT_EQ(Run(R"(
        width, height = g:GetResolutionWidth(), g:GetResolutionHeight()
        collision, physics, network = g:GetCollisionEngine(), g:GetPhysicsEngine(), g:GetNetworkEngine()
        keyboard, mouse = g:GetKeyboard(), g:GetMouse()
        nSound, nScene = select('#', g:GetSoundEngine()), select('#', g:GetSceneGraph())
        g:SetTitle('Scripted')
        title = g:GetTitle()
        g:SetIcon('../../etc/icon.ico')
        outsideIcon = g:GetIcon()
        g:SetIcon('icon.ico')
        icon = g:GetIcon()
        g:SetDesiredFrameRate(30)
        g:SetDesiredFrameRate(0)
        rate = g:GetDesiredFrameRate()
        g:LockFrameRate(true)
        locked = g:IsFrameRateLocked()
        g:SetMasterVolume(20)
        volume = g:GetMasterVolume()
        directory = g:GetDirectory()
        networkGame, server = g:IsNetworkGame(), g:IsServer()
        sessions = g:GetOnlineSessionsCount()
        nSession = select('#', g:GetOnlineSession(0))
        nFunction = select('#', g:ObjectFunction('anything', 1))
        g:SetOneWayCollision(true)
    )"),
              "");
    EXPECT_EQ(Number("width"), 64.0);
    EXPECT_EQ(Number("height"), 48.0);
    EXPECT_TRUE(HasClass("collision", "CollisionEngine"));
    EXPECT_TRUE(HasClass("physics", "PhysicsEngine"));
    // Compared by address, because the script must be handed the game's own devices. Each pass
    // pops what it pushed to keep the Lua stack level.
    const std::pair<const char*, Core::Base*> devices[] = {
        {"keyboard", game->GetKeyboard()}, {"mouse", game->GetMouse()}, {"network", game->GetNetworkEngine()}};
    for (const auto& [global, object] : devices) {
        lua_getglobal(L, global);
        EXPECT_EQ(ReadObjectPointer(L, -1), object) << global;
        lua_pop(L, 1);
    }
    EXPECT_EQ(Number("nSound"), 0.0);
    EXPECT_EQ(Number("nScene"), 0.0);
    EXPECT_EQ(String("title"), "Scripted");
    // The name with folders in it was refused and the icon stayed empty. The bare name that
    // followed was placed under the game's own icon folder.
    EXPECT_EQ(String("outsideIcon"), "");
    EXPECT_EQ(String("icon"), (Plaxen::Game::GetDirectory() + "\\Resources\\GameIcon\\icon.ico").ToStd());
    // The later request for 0 was ignored; had it been taken, the rate would no longer be 30.
    EXPECT_EQ(Number("rate"), 30.0);
    EXPECT_TRUE(Boolean("locked"));
    // The script asked for 20, so this shows the volume is capped. Only the upper bound is
    // checked.
    EXPECT_LE(Number("volume"), 10.0);
    EXPECT_EQ(String("directory"), Plaxen::Game::GetDirectory().ToStd());
    EXPECT_EQ(Number("sessions"), 0.0);
    EXPECT_EQ(Number("nSession"), 0.0);
    EXPECT_EQ(Number("nFunction"), 0.0);
    EXPECT_TRUE(Plaxen::Game::GetOneWayCollision());
    // The setting belongs to the class, not to this game, so it is put back for the tests that run
    // afterwards.
    Plaxen::Game::SetOneWayCollision(false);
}

TEST_F(GameScriptTest, WrongArgumentsAndMissingObjectsGiveNothingOrAnError)
{
    Core::SmartPtr<Plaxen::Layer> spare(CORE_NEW Plaxen::Layer(1.0f));
    Expose("spare", spare.Get());
    Collision2D::CollisionActor* actor = ObjectsTest::MakeActor({{1, 1}});
    Expose("actor", actor);
    // Plain numbers where an object belongs are passed over without an error, and so is
    // AddManagedObject without a name. JoinNetworkGame with two arguments returns nothing even
    // though spare is the wrong class; with three, the same spare is an error, as checked below.
    ASSERT_EQ(Run(R"(
        g:AddCollisionAssets(5)
        g:AddCollisionAssets(actor)
        g:AddCollisionAssets(actor)
        assets = g:GetCollisionAssets()
        nAssets = #assets
        g:AddManagedObject(spare)
        g:AddManagedObject(7, 'seven')
        nHost = select('#', g:HostNetworkGame('session', 'player', 'secret'))
        joined = g:JoinNetworkGame('player', 5, 'secret')
        nJoin = select('#', g:JoinNetworkGame('player', spare))
        g:NetworkStart()
    )"),
              "");
    // An object of another class where one is expected is an error.
    EXPECT_NE(Run("g:AddCollisionAssets(spare)").find("another class"), std::string::npos);
    EXPECT_NE(Run("g:JoinNetworkGame('player', spare, 'secret')").find("another class"), std::string::npos);
    // The actor was added twice and the number 5 once, yet one entry remains: duplicates and
    // non-objects are dropped.
    EXPECT_EQ(Number("nAssets"), 1.0);
    EXPECT_EQ(game->GetCollisionAssets().size(), 1u);
    EXPECT_EQ(Number("nHost"), 0.0);
    EXPECT_FALSE(Boolean("joined"));
    EXPECT_EQ(Number("nJoin"), 0.0);
    EXPECT_FALSE(game->IsNetworkGame());
    EXPECT_FALSE(game->IsLevelSwitchPending());
    // The one reference is the test's own SmartPtr. Neither exposing the layer to the script nor
    // the unnamed AddManagedObject took another; the named call below does, raising the count to
    // 2.
    EXPECT_EQ(spare->GetRefCount(), 1);
    ASSERT_EQ(Run("g:AddManagedObject(spare, 'kept')"), "");
    EXPECT_EQ(spare->GetRefCount(), 2);

    EXPECT_NE(Run("g:SetMasterVolume('loud')").find("number expected"), std::string::npos);
    EXPECT_NE(Run("g:Save({})").find("string expected"), std::string::npos);
    // A value that is not a number is treated as a level name, so the complaint about true is that
    // a string was expected.
    EXPECT_NE(Run("g:GoToLevel(true)").find("string expected"), std::string::npos);
    // A userdata holding no game answers an error, not a crash.
    Core::PushObjectToLua(L, nullptr, "Game");
    lua_setglobal(L, "none");
    EXPECT_NE(Run("none:GetTitle()").find("null object"), std::string::npos);
    PushLayer(L, nullptr);
    lua_setglobal(L, "noLayer");
    EXPECT_NE(Run("noLayer:GetName()").find("null object"), std::string::npos);
}

TEST_F(GameScriptTest, LayerMethods)
{
    Expose("l", Front());
    // The SmartPtr keeps the sprite alive after the layer lets it go, so the script global "extra"
    // stays usable to the end of the test.
    Core::SmartPtr<Plaxen::Sprite> extra(CORE_NEW Plaxen::Sprite());
    extra->SetName("extra");
    Expose("extra", extra.Get());
    Expose("game", game.Get());
    ASSERT_EQ(Run(R"(
        l:SetName('Back')
        name = l:GetName()
        l:SetScale(2)
        l:SetScale(2, 3)
        scale = l:GetScale()
        sx, sy, kind = scale.X, scale.Y, scale.className
        l:SetZOrder(4)
        l:SetRotation(90)
        z, rotation, index = l:GetZOrder(), l:GetRotation(), l:GetIndex()
        collisionLayer = l:GetLayerCollision()
        l:AddGameObject(5)
        l:AddGameObject(extra)
        countBefore = l:GetGameObjectsCount()
        nNetwork = select('#', l:AddNetworkGameObject('prototype'))
    )"),
              "");
    EXPECT_EQ(String("name"), "Back");
    EXPECT_EQ(Number("sx"), 2.0);
    EXPECT_EQ(Number("sy"), 3.0);
    EXPECT_EQ(String("kind"), "Vector2D");
    EXPECT_EQ(Number("z"), 4.0);
    EXPECT_EQ(Number("rotation"), 90.0);
    EXPECT_EQ(Number("index"), 0.0);
    EXPECT_TRUE(HasClass("collisionLayer", "CollisionLayer"));
    EXPECT_EQ(Number("countBefore"), 1.0); // taken in at the next update
    EXPECT_NE(Run("l:AddGameObject(game)").find("another class"), std::string::npos);
    EXPECT_EQ(Number("nNetwork"), 0.0);
    game->Frame();
    // The layer holds "a" and "extra"; the number 5 and the refused game object left no entry.
    EXPECT_EQ(Front()->GetGameObjectsCount(), 2u);
    EXPECT_EQ(extra->GetLayer(), Front());

    // Lua lists count from 1, and the objects come in the order they joined: "a", then "extra".
    // Removing the number 5 is passed over, as adding it was.
    ASSERT_EQ(Run(R"(
        objects = l:GetGameObjects()
        first, second = objects[1]:GetName(), objects[2]:GetName()
        l:RemoveGameObject(5)
        l:RemoveGameObject(extra)
    )"),
              "");
    EXPECT_EQ(String("first"), "a");
    EXPECT_EQ(String("second"), "extra");
    EXPECT_TRUE(HasClass("extra", "Sprite"));
    game->Frame();
    EXPECT_EQ(Front()->GetGameObjectsCount(), 1u);
}

TEST_F(GameScriptTest, LayerCollisionDataFromAScript)
{
    // The number after each keyword says how many records follow it. The temporary stream closes
    // at the end of this statement, so the file is complete before the script reads it.
    std::ofstream(folder / "Resources/Layers Collisions/walls.txt")
        << "segments 1\n10,20,30,40,2,7\ncircles 1\n0,0,5,1,3\n";
    Expose("l", Front());
    // Of the five AddCollisionData calls the first two count, a circle and a segment. Those with
    // the text 'wide', no points or too few arguments add nothing.
    ASSERT_EQ(Run(R"(
        l:AddCollisionData({ X = 0, Y = 0 }, 5, 2.9, 7)
        l:AddCollisionData({ X = 0, Y = 0 }, { X = 10, Y = 0 }, 1)
        l:AddCollisionData({ X = 0, Y = 0 }, 'wide', 1)
        l:AddCollisionData(1, 2, 3)
        l:AddCollisionData({ X = 0, Y = 0 }, 5)
        l:ReadInformation_StaticCollision('../Layers Collisions/walls.txt')
        l:ReadInformation_StaticCollision('walls.txt')
        l:SetCollisionProperties({ X = 0, Y = 0 }, 1000)
        l:SetCollisionProperties({ X = 0, Y = 0 }, 1000, 500)
        l:SetCollisionDataColor({ R = 1, G = 0, B = 0, A = 1 })
        l:SetCollisionDataColor(4)
        l:SetVisibleCollisionData(true)
        shown = l:GetVisibleCollisionData()
        color = l:GetCollisionDataColor()
        red = color.R
        l:SetLayerPartitionColor({ R = 0, G = 1, B = 0, A = 1 })
        l:SetVisibleLayerPartition(true)
        partition = l:GetVisibleLayerPartition()
        green = l:GetLayerPartitionColor().G
        id = l:GetCollisionId()
    )"),
              "");
    // One circle and one segment from the script, one of each from the file.
    EXPECT_EQ(Front()->GetCollisionDataObjects(true).size(), 2u);
    // The path starting with ".." leads back to the same walls.txt, so if it had been accepted,
    // the file would have been read twice and both counts would be 3 instead of 2.
    EXPECT_EQ(Front()->GetCollisionDataObjects(false).size(), 2u);
    Math::Vector2D origin;
    int width = 0, height = 0, cell = 0;
    Front()->GetCollisionProperties(origin, width, height, cell);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 500);
    // The script gives no cell size, so this is the size the layer uses by itself.
    EXPECT_EQ(cell, 100);
    // With cells of 100, 1000 / 100 is 10 and 500 / 100 is 5. Each direction has two lines more
    // than that, giving 12 and 7.
    EXPECT_EQ(Front()->GetPartitionLines().size(), 7u + 12u);
    EXPECT_TRUE(Boolean("shown"));
    EXPECT_EQ(Number("red"), 1.0);
    EXPECT_TRUE(Boolean("partition"));
    EXPECT_EQ(Number("green"), 1.0);
    EXPECT_EQ(Number("id"), Front()->GetCollisionId());
}

TEST_F(GameScriptTest, SpriteAnimationFromAScript)
{
    struct Case {
        // Puts one constructor argument list on the stack. Only the first row is complete: file,
        // 2, 1 and delays 0.1 and 0.2 give two frames. A missing delay, a path instead of a bare
        // name, text for a count or a boolean among the delays gives an animation without frames.
        std::function<void()> push;
        int frames;
    };
    const Case cases[] = {
        {[this] { lua_pushstring(L, "sheet.png"), lua_pushinteger(L, 2), lua_pushinteger(L, 1),
                  lua_pushnumber(L, 0.1), lua_pushnumber(L, 0.2); }, 2},
        {[this] { lua_pushstring(L, "sheet.png"), lua_pushinteger(L, 2), lua_pushinteger(L, 1); }, 0},
        {[this] { lua_pushstring(L, "../Animations/sheet.png"), lua_pushinteger(L, 2), lua_pushinteger(L, 1),
                  lua_pushnumber(L, 0.1); }, 0},
        {[this] { lua_pushstring(L, "sheet.png"), lua_pushstring(L, "two"), lua_pushinteger(L, 1),
                  lua_pushnumber(L, 0.1); }, 0},
        {[this] { lua_pushstring(L, "sheet.png"), lua_pushinteger(L, 2), lua_pushinteger(L, 1),
                  lua_pushnumber(L, 0.1), lua_pushboolean(L, 1); }, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The constructor receives only the Lua state, so whatever is on the stack is its argument
        // list. A value left over from an earlier row would shift the arguments.
        lua_settop(L, 0);
        cases[i].push();
        Core::SmartPtr<Plaxen::SpriteAnimation> animation(CORE_NEW Plaxen::SpriteAnimation(L));
        lua_settop(L, 0);
        EXPECT_EQ(animation->GetFramesCount(), cases[i].frames) << i;
    }

    lua_pushstring(L, "sheet.png");
    // Here the counts 2 and 1 are pushed as floating-point numbers, and they must work as the
    // integers above did.
    for (double value : {2.0, 1.0, 0.1, 0.2})
        lua_pushnumber(L, value);
    Core::SmartPtr<Plaxen::SpriteAnimation> animation(CORE_NEW Plaxen::SpriteAnimation(L));
    lua_settop(L, 0);
    // It has no frames, so its size and delay come back as 0, but it still keeps the name it is
    // given.
    Core::SmartPtr<Plaxen::SpriteAnimation> empty(CORE_NEW Plaxen::SpriteAnimation());
    Expose("anim", animation.Get());
    Expose("empty", empty.Get());
    ASSERT_EQ(Run(R"(
        anim:SetName('run')
        name = anim:GetName()
        width, height, frames = anim:GetFrameWidth(), anim:GetFrameHeight(), anim:GetFramesCount()
        delay = anim:GetFrameDelay(1)
        beyond = anim:GetFrameDelay(9)
        nDelay = select('#', anim:GetFrameDelay())
        anim:SetLoopEndingFrame(0)
        anim:SetLoopStartingFrame()
        loopEnd, loopStart = anim:GetLoopEndingFrame(), anim:GetLoopStartingFrame()
        empty:SetName('idle')
        emptyName, emptyFrames, emptyWidth = empty:GetName(), empty:GetFramesCount(), empty:GetFrameWidth()
        emptyDelay = empty:GetFrameDelay(0)
    )"),
              "");
    EXPECT_EQ(String("name"), "run");
    EXPECT_EQ(animation->GetEngineAnimation()->GetName(), "run");
    EXPECT_EQ(Number("width"), 32.0);
    EXPECT_EQ(Number("height"), 32.0);
    EXPECT_EQ(Number("frames"), 2.0);
    // Frames count from 0: delay 0.1 belongs to frame 0 and 0.2 to frame 1. Frame 9 does not exist
    // and gives 0, while leaving the argument out gives no value at all.
    EXPECT_FLOAT_EQ(static_cast<float>(Number("delay")), 0.2f);
    EXPECT_EQ(Number("beyond"), 0.0);
    EXPECT_EQ(Number("nDelay"), 0.0);
    EXPECT_EQ(Number("loopEnd"), 0.0);
    EXPECT_EQ(animation->GetEngineAnimation()->GetLoopEndingFrame(), 0);
    EXPECT_EQ(Number("loopStart"), 0.0);
    EXPECT_EQ(String("emptyName"), "idle");
    EXPECT_EQ(Number("emptyFrames"), 0.0);
    EXPECT_EQ(Number("emptyWidth"), 0.0);
    EXPECT_EQ(Number("emptyDelay"), 0.0);
}

// A second game made while one runs (as a script can make one) leaves the running game in
// charge, while it lives and after it is gone.
TEST_F(GameScriptTest, ASecondGameLeavesTheRunningOneInCharge)
{
    Engine::FontStore* fonts = Engine::GetFontStore();
    ASSERT_NE(fonts, nullptr);
    const std::string fontPath = (Plaxen::Game::GetDirectory() + "\\Resources\\Fonts\\DefaultFont\\DefaultFont").ToStd();
    Core::SmartPtr<Engine::BitmapFont> font = Engine::GetFontCache()->GetFont(fontPath);
    // Counted after the font is fetched, since that fetch may itself add to the store and would
    // upset the later comparison.
    const std::size_t fontCount = fonts->size();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    ASSERT_NE(context, nullptr);
    // Run once while the second game lives and once after it is gone, because its constructor or
    // its destructor could replace or clear these shared objects. The trace text tells which of
    // the two moments failed.
    auto inCharge = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Engine::RenderingApplication::GetInstance(), game.Get());
        EXPECT_EQ(Engine::Application::GetInstance(), game.Get());
        EXPECT_EQ(Engine::GetFontStore(), fonts);
        EXPECT_EQ(fonts->size(), fontCount);
        EXPECT_EQ(Input::GetKeyboard(), game->GetKeyboard());
        EXPECT_EQ(Input::GetMouse(), game->GetMouse());
        EXPECT_EQ(Renderer::GetRenderer().Get(), game->GetRenderer());
        EXPECT_NE(Renderer::GetTextureCache(), nullptr);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    };
    {
        // The surrounding block ends the second game's life before the next check.
        Core::SmartPtr<Plaxen::Game> second(CORE_NEW Plaxen::Game(L));
        inCharge("while the second game lives");
    }
    inCharge("after the second game is gone");
    // The same font object must come back; a reload would give a different one.
    EXPECT_EQ(Engine::GetFontCache()->GetFont(fontPath), font);
    game->Frame();
    EXPECT_EQ(Run("name = g:GetCurrentLevel():GetName()"), "");
    EXPECT_EQ(String("name"), "Arena");
}

// A game made by a script has no level factory, level or engines: its methods answer their
// empty values and it runs no frame body.
TEST(ScriptMadeGame, HasNoLevelsOrEngines)
{
    PAL::KeepVideoLoaded();
    ObjectsTest::ProgramFolder folder;
    // There is no fixture here, so the test starts and stops the script engine itself. The inner
    // block releases the game while the engine is still up.
    InitScriptEngine();
    lua_State* L = GetGlobalLuaState();
    {
        Core::SmartPtr<Plaxen::Game> made(CORE_NEW Plaxen::Game(L));
        // Creating the game from a script state does not make it the running game. With nothing on
        // the stack its size falls back to 800 by 600.
        EXPECT_EQ(Plaxen::Game::GetGame(), nullptr);
        EXPECT_EQ(made->GetResolutionWidth(), 800);
        EXPECT_EQ(made->GetResolutionHeight(), 600);
        EXPECT_EQ(made->GetCollisionEngine(), nullptr);
        made->PushToLua(L);
        lua_setglobal(L, "g");
        // The calls must run without an error even with nothing behind them. HostNetworkGame with
        // four arguments answers false, and the two volume calls only have to return.
        const char* chunk = R"(
            nLevel = select('#', g:GetCurrentLevel())
            levels = g:GetLevelsCount()
            g:GoToLevel(1)
            g:NetworkStart('id')
            stopped = g:NetworkShutdown()
            hosted = g:HostNetworkGame('s', 'p', '', 4)
            nEngine = select('#', g:GetCollisionEngine())
            volume = g:GetMasterVolume()
            g:SetMasterVolume(3)
            g:Save('slot')
        )";
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
        lua_getglobal(L, "nLevel");
        EXPECT_EQ(lua_tonumber(L, -1), 0.0);
        lua_getglobal(L, "levels");
        EXPECT_EQ(lua_tonumber(L, -1), 0.0);
        lua_getglobal(L, "stopped");
        EXPECT_FALSE(lua_toboolean(L, -1));
        lua_getglobal(L, "hosted");
        EXPECT_FALSE(lua_toboolean(L, -1));
        lua_getglobal(L, "nEngine");
        EXPECT_EQ(lua_tonumber(L, -1), 0.0);
        // The reads above leave their values on the stack, which works because each looks at the
        // newest one at -1. This clears them all together.
        lua_settop(L, 0);
        EXPECT_FALSE(made->IsLevelSwitchPending());
        // Saves and level switches are requests that a running game carries out at its next frame,
        // so two frames are run by hand before checking that no level appeared and no save was
        // written.
        made->BeginFrame();
        made->Update();
        made->EndFrame();
        made->BeginFrame();
        made->Update();
        made->EndFrame();
        EXPECT_EQ(made->GetCurrentLevel(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(folder / "Saves/slot"));
    }
    ShutdownScriptEngine();
}

} // namespace

TEST_F(GameScriptTest, HostileCollisionGridSizeFromAScriptKeepsTheLayerUsable)
{
    Expose("l", Front());
    // Two billion units each way in cells of 100: 4e14 cells if nothing capped them.
    ASSERT_EQ(Run("l:SetCollisionProperties({ X = 0, Y = 0 }, 2e9, 2e9)"), "");
    // The same pointer is read again after the second resize below, so the layer has to keep its
    // grid object and change it in place.
    const Collision2D::CollisionGrid* grid = game->GetCollisionEngine()->GetLayerGrid(Front()->GetCollisionId());
    ASSERT_NE(grid, nullptr);
    // Multiplied in 64 bits so that the check itself cannot overflow when the cell counts are
    // large.
    EXPECT_LE(int64_t(grid->numberOfCellsX) * grid->numberOfCellsY, Collision2D::CollisionGrid::MaxCells);
    // The cap may not shrink the covered area. Cells of 100 would need 2e7 columns for this width,
    // so keeping to the limit in both directions takes larger cells.
    EXPECT_GE(double(grid->numberOfCellsX) * grid->cellSize, 2e9);
    // The game runs on over the layer.
    game->Frame();
    game->Frame();
    EXPECT_EQ(Run("l:SetCollisionProperties({ X = 0, Y = 0 }, 640, 480)"), "");
    // 640 / 100 is 6.4, so seven columns are needed. This also shows the cell size is back to 100:
    // the enlarged cells from the first call would give fewer columns.
    EXPECT_EQ(grid->numberOfCellsX, 7);
}
