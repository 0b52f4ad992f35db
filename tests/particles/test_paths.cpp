// Polyline paths and composite Bezier curves: evaluation at known parameters, the arc-length
// table, the files they are read from and their stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ParticleTestSupport.h"
#include "particles/Plaxen_CompositeBezierCurve.h"
#include "particles/Plaxen_PolylinePath.h"

using Core::SmartPtr;
using Math::Point2D;
using Math::Vector2D;
using Plaxen::CompositeBezierCurve;
using Plaxen::PolylinePath;

namespace {

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    TestImages::PutU32(out, bits);
}

std::vector<uint8_t> PointFile(const std::vector<Point2D>& points)
{
    std::vector<uint8_t> bytes;
    TestImages::PutU32(bytes, static_cast<uint32_t>(points.size()));
    for (const Point2D& p : points) {
        PutFloat(bytes, p.x);
        PutFloat(bytes, p.y);
    }
    return bytes;
}

void ExpectPoint(const Point2D& p, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

CompositeBezierCurve::Segment Seg(Point2D a, Point2D b, Point2D c, Point2D d) { return {a, b, c, d}; }

class PathFiles : public ParticleTest::Fixture {};

} // namespace

// ---- Polyline ---------------------------------------------------------------------------------

TEST(PolylinePath, AnswersPointAndSegmentDirectionByLengthFraction)
{
    PolylinePath path({{0, 0}, {10, 0}, {10, 30}});
    EXPECT_FLOAT_EQ(path.GetLength(), 40.0f);
    ASSERT_EQ(path.GetRanges().size(), 2u);
    EXPECT_FLOAT_EQ(path.GetRanges()[0].end, 0.25f);
    EXPECT_FLOAT_EQ(path.GetRanges()[1].start, 0.25f);
    EXPECT_FLOAT_EQ(path.GetRanges()[1].end, 1.0f);

    struct Case {
        float t;
        Point2D position;
        Vector2D direction;
    } cases[] = {
        {0.0f, {0, 0}, {10, 0}},
        {0.125f, {5, 0}, {10, 0}},
        {0.25f, {10, 0}, {10, 0}}, // the joint belongs to the earlier segment
        {0.5f, {10, 10}, {0, 30}},
        {1.0f, {10, 30}, {0, 30}},
        {1.0001f, {0, 0}, {1, 0}}, // outside: no wrapping, no clamping
        {-0.1f, {0, 0}, {1, 0}},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Point2D p(-1, -1);
        Vector2D d(-1, -1);
        path.GetPositionAndDirection(c.t, p, d);
        ExpectPoint(p, c.position.x, c.position.y);
        ExpectPoint(d, c.direction.x, c.direction.y);
    }
    // The followers' name for the same query.
    Vector2D p, d;
    path.GetPointAt(0.5f, p, d);
    ExpectPoint(p, 10, 10);
}

TEST(PolylinePath, EmptyRepeatedAndCoincidentPoints)
{
    Point2D p;
    Vector2D d;
    // A repeated point: the joint is answered by the non-empty segment ending there.
    PolylinePath repeated({{0, 0}, {10, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(repeated.GetRanges().size(), 3u);
    EXPECT_EQ(repeated.GetRanges()[1].start, repeated.GetRanges()[1].end);
    repeated.GetPositionAndDirection(0.5f, p, d);
    ExpectPoint(p, 10, 0);
    ExpectPoint(d, 10, 0);
    // An empty first segment answers with its point, not with a division by zero.
    PolylinePath leading({{3, 4}, {3, 4}, {13, 4}});
    leading.GetPositionAndDirection(0.0f, p, d);
    ExpectPoint(p, 3, 4);

    for (const std::vector<Point2D>& points : {std::vector<Point2D>{}, {{5, 5}}, {{2, 2}, {2, 2}, {2, 2}}}) {
        SCOPED_TRACE(points.size());
        PolylinePath path(points);
        EXPECT_EQ(path.GetLength(), 0.0f);
        for (float t : {0.0f, 0.5f, 1.0f}) {
            path.GetPositionAndDirection(t, p, d);
            ExpectPoint(p, 0, 0);
            ExpectPoint(d, 1, 0);
        }
    }
}

TEST_F(PathFiles, PolylinePathReadsPointFilesAndSurvivesBadOnes)
{
    TestImages::WriteBytes(folder / "Resources/Paths/good", PointFile({{0, 0}, {0, 20}, {20, 20}}));
    PolylinePath path(folder / "Resources/Paths/good");
    EXPECT_FLOAT_EQ(path.GetLength(), 40.0f);
    EXPECT_EQ(path.GetSegments().size(), 2u);

    // A count larger than the file holds, a file cut short, an empty one, none at all.
    std::vector<uint8_t> lying = PointFile({{0, 0}, {1, 1}});
    lying[0] = 0xff;
    std::vector<uint8_t> cut = PointFile({{0, 0}, {1, 1}, {2, 2}});
    cut.resize(cut.size() - 3);
    TestImages::WriteBytes(folder / "Resources/Paths/lying", lying);
    TestImages::WriteBytes(folder / "Resources/Paths/cut", cut);
    TestImages::WriteBytes(folder / "Resources/Paths/empty", {});
    for (const char* name : {"lying", "cut", "empty", "missing"}) {
        SCOPED_TRACE(name);
        PolylinePath bad(folder / (std::string("Resources/Paths/") + name));
        EXPECT_TRUE(bad.GetSegments().empty());
        EXPECT_EQ(bad.GetLength(), 0.0f);
    }
}

TEST(PolylinePath, SaveLoadAndCloneKeepTheTablesExactly)
{
    PolylinePath path({{0, 0}, {3, 4}, {3, 4}, {-7, 1.5f}});
    std::vector<unsigned char> saved;
    SmartPtr<PolylinePath> loaded = ParticleTest::RoundTrip(path, &saved);
    // u32 count, 3 segments of 16 bytes, u32 count, 3 ranges of 8 bytes, the length.
    EXPECT_EQ(saved.size(), 4u + 3 * 16 + 4 + 3 * 8 + 4);
    EXPECT_EQ(loaded->GetLength(), path.GetLength());
    ASSERT_EQ(loaded->GetRanges().size(), path.GetRanges().size());
    for (std::size_t i = 0; i < path.GetRanges().size(); ++i) {
        EXPECT_EQ(loaded->GetRanges()[i].start, path.GetRanges()[i].start);
        EXPECT_EQ(loaded->GetRanges()[i].end, path.GetRanges()[i].end);
        EXPECT_EQ(loaded->GetSegments()[i].b, path.GetSegments()[i].b);
    }
    SmartPtr<Core::Object> clone(path.Clone());
    ASSERT_STREQ(clone->GetClassName(), "Plaxen::PolylinePath");
    EXPECT_EQ(static_cast<PolylinePath*>(clone.Get())->GetLength(), path.GetLength());

    // A damaged stream: more ranges claimed than stored leaves an empty, safe path.
    Core::MemoryFile out;
    path.Save(out);
    std::vector<unsigned char> bytes = ParticleTest::Bytes(out);
    bytes[4 + 3 * 16] = 0xff;
    Core::MemoryFile in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PolylinePath damaged;
    damaged.Load(in);
    EXPECT_TRUE(in.HasError());
    Point2D p;
    Vector2D d;
    damaged.GetPositionAndDirection(0.5f, p, d);
    ExpectPoint(d, 1, 0);
}

// ---- Bezier curve -----------------------------------------------------------------------------

TEST(CompositeBezierCurve, SegmentEvaluatesTheCubicAndItsDerivative)
{
    CompositeBezierCurve::Segment s = Seg({0, 0}, {0, 10}, {10, 10}, {10, 0});
    ExpectPoint(s.GetPoint(0), 0, 0);
    ExpectPoint(s.GetPoint(1), 10, 0);
    ExpectPoint(s.GetPoint(0.5f), 5, 7.5f);
    ExpectPoint(s.GetTangent(0), 0, 30);
    ExpectPoint(s.GetTangent(1), 0, -30);
    ExpectPoint(s.GetTangent(0.5f), 15, 0);

    // Its own table: twenty samples, v = 0 to about 0.95, lengths normalised by the last.
    ASSERT_EQ(s.parameters.size(), 20u);
    EXPECT_EQ(s.lengths.front(), 0.0f);
    EXPECT_FLOAT_EQ(s.lengths.back(), 1.0f);
    EXPECT_NEAR(s.parameters.back(), 0.95f, 1e-5f);
    EXPECT_EQ(s.GetParameterAtLength(0.0f), 0.0f);
    EXPECT_EQ(s.GetParameterAtLength(s.lengths[3]), s.parameters[3]);
    const float between = (s.lengths[3] + s.lengths[4]) / 2;
    EXPECT_NEAR(s.GetParameterAtLength(between), (s.parameters[3] + s.parameters[4]) / 2, 1e-5f);
    EXPECT_EQ(s.GetParameterAtLength(1.5f), 0.0f); // above every entry
}

TEST(CompositeBezierCurve, AStraightSegmentMapsLengthToParameterOneToOne)
{
    CompositeBezierCurve curve({Seg({0, 0}, {1, 0}, {2, 0}, {3, 0})});
    EXPECT_NEAR(curve.GetLength(), 3.0f, 1e-4f);
    ASSERT_GE(curve.GetLengths().size(), 201u);
    EXPECT_EQ(curve.GetLengths().front(), 0.0f);
    EXPECT_EQ(curve.GetParameters().front(), 0.0f);
    EXPECT_EQ(curve.GetLengths().back(), 1.0f);
    EXPECT_EQ(curve.GetParameters().back(), 1.0f);
    for (std::size_t i = 0; i < curve.GetLengths().size(); i += 37)
        EXPECT_NEAR(curve.GetLengths()[i], curve.GetParameters()[i], 1e-4f);

    EXPECT_EQ(curve.GetParameterAtLength(0.0f), 0.0f);
    EXPECT_EQ(curve.GetParameterAtLength(1.0f), 1.0f);
    EXPECT_NEAR(curve.GetParameterAtLength(0.5f), 0.5f, 1e-4f);
    Point2D p;
    Vector2D d;
    curve.GetPositionAndDirection(0.5f, p, d);
    ExpectPoint(p, 1.5f, 0, 1e-3f);
    ExpectPoint(d, 3, 0, 1e-3f);
}

TEST(CompositeBezierCurve, EqualLengthStepsAreEqualDistancesWhereParameterStepsAreNot)
{
    // Control points bunched at the far end: the point rushes away from P0 and crawls at P3.
    CompositeBezierCurve curve({Seg({0, 0}, {10, 0}, {10, 0}, {10, 0})});
    EXPECT_NEAR(curve.GetLength(), 10.0f, 1e-3f);
    for (int i = 0; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(curve.GetPoint(curve.GetParameterAtLength(i / 10.0f)).x, static_cast<float>(i), 0.01f);
    }
    EXPECT_GT(curve.GetPoint(0.1f).x - curve.GetPoint(0.0f).x, 2.0f);
    EXPECT_LT(curve.GetPoint(1.0f).x - curve.GetPoint(0.9f).x, 0.02f);
    // The uniform table answers the same.
    curve.BuildUniformLengthTables();
    EXPECT_EQ(curve.GetLengths().size(), 1001u);
    EXPECT_NEAR(curve.GetPoint(curve.GetParameterAtLength(0.3f)).x, 3.0f, 0.01f);
}

TEST(CompositeBezierCurve, SegmentsShareTheParameterEqually)
{
    CompositeBezierCurve curve({Seg({0, 0}, {1, 0}, {2, 0}, {3, 0}), Seg({3, 0}, {3, 1}, {3, 2}, {3, 3})});
    EXPECT_FLOAT_EQ(curve.GetSegmentSpan(), 0.5f);
    EXPECT_EQ(curve.GetSegmentIndex(0.0f), 0);
    EXPECT_EQ(curve.GetSegmentIndex(0.25f), 0);
    EXPECT_EQ(curve.GetSegmentIndex(0.5f), 1);
    EXPECT_EQ(curve.GetSegmentIndex(1.0f), 1);
    ExpectPoint(curve.GetPoint(0.5f), 3, 0);
    ExpectPoint(curve.GetPoint(0.75f), 3, 1.5f);
    ExpectPoint(curve.GetPoint(1.0f), 3, 3);
    ExpectPoint(curve.GetTangent(0.75f), 0, 3);
    EXPECT_NEAR(curve.GetLength(), 6.0f, 1e-3f);
    // Half the length is the joint.
    ExpectPoint(curve.GetPoint(curve.GetParameterAtLength(0.5f)), 3, 0, 1e-3f);

    // Three segments: u just below a joint stays on the earlier segment, near its end.
    CompositeBezierCurve three({Seg({0, 0}, {1, 0}, {2, 0}, {3, 0}), Seg({3, 0}, {4, 0}, {5, 0}, {6, 0}),
                                Seg({6, 0}, {7, 0}, {8, 0}, {9, 0})});
    for (int i = 0; i <= 100; ++i) {
        const float u = static_cast<float>(i) / 100.0f;
        SCOPED_TRACE(u);
        EXPECT_NEAR(three.GetPoint(u).x, 9.0f * u, 1e-3f);
    }
    const float nearJoint = std::nextafter(2.0f / 3.0f, 0.0f);
    EXPECT_NEAR(three.GetPoint(nearJoint).x, 6.0f, 1e-3f);
}

TEST(CompositeBezierCurve, QueriesOutsideTheRangeAndOnEmptyOrDegenerateCurvesStayInBounds)
{
    CompositeBezierCurve curve({Seg({0, 0}, {1, 0}, {2, 0}, {3, 0})});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ExpectPoint(curve.GetPoint(-0.5f), 0, 0);
    ExpectPoint(curve.GetPoint(7.0f), 3, 0);
    ExpectPoint(curve.GetPoint(nan), 0, 0);
    EXPECT_EQ(curve.GetParameterAtLength(-1.0f), 0.0f);
    EXPECT_EQ(curve.GetParameterAtLength(2.0f), 1.0f);
    EXPECT_EQ(curve.GetParameterAtLength(nan), 0.0f);

    CompositeBezierCurve empty;
    Point2D p(5, 5);
    Vector2D d;
    empty.GetPositionAndDirection(0.5f, p, d);
    ExpectPoint(p, 0, 0);
    ExpectPoint(d, 1, 0);
    EXPECT_EQ(empty.GetSegmentIndex(1.0f), 0);

    // Every control point in one place: no length to divide by, s maps to u as it stands.
    CompositeBezierCurve point({Seg({4, 4}, {4, 4}, {4, 4}, {4, 4})});
    EXPECT_EQ(point.GetLength(), 0.0f);
    EXPECT_NEAR(point.GetParameterAtLength(0.3f), 0.3f, 1e-6f);
    ExpectPoint(point.GetPoint(point.GetParameterAtLength(0.3f)), 4, 4);

    // Huge coordinates: the rounding of the distances alone never meets the tolerance, and the
    // subdivision still ends.
    CompositeBezierCurve huge({Seg({0, 0}, {1e6f, 3e6f}, {-2e6f, 1e6f}, {5e6f, 5e6f})});
    EXPECT_GT(huge.GetLength(), 7e6f);
    EXPECT_LT(huge.GetLengths().size(), 600000u);
}

TEST(CompositeBezierCurve, TheTableOfAnyFileIsBoundedAndSmoothCurvesAreNotCut)
{
    // Four segments at 10^10, what a 136-byte file can hold: without a bound each of the 200
    // intervals is cut as deep as rounding allows, tens of thousands of entries.
    const float k = 1e10f;
    const CompositeBezierCurve::Segment segment({0, 0}, {k, 3 * k}, {-2 * k, k}, {5 * k, 5 * k});
    CompositeBezierCurve huge({segment, segment, segment, segment});
    // Each interval holds at most 32 cuts: 33 pieces of two entries, its first entry standing
    // for the last; and the closing entry.
    EXPECT_LE(huge.GetLengths().size(), 200u * 66u + 1u);
    EXPECT_GT(huge.GetLength(), 4 * 7 * k);
    EXPECT_EQ(huge.GetParameterAtLength(1.0f), 1.0f);

    // A circle of the game's size is cut a few times an interval, far from the bound: its table
    // is what the tolerance alone gives, within a few hundred entries of the 401 of no cuts.
    const float r = 120.0f;
    const float c = 0.5523f * r;
    CompositeBezierCurve circle({Seg({r, 0}, {r, c}, {c, r}, {0, r}), Seg({0, r}, {-c, r}, {-r, c}, {-r, 0}),
                                 Seg({-r, 0}, {-r, -c}, {-c, -r}, {0, -r}), Seg({0, -r}, {c, -r}, {r, -c}, {r, 0})});
    EXPECT_LT(circle.GetLengths().size(), 1200u);
    EXPECT_NEAR(circle.GetLength(), 2.0f * 3.14159265f * r, 0.5f);
}

TEST_F(PathFiles, CompositeBezierCurveReadsCurveFilesAndSurvivesBadOnes)
{
    std::vector<uint8_t> bytes;
    TestImages::PutU32(bytes, 2);
    for (float v : {0.f, 0.f, 1.f, 0.f, 2.f, 0.f, 3.f, 0.f, 3.f, 0.f, 3.f, 1.f, 3.f, 2.f, 3.f, 3.f})
        PutFloat(bytes, v);
    TestImages::WriteBytes(folder / "Resources/Paths/curve", bytes);
    CompositeBezierCurve curve(folder / "Resources/Paths/curve");
    ASSERT_EQ(curve.GetSegments().size(), 2u);
    EXPECT_NEAR(curve.GetLength(), 6.0f, 1e-3f);

    std::vector<uint8_t> none;
    TestImages::PutU32(none, 0);
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    TestImages::WriteBytes(folder / "Resources/Paths/none", none);
    TestImages::WriteBytes(folder / "Resources/Paths/cut", cut);
    for (const char* name : {"none", "cut", "missing"}) {
        SCOPED_TRACE(name);
        CompositeBezierCurve bad(folder / (std::string("Resources/Paths/") + name));
        EXPECT_TRUE(bad.GetSegments().empty());
        EXPECT_EQ(bad.GetSegmentSpan(), 0.0f);
        ExpectPoint(bad.GetPoint(0.5f), 0, 0);
    }
}

TEST(CompositeBezierCurve, SaveAndLoadKeepEveryTableExactly)
{
    CompositeBezierCurve curve({Seg({0, 0}, {0, 10}, {10, 10}, {10, 0}), Seg({10, 0}, {10, -10}, {20, -5}, {25, 0})});
    std::vector<unsigned char> saved;
    SmartPtr<CompositeBezierCurve> loaded = ParticleTest::RoundTrip(curve, &saved);
    EXPECT_EQ(loaded->GetLengths(), curve.GetLengths());
    EXPECT_EQ(loaded->GetParameters(), curve.GetParameters());
    EXPECT_EQ(loaded->GetSegmentSpan(), curve.GetSegmentSpan());
    EXPECT_EQ(loaded->GetLength(), curve.GetLength());
    ASSERT_EQ(loaded->GetSegments().size(), 2u);
    EXPECT_EQ(loaded->GetSegments()[1].lengths, curve.GetSegments()[1].lengths);
    EXPECT_EQ(loaded->GetSegments()[1].p3, curve.GetSegments()[1].p3);
    for (float s : {0.0f, 0.2f, 0.61f, 1.0f})
        EXPECT_EQ(loaded->GetPoint(loaded->GetParameterAtLength(s)), curve.GetPoint(curve.GetParameterAtLength(s)));

    // Cut anywhere, the stream loads as an empty curve that answers safely.
    for (std::size_t cut : {std::size_t(2), std::size_t(50), saved.size() - 9}) {
        Core::MemoryFile in(saved.data(), static_cast<uint32_t>(cut));
        CompositeBezierCurve damaged;
        damaged.Load(in);
        EXPECT_TRUE(damaged.GetSegments().empty());
        ExpectPoint(damaged.GetPoint(0.5f), 0, 0);
    }
}
