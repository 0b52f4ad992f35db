/*
 * Holds the collision shapes of animated objects and the objects that use them: an actor lists
 * animations, an animation lists frames, and a frame lists line segments, circles and hot spots,
 * each kept in four mirrored variants. A dynamic object points at an actor it does not own and
 * keeps its own work copies of the shapes, sized by the largest frame of the actor. Setting a
 * current animation, frame or flip only records the choice; the placed shapes change at a later
 * refresh. Saving and loading walk the same tree in one fixed field order, so each pair of methods
 * must change together. The last part exposes the classes to Lua through method and property
 * tables that are registered at the end.
 */
#include "collision/Collision_DynamicObject.h"

#include <algorithm>

#include "core/Core_File.h"
#include "script/Lua_ScriptEngine.h"

namespace Collision2D {

namespace {
// Four segments of 16 bytes and a 4-byte user id: 4 * 16 + 4 = 68. The sizes in this group go to
// ReadCount with a stored count, so they must follow any change to the matching Save method.
constexpr uint64_t StoredLineSegmentBytes = 68;
// Four circles of three 4-byte values and a 4-byte user id: 4 * 12 + 4 = 52.
constexpr uint64_t StoredCircleBytes = 52;
// Four points of two 4-byte values, 4 * 8 = 32; a hot spot stores no user id.
constexpr uint64_t StoredHotSpotBytes = 32;
// The least a frame can take: four rectangles of 16 bytes and the three list counts of 4 bytes, 76
// in all. A frame with shapes is longer, so this is a lower bound and not an exact size.
constexpr uint64_t StoredFrameBytes = 64 + 12;
// An animation without frames is just its 4-byte frame count.
constexpr uint64_t StoredAnimationBytes = 4;
// Bit of a dynamic object's last stored byte (the tile-map flag, 0 or 1 before): the centre
// follows the byte.
constexpr unsigned char CentreFollows = 0x80;
// Another bit of that byte: the four placed rectangles follow (after the centre, if any).
constexpr unsigned char RectanglesFollow = 0x40;

// Gives the copy its own object, since the shape classes delete their variants in their
// destructors and a shared pointer would be deleted twice. A variant that was not set stays null
// in the copy.
template <class T>
T* CopyOf(const T* source)
{
    return source ? CORE_NEW T(*source) : nullptr;
}

// Takes the pointer by reference so that the member itself becomes null. A null pointer is
// accepted, because deleting null does nothing.
template <class T>
void Release(T*& p)
{
    delete p;
    p = nullptr;
}

// A geometry object's stored form; a missing one writes its default, so the record stays whole.
template <class T>
void SaveGeometry(Core::File& file, const T* geometry)
{
    (geometry ? *geometry : T()).Save(file);
}

// Replaces whatever the slot held. The new object is put into the slot before it is read, so the
// owning shape frees it even if reading stops half way.
template <class T>
T* LoadGeometry(Core::File& file, T*& slot)
{
    delete slot;
    slot = CORE_NEW T();
    slot->Load(file);
    return slot;
}

// The list sizes are written as 32-bit unsigned values and read back here as signed ones. The
// count starts at 0, and the size of one record goes along so that the check can weigh the count
// against the file.
int ReadCount(Core::File& file, uint64_t recordBytes)
{
    int32_t count = 0;
    file >> count;
    return Stored::CheckCount(file, count, recordBytes);
}
} // namespace

// The case of both flips has to be tested first; after the single tests, an object flipped both
// ways would already have returned as HFlip.
FlipVariant SelectFlipVariant(bool flipH, bool flipV)
{
    if (flipH && flipV)
        return FlipVariant::HVFlip;
    if (flipH)
        return FlipVariant::HFlip;
    if (flipV)
        return FlipVariant::VFlip;
    return FlipVariant::NoFlip;
}

// Dynamic circles.

DynamicCollisionCircle::DynamicCollisionCircle(const DynamicCollisionCircle& other)
    : Core::Base(), circleNoFlip(CopyOf(other.circleNoFlip)), circleHVFlip(CopyOf(other.circleHVFlip)),
      circleHFlip(CopyOf(other.circleHFlip)), circleVFlip(CopyOf(other.circleVFlip)), userId(other.userId)
{
}

// Builds a full copy first and then swaps pointers with it. The old circles leave with the
// temporary at the end of the block, and if an allocation throws, this object is still unchanged.
// The user id owns nothing and is simply assigned.
DynamicCollisionCircle& DynamicCollisionCircle::operator=(const DynamicCollisionCircle& other)
{
    if (this != &other) {
        DynamicCollisionCircle copy(other);
        std::swap(circleNoFlip, copy.circleNoFlip);
        std::swap(circleHVFlip, copy.circleHVFlip);
        std::swap(circleHFlip, copy.circleHFlip);
        std::swap(circleVFlip, copy.circleVFlip);
        userId = other.userId;
    }
    return *this;
}

// The shape owns its four circles, which is why copying and assigning must duplicate them.
DynamicCollisionCircle::~DynamicCollisionCircle()
{
    Release(circleNoFlip);
    Release(circleHVFlip);
    Release(circleHFlip);
    Release(circleVFlip);
}

// The caller owns the returned object. It shares no geometry with this one, so either can be
// changed or deleted on its own.
DynamicCollisionCircle* DynamicCollisionCircle::Clone() const { return CORE_NEW DynamicCollisionCircle(*this); }

// The order is no flip, both flips, horizontal, vertical, then the id. A variant that is not set
// still takes its 12 bytes, which keeps the record at the 52 bytes that CollisionFrame::Load
// counts with.
void DynamicCollisionCircle::Save(Core::File& file) const
{
    SaveGeometry(file, circleNoFlip);
    SaveGeometry(file, circleHVFlip);
    SaveGeometry(file, circleHFlip);
    SaveGeometry(file, circleVFlip);
    file << static_cast<int32_t>(userId);
}

// After loading, all four variants exist: one that was null when saved comes back as a default
// circle, not as null.
void DynamicCollisionCircle::Load(Core::File& file)
{
    LoadGeometry(file, circleNoFlip);
    LoadGeometry(file, circleHVFlip);
    LoadGeometry(file, circleHFlip);
    LoadGeometry(file, circleVFlip);
    file >> userId;
}

// Dynamic line segments.

DynamicCollisionLineSegment::DynamicCollisionLineSegment(const DynamicCollisionLineSegment& other)
    : Core::Base(), lineSegmentNoFlip(CopyOf(other.lineSegmentNoFlip)),
      lineSegmentHVFlip(CopyOf(other.lineSegmentHVFlip)), lineSegmentHFlip(CopyOf(other.lineSegmentHFlip)),
      lineSegmentVFlip(CopyOf(other.lineSegmentVFlip)), userId(other.userId)
{
}

// Works by copy and swap as for circles: the temporary carries the previous four segments away and
// deletes them. Assigning an object to itself returns at once and saves the four allocations.
DynamicCollisionLineSegment& DynamicCollisionLineSegment::operator=(const DynamicCollisionLineSegment& other)
{
    if (this != &other) {
        DynamicCollisionLineSegment copy(other);
        std::swap(lineSegmentNoFlip, copy.lineSegmentNoFlip);
        std::swap(lineSegmentHVFlip, copy.lineSegmentHVFlip);
        std::swap(lineSegmentHFlip, copy.lineSegmentHFlip);
        std::swap(lineSegmentVFlip, copy.lineSegmentVFlip);
        userId = other.userId;
    }
    return *this;
}

DynamicCollisionLineSegment::~DynamicCollisionLineSegment()
{
    Release(lineSegmentNoFlip);
    Release(lineSegmentHVFlip);
    Release(lineSegmentHFlip);
    Release(lineSegmentVFlip);
}

DynamicCollisionLineSegment* DynamicCollisionLineSegment::Clone() const
{
    return CORE_NEW DynamicCollisionLineSegment(*this);
}

// Writes 68 bytes whichever variants are set, in the order Load reads them.
void DynamicCollisionLineSegment::Save(Core::File& file) const
{
    SaveGeometry(file, lineSegmentNoFlip);
    SaveGeometry(file, lineSegmentHVFlip);
    SaveGeometry(file, lineSegmentHFlip);
    SaveGeometry(file, lineSegmentVFlip);
    file << static_cast<int32_t>(userId);
}

// Existing segments are deleted and replaced one by one, so pointers taken from this shape earlier
// are no longer valid after a load.
void DynamicCollisionLineSegment::Load(Core::File& file)
{
    LoadGeometry(file, lineSegmentNoFlip);
    LoadGeometry(file, lineSegmentHVFlip);
    LoadGeometry(file, lineSegmentHFlip);
    LoadGeometry(file, lineSegmentVFlip);
    file >> userId;
}

// Hot spots.

DynamicCollisionHotSpot::DynamicCollisionHotSpot(const DynamicCollisionHotSpot& other)
    : Core::Base(), hotSpotNoFlip(CopyOf(other.hotSpotNoFlip)), hotSpotHVFlip(CopyOf(other.hotSpotHVFlip)),
      hotSpotHFlip(CopyOf(other.hotSpotHFlip)), hotSpotVFlip(CopyOf(other.hotSpotVFlip))
{
}

// The same copy and swap as in the other shapes, without an id to carry over.
DynamicCollisionHotSpot& DynamicCollisionHotSpot::operator=(const DynamicCollisionHotSpot& other)
{
    if (this != &other) {
        DynamicCollisionHotSpot copy(other);
        std::swap(hotSpotNoFlip, copy.hotSpotNoFlip);
        std::swap(hotSpotHVFlip, copy.hotSpotHVFlip);
        std::swap(hotSpotHFlip, copy.hotSpotHFlip);
        std::swap(hotSpotVFlip, copy.hotSpotVFlip);
    }
    return *this;
}

DynamicCollisionHotSpot::~DynamicCollisionHotSpot()
{
    Release(hotSpotNoFlip);
    Release(hotSpotHVFlip);
    Release(hotSpotHFlip);
    Release(hotSpotVFlip);
}

DynamicCollisionHotSpot* DynamicCollisionHotSpot::Clone() const { return CORE_NEW DynamicCollisionHotSpot(*this); }

// The record is the four points alone, 32 bytes. Adding a field here would also change
// StoredHotSpotBytes and Load.
void DynamicCollisionHotSpot::Save(Core::File& file) const
{
    SaveGeometry(file, hotSpotNoFlip);
    SaveGeometry(file, hotSpotHVFlip);
    SaveGeometry(file, hotSpotHFlip);
    SaveGeometry(file, hotSpotVFlip);
}

void DynamicCollisionHotSpot::Load(Core::File& file)
{
    LoadGeometry(file, hotSpotNoFlip);
    LoadGeometry(file, hotSpotHVFlip);
    LoadGeometry(file, hotSpotHFlip);
    LoadGeometry(file, hotSpotVFlip);
}

// Collision frames.

CollisionFrame::~CollisionFrame()
{
    // A frame owns its shapes, unlike animations and actors, whose entries are deleted by
    // DeleteCollisionActor. A shape must therefore be listed in one frame only.
    for (DynamicCollisionLineSegment* s : lineSegments)
        delete s;
    for (DynamicCollisionCircle* c : circles)
        delete c;
    for (DynamicCollisionHotSpot* h : hotSpots)
        delete h;
    lineSegments.clear();
    circles.clear();
    hotSpots.clear();
}

// Derives the mirrored rectangles, with arguments in the order top, left, right, bottom. Negating
// swaps the two edges of an axis: top 1, left 2, right 5, bottom 3 gives the horizontal flip top
// 1, left -5, right -2, bottom 3 and the vertical flip top -3, left 2, right 5, bottom -1. Without
// the swap, left would end up greater than right.
void CollisionFrame::SetBoundingRectangle(const VekRect& r, bool flip)
{
    boundingRectangleNoFlip = r;
    if (flip) {
        boundingRectangleHVFlip = VekRect(-r.bottom, -r.right, -r.left, -r.top);
        boundingRectangleHFlip = VekRect(r.top, -r.right, -r.left, r.bottom);
        boundingRectangleVFlip = VekRect(-r.bottom, r.left, r.right, -r.top);
    } else {
        // Without flipping, the variants equal the plain rectangle, so GetBoundingRectangle needs
        // no special case for such a frame.
        boundingRectangleHVFlip = boundingRectangleHFlip = boundingRectangleVFlip = r;
    }
}

// Adds one segment with its variants. For a = (1, 2) and b = (4, 3) the horizontal flip runs from
// (-4, 3) to (-1, 2) and the vertical flip from (4, -3) to (1, -2). Points are mirrored about the
// local origin, not about the middle of the frame.
void CollisionFrame::AddCollisionData(const Math::Point2D& a, const Math::Point2D& b, int userId, bool flip)
{
    auto* shape = CORE_NEW DynamicCollisionLineSegment();
    shape->lineSegmentNoFlip = CORE_NEW Math::LineSegment2D(a, b);
    if (flip) {
        // Mirroring reverses the segment's direction; swapping the ends keeps its face outward.
        shape->lineSegmentHVFlip = CORE_NEW Math::LineSegment2D({-b.x, -b.y}, {-a.x, -a.y});
        shape->lineSegmentHFlip = CORE_NEW Math::LineSegment2D({-b.x, b.y}, {-a.x, a.y});
        shape->lineSegmentVFlip = CORE_NEW Math::LineSegment2D({b.x, -b.y}, {a.x, -a.y});
    } else {
        // These are equal but separate objects. Pointing three members at one segment would make
        // the destructor delete it several times.
        shape->lineSegmentHVFlip = CORE_NEW Math::LineSegment2D(a, b);
        shape->lineSegmentHFlip = CORE_NEW Math::LineSegment2D(a, b);
        shape->lineSegmentVFlip = CORE_NEW Math::LineSegment2D(a, b);
    }
    shape->SetUserId(userId);
    lineSegments.push_back(shape);
}

// Mirrors the centre only, as a circle has no direction and its radius stays the same: centre (3,
// 1) becomes (-3, 1) in the horizontal flip and (3, -1) in the vertical one. The frame takes
// ownership when the shape enters the list.
void CollisionFrame::AddCollisionData(const Math::Point2D& c, float radius, int userId, bool flip)
{
    auto* shape = CORE_NEW DynamicCollisionCircle();
    shape->circleNoFlip = CORE_NEW Math::Circle2D(c, radius);
    if (flip) {
        shape->circleHVFlip = CORE_NEW Math::Circle2D({-c.x, -c.y}, radius);
        shape->circleHFlip = CORE_NEW Math::Circle2D({-c.x, c.y}, radius);
        shape->circleVFlip = CORE_NEW Math::Circle2D({c.x, -c.y}, radius);
    } else {
        shape->circleHVFlip = CORE_NEW Math::Circle2D(c, radius);
        shape->circleHFlip = CORE_NEW Math::Circle2D(c, radius);
        shape->circleVFlip = CORE_NEW Math::Circle2D(c, radius);
    }
    shape->SetUserId(userId);
    circles.push_back(shape);
}

// Hot spots are single points and carry no user id. With flip off, the four variants are separate
// copies of the same point, so a later change to one leaves the others alone.
void CollisionFrame::AddCollisionData(const Math::Point2D& p, bool flip)
{
    auto* shape = CORE_NEW DynamicCollisionHotSpot();
    shape->hotSpotNoFlip = CORE_NEW Math::Point2D(p);
    shape->hotSpotHVFlip = CORE_NEW Math::Point2D(flip ? Math::Point2D(-p.x, -p.y) : p);
    shape->hotSpotHFlip = CORE_NEW Math::Point2D(flip ? Math::Point2D(-p.x, p.y) : p);
    shape->hotSpotVFlip = CORE_NEW Math::Point2D(flip ? Math::Point2D(p.x, -p.y) : p);
    hotSpots.push_back(shape);
}

// Returns a reference into the frame: it is valid as long as the frame lives and shows later calls
// of SetBoundingRectangle. Values other than the three flips fall to the plain rectangle.
const VekRect& CollisionFrame::GetBoundingRectangle(FlipVariant variant) const
{
    switch (variant) {
    case FlipVariant::HVFlip:
        return boundingRectangleHVFlip;
    case FlipVariant::HFlip:
        return boundingRectangleHFlip;
    case FlipVariant::VFlip:
        return boundingRectangleVFlip;
    default:
        return boundingRectangleNoFlip;
    }
}

// Writes the rectangles in the same variant order as the shapes, then each list behind its own
// count. The entries are used without a null test, so the lists must hold real shapes.
void CollisionFrame::Save(Core::File& file) const
{
    boundingRectangleNoFlip.Save(file);
    boundingRectangleHVFlip.Save(file);
    boundingRectangleHFlip.Save(file);
    boundingRectangleVFlip.Save(file);
    file << static_cast<uint32_t>(lineSegments.size());
    for (const DynamicCollisionLineSegment* s : lineSegments)
        s->Save(file);
    file << static_cast<uint32_t>(circles.size());
    for (const DynamicCollisionCircle* c : circles)
        c->Save(file);
    file << static_cast<uint32_t>(hotSpots.size());
    for (const DynamicCollisionHotSpot* h : hotSpots)
        h->Save(file);
}

// Appends the stored shapes to those the frame already has; only the rectangles are replaced. A
// frame that should match the file exactly must be empty before the call.
void CollisionFrame::Load(Core::File& file)
{
    boundingRectangleNoFlip.Load(file);
    boundingRectangleHVFlip.Load(file);
    boundingRectangleHFlip.Load(file);
    boundingRectangleVFlip.Load(file);
    int n = ReadCount(file, StoredLineSegmentBytes);
    for (int i = 0; i < n; ++i)
        lineSegments.push_back(CORE_NEW DynamicCollisionLineSegment());
    // Starts at the first shape added by this call. With 2 segments present and 3 read, the size
    // is 5, so loading covers indexes 5 - 3 = 2 up to 4. The shapes are already in the list, and
    // thus owned by the frame, while they are read.
    for (std::size_t i = lineSegments.size() - static_cast<std::size_t>(n); i < lineSegments.size(); ++i)
        lineSegments[i]->Load(file);
    n = ReadCount(file, StoredCircleBytes);
    for (int i = 0; i < n; ++i)
        circles.push_back(CORE_NEW DynamicCollisionCircle());
    for (std::size_t i = circles.size() - static_cast<std::size_t>(n); i < circles.size(); ++i)
        circles[i]->Load(file);
    n = ReadCount(file, StoredHotSpotBytes);
    for (int i = 0; i < n; ++i)
        hotSpots.push_back(CORE_NEW DynamicCollisionHotSpot());
    for (std::size_t i = hotSpots.size() - static_cast<std::size_t>(n); i < hotSpots.size(); ++i)
        hotSpots[i]->Load(file);
}

// Animations and actors.

void CollisionAnimation::Save(Core::File& file) const
{
    // A count followed by the frames in list order. That order matters, as objects refer to frames
    // by index.
    file << static_cast<uint32_t>(frames.size());
    for (const CollisionFrame* f : frames)
        f->Save(file);
}

void CollisionAnimation::Load(Core::File& file)
{
    // The check uses the size of an empty frame, the smallest possible, so that valid files with
    // small frames pass.
    int n = ReadCount(file, StoredFrameBytes);
    // Remembers where the new frames begin, so frames that were there before are not read again.
    std::size_t first = frames.size();
    for (int i = 0; i < n; ++i)
        frames.push_back(CORE_NEW CollisionFrame());
    for (std::size_t i = first; i < frames.size(); ++i)
        frames[i]->Load(file);
}

void CollisionActor::Save(Core::File& file) const
{
    file << static_cast<uint32_t>(animations.size());
    for (const CollisionAnimation* a : animations)
        a->Save(file);
}

// Reads the whole tree from the top: each animation reads its frames, and each frame its shapes.
// As on the lower levels, loading adds to what is present.
void CollisionActor::Load(Core::File& file)
{
    int n = ReadCount(file, StoredAnimationBytes);
    std::size_t first = animations.size();
    for (int i = 0; i < n; ++i)
        animations.push_back(CORE_NEW CollisionAnimation());
    for (std::size_t i = first; i < animations.size(); ++i)
        animations[i]->Load(file);
}

// Deletes the actor with all its animations, frames and, through the frame destructor, shapes.
// Each list entry is deleted, so a frame or an animation may appear only once in the tree. Dynamic
// objects keep a bare reference to their actor and must let go of it before this runs.
void DeleteCollisionActor(CollisionActor* actor)
{
    if (!actor)
        return;
    for (CollisionAnimation* animation : actor->animations) {
        if (!animation)
            continue;
        for (CollisionFrame* frame : animation->frames)
            delete frame;
        // Empties the list before the animation itself is deleted, so its destructor finds no
        // pointers to freed frames.
        animation->frames.clear();
    }
    for (CollisionAnimation* animation : actor->animations)
        delete animation;
    actor->animations.clear();
    delete actor;
}

// Dynamic objects.

DynamicObject::DynamicObject() : candidatesCapacity(5), candidates(5) { kind = ObjectKind::DynamicObject; }

// For an object that Load is about to fill. Unlike the default constructor, it does not set the
// kind or prepare five candidate entries here; Load gives the candidate list its size from the
// record.
DynamicObject::DynamicObject(ForLoading) {}

// The base part starts fresh and not as a copy: only owner and kind are set again, and the slot
// index is 0, so the copy does not claim the slot of its source. Collision results also start
// empty. The actor is shared with the source, while the work copies are new.
DynamicObject::DynamicObject(const DynamicObject& source) : MainCollisionObject()
{
    owner = source.owner;
    kind = ObjectKind::DynamicObject;
    slotIndex = 0;
    CopySettings(source);
    // Sets the current frame to the first frame of the first animation. The indexes and flips
    // copied below name the frame of the source, and it becomes current at the next refresh.
    AddCollisionData(source.collisionActor, 0, 0);
    animationIndex = source.animationIndex;
    frameIndex = source.frameIndex;
    flipH = source.flipH;
    flipV = source.flipV;
}

DynamicObject& DynamicObject::operator=(const DynamicObject& source)
{
    // More than a shortcut: releasing the collision data would empty the candidate list and drop
    // the actor of the source itself before they could be copied.
    if (this == &source)
        return *this;
    kind = source.kind;
    owner = source.owner;
    // Has to come before the two copying steps. CopySettings refills the candidate list that is
    // emptied here, and AddCollisionData appends to the work lists, which must be empty by then.
    ReleaseCollisionData();
    CopySettings(source);
    collisionResults = CollisionResultBuffer();
    AddCollisionData(source.collisionActor, 0, 0);
    animationIndex = source.animationIndex;
    frameIndex = source.frameIndex;
    flipH = source.flipH;
    flipV = source.flipV;
    return *this;
}

DynamicObject::~DynamicObject() { ReleaseCollisionData(); }

DynamicObject* DynamicObject::Clone() const { return CORE_NEW DynamicObject(*this); }

// Copies the plain values shared by copying and assignment. Actor, animation indexes and flips are
// left to the callers, because they are set around AddCollisionData.
void DynamicObject::CopySettings(const DynamicObject& s)
{
    zCollision = s.zCollision;
    oldPosition = s.oldPosition;
    position = s.position;
    positionAtTime = s.positionAtTime;
    center = s.center;
    oldOrientation = s.oldOrientation;
    orientation = s.orientation;
    spareVector = s.spareVector;
    spareValue = s.spareValue;
    displacement = s.displacement;
    orientationChange = s.orientationChange;
    subStepDisplacement = s.subStepDisplacement;
    subStepOrientationChange = s.subStepOrientationChange;
    updateOnIdle = s.updateOnIdle;
    moving = s.moving;
    subStepCount = s.subStepCount;
    std::copy(std::begin(s.canCollide), std::end(s.canCollide), std::begin(canCollide));
    // The write counters are advanced and not copied, so whoever compares a counter with an
    // earlier value of this object sees that the content changed.
    ++canCollideWrites;
    cellMinX = s.cellMinX;
    cellMaxX = s.cellMaxX;
    cellMinY = s.cellMinY;
    cellMaxY = s.cellMaxY;
    candidatesCapacity = s.candidatesCapacity;
    candidatesCount = s.candidatesCount;
    candidates = s.candidates;
    // Keeps the vector as long as the stated capacity. AppendCandidate writes at index
    // candidatesCount without growing first, and relies on this.
    candidates.resize(static_cast<std::size_t>(candidatesCapacity));
    ++candidateWrites;
    collisionType = s.collisionType;
    collisionThickness = s.collisionThickness;
    boundingRectangleCheckingTileMap = s.boundingRectangleCheckingTileMap;
}

// Frees the three sets of placed shapes: old, current and at a point in time. All lists of one
// kind go through the same loop by address.
void DynamicObject::DeleteWorkCopies()
{
    ForgetPlacement();
    for (auto* list : {&oldLineSegments, &currentLineSegments, &lineSegmentsAtTime}) {
        for (Math::LineSegment2D* s : *list)
            delete s;
        list->clear();
    }
    for (auto* list : {&oldCircles, &currentCircles, &circlesAtTime}) {
        for (Math::Circle2D* c : *list)
            delete c;
        list->clear();
    }
    for (auto* list : {&oldHotSpots, &currentHotSpots, &hotSpotsAtTime}) {
        for (Math::Vector2D* h : *list)
            delete h;
        list->clear();
    }
    // These lists are cleared without deleting anything, as their entries do not belong to this
    // object.
    frameLineSegments.clear();
    frameCircles.clear();
    frameHotSpots.clear();
}

// Returns the object to a state without actor, shapes or candidates. The actor is only forgotten,
// not deleted. Capacity becomes 0 together with the vector, which is the one state in which
// AppendCandidate must grow before it writes.
void DynamicObject::ReleaseCollisionData()
{
    candidates.clear();
    candidates.shrink_to_fit();
    candidatesCapacity = 0;
    candidatesCount = 0;
    ++candidateWrites;
    DeleteWorkCopies();
    collisionActor = nullptr;
    currentFrame = nullptr;
}

// Attaches an actor and builds the work copies. New copies are appended, so a caller that replaces
// an actor has to empty the lists first, as SetCollisionActor does. A null actor leaves the object
// without a frame and its rectangles as they were.
void DynamicObject::AddCollisionData(CollisionActor* actor, int animation, int frame)
{
    ForgetPlacement();
    collisionActor = actor;
    currentFrame = actor ? actor->GetFrame(animation, frame) : nullptr;
    // Gives the four rectangles a start value from the unflipped frame. It is still in local
    // coordinates, without the position of the object.
    if (currentFrame)
        oldBoundingRectangle = currentBoundingRectangle = sweptBoundingRectangle = boundingRectangleAtTime =
            currentFrame->boundingRectangleNoFlip;
    if (!actor)
        return;

    // Work copies sized for the frame with the most shapes of each kind, the first one met.
    const CollisionFrame* mostLineSegments = nullptr;
    const CollisionFrame* mostCircles = nullptr;
    const CollisionFrame* mostHotSpots = nullptr;
    // Each kind is counted separately. If frame A has 3 segments and 1 circle and frame B has 2
    // segments and 4 circles, the segments come from A and the circles from B, so the lists fit
    // both frames without allocating later. A kind that occurs in no frame keeps a null pointer
    // and gets no copies.
    std::size_t lineSegmentCount = 0, circleCount = 0, hotSpotCount = 0;
    for (const CollisionAnimation* a : actor->animations) {
        if (!a)
            continue;
        for (const CollisionFrame* f : a->frames) {
            if (!f)
                continue;
            if (f->lineSegments.size() > lineSegmentCount) {
                lineSegmentCount = f->lineSegments.size();
                mostLineSegments = f;
            }
            if (f->circles.size() > circleCount) {
                circleCount = f->circles.size();
                mostCircles = f;
            }
            if (f->hotSpots.size() > hotSpotCount) {
                hotSpotCount = f->hotSpots.size();
                mostHotSpots = f;
            }
        }
    }
    if (mostLineSegments) {
        for (const DynamicCollisionLineSegment* s : mostLineSegments->lineSegments) {
            // The value is just a starting point; what counts is the number of entries. An unset
            // variant gives a default segment, so the lists still get their full length.
            Math::LineSegment2D local = s->lineSegmentNoFlip ? *s->lineSegmentNoFlip : Math::LineSegment2D();
            oldLineSegments.push_back(CORE_NEW Math::LineSegment2D(local));
            currentLineSegments.push_back(CORE_NEW Math::LineSegment2D(local));
            // Three separate objects per shape, since each list deletes its own: a frame with 3
            // segments leads to 9 allocations.
            lineSegmentsAtTime.push_back(CORE_NEW Math::LineSegment2D(local));
        }
    }
    if (mostCircles) {
        for (const DynamicCollisionCircle* c : mostCircles->circles) {
            Math::Circle2D local = c->circleNoFlip ? *c->circleNoFlip : Math::Circle2D();
            oldCircles.push_back(CORE_NEW Math::Circle2D(local));
            currentCircles.push_back(CORE_NEW Math::Circle2D(local));
            circlesAtTime.push_back(CORE_NEW Math::Circle2D(local));
        }
    }
    if (mostHotSpots) {
        for (const DynamicCollisionHotSpot* h : mostHotSpots->hotSpots) {
            Math::Vector2D local = h->hotSpotNoFlip ? Math::Vector2D(*h->hotSpotNoFlip) : Math::Vector2D();
            oldHotSpots.push_back(CORE_NEW Math::Vector2D(local));
            currentHotSpots.push_back(CORE_NEW Math::Vector2D(local));
            hotSpotsAtTime.push_back(CORE_NEW Math::Vector2D(local));
        }
    }
}

// The way to change the actor of an object that already has one. The animation and frame given
// here choose the current frame directly, but the stored indexes stay as they were;
// SetCurrentCollisionFrame changes those.
void DynamicObject::SetCollisionActor(CollisionActor* actor, int animation, int frame)
{
    DeleteWorkCopies();
    AddCollisionData(actor, animation, frame);
}

// Values of z beyond the table are ignored. The write counter advances even if the flag already
// had this value.
void DynamicObject::SetCanCollid(unsigned char z, bool flag)
{
    if (z < CanCollideEntries) {
        canCollide[z] = flag ? 1 : 0;
        ++canCollideWrites;
    }
}

// Only records the request. GetLineSegments and its siblings go on returning the shapes of the
// earlier frame until the refresh has taken up the new indexes.
void DynamicObject::SetCurrentCollisionFrame(int animation, int frame, bool horizontalFlip, bool verticalFlip)
{
    animationIndex = animation;
    frameIndex = frame;
    flipH = horizontalFlip;
    flipV = verticalFlip;
}

// Writes into the frame of the actor and not into the object, so copies of this object that share
// the actor see the new rectangle as well. Without a current frame nothing happens.
void DynamicObject::SetBoundingRectangle(VekRect rectangle, bool flip)
{
    if (currentFrame)
        currentFrame->SetBoundingRectangle(rectangle, flip);
}

void DynamicObject::SetCenter(Math::Vector2D c)
{
    // Keeps the sum of position and centre unchanged: with position (10, 5) and centre (0, 0), a
    // new centre (2, 1) moves the position to (8, 4). The old centre is needed here, so it must be
    // overwritten afterwards.
    position = position + center - c;
    center = c;
}

// An index past the end gives (0, 0), which a caller cannot tell from a hot spot at the origin.
// The list is as long as the largest hot spot list of the actor, which may exceed that of the
// current frame.
Math::Vector2D DynamicObject::GetCurrentHotSpot(unsigned char index) const
{
    if (index >= currentHotSpots.size() || !currentHotSpots[index])
        return Math::Vector2D();
    return *currentHotSpots[index];
}

// Hands out the list of the frame itself, not a copy, with all four variants of each shape. Null
// means that there is no current frame, while a frame without segments gives an empty list.
const std::vector<DynamicCollisionLineSegment*>* DynamicObject::GetLineSegments() const
{
    return currentFrame ? &currentFrame->lineSegments : nullptr;
}

const std::vector<DynamicCollisionCircle*>* DynamicObject::GetCircles() const
{
    return currentFrame ? &currentFrame->circles : nullptr;
}

const std::vector<DynamicCollisionHotSpot*>* DynamicObject::GetHotSpots() const
{
    return currentFrame ? &currentFrame->hotSpots : nullptr;
}

// Searches only the first candidatesCount entries. The rest of the vector is filler, often 0, and
// searching it would make slot 0 look as if it were present.
void DynamicObject::AddCandidate(int slot)
{
    for (int i = 0; i < candidatesCount; ++i)
        if (candidates[static_cast<std::size_t>(i)] == slot)
            return;
    AppendCandidate(slot);
}

// Adds without looking for duplicates, so the caller must know the slot is new; AddCandidate does
// that test.
void DynamicObject::AppendCandidate(int slot)
{
    ++candidateWrites;
    if (candidatesCount >= candidatesCapacity) {
        // Only after a release: a set-up list always has a free entry.
        candidatesCapacity = candidatesCount + 5;
        candidates.resize(static_cast<std::size_t>(candidatesCapacity));
    }
    candidates[static_cast<std::size_t>(candidatesCount++)] = slot;
    // Grows as soon as the last entry is used, which leaves at least one free. With capacity 5 and
    // 4 entries, the next one goes to index 4, the count reaches 5 and the capacity becomes 10.
    if (candidatesCount == candidatesCapacity) {
        candidatesCapacity += 5;
        candidates.resize(static_cast<std::size_t>(candidatesCapacity));
    }
}

// Writes the record field by field in the order Load expects, with integers as 32 bits whatever
// the platform uses. The actor is not written by this method itself.
void DynamicObject::Save(Core::File& file) const
{
    MainCollisionObject::Save(file);
    file << static_cast<int32_t>(animationIndex) << static_cast<int32_t>(frameIndex)
         << static_cast<int32_t>(GetMaximumInterpolationValue()) << static_cast<int32_t>(slotIndex) << zCollision;
    file << oldPosition << position << positionAtTime << oldOrientation << orientation << spareVector << spareValue
         << displacement << orientationChange << subStepDisplacement << subStepOrientationChange << updateOnIdle;
    // Only the lengths of the frame lists are stored, not their entries, which point to shapes
    // held elsewhere.
    file << static_cast<int32_t>(frameLineSegments.size()) << static_cast<int32_t>(frameCircles.size())
         << static_cast<int32_t>(frameHotSpots.size());
    boundingRectangle.Save(file);
    file << flipH << flipV << moving << static_cast<int32_t>(subStepCount);
    file.Write(canCollide, CanCollideEntries);
    file << static_cast<int32_t>(cellMinX) << static_cast<int32_t>(cellMaxX) << static_cast<int32_t>(cellMinY)
         << static_cast<int32_t>(cellMaxY);
    file << static_cast<int32_t>(candidatesCapacity) << static_cast<int32_t>(candidatesCount);
    // Writes the used entries only; the filler up to the capacity is made again by Load.
    for (int i = 0; i < candidatesCount; ++i)
        file << static_cast<int32_t>(candidates[static_cast<std::size_t>(i)]);
    file << collisionType << collisionThickness;
    collisionResults.Save(file);
    // A centre of (0, 0) leaves the record as it was before centres were stored.
    const bool storeCentre = !SameBits(center, Math::Vector2D());
    // Placed rectangles are derived again by the next refresh, except while the actor has no
    // frame for the object's animation: then they are the last placed, which nothing remakes.
    const bool storeRectangles = !currentFrame && (collisionActor || rectanglesStored);
    // Packs three facts into one byte: with the tile-map flag set and a centre to store it is
    // 0x81, and with rectangles as well 0xC1. The optional parts follow in the order centre,
    // rectangles.
    file << static_cast<unsigned char>((boundingRectangleCheckingTileMap ? 1 : 0) | (storeCentre ? CentreFollows : 0) |
                                       (storeRectangles ? RectanglesFollow : 0));
    if (storeCentre)
        file << center;
    if (storeRectangles)
        for (const VekRect* r : {&oldBoundingRectangle, &currentBoundingRectangle, &sweptBoundingRectangle,
                                 &boundingRectangleAtTime})
            r->Save(file);
}

// Must read exactly what Save wrote, in the same order. The counters advance at the start, so the
// replaced candidates and collision table count as changed.
void DynamicObject::Load(Core::File& file)
{
    ForgetPlacement();
    ++candidateWrites;
    ++canCollideWrites;
    MainCollisionObject::Load(file);
    // Read into a local variable because the value is set through a function, but it has to be
    // taken at this place to keep the following fields aligned.
    int32_t interpolation = 0;
    file >> animationIndex >> frameIndex >> interpolation >> slotIndex >> zCollision;
    RestoreMaximumInterpolationValue(interpolation);
    // A stored 255 is lowered, so a loaded object does not have that value, and such a record
    // saves back as 254.
    if (zCollision == 255)
        zCollision = 254;
    file >> oldPosition >> position >> positionAtTime >> oldOrientation >> orientation >> spareVector >> spareValue >>
        displacement >> orientationChange >> subStepDisplacement >> subStepOrientationChange >> updateOnIdle;
    int32_t frameListLengths[3] = {};
    file >> frameListLengths[0] >> frameListLengths[1] >> frameListLengths[2];
    // The next refresh fills the frame lists; until then they hold empty entries of the
    // stored lengths, so that the object saves back the record it was read from.
    auto length = [](int32_t stored) {
        // Negative lengths become 0 before the cast; otherwise -1 would turn into the largest size
        // there is. The upper bound limits what a stored number can make the lists allocate.
        return static_cast<std::size_t>(std::clamp(stored, 0, Stored::MaxPoolCapacity));
    };
    frameLineSegments.assign(length(frameListLengths[0]), nullptr);
    frameCircles.assign(length(frameListLengths[1]), nullptr);
    frameHotSpots.assign(length(frameListLengths[2]), nullptr);
    boundingRectangle.Load(file);
    file >> flipH >> flipV >> moving >> subStepCount;
    file.Read(canCollide, CanCollideEntries);
    file >> cellMinX >> cellMaxX >> cellMinY >> cellMaxY;
    int32_t storedCapacity = 0, storedCount = 0;
    file >> storedCapacity >> storedCount;
    // The count comes second in the file but is checked first, because the check of the capacity
    // depends on it. The 4 is the size of one stored candidate.
    candidatesCount = Stored::CheckCount(file, storedCount, 4);
    candidatesCapacity = Stored::CheckCapacity(file, storedCapacity, candidatesCount);
    // Fills the whole capacity with 0 and then overwrites the used part, so the vector length
    // again equals the capacity.
    candidates.assign(static_cast<std::size_t>(candidatesCapacity), 0);
    for (int i = 0; i < candidatesCount; ++i)
        file >> candidates[static_cast<std::size_t>(i)];
    file >> collisionType >> collisionThickness;
    collisionResults.Load(file);
    unsigned char last = 0;
    file >> last;
    // Removes the two marker bits before testing. From 0x81 the rest is 1, so the flag is true and
    // a centre follows; from 0x40 the rest is 0, so the flag is false and only rectangles follow.
    boundingRectangleCheckingTileMap = (last & ~(CentreFollows | RectanglesFollow)) != 0;
    // A record without a centre is one of centre (0, 0), whatever its positions resemble.
    center = Math::Vector2D();
    if (last & CentreFollows)
        file >> center;
    // Remembered beyond this call: while no actor is attached, Save looks at it to write the
    // rectangles out again.
    rectanglesStored = (last & RectanglesFollow) != 0;
    if (rectanglesStored)
        for (VekRect* r : {&oldBoundingRectangle, &currentBoundingRectangle, &sweptBoundingRectangle,
                           &boundingRectangleAtTime})
            r->Load(file);
}

} // namespace Collision2D

// Script interface.

namespace Collision2D {

namespace {

// Reads a geometry value from a userdata of that geometry class into `target`; anything else
// leaves it unchanged.
template <class T>
void CopyGeometryFrom(lua_State* L, int index, const char* metatable, T* target)
{
    // Values are copied into an existing object, so a script cannot create a variant that is not
    // set. The object keeps its address, and pointers to it stay valid.
    if (!target)
        return;
    if (auto* source = Script::CheckedGeometry<T>(L, index, metatable))
        *target = *source;
}

// The member pointer is a template argument, so one body serves all four variants as a plain
// function that fits the property table. The cast is unchecked: the table may only be registered
// for the class named as Shape. A null circle pushes nothing and reports 0 results.
template <class Shape, Math::Circle2D* Shape::*Member>
int GetCircleProperty(lua_State* L, Core::Base* object)
{
    Math::Circle2D* c = static_cast<Shape*>(object)->*Member;
    if (!c)
        return 0;
    return Script::PushGeometry(L, *c, "Circle2D");
}

// The value is at stack index 3, after the object and the property name, as in a Lua __newindex
// call.
template <class Shape, Math::Circle2D* Shape::*Member>
void SetCircleProperty(lua_State* L, Core::Base* object)
{
    CopyGeometryFrom(L, 3, "Circle2D", static_cast<Shape*>(object)->*Member);
}

template <class Shape, Math::LineSegment2D* Shape::*Member>
int GetSegmentProperty(lua_State* L, Core::Base* object)
{
    Math::LineSegment2D* s = static_cast<Shape*>(object)->*Member;
    if (!s)
        return 0;
    return Script::PushGeometry(L, *s, "LineSegment2D");
}

// Changes the segment in place when the value is a LineSegment2D, and leaves it as it is for other
// values.
template <class Shape, Math::LineSegment2D* Shape::*Member>
void SetSegmentProperty(lua_State* L, Core::Base* object)
{
    CopyGeometryFrom(L, 3, "LineSegment2D", static_cast<Shape*>(object)->*Member);
}

// Script name, getter and setter of a row must mean the same variant; the compiler cannot notice a
// mix-up, since the functions all have the same type. The row of nulls marks the end.
const Script::Property CircleProperties[] = {
    {"circleNoFlip", GetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleNoFlip>,
     SetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleNoFlip>},
    {"circleHVFlip", GetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleHVFlip>,
     SetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleHVFlip>},
    {"circleHFlip", GetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleHFlip>,
     SetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleHFlip>},
    {"circleVFlip", GetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleVFlip>,
     SetCircleProperty<DynamicCollisionCircle, &DynamicCollisionCircle::circleVFlip>},
    {nullptr, nullptr, nullptr},
};

// Has the same layout as the circle table, with the names under which scripts see the segments.
const Script::Property LineSegmentProperties[] = {
    {"lineSegmentNoFlip", GetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentNoFlip>,
     SetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentNoFlip>},
    {"lineSegmentHVFlip", GetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentHVFlip>,
     SetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentHVFlip>},
    {"lineSegmentHFlip", GetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentHFlip>,
     SetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentHFlip>},
    {"lineSegmentVFlip", GetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentVFlip>,
     SetSegmentProperty<DynamicCollisionLineSegment, &DynamicCollisionLineSegment::lineSegmentVFlip>},
    {nullptr, nullptr, nullptr},
};

// Unlike the circle and segment properties, an unset point is reported as (0, 0), so the script
// gets one value in either case.
int PushHotSpot(lua_State* L, const Math::Point2D* p)
{
    PushPoint2D(L, p ? *p : Math::Point2D());
    return 1;
}

// Creates the point if the variant was not set, which the circle and segment properties do not do.
// The pointer comes by reference so that the new point lands in the hot spot, which deletes it
// later. Arguments are counted without the object itself.
void SetHotSpot(lua_State* L, Math::Point2D*& p)
{
    if (Script::Count(L) < 1)
        return;
    Math::Point2D value = ReadPoint2D(L, 1);
    if (p)
        *p = value;
    else
        p = CORE_NEW Math::Point2D(value);
}

} // namespace

// The name given here selects the Lua type of the object and has to match the one in the
// registration lines at the end.
int DynamicCollisionCircle::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "DynamicCollisionCircle"); }
int DynamicCollisionLineSegment::PushToLua(lua_State* L)
{
    return Core::PushObjectToLua(L, this, "DynamicCollisionLineSegment");
}
int DynamicCollisionHotSpot::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "DynamicCollisionHotSpot"); }
int CollisionFrame::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CollisionFrame"); }
int CollisionAnimation::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CollisionAnimation"); }
int CollisionActor::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CollisionActor"); }
int DynamicObject::PushToLua(lua_State* L) { return PushDynamicObject(L, this); }

int DynamicCollisionCircle::ScriptSetUserId(lua_State* L)
{
    if (Script::Count(L) >= 1)
        userId = static_cast<int>(Script::Integer(L, 1));
    return 0;
}

// The id goes out as an unsigned number, so an id of -1 reaches the script as 4294967295.
int DynamicCollisionCircle::ScriptGetUserId(lua_State* L)
{
    lua_pushnumber(L, static_cast<unsigned>(userId));
    return 1;
}

int DynamicCollisionLineSegment::ScriptSetUserId(lua_State* L)
{
    if (Script::Count(L) >= 1)
        userId = static_cast<int>(Script::Integer(L, 1));
    return 0;
}

int DynamicCollisionLineSegment::ScriptGetUserId(lua_State* L)
{
    lua_pushnumber(L, static_cast<unsigned>(userId));
    return 1;
}

int DynamicCollisionHotSpot::ScriptGetHotSpotNoFlip(lua_State* L) { return PushHotSpot(L, hotSpotNoFlip); }
int DynamicCollisionHotSpot::ScriptGetHotSpotHVFlip(lua_State* L) { return PushHotSpot(L, hotSpotHVFlip); }
int DynamicCollisionHotSpot::ScriptGetHotSpotHFlip(lua_State* L) { return PushHotSpot(L, hotSpotHFlip); }
int DynamicCollisionHotSpot::ScriptGetHotSpotVFlip(lua_State* L) { return PushHotSpot(L, hotSpotVFlip); }
// Changes this one variant only. The mirrored points are not derived again, so a script that moves
// a hot spot has to set each variant it uses.
int DynamicCollisionHotSpot::ScriptSetHotSpotNoFlip(lua_State* L)
{
    SetHotSpot(L, hotSpotNoFlip);
    return 0;
}
int DynamicCollisionHotSpot::ScriptSetHotSpotHVFlip(lua_State* L)
{
    SetHotSpot(L, hotSpotHVFlip);
    return 0;
}
int DynamicCollisionHotSpot::ScriptSetHotSpotHFlip(lua_State* L)
{
    SetHotSpot(L, hotSpotHFlip);
    return 0;
}
int DynamicCollisionHotSpot::ScriptSetHotSpotVFlip(lua_State* L)
{
    SetHotSpot(L, hotSpotVFlip);
    return 0;
}

// Chooses the kind of shape by the arguments. Two mean a hot spot: point and flip. Four mean a
// segment if the second is a table, that is a point, and otherwise a circle with a radius: (point,
// 5, id, flip). Other counts add nothing and raise no error here.
int CollisionFrame::ScriptAddCollisionData(lua_State* L)
{
    int n = Script::Count(L);
    if (n == 2) {
        AddCollisionData(ReadPoint2D(L, 1), Script::Flag(L, 2));
    } else if (n == 4) {
        int userId = static_cast<int>(Script::Integer(L, 3));
        bool flip = Script::Flag(L, 4);
        if (lua_istable(L, 2))
            AddCollisionData(ReadPoint2D(L, 1), ReadPoint2D(L, 2), userId, flip);
        else
            AddCollisionData(ReadPoint2D(L, 1), Script::Number(L, 2), userId, flip);
    }
    return 0;
}

int CollisionFrame::ScriptSetBoundingRectangle(lua_State* L)
{
    int n = Script::Count(L);
    if (n < 1 || n > 2)
        return 0;
    // Flipping is the default when the second argument is left out. The count is tested first, so
    // a missing argument is not read.
    if (const VekRect* r = CheckObjectArgument<VekRect>(L, 1))
        SetBoundingRectangle(*r, n < 2 || Script::Flag(L, 2));
    return 0;
}

// Each added frame is later deleted once per entry by DeleteCollisionActor, so a script should add
// a given frame to one animation and only once.
int CollisionAnimation::ScriptAddCollisionFrame(lua_State* L)
{
    if (Script::Count(L) >= 1)
        if (CollisionFrame* frame = CheckObjectArgument<CollisionFrame>(L, 1))
            AddCollisionFrame(frame);
    return 0;
}

int CollisionActor::ScriptAddCollisionAnimation(lua_State* L)
{
    if (Script::Count(L) >= 1)
        if (CollisionAnimation* animation = CheckObjectArgument<CollisionAnimation>(L, 1))
            AddCollisionAnimation(animation);
    return 0;
}

// Dynamic objects.

int DynamicObject::ScriptSetZCollision(lua_State* L)
{
    // The setters from here on follow one rule: with too few arguments they change nothing, and
    // they return no values to the script.
    if (Script::Count(L) >= 1)
        SetZCollision(Script::Byte(L, 1));
    return 0;
}

int DynamicObject::ScriptSetPosition(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetPosition(ReadPoint2D(L, 1));
    return 0;
}

int DynamicObject::ScriptSetOldPosition(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetOldPosition(ReadPoint2D(L, 1));
    return 0;
}

int DynamicObject::ScriptSetOrientation(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetOrientation(Script::Number(L, 1));
    return 0;
}

int DynamicObject::ScriptSetOldOrientation(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetOldOrientation(Script::Number(L, 1));
    return 0;
}

int DynamicObject::ScriptSetUpdateOnIdle(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetUpdateOnIdle(Script::Flag(L, 1));
    return 0;
}

// Animation and frame default to 0. The call goes to AddCollisionData, which appends work copies,
// so it suits an object without an actor; SetCollisionActor is the one for replacing.
int DynamicObject::ScriptAddCollisionData(lua_State* L)
{
    int n = Script::Count(L);
    CollisionActor* actor = n >= 1 ? CheckObjectArgument<CollisionActor>(L, 1) : nullptr;
    if (!actor)
        return 0;
    int animation = n >= 2 ? static_cast<int>(Script::Integer(L, 2)) : 0;
    int frame = n >= 3 ? static_cast<int>(Script::Integer(L, 3)) : 0;
    AddCollisionData(actor, animation, frame);
    return 0;
}

// Affects the current frame, and through it the other objects that share the actor. The mirrored
// rectangles are derived too unless the script passes false.
int DynamicObject::ScriptSetBoundingRectangle(lua_State* L)
{
    int n = Script::Count(L);
    const VekRect* r = n >= 1 ? CheckObjectArgument<VekRect>(L, 1) : nullptr;
    if (r)
        SetBoundingRectangle(*r, n < 2 || Script::Flag(L, 2));
    return 0;
}

int DynamicObject::ScriptSetCollisionType(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetCollisionType(Script::Flag(L, 1));
    return 0;
}

int DynamicObject::ScriptSetCanCollid(lua_State* L)
{
    if (Script::Count(L) >= 2)
        SetCanCollid(Script::Byte(L, 1), Script::Flag(L, 2));
    return 0;
}

int DynamicObject::ScriptSetCollisionActor(lua_State* L)
{
    // All three arguments are required here, without the defaults of AddCollisionData.
    if (Script::Count(L) < 3)
        return 0;
    if (CollisionActor* actor = CheckObjectArgument<CollisionActor>(L, 1))
        SetCollisionActor(actor, static_cast<int>(Script::Integer(L, 2)), static_cast<int>(Script::Integer(L, 3)));
    return 0;
}

int DynamicObject::ScriptSetCurrentCollisionFrame(lua_State* L)
{
    // Needs animation, frame and both flips together, so a script cannot change just one of them
    // through this call.
    if (Script::Count(L) >= 4)
        SetCurrentCollisionFrame(static_cast<int>(Script::Integer(L, 1)), static_cast<int>(Script::Integer(L, 2)),
                                 Script::Flag(L, 3), Script::Flag(L, 4));
    return 0;
}

int DynamicObject::ScriptSetCollisionThickness(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetCollisionThickness(Script::Number(L, 1));
    return 0;
}

int DynamicObject::ScriptSetBoundingRectangleCheckingTileMap(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetBoundingRectangleCheckingTileMap(Script::Flag(L, 1));
    return 0;
}

int DynamicObject::ScriptGetCurrentHotSpot(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    PushPoint2D(L, GetCurrentHotSpot(Script::Byte(L, 1)));
    return 1;
}

// Returns the rectangle of the object itself. What a script passed to SetBoundingRectangle went to
// the frame instead, so the two need not agree.
int DynamicObject::ScriptGetBoundingRectangle(lua_State* L) { return boundingRectangle.PushToLua(L); }

int DynamicObject::ScriptGetBoundingRectangleCheckingTileMap(lua_State* L)
{
    lua_pushboolean(L, boundingRectangleCheckingTileMap);
    return 1;
}

int DynamicObject::ScriptGetCanCollid(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushboolean(L, GetCanCollid(Script::Byte(L, 1)));
    return 1;
}

namespace {
// Pushes the shape objects of the frame, through which a script can reach all variants. Without a
// current frame there is no result at all, which Lua sees as nil and not as an empty list.
template <class Shape>
int PushShapes(lua_State* L, const std::vector<Shape*>* shapes)
{
    if (!shapes)
        return 0;
    return Script::PushList(L, *shapes, [L](Shape* s) { return s ? s->PushToLua(L) : 0; });
}

// Pushes bare geometry from the work copies. The metatable name must belong to the type of the
// list elements, and nothing here checks that it does.
template <class Geometry>
int PushGeometries(lua_State* L, const std::vector<Geometry*>& list, const char* metatable)
{
    return Script::PushList(L, list,
                            [L, metatable](Geometry* g) { return g ? Script::PushGeometry(L, *g, metatable) : 0; });
}
} // namespace

int DynamicObject::ScriptGetCircles(lua_State* L) { return PushShapes(L, GetCircles()); }

int DynamicObject::ScriptGetCurrentBoundingRectangle(lua_State* L) { return currentBoundingRectangle.PushToLua(L); }

int DynamicObject::ScriptGetCurrentCircles(lua_State* L) { return PushGeometries(L, currentCircles, "Circle2D"); }

// Work copies of hot spots are plain vectors without a geometry metatable, so they are pushed as
// points in their own loop.
int DynamicObject::ScriptGetCurrentHotSpots(lua_State* L)
{
    return Script::PushList(L, currentHotSpots, [L](Math::Vector2D* h) {
        if (!h)
            return 0;
        PushPoint2D(L, h->x, h->y);
        return 1;
    });
}

int DynamicObject::ScriptGetCurrentLineSegments(lua_State* L)
{
    return PushGeometries(L, currentLineSegments, "LineSegment2D");
}

int DynamicObject::ScriptGetHotSpots(lua_State* L) { return PushShapes(L, GetHotSpots()); }

int DynamicObject::ScriptGetLineSegments(lua_State* L) { return PushShapes(L, GetLineSegments()); }

// The method tables pair the name used by scripts with the member to call and end with a row of
// nulls, without which a reader of the table would run past its end.
const LuaMethodEntry<DynamicCollisionCircle> DynamicCollisionCircle::ScriptMethods[] = {
    {"SetUserId", &DynamicCollisionCircle::ScriptSetUserId},
    {"GetUserId", &DynamicCollisionCircle::ScriptGetUserId},
    {nullptr, nullptr},
};

const LuaMethodEntry<DynamicCollisionLineSegment> DynamicCollisionLineSegment::ScriptMethods[] = {
    {"SetUserId", &DynamicCollisionLineSegment::ScriptSetUserId},
    {"GetUserId", &DynamicCollisionLineSegment::ScriptGetUserId},
    {nullptr, nullptr},
};

const LuaMethodEntry<DynamicCollisionHotSpot> DynamicCollisionHotSpot::ScriptMethods[] = {
    {"GetHotSpotNoFlip", &DynamicCollisionHotSpot::ScriptGetHotSpotNoFlip},
    {"GetHotSpotHVFlip", &DynamicCollisionHotSpot::ScriptGetHotSpotHVFlip},
    {"GetHotSpotHFlip", &DynamicCollisionHotSpot::ScriptGetHotSpotHFlip},
    {"GetHotSpotVFlip", &DynamicCollisionHotSpot::ScriptGetHotSpotVFlip},
    {"SetHotSpotNoFlip", &DynamicCollisionHotSpot::ScriptSetHotSpotNoFlip},
    {"SetHotSpotHVFlip", &DynamicCollisionHotSpot::ScriptSetHotSpotHVFlip},
    {"SetHotSpotHFlip", &DynamicCollisionHotSpot::ScriptSetHotSpotHFlip},
    {"SetHotSpotVFlip", &DynamicCollisionHotSpot::ScriptSetHotSpotVFlip},
    {nullptr, nullptr},
};

const LuaMethodEntry<CollisionFrame> CollisionFrame::ScriptMethods[] = {
    {"AddCollisionData", &CollisionFrame::ScriptAddCollisionData},
    {"SetBoundingRectangle", &CollisionFrame::ScriptSetBoundingRectangle},
    {nullptr, nullptr},
};

const LuaMethodEntry<CollisionAnimation> CollisionAnimation::ScriptMethods[] = {
    {"AddCollisionFrame", &CollisionAnimation::ScriptAddCollisionFrame},
    {nullptr, nullptr},
};

const LuaMethodEntry<CollisionActor> CollisionActor::ScriptMethods[] = {
    {"AddCollisionAnimation", &CollisionActor::ScriptAddCollisionAnimation},
    {nullptr, nullptr},
};

// The names are what scripts call, so they must stay as spelled, SetCanCollid included, even if
// the C++ members are renamed.
const LuaMethodEntry<DynamicObject> DynamicObject::ScriptMethods[] = {
    {"SetZCollision", &DynamicObject::ScriptSetZCollision},
    {"SetPosition", &DynamicObject::ScriptSetPosition},
    {"SetOldPosition", &DynamicObject::ScriptSetOldPosition},
    {"SetOrientation", &DynamicObject::ScriptSetOrientation},
    {"SetOldOrientation", &DynamicObject::ScriptSetOldOrientation},
    {"SetUpdateOnIdle", &DynamicObject::ScriptSetUpdateOnIdle},
    {"AddCollisionData", &DynamicObject::ScriptAddCollisionData},
    {"SetBoundingRectangle", &DynamicObject::ScriptSetBoundingRectangle},
    {"SetCollisionType", &DynamicObject::ScriptSetCollisionType},
    {"SetCanCollid", &DynamicObject::ScriptSetCanCollid},
    {"SetCollisionActor", &DynamicObject::ScriptSetCollisionActor},
    {"SetCurrentCollisionFrame", &DynamicObject::ScriptSetCurrentCollisionFrame},
    {"SetCollisionThickness", &DynamicObject::ScriptSetCollisionThickness},
    {"SetBoundingRectangleCheckingTileMap", &DynamicObject::ScriptSetBoundingRectangleCheckingTileMap},
    {"GetCurrentHotSpot", &DynamicObject::ScriptGetCurrentHotSpot},
    {"GetBoundingRectangle", &DynamicObject::ScriptGetBoundingRectangle},
    {"GetBoundingRectangleCheckingTileMap", &DynamicObject::ScriptGetBoundingRectangleCheckingTileMap},
    {"GetCanCollid", &DynamicObject::ScriptGetCanCollid},
    {"GetCircles", &DynamicObject::ScriptGetCircles},
    {"GetCurrentBoundingRectangle", &DynamicObject::ScriptGetCurrentBoundingRectangle},
    {"GetCurrentCircles", &DynamicObject::ScriptGetCurrentCircles},
    {"GetCurrentHotSpots", &DynamicObject::ScriptGetCurrentHotSpots},
    {"GetCurrentLineSegments", &DynamicObject::ScriptGetCurrentLineSegments},
    {"GetHotSpots", &DynamicObject::ScriptGetHotSpots},
    {"GetLineSegments", &DynamicObject::ScriptGetLineSegments},
    {nullptr, nullptr},
};

} // namespace Collision2D

// Registration stands outside the namespace and therefore uses full names. Only circles and
// segments have property tables; the other classes are registered with methods alone.
COLLISION_SCRIPT_CLASS(Collision2D::DynamicCollisionCircle, "DynamicCollisionCircle",
                       Collision2D::DynamicCollisionCircle::ScriptMethods, Collision2D::CircleProperties)
COLLISION_SCRIPT_CLASS(Collision2D::DynamicCollisionLineSegment, "DynamicCollisionLineSegment",
                       Collision2D::DynamicCollisionLineSegment::ScriptMethods, Collision2D::LineSegmentProperties)
LUA_REGISTER_METHODS(Collision2D::DynamicCollisionHotSpot, "DynamicCollisionHotSpot",
                     Collision2D::DynamicCollisionHotSpot::ScriptMethods)
LUA_REGISTER_METHODS(Collision2D::CollisionFrame, "CollisionFrame", Collision2D::CollisionFrame::ScriptMethods)
LUA_REGISTER_METHODS(Collision2D::CollisionAnimation, "CollisionAnimation", Collision2D::CollisionAnimation::ScriptMethods)
LUA_REGISTER_METHODS(Collision2D::CollisionActor, "CollisionActor", Collision2D::CollisionActor::ScriptMethods)
LUA_REGISTER_METHODS(Collision2D::DynamicObject, "DynamicObject", Collision2D::DynamicObject::ScriptMethods)
