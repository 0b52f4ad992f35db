// The narrow phase of the collision pass: the sub-stepped rectangle test, the shape sweeps of two
// moving objects, of a moving object against a resting one and against the layer's static
// shapes, and the discrete tests of resting objects.
//
// Conventions shared by every test here: line segments are one-sided (their face is the side of
// the left normal of A -> B); a time of impact is a fraction of the current sub-step, 2 meaning
// none yet; a contact later than the recorded one is dropped, an earlier one replaces what was
// recorded in the sub-step and an equal one is added beside it; penetrations are never negative.
#include <algorithm>
#include <cmath>

#include "collision/Collision_DynamicObject.h"
#include "core/math/Math_Line2D.h"
#include "core/math/Math_Ray2D.h"

namespace Collision2D {

namespace {

using Math::Circle2D;
using Math::ClassifyResult;
using Math::LineSegment2D;
using Math::Point2D;
using Math::Vector2D;

// Stands for "no crossing found" among distances.
constexpr float Far = 2000000.0f;

// Takes its argument by value, so the caller's vector keeps its length. Code that needs the length
// as well reads Length() first and then normalises in place.
Vector2D Normalized(Vector2D v)
{
    v.Normalize();
    return v;
}

// A quarter turn: (1, 0) gives (0, 1). A segment from (0, 0) to (10, 0) thus faces +y and one
// drawn the other way faces -y, so swapping the ends of a segment swaps the side on which it can
// be hit.
Vector2D LeftNormal(const Vector2D& unit) { return Vector2D(-unit.y, unit.x); }

// The face normal of a segment: its left normal, unnormalised for a degenerate segment.
Vector2D FaceNormal(const LineSegment2D& s) { return LeftNormal(Normalized(s.pointB - s.pointA)); }

float Distance(const Point2D& a, const Point2D& b) { return (a - b).Length(); }

// A signed depth comes out below 0 when the point ends in front of the face, for instance when a
// turning object has swung away again by the end of the frame. -0.3 is stored as 0 and 1.5 stays.
float NotNegative(float value) { return value < 0.0f ? 0.0f : value; }

// A ray without direction finds nothing: a point that does not move cannot be swept.
ClassifyResult RayAgainstSegment(const LineSegment2D& segment, const Point2D& origin, const Vector2D& direction,
                                 Point2D& hit)
{
    if (direction.IsNearZero())
        return ClassifyResult::NoIntersection;
    // The call asks for a place to put the common stretch, which is dropped: a caller that gets
    // Overlapping works from the segment's end points instead.
    LineSegment2D overlap;
    // hit is a point to use when the answer is Intersecting; the callers test the answer before
    // they read it.
    return segment.ClassifyToRay(Math::Ray2D(origin, direction), hit, overlap);
}

// The first crossing of a ray with a circle (1 none, 14 one crossing ahead, 15 two).
ClassifyResult RayAgainstCircle(const Circle2D& circle, const Point2D& origin, const Vector2D& direction, Point2D& first)
{
    // A ray from outside can cross the circle twice, one from inside crosses once, on its way out.
    // The sweeps build on that: OnePoint tells them that the origin lies within the circle.
    Point2D points[2];
    ClassifyResult result = Math::Ray2D(origin, direction).ClassifyToCircle(circle, points);
    // Without a crossing the caller's point keeps its old value and must not be taken for a
    // result.
    if (result != ClassifyResult::NoIntersection)
        first = points[0];
    return result;
}

// A distance along a way of length len as a fraction of it; a way of length 0 reached at its
// end.
float Fraction(float distance, float len) { return len > 0.0f ? distance / len : 1.0f; }

// Distance from a point to the line through linePoint along a direction, and the foot.
float DistanceToLine(const Point2D& p, const Point2D& linePoint, const Vector2D& direction, Point2D& foot)
{
    return p.DistanceToLine(linePoint, direction, foot);
}

// Number of shapes of a kind that a test may walk: the current frame's list, its selected
// variants and the object's work copies in step.
int LineSegmentCount(const DynamicObject& o)
{
    // Without a current frame there is nothing to walk. The 0 also keeps callers away from
    // HasSegment and SegmentUserId, which read the frame unchecked.
    if (!o.currentFrame)
        return 0;
    // The shortest of the five lists is the limit, so that one index is good for all five: lengths
    // 4, 4, 3, 4 and 4 give 3. This bounds the index only; the pointers stored there are tested by
    // HasSegment.
    std::size_t n = std::min({o.currentFrame->lineSegments.size(), o.frameLineSegments.size(), o.oldLineSegments.size(),
                              o.currentLineSegments.size(), o.lineSegmentsAtTime.size()});
    return static_cast<int>(n);
}

// Same rule as LineSegmentCount, over the five circle lists.
int CircleCount(const DynamicObject& o)
{
    if (!o.currentFrame)
        return 0;
    std::size_t n = std::min({o.currentFrame->circles.size(), o.frameCircles.size(), o.oldCircles.size(),
                              o.currentCircles.size(), o.circlesAtTime.size()});
    return static_cast<int>(n);
}

// Call with k below LineSegmentCount, as neither frame nor index is tested here. Both pointers
// must be set, because LocalSegment reads the selected variant and SegmentUserId the frame's own
// entry.
bool HasSegment(const DynamicObject& o, int k)
{
    return o.frameLineSegments[static_cast<std::size_t>(k)] && o.currentFrame->lineSegments[static_cast<std::size_t>(k)];
}

// The circle twin of HasSegment, with CircleCount as the limit for k.
bool HasCircle(const DynamicObject& o, int k)
{
    return o.frameCircles[static_cast<std::size_t>(k)] && o.currentFrame->circles[static_cast<std::size_t>(k)];
}

// The id comes from the frame's own shape and not from the selected variant, so a contact names
// the same shape whichever variant is in use.
int SegmentUserId(const DynamicObject& o, int k)
{
    return o.currentFrame->lineSegments[static_cast<std::size_t>(k)]->GetUserId();
}

int CircleUserId(const DynamicObject& o, int k) { return o.currentFrame->circles[static_cast<std::size_t>(k)]->GetUserId(); }

// Still in the object's own coordinates: a shape has to go through At or SegmentAt before it can
// be compared with those of another object. The pointer is followed unchecked, so HasSegment must
// have answered true.
const LineSegment2D& LocalSegment(const DynamicObject& o, int k) { return *o.frameLineSegments[static_cast<std::size_t>(k)]; }
const Circle2D& LocalCircle(const DynamicObject& o, int k) { return *o.frameCircles[static_cast<std::size_t>(k)]; }

// t is a fraction of the whole frame, 0 at its start and 1 at its end. A sub-step fraction u has
// to be turned into (i - 1) * dt + u * dt before it can be used here.
Point2D At(const DynamicObject& o, const Point2D& local, float t) { return Point2D(o.GetPointAtTime(local, t)); }

// A segment of the object placed at frame fraction t.
LineSegment2D SegmentAt(const DynamicObject& o, int k, float t)
{
    // The two ends are placed separately, so a turn of the object shows in the segment's direction
    // and with it in its face normal.
    const LineSegment2D& local = LocalSegment(o, k);
    return LineSegment2D(At(o, local.pointA, t), At(o, local.pointB, t));
}

// The segment at the start of sub-step i: the refresh's frame-start copy in the first.
LineSegment2D SegmentAtSubStepStart(const DynamicObject& o, int k, float i, float t0)
{
    // i is a whole step number converted to float, so the exact comparison holds.
    if (i == 1.0f)
        return *o.oldLineSegments[static_cast<std::size_t>(k)];
    return SegmentAt(o, k, t0);
}

// Centre at the start of sub-step i.
Point2D CentreAtSubStepStart(const DynamicObject& o, int k, float i, float t0)
{
    // The radius is not part of the answer; callers take it from the local circle.
    if (i == 1.0f)
        return o.oldCircles[static_cast<std::size_t>(k)]->center;
    return At(o, LocalCircle(o, k).center, t0);
}

// Where a point rigidly attached to the object, at q at the start of the sub-step, is after
// `part` of the frame.
Point2D Carry(const DynamicObject& o, const Point2D& q, const Point2D& positionAtStart, float part)
{
    // The motion acts on the arm from the point the object turns about, so that point is
    // subtracted before and added back after.
    return Point2D(o.ApplyMotion(q - positionAtStart, part)) + positionAtStart;
}

// Names the list of a geometry record that an entry goes into. The choice follows the shape that
// was hit, not the own shape: a segment that runs into a circle writes to Circles on its side, and
// the circle's object gets its entry in LineSegments.
enum class Pool { LineSegments, Circles };

// The entry under the pool's current number is the one still being written. Better contacts may
// overwrite it until Commit is called for the same pool.
ShapeCollisionRecord& CurrentEntry(DGEO_C& record, Pool pool)
{
    if (pool == Pool::LineSegments)
        return record.lineSegments[static_cast<std::size_t>(record.currentLineSegmentsNumber)];
    return record.circles[static_cast<std::size_t>(record.currentCirclesNumber)];
}

// Must name the pool that CurrentEntry was asked for, since the two pools are closed by separate
// calls.
void Commit(DGEO_C& record, Pool pool)
{
    if (pool == Pool::LineSegments)
        record.CommitLineSegmentResult();
    else
        record.CommitCircleResult();
}

// Sets the own-shape user id of a contact point; the entry of the other kind is cleared, so
// that a slot rewritten in the frame names only the shape that made it.
void SetOwnUserId(ShapeCollisionRecord& entry, bool ownIsSegment, int userId, int k = 0)
{
    (ownIsSegment ? entry.myLineSegmentUserId[k] : entry.myCircleUserId[k]) = userId;
    (ownIsSegment ? entry.myCircleUserId[k] : entry.myLineSegmentUserId[k]) = NO_USER_ID;
}

// One contact as an entry writes it.
struct Contact {
    // One normal and one depth serve both points. Two points arise where a segment lies flat on
    // another or where two outlines cross twice.
    int points = 1;
    Point2D point[2];
    Vector2D normal;
    float penetration = 0.0f;
};

// With two points the own user id is still written once, at index 0: both points belong to the
// same own shape, and Mirror reads the id from there.
void FillEntry(ShapeCollisionRecord& entry, const Contact& c, unsigned hitUserId, bool ownIsSegment, int ownUserId)
{
    entry.numberOfIntersectedPoints = c.points;
    for (int k = 0; k < c.points; ++k) {
        entry.contactPoint[k] = c.point[k];
        entry.normal[k] = c.normal;
    }
    entry.penetrationDistance = NotNegative(c.penetration);
    entry.userId = hitUserId;
    SetOwnUserId(entry, ownIsSegment, ownUserId);
}

// The partner's view of an entry: same points and depth, reversed normals, user ids exchanged.
void Mirror(ShapeCollisionRecord& target, bool targetOwnIsSegment, const ShapeCollisionRecord& source,
            bool sourceOwnIsSegment)
{
    // The source's count is held to the array size before it drives the copy into arrays of fixed
    // length.
    int n = std::clamp(source.numberOfIntersectedPoints, 0, ShapeCollisionRecord::MaxPoints);
    target.numberOfIntersectedPoints = n;
    for (int k = 0; k < n; ++k) {
        target.contactPoint[k] = source.contactPoint[k];
        // A normal points towards the object that owns the entry, so the partner's copy is turned
        // round: (0, 1) for one is (0, -1) for the other.
        target.normal[k] = -source.normal[k];
    }
    target.penetrationDistance = source.penetrationDistance;
    // The source flag has to match the way its entry was written. SetOwnUserId puts NO_USER_ID
    // into the id of the other kind, and a wrong flag would pass that on as the shape that was
    // hit.
    int sourceOwn = sourceOwnIsSegment ? source.myLineSegmentUserId[0] : source.myCircleUserId[0];
    target.userId = static_cast<unsigned>(sourceOwn);
    SetOwnUserId(target, targetOwnIsSegment, static_cast<int>(source.userId));
}

// One object's side of a sweep call in the pair narrow phase: its pending record, its time of
// impact and hit flag (shared with the caller), and what the call learnt about it.
struct Side {
    // Built at the start of a sweep, so that thickness, approached and written begin afresh with
    // each one. toi points at the caller's value and carries over from one sweep of the sub-step
    // to the next.
    DynamicObject* object;
    DGEO_C* record;
    float* toi;
    bool* hit;
    float thickness;
    // Set once a motion towards the other's shapes was tested, hit or miss. CloseMovingSweep uses
    // it to tell an object that looked and found nothing from one that was not seen moving that
    // way.
    bool approached = false;
    // True once this sweep has filled an entry. A hit without it means that the contact came later
    // than one recorded by an earlier sweep.
    bool written = false;

    Side(DynamicObject* o, float* t, bool* h)
        : object(o), record(&o->PendingGeometryRecord()), toi(t), hit(h), thickness(o->collisionThickness)
    {
    }

    // The entry to fill for a contact at sub-step fraction u, or null when it comes too late.
    ShapeCollisionRecord* Record(float u, Pool pool)
    {
        *hit = true;
        // The hit flag is already set at this point, also for a contact that is dropped: the
        // object did collide, but what is recorded lies earlier. With 0.4 recorded, 0.7 ends here.
        if (*toi < u)
            return nullptr;
        if (*toi > u) {
            *toi = u;
            // Both pools start over, not just the one about to be written: entries that an earlier
            // sweep left in the other pool belong to the later time too. With 0.4 recorded, a
            // contact at 0.25 discards the lot.
            record->currentLineSegmentsNumber = 0;
            record->currentCirclesNumber = 0;
        } else if (written) {
            // An equal time keeps what is there: the entry this sweep filled is committed, and the
            // new contact goes into the next. For an entry of an earlier sweep that is not needed,
            // as its closing step has done it.
            Commit(*record, pool);
        }
        written = true;
        return &CurrentEntry(*record, pool);
    }

    void Write(float u, Pool pool, const Contact& c, unsigned hitUserId, bool ownIsSegment, int ownUserId)
    {
        if (ShapeCollisionRecord* entry = Record(u, pool))
            FillEntry(*entry, c, hitUserId, ownIsSegment, ownUserId);
    }
};

// The closing step of a sweep of two moving objects: an object that hit gives the other its
// mirrored entry where the other has none, and what was written is committed.
void CloseMovingSweep(Side& me, Pool myPool, bool myOwnIsSegment, Side& partner, Pool partnerPool,
                      bool partnerOwnIsSegment)
{
    // Copies one side's current entry into the other's. It has to run before the commits further
    // down, as both places are found through the current numbers of the pools.
    auto mirror = [](Side& to, Pool toPool, bool toOwn, Side& from, Pool fromPool, bool fromOwn) {
        Mirror(CurrentEntry(*to.record, toPool), toOwn, CurrentEntry(*from.record, fromPool), fromOwn);
    };
    // The partner was not seen moving towards me and has no hit of its own, so it counts as run
    // into. It gets a hit at the end of the sub-step, time 1, and my contact as seen from its
    // side.
    if (*me.hit && !partner.approached && !*partner.hit) {
        *partner.toi = 1.0f;
        *partner.hit = true;
        // My contact may have been dropped as too late. Then there is no fresh entry to copy, and
        // the partner gets the flag and the time alone.
        if (me.written) {
            mirror(partner, partnerPool, partnerOwnIsSegment, me, myPool, myOwnIsSegment);
            partner.written = true;
        }
    }
    // The same with the roles exchanged. It cannot follow the block above in one call, since that
    // one needs my hit to be set and this one needs it clear.
    if (*partner.hit && !me.approached && !*me.hit) {
        *me.toi = 1.0f;
        *me.hit = true;
        if (partner.written) {
            mirror(me, myPool, myOwnIsSegment, partner, partnerPool, partnerOwnIsSegment);
            me.written = true;
        }
    }
    if (*partner.hit) {
        if (!*me.hit && partner.written) {
            mirror(me, myPool, myOwnIsSegment, partner, partnerPool, partnerOwnIsSegment);
            Commit(*me.record, myPool);
        }
        if (partner.written)
            Commit(*partner.record, partnerPool);
    }
    if (*me.hit) {
        // Likewise for a partner that approached without a hit. Its record is not committed twice,
        // because the block that mirrored into it earlier also set its hit, which rules this
        // branch out.
        if (!*partner.hit && me.written) {
            mirror(partner, partnerPool, partnerOwnIsSegment, me, myPool, myOwnIsSegment);
            Commit(*partner.record, partnerPool);
        }
        if (me.written)
            Commit(*me.record, myPool);
    }
}

// The closing step against a resting partner: the current entry is mirrored into the partner's
// record, then the partner's pool and mine are committed.
void CloseRestingSweep(DGEO_C& mine, Pool myPool, bool myOwnIsSegment, DGEO_C& partners, Pool partnerPool,
                       bool partnerOwnIsSegment)
{
    // The mirror needs my entry while it is still the current one, so it comes before the commits.
    // Call this only when the sweep has written something; otherwise an entry of this sweep does
    // not exist and an old one would be copied.
    Mirror(CurrentEntry(partners, partnerPool), partnerOwnIsSegment, CurrentEntry(mine, myPool), myOwnIsSegment);
    Commit(partners, partnerPool);
    Commit(mine, myPool);
}

// A moving circle M (S -> E, radius rM) against a resting circle K (centre C, radius rK).
struct CircleMove {
    // Filled by MovingCircleTest when it answers true, and not to be read otherwise.
    float u = 0.0f;
    bool ahead = false; // reached during the move, else overlapping at its start
    Point2D point;      // on K
    Vector2D normal;    // from K towards M
};

// Treats the move as a straight line and the pair as a point against a circle of radius rM + rK.
// Example: S (0, 0), E (10, 0), rM 2, C (6, 4), rK 3. The path passes C at P (6, 0), 4 away; half
// the chord is sqrt(25 - 16) = 3, so they touch after 6 - 3 = 3 of 10. That gives u 0.3, M's
// centre at (3, 0), normal (-0.6, -0.8) and contact point (4.2, 1.6).
bool MovingCircleTest(const Point2D& S, const Point2D& E, float rM, const Point2D& C, float rK, float& thickness,
                      bool& approached, CircleMove& out)
{
    float d0 = Distance(C, S);
    Vector2D dir = E - S;
    float len = dir.Length();
    dir.Normalize();
    // Moving away from C is no hit, even when the circles overlap. Without a direction the product
    // is 0, so a circle at rest goes on to the overlap test.
    if (Math::DotProduct(C - S, dir) < 0.0f)
        return false;
    approached = true;
    float reach = rM + rK;
    Point2D Cc;
    float s = 0.0f;
    if (dir.IsNearZero()) {
        // A circle that does not move can only be found overlapping.
        float ov = reach - d0;
        // The overlap has to be tested for being above 0 here, since this branch does not make the
        // distance check of the moving case. A depth equal to the limit or beyond it is refused.
        if (!(ov > 0.0f) || !(thickness > ov))
            return false;
        // The caller's limit shrinks to this depth, so that a later overlap has to be shallower to
        // count: after 0.5, one of 0.8 is ignored and one of 0.2 is taken.
        thickness = ov;
        out.u = 0.0f;
        out.ahead = false;
        Cc = S;
    } else {
        Point2D P = C;
        // The line runs through C at a right angle to the motion. Its foot P is where the path
        // passes abreast of C, and a is the way from S to that place.
        float a = S.DistanceToLine(Math::Line2D(C, Vector2D(-dir.y, dir.x)), P);
        float dp = Distance(C, P);
        // Even at its closest the path stays farther off than both radii together. Past this check
        // the root below has no negative argument.
        if (dp > reach)
            return false;
        s = std::sqrt(reach * reach - dp * dp);
        float x = a - s;
        // A touch at or after S counts if the move is long enough to get there. len is above 0 in
        // this branch, so the division holds.
        if (x >= 0.0f) {
            if (!(x <= len))
                return false;
            out.u = x / len;
            out.ahead = true;
        } else {
            float ov = reach - d0;
            // The touch lies behind S, so the circles overlap already and ov is above 0 without a
            // test of its own. An overlap no shallower than the limit is given up.
            if (!(thickness > ov))
                return false;
            thickness = ov;
            out.u = 0.0f;
            out.ahead = false;
        }
        // The centre of M at the first touch. For an overlap it lies behind S, so the normal shows
        // the side from which M came in rather than where it is now.
        Cc = P - dir * s;
    }
    out.normal = Normalized(Cc - C);
    out.point = C + out.normal * rK;
    return true;
}

// Depth of the point X - rM n of a moving circle behind the contact point, along -n.
float CirclePenetration(const Point2D& X, float rM, const CircleMove& m)
{
    // With normal (-1, 0), rM 1 and contact point (4, 0), a centre at (10, 0) has its foremost
    // point at (11, 0) and so a depth of 7. The result may be negative; it is clamped when the
    // contact is stored.
    return Math::DotProduct(-m.normal, (X - m.normal * rM) - m.point);
}

// What a crossing of a segment's end points with another segment found (the two-moving and
// the resting segment sweeps): the ray hits of my end points and of the other's.
struct RayHits {
    // a and b stand for hits by my ends A and B, oa and ob for hits by the other's ends. In each
    // pair d is the way to the crossing and l the whole way of the point in the sub-step, so d / l
    // is the time of impact. l is above 0 where the flag is set, as a ray without direction
    // reports no hit.
    bool a = false, b = false, oa = false, ob = false;
    float dA = 0, lA = 0, dB = 0, lB = 0, dOA = 0, lOA = 0, dOB = 0, lOB = 0;
    Point2D hA, hB, tOA, tOB; // my crossings, and the crossing points on my segment of the other's
};

// The entry of step 5 of the segment sweeps, chosen by the ray hits. `myEnd` gives the
// end-of-frame place of my end A (0) or B (1), `carryEnd` carries a point of my segment to
// the end of the frame; nO the other's face normal, nS mine.
template <class EndOfFrame, class CarryToEnd>
bool ChooseRayHit(const RayHits& h, const LineSegment2D& O, const Vector2D& nO, const Vector2D& nS,
                  EndOfFrame myEnd, CarryToEnd carryEnd, float& u, Contact& c)
{
    // My end A struck O, so the contact lies on O and O's face gives the normal. The depth is how
    // far A lies behind that face at the end of the frame, not of the sub-step.
    auto entryA = [&] {
        u = h.dA / h.lA;
        c.points = 1;
        c.point[0] = h.hA;
        c.normal = nO;
        c.penetration = Math::DotProduct(myEnd(0) - h.hA, -nO);
    };
    auto entryB = [&] {
        u = h.dB / h.lB;
        c.points = 1;
        c.point[0] = h.hB;
        c.normal = nO;
        c.penetration = Math::DotProduct(myEnd(1) - h.hB, -nO);
    };
    // O's end A struck my segment: the contact is O's end point and the normal is my face turned
    // round. The point of my segment that met it is carried on to the end of the frame, to see how
    // far it has gone past O's end.
    auto entryOA = [&] {
        u = h.dOA / h.lOA;
        c.points = 1;
        c.point[0] = O.pointA;
        c.normal = -nS;
        c.penetration = Math::DotProduct(carryEnd(h.tOA) - O.pointA, nS);
    };
    auto entryOB = [&] {
        u = h.dOB / h.lOB;
        c.points = 1;
        c.point[0] = O.pointB;
        c.normal = -nS;
        c.penetration = Math::DotProduct(carryEnd(h.tOB) - O.pointB, nS);
    };
    // Makes a flat contact of two points with O's normal. It leaves u and the penetration alone,
    // so the branch that calls it has to supply both.
    auto two = [&](const Point2D& p0, const Point2D& p1) {
        c.points = 2;
        c.point[0] = p0;
        c.point[1] = p1;
        c.normal = nO;
    };
    if (h.a && h.b) {
        // Ends that strike after equal ways mean that the segments meet flat. Otherwise the
        // shorter way wins: dA 2 and dB 5 give entry A, and with lA 10 a time of 0.2.
        if (Math::IsNear(h.dA, h.dB, Math::Epsilon)) {
            entryA();
            two(h.hA, h.hB);
        } else if (h.dB > h.dA) {
            entryA();
        } else {
            entryB();
        }
    } else if (h.a && h.oa) {
        // My A struck O while O's A struck my segment: a partial overlap, whose two points are one
        // end of each. SegmentSideTest looks for ob only when A has no hit and for oa only when B
        // has none, so a with ob or b with oa does not occur.
        if (Math::IsNear(h.dA, h.dOA, Math::Epsilon)) {
            entryA();
            two(h.hA, O.pointA);
        } else if (h.dOA > h.dA) {
            entryA();
        } else {
            entryOA();
        }
    } else if (h.a) {
        entryA();
    } else if (h.b && h.ob) {
        if (Math::IsNear(h.dB, h.dOB, Math::Epsilon)) {
            entryB();
            two(h.hB, O.pointB);
        } else if (h.dOB > h.dB) {
            entryB();
        } else {
            entryOB();
        }
    } else if (h.b) {
        entryB();
    } else if (h.oa && h.ob) {
        // Both ends of O struck my segment, so O lies within my length. In the flat case no entry
        // function has run before, hence u and the depth are worked out on the spot.
        if (Math::IsNear(h.dOA, h.dOB, Math::Epsilon)) {
            u = h.dOA / h.lOA;
            two(O.pointA, O.pointB);
            c.penetration = Math::DotProduct(carryEnd(h.tOA) - O.pointA, -nO);
        } else if (h.dOB > h.dOA) {
            entryOA();
        } else {
            entryOB();
        }
    } else if (h.oa) {
        entryOA();
    } else if (h.ob) {
        entryOB();
    } else {
        // No ray hit. Contacts of an end that slides along O, or that starts behind a face, were
        // recorded as they were found and do not pass through here.
        return false;
    }
    return true;
}

// The side test of two segments shared by the segment sweeps: my segment S (S0 at the start
// of the sub-step, S1 at its end, face normal nS) moves against the other segment O (face
// normal nO) held still. Contacts go to `record` with (fraction, contact).
struct SegmentSideInput {
    // Told from the side of the moving object, which need not be the one whose method is running:
    // the sweep of two moving objects also fills this with the partner as mover and its own
    // segment as O. nS belongs to S0, not to S1.
    const DynamicObject* mover;
    LineSegment2D S0, S1;
    Vector2D nS;
    LineSegment2D O;
    Vector2D nO;
    Point2D positionAtStart, positionAtEnd; // the point my object turns about, at t0 and t1
    float dt;                               // the sub-step
    float rest;                             // the frame from t0 to its end
    Point2D endA, endB;                     // my end points at the end of the frame
};

// tested and found are set here but not cleared, so a caller can gather them over its pairs;
// thickness is narrowed from pair to pair in the same way. Crossings of my two ends and of O's two
// are collected in h and settled by one ChooseRayHit at the end. Contacts of the other sorts are
// recorded at once.
template <class RecordFn>
void SegmentSideTest(const SegmentSideInput& in, float& thickness, bool& tested, bool& found, RecordFn record)
{
    const LineSegment2D& S = in.S0;
    const LineSegment2D& O = in.O;
    RayHits h;
    // q lies on my segment at t0, hence the motion over in.rest, the frame from t0 on, and not
    // just over the part after the sub-step.
    auto carryEnd = [&](const Point2D& q) { return Carry(*in.mover, q, in.positionAtStart, in.rest); };

    // My end points, swept along their own motion against O.
    auto sweepMine = [&](const Point2D& X0, const Point2D& X1, const Point2D& Xend, bool isA) {
        // The end is taken along the straight line from its place at t0 to that at t1, also when
        // the object turns.
        Vector2D F = X1 - X0;
        float len = F.Length();
        F.Normalize();
        // The end must move against O's face and with my own face ahead, so an end that comes from
        // behind O is let through. An end that does not move gives 0 twice and passes, which lets
        // the depth test below still find it.
        if (!(Math::DotProduct(in.nO, F) <= 0.0f && Math::DotProduct(in.nS, F) >= 0.0f))
            return;
        tested = true;
        Point2D hit;
        ClassifyResult r = RayAgainstSegment(O, X0, F, hit);
        if (r == ClassifyResult::Intersecting) {
            // A crossing beyond the way of this sub-step is no contact yet. There is no depth test
            // for it either, since O lies ahead of the end.
            float d = Distance(hit, X0);
            if (len >= d) {
                found = true;
                (isA ? h.a : h.b) = true;
                (isA ? h.dA : h.dB) = d;
                (isA ? h.lA : h.lB) = len;
                (isA ? h.hA : h.hB) = hit;
            }
        } else if (r == ClassifyResult::Overlapping) {
            // The end moves along O's own line. The product is below 0 if it starts between O's
            // ends: for O from (0, 0) to (10, 0) and X0 (4, 0) it is 6 * -4 = -24. Such a contact
            // is put at the end of the sub-step, time 1.
            if (Math::DotProduct(O.pointB - X0, O.pointA - X0) < 0.0f) {
                found = true;
                Contact c;
                c.point[0] = X1;
                c.normal = in.nO;
                c.penetration = Math::DotProduct(Xend - (isA ? O.pointA : O.pointB), -in.nO);
                record(1.0f, c);
            }
        } else {
            Point2D foot;
            // Nothing lies ahead. A ray along O's normal meets O when the end is already behind
            // the face, and d is the way back to it.
            if (RayAgainstSegment(O, X0, in.nO, foot) == ClassifyResult::Intersecting) {
                float d = Distance(X0, foot);
                // A depth equal to the limit counts, so both ends of a segment that has sunk in
                // evenly are recorded. With a limit of 5 a depth of 3 is taken and lowers the
                // limit to 3; a depth of 4 found after that is refused.
                if (d <= thickness) {
                    thickness = d;
                    found = true;
                    Contact c;
                    c.point[0] = foot;
                    c.normal = in.nO;
                    c.penetration = Math::DotProduct(Xend - foot, -in.nO);
                    record(0.0f, c);
                }
            }
        }
    };
    sweepMine(S.pointA, in.S1.pointA, in.endA, true);
    sweepMine(S.pointB, in.S1.pointB, in.endB, false);

    // The other's end points, moved along the reverse of my motion against S.
    auto sweepOther = [&](const Point2D& X, bool isA) {
        // X stands still, so the sweep is turned round: X is moved by the reverse of my motion,
        // about my place at t1, and tested against my segment at t0. If my object moves by (0,
        // -4), X travels by (0, 4).
        Vector2D rel = X - in.positionAtEnd;
        Vector2D F = in.mover->ApplyReversedMotion(rel, in.dt) - rel;
        float len = F.Length();
        F.Normalize();
        bool hitHere = false;
        // F is the reverse of my motion, so both signs are the opposite of those in sweepMine.
        if (Math::DotProduct(in.nO, F) >= 0.0f && Math::DotProduct(in.nS, F) <= 0.0f) {
            tested = true;
            Point2D q;
            if (RayAgainstSegment(S, X, F, q) == ClassifyResult::Intersecting) {
                float d = Distance(q, X);
                if (len >= d) {
                    // An exact alignment with the other segment is an ordinary ray hit too: its
                    // time of impact is how far along the ray it lies.
                    found = true;
                    hitHere = true;
                    (isA ? h.oa : h.ob) = true;
                    (isA ? h.dOA : h.dOB) = d;
                    (isA ? h.lOA : h.lOB) = len;
                    (isA ? h.tOA : h.tOB) = q;
                }
            }
        }
        // An end that hit has its place in h already. For the others the depth test asks for
        // motion against O's face, but no longer for motion with my own face ahead.
        if (hitHere || !(Math::DotProduct(in.nO, F) >= 0.0f))
            return;
        tested = true;
        Vector2D toMine = (isA ? S.pointA : S.pointB) - X;
        // Segments that face each other run in opposite directions, so my end of the same letter
        // has to lie from X towards the rest of O. With O from (0, 0) to (10, 0), nO is (0, 1);
        // for X = O.pointA and my A at (15, 5) the product is 0 * 5 - 1 * 15 = -15, below 0 as
        // wanted.
        float side = Math::CrossProduct(in.nO, toMine);
        if (isA ? !(side < 0.0f) : !(side > 0.0f))
            return;
        Point2D q;
        // Along my own normal the ray meets my segment when X lies behind its face, and d is how
        // deep.
        if (RayAgainstSegment(S, X, in.nS, q) == ClassifyResult::Intersecting) {
            float d = Distance(q, X);
            if (d <= thickness) {
                thickness = d;
                found = true;
                Contact c;
                c.point[0] = X;
                c.normal = -in.nS;
                c.penetration = Math::DotProduct(carryEnd(q) - X, in.nS);
                record(0.0f, c);
            }
        }
    };
    // My ends have to go first, because a hit of one makes one of O's ends pointless. With O from
    // (0, 0) to (10, 0) and my A striking it at x = 8, my segment runs on towards smaller x: it
    // cannot cover O's B at 10, but it may cover O's A.
    if (!h.a)
        sweepOther(O.pointB, false);
    if (!h.b)
        sweepOther(O.pointA, true);

    // Set by ChooseRayHit when it answers true, and read in that case alone.
    float u;
    Contact c;
    auto myEnd = [&](int end) { return end == 0 ? in.endA : in.endB; };
    if (ChooseRayHit(h, O, in.nO, in.nS, myEnd, carryEnd, u, c))
        record(u, c);
}

// A point X of my segment at t1 carried back over the sub-step and on to the end of the frame.
struct SweptPoint {
    Vector2D way; // unit direction it came along
    float len = 0.0f;
    Point2D start; // its place at t0
    Point2D end;   // its place at the end of the frame
};

// way points backwards, from X to its place at t0: after a move by (4, 0) it is (-1, 0) and len is
// 4. Callers therefore recognise a motion with the face ahead by a product of face normal and way
// at or below 0.
SweptPoint SweepPoint(const DynamicObject& o, const Point2D& X, const Point2D& positionAtEnd, float dt, float after)
{
    SweptPoint p;
    Vector2D rel = X - positionAtEnd;
    Vector2D back = o.ApplyReversedMotion(rel, dt);
    p.way = back - rel;
    p.len = p.way.Length();
    p.way.Normalize();
    p.start = Point2D(back) + positionAtEnd;
    // This part of the motion starts from X at t1, so after must be the frame that is left behind
    // the sub-step and not the frame from t0.
    p.end = Point2D(o.ApplyMotion(rel, after)) + positionAtEnd;
    return p;
}

// Records a contact into one static-shape record: points at the earliest fraction gather, up
// to four; a later one is dropped.
struct StaticRecord {
    ShapeCollisionRecord* entry;
    // Above the largest fraction a sub-step can give, so the first contact is taken.
    // TestAgainstStatic sets it to 0 instead, and contacts at 0 then count as equal from the
    // start.
    float best = 2.0f;
    int n = 0;

    void Write(float f, const Contact& c, bool ownIsSegment, int ownUserId)
    {
        if (best < f)
            return;
        // An earlier contact restarts the count and so writes over the points from slot 0 on.
        if (best > f) {
            best = f;
            n = c.points;
        } else {
            // Equal fractions add their points, up to MaxPoints. The slots are counted back from
            // the new total: 1 point held and 2 more give n = 3 and go to slots 1 and 2.
            n = std::min(n + c.points, ShapeCollisionRecord::MaxPoints);
        }
        entry->numberOfIntersectedPoints = n;
        for (int j = 0; j < c.points; ++j) {
            int k = n - c.points + j;
            entry->contactPoint[k] = c.point[j];
            entry->normal[k] = c.normal;
            SetOwnUserId(*entry, ownIsSegment, ownUserId, k);
        }
        // The record has one depth for its points, that of the contact accepted last.
        entry->penetrationDistance = NotNegative(c.penetration);
    }
};

// The rectangle result of a pair in both buffers: each object at its scratch position and the
// given orientation, the partner named by its ObjectId and owner. Inline: a pair at rest costs
// little more than its results.
inline void CommitRectangles(DynamicObject& a, DynamicObject& b, unsigned char layer, const VekRect& intersection,
                             float aOrientation, float bOrientation)
{
    // positionAtTime of both objects must already stand at the moment of the overlap, as the
    // contact positions are read from it. The orientations come in as arguments.
    BRECT_C& mine = a.collisionResults.PendingRectangle();
    BRECT_C& theirs = b.collisionResults.PendingRectangle();
    mine.rectangleIntersection = intersection;
    theirs.rectangleIntersection = intersection;
    // Each buffer describes the other object by id and owner, but keeps the pose of its own object
    // at the contact.
    mine.id = static_cast<int>(EncodeObjectId(static_cast<int>(DynamicObjectBase) + b.slotIndex, layer, b.zCollision));
    mine.gameObject = b.GetGameObject();
    mine.contactPosition = a.positionAtTime;
    mine.contactOrientation = aOrientation;
    theirs.id = static_cast<int>(EncodeObjectId(static_cast<int>(DynamicObjectBase) + a.slotIndex, layer, a.zCollision));
    theirs.gameObject = a.GetGameObject();
    theirs.contactPosition = b.positionAtTime;
    theirs.contactOrientation = bOrientation;
    a.collisionResults.CommitRectangleResult();
    b.collisionResults.CommitRectangleResult();
}
} // namespace

// The one record that the four sweeps or tests of a pair share. CollideGeometry adds pose, id and
// owner at the end and commits it; until then a sweep may still replace its entries.
DGEO_C& DynamicObject::PendingGeometryRecord()
{
    return collisionResults.PendingDynamicGeometry();
}

// The rectangle test.

void DynamicObject::CollideRectangles(DynamicObject* partner, const unsigned char* layer)
{
    // The finer of the two sub-step counts serves both objects, and the 1 keeps the division
    // valid. Counts of 3 and 5 give the times 0.2, 0.4, 0.6, 0.8 and 1; the pose at time 0 is not
    // among them.
    int n = std::max(std::max(subStepCount, partner->subStepCount), 1);
    float d = 1.0f / static_cast<float>(n);
    for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) * d;
        // Both objects are placed at the same moment before their rectangles are compared. The
        // values stay in the scratch members, where CommitRectangles picks up the positions.
        for (DynamicObject* o : {this, partner}) {
            o->positionAtTime = o->PositionAtTime(t);
            TransformRectangle(o->boundingRectangle, o->boundingRectangleAtTime, o->positionAtTime,
                               o->oldOrientation + o->orientationChange * t);
        }
        VekRect intersection;
        if (!IntersectRectangles(boundingRectangleAtTime, partner->boundingRectangleAtTime, intersection))
            continue;
        CommitRectangles(*this, *partner, *layer, intersection, oldOrientation + orientationChange * t,
                         partner->oldOrientation + partner->orientationChange * t);
        // The first overlapping moment is the answer; going on would commit a further result for
        // the same pair.
        return;
    }
}

void DynamicObject::CollideRestingRectangles(DynamicObject* partner, const unsigned char* layer)
{
    // The first sub-step decides, and leaves each object's scratch values as every later one
    // would.
    const RestingPlacement& me = GetRestingPlacement();
    const RestingPlacement& them = partner->GetRestingPlacement();
    // Written whether or not the rectangles overlap, and ahead of CommitRectangles, which takes
    // the contact positions from here.
    positionAtTime = me.position;
    boundingRectangleAtTime = me.rectangle;
    partner->positionAtTime = them.position;
    partner->boundingRectangleAtTime = them.rectangle;
    VekRect intersection;
    if (IntersectRectangles(me.rectangle, them.rectangle, intersection))
        CommitRectangles(*this, *partner, *layer, intersection, me.orientation, them.orientation);
}

// The pair narrow phase.

void DynamicObject::CollideGeometry(DynamicObject* partner, const unsigned char* layer)
{
    // t is a fraction of the frame. With an old orientation of 10 and a change of 90, t = 0.5
    // gives 55.
    auto poseAt = [](DynamicObject* o, float t, DGEO_C& record) {
        record.contactPosition = Point2D(o->PositionAtTime(t));
        record.contactOrientation = static_cast<float>(static_cast<double>(o->orientationChange) * t + o->oldOrientation);
    };
    bool hit = false;
    // Three ways from here: both objects moving, this one moving against a partner at rest, and
    // otherwise the discrete tests, which run if this object's updateOnIdle is set. The sweep
    // against a resting partner needs the moving object to be this one.
    if (moving && partner->moving) {
        int n = std::max(subStepCount, partner->subStepCount);
        if (n < 1)
            n = 1;
        float dt = 1.0f / static_cast<float>(n);
        // Gathered over the four sweeps of a sub-step, whereas myHit and partnerHit belong to a
        // single sweep.
        bool myCollided = false, partnerCollided = false;
        for (int step = 1; step <= n && !hit; ++step) {
            float i = static_cast<float>(step);
            // Times of impact are fractions of one sub-step and cannot be compared with those of
            // another, so they start over here.
            float myToi = 2.0f, partnerToi = 2.0f;
            bool myHit = false, partnerHit = false;
            // The flags must be clear before the next sweep. A set *myHit makes it skip the
            // partner's half, and CloseMovingSweep would take an old hit for one of the new sweep.
            auto note = [&] {
                myCollided = myCollided || myHit;
                partnerCollided = partnerCollided || partnerHit;
                myHit = partnerHit = false;
            };
            // The four sweeps run even after one of them has hit. They share the two times, so the
            // earliest contact of the sub-step wins across the kinds of shape, whatever the order
            // of the calls.
            SweepLineSegmentsVsMovingLineSegments(partner, layer, dt, i, &myToi, &partnerToi, &n, &myHit, &partnerHit);
            note();
            SweepLineSegmentsVsMovingCircles(partner, layer, dt, i, &myToi, &partnerToi, &n, &myHit, &partnerHit);
            note();
            // My circles against the partner's segments: the same sweep, called on the partner, so
            // times and flags go in with their order exchanged.
            partner->SweepLineSegmentsVsMovingCircles(this, layer, dt, i, &partnerToi, &myToi, &n, &partnerHit, &myHit);
            note();
            SweepCirclesVsMovingCircles(partner, layer, dt, i, &myToi, &partnerToi, &myHit, &partnerHit);
            note();
            // In step 3 of 4 base is 0.5. A time of impact of 0.5 then lies at 0.5 + 0.25 * 0.5 =
            // 0.625 of the frame.
            float base = (i - 1.0f) * dt;
            // An object that collided is posed at its own time of impact. One that did not takes
            // the time of its partner, so that both records show the same moment; if both
            // collided, their times may differ.
            if (myCollided) {
                float t = base + dt * myToi;
                poseAt(this, t, PendingGeometryRecord());
                if (!partnerCollided)
                    poseAt(partner, t, partner->PendingGeometryRecord());
            }
            if (partnerCollided) {
                float t = base + dt * partnerToi;
                poseAt(partner, t, partner->PendingGeometryRecord());
                if (!myCollided)
                    poseAt(this, t, PendingGeometryRecord());
            }
            // The first sub-step with a contact ends the search, since later ones lie after it in
            // time.
            hit = myCollided || partnerCollided;
        }
    } else if (moving) {
        // The partner does not move, so its sub-step count plays no part.
        int n = std::max(subStepCount, 1);
        float dt = 1.0f / static_cast<float>(n);
        for (int step = 1; step <= n && !hit; ++step) {
            float i = static_cast<float>(step);
            float toi = 2.0f;
            // The answers are stored before they are joined. With the calls inside one condition
            // the first hit would skip the remaining sweeps, and one of those may find an earlier
            // contact.
            bool a = SweepLineSegmentsVsRestingLineSegments(partner, layer, dt, i, &toi);
            bool b = SweepLineSegmentsVsRestingCircles(partner, layer, dt, i, &toi);
            bool c = SweepCirclesVsRestingLineSegments(partner, layer, dt, i, &toi);
            bool d = SweepCirclesVsRestingCircles(partner, layer, dt, i, &toi);
            if (a || b || c || d) {
                hit = true;
                poseAt(this, (i - 1.0f) * dt + dt * toi, PendingGeometryRecord());
                DGEO_C& theirs = partner->PendingGeometryRecord();
                // A partner at rest is still at its frame-start pose.
                theirs.contactPosition = Point2D(partner->oldPosition);
                theirs.contactOrientation = partner->oldOrientation;
            }
        }
    } else if (updateOnIdle) {
        // There are no times here, so the contacts of the four tests stand side by side. These
        // calls too have to run to the end before their answers are joined.
        bool a = TestLineSegmentsWithLineSegments(partner, layer);
        bool b = TestLineSegmentsWithCircles(partner, layer);
        bool c = TestCirclesWithLineSegments(partner, layer);
        bool d = TestCirclesWithCircles(partner, layer);
        hit = a || b || c || d;
        if (hit) {
            for (DynamicObject* o : {this, partner}) {
                DGEO_C& record = o->PendingGeometryRecord();
                record.contactPosition = Point2D(o->oldPosition);
                record.contactOrientation = o->oldOrientation;
            }
        }
    }
    // For a pair without contact nothing is committed, on either side.
    if (!hit)
        return;
    DGEO_C& mine = PendingGeometryRecord();
    DGEO_C& theirs = partner->PendingGeometryRecord();
    // Each record names the other object. The commits come last, when shapes, pose and names are
    // in place.
    mine.id =
        static_cast<int>(EncodeObjectId(static_cast<int>(DynamicObjectBase) + partner->slotIndex, *layer, partner->zCollision));
    mine.gameObject = partner->owner;
    theirs.id = static_cast<int>(EncodeObjectId(static_cast<int>(DynamicObjectBase) + slotIndex, *layer, zCollision));
    theirs.gameObject = owner;
    collisionResults.CommitDynamicGeometryResult();
    partner->collisionResults.CommitDynamicGeometryResult();
}

// Both objects moving.

void DynamicObject::SweepLineSegmentsVsMovingLineSegments(DynamicObject* partner, const unsigned char*, float dt,
                                                          float i, float* myToi, float* partnerToi, const int* subSteps,
                                                          bool* myHit, bool* partnerHit)
{
    // The sub-step is taken in two halves: first my segments move from t0 to t1 against the
    // partner's as they were at t0, then the partner's move against mine as they are at t1. One
    // side rests in each half, so SegmentSideTest serves for both.
    float t0 = (i - 1.0f) * dt, t1 = dt * i;
    // The frame from t0 to its end: in step 2 of 4 it is (4 - 2 + 1) * 0.25 = 0.75.
    float rest = (static_cast<float>(*subSteps) - i + 1.0f) * dt;
    positionAtTime = PositionAtTime(t1);
    partner->positionAtTime = partner->PositionAtTime(t1);
    Point2D myStart(PivotAtTime(t0)), partnerStart(partner->PivotAtTime(t0));
    Point2D myEnd(PivotAtTime(t1)), partnerEnd(partner->PivotAtTime(t1));

    Side me(this, myToi, myHit), them(partner, partnerToi, partnerHit);
    bool myFound = false, partnerFound = false;
    int mine = LineSegmentCount(*this), theirs = LineSegmentCount(*partner);
    for (int s = 0; s < mine; ++s) {
        if (!HasSegment(*this, s))
            continue;
        LineSegment2D S = SegmentAtSubStepStart(*this, s, i, t0);
        LineSegment2D S1 = SegmentAt(*this, s, t1);
        *lineSegmentsAtTime[static_cast<std::size_t>(s)] = S1;
        // nS0 goes with the half in which my segment moves, nS1 with the partner's half, where my
        // segment is held at t1.
        Vector2D nS0 = FaceNormal(S), nS1 = FaceNormal(S1);
        for (int p = 0; p < theirs; ++p) {
            if (!HasSegment(*partner, p))
                continue;
            LineSegment2D P = SegmentAtSubStepStart(*partner, p, i, t0);
            LineSegment2D P1 = SegmentAt(*partner, p, t1);
            *partner->lineSegmentsAtTime[static_cast<std::size_t>(p)] = P1;
            Vector2D nP0 = FaceNormal(P);
            unsigned sId = static_cast<unsigned>(SegmentUserId(*this, s));
            unsigned pId = static_cast<unsigned>(SegmentUserId(*partner, p));

            // The partner's segment keeps its place and normal of t0 here. The last two values are
            // my ends at time 1 of the frame, from which the depth is taken.
            SegmentSideInput mySide{this,
                                    S,
                                    S1,
                                    nS0,
                                    P,
                                    nP0,
                                    myStart,
                                    myEnd,
                                    dt,
                                    rest,
                                    At(*this, LocalSegment(*this, s).pointA, 1.0f),
                                    At(*this, LocalSegment(*this, s).pointB, 1.0f)};
            SegmentSideTest(mySide, me.thickness, me.approached, myFound, [&](float u, const Contact& c) {
                me.Write(u, Pool::LineSegments, c, pId, true, static_cast<int>(sId));
            });
            // Set by me.Write as soon as this sweep finds a contact of mine. From then on the
            // partner's half is skipped, and CloseMovingSweep gives a partner without a hit its
            // entry by mirroring mine.
            if (*myHit)
                continue;
            // The roles exchanged: the partner's segment moves and mine rests where it has
            // arrived, S1 with nS1.
            SegmentSideInput partnerSide{partner,
                                         P,
                                         P1,
                                         nP0,
                                         S1,
                                         nS1,
                                         partnerStart,
                                         partnerEnd,
                                         dt,
                                         rest,
                                         At(*partner, LocalSegment(*partner, p).pointA, 1.0f),
                                         At(*partner, LocalSegment(*partner, p).pointB, 1.0f)};
            SegmentSideTest(partnerSide, them.thickness, them.approached, partnerFound, [&](float u, const Contact& c) {
                them.Write(u, Pool::LineSegments, c, sId, true, static_cast<int>(pId));
            });
        }
    }
    // A ray hit sets the flag only when its entry is chosen; a detection sets it regardless.
    if (myFound)
        *myHit = true;
    if (partnerFound)
        *partnerHit = true;
    CloseMovingSweep(me, Pool::LineSegments, true, them, Pool::LineSegments, true);
}

void DynamicObject::SweepLineSegmentsVsMovingCircles(DynamicObject* partner, const unsigned char*, float dt, float i,
                                                     float* myToi, float* partnerToi, const int* subSteps, bool* myHit,
                                                     bool* partnerHit)
{
    // My half works backwards from t1: where the moved segment cuts the circle, the point that
    // touches is followed back along its way to the place where it entered. The partner's half is
    // a forward sweep of the circle against my segment at t1.
    float t0 = (i - 1.0f) * dt, t1 = dt * i;
    // Counted from t1, unlike rest in the segment sweeps, because SweepPoint carries on from
    // there: in step 2 of 4 it is 0.5, where rest would be 0.75.
    float after = (static_cast<float>(*subSteps) - i) * dt;
    positionAtTime = PositionAtTime(t1);
    partner->positionAtTime = partner->PositionAtTime(t1);
    Point2D P1(PivotAtTime(t1)), Q1(partner->PivotAtTime(t1));

    Side me(this, myToi, myHit), them(partner, partnerToi, partnerHit);
    int mine = LineSegmentCount(*this), theirs = CircleCount(*partner);
    for (int s = 0; s < mine; ++s) {
        if (!HasSegment(*this, s))
            continue;
        LineSegment2D S1 = SegmentAt(*this, s, t1);
        *lineSegmentsAtTime[static_cast<std::size_t>(s)] = S1;
        const Point2D& A1 = S1.pointA;
        const Point2D& B1 = S1.pointB;
        Vector2D d = Normalized(B1 - A1);
        Vector2D n = LeftNormal(d);
        int sId = SegmentUserId(*this, s);
        for (int k = 0; k < theirs; ++k) {
            if (!HasCircle(*partner, k))
                continue;
            const Circle2D& local = LocalCircle(*partner, k);
            float r = local.radius;
            Circle2D& atTime = *partner->circlesAtTime[static_cast<std::size_t>(k)];
            Point2D C0 = CentreAtSubStepStart(*partner, k, i, t0);
            Point2D C1 = At(*partner, local.center, t1);
            // Only the centre is written. The scratch circle keeps its radius, which is read as
            // rs.
            atTime.center = C1;
            float rs = atTime.radius;
            Point2D F;
            // F is the point on my segment's line nearest to the circle's centre and h its
            // distance, with the segment at t1 and the circle at t0.
            float h = DistanceToLine(C0, A1, d, F);
            int cId = CircleUserId(*partner, k);
            Circle2D resting(C0, r);

            // My half: my segment moves, the circle rests at t0.
            auto myContact = [&](float u, const Point2D& point, const Point2D& end) {
                Contact c;
                c.point[0] = point;
                // The normal runs from the circle's centre to the point, so out of the circle
                // towards my object. The depth is how far the point goes on against it until the
                // end of the frame.
                c.normal = Normalized(point - C0);
                c.penetration = Math::DotProduct(c.normal, point - end);
                me.Write(u, Pool::Circles, c, static_cast<unsigned>(cId), true, sId);
            };
            // Below 0 when F lies between the ends: A1 (0, 0), B1 (10, 0) and F (4, 0) give -4 * 6
            // = -24. It is 0 when F is one of the ends.
            float cut = Math::DotProduct(A1 - F, B1 - F);
            if (r > h) {
                // F belongs to the segment and is its deepest point in the circle, so it stands
                // for the contact.
                if (cut < 0.0f) {
                    SweptPoint f = SweepPoint(*this, F, P1, dt, after);
                    // way leads back to t0, so a product at or below 0 means that the segment
                    // moved with its face ahead.
                    if (Math::DotProduct(n, f.way) <= 0.0f) {
                        me.approached = true;
                        Point2D E;
                        // F is inside the circle, so the ray back along its way crosses the
                        // outline once, at E, where F came in.
                        if (RayAgainstCircle(resting, F, f.way, E) == ClassifyResult::OnePoint) {
                            float sDist = Distance(F, E);
                            // The entry lies within this sub-step. The ray ran backwards from t1,
                            // hence the remainder: len 10 and sDist 4 give a time of 0.6.
                            if (sDist <= f.len) {
                                myContact((f.len - sDist) / f.len, E, f.end);
                            } else {
                                // F was inside before the sub-step began. It counts at time 0 if
                                // its depth is below the limit, which then shrinks to that depth.
                                Vector2D m = Normalized(E - C0);
                                float D = NotNegative(Math::DotProduct(E - F, m));
                                if (me.thickness > D) {
                                    me.thickness = D;
                                    myContact(0.0f, E, f.end);
                                }
                            }
                        }
                    }
                } else {
                    // The nearest point is off the segment, so one of the ends has to be what
                    // touches. Far marks an end that offers nothing: it is outside the circle, or
                    // it did not move with the face ahead.
                    float sX[2] = {Far, Far};
                    SweptPoint w[2];
                    Point2D EX[2];
                    const Point2D ends[2] = {A1, B1};
                    for (int e = 0; e < 2; ++e) {
                        ClassifyResult where = ends[e].ClassifyToCircle(resting);
                        if (where == ClassifyResult::Outside)
                            continue;
                        w[e] = SweepPoint(*this, ends[e], P1, dt, after);
                        if (!(Math::DotProduct(n, w[e].way) <= 0.0f))
                            continue;
                        me.approached = true;
                        if (where == ClassifyResult::Inside) {
                            // Here sX is measured from the end's place at t0 to its point of
                            // entry, so sX / len is the time directly, without the remainder used
                            // for F.
                            if (RayAgainstCircle(resting, ends[e], w[e].way, EX[e]) == ClassifyResult::OnePoint)
                                sX[e] = Distance(w[e].start, EX[e]);
                        } else {
                            // An end exactly on the outline at t1 touches at the end of the
                            // sub-step: sX equal to len gives time 1.
                            sX[e] = w[e].len;
                            EX[e] = ends[e];
                        }
                    }
                    // The end with the shorter way to its entry, B in a tie. If both are at Far, B
                    // is picked as well and then fails both tests that follow.
                    int e = sX[1] > sX[0] ? 0 : 1;
                    if (sX[e] <= w[e].len) {
                        myContact(Fraction(sX[e], w[e].len), EX[e], w[e].end);
                    } else if (sX[e] != Far) {
                        // The entry is farther off than the end travelled, so the end is treated
                        // as an overlap at time 0, subject to the same limit.
                        Vector2D m = Normalized(EX[e] - C0);
                        float D = Math::DotProduct(EX[e] - ends[e], m);
                        if (me.thickness > D) {
                            me.thickness = D;
                            myContact(0.0f, EX[e], w[e].end);
                        }
                    }
                }
            } else if (r == h && cut <= 0.0f) {
                // The line just touches the circle at t1, between the ends of the segment or at
                // one of them. That is a contact at time 1.
                SweptPoint f = SweepPoint(*this, F, P1, dt, after);
                if (Math::DotProduct(n, f.way) <= 0.0f) {
                    me.approached = true;
                    myContact(1.0f, F, f.end);
                }
            }

            // The partner's half: the circle moves, my segment rests at t1.
            if (*myHit)
                continue;
            Point2D Ce = At(*partner, local.center, 1.0f);
            // The partner's circle hit my segment, so its entry goes to LineSegments and names a
            // circle as its own shape.
            auto theirsWrite = [&](float u, const Contact& c) {
                them.Write(u, Pool::LineSegments, c, static_cast<unsigned>(sId), false, cId);
            };
            // The circle's point that comes to my face first. Example: centre (0, 7), radius 2 and
            // a face along y = 0 looking up give G (0, 5). A move of 10 straight down meets the
            // segment after 5, time 0.5, and if the frame ends with that move the depth is 5.
            Point2D G = C0 - n * r;
            Vector2D v = C1 - C0;
            float Lc = v.Length();
            v.Normalize();
            ClassifyResult k1 = ClassifyResult::NoIntersection;
            // A circle that does not move against the face leaves k1 at NoIntersection, and the
            // segment's ends are tried below.
            if (Math::DotProduct(n, v) <= 0.0f) {
                them.approached = true;
                Point2D H;
                k1 = RayAgainstSegment(S1, G, v, H);
                if (k1 == ClassifyResult::Intersecting) {
                    float sDist = Distance(H, G);
                    if (sDist <= Lc) {
                        Contact c;
                        c.point[0] = H;
                        c.normal = n;
                        c.penetration = Math::DotProduct(-n, (Ce - n * r) - H);
                        theirsWrite(sDist / Lc, c);
                    }
                } else if (k1 == ClassifyResult::Overlapping) {
                    // G moves along the segment's own line, so the nearer end tells how soon it
                    // gets there. The circle merely grazes the segment, hence a depth of 0.
                    float sDist = std::min(Distance(A1, G), Distance(B1, G));
                    if (sDist <= Lc) {
                        Contact c;
                        c.point[0] = G;
                        c.normal = Normalized(C0 - G);
                        c.penetration = 0.0f;
                        theirsWrite(Fraction(sDist, Lc), c);
                    }
                } else if (RayAgainstSegment(S1, G, n, H) == ClassifyResult::Intersecting) {
                    // Nothing ahead, but a ray along the face normal meets the segment: G is
                    // behind the face already, by D.
                    float D = Distance(G, H);
                    if (them.thickness > D) {
                        them.thickness = D;
                        Contact c;
                        c.point[0] = G;
                        c.normal = n;
                        Point2D foot;
                        c.penetration = DistanceToLine(Ce - n * rs, A1, d, foot);
                        theirsWrite(0.0f, c);
                    }
                }
            }
            // The ray from G met the segment, within reach or not, so it is the face that the
            // circle comes to and the ends are left out.
            if (k1 != ClassifyResult::NoIntersection)
                continue;
            float sX[2] = {Far, Far}, LX[2] = {0.0f, 0.0f};
            Vector2D wX[2];
            bool toward[2] = {false, false};
            const Point2D ends[2] = {A1, B1};
            for (int e = 0; e < 2; ++e) {
                // The circle's motion is reversed and applied to an end of my segment, which so
                // travels towards the circle as it stood at t0. Q1 is the point at t1 about which
                // the partner turns.
                Vector2D Z = ends[e] - Q1;
                wX[e] = partner->ApplyReversedMotion(Z, dt) - Z;
                LX[e] = wX[e].Length();
                wX[e].Normalize();
                toward[e] = Math::DotProduct(n, wX[e]) >= 0.0f;
                if (!toward[e])
                    continue;
                them.approached = true;
                Point2D EX;
                // From outside, the first crossing is where the end enters the circle. Without a
                // crossing sX stays at Far and the comparison with the way fails.
                if (RayAgainstCircle(resting, ends[e], wX[e], EX) != ClassifyResult::NoIntersection)
                    sX[e] = Distance(EX, ends[e]);
            }
            int e = sX[1] > sX[0] ? 0 : 1;
            const Point2D& X = ends[e];
            if (sX[e] <= LX[e]) {
                float u = Fraction(sX[e], LX[e]);
                // The circle's centre at the time of contact, on the straight line from C0 to C1.
                // The normal runs from the segment's end to this place.
                Point2D Cu = C0 + (C1 - C0) * u;
                Contact c;
                c.point[0] = X;
                c.normal = Normalized(Cu - X);
                c.penetration = Math::DotProduct(c.normal, X - (Ce - c.normal * r));
                theirsWrite(u, c);
            } else if (toward[e]) {
                Point2D E;
                // A single crossing in the opposite direction means that the end lies inside the
                // circle at t0. D, the way back out, is what is held against the limit.
                if (RayAgainstCircle(resting, X, -wX[e], E) == ClassifyResult::OnePoint) {
                    float D = Distance(E, X);
                    if (them.thickness > D) {
                        them.thickness = D;
                        Contact c;
                        c.point[0] = X;
                        c.normal = Normalized(C0 - X);
                        c.penetration = Math::DotProduct(c.normal, X - (Ce - c.normal * rs));
                        theirsWrite(0.0f, c);
                    }
                }
            }
        }
    }
    // The pools cross over: my segments hit circles, and the partner's circles hit segments.
    CloseMovingSweep(me, Pool::Circles, true, them, Pool::LineSegments, false);
}

// Two halves like the other sweeps of moving pairs, both done by MovingCircleTest: my circle runs
// from t0 to t1 against the partner's at t0, then the partner's runs against mine at t1. There is
// no sub-step count among the arguments, as no depth here needs the length of the remaining frame.
void DynamicObject::SweepCirclesVsMovingCircles(DynamicObject* partner, const unsigned char*, float dt, float i,
                                                float* myToi, float* partnerToi, bool* myHit, bool* partnerHit)
{
    float t0 = (i - 1.0f) * dt, t1 = dt * i;
    Side me(this, myToi, myHit), them(partner, partnerToi, partnerHit);
    int mine = CircleCount(*this), theirs = CircleCount(*partner);
    for (int m = 0; m < mine; ++m) {
        if (!HasCircle(*this, m))
            continue;
        const Circle2D& myLocal = LocalCircle(*this, m);
        Point2D myS = CentreAtSubStepStart(*this, m, i, t0);
        Point2D myE = At(*this, myLocal.center, t1);
        circlesAtTime[static_cast<std::size_t>(m)]->center = myE;
        float myRs = circlesAtTime[static_cast<std::size_t>(m)]->radius;
        int mId = CircleUserId(*this, m);
        // My centre at the end of the frame gives the depth for a contact met during the move. The
        // frame-start centre below serves for circles that overlapped already.
        Point2D myEnd = At(*this, myLocal.center, 1.0f);
        Point2D myOld = oldCircles[static_cast<std::size_t>(m)]->center;
        for (int p = 0; p < theirs; ++p) {
            if (!HasCircle(*partner, p))
                continue;
            const Circle2D& theirLocal = LocalCircle(*partner, p);
            Point2D theirS = CentreAtSubStepStart(*partner, p, i, t0);
            Point2D theirE = At(*partner, theirLocal.center, t1);
            partner->circlesAtTime[static_cast<std::size_t>(p)]->center = theirE;
            int pId = CircleUserId(*partner, p);

            CircleMove hit;
            if (MovingCircleTest(myS, myE, myLocal.radius, theirS, theirLocal.radius, me.thickness, me.approached, hit)) {
                Contact c;
                c.point[0] = hit.point;
                c.normal = hit.normal;
                c.penetration = CirclePenetration(hit.ahead ? myEnd : myOld, myLocal.radius, hit);
                me.Write(hit.u, Pool::Circles, c, static_cast<unsigned>(pId), false, mId);
            }
            // One hit of mine ends the partner's tests for the rest of this sweep; its entry then
            // comes from the closing step.
            if (*myHit)
                continue;
            // My circle is held where it has arrived, with the radius of its scratch copy.
            if (MovingCircleTest(theirS, theirE, theirLocal.radius, myE, myRs, them.thickness, them.approached, hit)) {
                Contact c;
                c.point[0] = hit.point;
                c.normal = hit.normal;
                Point2D theirOld = partner->oldCircles[static_cast<std::size_t>(p)]->center;
                c.penetration = CirclePenetration(hit.ahead ? theirE : theirOld, theirLocal.radius, hit);
                them.Write(hit.u, Pool::Circles, c, static_cast<unsigned>(mId), false, pId);
            }
        }
    }
    CloseMovingSweep(me, Pool::Circles, false, them, Pool::Circles, false);
}

// Against a resting partner.

bool DynamicObject::SweepLineSegmentsVsRestingLineSegments(DynamicObject* partner, const unsigned char*, float dt,
                                                           float i, float* toi)
{
    // Just the first half of the sweep of two moving objects: the partner has no motion of its
    // own, so nothing is tested from its side.
    float t0 = (i - 1.0f) * dt, t1 = i * dt;
    Point2D P0(PivotAtTime(t0));
    positionAtTime = PositionAtTime(t1);
    Point2D P1(PivotAtTime(t1));
    float rest = dt * (static_cast<float>(subStepCount) - i + 1.0f);
    // No caller waits for this flag. Side needs a place for it, while the answer goes out as the
    // return value.
    bool hitFlag = false;
    Side me(this, toi, &hitFlag);
    bool found = false, tested = false;
    int mine = LineSegmentCount(*this), theirs = LineSegmentCount(*partner);
    for (int s = 0; s < mine; ++s) {
        if (!HasSegment(*this, s))
            continue;
        LineSegment2D S0 = SegmentAtSubStepStart(*this, s, i, t0);
        LineSegment2D S1 = SegmentAt(*this, s, t1);
        *lineSegmentsAtTime[static_cast<std::size_t>(s)] = S1;
        Vector2D u = FaceNormal(S0);
        int sId = SegmentUserId(*this, s);
        for (int p = 0; p < theirs; ++p) {
            // Testing the frame's pointer is enough, because the partner's selected variant is not
            // read: its shape comes from the frame-start copy.
            if (!partner->currentFrame->lineSegments[static_cast<std::size_t>(p)])
                continue;
            const LineSegment2D& R = *partner->oldLineSegments[static_cast<std::size_t>(p)];
            Vector2D v = FaceNormal(R);
            unsigned pId = static_cast<unsigned>(SegmentUserId(*partner, p));
            SegmentSideInput in{this, S0, S1, u, R, v, P0, P1, dt, rest,
                                At(*this, LocalSegment(*this, s).pointA, 1.0f),
                                At(*this, LocalSegment(*this, s).pointB, 1.0f)};
            SegmentSideTest(in, me.thickness, tested, found, [&](float f, const Contact& c) {
                me.Write(f, Pool::LineSegments, c, pId, true, sId);
            });
        }
    }
    // A contact can be found and still be dropped as later than that of a sweep before. Then this
    // sweep has no entry to mirror or commit.
    if (me.written)
        CloseRestingSweep(*me.record, Pool::LineSegments, true, partner->PendingGeometryRecord(), Pool::LineSegments,
                          true);
    // True for a dropped contact as well. The pair did collide in this sub-step, and toi holds the
    // earlier time.
    return found;
}

// The first half of SweepLineSegmentsVsMovingCircles with a circle at rest: my segment is placed
// at t1 and the touching point followed back to where it entered the circle.
bool DynamicObject::SweepLineSegmentsVsRestingCircles(DynamicObject* partner, const unsigned char*, float dt, float i,
                                                      float* toi)
{
    float t1 = i * dt;
    positionAtTime = PositionAtTime(t1);
    Point2D P1(PivotAtTime(t1));
    float after = dt * (static_cast<float>(subStepCount) - i);
    bool hitFlag = false;
    Side me(this, toi, &hitFlag);
    bool found = false;
    int mine = LineSegmentCount(*this), theirs = CircleCount(*partner);
    for (int s = 0; s < mine; ++s) {
        if (!HasSegment(*this, s))
            continue;
        LineSegment2D S1 = SegmentAt(*this, s, t1);
        *lineSegmentsAtTime[static_cast<std::size_t>(s)] = S1;
        const Point2D& A1 = S1.pointA;
        const Point2D& B1 = S1.pointB;
        Vector2D d1 = Normalized(B1 - A1);
        Vector2D c = LeftNormal(d1);
        int sId = SegmentUserId(*this, s);
        for (int k = 0; k < theirs; ++k) {
            if (!partner->currentFrame->circles[static_cast<std::size_t>(k)])
                continue;
            const Circle2D& circle = *partner->oldCircles[static_cast<std::size_t>(k)];
            const Point2D& K = circle.center;
            float r = circle.radius;
            unsigned kId = static_cast<unsigned>(CircleUserId(*partner, k));
            auto write = [&](float f, const Point2D& point, const Vector2D& normal, const Point2D& end) {
                // Set before Side decides, so it holds for contacts too late to be stored too.
                found = true;
                Contact contact;
                contact.point[0] = point;
                contact.normal = normal;
                contact.penetration = Math::DotProduct(point - end, normal);
                me.Write(f, Pool::Circles, contact, kId, true, sId);
            };
            Point2D F;
            // The cases to tell apart: the line cuts the circle with F on the segment, it cuts
            // with F beyond an end so that an end must serve, or it just touches.
            float delta = DistanceToLine(K, A1, d1, F);
            float cut = Math::DotProduct(B1 - F, A1 - F);
            if (r > delta) {
                if (cut < 0.0f) {
                    SweptPoint f = SweepPoint(*this, F, P1, dt, after);
                    Point2D X;
                    if (Math::DotProduct(c, f.way) <= 0.0f &&
                        RayAgainstCircle(circle, F, f.way, X) == ClassifyResult::OnePoint) {
                        float I = Distance(F, X);
                        Vector2D n = Normalized(X - K);
                        if (f.len >= I) {
                            write((f.len - I) / f.len, X, n, f.end);
                        } else {
                            // The way back out is longer than the sub-step's motion, so F was
                            // inside at t0. Its depth is measured along the circle's normal and
                            // has to be below the limit.
                            float depth = NotNegative(Math::DotProduct(X - F, n));
                            if (me.thickness > depth) {
                                me.thickness = depth;
                                write(0.0f, X, n, f.end);
                            }
                        }
                    }
                } else {
                    float I[2] = {Far, Far};
                    SweptPoint w[2];
                    Point2D X[2];
                    const Point2D ends[2] = {A1, B1};
                    for (int e = 0; e < 2; ++e) {
                        ClassifyResult where = ends[e].ClassifyToCircle(circle);
                        if (where == ClassifyResult::Outside)
                            continue;
                        w[e] = SweepPoint(*this, ends[e], P1, dt, after);
                        if (!(Math::DotProduct(c, w[e].way) <= 0.0f))
                            continue;
                        if (where == ClassifyResult::Inside) {
                            if (RayAgainstCircle(circle, ends[e], w[e].way, X[e]) == ClassifyResult::OnePoint)
                                I[e] = Distance(w[e].start, X[e]);
                        } else {
                            I[e] = w[e].len;
                            X[e] = ends[e];
                        }
                    }
                    // These distances run from t0 to the entry, so the smaller one belongs to the
                    // end that entered first. A tie goes to B.
                    int e = I[1] > I[0] ? 0 : 1;
                    if (I[e] <= w[e].len) {
                        write(Fraction(I[e], w[e].len), X[e], Normalized(X[e] - K), w[e].end);
                    } else if (I[e] != Far) {
                        Vector2D n = Normalized(X[e] - K);
                        // The depth of the end as it stands at t1, seen from its point of entry.
                        float depth = Math::DotProduct(X[e] - ends[e], n);
                        if (me.thickness > depth) {
                            me.thickness = depth;
                            write(0.0f, X[e], n, w[e].end);
                        }
                    }
                }
            } else if (r == delta && cut <= 0.0f) {
                SweptPoint f = SweepPoint(*this, F, P1, dt, after);
                if (Math::DotProduct(c, f.way) <= 0.0f)
                    write(1.0f, F, Normalized(F - K), f.end);
            }
        }
    }
    // My segment hit a circle, so my entry is in Circles. The partner was hit by a segment, so its
    // entry goes to LineSegments and names a circle as its own shape.
    if (me.written)
        CloseRestingSweep(*me.record, Pool::Circles, true, partner->PendingGeometryRecord(), Pool::LineSegments, false);
    return found;
}

// The circle is tried first with the point that faces the segment, and if that ray misses, against
// the two ends. Overlaps that exist at the start of the sub-step are recorded at time 0, within
// the thickness limit.
bool DynamicObject::SweepCirclesVsRestingLineSegments(DynamicObject* partner, const unsigned char*, float dt, float i,
                                                      float* toi)
{
    float t0 = (i - 1.0f) * dt, t1 = i * dt;
    Point2D P1(PivotAtTime(t1));
    bool hitFlag = false;
    Side me(this, toi, &hitFlag);
    bool found = false;
    int mine = CircleCount(*this), theirs = LineSegmentCount(*partner);
    for (int m = 0; m < mine; ++m) {
        if (!HasCircle(*this, m))
            continue;
        const Circle2D& local = LocalCircle(*this, m);
        Point2D W;
        float r0;
        // In the first sub-step both place and radius come from the frame-start copy; later the
        // place is computed and the radius is that of the selected variant.
        if (i == 1.0f) {
            W = oldCircles[static_cast<std::size_t>(m)]->center;
            r0 = oldCircles[static_cast<std::size_t>(m)]->radius;
        } else {
            W = At(*this, local.center, t0);
            r0 = local.radius;
        }
        Point2D E1 = At(*this, local.center, t1);
        circlesAtTime[static_cast<std::size_t>(m)]->center = E1;
        float r = local.radius;
        float rS = circlesAtTime[static_cast<std::size_t>(m)]->radius;
        Point2D h = At(*this, local.center, 1.0f);
        Circle2D start(W, r0);
        int mId = CircleUserId(*this, m);
        for (int p = 0; p < theirs; ++p) {
            if (!partner->currentFrame->lineSegments[static_cast<std::size_t>(p)])
                continue;
            const LineSegment2D& R = *partner->oldLineSegments[static_cast<std::size_t>(p)];
            unsigned pId = static_cast<unsigned>(SegmentUserId(*partner, p));
            auto write = [&](float f, const Point2D& point, const Vector2D& normal, float penetration) {
                found = true;
                Contact contact;
                contact.point[0] = point;
                contact.normal = normal;
                contact.penetration = penetration;
                me.Write(f, Pool::LineSegments, contact, pId, false, mId);
            };
            Vector2D along = Normalized(R.pointB - R.pointA);
            Vector2D g = LeftNormal(along);
            // The circle's point that comes to the face first: for a face along y = 0 looking up
            // and a circle of radius 2 at (3, 6) it is (3, 4).
            Point2D pt = W - g * r0;
            Vector2D D = E1 - W;
            float len = D.Length();
            D.Normalize();
            ClassifyResult k = ClassifyResult::NoIntersection;
            if (Math::DotProduct(g, D) <= 0.0f) {
                Point2D X;
                k = RayAgainstSegment(R, pt, D, X);
                if (k == ClassifyResult::Intersecting) {
                    float Fd = Distance(X, pt);
                    if (len >= Fd) {
                        // The same point of the circle at the end of the frame. How far it lies
                        // behind the face, seen from the crossing, is the depth.
                        Point2D Y = h - g * r;
                        write(Fd / len, X, g, Math::DotProduct(Y - X, -g));
                    }
                } else if (k == ClassifyResult::Overlapping) {
                    // The point slides along the segment's line. The nearer end sets the time, and
                    // the depth is 0 because the circle does not go through.
                    float Fd = std::min(Distance(R.pointA, pt), Distance(R.pointB, pt));
                    if (len >= Fd)
                        write(Fraction(Fd, len), pt, Normalized(W - pt), 0.0f);
                } else if (RayAgainstSegment(R, pt, g, X) == ClassifyResult::Intersecting) {
                    float dd = Distance(pt, X);
                    // The point starts behind the face by dd. dd decides whether the overlap
                    // counts, while the depth stored comes from the circle's place at the end of
                    // the frame.
                    if (me.thickness > dd) {
                        me.thickness = dd;
                        Point2D foot;
                        write(0.0f, pt, g, DistanceToLine(h - g * rS, R.pointA, along, foot));
                    }
                }
            }
            if (k != ClassifyResult::NoIntersection)
                continue;
            float Fd[2] = {Far, Far}, lens[2] = {0.0f, 0.0f};
            Vector2D ways[2];
            const Point2D ends[2] = {R.pointA, R.pointB};
            for (int e = 0; e < 2; ++e) {
                // My motion reversed takes the segment's ends towards the circle at t0, about the
                // point my object turns about at t1.
                Vector2D J = ends[e] - P1;
                ways[e] = ApplyReversedMotion(J, dt) - J;
                lens[e] = ways[e].Length();
                ways[e].Normalize();
                Point2D X;
                if (Math::DotProduct(g, ways[e]) >= 0.0f &&
                    RayAgainstCircle(start, ends[e], ways[e], X) != ClassifyResult::NoIntersection)
                    Fd[e] = Distance(X, ends[e]);
            }
            int e = Fd[1] > Fd[0] ? 0 : 1;
            const Point2D& X = ends[e];
            // A crossing farther off than the way is not reached in this sub-step; an end left at
            // Far fails here in the same manner.
            if (Fd[e] <= lens[e]) {
                float f = Fraction(Fd[e], lens[e]);
                // The centre at the time of contact, taken on the straight line from W to E1,
                // gives the normal from the segment's end to the circle.
                Vector2D n = Normalized((W + (E1 - W) * f) - X);
                write(f, X, n, Math::DotProduct(X - (h - n * r), n));
            } else if (Math::DotProduct(g, -ways[e]) <= 0.0f) {
                Point2D Y;
                // The reverse of ways is the direction in which the circle moves. One single
                // crossing along it means that the end starts inside the circle, and the way to
                // that crossing is the overlap.
                if (RayAgainstCircle(start, X, -ways[e], Y) == ClassifyResult::OnePoint) {
                    float dd = Distance(Y, X);
                    if (me.thickness > dd) {
                        me.thickness = dd;
                        Vector2D n = Normalized(W - X);
                        write(0.0f, X, n, Math::DotProduct(X - (h - n * rS), n));
                    }
                }
            }
        }
    }
    // Crossed over compared with the sweep of my segments: my circle hit a segment, the partner's
    // segment was hit by a circle.
    if (me.written)
        CloseRestingSweep(*me.record, Pool::LineSegments, false, partner->PendingGeometryRecord(), Pool::Circles, true);
    return found;
}

// MovingCircleTest does the work, with the partner's circle at its frame-start place. It also asks
// for an approached flag, which has no further use against a partner at rest.
bool DynamicObject::SweepCirclesVsRestingCircles(DynamicObject* partner, const unsigned char*, float dt, float i,
                                                 float* toi)
{
    float t0 = (i - 1.0f) * dt, t1 = dt * i;
    bool hitFlag = false;
    Side me(this, toi, &hitFlag);
    bool approached = false;
    int mine = CircleCount(*this), theirs = CircleCount(*partner);
    for (int m = 0; m < mine; ++m) {
        if (!HasCircle(*this, m))
            continue;
        const Circle2D& local = LocalCircle(*this, m);
        Point2D S = CentreAtSubStepStart(*this, m, i, t0);
        Point2D E = At(*this, local.center, t1);
        circlesAtTime[static_cast<std::size_t>(m)]->center = E;
        // My centre at the end of the frame and below at its start: the first gives the depth of a
        // contact met during the move, the second that of an overlap.
        Point2D Xa = At(*this, local.center, 1.0f);
        Point2D Xo = oldCircles[static_cast<std::size_t>(m)]->center;
        int mId = CircleUserId(*this, m);
        for (int p = 0; p < theirs; ++p) {
            if (!partner->currentFrame->circles[static_cast<std::size_t>(p)])
                continue;
            const Circle2D& K = *partner->oldCircles[static_cast<std::size_t>(p)];
            CircleMove hit;
            if (!MovingCircleTest(S, E, local.radius, K.center, K.radius, me.thickness, approached, hit))
                continue;
            Contact c;
            c.point[0] = hit.point;
            c.normal = hit.normal;
            c.penetration = CirclePenetration(hit.ahead ? Xa : Xo, local.radius, hit);
            me.Write(hit.u, Pool::Circles, c, static_cast<unsigned>(CircleUserId(*partner, p)), false, mId);
        }
    }
    if (me.written)
        CloseRestingSweep(*me.record, Pool::Circles, false, partner->PendingGeometryRecord(), Pool::Circles, false);
    // Side sets this flag for each contact it is given, also for one it drops as too late, so it
    // can serve as the answer.
    return hitFlag;
}

// Discrete tests of two resting objects.

namespace {

// Lets one TestPair stand for the four combinations of shapes.
enum class ShapeKind { LineSegment, Circle };

// The points where two frame-start shapes meet: 0, 1 or 2.
int Meet(const DynamicObject& a, ShapeKind aKind, int ak, const DynamicObject& b, ShapeKind bKind, int bk, Point2D* points)
{
    ClassifyResult r;
    // Two segments report their meeting in another form than the tests with circles: as one point,
    // or as a common stretch whose two ends become the contact points.
    if (aKind == ShapeKind::LineSegment && bKind == ShapeKind::LineSegment) {
        LineSegment2D overlap;
        r = a.oldLineSegments[static_cast<std::size_t>(ak)]->ClassifyToLineSegment(
            *b.oldLineSegments[static_cast<std::size_t>(bk)], points[0], overlap);
        if (r == ClassifyResult::Intersecting)
            return 1;
        if (r == ClassifyResult::Overlapping) {
            points[0] = overlap.pointA;
            points[1] = overlap.pointB;
            return 2;
        }
        return 0;
    }
    if (aKind == ShapeKind::LineSegment)
        r = a.oldLineSegments[static_cast<std::size_t>(ak)]->ClassifyToCircle(*b.oldCircles[static_cast<std::size_t>(bk)],
                                                                               points);
    else if (bKind == ShapeKind::LineSegment)
        r = a.oldCircles[static_cast<std::size_t>(ak)]->ClassifyToLineSegment(
            *b.oldLineSegments[static_cast<std::size_t>(bk)], points);
    else
        r = a.oldCircles[static_cast<std::size_t>(ak)]->ClassifyToCircle(*b.oldCircles[static_cast<std::size_t>(bk)],
                                                                         points);
    // Tangent and OnePoint count for a segment with a circle, the two special tangent results for
    // a pair of circles. A result that does not fit the kind of pair gives no contact.
    switch (r) {
    case ClassifyResult::Tangent:
    case ClassifyResult::OnePoint:
        return aKind == ShapeKind::Circle && bKind == ShapeKind::Circle ? 0 : 1;
    case ClassifyResult::InternallyTangent:
    case ClassifyResult::ExternallyTangent:
        return aKind == ShapeKind::Circle && bKind == ShapeKind::Circle ? 1 : 0;
    case ClassifyResult::TwoPoints:
        return 2;
    // Inside and Outside end up here too: outlines that do not meet give no contact, even with one
    // shape within the other.
    default:
        return 0;
    }
}

int ShapeCount(const DynamicObject& o, ShapeKind kind)
{
    return kind == ShapeKind::LineSegment ? LineSegmentCount(o) : CircleCount(o);
}

// The frame's pointer alone is tested, as the discrete tests read the frame-start copies and not
// the selected variants.
bool ShapePresent(const DynamicObject& o, ShapeKind kind, int k)
{
    return kind == ShapeKind::LineSegment ? o.currentFrame->lineSegments[static_cast<std::size_t>(k)] != nullptr
                                          : o.currentFrame->circles[static_cast<std::size_t>(k)] != nullptr;
}

int ShapeUserId(const DynamicObject& o, ShapeKind kind, int k)
{
    return kind == ShapeKind::LineSegment ? SegmentUserId(o, k) : CircleUserId(o, k);
}

// The normal for the first object of a contact between two frame-start shapes.
Vector2D ContactNormal(const DynamicObject& a, ShapeKind aKind, int ak, const DynamicObject& b, ShapeKind bKind, int bk)
{
    // A segment's face decides where there is one, that of b before that of a; two circles use the
    // line of their centres, from b to a. The normal is meant for a, and TestPair turns it round
    // for b.
    if (bKind == ShapeKind::LineSegment)
        return FaceNormal(*b.oldLineSegments[static_cast<std::size_t>(bk)]);
    if (aKind == ShapeKind::LineSegment)
        return -FaceNormal(*a.oldLineSegments[static_cast<std::size_t>(ak)]);
    return Normalized(a.oldCircles[static_cast<std::size_t>(ak)]->center -
                      b.oldCircles[static_cast<std::size_t>(bk)]->center);
}

// No motion and no thickness limit here: the frame-start outlines of two resting objects are
// compared shape by shape, and each pair that meets gives both objects an entry of its own.
bool TestPair(DynamicObject& self, ShapeKind selfKind, DynamicObject& partner, ShapeKind partnerKind)
{
    bool any = false;
    int mine = ShapeCount(self, selfKind), theirs = ShapeCount(partner, partnerKind);
    // An entry lands in the pool of the shape that was hit.
    Pool selfPool = partnerKind == ShapeKind::LineSegment ? Pool::LineSegments : Pool::Circles;
    Pool partnerPool = selfKind == ShapeKind::LineSegment ? Pool::LineSegments : Pool::Circles;
    for (int a = 0; a < mine; ++a) {
        if (!ShapePresent(self, selfKind, a))
            continue;
        for (int b = 0; b < theirs; ++b) {
            if (!ShapePresent(partner, partnerKind, b))
                continue;
            Contact c;
            // The depth is left at the 0 that Contact starts with; only the points and the normal
            // are found for shapes at rest.
            c.points = Meet(self, selfKind, a, partner, partnerKind, b, c.point);
            if (c.points == 0)
                continue;
            c.normal = ContactNormal(self, selfKind, a, partner, partnerKind, b);
            int selfId = ShapeUserId(self, selfKind, a), partnerId = ShapeUserId(partner, partnerKind, b);
            DGEO_C& selfRecord = self.PendingGeometryRecord();
            DGEO_C& partnerRecord = partner.PendingGeometryRecord();
            FillEntry(CurrentEntry(selfRecord, selfPool), c, static_cast<unsigned>(partnerId),
                      selfKind == ShapeKind::LineSegment, selfId);
            // The partner gets the same points with the normal turned round and the two user ids
            // exchanged.
            Contact reversed = c;
            reversed.normal = -c.normal;
            FillEntry(CurrentEntry(partnerRecord, partnerPool), reversed, static_cast<unsigned>(selfId),
                      partnerKind == ShapeKind::LineSegment, partnerId);
            // Committed for each pair that meets, so that the next one has fresh entries to fill
            // instead of writing over these.
            Commit(selfRecord, selfPool);
            Commit(partnerRecord, partnerPool);
            any = true;
        }
    }
    return any;
}

// Every contact of the object's frame-start shapes with one static shape, into one record.
template <class Classify>
bool TestAgainstStatic(DynamicObject& o, ShapeCollisionRecord& record, Classify classify)
{
    StaticRecord out{&record};
    out.best = 0.0f; // every contact is at the same time: they gather
    bool any = false;
    // Segments first, then circles, into the same record. Its points may come from several of my
    // shapes, which is why StaticRecord stores the own user id point by point.
    for (ShapeKind kind : {ShapeKind::LineSegment, ShapeKind::Circle}) {
        int count = ShapeCount(o, kind);
        for (int k = 0; k < count; ++k) {
            if (!ShapePresent(o, kind, k))
                continue;
            Contact c;
            // classify gives the number of points and fills in points and normal. What differs
            // between a static segment and a static circle is confined to it.
            c.points = classify(kind, k, c.point, c.normal);
            if (c.points == 0)
                continue;
            c.penetration = 0.0f;
            out.Write(0.0f, c, kind == ShapeKind::LineSegment, ShapeUserId(o, kind, k));
            any = true;
        }
    }
    return any;
}

} // namespace

// The four tests differ only in the kinds they hand on. Segments with circles and circles with
// segments are not repeats of each other, since the first kind is this object's and the second the
// partner's.
bool DynamicObject::TestLineSegmentsWithLineSegments(DynamicObject* partner, const unsigned char*)
{
    return TestPair(*this, ShapeKind::LineSegment, *partner, ShapeKind::LineSegment);
}

bool DynamicObject::TestLineSegmentsWithCircles(DynamicObject* partner, const unsigned char*)
{
    return TestPair(*this, ShapeKind::LineSegment, *partner, ShapeKind::Circle);
}

bool DynamicObject::TestCirclesWithLineSegments(DynamicObject* partner, const unsigned char*)
{
    return TestPair(*this, ShapeKind::Circle, *partner, ShapeKind::LineSegment);
}

bool DynamicObject::TestCirclesWithCircles(DynamicObject* partner, const unsigned char*)
{
    return TestPair(*this, ShapeKind::Circle, *partner, ShapeKind::Circle);
}

void DynamicObject::TestStaticLineSegment(StaticCollisionLineSegment* shape, const unsigned char* layer)
{
    if (!shape || !shape->lineSegment)
        return;
    const LineSegment2D& Z = *shape->lineSegment;
    // Filled during the test but committed only if something touched; without a contact it is left
    // uncommitted.
    LNS_C& record = collisionResults.PendingLineSegment();
    Vector2D face = FaceNormal(Z);
    bool any = TestAgainstStatic(*this, record, [&](ShapeKind kind, int k, Point2D* points, Vector2D& normal) {
        // Whatever touches a segment gets the segment's face as normal. It is set before the
        // outcome is known and used only when there are points.
        normal = face;
        if (kind == ShapeKind::LineSegment) {
            LineSegment2D overlap;
            ClassifyResult r = oldLineSegments[static_cast<std::size_t>(k)]->ClassifyToLineSegment(Z, points[0], overlap);
            if (r == ClassifyResult::Intersecting)
                return 1;
            if (r == ClassifyResult::Overlapping) {
                points[0] = overlap.pointA;
                points[1] = overlap.pointB;
                return 2;
            }
            return 0;
        }
        ClassifyResult r = oldCircles[static_cast<std::size_t>(k)]->ClassifyToLineSegment(Z, points);
        if (r == ClassifyResult::Tangent || r == ClassifyResult::OnePoint)
            return 1;
        return r == ClassifyResult::TwoPoints ? 2 : 0;
    });
    if (!any)
        return;
    // The slot is counted from StaticLineSegmentBase, where ids of dynamic objects count from
    // DynamicObjectBase; layer and zCollision go in the same way.
    record.id = static_cast<int>(
        EncodeObjectId(static_cast<int>(StaticLineSegmentBase) + shape->slotIndex, *layer, shape->zCollision));
    // The object rests, so its frame-start pose is also its pose at the contact.
    record.contactPosition = Point2D(oldPosition);
    record.contactOrientation = oldOrientation;
    record.userId = shape->userId;
    record.gameObject = shape->owner;
    collisionResults.CommitLineSegmentResult();
}

void DynamicObject::TestStaticCircle(StaticCollisionCircle* shape, const unsigned char* layer)
{
    if (!shape || !shape->circle)
        return;
    const Circle2D& Z = *shape->circle;
    CIR_C& record = collisionResults.PendingCircle();
    bool any = TestAgainstStatic(*this, record, [&](ShapeKind kind, int k, Point2D* points, Vector2D& normal) {
        ClassifyResult r;
        if (kind == ShapeKind::LineSegment) {
            const LineSegment2D& s = *oldLineSegments[static_cast<std::size_t>(k)];
            // It is my segment's face that decides here, turned round so that the normal points
            // from the circle towards my object.
            normal = -FaceNormal(s);
            r = s.ClassifyToCircle(Z, points);
            if (r == ClassifyResult::Tangent || r == ClassifyResult::OnePoint)
                return 1;
            return r == ClassifyResult::TwoPoints ? 2 : 0;
        }
        const Circle2D& c = *oldCircles[static_cast<std::size_t>(k)];
        normal = Normalized(c.center - Z.center);
        r = c.ClassifyToCircle(Z, points);
        // Two circles report a touch by these results, where a segment with a circle gives Tangent
        // or OnePoint.
        if (r == ClassifyResult::InternallyTangent || r == ClassifyResult::ExternallyTangent)
            return 1;
        return r == ClassifyResult::TwoPoints ? 2 : 0;
    });
    if (!any)
        return;
    record.id =
        static_cast<int>(EncodeObjectId(static_cast<int>(StaticCircleBase) + shape->slotIndex, *layer, shape->zCollision));
    record.contactPosition = Point2D(oldPosition);
    record.contactOrientation = oldOrientation;
    record.userId = shape->userId;
    record.gameObject = shape->owner;
    collisionResults.CommitCircleResult();
}

// Sweeps against static shapes.

void DynamicObject::SweepStaticLineSegment(StaticCollisionLineSegment* shape, const unsigned char* layer)
{
    if (!shape || !shape->lineSegment)
        return;
    // Unlike the pair sweeps, which are called once for each sub-step, this one runs the loop over
    // the sub-steps itself and leaves it after the first with a contact. My segments and circles
    // write to the same record, where the earliest fraction wins.
    const LineSegment2D Z = *shape->lineSegment;
    Vector2D dZ = Normalized(Z.pointB - Z.pointA);
    Vector2D v = LeftNormal(dZ);
    int n = std::max(subStepCount, 1);
    float d = 1.0f / static_cast<float>(n);
    // One limit for the whole call: it shrinks with the overlaps found by my shapes one after the
    // other.
    float thickness = collisionThickness;
    LNS_C& record = collisionResults.PendingLineSegment();
    StaticRecord out{&record};
    bool found = false;
    int segments = LineSegmentCount(*this), circles = CircleCount(*this);
    // Declared outside the loop, because the step that found the contact is needed to work out its
    // time afterwards.
    float i = 1.0f;
    for (int step = 1; step <= n; ++step) {
        i = static_cast<float>(step);
        float t0 = (i - 1.0f) * d, t1 = i * d;
        Point2D P0(PivotAtTime(t0));
        positionAtTime = PositionAtTime(t1);
        Point2D P1(PivotAtTime(t1));
        // The frame from t0 on, as SegmentSideTest carries points from t0 to the end of the frame.
        float rest = (static_cast<float>(n) - i + 1.0f) * d;
        for (int s = 0; s < segments; ++s) {
            if (!HasSegment(*this, s))
                continue;
            LineSegment2D S0 = SegmentAtSubStepStart(*this, s, i, t0);
            LineSegment2D S1 = SegmentAt(*this, s, t1);
            *lineSegmentsAtTime[static_cast<std::size_t>(s)] = S1;
            int sId = SegmentUserId(*this, s);
            // SegmentSideTest wants a place for it. A static shape has no half of its own, so the
            // value is not looked at.
            bool tested = false;
            SegmentSideInput in{this, S0, S1, FaceNormal(S0), Z, v, P0, P1, d, rest,
                                At(*this, LocalSegment(*this, s).pointA, 1.0f),
                                At(*this, LocalSegment(*this, s).pointB, 1.0f)};
            SegmentSideTest(in, thickness, tested, found,
                            [&](float f, const Contact& c) { out.Write(f, c, true, sId); });
        }
        for (int m = 0; m < circles; ++m) {
            if (!HasCircle(*this, m))
                continue;
            const Circle2D& local = LocalCircle(*this, m);
            float r = local.radius;
            Point2D S;
            float r0;
            if (i == 1.0f) {
                S = oldCircles[static_cast<std::size_t>(m)]->center;
                r0 = oldCircles[static_cast<std::size_t>(m)]->radius;
            } else {
                S = At(*this, local.center, t0);
                r0 = r;
            }
            Point2D E = At(*this, local.center, t1);
            circlesAtTime[static_cast<std::size_t>(m)]->center = E;
            float rS = circlesAtTime[static_cast<std::size_t>(m)]->radius;
            Point2D h = At(*this, local.center, 1.0f);
            Circle2D K0(S, r0);
            int mId = CircleUserId(*this, m);
            auto write = [&](float f, const Point2D& point, const Vector2D& normal, float penetration) {
                found = true;
                Contact c;
                c.point[0] = point;
                c.normal = normal;
                c.penetration = penetration;
                out.Write(f, c, false, mId);
            };
            // The circle's point that comes to the face first. As in
            // SweepCirclesVsRestingLineSegments it is tried against the segment before the ends
            // are.
            Point2D L0 = S - v * r0;
            Vector2D w = E - S;
            float lenC = w.Length();
            w.Normalize();
            bool faceRan = false;
            ClassifyResult first = ClassifyResult::NoIntersection;
            if (Math::DotProduct(v, w) <= 0.0f) {
                faceRan = true;
                Point2D H;
                first = RayAgainstSegment(Z, L0, w, H);
                if (first == ClassifyResult::Overlapping) {
                    // Motion along the segment's line: the nearer end is reached first and sets
                    // the time.
                    float W = std::min(Distance(Z.pointA, L0), Distance(Z.pointB, L0));
                    if (lenC >= W)
                        write(Fraction(W, lenC), L0, Normalized(S - L0), 0.0f);
                } else if (first == ClassifyResult::Intersecting) {
                    float W = Distance(H, L0);
                    if (lenC >= W)
                        write(W / lenC, H, v, Math::DotProduct((h - v * r) - H, -v));
                } else if (RayAgainstSegment(Z, L0, v, H) == ClassifyResult::Intersecting) {
                    // The point starts behind the face by e and counts at time 0 if e is below the
                    // limit.
                    float e = Distance(L0, H);
                    if (thickness > e) {
                        thickness = e;
                        Point2D foot;
                        write(0.0f, L0, v, DistanceToLine(h - v * rS, Z.pointA, dZ, foot));
                    }
                }
            }
            // The ray met the segment, within reach or not, so the circle comes to the face and
            // the ends need no test.
            if (faceRan && first != ClassifyResult::NoIntersection)
                continue;
            float dist[2] = {Far, Far}, lens[2] = {0.0f, 0.0f};
            Vector2D backs[2];
            const Point2D ends[2] = {Z.pointA, Z.pointB};
            for (int e = 0; e < 2; ++e) {
                Vector2D q = ends[e] - P1;
                // The resting ends are moved by my reversed motion towards K0, the circle as it
                // was at the start of the sub-step.
                backs[e] = ApplyReversedMotion(q, d) - q;
                lens[e] = backs[e].Length();
                backs[e].Normalize();
                Point2D Y;
                if (Math::DotProduct(v, backs[e]) >= 0.0f &&
                    RayAgainstCircle(K0, ends[e], backs[e], Y) != ClassifyResult::NoIntersection)
                    dist[e] = Distance(Y, ends[e]);
            }
            int e = dist[1] > dist[0] ? 0 : 1;
            const Point2D& X = ends[e];
            if (dist[e] <= lens[e]) {
                float f = Fraction(dist[e], lens[e]);
                // The centre at the time of contact: for f = 0.5 it is midway between S and E. The
                // normal leads from the segment's end to it.
                Point2D Cc = S + (E - S) * f;
                Vector2D nn = Normalized(Cc - X);
                write(f, X, nn, Math::DotProduct(X - (h - nn * r), nn));
            } else if (Math::DotProduct(v, -backs[e]) <= 0.0f) {
                Point2D Y;
                if (RayAgainstCircle(K0, X, -backs[e], Y) == ClassifyResult::OnePoint) {
                    float W = Distance(Y, X);
                    if (thickness > W) {
                        thickness = W;
                        Vector2D nn = Normalized(S - X);
                        write(0.0f, X, nn, Math::DotProduct(X - (h - nn * rS), nn));
                    }
                }
            }
        }
        // Asked only after my segments and circles have both had their turn, so that the earliest
        // contact among them is kept. A later sub-step could not give an earlier one.
        if (found)
            break;
    }
    if (!found || out.n == 0)
        return;
    // Turns the fraction of step i into one of the frame: step 2 of 2 and best 0.5 give 0.5 + 0.5
    // * 0.5 = 0.75. The pose stored below is the one at that moment, not at the end of the
    // sub-step.
    float T = (i - 1.0f) * d + d * out.best;
    record.id = static_cast<int>(
        EncodeObjectId(static_cast<int>(StaticLineSegmentBase) + shape->slotIndex, *layer, shape->zCollision));
    record.contactPosition = Point2D(PositionAtTime(T));
    record.contactOrientation = static_cast<float>(static_cast<double>(orientationChange) * T + oldOrientation);
    record.userId = shape->userId;
    record.gameObject = shape->owner;
    collisionResults.CommitLineSegmentResult();
}

void DynamicObject::SweepStaticCircle(StaticCollisionCircle* shape, const unsigned char* layer)
{
    if (!shape || !shape->circle)
        return;
    // Built like SweepStaticLineSegment: its own loop over the sub-steps, one record for my
    // segments and circles, and an end after the first sub-step with a contact.
    const Circle2D Z = *shape->circle;
    const Point2D& C = Z.center;
    float R = Z.radius;
    int n = std::max(subStepCount, 1);
    float d = 1.0f / static_cast<float>(n);
    float thickness = collisionThickness;
    CIR_C& record = collisionResults.PendingCircle();
    StaticRecord out{&record};
    bool found = false;
    int segments = LineSegmentCount(*this), circles = CircleCount(*this);
    float i = 1.0f;
    for (int step = 1; step <= n; ++step) {
        i = static_cast<float>(step);
        float t0 = (i - 1.0f) * d, t1 = i * d;
        positionAtTime = PositionAtTime(t1);
        Point2D P1(PivotAtTime(t1));
        // The frame left after t1, since SweepPoint goes on from there.
        float after = (static_cast<float>(n) - i) * d;
        for (int s = 0; s < segments; ++s) {
            if (!HasSegment(*this, s))
                continue;
            LineSegment2D S1 = SegmentAt(*this, s, t1);
            *lineSegmentsAtTime[static_cast<std::size_t>(s)] = S1;
            const Point2D& A1 = S1.pointA;
            const Point2D& B1 = S1.pointB;
            Vector2D u = Normalized(B1 - A1);
            Vector2D ns = LeftNormal(u);
            int sId = SegmentUserId(*this, s);
            auto write = [&](float f, const Point2D& point, const Vector2D& normal, const Point2D& end) {
                found = true;
                Contact c;
                c.point[0] = point;
                c.normal = normal;
                c.penetration = Math::DotProduct(end - point, -normal);
                out.Write(f, c, true, sId);
            };
            Point2D F;
            // The cases are those of SweepLineSegmentsVsRestingCircles: F on the segment and
            // inside the circle, an end in the circle, or a bare touch at t1.
            float dist = DistanceToLine(C, A1, u, F);
            float cut = Math::DotProduct(B1 - F, A1 - F);
            if (R > dist) {
                if (cut < 0.0f) {
                    SweptPoint f = SweepPoint(*this, F, P1, d, after);
                    Point2D X;
                    if (Math::DotProduct(ns, f.way) <= 0.0f &&
                        RayAgainstCircle(Z, F, f.way, X) == ClassifyResult::OnePoint) {
                        float e = Distance(F, X);
                        Vector2D m = Normalized(X - C);
                        // e is the way from F at t1 back to its entry X: len 5 and e 1 give a time
                        // of 0.8. A longer way back than len means that F was inside at t0.
                        if (f.len >= e) {
                            write((f.len - e) / f.len, X, m, f.end);
                        } else {
                            float depth = NotNegative(Math::DotProduct(X - F, m));
                            if (thickness > depth) {
                                thickness = depth;
                                write(0.0f, X, m, f.end);
                            }
                        }
                    }
                } else {
                    // One end may be in the circle or both. The one with less way from t0 to its
                    // entry is used, and Far stands for an end that has none.
                    float distE[2] = {Far, Far};
                    SweptPoint w[2];
                    Point2D X[2];
                    const Point2D ends[2] = {A1, B1};
                    for (int e = 0; e < 2; ++e) {
                        ClassifyResult where = ends[e].ClassifyToCircle(Z);
                        if (where == ClassifyResult::Outside)
                            continue;
                        w[e] = SweepPoint(*this, ends[e], P1, d, after);
                        if (!(Math::DotProduct(ns, w[e].way) <= 0.0f))
                            continue;
                        if (where == ClassifyResult::Inside) {
                            if (RayAgainstCircle(Z, ends[e], w[e].way, X[e]) == ClassifyResult::OnePoint)
                                distE[e] = Distance(w[e].start, X[e]);
                        } else {
                            distE[e] = w[e].len;
                            X[e] = ends[e];
                        }
                    }
                    int e = distE[1] > distE[0] ? 0 : 1;
                    if (distE[e] <= w[e].len) {
                        write(Fraction(distE[e], w[e].len), X[e], Normalized(X[e] - C), w[e].end);
                    } else if (distE[e] != Far) {
                        Vector2D m = Normalized(X[e] - C);
                        // Measured along the normal at the entry point, from the end as it stands
                        // at t1.
                        float depth = Math::DotProduct(X[e] - ends[e], m);
                        if (thickness > depth) {
                            thickness = depth;
                            write(0.0f, X[e], m, w[e].end);
                        }
                    }
                }
            } else if (R == dist && cut <= 0.0f) {
                // A touch exactly at t1 is recorded as time 1, provided that the segment moved
                // with its face ahead.
                SweptPoint f = SweepPoint(*this, F, P1, d, after);
                if (Math::DotProduct(ns, f.way) <= 0.0f)
                    write(1.0f, F, Normalized(F - C), f.end);
            }
        }
        for (int m = 0; m < circles; ++m) {
            if (!HasCircle(*this, m))
                continue;
            const Circle2D& local = LocalCircle(*this, m);
            Point2D S;
            float r0;
            if (i == 1.0f) {
                S = oldCircles[static_cast<std::size_t>(m)]->center;
                r0 = oldCircles[static_cast<std::size_t>(m)]->radius;
            } else {
                S = At(*this, local.center, t0);
                r0 = local.radius;
            }
            Point2D E = At(*this, local.center, t1);
            circlesAtTime[static_cast<std::size_t>(m)]->center = E;
            CircleMove hit;
            // MovingCircleTest wants a place for it; nothing further on depends on it.
            bool approached = false;
            // thickness is shared with the segments above, so an overlap found by one of them
            // limits which overlap of a circle still counts.
            if (!MovingCircleTest(S, E, r0, C, R, thickness, approached, hit))
                continue;
            found = true;
            // The depth is taken from the end of the frame for a circle met during the move, and
            // from its start for one that overlapped already.
            Point2D X = hit.ahead ? At(*this, local.center, 1.0f) : oldCircles[static_cast<std::size_t>(m)]->center;
            Contact c;
            c.point[0] = hit.point;
            c.normal = hit.normal;
            c.penetration = CirclePenetration(X, local.radius, hit);
            out.Write(hit.u, c, false, CircleUserId(*this, m));
        }
        if (found)
            break;
    }
    if (!found || out.n == 0)
        return;
    // out.best is a fraction of the sub-step at which the loop stopped, so it is scaled by d and
    // added to the start of that sub-step before the pose is computed.
    float T = (i - 1.0f) * d + d * out.best;
    record.id =
        static_cast<int>(EncodeObjectId(static_cast<int>(StaticCircleBase) + shape->slotIndex, *layer, shape->zCollision));
    record.contactPosition = Point2D(PositionAtTime(T));
    record.contactOrientation = static_cast<float>(static_cast<double>(orientationChange) * T + oldOrientation);
    record.userId = shape->userId;
    record.gameObject = shape->owner;
    // Committed last, once points, id, pose, user id and owner are in the record.
    collisionResults.CommitCircleResult();
}

} // namespace Collision2D
