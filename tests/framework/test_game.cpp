// The game's frame order and its level switches, traced through the hooks of a test game whose
// levels, layers and objects write down what they are asked to do.
#include <gtest/gtest.h>

#include <algorithm>

#include "FrameworkTestSupport.h"
#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_RigidBody.h"
#include "core/Internal_Keyboard.h"
#include "support/InputInjection.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Viewport.h"

using namespace FrameworkTest;
using Plaxen::GameObject;

namespace {

// Valid indices run from 0 to 3, so `LevelCount` itself is the smallest index out of range and
// "Level3" is the last level.
constexpr uint32_t LevelCount = 4;

// The factory calls `BuildLevel` when the game needs a level, not when `StartGame` runs, so a test
// has to call `Frame` once before there is a level to look at. Game, levels, layers, objects and
// scene nodes write to one shared log, which makes the order between them checkable as a single
// sequence.
class GameTest : public ::testing::Test {
protected:
    // Every level: layer "back" with object "obj" (carrying a scene node that notes the scene
    // update and the drawing) and a camera; layer "front" empty; one viewport through the camera.
    Plaxen::Level* BuildLevel(uint32_t index)
    {
        auto* level = CORE_NEW TracedLevel(&log);
        level->SetName(TestLevelFactory::LevelName(index));
        auto* back = CORE_NEW TracedLayer(&log, "back");
        auto* front = CORE_NEW TracedLayer(&log, "front", 1.0f);
        level->AddLayer(back);
        level->AddLayer(front);

        auto* object = CORE_NEW TracedObject(&log, "obj");
        // The depth is set during the update phase and read back by the scene node's hook below,
        // which ties the object update, the transform step and the scene update together in one
        // log entry.
        object->onUpdate = [this](TracedObject& self, float dt) {
            frameTimes.push_back(dt);
            self.SetZOrder(5.0f); // shows in the node only after phase 4
            if (onObjectUpdate)
                onObjectUpdate(self);
        };
        auto* node = CORE_NEW TracedNode(&log);
        // Element 14 of the matrix is the z translation. The cast to int drops the decimals, so a
        // depth of 5.0f is logged as "transform z=5"; a matrix not yet refreshed after the
        // object's update would log another number.
        node->onUpdate = [this, object]() {
            log.push_back("transform z=" + std::to_string(static_cast<int>((*object->GetNode()->GetTransformation())[14])));
        };
        object->GetNode()->AddChild(Core::SmartPtr<Engine::Node>(node));
        back->AddGameObject(object);
        // Recorded before the camera is constructed: `obj` has to stay the first game object made
        // here, as the identifier test expects it to get 0 after a switch.
        objectIds.push_back(object->GetID());

        auto* camera = CORE_NEW Plaxen::Camera(45.0f);
        camera->SetName("camera");
        back->AddGameObject(camera);
        auto* viewport = CORE_NEW Plaxen::Viewport(0, 0, 64, 48);
        viewport->SetCamera(camera);
        level->AddViewport(viewport);
        if (extraViewport) {
            // Zero width by 48 high: a viewport without area that shares the camera of the first
            // one.
            auto* empty = CORE_NEW Plaxen::Viewport(0, 0, 0, 48);
            empty->SetCamera(camera);
            level->AddViewport(empty);
        }
        return level;
    }

    void StartGame(uint32_t startingLevel = 1)
    {
        KeepVideoLoaded();
        // The callback captures the fixture, so it reads `extraViewport` and appends to
        // `objectIds` at the time the level is built.
        factory = CORE_NEW TestLevelFactory(LevelCount, [this](uint32_t index) { return BuildLevel(index); });
        Engine::DisplaySettings settings(64, 48);
        game = CORE_NEW TracedGame(&log, factory.Get(), settings, startingLevel);
    }

    // Tests that shut the game down themselves set `game` to null, which keeps this from shutting
    // it down a second time.
    void TearDown() override
    {
        if (game) {
            game->Shutdown();
            game = nullptr;
        }
    }

    // Declared first and so destroyed last: the traced game, levels and objects hold its address
    // and may still write to it while `game` and `factory` are released.
    Log log;
    // One entry for each update of `obj`; the frame that builds the level adds none.
    std::vector<float> frameTimes;
    std::vector<uint32_t> objectIds;
    std::function<void(TracedObject&)> onObjectUpdate;
    // Read only while a level is being built, so it has to be set before the frame that builds it.
    bool extraViewport = false;
    Core::SmartPtr<TestLevelFactory> factory;
    Core::SmartPtr<TracedGame> game;
};

// Constructing the game makes no level. The first frame creates the one with the starting index,
// calls both start hooks and stops there: "game.PreUpdate" is missing from the log.
TEST_F(GameTest, FirstUpdateBuildsTheLevelAndRunsNoFrameBody)
{
    StartGame(2);
    EXPECT_EQ(game->GetCurrentLevel(), nullptr);
    game->Frame();
    EXPECT_EQ(factory->created, (std::vector<uint32_t>{2}));
    EXPECT_EQ(log, (Log{"game.OnGameStart", "Level2.OnStart"}));
    ASSERT_NE(game->GetCurrentLevel(), nullptr);
    EXPECT_EQ(game->GetCurrentLevel()->GetName(), "Level2");
}

// The first frame only builds the level, so the second is the one traced. A layer starts its new
// objects before its own update hook and updates them after it. Phases 2 and 3 wait until the last
// layer has updated, since "front.OnUpdate" precedes "obj.Phase2". The depth set in "obj.Update"
// shows as z=5 because the transforms are applied before the scene update.
TEST_F(GameTest, OneFrameRunsItsBodyInTheFixedOrder)
{
    StartGame();
    game->Frame();
    log.clear();
    game->Frame();
    EXPECT_EQ(log, (Log{"game.PreUpdate", "Level1.Update", "obj.OnStart", "back.OnUpdate", "obj.Update",
                        "obj.PostUpdate", "front.OnUpdate", "obj.Phase2", "obj.Phase3", "game.PostCollisionUpdate",
                        "scene.Update", "transform z=5", "scene.Draw"}));
}

TEST_F(GameTest, KeyboardIsReadBeforeThePreUpdateHookAndResetAtASwitch)
{
    test::ClearInput();
    StartGame();
    game->Frame();
    game->Frame();
    std::vector<bool> triggered;
    // Sampled inside the hook, so a true value means the keyboard was read earlier in the same
    // frame.
    game->onPreUpdate = [&](float) { triggered.push_back(game->GetKeyboard()->IsTriggered(Input::KeySpace)); };
    test::PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
    test::Pump();
    game->Frame();
    EXPECT_EQ(triggered, (std::vector<bool>{true}));

    // A switch resets the keyboard: the held key reads as up until it is released.
    game->RestartLevel();
    // The frame that carries out a switch goes on to run its body, unlike the very first frame, so
    // the hook adds a second value here.
    game->Frame();
    EXPECT_EQ(triggered, (std::vector<bool>{true, false}));
    EXPECT_FALSE(game->GetKeyboard()->IsPressed(Input::KeySpace));
    test::PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
    test::Pump();
}

TEST_F(GameTest, CameraFliesWithTheKeyboardAndResetsToTheOrigin)
{
    test::ClearInput();
    StartGame();
    game->Frame();
    game->Frame();
    auto* camera = Plaxen::Level::FindObject<Plaxen::Camera>("camera");
    ASSERT_NE(camera, nullptr);
    // Pumping alone does not change what the game's keyboard reports; the frame after it takes the
    // new key state in.
    auto key = [&](SDL_Scancode scancode, SDL_Keycode keycode, bool down) {
        test::PushKey(scancode, keycode, down);
        test::Pump();
        game->Frame();
    };

    key(SDL_SCANCODE_UP, SDLK_UP, true);
    // Ten calls end at z = -40, so each moves the camera 4 units. The frame run with the key held
    // adds nothing, or the result would be beyond -40. The node's matrix is current right after
    // the call, without another frame.
    for (int i = 0; i < 10; ++i)
        camera->UpdateFromKeyboard();
    const Math::Matrix4x4& node = *camera->GetNode()->GetTransformation();
    EXPECT_NEAR(node[12], 0.0f, 1e-4f);
    EXPECT_NEAR(node[13], 0.0f, 1e-4f);
    EXPECT_NEAR(node[14], -40.0f, 1e-3f) << "forward is the local negative z axis";
    key(SDL_SCANCODE_UP, SDLK_UP, false);

    key(SDL_SCANCODE_R, SDLK_r, true);
    // One call with R held takes z from -40 back to 0.
    camera->UpdateFromKeyboard();
    EXPECT_NEAR((*camera->GetNode()->GetTransformation())[14], 0.0f, 1e-4f);
    key(SDL_SCANCODE_R, SDLK_r, false);
}

// The building frame updates no object, so after two frames there is one entry, and it measures
// the pass that built the level. The upper bound is deliberately loose, as the duration depends on
// the machine.
TEST_F(GameTest, FrameTimeIsTheMeasuredDurationOfThePreviousPass)
{
    StartGame();
    game->Frame();
    game->Frame();
    ASSERT_EQ(frameTimes.size(), 1u);
    EXPECT_GT(frameTimes[0], 0.0f);
    EXPECT_LT(frameTimes[0], 5.0f);
}

TEST_F(GameTest, TwoSwitchRequestsInOneFrameGoToTheLastAtTheNextFrameStart)
{
    StartGame();
    game->Frame();
    game->onPreUpdate = [this](float) {
        game->GoToLevel(2u);
        game->GoToLevel(Core::String("Level3"));
        // Without this the hook would ask again in the frame that switches, and the later check
        // that no switch is pending would fail.
        game->onPreUpdate = nullptr;
    };
    game->Frame();
    // A request is only noted: the rest of this frame still runs on level 1. The later request
    // replaces the earlier one, so level 2 is not even created.
    EXPECT_TRUE(game->IsLevelSwitchPending());
    EXPECT_EQ(game->GetCurrentLevelIndex(), 1u);

    log.clear();
    game->Frame();
    EXPECT_EQ(factory->created, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(game->GetCurrentLevelIndex(), 3u);
    EXPECT_FALSE(game->IsLevelSwitchPending());
    // The old level ends before the new one is built; the game's start hook does not run again.
    const Log expectedStart{"obj.OnEnd", "Level1.OnEnd", "obj.Teardown", "Level3.OnStart", "game.PreUpdate"};
    // Guards the iterator range below. Only the start of the log is compared, because the rest of
    // the new level's first frame follows it.
    ASSERT_GE(log.size(), expectedStart.size());
    EXPECT_EQ(Log(log.begin(), log.begin() + expectedStart.size()), expectedStart);
    EXPECT_EQ(std::count(log.begin(), log.end(), "game.OnGameStart"), 0);
}

// A restart builds the level again from the factory instead of reusing the old one, hence index 1
// twice. The identifier counter is reset before that build, so identifiers do not tell objects of
// different levels apart.
TEST_F(GameTest, ObjectIdentifiersRestartAtASwitch)
{
    StartGame();
    game->Frame();
    game->RestartLevel();
    game->Frame();
    ASSERT_EQ(objectIds.size(), 2u);
    EXPECT_EQ(objectIds[1], 0u); // the first object the new level makes
    EXPECT_EQ(factory->created, (std::vector<uint32_t>{1, 1}));
}

TEST_F(GameTest, InvalidTargetsAreIgnored)
{
    // 7 is not below 4, so the starting index falls back to 0.
    StartGame(7);
    EXPECT_EQ(game->GetStartingLevelIndex(), 0u);
    game->Frame();
    EXPECT_EQ(factory->created, (std::vector<uint32_t>{0}));

    // Three kinds of target lead nowhere: the one before level 0, index 4 (one past the end) and
    // an unknown name. None leaves a switch pending.
    game->GoToPreviousLevel();
    game->GoToLevel(LevelCount);
    game->GoToLevel(Core::String("NoSuchLevel"));
    EXPECT_FALSE(game->IsLevelSwitchPending());
    game->GoToLastLevel();
    game->Frame();
    // From the last level there is no next one; the index does not wrap around to 0.
    game->GoToNextLevel();
    EXPECT_FALSE(game->IsLevelSwitchPending());
    game->GoToStartingLevel();
    EXPECT_TRUE(game->IsLevelSwitchPending());
}

// Only the building frame has run, so both objects called "obj" still wait to be taken in by their
// layers, yet the lookups by name already see them.
TEST_F(GameTest, LevelLookupSearchesLayersInOrder)
{
    StartGame();
    game->Frame();
    Plaxen::Level* level = game->GetCurrentLevel();
    Core::SmartPtr<TracedObject> inFront(CORE_NEW TracedObject(&log, "obj"));
    level->GetLayer(1u)->AddGameObject(inFront.Get());
    EXPECT_EQ(Plaxen::Level::FindObject<TracedObject>("obj"), level->GetLayer(0u)->GetGameObject("obj"));
    // The name matches but the type does not, which gives null rather than an object of the wrong
    // class.
    EXPECT_EQ(Plaxen::Level::FindObject<Plaxen::Camera>("obj"), nullptr);
    EXPECT_NE(Plaxen::Level::FindObject<Plaxen::Camera>("camera"), nullptr);
    std::list<GameObject*> named;
    GameObject::FindObjectsByName("obj", named);
    EXPECT_EQ(named.size(), 2u);
}

TEST_F(GameTest, ViewportWithoutAreaIsNotDrawn)
{
    extraViewport = true;
    StartGame();
    game->Frame();
    game->Frame();
    // Two frames with two viewports give one drawing: the first frame draws nothing, and in the
    // second the viewport of zero width is passed over.
    EXPECT_EQ(std::count(log.begin(), log.end(), "scene.Draw"), 1);
}

// A camera may go before its viewports (its lifetime, a script, a damaged save): every viewport
// of the level that showed it shows nothing from then on, instead of drawing through it.
TEST_F(GameTest, ViewportsOfACameraThatGoesDrawNothing)
{
    // With two viewports on the same camera, clearing just the first one found would fail the
    // test.
    extraViewport = true;
    StartGame();
    game->Frame();
    Plaxen::Level* level = game->GetCurrentLevel();
    ASSERT_EQ(level->GetViewportsCount(), 2u);
    Plaxen::Level::FindObject<Plaxen::Camera>("camera")->Destroy();
    log.clear();
    game->Frame();
    game->Frame();
    EXPECT_EQ(level->GetViewport(0u)->GetCamera(), nullptr);
    EXPECT_EQ(level->GetViewport(1u)->GetCamera(), nullptr);
    // Counted over both frames, so the camera has to be gone from the viewports before the first
    // of them draws.
    EXPECT_EQ(std::count(log.begin(), log.end(), "scene.Draw"), 0);
}

TEST_F(GameTest, ObjectCarriesItsCollisionObjectAndBodyAndGivesThemBackAtTeardown)
{
    StartGame();
    game->Frame();
    Plaxen::Layer* layer = game->GetCurrentLevel()->GetLayer(0u);
    Collision2D::CollisionEngine* collision = game->GetCollisionEngine();
    Physics2D::PhysicsEngine* physics = game->GetPhysicsEngine();

    // The test's own reference keeps the object alive after its destruction, so its state can
    // still be examined.
    Core::SmartPtr<TracedObject> object(CORE_NEW TracedObject(&log, "carrier"));
    object->SetPosition(10.0f, 20.0f);
    auto* dynamic = CORE_NEW Collision2D::DynamicObject();
    // Needs the layer's collision identifier, not the layer, so it works before the object is
    // added. An identifier of 0 stands for failure or nothing held.
    const uint32_t collisionId = object->AddCollision(dynamic, layer->GetCollisionId());
    ASSERT_NE(collisionId, 0u);
    EXPECT_EQ(object->GetCollisionObject(), dynamic);
    EXPECT_EQ(dynamic->GetGameObject(), object.Get());
    ASSERT_TRUE(object->AddPhysicalProperties(Physics2D::MassProperties(1.0f, 1.0f, Math::Vector2D()), 0));
    // An object carries one body at most: a second attempt is refused and the first body stays.
    EXPECT_FALSE(object->AddPhysicalProperties(Physics2D::MassProperties(1.0f, 1.0f, Math::Vector2D()), 0));
    const uint32_t physicsId = object->GetPhysicsId();
    ASSERT_NE(physicsId, 0u);
    layer->AddGameObject(object.Get());
    EXPECT_FALSE(object->ObjectInCollision());

    // Moves reach both engines.
    object->SetPosition(30.0f, 40.0f);
    Math::Vector2D bodyPosition;
    ASSERT_TRUE(physics->GetRigidBodyPosition(physicsId, bodyPosition));
    EXPECT_EQ(bodyPosition, Math::Vector2D(30.0f, 40.0f));
    EXPECT_EQ(dynamic->position, Math::Vector2D(30.0f, 40.0f));

    // Destroyed in one frame, gone from the engines at the next frame start.
    object->Destroy();
    game->Frame();
    EXPECT_TRUE(object->IsDestroyed());
    // Looked up by identifier, because `dynamic` may be dangling by now.
    EXPECT_EQ(collision->GetCollisionObject(collisionId), nullptr);
    EXPECT_EQ(object->GetCollisionObject(), nullptr);
    // The collision identifier keeps its old value while the physics identifier returns to 0, so a
    // nonzero collision identifier does not prove that a collision object exists.
    EXPECT_EQ(object->GetCollisionId(), collisionId);
    EXPECT_EQ(object->GetPhysicsId(), 0u);
    EXPECT_FALSE(physics->GetRigidBody(physicsId));
}

// The objects are torn down after the game's end hook, so that hook still runs with them intact.
// At a level switch the teardown follows the level's end directly.
TEST_F(GameTest, ShutdownEndsTheLevelThenTheGame)
{
    StartGame();
    game->Frame();
    game->Frame();
    log.clear();
    game->Shutdown();
    EXPECT_EQ(log, (Log{"obj.OnEnd", "Level1.OnEnd", "game.OnGameEnd", "obj.Teardown"}));
    EXPECT_EQ(game->GetCurrentLevel(), nullptr);
    EXPECT_EQ(game->GetCollisionEngine(), nullptr);
    EXPECT_EQ(Plaxen::Camera::GetActiveListener(), nullptr);
    // Drops the test's reference, after which the global accessor has to return null instead of a
    // dangling pointer.
    game = nullptr;
    EXPECT_EQ(Plaxen::Game::GetGame(), nullptr);
}

} // namespace
