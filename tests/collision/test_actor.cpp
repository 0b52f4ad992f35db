/*
 * Checks how frames build the mirrored variants of their rectangles and shapes, and that a whole
 * actor survives being saved and loaded. The variants are computed when a shape or rectangle is
 * added, under control of the last argument, and from then on are plain stored data. The record
 * test relies on this: it loads the variants back, then saves the loaded actor again and compares
 * the two records byte by byte.
 */
#include <gtest/gtest.h>

#include "CollisionTestSupport.h"
#include "collision/Collision_DynamicObject.h"

using namespace Collision2D;
using CollisionTest::ActorPtr;
using CollisionTest::Bytes;
using CollisionTest::Ends;

TEST(CollisionActor, BoundingRectangleVariants)
{
    CollisionFrame frame;
    // Symmetric about the origin, so each mirror image equals the original.
    frame.SetBoundingRectangle(VekRect(22, -22, 22, -22), true);
    EXPECT_EQ(frame.boundingRectangleHVFlip, VekRect(22, -22, 22, -22));
    EXPECT_EQ(frame.boundingRectangleVFlip, VekRect(22, -22, 22, -22));
    // The arguments are top, left, right and bottom. A horizontal mirror negates left and right
    // and swaps them, so 2 and 6 become -6 and -2; a vertical one does the same to top and bottom,
    // so 10 and -4 become 4 and -10.
    frame.SetBoundingRectangle(VekRect(10, 2, 6, -4), true);
    EXPECT_EQ(frame.boundingRectangleHVFlip, VekRect(4, -6, -2, -10));
    EXPECT_EQ(frame.boundingRectangleHFlip, VekRect(10, -6, -2, -4));
    EXPECT_EQ(frame.boundingRectangleVFlip, VekRect(4, 2, 6, -10));
    // With false the variants hold the rectangle as given, replacing the mirrored ones left by the
    // call before.
    frame.SetBoundingRectangle(VekRect(10, 2, 6, -4), false);
    EXPECT_EQ(frame.boundingRectangleHVFlip, VekRect(10, 2, 6, -4));
    EXPECT_EQ(frame.boundingRectangleHFlip, VekRect(10, 2, 6, -4));
}

TEST(CollisionActor, ShapeVariantsAreMirroredAboutTheOrigin)
{
    CollisionFrame frame;
    frame.AddCollisionData(Math::Point2D(1, 2), Math::Point2D(3, 5), 11, true);
    frame.AddCollisionData(Math::Point2D(4, -1), 21.0f, 12, true);
    frame.AddCollisionData(Math::Point2D(6, 7), true);
    frame.AddCollisionData(Math::Point2D(1, 1), Math::Point2D(2, 2), 13, false);
    // Mirroring a segment also swaps its ends: (1, 2) to (3, 5) flipped horizontally runs from
    // (-3, 5) to (-1, 2).
    const DynamicCollisionLineSegment& s = *frame.lineSegments[0];
    EXPECT_EQ(Ends(*s.lineSegmentHVFlip), Ends(Math::LineSegment2D({-3, -5}, {-1, -2})));
    EXPECT_EQ(Ends(*s.lineSegmentHFlip), Ends(Math::LineSegment2D({-3, 5}, {-1, 2})));
    EXPECT_EQ(Ends(*s.lineSegmentVFlip), Ends(Math::LineSegment2D({3, -5}, {1, -2})));
    EXPECT_EQ(s.GetUserId(), 11);
    const DynamicCollisionCircle& c = *frame.circles[0];
    EXPECT_EQ(c.circleHVFlip->center, Math::Point2D(-4, 1));
    EXPECT_EQ(c.circleHFlip->center, Math::Point2D(-4, -1));
    EXPECT_EQ(c.circleVFlip->center, Math::Point2D(4, 1));
    EXPECT_EQ(c.circleVFlip->radius, 21.0f);
    EXPECT_EQ(*frame.hotSpots[0]->hotSpotHFlip, Math::Point2D(-6, 7));
    EXPECT_EQ(Ends(*frame.lineSegments[1]->lineSegmentHVFlip), Ends(Math::LineSegment2D({1, 1}, {2, 2})));

    // A copied shape owns geometry of its own.
    DynamicCollisionCircle* copy = c.Clone();
    EXPECT_NE(copy->circleNoFlip, c.circleNoFlip);
    EXPECT_EQ(copy->circleNoFlip->center, c.circleNoFlip->center);
    delete copy;
}

TEST(CollisionActor, RecordRoundTrip)
{
    auto* actor = CORE_NEW CollisionActor();
    // Owned from the start, since a failing ASSERT returns from the test and would otherwise leak
    // the actor.
    ActorPtr owner(actor);
    for (int a = 0; a < 2; ++a) {
        auto* animation = CORE_NEW CollisionAnimation();
        for (int f = 0; f < (a == 0 ? 3 : 1); ++f) {
            auto* frame = CORE_NEW CollisionFrame();
            // Frame 1 is left unmirrored. Its horizontal variant is checked after loading as (6,
            // -1, 2, -3); a variant rebuilt by mirroring would be (6, -2, 1, -3).
            frame->SetBoundingRectangle(VekRect(5.0f + f, -1, 2, -3), f != 1);
            if (a == 0 && f == 2) {
                frame->AddCollisionData(Math::Point2D(0, 0), Math::Point2D(1, 0), 7, true);
                frame->AddCollisionData(Math::Point2D(0, 1), Math::Point2D(1, 1), 8, false);
                frame->AddCollisionData(Math::Point2D(3, 3), 2.0f, 9, true);
                frame->AddCollisionData(Math::Point2D(-2, 4), true);
            }
            animation->AddCollisionFrame(frame);
        }
        actor->AddCollisionAnimation(animation);
    }
    Core::MemoryFile file;
    // A segment takes 68 bytes, which fits four variants of 16 bytes and a 4-byte user id; a
    // circle takes 52 and a hot spot 32. The whole record comes to 536.
    actor->Save(file);
    // 4 + (4 + 3 frames) + (4 + 1 frame); a frame is 64 + 12 bytes plus its shapes.
    EXPECT_EQ(file.GetSize(), 4u + 4 + 3 * 76 + 2 * 68 + 52 + 32 + 4 + 76);

    auto* loaded = CORE_NEW CollisionActor();
    ActorPtr loadedOwner(loaded);
    loaded->Load(file);
    EXPECT_FALSE(file.HasError());
    ASSERT_EQ(loaded->animations.size(), 2u);
    EXPECT_EQ(loaded->animations[0]->frames.size(), 3u);
    EXPECT_EQ(loaded->animations[1]->frames.size(), 1u);
    const CollisionFrame* frame = loaded->GetFrame(0, 2);
    ASSERT_EQ(frame->lineSegments.size(), 2u);
    EXPECT_EQ(frame->lineSegments[1]->GetUserId(), 8);
    EXPECT_EQ(Ends(*frame->lineSegments[0]->lineSegmentHFlip), Ends(Math::LineSegment2D({-1, 0}, {0, 0})));
    EXPECT_EQ(frame->circles[0]->circleVFlip->center, Math::Point2D(3, -3));
    EXPECT_EQ(*frame->hotSpots[0]->hotSpotHVFlip, Math::Point2D(2, -4));
    EXPECT_EQ(loaded->GetFrame(0, 1)->boundingRectangleHFlip, VekRect(6, -1, 2, -3));
    // Comparing a second save covers the stored fields that have no check of their own above.
    Core::MemoryFile again;
    loaded->Save(again);
    EXPECT_EQ(Bytes(again), Bytes(file));
    // Both indices are one past the end, for the animation here and for the frame below, and give
    // null.
    EXPECT_EQ(loaded->GetFrame(2, 0), nullptr);
    EXPECT_EQ(loaded->GetFrame(0, 3), nullptr);
}
