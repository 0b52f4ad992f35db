// Levels, viewports and cameras on their own, without a running game.
#include <gtest/gtest.h>

#include "FrameworkTestSupport.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Viewport.h"

using namespace FrameworkTest;
using Plaxen::Camera;
using Plaxen::GameObject;
using Plaxen::Layer;
using Plaxen::Level;
using Plaxen::Viewport;

namespace {

// Two of the three layers share a name, which pins down that a search by name returns the first
// match in the order of adding, and that an index or name not found gives null.
TEST(LevelTest, LayersTakeTheirIndexAndAreFoundByIndexAndName)
{
    Core::SmartPtr<Level> level(CORE_NEW Level());
    Layer* layers[3];
    for (int i = 0; i < 3; ++i) {
        layers[i] = CORE_NEW Layer();
        layers[i]->SetName(i == 2 ? "top" : "other");
        level->AddLayer(layers[i]);
    }
    EXPECT_EQ(level->GetLayersCount(), 3u);
    EXPECT_EQ(layers[2]->GetIndex(), 2);
    EXPECT_EQ(level->GetLayer(2u), layers[2]);
    EXPECT_EQ(level->GetLayer(3u), nullptr);
    EXPECT_EQ(level->GetLayer("other"), layers[0]);
    EXPECT_EQ(level->GetLayer("missing"), nullptr);
}

// Adding the same viewport twice or adding null leaves the list as it was, so the four calls below
// give two entries.
TEST(LevelTest, ViewportsAreListedOnce)
{
    Core::SmartPtr<Level> level(CORE_NEW Level());
    Core::SmartPtr<Viewport> a(CORE_NEW Viewport(0, 0, 10, 10));
    Core::SmartPtr<Viewport> b(CORE_NEW Viewport(0, 0, 10, 10));
    b->SetName("b");
    level->AddViewport(a.Get());
    level->AddViewport(a.Get());
    level->AddViewport(nullptr);
    level->AddViewport(b.Get());
    EXPECT_EQ(level->GetViewportsCount(), 2u);
    EXPECT_EQ(level->GetViewport("b"), b.Get());
    EXPECT_EQ(level->GetViewport(5u), nullptr);

    Core::SmartPtr<Viewport> stranger(CORE_NEW Viewport(0, 0, 1, 1));
    // Removing a viewport the level does not list must leave the others alone.
    level->RemoveViewport(stranger.Get());
    EXPECT_EQ(level->GetViewportsCount(), 2u);
    level->RemoveViewport(a.Get());
    EXPECT_EQ(level->GetViewportsCount(), 1u);
    // Removal closes the gap: b was at index 1 and is found at 0 once a is gone, so an index is
    // not a lasting handle to a viewport.
    EXPECT_EQ(level->GetViewport(0u), b.Get());
}

TEST(LevelTest, ObjectsAreListedLayerByLayerAndCleanupRunsOnce)
{
    GameObject::ResetObjectIDs();
    Log log;
    Core::SmartPtr<Level> level(CORE_NEW Level());
    Core::SmartPtr<Layer> back(CORE_NEW Layer());
    Core::SmartPtr<Layer> front(CORE_NEW Layer());
    level->AddLayer(back.Get());
    level->AddLayer(front.Get());
    // Created first but put in the front layer, this object must still be listed last: the order
    // comes from the layers, not from creation.
    Core::SmartPtr<TracedObject> late(CORE_NEW TracedObject(&log, "shared"));
    Core::SmartPtr<TracedObject> early(CORE_NEW TracedObject(&log, "shared"));
    Core::SmartPtr<TracedObject> other(CORE_NEW TracedObject(&log, "other"));
    front->AddGameObject(late.Get());
    back->AddGameObject(early.Get());
    back->AddGameObject(other.Get());
    level->UpdatePhase1(0.1f);

    std::list<GameObject*> objects;
    level->GetGameObjects(objects);
    EXPECT_EQ(objects, (std::list<GameObject*>{early.Get(), other.Get(), late.Get()}));
    // The list still holds the three objects of the call before, and ends up with two, so the
    // method replaces the contents instead of appending.
    level->GetGameObjectsByName("shared", objects);
    EXPECT_EQ(objects, (std::list<GameObject*>{early.Get(), late.Get()}));

    log.clear();
    level->EndObjects();
    level->Cleanup();
    level->Cleanup();
    // Every OnEnd comes before the first Teardown, and both passes go from the back layer to the
    // front. The second Cleanup adds no lines. The two objects named "shared" each appear once per
    // pass.
    EXPECT_EQ(log, (Log{"shared.OnEnd", "other.OnEnd", "shared.OnEnd", "shared.Teardown", "other.Teardown",
                        "shared.Teardown"}));
    EXPECT_TRUE(level->IsCleanedUp());
    EXPECT_EQ(level->GetLayersCount(), 0u);
}

// Game code run as a level ends may add layers to it (an end screen, say): every layer's objects
// end once, and the level still cleans up whole.
TEST(LevelTest, ALayerAddedWhileTheLevelEndsTakesNothingFromTheEnd)
{
    Log log;
    Core::SmartPtr<Level> level(CORE_NEW Level());
    // These references keep the objects alive after the level has let go of its layers, so their
    // torn-down state can still be read at the end.
    std::vector<Core::SmartPtr<TracedObject>> objects;
    for (const char* name : {"a", "b"}) {
        Core::SmartPtr<Layer> layer(CORE_NEW Layer());
        level->AddLayer(layer.Get());
        objects.emplace_back(CORE_NEW TracedObject(&log, name));
        // Each object's end hook adds eight layers, so the level's list grows while EndObjects is
        // still working through it. The second object must nevertheless be reached, and exactly
        // once.
        objects.back()->onEnd = [&level](TracedObject&) {
            for (int i = 0; i < 8; ++i)
                level->AddLayer(CORE_NEW Layer());
        };
        layer->AddGameObject(objects.back().Get());
    }
    level->UpdatePhase1(0.1f);
    log.clear();
    level->EndObjects();
    EXPECT_EQ(log, (Log{"a.OnEnd", "b.OnEnd"}));
    // The 2 layers added at first plus 8 from each of the 2 hooks make 18.
    EXPECT_EQ(level->GetLayersCount(), 18u);
    level->Cleanup();
    EXPECT_TRUE(objects[0]->IsTornDown());
    EXPECT_TRUE(objects[1]->IsTornDown());
}

// A level without a script must accept its start, update and end calls and do nothing, so callers
// need not check for a script first.
TEST(LevelTest, LevelWithoutScriptIgnoresItsHooks)
{
    Core::SmartPtr<Level> level(CORE_NEW Level());
    level->OnStart();
    level->Update(0.1f);
    level->OnEnd();
    EXPECT_EQ(level->GetScript(), nullptr);
}

// A negative width or height becomes 0 by each way of setting it tried here: the constructor,
// SetHeight and Set.
TEST(ViewportTest, SizesAreNeverNegativeAndPositionsTruncateTowardZero)
{
    Viewport viewport(10, 20, -5, 30);
    EXPECT_EQ(viewport.GetWidth(), 0);
    EXPECT_EQ(viewport.GetHeight(), 30);
    viewport.SetHeight(-1);
    EXPECT_EQ(viewport.GetHeight(), 0);
    viewport.Set(1, 2, 3, -4);
    int x, y, w, h;
    viewport.Get(x, y, w, h);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 0);

    struct Case {
        float in;
        float out;
    };
    // The values tell truncation from other roundings: -3.9 gives -3 where rounding down would
    // give -4, and 3.9 gives 3 where rounding to nearest would give 4.
    for (const Case& c : {Case{3.9f, 3.0f}, Case{-3.9f, -3.0f}, Case{0.5f, 0.0f}}) {
        viewport.SetPositionX(c.in);
        viewport.SetPositionY(c.in);
        EXPECT_EQ(viewport.GetPositionX(), c.out) << c.in;
        EXPECT_EQ(viewport.GetPosition().y, c.out) << c.in;
    }
}

// The active listener is shared by all cameras. The first camera takes the role while it is free,
// later ones and clones do not, and a teardown gives it up only if the camera being torn down
// holds it.
TEST(CameraTest, FirstCameraListensUntilItsTeardownAndCopiesNeverTakeOver)
{
    // The checks below need a free role, so a camera left alive by an earlier test stops this one
    // here.
    ASSERT_EQ(Camera::GetActiveListener(), nullptr);
    Core::SmartPtr<Camera> first(CORE_NEW Camera(45.0f));
    Core::SmartPtr<Camera> second(CORE_NEW Camera(60.0f));
    EXPECT_TRUE(first->IsActiveListener());
    EXPECT_FALSE(second->IsActiveListener());

    second->MakeActiveListener();
    EXPECT_EQ(Camera::GetActiveListener(), second.Get());
    // By now the second camera is the listener, so tearing down the first must not clear the role.
    first->Teardown();
    EXPECT_EQ(Camera::GetActiveListener(), second.Get());

    Core::SmartPtr<Camera> copy(static_cast<Camera*>(second->Clone()));
    EXPECT_EQ(copy->GetFOV(), 60.0f);
    EXPECT_EQ(copy->GetEngineCamera()->GetFOV(), 60.0f);
    // The clone keeps the field of view but has an engine camera of its own, so changing or
    // tearing down one does not act on the other's.
    EXPECT_NE(copy->GetEngineCamera(), second->GetEngineCamera());
    EXPECT_FALSE(copy->IsActiveListener());

    second->Teardown();
    EXPECT_EQ(Camera::GetActiveListener(), nullptr);
    // Hands the role to the copy, so that a repeated teardown of the second camera that cleared it
    // again would be noticed.
    copy->MakeActiveListener();
    second->Teardown(); // a second teardown changes nothing
    EXPECT_EQ(Camera::GetActiveListener(), copy.Get());
    copy = nullptr; // destruction tears down too
    EXPECT_EQ(Camera::GetActiveListener(), nullptr);
}

// The engine camera is the only child of the object's node, and SetFOV must pass the new angle on
// to it as well as keep it in the object.
TEST(CameraTest, EngineCameraHangsUnderTheObjectNodeAndFollowsTheFieldOfView)
{
    Core::SmartPtr<Camera> camera(CORE_NEW Camera(45.0f));
    ASSERT_EQ(camera->GetNode()->GetChildCount(), 1u);
    EXPECT_EQ(camera->GetNode()->GetChild(0).Get(), camera->GetEngineCamera());
    camera->SetFOV(30.0f);
    EXPECT_EQ(camera->GetEngineCamera()->GetFOV(), 30.0f);
    camera = nullptr;
}

} // namespace
