// The framework's drawable objects: circles, lines, texts, sprite animations and sprites, with
// their copies, saved records and network records, and the sprite's collision display.
#include <gtest/gtest.h>

#include "ObjectsTestSupport.h"
#include "collision/Collision_Engine.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Circle.h"
#include "framework/Plaxen_Line.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Text.h"
#include "framework/Plaxen_Viewport.h"

using namespace ObjectsTest;
using Core::SmartPtr;

namespace {

// Saves an object as a stream object and reads it back as a fresh one.
template <class T>
SmartPtr<T> RoundTrip(T* object)
{
    Core::MemoryFile out;
    out.WriteObject(object);
    Core::MemoryFile in(out.GetData(), out.GetSize());
    // The checks below do not stop the test, so callers assert the returned pointer before they
    // use it.
    SmartPtr<T> loaded(in.ReadObjectAs<T>());
    EXPECT_FALSE(in.HasError());
    // Nothing may be left over: loading has to read exactly as much as saving wrote, or whatever
    // follows in a larger file would be read from the wrong place.
    EXPECT_EQ(in.GetRemaining(), 0u);
    return loaded;
}

// Gives the tests a game whose level has a layer, a camera and a viewport. Objects that a test
// keeps to itself are held in a SmartPtr, while those that need frames or a lookup by name are
// handed to the layer as plain pointers.
class ObjectsTestF : public GameFixture {
protected:
    // One layer with a camera and a viewport over it; objects are added by the tests.
    void SetUp() override
    {
        StartGame([this](uint32_t) {
            auto* level = CORE_NEW Plaxen::Level();
            layer = CORE_NEW Plaxen::Layer(0.0f);
            level->AddLayer(layer);
            camera = CORE_NEW Plaxen::Camera(45.0f);
            camera->SetPosition(0.0f, 0.0f);
            layer->AddGameObject(camera);
            viewport = CORE_NEW Plaxen::Viewport(0, 0, 64, 48);
            viewport->SetCamera(camera);
            level->AddViewport(viewport);
            return level;
        });
        // From here on the layer, camera and viewport pointers are set; tests use them without a
        // check.
        game->Frame();
    }

    // All animations are cut from the same sheet, where two columns give frames 32 wide. The one
    // delay holds for each frame.
    SmartPtr<Plaxen::SpriteAnimation> Animation(int columns, int frames, float delay = 0.5f)
    {
        return SmartPtr<Plaxen::SpriteAnimation>(
            CORE_NEW Plaxen::SpriteAnimation(ProgramFolder::SheetPath().ToStd(), columns, 1, frames, delay));
    }

    // Filled in by the level callback; the fixture does not delete these.
    Plaxen::Layer* layer = nullptr;
    Plaxen::Camera* camera = nullptr;
    Plaxen::Viewport* viewport = nullptr;
};

TEST_F(ObjectsTestF, CircleDrawsItsOutlineAndKeepsItsRadiusThroughASave)
{
    SmartPtr<Plaxen::Circle> circle(CORE_NEW Plaxen::Circle(10.0f));
    ASSERT_NE(circle->GetEngineCircle(), nullptr);
    EXPECT_EQ(circle->GetEngineCircle()->GetPoints().size(), 2u * 73u);
    // The x of point 1 equals the radius, which makes it a handy probe for the radius the outline
    // was built with.
    EXPECT_NEAR(circle->GetEngineCircle()->GetPoints()[1].x, 10.0f, 1e-4f);
    circle->SetRadius(20.0f);
    // A new radius replaces the points. If they were added to the old ones, the count would be 292
    // instead of 146.
    EXPECT_EQ(circle->GetEngineCircle()->GetPoints().size(), 2u * 73u);
    EXPECT_NEAR(circle->GetEngineCircle()->GetPoints()[1].x, 20.0f, 1e-4f);

    // Visibility, colour and opacity are changed before saving because they reach the loaded
    // outline at different times: visibility at once, the other two with PostUpdate.
    circle->SetVisible(false);
    circle->SetModulationColor(Math::Color(1, 0, 0, 1));
    circle->SetOpacity(0.25f);
    SmartPtr<Plaxen::Circle> loaded = RoundTrip(circle.Get());
    ASSERT_TRUE(loaded);
    EXPECT_FLOAT_EQ(loaded->GetRadius(), 20.0f);
    EXPECT_EQ(loaded->GetEngineCircle()->GetPoints().size(), 2u * 73u);
    EXPECT_FALSE(loaded->GetEngineCircle()->GetVisible()) << "the new outline takes the saved visibility";
    // Colour and opacity reach the outline with the next drawing-state update.
    EXPECT_FLOAT_EQ(loaded->GetEngineCircle()->GetOpacity(), 1.0f);
    loaded->PostUpdate(0.0f);
    EXPECT_FLOAT_EQ(loaded->GetEngineCircle()->GetOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(loaded->GetEngineCircle()->GetColor().g, 0.0f);

    SmartPtr<Plaxen::Circle> copy(static_cast<Plaxen::Circle*>(circle->Clone()));
    // The copy needs an outline of its own, or changing the copy's radius would also change the
    // original's picture.
    EXPECT_NE(copy->GetEngineCircle(), circle->GetEngineCircle());
    EXPECT_FLOAT_EQ(copy->GetRadius(), 20.0f);
}

TEST_F(ObjectsTestF, LineKeepsItsPointsThroughSettersCopiesAndSaves)
{
    SmartPtr<Plaxen::Line> line(CORE_NEW Plaxen::Line(Math::Point2D(1, 2), Math::Point2D(3, 4)));
    EXPECT_EQ(line->GetPointA(), Math::Point2D(1, 2));
    EXPECT_EQ(line->GetPointB(), Math::Point2D(3, 4));
    // Setting one end must leave the other where it was, although both belong to the same drawn
    // line.
    line->SetPointB(Math::Point2D(5, 6));
    EXPECT_EQ(line->GetPointA(), Math::Point2D(1, 2));
    EXPECT_EQ(line->GetPointB(), Math::Point2D(5, 6));

    SmartPtr<Plaxen::Line> loaded = RoundTrip(line.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetPointA(), Math::Point2D(1, 2));
    EXPECT_EQ(loaded->GetPointB(), Math::Point2D(5, 6));
    SmartPtr<Plaxen::Line> copy(static_cast<Plaxen::Line*>(line->Clone()));
    EXPECT_EQ(copy->GetPointB(), Math::Point2D(5, 6));
    // The points are equal but the drawn lines are separate, so moving the copy leaves the
    // original in place.
    EXPECT_NE(copy->GetEngineLines(), line->GetEngineLines());
}

TEST_F(ObjectsTestF, TextSavesOnlyTheFontNameAndFindsItBelowTheGameFolder)
{
    const std::string fontPath = (Plaxen::Game::GetDirectory() + "\\Resources\\Fonts\\DefaultFont\\DefaultFont").ToStd();
    // The path lies outside the game folder on purpose. Of it only the name DefaultFont survives
    // the save, and loading builds the path below the game's Resources\Fonts folder from that
    // name.
    SmartPtr<Plaxen::Text> text(CORE_NEW Plaxen::Text("Score 12", "C:\\Elsewhere\\Fonts\\DefaultFont\\DefaultFont"));
    text->SetHUDObject(true);
    SmartPtr<Plaxen::Text> loaded = RoundTrip(text.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetText(), "Score 12");
    EXPECT_TRUE(loaded->IsHUDObject());
    ASSERT_TRUE(loaded->GetEngineText()->GetFont());
    EXPECT_EQ(loaded->GetEngineText()->GetFont()->GetPath().ToStd(), fontPath);

    // Texts of one path share one font; a copy keeps the font and the string.
    SmartPtr<Plaxen::Text> other(CORE_NEW Plaxen::Text("x", fontPath));
    // The pointers are compared, not the paths: both texts must hold the very same font object.
    EXPECT_EQ(other->GetEngineText()->GetFont().Get(), loaded->GetEngineText()->GetFont().Get());
    SmartPtr<Plaxen::Text> copy(static_cast<Plaxen::Text*>(loaded->Clone()));
    EXPECT_EQ(copy->GetText(), "Score 12");
    EXPECT_EQ(copy->GetEngineText()->GetFont().Get(), loaded->GetEngineText()->GetFont().Get());
}

TEST(TextFontNames, OnlyBareNamesBecomeFontPaths)
{
    EXPECT_NE(Plaxen::Text::FontPathOf("MenuFonts"), "");
    // Refused are the empty name, the parent folder, names with either kind of slash and names
    // with a drive colon. What is left is a single folder name, so the built path stays inside the
    // fonts folder.
    for (const char* name : {"", "..", "..\\Secret", "a/b", "Fonts\\x", "C:x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Plaxen::Text::FontPathOf(name), "") << "refused names give the default font";
    }
}

TEST_F(ObjectsTestF, TextNetworkRecordsCarryTheStringAndTheHudFlag)
{
    SmartPtr<Plaxen::Text> text(CORE_NEW Plaxen::Text("host", ""));
    text->SetHUDObject(true);
    // The remote text starts empty and without the HUD flag, so whatever it shows later must have
    // come from a record.
    SmartPtr<Plaxen::Text> remote(CORE_NEW Plaxen::Text("", ""));
    Core::MemoryFile creation;
    text->NetworkSave(creation);
    Core::MemoryFile creationIn(creation.GetData(), creation.GetSize());
    remote->NetworkLoad(creationIn);
    EXPECT_EQ(remote->GetText(), "host");
    EXPECT_FALSE(remote->IsHUDObject()) << "the creation record has no HUD flag";

    // The string changes between the two records, so the tick has to carry it again and not rely
    // on the creation record.
    text->SetText("tick");
    Core::MemoryFile tick;
    text->NetworkSyncSend(tick);
    Core::MemoryFile tickIn(tick.GetData(), tick.GetSize());
    remote->NetworkSyncReceive(tickIn);
    EXPECT_EQ(remote->GetText(), "tick");
    EXPECT_TRUE(remote->IsHUDObject());
    EXPECT_EQ(tickIn.GetRemaining(), 0u);
}

TEST_F(ObjectsTestF, SpriteAnimationCutsTheSheetIntoCells)
{
    // The number of delays sets the number of frames. With two columns, frame i lies in column i %
    // 2 and row i / 2, so frame 2 starts the second row at column 0.
    const std::vector<float> delays{0.1f, 0.2f, 0.3f};
    Plaxen::SpriteAnimation animation(ProgramFolder::SheetPath().ToStd(), 2, 1, delays);
    EXPECT_EQ(animation.GetFrameWidth(), 32);
    EXPECT_EQ(animation.GetFrameHeight(), 32);
    EXPECT_EQ(animation.GetFramesCount(), 3);
    ASSERT_EQ(animation.GetFrames().size(), 3u);
    EXPECT_EQ(animation.GetFrames()[1].column, 1);
    EXPECT_EQ(animation.GetFrames()[2].column, 0);
    EXPECT_EQ(animation.GetFrames()[2].row, 1);
    EXPECT_FLOAT_EQ(animation.GetFrameDelay(2), 0.3f);
    animation.SetName("walk");
    EXPECT_EQ(animation.GetName(), "walk");
    EXPECT_EQ(animation.GetLoopEndingFrame(), 2) << "the engine animation loops over every frame";

    // Without an engine animation the getters read 0 and the stored name.
    Plaxen::SpriteAnimation empty;
    empty.SetName("none");
    EXPECT_EQ(empty.GetName(), "none");
    EXPECT_EQ(empty.GetFramesCount(), 0);
    EXPECT_EQ(empty.GetFrameWidth(), 0);
    EXPECT_FLOAT_EQ(empty.GetFrameDelay(0), 0.0f);
}

TEST_F(ObjectsTestF, SpriteForwardsOnlyChangesAndClampsTheSpeed)
{
    // The first animation has two frames and the second has one, so a mixed-up animation index
    // shows in the frame counts.
    SmartPtr<Plaxen::Sprite> sprite(CORE_NEW Plaxen::Sprite(Plaxen::Sprite::AnimationList{Animation(2, 2), Animation(2, 1)}));
    EXPECT_EQ(sprite->GetAnimationsCount(), 2);
    // A negative speed is raised to 0, so playback can stand still but not run backwards.
    sprite->SetAnimationSpeed(-2.0f);
    EXPECT_FLOAT_EQ(sprite->GetAnimationSpeed(), 0.0f);
    sprite->SetAnimationSpeed(1.5f);
    EXPECT_FLOAT_EQ(sprite->GetAnimationSpeed(), 1.5f);

    // Setting the frame that is current does nothing, not even with reset.
    sprite->Play();
    // The step is shorter than the frame delay of 0.5, even at speed 1.5, so frame 0 stays current
    // and only its time moves on.
    sprite->GetEngineSprite()->AdvanceAnimation(0.2f);
    const float frameTime = sprite->GetEngineSprite()->GetFrameTime();
    // With a time of 0 the check below would pass even if the frame had been reset.
    ASSERT_GT(frameTime, 0.0f);
    sprite->SetCurrentFrameIndex(0, true);
    EXPECT_FLOAT_EQ(sprite->GetEngineSprite()->GetFrameTime(), frameTime);
    sprite->SetCurrentFrameIndex(1, false);
    EXPECT_EQ(sprite->GetCurrentFrameIndex(), 1);
    // The animation index comes first, then the frame index.
    EXPECT_FLOAT_EQ(sprite->GetFrameDelay(0, 1), 0.5f);
    EXPECT_EQ(sprite->GetFramesCount(1), 1);
    EXPECT_EQ(sprite->GetFrameWidth(0), 32);
}

TEST_F(ObjectsTestF, SpriteLoadsPausedOrPlayingOnItsSavedAnimationAndFrame)
{
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        // Only animation 1 has a second frame. Frame 1 can therefore be restored only if loading
        // selects the animation before the frame.
        SmartPtr<Plaxen::Sprite> sprite(CORE_NEW Plaxen::Sprite(Plaxen::Sprite::AnimationList{Animation(2, 1), Animation(2, 2)}));
        sprite->SetCurrentAnimationIndex(1, true);
        sprite->SetCurrentFrameIndex(1, true);
        sprite->SetFlipVertical(true);
        sprite->SetLoop(false);
        // Play comes first in both rounds, so the paused round saves a sprite that was playing and
        // then halted, not one that never started.
        sprite->Play();
        if (paused)
            sprite->Pause();
        sprite->SetCollisionActorIndex(3);
        SmartPtr<Plaxen::Sprite> loaded = RoundTrip(sprite.Get());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->IsPaused(), paused);
        EXPECT_EQ(loaded->IsPlaying(), !paused);
        EXPECT_EQ(loaded->GetCurrentAnimationIndex(), 1);
        EXPECT_EQ(loaded->GetCurrentFrameIndex(), 1);
        EXPECT_TRUE(loaded->GetFlipVertical());
        EXPECT_FALSE(loaded->GetLoop());
        EXPECT_EQ(loaded->GetCollisionActorIndex(), 3);
        // An animation without its sheet would report a width of 0.
        EXPECT_EQ(loaded->GetFrameWidth(1), 32) << "the sheet is found again below the game folder";
    }
}

TEST_F(ObjectsTestF, SpriteNetworkTickShowsTheHostsFrameAndStopsPlayback)
{
    SmartPtr<Plaxen::Sprite> host(CORE_NEW Plaxen::Sprite(Plaxen::Sprite::AnimationList{Animation(2, 1), Animation(2, 2)}));
    host->SetCurrentAnimationIndex(1, true);
    host->SetCurrentFrameIndex(1, true);
    host->SetFlipHorizontal(true);
    // The clone brings the same animations, since the tick sends only indexes into them. The lines
    // below then move the remote away from the host's state, so that each expected value has to
    // come from the tick.
    SmartPtr<Plaxen::Sprite> remote(static_cast<Plaxen::Sprite*>(host->Clone()));
    remote->SetCurrentAnimationIndex(0, true);
    remote->SetFlipHorizontal(false);
    remote->Play();
    Core::MemoryFile tick;
    host->NetworkSyncSend(tick);
    Core::MemoryFile in(tick.GetData(), tick.GetSize());
    remote->NetworkSyncReceive(in);
    EXPECT_EQ(in.GetRemaining(), 0u);
    // A remote that kept playing would move on by its own clock and leave the frame the host sent.
    EXPECT_FALSE(remote->IsPlaying());
    EXPECT_EQ(remote->GetCurrentAnimationIndex(), 1);
    EXPECT_EQ(remote->GetCurrentFrameIndex(), 1);
    EXPECT_TRUE(remote->GetFlipHorizontal());
}

// A copy in a layer that takes another name from the host's records is found by that name, and
// by it only, and goes from the layer by it.
TEST_F(ObjectsTestF, NetworkRecordsRenameACopyThroughItsLayer)
{
    // The table holds functions rather than objects because each round needs two new ones, a host
    // that writes the record and a copy that reads it.
    struct Case {
        const char* what;
        std::function<Plaxen::GameObject*()> make;
    };
    const Case kinds[] = {
        {"game object", [] { return CORE_NEW Plaxen::GameObject(); }},
        {"sprite", [this] { return CORE_NEW Plaxen::Sprite(Animation(2, 2)); }},
        {"text", [] { return CORE_NEW Plaxen::Text("Hi", ""); }},
    };
    for (const Case& kind : kinds)
        for (const bool tick : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (tick ? ", state record" : ", creation record"));
            // The host is never put into the layer; if it were, the lookup of "renamed" could find
            // it instead of the copy.
            SmartPtr<Plaxen::GameObject> host(kind.make());
            host->SetName("renamed");
            Core::MemoryFile record;
            // Each kind of record has its own reader, so the choice made here must match the one
            // made when reading below.
            if (tick)
                host->NetworkSyncSend(record);
            else
                host->NetworkSave(record);
            Plaxen::GameObject* copy = kind.make();
            copy->SetName("copy");
            layer->AddGameObject(copy);
            // The layer must already hold the object under "copy" when the record arrives, or the
            // rename would not pass through the layer at all.
            game->Frame();

            Core::MemoryFile in(record.GetData(), record.GetSize());
            if (tick)
                copy->NetworkSyncReceive(in);
            else
                copy->NetworkLoad(in);
            EXPECT_EQ(copy->GetName(), "renamed");
            EXPECT_EQ(layer->GetGameObject("renamed"), copy);
            // The old name must stop working too; an entry left under it would still lead to the
            // object after its removal.
            EXPECT_EQ(layer->GetGameObject("copy"), nullptr);
            EXPECT_TRUE(layer->HoldsItsObjectsAsItKeepsThem());
            copy->Destroy();
            // Destroy takes effect during the next frame, so the lookup is made after it.
            game->Frame();
            EXPECT_EQ(layer->GetGameObject("renamed"), nullptr);
        }
}

TEST_F(ObjectsTestF, SpriteCopyHasItsOwnPictureAndNoDisplayObjects)
{
    SmartPtr<Plaxen::Sprite> sprite(CORE_NEW Plaxen::Sprite(Animation(2, 2)));
    sprite->SetCollisionActorIndex(0);
    // The display is switched on but no frame is run. The copy takes over the setting and the
    // colour, and its list of lines starts empty.
    sprite->SetVisibleCollisionData(true);
    sprite->SetCollisionDataColor(Math::Color(0, 1, 0, 1));
    SmartPtr<Plaxen::Sprite> copy(static_cast<Plaxen::Sprite*>(sprite->Clone()));
    EXPECT_NE(copy->GetEngineSprite(), sprite->GetEngineSprite());
    EXPECT_EQ(copy->GetCollisionActorIndex(), 0);
    EXPECT_TRUE(copy->GetVisibleCollisionData());
    EXPECT_FLOAT_EQ(copy->GetCollisionDataColor().g, 1.0f);
    EXPECT_TRUE(copy->GetCollisionLines().empty());
    // Copying does not put the copy into the original's layer; the caller has to add it.
    EXPECT_EQ(copy->GetLayer(), nullptr);
    EXPECT_NE(copy->GetID(), sprite->GetID());
}

TEST_F(ObjectsTestF, SpriteInViewportNeedsACameraAndAPlaceInItsView)
{
    auto* sprite = CORE_NEW Plaxen::Sprite(Animation(2, 1));
    sprite->SetPosition(0.0f, 0.0f);
    layer->AddGameObject(sprite);
    game->Frame();
    game->Frame();
    SmartPtr<Plaxen::Viewport> cameraless(CORE_NEW Plaxen::Viewport(0, 0, 64, 48));
    EXPECT_FALSE(sprite->IsInViewport(cameraless.Get()));
    EXPECT_FALSE(sprite->IsInViewport(static_cast<Plaxen::Viewport*>(nullptr)));
    // The level has one viewport, number 0, so 7 names none and must be answered with false.
    EXPECT_FALSE(sprite->IsInViewport(7));
    // The sprite starts at the camera's own place. Moving it back by 100 puts it in front of the
    // camera, where it can be seen.
    sprite->SetZOrder(-100.0f);
    sprite->UpdateTransform();
    game->Frame();
    EXPECT_TRUE(sprite->IsInViewport(viewport));
    EXPECT_TRUE(sprite->IsInViewport(0));
    // At a distance of 100 a 45 degree camera sees about 41 units up from the centre and, at 64 by
    // 48, about 55 to the side, so this place is far outside.
    sprite->SetPosition(100000.0f, 0.0f);
    game->Frame();
    EXPECT_FALSE(sprite->IsInViewport(viewport));
}

// A sprite with a collision object of three segments and one circle.
class SpriteDisplayTest : public ObjectsTestF {
protected:
    // The actor index decides only what is displayed, and -1 means no actor. The sprite gets its
    // collision object in either case, so a test can take away one condition without the other.
    Plaxen::Sprite* AddSprite(int actorIndex)
    {
        // The actor has to be in the game's assets before front() is called on them a few lines
        // below.
        game->AddCollisionAssets(MakeActor({{3, 1}}));
        auto* sprite = CORE_NEW Plaxen::Sprite(Animation(2, 1));
        sprite->SetPosition(100.0f, 50.0f);
        sprite->SetZOrder(2.0f);
        sprite->SetCollisionActorIndex(actorIndex);
        auto* object = CORE_NEW Collision2D::DynamicObject();
        object->AddCollisionData(game->GetCollisionAssets().front(), 0, 0);
        sprite->AddCollision(object, layer->GetCollisionId());
        layer->AddGameObject(sprite);
        return sprite;
    }

    // The display objects of the layer that are not the camera or the sprite.
    std::vector<Plaxen::GameObject*> DisplayObjects(Plaxen::Sprite* sprite) const
    {
        // Only the given sprite and the camera are left out; a second sprite in the layer would be
        // counted.
        std::list<Plaxen::GameObject*> all;
        layer->GetGameObjects(all);
        std::vector<Plaxen::GameObject*> shown;
        for (Plaxen::GameObject* object : all)
            if (object != sprite && object != camera)
                shown.push_back(object);
        return shown;
    }
};

TEST_F(SpriteDisplayTest, ShowsTheShapesOfTheLastPassAndMovesThemAfterwards)
{
    Plaxen::Sprite* sprite = AddSprite(0);
    sprite->SetVisibleCollisionData(true);
    game->Frame(); // started; the collision pass places the shapes
    EXPECT_TRUE(DisplayObjects(sprite).empty());
    // The display is built from shapes that a collision pass has already placed, so it cannot
    // appear before the second frame. The layer then needs a third frame to list the new objects.
    game->Frame(); // the sprite creates its display objects
    EXPECT_EQ(sprite->GetCollisionLinesCount(), 3);
    EXPECT_EQ(sprite->GetCollisionCirclesCount(), 1);
    ASSERT_EQ(sprite->GetCollisionLines().size(), 3u);
    ASSERT_EQ(sprite->GetCollisionCircles().size(), 1u);
    game->Frame(); // and the layer starts them
    const auto shown = DisplayObjects(sprite);
    // Three lines for the segments and one circle.
    ASSERT_EQ(shown.size(), 4u);
    // The sprite's z order is 2, and its display objects lie 0.1 above it so that they are not
    // hidden by the picture.
    for (Plaxen::GameObject* object : shown)
        EXPECT_FLOAT_EQ(object->GetZOrder(), 2.1f);
    const Math::Point2D before = sprite->GetCollisionLines()[0]->GetPointA();
    // The first segment starts at (-5, -5) in the actor, and the sprite at (100, 50) places that
    // at (95, 45).
    EXPECT_NEAR(before.x, 95.0f, 1e-3f);
    EXPECT_NEAR(before.y, 45.0f, 1e-3f);
    EXPECT_NEAR(sprite->GetCollisionCircles()[0]->GetPositionX(), 100.0f, 1e-3f);

    sprite->SetPosition(120.0f, 50.0f);
    // Two frames are needed again: the pass of the first one places the shapes at the new
    // position, and the second moves the lines there. The x of 95 then becomes 115, the 20 units
    // the sprite moved.
    game->Frame();
    game->Frame();
    EXPECT_EQ(DisplayObjects(sprite).size(), 4u) << "the same objects move";
    EXPECT_NEAR(sprite->GetCollisionLines()[0]->GetPointA().x, 115.0f, 1e-3f);

    sprite->SetVisibleCollisionData(false);
    // The sprite drops its lists and counts at once, while the layer lets go of the objects only
    // with the next frame.
    EXPECT_TRUE(sprite->GetCollisionLines().empty());
    EXPECT_EQ(sprite->GetCollisionLinesCount(), 0);
    EXPECT_EQ(sprite->GetCollisionCirclesCount(), 0);
    game->Frame();
    EXPECT_TRUE(DisplayObjects(sprite).empty());
    sprite->SetVisibleCollisionData(true);
    game->Frame();
    game->Frame();
    EXPECT_EQ(DisplayObjects(sprite).size(), 4u) << "fresh ones";
}

TEST_F(SpriteDisplayTest, DrawsTheBoundingRectangleEdgeByEdge)
{
    Plaxen::Sprite* sprite = AddSprite(0);
    // This is set before the first frame, so the rectangle is never placed at the position
    // AddSprite gave.
    sprite->SetPosition(10.0f, 0.0f);
    sprite->SetVisibleBoundingRectangle(true);
    game->Frame();
    game->Frame();
    // The actor's rectangle (top 10, left -10, right 10, bottom -10) placed at (10, 0).
    const float expected[4][4] = {{0, 10, 20, 10}, {20, 10, 20, -10}, {20, -10, 0, -10}, {0, -10, 0, 10}};
    // The edges run top, right, bottom, left, each starting where the one before ended. The sides
    // lie at 10 - 10 = 0 and 10 + 10 = 20, while top and bottom stay at 10 and -10 because y is 0.
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        Plaxen::Line* edge = sprite->GetBoundingRectangleEdge(e);
        ASSERT_NE(edge, nullptr);
        EXPECT_NEAR(edge->GetPointA().x, expected[e][0], 1e-3f);
        EXPECT_NEAR(edge->GetPointA().y, expected[e][1], 1e-3f);
        EXPECT_NEAR(edge->GetPointB().x, expected[e][2], 1e-3f);
        EXPECT_NEAR(edge->GetPointB().y, expected[e][3], 1e-3f);
    }
    sprite->SetVisibleBoundingRectangle(false);
    // The edges are gone as soon as the display is switched off, without another frame, so a
    // pointer to an edge must not be kept across this call.
    EXPECT_EQ(sprite->GetBoundingRectangleEdge(0), nullptr);
}

TEST_F(SpriteDisplayTest, NoActorOrNoCollisionObjectShowsNothing)
{
    // This sprite has a collision object but no actor, and the bare one below has an actor index
    // but no collision object. Either gap alone must keep the display empty.
    Plaxen::Sprite* sprite = AddSprite(-1);
    sprite->SetVisibleCollisionData(true);
    sprite->SetVisibleBoundingRectangle(true);
    auto* bare = CORE_NEW Plaxen::Sprite(Animation(2, 1));
    bare->SetCollisionActorIndex(0);
    bare->SetVisibleCollisionData(true);
    layer->AddGameObject(bare);
    // Three frames are what a complete display needs to reach the layer's list, so an empty result
    // here is not just an early look.
    for (int i = 0; i < 3; ++i)
        game->Frame();
    EXPECT_EQ(DisplayObjects(sprite).size(), 1u) << "only the bare sprite itself";
    EXPECT_EQ(sprite->GetBoundingRectangleEdge(0), nullptr);
    EXPECT_EQ(bare->GetCollisionLinesCount(), 0);
}

} // namespace
