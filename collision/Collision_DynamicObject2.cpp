// The dynamic object's motion of one frame: the refresh at the start of a layer pass, the
// end-of-pass step and the interpolation the narrow phase places points with.
#include <algorithm>
#include <cmath>
#include <limits>

#include "collision/Collision_DynamicObject.h"
#include "core/math/Math_Matrix3x3.h"

namespace Collision2D {

namespace {
// Writes only a value that differs bit for bit: the refresh of a resting object then leaves
// its memory unmodified, so none of it has to be written back.
template <class T, class U>
void StoreChanged(T& field, const U& value)
{
    const T v = value;
    if (!SameBits(field, v))
        field = v;
}

// T(translation) R(degrees) T(-pivot): turns about pivot, then moves so that pivot lands on
// translation.
Math::Matrix3x3 PoseMatrix(const Math::Vector2D& translation, float degrees, const Math::Vector2D& pivot)
{
    return Math::Matrix3x3::Translation(translation) * Math::Matrix3x3::Rotation(degrees) *
           Math::Matrix3x3::Translation(-pivot);
}

const Math::LineSegment2D* Variant(const DynamicCollisionLineSegment* s, FlipVariant v)
{
    switch (v) {
    case FlipVariant::HVFlip:
        return s->lineSegmentHVFlip;
    case FlipVariant::HFlip:
        return s->lineSegmentHFlip;
    case FlipVariant::VFlip:
        return s->lineSegmentVFlip;
    default:
        return s->lineSegmentNoFlip;
    }
}

const Math::Circle2D* Variant(const DynamicCollisionCircle* c, FlipVariant v)
{
    switch (v) {
    case FlipVariant::HVFlip:
        return c->circleHVFlip;
    case FlipVariant::HFlip:
        return c->circleHFlip;
    case FlipVariant::VFlip:
        return c->circleVFlip;
    default:
        return c->circleNoFlip;
    }
}

const Math::Point2D* Variant(const DynamicCollisionHotSpot* h, FlipVariant v)
{
    switch (v) {
    case FlipVariant::HVFlip:
        return h->hotSpotHVFlip;
    case FlipVariant::HFlip:
        return h->hotSpotHFlip;
    case FlipVariant::VFlip:
        return h->hotSpotVFlip;
    default:
        return h->hotSpotNoFlip;
    }
}

// Entry k of a frame list takes the chosen variant of the frame's shape k.
template <class Geometry, class Shape>
void SelectVariants(std::vector<const Geometry*>& list, const std::vector<Shape*>& shapes, FlipVariant variant)
{
    if (list.size() < shapes.size())
        list.resize(shapes.size(), nullptr);
    for (std::size_t k = 0; k < shapes.size(); ++k)
        StoreChanged(list[k], shapes[k] ? Variant(shapes[k], variant) : nullptr);
}

// The values a placement reads of the local shapes, in a fixed order; a missing entry reads
// as NaN.
template <class Visit>
void ForEachLocalValue(const DynamicObject& o, Visit visit)
{
    const float none = std::numeric_limits<float>::quiet_NaN();
    visit(o.boundingRectangle.top);
    visit(o.boundingRectangle.left);
    visit(o.boundingRectangle.right);
    visit(o.boundingRectangle.bottom);
    for (const Math::LineSegment2D* s : o.frameLineSegments) {
        visit(s ? s->pointA.x : none);
        visit(s ? s->pointA.y : none);
        visit(s ? s->pointB.x : none);
        visit(s ? s->pointB.y : none);
    }
    for (const Math::Circle2D* c : o.frameCircles) {
        visit(c ? c->center.x : none);
        visit(c ? c->center.y : none);
        visit(c ? c->radius : none);
    }
    for (const Math::Point2D* h : o.frameHotSpots) {
        visit(h ? h->x : none);
        visit(h ? h->y : none);
    }
}
} // namespace

bool DynamicObject::PlacementUnchanged(FlipVariant variant) const
{
    const Placement& p = placement;
    if (!p.valid || p.frame != currentFrame || p.variant != variant || !SameBits(p.oldPosition, oldPosition) ||
        !SameBits(p.position, position) || !SameBits(p.center, center) || !SameBits(p.oldOrientation, oldOrientation) ||
        !SameBits(p.orientation, orientation))
        return false;
    std::size_t k = 0;
    bool same = true;
    ForEachLocalValue(*this, [&](float value) {
        if (same && k < p.localCount)
            same = SameBits(k < Placement::InlineValues ? p.local[k] : p.moreLocal[k - Placement::InlineValues], value);
        ++k;
    });
    return same && k == p.localCount;
}

void DynamicObject::RememberPlacement(FlipVariant variant)
{
    Placement& p = placement;
    p.valid = true;
    p.frame = currentFrame;
    p.variant = variant;
    p.oldPosition = oldPosition;
    p.position = position;
    p.center = center;
    p.oldOrientation = oldOrientation;
    p.orientation = orientation;
    p.localCount = 0;
    p.moreLocal.clear();
    ForEachLocalValue(*this, [&](float value) {
        if (p.localCount < Placement::InlineValues)
            p.local[p.localCount] = value;
        else
            p.moreLocal.push_back(value);
        ++p.localCount;
    });
}

void DynamicObject::ForgetPlacement()
{
    placement.valid = false;
    resting.valid = false;
}

bool DynamicObject::SameSettings()
{
    Placement& p = placement;
    bool same = p.zCollision == zCollision && p.updateOnIdle == updateOnIdle && p.slotIndex == slotIndex &&
                p.canCollideWrites == canCollideWrites;
    if (!same) {
        p.zCollision = zCollision;
        p.updateOnIdle = updateOnIdle;
        p.slotIndex = slotIndex;
        p.canCollideWrites = canCollideWrites;
    }
    return same;
}

void DynamicObject::PlaceAtRest()
{
    // Every sub-step t > 0 of the rectangle test places an object that does not move alike: its
    // displacement and turn are zeros or NaNs, which scaled by t stay what they are.
    resting.position = PositionAtTime(1.0f);
    resting.orientation = oldOrientation + orientationChange * 1.0f;
    TransformRectangle(boundingRectangle, resting.rectangle, resting.position, resting.orientation);
    resting.valid = true;
}

void DynamicObject::ResetMotion()
{
    ForgetPlacement();
    oldPosition = position;
    oldOrientation = orientation;
    if (currentFrame)
        TransformRectangle(currentFrame->boundingRectangleNoFlip, currentBoundingRectangle, position, orientation);
    displacement = position - oldPosition;
    orientationChange = orientation - oldOrientation;
}

void DynamicObject::UpdateCurrentGeometry()
{
    ++refreshes;
    StoreChanged(currentFrame, collisionActor ? collisionActor->GetFrame(animationIndex, frameIndex) : nullptr);
    if (!currentFrame)
        return;

    collisionResults.Reset();
    StoreChanged(moving, position != oldPosition || orientation != oldOrientation);
    StoreChanged(displacement, position - oldPosition);
    StoreChanged(orientationChange, orientation - oldOrientation);

    // About one sub-step per degree turned or per unit moved, whichever is more.
    if (IsIncrementalPass() && displacement.x == 0.0f && displacement.y == 0.0f && orientationChange == 0.0f) {
        // At rest the rule gives one sub-step of the whole (zero) motion, without its square
        // root and division.
        StoreChanged(subStepCount, 1);
        StoreChanged(subStepDisplacement, displacement);
        StoreChanged(subStepOrientationChange, orientationChange);
    } else {
        float a = std::fabs(orientationChange) + 0.5f;
        float b = displacement.Length() + 0.5f;
        StoreChanged(subStepCount, SubStepsFor(std::max(a, b)));
        float s = 1.0f / static_cast<float>(subStepCount);
        StoreChanged(subStepDisplacement, displacement * s);
        StoreChanged(subStepOrientationChange, orientationChange * s);
    }

    FlipVariant variant = SelectFlipVariant(flipH, flipV);
    SelectVariants(frameLineSegments, currentFrame->lineSegments, variant);
    SelectVariants(frameCircles, currentFrame->circles, variant);
    SelectVariants(frameHotSpots, currentFrame->hotSpots, variant);
    StoreChanged(boundingRectangle, currentFrame->GetBoundingRectangle(variant));
    StoreChanged(candidatesCount, 0);

    // An object placed from the same inputs as in the last refresh keeps its rectangles and
    // world shapes: a resting object costs no trigonometry.
    const bool sameSettings = SameSettings();
    if (IsIncrementalPass() && PlacementUnchanged(variant)) {
        StoreChanged(sameInputs, sameSettings);
        return;
    }
    StoreChanged(sameInputs, false);
    resting.valid = false;

    TransformRectangle(boundingRectangle, oldBoundingRectangle, oldPosition, oldOrientation);
    TransformRectangle(boundingRectangle, currentBoundingRectangle, position, orientation);
    UniteRectangles(oldBoundingRectangle, currentBoundingRectangle, sweptBoundingRectangle);

    // Shapes turn about the centre.
    Math::Matrix3x3 start = PoseMatrix(oldPosition + center, oldOrientation, center);
    Math::Matrix3x3 end = PoseMatrix(position + center, orientation, center);
    std::size_t n = std::min(frameLineSegments.size(), std::min(oldLineSegments.size(), currentLineSegments.size()));
    for (std::size_t k = 0; k < n; ++k) {
        const Math::LineSegment2D* local = frameLineSegments[k];
        if (!local)
            continue;
        *oldLineSegments[k] = Math::LineSegment2D(start * local->pointA, start * local->pointB);
        *currentLineSegments[k] = Math::LineSegment2D(end * local->pointA, end * local->pointB);
    }
    n = std::min(frameCircles.size(), std::min(oldCircles.size(), currentCircles.size()));
    for (std::size_t k = 0; k < n; ++k) {
        const Math::Circle2D* local = frameCircles[k];
        if (!local)
            continue;
        *oldCircles[k] = Math::Circle2D(start * local->center, local->radius);
        *currentCircles[k] = Math::Circle2D(end * local->center, local->radius);
    }
    // The end pose of the hot spots is reached through the start pose and the change.
    Math::Matrix3x3 hotSpotEnd =
        PoseMatrix(oldPosition + displacement + center, oldOrientation + orientationChange, center);
    n = std::min(frameHotSpots.size(), std::min(oldHotSpots.size(), currentHotSpots.size()));
    for (std::size_t k = 0; k < n; ++k) {
        const Math::Point2D* local = frameHotSpots[k];
        if (!local)
            continue;
        *oldHotSpots[k] = start * *local;
        *currentHotSpots[k] = hotSpotEnd * *local;
    }
    RememberPlacement(variant);
}

void DynamicObject::PrefetchRefreshState() const
{
    PrefetchLines(&slotIndex, &placement + 1);
    __builtin_prefetch(&collisionResults.written);
    if (!frameLineSegments.empty())
        __builtin_prefetch(frameLineSegments.data());
}

void DynamicObject::EndFrame()
{
    oldPosition = position;
    oldOrientation = orientation;
}

Math::Vector2D DynamicObject::GetPointAtTime(const Math::Vector2D& p, float t) const
{
    // The same placement as the refresh's world copies: at t = 0 this is exactly the frame-start
    // copy, so the first sub-step starts where the later ones continue.
    return PoseMatrix(PositionAtTime(t) + center, orientationChange * t + oldOrientation, center) * Math::Point2D(p);
}

Math::Vector2D DynamicObject::PivotAtTime(float t) const { return PositionAtTime(t) + center; }

Math::Vector2D DynamicObject::ApplyMotion(const Math::Vector2D& p, float t) const
{
    Math::Matrix3x3 m =
        Math::Matrix3x3::Translation(displacement * t) * Math::Matrix3x3::Rotation(orientationChange * t);
    return m * Math::Point2D(p);
}

Math::Vector2D DynamicObject::ApplyReversedMotion(const Math::Vector2D& p, float t) const
{
    Math::Matrix3x3 m =
        Math::Matrix3x3::Translation(-(displacement * t)) * Math::Matrix3x3::Rotation(-(orientationChange * t));
    return m * Math::Point2D(p);
}

} // namespace Collision2D
