#pragma once
// The results of the last collision pass for one dynamic collision object, read by partner
// name, by user id of the shapes touched, or record by record. A small value that owns nothing:
// valid until the next pass or until the object's collision object goes.
#include <cstdint>
#include <string>
#include <vector>

namespace Collision2D {
class BRECT_C;
class CIR_C;
class CollisionResultBuffer;
class DGEO_C;
class LNS_C;
class TMAP_C;
} // namespace Collision2D

namespace Plaxen {

class GameObject;

class CollisionInfo {
public:
    explicit CollisionInfo(Collision2D::CollisionResultBuffer* buffer = nullptr) : m_buffer(buffer) {}

    Collision2D::CollisionResultBuffer* GetBuffer() const { return m_buffer; }

    // Record counts of the last pass: dynamic-geometry records when geometry is true, else
    // bounding-rectangle records.
    int GetNumberOfCollidedSprites(bool geometry) const;
    int GetNumberOfCollidedCircles() const;
    int GetNumberOfCollidedLineSegments() const;
    int GetNumberOfCollidedTileMaps() const;

    // The object owning the partner of record i; null when its slot has been emptied since.
    GameObject* GetCollidedSprite(int index, bool geometry) const;
    GameObject* GetCollidedTileMap(int index) const;

    // Record i of a pool; null for an index beyond the records of the pass.
    Collision2D::BRECT_C* GetCollidedRectangleData(int index) const;
    Collision2D::DGEO_C* GetCollidedGeometryData(int index) const;
    Collision2D::CIR_C* GetCollidedCircleData(int index) const;
    Collision2D::LNS_C* GetCollidedLineSegmentData(int index) const;
    Collision2D::TMAP_C* GetCollidedTileMapData(int index) const;

    // Exact name of the partner's owner.
    bool IsCollidedWithSprite(const std::string& name, bool geometry) const;
    // A partner line segment (circle) of some dynamic-geometry record has that user id.
    bool IsCollidedWithSpriteLineSegment(int userId) const;
    bool IsCollidedWithSpriteCircle(int userId) const;
    // A static line segment (circle) with that user id was touched.
    bool IsCollidedWithLineSegment(int userId) const;
    bool IsCollidedWithCircle(int userId) const;
    bool IsCollidedWithTileMap(const std::string& name) const;

    // One of the object's own line segments (circles) with that user id made a contact; the
    // two-argument forms count only partners with user id partnerUserId.
    bool IsMyLineSegmentCollided(int userId) const;
    bool IsMyCircleCollided(int userId) const;
    bool IsMyLineSegmentCollided(int userId, int partnerUserId) const;
    bool IsMyCircleCollided(int userId, int partnerUserId) const;

    // Tile-map entries of record r matching every active filter, from entry start on: the id
    // filter is active unless -1, hot spot and cells when 0 or more, the side unless 0. The
    // matching indices are written to out (emptied first); true when any matched.
    bool GetTileMapNewEntries_UsingBoundingRectangle(int id, int cellX, int cellY, int side, int record,
                                                     std::vector<uint8_t>& out, int start) const;
    bool GetTileMapStaticEntries_UsingBoundingRectangle(int id, int cellX, int cellY, int side, int record,
                                                        std::vector<uint8_t>& out, int start) const;
    bool GetTileMapNewEntries_UsingHotSpot(int id, int hotSpot, int cellX, int cellY, int side, int record,
                                           std::vector<uint8_t>& out, int start) const;
    bool GetTileMapStaticEntries_UsingHotSpot(int id, int hotSpot, int cellX, int cellY, int record,
                                              std::vector<uint8_t>& out, int start) const;

private:
    bool IsMyShapeCollided(bool lineSegment, int userId, bool anyPartner, int partnerUserId) const;

    Collision2D::CollisionResultBuffer* m_buffer;
};

} // namespace Plaxen
