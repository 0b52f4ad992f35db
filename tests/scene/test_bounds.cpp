/*
 * Checks how boxes are merged and how a bounding volume keeps a local box, a world box and a mesh
 * that displays it. Boxes are built from their extremes and judged mainly by corner 0, the
 * maximum, and corner 6, the minimum. The volume tests then follow a box through Transform into
 * the world corners, and through SetBox into the mesh. The colours come from a random generator
 * shared by the whole process, so the colour test seeds it first.
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "core/math/Math_Utilities.h"
#include "scene/Engine_BoundingVolume.h"

using SceneTest::ExpectNear;

namespace {

Math::BoundingBox Box(Math::Vector3 min, Math::Vector3 max) { return Engine::BoxFromExtremes(min, max); }

} // namespace

TEST(BoundingBoxes, MergeGivesTheEnclosingBoxWithOutwardFaces)
{
    Math::BoundingBox merged = Math::MergeBoxes(Box({-1, -1, -1}, {1, 1, 1}), Box({2, 0, 0}, {3, 1, 1}), 0.0f);
    ExpectNear(merged.corners[6], {-1, -1, -1});
    ExpectNear(merged.corners[0], {3, 1, 1});
    ExpectNear(merged.center, {1, 0, 0});
    // Face 4 (right) runs through corner 4 with a +x normal as long as the product of its edges.
    ExpectNear(merged.corners[4], {3, -1, 1});
    ExpectNear(merged.faces[4].point, {3, -1, 1});
    // The merged box is 2 high and 2 deep, so the normal is 2 * 2 = 4 long and not a unit vector.
    ExpectNear(merged.faces[4].normal, {4, 0, 0});
    // Every face points away from the centre.
    const Math::Vector3 outward[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    // The directions follow the face order: up, down, +z, -z, right, left. Only the sign of the
    // dot product counts, because the normals' lengths vary with the box.
    for (int f = 0; f < 6; ++f)
        EXPECT_GT(merged.faces[f].normal.Dot(outward[f]), 0.0f) << "face " << f;
}

TEST(BoundingBoxes, MarginMovesFacesOutAndNegativeMarginCountsAsZero)
{
    Math::BoundingBox a = Box({0, 0, 0}, {2, 2, 2});
    Math::BoundingBox b = Box({1, 1, 1}, {4, 4, 4});
    Math::BoundingBox none = Math::MergeBoxes(a, b, 0.0f);
    // Taken literally, -3 would turn the box from 0 to 4 inside out, with its maximum at 1 and its
    // minimum at 3.
    Math::BoundingBox negative = Math::MergeBoxes(a, b, -3.0f);
    Math::BoundingBox padded = Math::MergeBoxes(a, b, 1.0f);
    for (int i = 0; i < 8; ++i)
        ExpectNear(negative.corners[i], none.corners[i]);
    ExpectNear(padded.corners[0], {5, 5, 5});
    ExpectNear(padded.corners[6], {-1, -1, -1});
    ExpectNear(padded.center, none.center);
}

TEST(BoundingBoxes, EncloseTakesEveryCornerOfEveryBox)
{
    // Boxes given with corners out of the usual order still count by their extremes.
    Math::BoundingBox odd;
    // The corners run along a diagonal from (0, 0, 0) to (7, -7, 3.5), so corners 0 and 6 are not
    // the extremes and only a look at all eight finds them.
    for (int i = 0; i < 8; ++i)
        odd.corners[i] = Math::Vector3(static_cast<float>(i), -static_cast<float>(i), 0.5f * static_cast<float>(i));
    const Math::BoundingBox boxes[] = {Box({1, 1, 1}, {2, 2, 2}), odd, Box({-10, 0, 0}, {-9, 1, 1})};
    Math::BoundingBox box = Math::EncloseBoxes(boxes, 0.0f);
    // The minimum is put together from different boxes: x = -10 comes from the last one and y = -7
    // from the odd one.
    ExpectNear(box.corners[6], {-10, -7, 0});
    ExpectNear(box.corners[0], {7, 2, 3.5f});
}

TEST(BoundingVolumes, StartAsTenUnitCubeWithAMeshPerCorner)
{
    Engine::BoundingVolume volume;
    ExpectNear(volume.GetLocalBox().corners[0], {5, 5, 5});
    ExpectNear(volume.GetLocalBox().corners[6], {-5, -5, -5});
    ExpectNear(volume.GetWorldBox().corners[2], {-5, 5, -5});
    Core::SmartPtr<Engine::Mesh> mesh = volume.GetMesh();
    ASSERT_EQ(mesh->GetPartCount(), 1);
    // lastIndex is inclusive: six faces of two triangles make 36 indices, 0 to 35, over eight
    // shared corners.
    EXPECT_EQ(mesh->GetPart(0).lastIndex, 35u);
    EXPECT_EQ(mesh->GetPart(0).blended, 1);
    EXPECT_EQ(mesh->GetPositions().size(), 8u);
    EXPECT_EQ(mesh->GetIndices().size(), 36u);
    EXPECT_FLOAT_EQ(mesh->GetColours()[0].a, 0.5f);
}

TEST(BoundingVolumes, DebugColoursComeFromTheEnginesGenerator)
{
    Math::SeedRandom(7);
    Engine::BoundingVolume first;
    Engine::BoundingVolume second;
    Math::Color a = first.GetMesh()->GetColours()[0];
    Math::Color b = second.GetMesh()->GetColours()[0];
    EXPECT_NE(a, b);
    // Three draws per volume, red first.
    Math::SeedRandom(7);
    // Replays the sequence from the same seed. That the fourth draw equals the second volume's red
    // shows the first volume took exactly three.
    for (float expected : {a.r, a.g, a.b, b.r})
        EXPECT_FLOAT_EQ(static_cast<float>(Math::Rand()) / static_cast<float>(Math::RandMax), expected);
    for (const Math::Color& c : {a, b}) {
        EXPECT_GE(c.r, 0.0f);
        EXPECT_LE(c.r, 1.0f);
        EXPECT_FLOAT_EQ(c.a, 0.5f);
    }
}

TEST(BoundingVolumes, TransformMovesOnlyTheWorldCornersAndSetBoxShowsTheGivenBox)
{
    Engine::BoundingVolume volume;
    volume.Transform(Math::Matrix4x4::Translation(10, 0, 0) * Math::Matrix4x4::Scale(2, 1, 1));
    // The scale applies before the translation: 5 * 2 + 10 = 20. The other order would give 30.
    ExpectNear(volume.GetWorldBox().corners[0], {20, 5, 5});
    ExpectNear(volume.GetLocalBox().corners[0], {5, 5, 5});

    volume.SetBox(Box({0, 0, -1}, {4, 3, 0}));
    ExpectNear(volume.GetMesh()->GetPositions()[0], {4, 3, 0});
    ExpectNear(volume.GetMesh()->GetPositions()[6], {0, 0, -1});

    Engine::BoundingVolume copy(volume);
    // The copy needs a mesh of its own, or refreshing it after the move would also change what the
    // original displays.
    EXPECT_NE(copy.GetMesh().Get(), volume.GetMesh().Get());
    copy.Transform(Math::Matrix4x4::Translation(1, 1, 1));
    copy.RefreshMesh();
    ExpectNear(volume.GetMesh()->GetPositions()[0], {4, 3, 0});
}
