#pragma once
// Node bounds: a box in the node's own coordinates, the same box carried into world
// coordinates, and a small translucent box mesh that shows it when the node shows its bounds.
//
// Box corners follow one order everywhere: corners 0-3 are the top face (maximum y),
// 4-7 the bottom face, each turning the same way:
//   corner  0 1 2 3 4 5 6 7
//   x       + - - + + - - +
//   y       + + + + - - - -
//   z       + + - - + + - -
#include <span>

#include "core/Core_Object.h"
#include "core/math/Math_BoundingBox.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Matrix4x4.h"
#include "scene/Engine_Mesh.h"

namespace Math {

// The smallest axis-aligned box around every corner of the boxes (at least one), grown by the
// margin on every side (a negative margin counts as 0), with centre, corners and faces set.
// Face normals point outwards and are not normalised.
BoundingBox EncloseBoxes(std::span<const BoundingBox> boxes, float margin);
BoundingBox MergeBoxes(const BoundingBox& a, const BoundingBox& b, float margin);

} // namespace Math

namespace Engine {

// A box with its corners in the order above, from the minimum to the maximum of each axis;
// centre and faces are left zero.
Math::BoundingBox BoxFromExtremes(const Math::Vector3& min, const Math::Vector3& max);

// Eight vertices at the origin in the colour, one per corner, and the twelve triangles of the
// box's faces as one blended part. Callers move the vertices onto the corners.
Core::SmartPtr<Mesh> CreateBoxMesh(const Math::Color& colour);

class BoundingVolume {
public:
    // A 10-unit cube around the origin, drawn in a random translucent debug colour.
    BoundingVolume();
    // The copy gets its own debug mesh.
    BoundingVolume(const BoundingVolume& other);
    BoundingVolume& operator=(const BoundingVolume& other);

    // A new debug mesh in the colour; local and world box become the 10-unit cube (corners only).
    void BuildDebugMesh(const Math::Color& colour);
    // World corners = the matrix applied to the local corners; centre and faces stay.
    void Transform(const Math::Matrix4x4& matrix);
    // World box = the box around both world boxes.
    void Merge(const BoundingVolume& other);
    void SetBox(const Math::BoundingBox& box);
    // Debug mesh vertices = world corners.
    void RefreshMesh();

    Core::SmartPtr<Mesh> GetMesh() const { return m_mesh; }
    const Math::BoundingBox& GetWorldBox() const { return m_worldBox; }
    const Math::BoundingBox& GetLocalBox() const { return m_localBox; }

private:
    Math::BoundingBox m_worldBox;
    Math::BoundingBox m_localBox;
    Core::SmartPtr<Mesh> m_mesh;
};

} // namespace Engine
