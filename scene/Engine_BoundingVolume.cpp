/*
 * Builds axis-aligned boxes around other boxes and keeps a node's local box, world box and debug
 * mesh. CornerMax numbers the corners for both box builders, while FaceCorners and BoxTriangles
 * index into that numbering, so the three tables must change together. Transform and Merge alter
 * only the world box. The mesh vertices follow when RefreshMesh runs, which SetBox does itself and
 * the other two leave to the caller.
 */
#include "scene/Engine_BoundingVolume.h"

#include "core/math/Math_Utilities.h"

namespace {

// Which extreme of each axis a corner takes: true for the maximum.
constexpr bool CornerMax[8][3] = {
    {true, true, true},  {false, true, true},  {false, true, false},  {true, true, false},
    {true, false, true}, {false, false, true}, {false, false, false}, {true, false, false},
};

} // namespace

namespace Math {

namespace {

// Face: through corner, edge to corner a, edge to corner b.
constexpr int FaceCorners[6][3] = {{0, 3, 1}, {4, 5, 7}, {4, 0, 5}, {6, 2, 7}, {4, 7, 0}, {5, 1, 6}};

} // namespace

BoundingBox EncloseBoxes(std::span<const BoundingBox> boxes, float margin)
{
    BoundingBox result;
    // Seeding from a real corner, not from zero, keeps a box far from the origin from being
    // stretched to reach it. It is also why the span must not be empty.
    Vector3 min = boxes[0].corners[0];
    Vector3 max = min;
    for (const BoundingBox& box : boxes) {
        for (const Vector3& c : box.corners) {
            const float values[3] = {c.x, c.y, c.z};
            float* mins[3] = {&min.x, &min.y, &min.z};
            float* maxs[3] = {&max.x, &max.y, &max.z};
            for (int axis = 0; axis < 3; ++axis) {
                // The else is enough because min never exceeds max: a value above the maximum
                // cannot also lie below the minimum.
                if (*maxs[axis] < values[axis])
                    *maxs[axis] = values[axis];
                else if (*mins[axis] > values[axis])
                    *mins[axis] = values[axis];
            }
        }
    }
    // The centre comes from the extremes before padding; the pad is equal on both sides, so it
    // would cancel out. With x from 2 to 6 and a margin of 1 the centre is 4 and the corners lie
    // at 1 and 7.
    result.center = Vector3((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f);
    float pad = margin < 0.0f ? 0.0f : margin;
    for (int i = 0; i < 8; ++i) {
        result.corners[i] = Vector3(CornerMax[i][0] ? max.x + pad : min.x - pad,
                                    CornerMax[i][1] ? max.y + pad : min.y - pad,
                                    CornerMax[i][2] ? max.z + pad : min.z - pad);
    }
    // The order of the two edges decides which way a normal points. For face 0 the edges run from
    // corner 0 towards -z and towards -x, and their cross product points to +y, out of the top. A
    // box with no extent along one axis gets zero normals on its four side faces.
    for (int f = 0; f < 6; ++f) {
        const Vector3& through = result.corners[FaceCorners[f][0]];
        Vector3 ea = result.corners[FaceCorners[f][1]] - through;
        Vector3 eb = result.corners[FaceCorners[f][2]] - through;
        result.faces[f].Set(through, CrossProduct(ea.x, ea.y, ea.z, eb.x, eb.y, eb.z));
    }
    return result;
}

BoundingBox MergeBoxes(const BoundingBox& a, const BoundingBox& b, float margin)
{
    // A pair on the stack: merging allocates nothing and shares no state between callers.
    const BoundingBox pair[2] = {a, b};
    return EncloseBoxes(pair, margin);
}

} // namespace Math

namespace Engine {

namespace {

// Two triangles per face, each counter-clockwise seen from outside the box. Reordering the indices
// of one triangle can turn it inside out.
constexpr uint32_t BoxTriangles[36] = {0, 1, 5, 0, 5, 4, 3, 2, 1, 3, 1, 0, 3, 6, 2, 3, 7, 6,
                                       5, 6, 4, 4, 6, 7, 0, 7, 3, 0, 4, 7, 2, 6, 1, 6, 5, 1};

Math::Color RandomDebugColour()
{
    // One draw per component, in the order red, green, blue.
    const float scale = 1.0f / static_cast<float>(Math::RandMax);
    // Separate statements fix the order of the draws; as constructor arguments they could be
    // evaluated in any order. Each new debug colour advances the shared random sequence by three.
    float r = static_cast<float>(Math::Rand()) * scale;
    float g = static_cast<float>(Math::Rand()) * scale;
    float b = static_cast<float>(Math::Rand()) * scale;
    return Math::Color(r, g, b, 0.5f);
}

} // namespace

Math::BoundingBox BoxFromExtremes(const Math::Vector3& min, const Math::Vector3& max)
{
    Math::BoundingBox box;
    for (int i = 0; i < 8; ++i) {
        box.corners[i] = Math::Vector3(CornerMax[i][0] ? max.x : min.x, CornerMax[i][1] ? max.y : min.y,
                                       CornerMax[i][2] ? max.z : min.z);
    }
    return box;
}

Core::SmartPtr<Mesh> CreateBoxMesh(const Math::Color& colour)
{
    Core::SmartPtr<Mesh> mesh(CORE_NEW Mesh());
    MeshPart part;
    part.firstIndex = 0;
    // The last index is inclusive: the 36 entries of BoxTriangles are numbered 0 to 35.
    part.lastIndex = 35;
    part.spare = -1;
    part.blended = 1;
    mesh->AddPart(part);
    mesh->ReservePositions(8);
    mesh->ReserveColours(8);
    // The vertices have to exist now because callers later overwrite them by index with
    // SetPosition.
    for (int i = 0; i < 8; ++i) {
        mesh->AddPosition(Math::Vector3());
        mesh->AddColour(colour);
    }
    for (uint32_t index : BoxTriangles)
        mesh->AddIndex(index);
    return mesh;
}

BoundingVolume::BoundingVolume() { BuildDebugMesh(RandomDebugColour()); }

// The mesh is cloned because RefreshMesh writes vertices in place; with a shared mesh, moving one
// volume would move the other's drawing.
BoundingVolume::BoundingVolume(const BoundingVolume& other)
    : m_worldBox(other.m_worldBox), m_localBox(other.m_localBox),
      m_mesh(other.m_mesh ? static_cast<Mesh*>(other.m_mesh->Clone()) : nullptr)
{
}

BoundingVolume& BoundingVolume::operator=(const BoundingVolume& other)
{
    if (this != &other) {
        m_worldBox = other.m_worldBox;
        m_localBox = other.m_localBox;
        m_mesh = other.m_mesh ? static_cast<Mesh*>(other.m_mesh->Clone()) : nullptr;
    }
    return *this;
}

void BoundingVolume::BuildDebugMesh(const Math::Color& colour)
{
    m_mesh = CreateBoxMesh(colour);
    Math::BoundingBox cube = BoxFromExtremes(Math::Vector3(-5.0f, -5.0f, -5.0f), Math::Vector3(5.0f, 5.0f, 5.0f));
    // Only the corners are replaced, so the local box keeps its centre and faces, and the
    // assignment below copies them into the world box as well. The new mesh stays collapsed at the
    // origin until RefreshMesh.
    for (int i = 0; i < 8; ++i)
        m_localBox.corners[i] = cube.corners[i];
    m_worldBox = m_localBox;
}

// Starting from the local corners each time keeps repeated calls from accumulating, and it
// discards whatever Merge had added to the world corners. Under a rotation the result is no longer
// axis-aligned.
void BoundingVolume::Transform(const Math::Matrix4x4& matrix)
{
    for (int i = 0; i < 8; ++i)
        m_worldBox.corners[i] = matrix * m_localBox.corners[i];
}

void BoundingVolume::Merge(const BoundingVolume& other)
{
    m_worldBox = Math::MergeBoxes(m_worldBox, other.m_worldBox, 0.0f);
}

void BoundingVolume::SetBox(const Math::BoundingBox& box)
{
    m_localBox = box;
    m_worldBox = box;
    RefreshMesh();
}

// Needs a mesh with eight vertices, as BuildDebugMesh creates.
void BoundingVolume::RefreshMesh()
{
    for (int i = 0; i < 8; ++i)
        m_mesh->SetPosition(static_cast<std::size_t>(i), m_worldBox.corners[i]);
}

} // namespace Engine
