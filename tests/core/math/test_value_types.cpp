/*
 * Covers the vector, point, colour, matrix, quaternion, plane and frustum types, mainly through
 * identities and cases that can be computed by hand. The stream test writes several values into
 * one memory file, inspects raw bytes at fixed offsets and reads everything back in the same
 * order. Other tests fix how short, singular or zero input is treated, since related functions
 * draw that limit differently. The frustum tests build on the matrix and plane behaviour checked
 * before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Core_File.h"
#include "core/math/Math_Circle2D.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Frustum.h"
#include "core/math/Math_LineSegment2D.h"
#include "core/math/Math_Matrix3x3.h"
#include "core/math/Math_Quaternion.h"

using namespace Math;

namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A tolerance of 0 turns this into an exact comparison, which the tests use where a matrix must
// come back unchanged.
void ExpectNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Copying the bytes works at offsets of any alignment and leaves the stream's read position alone.
// The caller must keep offset + 4 within the file.
float FloatAt(const Core::MemoryFile& file, int offset)
{
    float value;
    std::memcpy(&value, file.GetData() + offset, 4);
    return value;
}

} // namespace

TEST(MathVector2D, NormalizeKeepsShortVectorsGetNormalizedOnlyZero)
{
    Vector2D v(0.0003f, 0.0f);
    v.Normalize();
    EXPECT_EQ(v, Vector2D(0.0003f, 0.0f));
    // The same vector that Normalize left alone becomes a unit vector here, so the two functions
    // are not interchangeable for short input.
    EXPECT_EQ(GetNormalized(Vector2D(0.0003f, 0.0f)), Vector2D(1.0f, 0.0f));
    Vector2D zero;
    zero.Normalize();
    EXPECT_EQ(zero, Vector2D());
    EXPECT_EQ(GetNormalized(Vector2D()), Vector2D());
    Vector2D w(3.0f, 4.0f);
    w.Normalize();
    EXPECT_FLOAT_EQ(w.x, 0.6f);
    EXPECT_FLOAT_EQ(w.y, 0.8f);
}

TEST(MathVector2D, PointsAndVectorsMix)
{
    Point2D a(1, 2), b(4, 6);
    // The difference of two points is a vector, (3, 4) with length 5, and adding it to a point
    // gives a point again.
    Vector2D d = b - a;
    EXPECT_EQ(d, Vector2D(3, 4));
    EXPECT_EQ(a + d, b);
    EXPECT_EQ(b - d, a);
    EXPECT_FLOAT_EQ(d.Length(), 5.0f);
    EXPECT_EQ(2.0f * d, Vector2D(6, 8));
    EXPECT_FLOAT_EQ(DotProduct(d, Vector2D(1, 1)), 7.0f);
}

TEST(MathStreams, ByteLayouts)
{
    Core::MemoryFile file;
    Point2D point(1.5f, -2.0f);
    Color color(0.1f, 0.2f, 0.3f, 0.4f);
    Matrix4x4 matrix = Matrix4x4::Translation(7, 8, 9);
    Matrix3x3 matrix3 = Matrix3x3::Translation(5, 6);
    LineSegment2D segment(Point2D(1, 2), Point2D(3, 4));
    Circle2D circle(Point2D(-1, -2), 3);
    // Stream operators and Save calls are mixed on purpose of comparison: the point written both
    // ways must take 8 bytes each time and load back equal.
    file << point << color << matrix;
    point.Save(file);
    matrix3.Save(file);
    segment.Save(file);
    circle.Save(file);
    // The values start at offsets 0, 8, 24, 88, 96, 132 and 148. The total of 160 leaves no room
    // for tags or padding, so a reader must know the types and their order.
    ASSERT_EQ(file.GetSize(), 8u + 16u + 64u + 8u + 36u + 16u + 12u);
    EXPECT_EQ(FloatAt(file, 0), 1.5f);
    EXPECT_EQ(FloatAt(file, 4), -2.0f);
    EXPECT_EQ(FloatAt(file, 8 + 12), 0.4f); // alpha last
    EXPECT_EQ(FloatAt(file, 24 + 12 * 4), 7.0f); // translation at index 12
    EXPECT_EQ(FloatAt(file, 96 + 2 * 4), 5.0f); // row-major: tx at index 2
    EXPECT_EQ(FloatAt(file, 132 + 12), 4.0f);   // B.y
    EXPECT_EQ(FloatAt(file, 148 + 8), 3.0f);    // radius after the centre

    Point2D point2, point3;
    Color color2;
    Matrix4x4 matrix2;
    Matrix3x3 matrix4;
    LineSegment2D segment2;
    Circle2D circle2;
    file >> point2 >> color2 >> matrix2;
    point3.Load(file);
    matrix4.Load(file);
    segment2.Load(file);
    circle2.Load(file);
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(point2, point);
    EXPECT_EQ(point3, point);
    EXPECT_EQ(color2, color);
    // Comparing memory demands identical bits, which is stricter than comparing floats with ==.
    EXPECT_EQ(std::memcmp(matrix2.m, matrix.m, 64), 0);
    EXPECT_EQ(std::memcmp(matrix4.m, matrix3.m, 36), 0);
    EXPECT_EQ(segment2.pointA, segment.pointA);
    EXPECT_EQ(segment2.pointB, segment.pointB);
    EXPECT_EQ(circle2.center, circle.center);
    EXPECT_EQ(circle2.radius, circle.radius);
}

TEST(MathMatrix4x4, ProductsApplyTheRightFactorFirst)
{
    Matrix4x4 m = Matrix4x4::Translation(1, 2, 3) * Matrix4x4::Scale(2, 2, 2);
    // The scale turns (1, 1, 1) into (2, 2, 2) and the translation then gives (3, 4, 5). The other
    // order would give (4, 6, 8).
    ExpectNear(m * Vector3(1, 1, 1), Vector3(3, 4, 5));
    ExpectNear(Matrix4x4::RotationZ(90) * Vector3(1, 0, 0), Vector3(0, 1, 0));
    Matrix4x4 t = m;
    t.Transpose();
    // At takes row, then column. The x translation stood at (0, 3) and moves to (3, 0).
    EXPECT_EQ(t.At(3, 0), 1.0f);
    EXPECT_EQ(t.At(0, 3), 0.0f);
}

TEST(MathMatrix4x4, InverseAndInvert)
{
    Matrix4x4 m = Matrix4x4::Translation(3, -2, 5) * Matrix4x4::RotationZ(30) * Matrix4x4::Scale(2, 3, 4);
    // Rotation and translation contribute a factor of 1, so the scale alone decides: 2 * 3 * 4 =
    // 24.
    EXPECT_NEAR(m.Determinant(), 24.0f, 1e-4f);
    ExpectNear(m * Inverse(m), Matrix4x4::Identity());
    Matrix4x4 inverted = m;
    inverted.Invert();
    ExpectNear(inverted, Inverse(m));

    // Determinant 0.0001: Inverse treats it as singular, Invert does not.
    Matrix4x4 small = Matrix4x4::Scale(0.1f, 0.1f, 0.01f);
    // For a matrix it takes as singular, Inverse returns the input. A caller that needs a true
    // inverse cannot see this from the result type.
    ExpectNear(Inverse(small), small, 0.0f);
    small.Invert();
    // The tolerance is wider because an element of 100 carries a larger rounding error.
    ExpectNear(small, Matrix4x4::Scale(10, 10, 100), 1e-3f);

    Matrix4x4 singular = Matrix4x4::Scale(1, 0, 1);
    // With a determinant of exactly 0, Invert leaves the matrix as it was.
    singular.Invert();
    ExpectNear(singular, Matrix4x4::Scale(1, 0, 1), 0.0f);
}

TEST(MathMatrix4x4, Projections)
{
    // The arguments are field of view, aspect, near and far. 1 / tan(45°) = 1 gives p[5], and
    // dividing by the aspect gives p[0] = 0.5. For depth, -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 /
    // (3 - 1) = -3.
    Matrix4x4 p = Matrix4x4::Perspective(90, 2, 1, 3);
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[5], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p[10], -2.0f);
    EXPECT_FLOAT_EQ(p[11], -1.0f);
    EXPECT_FLOAT_EQ(p[14], -3.0f);
    EXPECT_FLOAT_EQ(p[15], 0.0f);
    Matrix4x4 o = Matrix4x4::Orthographic(0, 100, 0, 50);
    ExpectNear(o * Vector3(100, 50, 0), Vector3(1, 1, 0));
    // Depth changes sign: z = 1 maps to -1.
    ExpectNear(o * Vector3(0, 0, 1), Vector3(-1, -1, -1));
}

TEST(MathQuaternion, AxisAngleProductAndMatrix)
{
    Vector3 axis(0, 0, 2);
    Quaternion q = Quaternion::FromAxisAngle(axis, 90);
    // FromAxisAngle normalizes the caller's vector in place.
    EXPECT_EQ(axis, Vector3(0, 0, 1));
    // A quaternion stores half the angle, so 90 degrees gives cos 45° and sin 45°, both sqrt(0.5).
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);

    Quaternion half = q * q; // 180 degrees about z
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);
    EXPECT_NEAR(half.z, 1.0f, 1e-6f);

    // The matrix turns by the conjugate: -90 degrees.
    Matrix4x4 m;
    QuaternionToMatrix(q, m);
    ExpectNear(m * Vector3(1, 0, 0), Vector3(0, -1, 0));

    Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    // A division by the zero length would leave NaN here, which fails this comparison.
    EXPECT_EQ(zero.w, 0.0f);
}

TEST(MathPlane, EquationAndSide)
{
    Plane plane;
    plane.SetEquation(0, 0, 2, -4);
    // 2z - 4 = 0 holds at z = 2, and the other coordinates are set to 0.
    ExpectNear(plane.point, Vector3(0, 0, 2));
    plane.SetEquation(0, 0, 0, 5); // no usable axis: the point stays
    ExpectNear(plane.point, Vector3(0, 0, 2));
    // The normal is overwritten even though the point is kept.
    EXPECT_EQ(plane.normal, Vector3(0, 0, 0));

    plane.Set(Vector3(0, 0, 2), Vector3(0, 0, 1));
    // d is minus the dot product of normal and point, here -(1 * 2).
    EXPECT_FLOAT_EQ(plane.d, -2.0f);
    EXPECT_EQ(Vector3(0, 0, 3).ClassifyToPlane(plane), ClassifyResult::InFront);
    EXPECT_EQ(Vector3(5, 0, 1).ClassifyToPlane(plane), ClassifyResult::Behind);
    EXPECT_EQ(Vector3(0.01f, 0.0f, 2.039f).ClassifyToPlane(plane), ClassifyResult::Intersecting); // in the window
    EXPECT_EQ(Vector3(5, 0, 2).ClassifyToPlane(plane), ClassifyResult::Intersecting);           // exactly on
}

namespace {

// The bits of the index choose the bounds: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
// binary 101 and gets high x, low y and high z.
BoundingBox Box(const Vector3& low, const Vector3& high)
{
    BoundingBox box;
    for (int i = 0; i < 8; ++i)
        box.corners[i] = Vector3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
    return box;
}

} // namespace

TEST(MathFrustum, ProjectionCornersAndClassification)
{
    Frustum frustum;
    frustum.SetProjection(Matrix4x4::Perspective(90, 1, 1, 100));
    // At 90 degrees and aspect 1 the half width equals the depth: 1 at the near plane and 100 at
    // the far plane.
    ExpectNear(frustum.corners[0], Vector3(1, 1, -1));
    ExpectNear(frustum.corners[6], Vector3(-100, -100, -100), 1e-3f);

    EXPECT_EQ(frustum.Classify(Box({-1, -1, -51}, {1, 1, -49})), ClassifyResult::Inside);
    EXPECT_EQ(frustum.Classify(Box({-1, -1, 49}, {1, 1, 51})), ClassifyResult::Outside);
    // Around z = -50 the side plane lies at x = 50, which the box from 40 to 60 straddles.
    EXPECT_EQ(frustum.Classify(Box({40, -1, -51}, {60, 1, -49})), ClassifyResult::Intersecting);
    // Straddles the top plane, but lies wholly in front of the near plane.
    EXPECT_EQ(frustum.Classify(Box({-0.5f, 0.0f, -0.9f}, {0.5f, 3.0f, -0.6f})), ClassifyResult::Outside);

    // Moved 100 back along z: what was inside now lies before the near plane.
    frustum.Transform(Matrix4x4::Translation(0, 0, -100));
    ExpectNear(frustum.corners[0], Vector3(1, 1, -101), 1e-4f);
    // Relative to the moved frustum this is the box that was inside before, so the planes moved
    // together with the corners.
    EXPECT_EQ(frustum.Classify(Box({-1, -1, -151}, {1, 1, -149})), ClassifyResult::Inside);
    EXPECT_EQ(frustum.Classify(Box({-1, -1, -51}, {1, 1, -49})), ClassifyResult::Outside);
}

TEST(MathFrustum, DefaultFrustumStaysFinite)
{
    Frustum frustum;
    frustum.Transform(Matrix4x4::Translation(1, 2, 3));
    // Normalizing a zero-length normal by division would yield NaN, and the plane's d could carry
    // it on.
    for (const Plane& plane : frustum.planes)
        EXPECT_FALSE(std::isnan(plane.d));
}
