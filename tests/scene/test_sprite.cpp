/*
 * Checks how sprites step through their animations, what they submit for drawing, and what
 * survives being written to memory and read back. The playback tests need no scene: they build
 * sprites with Animation and MakeSprite and push time through AdvanceAnimation, often by way of
 * Play. The drawing tests hang sprites under placed groups and inspect the items left in the
 * render queue, or the draws logged by a recording renderer, instead of pixels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DrawableSupport.h"
#include "SceneTestSupport.h"
#include "core/Core_File.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_Sprite.h"

using Core::SmartPtr;
using DrawableTest::SizedTexture;
using Engine::Sprite;
using Engine::SpriteAnimation;
using Engine::SpriteFrame;

namespace {

// Builds an animation of 32 x 16 cells in which frame i is column i of row 0, all with the same
// delay. Zero frames gives an empty animation, which several tests rely on.
SmartPtr<SpriteAnimation> Animation(int frames, float delay = 0.1f, const char* name = "",
                                    SmartPtr<Renderer::ITexture> texture = nullptr)
{
    // Every call without a texture gets its own sheet, so two animations share one only when the
    // caller passes it in.
    if (!texture)
        texture = CORE_NEW SizedTexture(256, 64);
    std::vector<SpriteFrame> list;
    for (int i = 0; i < frames; ++i)
        list.push_back({i, 0, delay});
    SmartPtr<SpriteAnimation> a(CORE_NEW SpriteAnimation(texture, 32, 16, list));
    a->SetName(name);
    return a;
}

SmartPtr<Sprite> MakeSprite(Sprite::AnimationList animations) { return SmartPtr<Sprite>(CORE_NEW Sprite(animations)); }

// Frame indices shown over `steps` calls of AdvanceAnimation, each long enough for one frame.
std::vector<uint32_t> Play(Sprite& s, int steps)
{
    // The index is noted before each step: the first entry is the frame playback started on, and
    // the effect of the last step is not in the list. A step of 0.15 passes the default delay of
    // 0.1 once, and the excess is dropped, so it never adds up to an extra frame.
    std::vector<uint32_t> shown;
    for (int i = 0; i < steps; ++i) {
        shown.push_back(s.GetCurrentFrameIndex());
        s.AdvanceAnimation(0.15f);
    }
    return shown;
}

} // namespace

TEST(SpriteAnimationPlayback, FramesAdvanceOnlyPastTheirDelay)
{
    // 0.5 and 0.25 are exact in binary, so two quarters add up to precisely the delay and the
    // boundary itself is tested, not rounding.
    SmartPtr<Sprite> s = MakeSprite({Animation(4, 0.5f)});
    s->Play(true);
    s->AdvanceAnimation(0.25f);
    s->AdvanceAnimation(0.25f); // exactly the delay: stays
    EXPECT_EQ(s->GetCurrentFrameIndex(), 0u);
    s->AdvanceAnimation(0.001f);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 1u);
    EXPECT_EQ(s->GetFrameTime(), 0.0f);
    // Time enough for three frames moves one, and the excess is dropped.
    s->AdvanceAnimation(10.0f);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 2u);
    EXPECT_EQ(s->GetFrameTime(), 0.0f);

    // Zero and negative speeds both hold the frame; a negative one does not play backwards.
    for (float speed : {0.0f, -1.0f}) {
        s->SetAnimationSpeed(speed);
        for (int i = 0; i < 10; ++i)
            s->AdvanceAnimation(1.0f);
        EXPECT_EQ(s->GetCurrentFrameIndex(), 2u) << speed;
    }
}

TEST(SpriteAnimationPlayback, NonLoopingStopsOnItsLastFrameAndRestartsFromTheFirst)
{
    SmartPtr<Sprite> s = MakeSprite({Animation(3)});
    s->SetLoop(false);
    s->Play(true);
    // The first two steps move to frames 1 and 2; the remaining ones leave the last frame showing,
    // and by the fifth playback has ended.
    EXPECT_EQ(Play(*s, 5), (std::vector<uint32_t>{0, 1, 2, 2, 2}));
    EXPECT_TRUE(s->IsEndOfAnimation());
    EXPECT_FALSE(s->IsPlaying());
    // Once the end has been reached, Play(true) starts again from frame 0.
    s->Play(true);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 0u);
    EXPECT_TRUE(s->IsPlaying());

    // Paused after the end: playing resumes where it stands.
    Play(*s, 4);
    // Same position as before, at the end on frame 2, but the pause makes Play(true) keep the
    // frame instead of rewinding.
    s->Pause();
    s->Play(true);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 2u);

    // Play(false) is a full stop: it rewinds and clears the playing and paused flags alike.
    s->Play(false);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 0u);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FALSE(s->IsPaused());
}

TEST(SpriteAnimationPlayback, LoopRanges)
{
    SmartPtr<SpriteAnimation> a = Animation(6);
    // Both bounds are inclusive. Frames 0 and 1 play once as a lead-in, then 2, 3, 4 repeat, and
    // frame 5 is never shown.
    a->SetLoopStartingFrame(2);
    a->SetLoopEndingFrame(4);
    SmartPtr<Sprite> s = MakeSprite({a});
    s->Play(true);
    EXPECT_EQ(Play(*s, 9), (std::vector<uint32_t>{0, 1, 2, 3, 4, 2, 3, 4, 2}));

    // Ranges that reach past the frames keep playback on the frames there are.
    struct Case {
        // With three frames, an end of 10 acts as 2 and a start of -5 as 0. A start of 7 leaves
        // playback resting on the last frame, and an end of -3, before the start, leaves it
        // resting on the start frame 1.
        int start, end;
        std::vector<uint32_t> shown;
    } cases[] = {
        {0, 10, {0, 1, 2, 0, 1, 2, 0}},
        {-5, 1, {0, 1, 0, 1, 0, 1, 0}},
        {7, 2, {0, 1, 2, 2, 2, 2, 2}},
        {1, -3, {0, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        // The loop bounds belong to the animation, not the sprite, so each case needs a new one.
        SmartPtr<SpriteAnimation> b = Animation(3);
        b->SetLoopStartingFrame(c.start);
        b->SetLoopEndingFrame(c.end);
        SmartPtr<Sprite> t = MakeSprite({b});
        t->Play(true);
        EXPECT_EQ(Play(*t, 7), c.shown);
    }
}

TEST(SpriteAnimationPlayback, ChoosingAnimations)
{
    SmartPtr<Sprite> s = MakeSprite({Animation(3, 0.1f, "walk"), Animation(2, 0.1f, "jump"), Animation(0, 0.1f, "none")});
    s->Play(true);
    // Two steps from frame 0 leave the sprite on frame 2, a position that shows whether a later
    // choice rewinds.
    Play(*s, 2);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 2u);
    s->SetCurrentAnimationIndex(0, false); // already current: no rewind
    EXPECT_EQ(s->GetCurrentFrameIndex(), 2u);
    s->SetCurrentAnimationIndex(0, true);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 0u);

    EXPECT_EQ(s->FindAnimation("jump"), 1u);
    s->SetCurrentAnimationName("jump", false);
    EXPECT_EQ(s->GetCurrentAnimationName(), "jump");
    // An unknown name selects animation 0 even though "jump" was current; it does not leave the
    // choice alone.
    s->SetCurrentAnimationName("missing", false);
    EXPECT_EQ(s->GetCurrentAnimationIndex(), 0u);
    s->SetCurrentAnimationIndex(7, true); // ignored
    EXPECT_EQ(s->GetCurrentAnimationIndex(), 0u);

    s->SetCurrentFrameIndex(3, true); // past the end: ignored
    EXPECT_EQ(s->GetCurrentFrameIndex(), 0u);
    // The last frame is that of the current animation, "walk", whose three frames end at index 2.
    s->GoToLastFrame(false);
    EXPECT_EQ(s->GetCurrentFrameIndex(), 2u);
    EXPECT_TRUE(s->IsPlaying()); // flags untouched by the choice
}

// Gives the drawing tests a suite name of their own; the scene, renderer, queue and the Place and
// Submitted helpers come from the fixture.
class SpriteDrawing : public DrawableTest::SceneFixture {};

TEST_F(SpriteDrawing, SubmitsTheCellAsAQuadScaledToItsSizeWithTheCellsTextureMatrix)
{
    SmartPtr<Renderer::ITexture> sheet(CORE_NEW SizedTexture(256, 64));
    // The second frame's column, 300, does not fit in one byte; it is used further down to check
    // that columns are not cut short.
    SmartPtr<SpriteAnimation> a(CORE_NEW SpriteAnimation(sheet, 32, 16, {{3, 2, 0.1f}, {300, 1, 0.1f}}));
    SmartPtr<Sprite> s = MakeSprite({a});
    s->SetColor(Math::Color(0.25f, 0.5f, 0.75f, 0.1f)); // the colour's alpha is not drawn
    s->SetOpacity(0.6f);
    Place(Math::Matrix4x4::Translation(100, 50, -3))->AddChild(s);
    // Rendering the node directly, without a viewport, leaves its item in the queue for Submitted
    // to return.
    s->Render();

    std::vector<Engine::RenderItem> items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    const Engine::RenderItem& item = items[0];
    EXPECT_TRUE(item.quad);
    EXPECT_FALSE(item.overlay);
    EXPECT_EQ(item.texture.Get(), sheet.Get());
    EXPECT_EQ(item.colour.r, 0.25f);
    EXPECT_EQ(item.colour.b, 0.75f);
    // The opacity arrives unchanged: multiplied by the colour's alpha it would be 0.06.
    EXPECT_EQ(item.colour.a, 0.6f);
    SceneTest::ExpectMatrixNear(item.worldMatrix,
                                Math::Matrix4x4::Translation(100, 50, -3) * Math::Matrix4x4::Scale(32, 16, 1));
    // Cells of 32 x 16 texels on a 256 x 64 sheet: (u, v) -> (0.125 (u + 3), 0.25 (v + 2)).
    SceneTest::ExpectMatrixNear(item.textureMatrix, Math::Matrix4x4::Translation(0.375f, 0.5f, 0) *
                                                        Math::Matrix4x4::Scale(0.125f, 0.25f, 1));

    // Columns and rows count in full, past 255 too.
    s->SetCurrentFrameIndex(1, true);
    // Element 12 is the translation in u: 300 * 0.125 = 37.5. A column cut to eight bits would be
    // 44 and give 5.5.
    EXPECT_NEAR(s->GetFrameTextureMatrix()[12], 300 * 0.125f, 1e-4f);

    // Flips mirror the quad through the parent's origin; the texture matrix stays.
    const Math::Matrix4x4 cell = s->GetFrameTextureMatrix();
    s->SetFlipHorizontal(true);
    s->SetFlipVertical(true);
    // The item from the first Render is still queued and would make the count below two.
    queue->Clear();
    s->Render();
    items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    // Elements 0 and 5 are the x and y scales. The flips negate the cell's 32 and 16, and the
    // parent's translation plays no part in them.
    EXPECT_EQ(items[0].worldMatrix[0], -32.0f);
    EXPECT_EQ(items[0].worldMatrix[5], -16.0f);
    SceneTest::ExpectMatrixNear(items[0].textureMatrix, cell);
}

TEST_F(SpriteDrawing, SpritesWithNothingToShowSubmitNothing)
{
    SmartPtr<Engine::TransformationGroup> group = Place(Math::Matrix4x4());
    SmartPtr<SpriteAnimation> noTexture(CORE_NEW SpriteAnimation(nullptr, 8, 8, {{0, 0, 1}}));
    SmartPtr<SpriteAnimation> twoFrames = Animation(2);
    SmartPtr<Sprite> cases[] = {
        SmartPtr<Sprite>(CORE_NEW Sprite()),         // the class factory's: no animations
        MakeSprite({}),                              // built without animations
        MakeSprite({Animation(0)}),                  // an empty animation
        MakeSprite({noTexture}),                     // an animation without texture
        MakeSprite({twoFrames, Animation(0)}),       // switched to an empty animation below
    };
    // The frame has to be chosen while the two-frame animation is current, because an index past
    // the current animation's frames is ignored.
    cases[4]->SetCurrentFrameIndex(1, true);
    cases[4]->SetCurrentAnimationIndex(1, true); // frame 1 of an animation with none
    for (SmartPtr<Sprite>& s : cases) {
        group->AddChild(s);
        // Every call here needs a current frame or animation to work on, and each must cope with
        // having none. The results are dropped, since getting through the calls is part of the
        // test.
        s->Play(true);
        s->Update(1.0f);
        s->GoToLastFrame(true);
        (void)s->GetCurrentFrame();
        (void)s->GetFrameTextureMatrix();
        Math::BoundingBox box;
        s->GetWorldBoundingBox(box);
        s->Render();
    }
    // The queue is not cleared between sprites, so one check covers them all: a single item from
    // any of them fails it.
    EXPECT_TRUE(Submitted().empty());

    // A hidden sprite draws nothing either.
    SmartPtr<Sprite> hidden = MakeSprite({Animation(1)});
    // This one has a frame and a texture, so being hidden is the only reason for it to submit
    // nothing.
    group->AddChild(hidden);
    hidden->SetVisible(false, false);
    hidden->Render();
    EXPECT_TRUE(Submitted().empty());
}

TEST_F(SpriteDrawing, CulledOutsideTheViewUnlessOnTheHud)
{
    // The camera 500 units up the z axis, looking down it at the origin.
    SmartPtr<Engine::Camera> camera(CORE_NEW Engine::Camera(45, 1, 10000));
    Place(Math::Matrix4x4::Translation(0, 0, 500))->AddChild(camera);
    SmartPtr<Sprite> inside = MakeSprite({Animation(1)});
    SmartPtr<Sprite> outside = MakeSprite({Animation(1)});
    SmartPtr<Sprite> hud = MakeSprite({Animation(1)});
    // The HUD sprite is placed exactly where the culled one is, so this flag alone accounts for
    // the different outcome.
    hud->SetHUDObject(true);
    Place(Math::Matrix4x4())->AddChild(inside);
    Place(Math::Matrix4x4::Translation(5000, 0, 0))->AddChild(outside);
    Place(Math::Matrix4x4::Translation(5000, 0, 0))->AddChild(hud);
    SmartPtr<Engine::Viewport> viewport(CORE_NEW Engine::Viewport(0, 0, 400, 300));
    scene->UpdateScene(0);
    // Emptied after the update, so that only draws made by RenderViewport are counted.
    renderer->ClearLog();
    scene->RenderViewport(camera, viewport);

    int quads = 0;
    // The sprites are the only nodes here with a texture, so each textured draw stands for one
    // sprite.
    for (const SceneTest::DrawCall& d : renderer->draws)
        quads += d.texture != nullptr;
    EXPECT_EQ(quads, 2); // the sprite in view and the HUD sprite

    Math::BoundingBox box;
    outside->GetWorldBoundingBox(box);
    // The box is available for a culled sprite too. It reaches half the cell's width of 32 either
    // side of x = 5000; corner 0 is on the +x side and corner 6 on the -x side.
    EXPECT_NEAR(box.corners[0].x, 5016, 1e-3f);
    EXPECT_NEAR(box.corners[6].x, 4984, 1e-3f);
}

TEST_F(SpriteDrawing, SavedAndLoadedWithSharedAnimationsAndClampedIndices)
{
    SmartPtr<SpriteAnimation> shared = Animation(3, 0.2f, "walk");
    shared->SetLoopStartingFrame(1);
    SmartPtr<Engine::Group> group(CORE_NEW Engine::Group());
    SmartPtr<Sprite> a = MakeSprite({shared, Animation(2, 0.1f, "jump")});
    SmartPtr<Sprite> b = MakeSprite({shared});
    group->AddChild(a);
    group->AddChild(b);
    // The animation is chosen before the frame because choosing it with true rewinds to frame 0,
    // which would lose the 2 expected after loading.
    a->SetCurrentAnimationIndex(0, true);
    a->SetCurrentFrameIndex(2, true);
    a->SetOpacity(0.5f);
    a->SetFlipVertical(true);
    a->SetAnimationSpeed(2.0f);
    a->Play(true);

    Core::MemoryFile out;
    out.WriteObject(group.Get());
    Core::MemoryFile in(out.GetData(), out.GetSize());
    SmartPtr<Engine::Group> loaded(in.ReadObjectAs<Engine::Group>());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetChildCount(), 2u);
    auto* la = dynamic_cast<Sprite*>(loaded->GetChild(0).Get());
    auto* lb = dynamic_cast<Sprite*>(loaded->GetChild(1).Get());
    ASSERT_TRUE(la && lb);
    ASSERT_EQ(la->GetAnimationsCount(), 2u);
    // Compares pointers, not contents: an animation used by two sprites must come back as one
    // object shared by both.
    EXPECT_EQ(la->GetAnimation(0).Get(), lb->GetAnimation(0).Get());
    EXPECT_EQ(la->GetAnimation(0)->GetName(), "walk");
    EXPECT_EQ(la->GetAnimation(0)->GetLoopStartingFrame(), 1);
    EXPECT_EQ(la->GetAnimation(0)->GetFrame(2).column, 2);
    EXPECT_EQ(la->GetAnimation(1)->GetFramesCount(), 2u);
    EXPECT_EQ(la->GetCurrentFrameIndex(), 2u);
    EXPECT_EQ(la->GetOpacity(), 0.5f);
    EXPECT_EQ(la->GetAnimationSpeed(), 2.0f);
    EXPECT_TRUE(la->GetFlipVertical());
    EXPECT_TRUE(la->IsPlaying());
    // The texture's bare file name comes back (from the animation folder).
    EXPECT_TRUE(la->GetAnimation(0)->GetTexture()->GetFileName().EndsWith("sheet.png"));

    // Stored indices past the lists are clamped: the sprite still plays and never reads past them.
    // (A sprite without parent: a parent would be stored with it.)
    SmartPtr<Sprite> solo = MakeSprite({shared, Animation(2, 0.1f, "jump")});
    Core::MemoryFile single;
    single.WriteObject(solo.Get());
    std::vector<uint8_t> bytes(single.GetData(), single.GetData() + single.GetSize());
    // currentFrame and currentAnimation are the two u32 before the six flag bytes at the end.
    const std::size_t at = bytes.size() - 6 - 8;
    // The two indices take up bytes size - 14 to size - 7. Each becomes 0xEEEEEEEE, far past
    // either list, while the six flag bytes stay as written.
    for (std::size_t i = 0; i < 8; ++i)
        bytes[at + i] = 0xEE;
    Core::MemoryFile damaged(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SmartPtr<Sprite> clamped(damaged.ReadObjectAs<Sprite>());
    ASSERT_TRUE(clamped);
    // Two animations make 1 the last valid index. The frame is then limited by that animation,
    // "jump" with two frames, so it ends at 1 and not at the 2 that "walk" would allow.
    EXPECT_EQ(clamped->GetCurrentAnimationIndex(), 1u);
    EXPECT_EQ(clamped->GetCurrentFrameIndex(), 1u);
    // A step longer than the frame's delay must also keep the index within the two frames.
    clamped->AdvanceAnimation(1.0f);
    EXPECT_LT(clamped->GetCurrentFrameIndex(), 2u);
}
