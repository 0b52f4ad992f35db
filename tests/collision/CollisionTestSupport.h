/*
 * Turns tables of shape counts into complete actors, and turns segments and saved files into
 * values that gtest can compare with ==. MakeActor hands back a raw pointer that the caller owns;
 * wrapping it in ActorPtr at once has it released through DeleteCollisionActor. The functions are
 * inline so that several test sources can include them.
 */
#pragma once
// Builders shared by the collision tests.
#include <array>
#include <memory>
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "core/Core_File.h"

namespace CollisionTest {

// Frames given by their numbers of line segments, circles and hot spots, all in one animation.
struct FrameShape {
    int lineSegments;
    int circles;
    int hotSpots;
};

inline Collision2D::CollisionActor* MakeActor(const std::vector<std::vector<FrameShape>>& animations)
{
    auto* actor = CORE_NEW Collision2D::CollisionActor();
    // The number runs on through the whole actor and skips hot spots: {{{2, 0, 1}, {3, 0, 0}}}
    // gives 1 and 2 to the first frame, 3 to 5 to the second.
    int userId = 1;
    for (const std::vector<FrameShape>& frames : animations) {
        auto* animation = CORE_NEW Collision2D::CollisionAnimation();
        for (std::size_t f = 0; f < frames.size(); ++f) {
            auto* frame = CORE_NEW Collision2D::CollisionFrame();
            // Restarts with each animation, so frames within one animation differ in geometry,
            // while frames of equal index in two animations get the same coordinates.
            float s = static_cast<float>(f + 1);
            frame->SetBoundingRectangle(Collision2D::VekRect(10 * s, -5 * s, 5 * s, -10 * s), true);
            for (int i = 0; i < frames[f].lineSegments; ++i)
                frame->AddCollisionData(Math::Point2D(static_cast<float>(i), s), Math::Point2D(s, static_cast<float>(i) + 2),
                                        userId++, true);
            for (int i = 0; i < frames[f].circles; ++i)
                frame->AddCollisionData(Math::Point2D(static_cast<float>(i) + s, 1), 2.0f + static_cast<float>(i),
                                        userId++, true);
            for (int i = 0; i < frames[f].hotSpots; ++i)
                frame->AddCollisionData(Math::Point2D(s, -static_cast<float>(i)), true);
            animation->AddCollisionFrame(frame);
        }
        actor->AddCollisionAnimation(animation);
    }
    return actor;
}

struct ActorDeleter {
    void operator()(Collision2D::CollisionActor* actor) const { Collision2D::DeleteCollisionActor(actor); }
};
using ActorPtr = std::unique_ptr<Collision2D::CollisionActor, ActorDeleter>;

// The order of the ends counts: a segment with its ends swapped compares as different.
inline std::array<float, 4> Ends(const Math::LineSegment2D& s) { return {s.pointA.x, s.pointA.y, s.pointB.x, s.pointB.y}; }

inline std::vector<unsigned char> Bytes(const Core::MemoryFile& file)
{
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

} // namespace CollisionTest
