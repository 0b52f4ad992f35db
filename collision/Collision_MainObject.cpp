#include "collision/Collision_MainObject.h"

#include "core/Core_File.h"

namespace Collision2D {

namespace {
int maximumInterpolationValue = 20;
}

ObjectId EncodeObjectId(int localId, unsigned char layer, unsigned char z)
{
    return static_cast<ObjectId>(localId) | static_cast<ObjectId>(z) << 16 | static_cast<ObjectId>(layer) << 24;
}

void DecodeObjectId(ObjectId id, unsigned& localId, unsigned char& layer, unsigned char& z)
{
    localId = id & 0xFFFFu;
    z = static_cast<unsigned char>(id >> 16 & 0xFFu);
    layer = static_cast<unsigned char>(id >> 24 & 0xFFu);
}

bool FindObjectSlot(unsigned localId, ObjectKind& kind, int& slot)
{
    kind = ObjectKind::None;
    slot = 0;
    unsigned base;
    if (localId >= DynamicObjectBase) {
        kind = ObjectKind::DynamicObject;
        base = DynamicObjectBase;
    } else if (localId >= TileMapBase) {
        kind = ObjectKind::TileMap;
        base = TileMapBase;
    } else if (localId >= Reserved4Base) {
        return false;
    } else if (localId >= StaticLineSegmentBase) {
        kind = ObjectKind::StaticCollisionLineSegment;
        base = StaticLineSegmentBase;
    } else if (localId >= StaticCircleBase) {
        kind = ObjectKind::StaticCollisionCircle;
        base = StaticCircleBase;
    } else {
        return false;
    }
    slot = static_cast<int>(localId - base);
    if (slot == 0 || localId >= LocalIdEnd) {
        kind = ObjectKind::None;
        slot = 0;
        return false;
    }
    return true;
}

bool IsKindBase(unsigned localId)
{
    return localId == StaticCircleBase || localId == StaticLineSegmentBase || localId == Reserved4Base ||
           localId == Reserved5Base || localId == TileMapBase || localId == DynamicObjectBase;
}

unsigned GetKindBase(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::DynamicObject:
        return DynamicObjectBase;
    case ObjectKind::StaticCollisionCircle:
        return StaticCircleBase;
    case ObjectKind::StaticCollisionLineSegment:
        return StaticLineSegmentBase;
    case ObjectKind::Reserved4:
        return Reserved4Base;
    case ObjectKind::Reserved5:
        return Reserved5Base;
    case ObjectKind::TileMap:
        return TileMapBase;
    default:
        return 0;
    }
}

int GetKindSlotLimit(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::DynamicObject:
        return static_cast<int>(LocalIdEnd - DynamicObjectBase);
    case ObjectKind::StaticCollisionCircle:
        return static_cast<int>(StaticLineSegmentBase - StaticCircleBase);
    case ObjectKind::StaticCollisionLineSegment:
        return static_cast<int>(Reserved4Base - StaticLineSegmentBase);
    case ObjectKind::TileMap:
        return static_cast<int>(DynamicObjectBase - TileMapBase);
    default:
        return 0;
    }
}

void SetMaximumInterpolationValue(int n)
{
    if (n > 1)
        maximumInterpolationValue = n;
}

int GetMaximumInterpolationValue() { return maximumInterpolationValue; }

void RestoreMaximumInterpolationValue(int n)
{
    if (n >= 1)
        maximumInterpolationValue = n;
}

void MainCollisionObject::Save(Core::File& file) const { file << static_cast<int32_t>(kind); }

void MainCollisionObject::Load(Core::File& file)
{
    int32_t k = -1;
    file >> k;
    kind = static_cast<ObjectKind>(k);
    owner = nullptr;
}

MainCollisionObject* MainCollisionObject::Clone() const { return CORE_NEW MainCollisionObject(*this); }

// Static circles.

int StaticCollisionCircle::nextId = 1;

StaticCollisionCircle::StaticCollisionCircle() : id(nextId++) { kind = ObjectKind::StaticCollisionCircle; }

StaticCollisionCircle::StaticCollisionCircle(const StaticCollisionCircle& other)
    : MainCollisionObject(other), id(nextId++), userId(other.userId), zCollision(other.zCollision), tested(other.tested)
{
    if (other.circle)
        circle = CORE_NEW Math::Circle2D(*other.circle);
}

StaticCollisionCircle& StaticCollisionCircle::operator=(const StaticCollisionCircle& other)
{
    if (this == &other)
        return *this;
    MainCollisionObject::operator=(other);
    zCollision = other.zCollision;
    userId = other.userId;
    tested = other.tested;
    Math::Circle2D* copy = other.circle ? CORE_NEW Math::Circle2D(*other.circle) : nullptr;
    delete circle;
    circle = copy;
    return *this;
}

StaticCollisionCircle::~StaticCollisionCircle() { delete circle; }

StaticCollisionCircle* StaticCollisionCircle::Clone() const { return CORE_NEW StaticCollisionCircle(*this); }

void StaticCollisionCircle::SetCircle(Math::Circle2D* c)
{
    if (c != circle)
        delete circle;
    circle = c;
}

void StaticCollisionCircle::Save(Core::File& file) const
{
    MainCollisionObject::Save(file);
    // A shape without geometry still writes a whole record, so that it can be read back.
    (circle ? *circle : Math::Circle2D()).Save(file);
    file << static_cast<int32_t>(nextId) << static_cast<int32_t>(id) << static_cast<uint32_t>(userId) << zCollision
         << tested;
}

void StaticCollisionCircle::Load(Core::File& file)
{
    MainCollisionObject::Load(file);
    auto* c = CORE_NEW Math::Circle2D();
    c->Load(file);
    SetCircle(c);
    int32_t counter = 1;
    file >> counter >> id >> userId >> zCollision >> tested;
    nextId = counter;
}

// Static line segments.

int StaticCollisionLineSegment::nextId = 1;

StaticCollisionLineSegment::StaticCollisionLineSegment() : id(nextId++)
{
    kind = ObjectKind::StaticCollisionLineSegment;
}

StaticCollisionLineSegment::StaticCollisionLineSegment(const StaticCollisionLineSegment& other)
    : MainCollisionObject(other), id(nextId++), userId(other.userId), zCollision(other.zCollision), tested(other.tested)
{
    if (other.lineSegment)
        lineSegment = CORE_NEW Math::LineSegment2D(*other.lineSegment);
}

StaticCollisionLineSegment& StaticCollisionLineSegment::operator=(const StaticCollisionLineSegment& other)
{
    if (this == &other)
        return *this;
    MainCollisionObject::operator=(other);
    zCollision = other.zCollision;
    userId = other.userId;
    tested = other.tested;
    Math::LineSegment2D* copy = other.lineSegment ? CORE_NEW Math::LineSegment2D(*other.lineSegment) : nullptr;
    delete lineSegment;
    lineSegment = copy;
    return *this;
}

StaticCollisionLineSegment::~StaticCollisionLineSegment() { delete lineSegment; }

StaticCollisionLineSegment* StaticCollisionLineSegment::Clone() const
{
    return CORE_NEW StaticCollisionLineSegment(*this);
}

void StaticCollisionLineSegment::SetLineSegment(Math::LineSegment2D* segment)
{
    if (segment != lineSegment)
        delete lineSegment;
    lineSegment = segment;
}

void StaticCollisionLineSegment::Save(Core::File& file) const
{
    MainCollisionObject::Save(file);
    (lineSegment ? *lineSegment : Math::LineSegment2D()).Save(file);
    file << static_cast<int32_t>(nextId) << static_cast<int32_t>(id) << static_cast<uint32_t>(userId) << zCollision
         << tested;
}

void StaticCollisionLineSegment::Load(Core::File& file)
{
    MainCollisionObject::Load(file);
    auto* segment = CORE_NEW Math::LineSegment2D();
    segment->Load(file);
    SetLineSegment(segment);
    int32_t counter = 1;
    file >> counter >> id >> userId >> zCollision >> tested;
    nextId = counter;
}

} // namespace Collision2D
