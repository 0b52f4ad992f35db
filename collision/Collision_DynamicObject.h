#pragma once
// Collision actors (per animation frame, the shapes of a sprite in four flip variants) and
// the dynamic object: the collidable body of one moving scene object.
#include <vector>

#include "collision/Collision_MainObject.h"
#include "collision/Collision_Utilities.h"
#include "core/math/Math_Circle2D.h"
#include "core/math/Math_LineSegment2D.h"
#include "core/math/Math_Point2D.h"

template <class T>
struct LuaMethodEntry;

namespace Collision2D {

// Shapes of a collision frame, each in the variants NoFlip, HVFlip, HFlip, VFlip about the
// actor's local origin. Each owns its four geometry objects.
class DynamicCollisionCircle final : public Core::Base {
public:
    DynamicCollisionCircle() = default;
    DynamicCollisionCircle(const DynamicCollisionCircle& other);
    DynamicCollisionCircle& operator=(const DynamicCollisionCircle& other);
    ~DynamicCollisionCircle();
    DynamicCollisionCircle* Clone() const;

    void SetUserId(int id) { userId = id; }
    int GetUserId() const { return userId; }

    void Save(Core::File& file) const;
    // Expects a new shape without geometry.
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<DynamicCollisionCircle> ScriptMethods[];
    int ScriptSetUserId(lua_State* L);
    int ScriptGetUserId(lua_State* L);

    Math::Circle2D* circleNoFlip = nullptr;
    Math::Circle2D* circleHVFlip = nullptr;
    Math::Circle2D* circleHFlip = nullptr;
    Math::Circle2D* circleVFlip = nullptr;
    int userId = 0;
};

class DynamicCollisionLineSegment final : public Core::Base {
public:
    DynamicCollisionLineSegment() = default;
    DynamicCollisionLineSegment(const DynamicCollisionLineSegment& other);
    DynamicCollisionLineSegment& operator=(const DynamicCollisionLineSegment& other);
    ~DynamicCollisionLineSegment();
    DynamicCollisionLineSegment* Clone() const;

    void SetUserId(int id) { userId = id; }
    int GetUserId() const { return userId; }

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<DynamicCollisionLineSegment> ScriptMethods[];
    int ScriptSetUserId(lua_State* L);
    int ScriptGetUserId(lua_State* L);

    Math::LineSegment2D* lineSegmentNoFlip = nullptr;
    Math::LineSegment2D* lineSegmentHVFlip = nullptr;
    Math::LineSegment2D* lineSegmentHFlip = nullptr;
    Math::LineSegment2D* lineSegmentVFlip = nullptr;
    int userId = 0;
};

class DynamicCollisionHotSpot final : public Core::Base {
public:
    DynamicCollisionHotSpot() = default;
    DynamicCollisionHotSpot(const DynamicCollisionHotSpot& other);
    DynamicCollisionHotSpot& operator=(const DynamicCollisionHotSpot& other);
    ~DynamicCollisionHotSpot();
    DynamicCollisionHotSpot* Clone() const;

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<DynamicCollisionHotSpot> ScriptMethods[];
    int ScriptGetHotSpotNoFlip(lua_State* L);
    int ScriptGetHotSpotHVFlip(lua_State* L);
    int ScriptGetHotSpotHFlip(lua_State* L);
    int ScriptGetHotSpotVFlip(lua_State* L);
    int ScriptSetHotSpotNoFlip(lua_State* L);
    int ScriptSetHotSpotHVFlip(lua_State* L);
    int ScriptSetHotSpotHFlip(lua_State* L);
    int ScriptSetHotSpotVFlip(lua_State* L);

    Math::Point2D* hotSpotNoFlip = nullptr;
    Math::Point2D* hotSpotHVFlip = nullptr;
    Math::Point2D* hotSpotHFlip = nullptr;
    Math::Point2D* hotSpotVFlip = nullptr;
};

// Flip variants in their stored order.
enum class FlipVariant { NoFlip = 0, HVFlip = 1, HFlip = 2, VFlip = 3 };
FlipVariant SelectFlipVariant(bool flipH, bool flipV);

// One frame of an animation: its bounding rectangle and shapes. Owns its shapes.
class CollisionFrame final : public Core::Base {
public:
    CollisionFrame() = default;
    CollisionFrame(const CollisionFrame&) = delete;
    CollisionFrame& operator=(const CollisionFrame&) = delete;
    ~CollisionFrame();

    // With flip the three mirrored variants are derived, else they are copies.
    void SetBoundingRectangle(const VekRect& rectangle, bool flip);
    void AddCollisionData(const Math::Point2D& pointA, const Math::Point2D& pointB, int userId, bool flip);
    void AddCollisionData(const Math::Point2D& centre, float radius, int userId, bool flip);
    void AddCollisionData(const Math::Point2D& point, bool flip);

    const VekRect& GetBoundingRectangle(FlipVariant variant) const;
    const std::vector<DynamicCollisionLineSegment*>& GetLineSegments() const { return lineSegments; }
    const std::vector<DynamicCollisionCircle*>& GetCircles() const { return circles; }
    const std::vector<DynamicCollisionHotSpot*>& GetHotSpots() const { return hotSpots; }

    void Save(Core::File& file) const;
    // Expects a new, empty frame.
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<CollisionFrame> ScriptMethods[];
    int ScriptAddCollisionData(lua_State* L);
    int ScriptSetBoundingRectangle(lua_State* L);

    VekRect boundingRectangleNoFlip;
    VekRect boundingRectangleHVFlip;
    VekRect boundingRectangleHFlip;
    VekRect boundingRectangleVFlip;
    std::vector<DynamicCollisionLineSegment*> lineSegments;
    std::vector<DynamicCollisionCircle*> circles;
    std::vector<DynamicCollisionHotSpot*> hotSpots;
};

// The frames of one animation. Does not own them.
class CollisionAnimation final : public Core::Base {
public:
    void AddCollisionFrame(CollisionFrame* frame) { frames.push_back(frame); }
    const std::vector<CollisionFrame*>& GetFrames() const { return frames; }

    void Save(Core::File& file) const;
    // Appends as many new frames as stored and loads each.
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<CollisionAnimation> ScriptMethods[];
    int ScriptAddCollisionFrame(lua_State* L);

    std::vector<CollisionFrame*> frames;
};

// The collision description of an animated sprite. Does not own its animations: the game's
// asset list deletes the whole tree.
class CollisionActor final : public Core::Base {
public:
    void AddCollisionAnimation(CollisionAnimation* animation) { animations.push_back(animation); }
    const std::vector<CollisionAnimation*>& GetAnimations() const { return animations; }
    // Frame f of animation a; null when the actor has none there. Inline: every refresh asks.
    CollisionFrame* GetFrame(int animation, int frame) const
    {
        if (animation < 0 || static_cast<std::size_t>(animation) >= animations.size() || !animations[animation])
            return nullptr;
        const std::vector<CollisionFrame*>& frames = animations[animation]->frames;
        if (frame < 0 || static_cast<std::size_t>(frame) >= frames.size())
            return nullptr;
        return frames[frame];
    }

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<CollisionActor> ScriptMethods[];
    int ScriptAddCollisionAnimation(lua_State* L);

    std::vector<CollisionAnimation*> animations;
};

// Deletes every frame of every animation, then the animations, then the actor.
void DeleteCollisionActor(CollisionActor* actor);

class DynamicObject : public MainCollisionObject {
public:
    DynamicObject();
    // The empty object that a layer's load fills.
    explicit DynamicObject(ForLoading);
    // A copy carries no results and no slot; it is attached to the source's actor.
    DynamicObject(const DynamicObject& source);
    DynamicObject& operator=(const DynamicObject& source);
    ~DynamicObject() override;
    DynamicObject* Clone() const;

    // Frees the candidates and the work copies and detaches the actor.
    void ReleaseCollisionData();
    // Attaches an actor, selects a frame and adds work copies sized for the actor's largest
    // frames; earlier work copies stay.
    void AddCollisionData(CollisionActor* actor, int animation, int frame);
    // Replaces the actor and the work copies.
    void SetCollisionActor(CollisionActor* actor, int animation, int frame);

    void SetZCollision(unsigned char z) { zCollision = z == 255 ? 254 : z; }
    unsigned char GetZCollision() const { return zCollision; }
    // Entry 255 does not exist: it is never set and reads as false.
    void SetCanCollid(unsigned char z, bool flag);
    bool GetCanCollid(unsigned char z) const { return z < CanCollideEntries && canCollide[z] != 0; }
    void SetUpdateOnIdle(bool flag) { updateOnIdle = flag; }
    bool GetUpdateOnIdle() const { return updateOnIdle; }
    void SetCollisionType(bool type) { collisionType = type ? 1 : 0; }
    unsigned char GetCollisionType() const { return collisionType; }
    void SetCollisionThickness(float thickness) { collisionThickness = thickness; }
    float GetCollisionThickness() const { return collisionThickness; }
    void SetBoundingRectangleCheckingTileMap(bool flag) { boundingRectangleCheckingTileMap = flag; }
    bool GetBoundingRectangleCheckingTileMap() const { return boundingRectangleCheckingTileMap; }
    // Selects the actor frame and flip variant that the following passes place.
    void SetCurrentCollisionFrame(int animation, int frame, bool horizontalFlip, bool verticalFlip);
    // Sets the bounding rectangle of the current actor frame, shared by every user of the actor.
    void SetBoundingRectangle(VekRect rectangle, bool flip);

    // Poses exclude the centre: a stored position is the owner's position minus the centre.
    void SetPosition(Math::Vector2D p) { position = p - center; }
    void SetOldPosition(Math::Vector2D p) { oldPosition = p - center; }
    void SetOrientation(float degrees) { orientation = degrees; }
    void SetOldOrientation(float degrees) { oldOrientation = degrees; }
    // Keeps position + centre where it is.
    void SetCenter(Math::Vector2D c);
    Math::Vector2D GetCenter() const { return center; }

    CollisionResultBuffer* GetCollisionResults() { return &collisionResults; }
    const CollisionResultBuffer* GetCollisionResults() const { return &collisionResults; }
    CollisionFrame* GetCurrentFrame() const { return currentFrame; }
    CollisionActor* GetCollisionActor() const { return collisionActor; }
    VekRect GetBoundingRectangle() const { return boundingRectangle; }
    VekRect GetOldBoundingRectangle() const { return oldBoundingRectangle; }
    VekRect GetCurrentBoundingRectangle() const { return currentBoundingRectangle; }
    Math::Vector2D GetCurrentHotSpot(unsigned char index) const;
    // The current frame's own shape lists; null while there is no current frame.
    const std::vector<DynamicCollisionLineSegment*>* GetLineSegments() const;
    const std::vector<DynamicCollisionCircle*>* GetCircles() const;
    const std::vector<DynamicCollisionHotSpot*>* GetHotSpots() const;
    const std::vector<Math::LineSegment2D*>& GetOldLineSegments() const { return oldLineSegments; }
    const std::vector<Math::Circle2D*>& GetOldCircles() const { return oldCircles; }
    const std::vector<Math::Vector2D*>& GetOldHotSpots() const { return oldHotSpots; }
    // Placed in the world by the most recent pass; entries past the current frame's count
    // hold shapes of an earlier, larger frame.
    const std::vector<Math::LineSegment2D*>& GetCurrentLineSegments() const { return currentLineSegments; }
    const std::vector<Math::Circle2D*>& GetCurrentCircles() const { return currentCircles; }
    const std::vector<Math::Vector2D*>& GetCurrentHotSpots() const { return currentHotSpots; }

    // Records a partner's slot once per pass.
    void AddCandidate(int slot);
    int GetCandidatesCount() const { return candidatesCount; }
    int GetCandidatesCapacity() const { return candidatesCapacity; }
    int GetCandidate(int index) const { return candidates[static_cast<std::size_t>(index)]; }
    // Changes with every write to the candidate entries or their array (not with the count
    // alone): entries [0, n) are as a pass left them while it stays the same.
    uint32_t GetCandidateWrites() const { return candidateWrites; }

    // Motion and placement of one frame.
    // Start pose = end pose, with the current rectangle placed and no motion.
    void ResetMotion();
    // Selects the current frame and, when there is one, resets the results and derives the
    // frame's motion, sub-steps, rectangles and world shapes.
    void UpdateCurrentGeometry();
    // After a refresh with the pass's savings on: every value the pass reads of this object to
    // pair it and to test it by rectangles (poses, centre, frame, flip, local shapes, slot,
    // z-collision value, can-collide table, update on idle) is bit for bit what it was at the
    // refresh before, which GetRefreshes tells apart from a caller's refresh between passes.
    bool HasSameInputs() const { return sameInputs; }
    // Counts the refreshes.
    uint32_t GetRefreshes() const { return refreshes; }
    // The end pose becomes the next start pose.
    void EndFrame();
    // Asks the processor for the memory the refresh of a resting object reads.
    void PrefetchRefreshState() const;
    // Asks for what the narrow phase of a pair at rest reads and writes of an object: first the
    // object's lines (with those of its candidate list when it owns pairs), then (a later call,
    // once those have come) its candidates and its next rectangle result.
    void PrefetchPairState(bool owner) const
    {
        __builtin_prefetch(this); // the owner of the results
        __builtin_prefetch(&slotIndex);
        if (owner)
            PrefetchLines(&candidatesCount, &candidates + 1);
        PrefetchLines(&resting, &collisionResults.deltaBuffer + 1);
    }
    void PrefetchPairLists(bool owner) const
    {
        if (owner)
            __builtin_prefetch(candidates.data());
        __builtin_prefetch(collisionResults.rectangles.data() + collisionResults.currentRectanglesNumber, 1);
    }
    // A point of the object's own coordinates placed with the pose at frame fraction t, turned
    // about the centre like the world copies of the refresh.
    Math::Vector2D GetPointAtTime(const Math::Vector2D& p, float t) const;
    // The stored position (which excludes the centre) at frame fraction t. Inline: the
    // rectangle test places both objects with it at every sub-step.
    Math::Vector2D PositionAtTime(float t) const { return oldPosition + displacement * t; }
    // The world point the object turns about at frame fraction t: the motion operations below
    // carry points relative to it.
    Math::Vector2D PivotAtTime(float t) const;
    // p turned by the part t of the frame's turn, then moved by the part t of its motion.
    Math::Vector2D ApplyMotion(const Math::Vector2D& p, float t) const;
    // The same with the reversed turn and motion (not the inverse of ApplyMotion).
    Math::Vector2D ApplyReversedMotion(const Math::Vector2D& p, float t) const;

    // Narrow phase. `layer` points at the index byte of the layer running the pass; it is read
    // only to build ObjectIds.
    // Sub-stepped rectangle test: the first sub-step whose placed rectangles intersect gives
    // both objects a rectangle result.
    void CollideRectangles(DynamicObject* partner, const unsigned char* layer);
    // Shape against shape for two objects of collision type 1; commits one dynamic-geometry
    // result in each buffer on a hit.
    void CollideGeometry(DynamicObject* partner, const unsigned char* layer);
    // Sweeps of one sub-step (dt the sub-step's length, i its number from 1), both objects
    // moving: they share the two times of impact and set the hit flags.
    void SweepLineSegmentsVsMovingLineSegments(DynamicObject* partner, const unsigned char* layer, float dt, float i,
                                               float* myToi, float* partnerToi, const int* subSteps, bool* myHit,
                                               bool* partnerHit);
    void SweepLineSegmentsVsMovingCircles(DynamicObject* partner, const unsigned char* layer, float dt, float i,
                                          float* myToi, float* partnerToi, const int* subSteps, bool* myHit,
                                          bool* partnerHit);
    void SweepCirclesVsMovingCircles(DynamicObject* partner, const unsigned char* layer, float dt, float i,
                                     float* myToi, float* partnerToi, bool* myHit, bool* partnerHit);
    // Sweeps of one sub-step against a resting partner; true when a contact was detected.
    bool SweepLineSegmentsVsRestingLineSegments(DynamicObject* partner, const unsigned char* layer, float dt, float i,
                                                float* toi);
    bool SweepLineSegmentsVsRestingCircles(DynamicObject* partner, const unsigned char* layer, float dt, float i,
                                           float* toi);
    bool SweepCirclesVsRestingLineSegments(DynamicObject* partner, const unsigned char* layer, float dt, float i,
                                           float* toi);
    bool SweepCirclesVsRestingCircles(DynamicObject* partner, const unsigned char* layer, float dt, float i,
                                      float* toi);
    // Discrete tests of two resting objects' frame-start shapes; true when a contact was recorded.
    bool TestLineSegmentsWithLineSegments(DynamicObject* partner, const unsigned char* layer);
    bool TestLineSegmentsWithCircles(DynamicObject* partner, const unsigned char* layer);
    bool TestCirclesWithLineSegments(DynamicObject* partner, const unsigned char* layer);
    bool TestCirclesWithCircles(DynamicObject* partner, const unsigned char* layer);
    // A resting object against one static shape: one record gathers every contact.
    void TestStaticLineSegment(StaticCollisionLineSegment* shape, const unsigned char* layer);
    void TestStaticCircle(StaticCollisionCircle* shape, const unsigned char* layer);
    // A moving object swept against one static shape, sub-step by sub-step.
    void SweepStaticLineSegment(StaticCollisionLineSegment* shape, const unsigned char* layer);
    void SweepStaticCircle(StaticCollisionCircle* shape, const unsigned char* layer);

    // The record of the dynamic-geometry pool that the narrow phase of a pair fills.
    DGEO_C& PendingGeometryRecord();

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<DynamicObject> ScriptMethods[];
    int ScriptSetZCollision(lua_State* L);
    int ScriptSetPosition(lua_State* L);
    int ScriptSetOldPosition(lua_State* L);
    int ScriptSetOrientation(lua_State* L);
    int ScriptSetOldOrientation(lua_State* L);
    int ScriptSetUpdateOnIdle(lua_State* L);
    int ScriptAddCollisionData(lua_State* L);
    int ScriptSetBoundingRectangle(lua_State* L);
    int ScriptSetCollisionType(lua_State* L);
    int ScriptSetCanCollid(lua_State* L);
    int ScriptSetCollisionActor(lua_State* L);
    int ScriptSetCurrentCollisionFrame(lua_State* L);
    int ScriptSetCollisionThickness(lua_State* L);
    int ScriptSetBoundingRectangleCheckingTileMap(lua_State* L);
    int ScriptGetCurrentHotSpot(lua_State* L);
    int ScriptGetBoundingRectangle(lua_State* L);
    int ScriptGetBoundingRectangleCheckingTileMap(lua_State* L);
    int ScriptGetCanCollid(lua_State* L);
    int ScriptGetCircles(lua_State* L);
    int ScriptGetCurrentBoundingRectangle(lua_State* L);
    int ScriptGetCurrentCircles(lua_State* L);
    int ScriptGetCurrentHotSpots(lua_State* L);
    int ScriptGetCurrentLineSegments(lua_State* L);
    int ScriptGetHotSpots(lua_State* L);
    int ScriptGetLineSegments(lua_State* L);

    static constexpr int CanCollideEntries = 255;

    // State read and written by the layer pass and the narrow phase. The fields the refresh of a
    // resting object reads come first, next to each other and to what it compares them with
    // (placement), so that the pass over many resting objects touches few cache lines each.
    int slotIndex = 0;
    unsigned char zCollision = 0;
    bool updateOnIdle = false;
    bool moving = false;
    bool flipH = false;
    bool flipV = false;
    unsigned char collisionType = 0;
    Math::Vector2D oldPosition;
    Math::Vector2D position;
    Math::Vector2D center;
    float oldOrientation = 0.0f;
    float orientation = 0.0f;
    Math::Vector2D displacement;
    float orientationChange = 0.0f;
    Math::Vector2D subStepDisplacement;
    float subStepOrientationChange = 0.0f;
    int subStepCount = 10;
    int animationIndex = 0;
    int frameIndex = 0;
    CollisionActor* collisionActor = nullptr; // not owned
    CollisionFrame* currentFrame = nullptr;
    std::vector<const Math::LineSegment2D*> frameLineSegments; // into the actor
    std::vector<const Math::Circle2D*> frameCircles;
    std::vector<const Math::Point2D*> frameHotSpots;
    VekRect boundingRectangle;
    VekRect sweptBoundingRectangle{0, 0, 1, 1};
    int cellMinX = 0;
    int cellMaxX = 0;
    int cellMinY = 0;
    int cellMaxY = 0;
    int candidatesCount = 0;

private:
    uint32_t candidateWrites = 0;
    uint32_t canCollideWrites = 0;
    uint32_t refreshes = 0;
    bool sameInputs = false;
    int candidatesCapacity = 0;
    std::vector<int> candidates; // holds candidatesCapacity entries
    // What the world geometry was last placed from: the poses, the centre, the frame and
    // variant, and the local shapes' values (the actor is shared and can change). The values
    // of frames of up to InlineValues values are kept inside the object.
    struct Placement {
        static constexpr std::size_t InlineValues = 20;
        bool valid = false;
        // The settings of the last refresh.
        unsigned char zCollision = 0;
        bool updateOnIdle = false;
        int slotIndex = 0;
        uint32_t canCollideWrites = 0;
        FlipVariant variant = FlipVariant::NoFlip;
        const CollisionFrame* frame = nullptr;
        Math::Vector2D oldPosition, position, center;
        float oldOrientation = 0.0f, orientation = 0.0f;
        std::size_t localCount = 0;
        float local[InlineValues] = {};
        std::vector<float> moreLocal; // the values beyond InlineValues
    } placement;
    // The position, orientation and rectangle every sub-step of the rectangle test gives an
    // object that does not move, kept while its placement stays. With the scratch values it
    // writes and the head of the result buffer, all that a rectangle test of a pair at rest
    // touches of an object lies on two lines.
    struct RestingPlacement {
        bool valid = false;
        Math::Vector2D position;
        float orientation = 0.0f;
        VekRect rectangle;
    } resting;

public:
    Math::Vector2D positionAtTime;
    VekRect boundingRectangleAtTime{0, 0, 1, 1};
    // Its marks of written pools come first, read by every refresh.
    CollisionResultBuffer collisionResults;

    Math::Vector2D spareVector;
    float spareValue = 0.0f;
    bool rectanglesStored = false; // read from a record that holds the placed rectangles
    VekRect oldBoundingRectangle{0, 0, 1, 1};
    VekRect currentBoundingRectangle{0, 0, 1, 1};
    std::vector<Math::LineSegment2D*> oldLineSegments; // owned work copies
    std::vector<Math::LineSegment2D*> currentLineSegments;
    std::vector<Math::LineSegment2D*> lineSegmentsAtTime;
    std::vector<Math::Circle2D*> oldCircles;
    std::vector<Math::Circle2D*> currentCircles;
    std::vector<Math::Circle2D*> circlesAtTime;
    std::vector<Math::Vector2D*> oldHotSpots;
    std::vector<Math::Vector2D*> currentHotSpots;
    std::vector<Math::Vector2D*> hotSpotsAtTime;
    float collisionThickness = 0.0f;
    bool boundingRectangleCheckingTileMap = true;

private:
    friend class CollisionLayer;
    // The rectangle test of two objects that do not move this frame, in the pass after both
    // were refreshed: the result of the sub-stepped test, whose sub-steps all place each object
    // alike, from each object's resting placement.
    void CollideRestingRectangles(DynamicObject* partner, const unsigned char* layer);
    const RestingPlacement& GetRestingPlacement()
    {
        if (!resting.valid)
            PlaceAtRest();
        return resting;
    }
    void PlaceAtRest();
    // Asks for every line [first, last) touches.
    static void PrefetchLines(const void* first, const void* last)
    {
        constexpr uintptr_t Line = 64;
        for (uintptr_t line = reinterpret_cast<uintptr_t>(first) & ~(Line - 1);
             line < reinterpret_cast<uintptr_t>(last); line += Line)
            __builtin_prefetch(reinterpret_cast<const void*>(line));
    }
    // Appends a partner the caller knows is not in the list yet.
    void AppendCandidate(int slot);

    // Written through SetCanCollid only, so that a change is seen by its count.
    unsigned char canCollide[CanCollideEntries] = {};

    void CopySettings(const DynamicObject& source);
    void DeleteWorkCopies();
    // Whether the world geometry of the last refresh was placed from exactly these inputs.
    bool PlacementUnchanged(FlipVariant variant) const;
    void RememberPlacement(FlipVariant variant);
    // Whether the settings are those of the last refresh; remembers them.
    bool SameSettings();
    void ForgetPlacement();
};

} // namespace Collision2D
