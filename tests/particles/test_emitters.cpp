// Emitter shapes: where particles start and which way they leave, over many draws; the factory
// defaults and the stored form of every shape.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "ParticleTestSupport.h"
#include "core/math/Math_Utilities.h"
#include "particles/Plaxen_ParticleEmitter.h"

using Core::SmartPtr;
using Math::Point2D;
using Math::Vector2D;
using namespace Plaxen;

namespace {

// Draws thousands of positions and directions from the emitter shapes and holds them against the
// geometry their constructors were given. The first test checks draws one by one through a table
// that pairs a factory with a check; the second counts draws into buckets and compares the totals
// with the expected spread. The last test saves, loads and clones the shapes and compares their
// answers. The draws come from one generator shared by the emitters, so a test seeds it before
// drawing, and again wherever two objects must see the same numbers.
constexpr int Draws = 3000;
// An absolute tolerance. Near 100 neighbouring floats lie about 7.6e-6 apart, so this leaves room
// for roughly a dozen rounding steps.
constexpr float Tol = 1e-4f;

// The bound is inclusive. A NaN on either side makes the comparison false, so a broken coordinate
// counts as a failure.
bool Near(float a, float b, float tolerance = Tol) { return std::fabs(a - b) <= tolerance; }
bool IsUnit(const Vector2D& v) { return Near(v.Length(), 1.0f, 1e-5f); }

// One row of the shape table. The factory runs when the loop reaches the row, not when the table
// is built.
struct ShapeCase {
    const char* name;
    // Returns a new object that the caller must own; the loop hands it to a SmartPtr at once.
    std::function<ParticleEmitter*()> make;
    // Checks one draw; returns a description of what is wrong, empty when it is right.
    std::function<std::string(const Point2D&, const Vector2D&)> check;
};

// std::to_string prints six decimals, so a deviation below about 1e-6 shows as 0 in the message.
std::string Describe(const Point2D& p, const Vector2D& d)
{
    return "position (" + std::to_string(p.x) + ", " + std::to_string(p.y) + "), direction (" + std::to_string(d.x) +
           ", " + std::to_string(d.y) + ")";
}

// The outward normal of the side of the rectangle (x0, y0)-(x1, y1) that p lies on.
bool OnSideWithNormal(const Point2D& p, const Vector2D& d, float x0, float y0, float x1, float y1)
{
    // The range along a side is widened at both ends, so a corner point fits either of its two
    // sides and the direction decides which one is tested.
    const bool inX = p.x >= x0 - Tol && p.x <= x1 + Tol;
    const bool inY = p.y >= y0 - Tol && p.y <= y1 + Tol;
    if (d == Vector2D(0, -1))
        return Near(p.y, y0) && inX;
    // The far sides x1 and y1 get 2e-3 instead of Tol: with x1 = 100, a point at x = 99.999 still
    // lies on the side.
    if (d == Vector2D(1, 0))
        return Near(p.x, x1, 2e-3f) && inY;
    if (d == Vector2D(0, 1))
        return Near(p.y, y1, 2e-3f) && inX;
    if (d == Vector2D(-1, 0))
        return Near(p.x, x0) && inY;
    // A diagonal or zero direction names no side and fails wherever the point lies.
    return false;
}

} // namespace

TEST(EmitterShapes, EveryDrawLiesInItsShapeAndLeavesTheWayTheShapeSays)
{
    // The checks capture nothing and repeat the constructor's numbers, so change both together.
    const ShapeCase cases[] = {
        {"point straight up", [] { return CORE_NEW PointEmitter(Vector2D(3, 4), 90, 90); },
         [](const Point2D& p, const Vector2D& d) {
             // The angles are degrees. The cosine of 90 degrees rarely comes out as exactly 0 in
             // float, hence the small allowance on x.
             return p == Point2D(3, 4) && Near(d.x, 0, 1e-6f) && Near(d.y, 1) ? "" : "not straight up from (3, 4)";
         }},
        {"point full circle", [] { return CORE_NEW PointEmitter(Vector2D(-1, 2), 0, 360); },
         [](const Point2D& p, const Vector2D& d) { return p == Point2D(-1, 2) && IsUnit(d) ? "" : "off the point"; }},
        {"line", [] { return CORE_NEW LineEmitter(Vector2D(0, 0), Vector2D(10, 0)); },
         [](const Point2D& p, const Vector2D& d) {
             return p.y == 0 && p.x >= 0 && p.x <= 10 && d == Vector2D(0, 1) ? "" : "off the segment";
         }},
        {"slanted line", [] { return CORE_NEW LineEmitter(Vector2D(0, 0), Vector2D(3, 4)); },
         [](const Point2D& p, const Vector2D& d) {
             // Points on the line through (0, 0) and (3, 4) satisfy 4x - 3y = 0. The length is 5,
             // so the left normal is (-4, 3) / 5 = (-0.8, 0.6).
             return Near(p.x * 4 - p.y * 3, 0, 1e-4f) && p.x >= 0 && p.x <= 3 && Near(d.x, -0.8f) && Near(d.y, 0.6f)
                        ? ""
                        : "off the segment or not its left normal";
         }},
        {"line of no length", [] { return CORE_NEW LineEmitter(Vector2D(2, 2), Vector2D(2, 2)); },
         [](const Point2D& p, const Vector2D& d) { return p == Point2D(2, 2) && d == Vector2D(0, 0) ? "" : "moved"; }},
        {"circle", [] { return CORE_NEW CircleEmitter(Vector2D(5, 5), 10); },
         [](const Point2D& p, const Vector2D& d) {
             const Vector2D r = p - Point2D(5, 5);
             // Leaving outward from radius 10 means the offset is ten times the direction: (0.6,
             // 0.8) belongs to (6, 8). Comparing by component also rejects an inward direction.
             return Near(r.Length(), 10, 1e-3f) && IsUnit(d) && Near(r.x, 10 * d.x, 1e-3f) && Near(r.y, 10 * d.y, 1e-3f)
                        ? ""
                        : "not on the circle leaving outward";
         }},
        {"circle of radius 0", [] { return CORE_NEW CircleEmitter(Vector2D(5, 5), 0); },
         [](const Point2D& p, const Vector2D& d) { return p == Point2D(5, 5) && IsUnit(d) ? "" : "off the centre"; }},
        {"disk", [] { return CORE_NEW DiskEmitter(Vector2D(-2, 1), 4); },
         [](const Point2D& p, const Vector2D& d) {
             const Vector2D r = p - Point2D(-2, 1);
             // The cross product is 0 when offset and direction are parallel; the dot product
             // below then rules out the inward one. At the centre both are 0 and a unit direction
             // of any angle passes.
             const float cross = r.x * d.y - r.y * d.x;
             return r.Length() <= 4 + 1e-4f && IsUnit(d) && Near(cross, 0, 1e-4f) && r.Dot(d) >= -1e-4f
                        ? ""
                        : "outside the disk or not radial";
         }},
        {"rectangle outline", [] { return CORE_NEW RectangleEmitter(0, 0, 100, 50); },
         [](const Point2D& p, const Vector2D& d) {
             return OnSideWithNormal(p, d, 0, 0, 100, 50) ? "" : "not on the side its normal names";
         }},
        {"filled rectangle", [] { return CORE_NEW FilledRectangleEmitter(10, 20, 100, 50); },
         [](const Point2D& p, const Vector2D& d) {
             // The last two constructor numbers are width and height: 10 + 100 = 110 and 20 + 50 =
             // 70.
             const bool inside = p.x >= 10 && p.x <= 110 && p.y >= 20 && p.y <= 70;
             // The normal may be that of any side; it is not tied to the side nearest the point.
             const bool normal =
                 d == Vector2D(0, -1) || d == Vector2D(1, 0) || d == Vector2D(0, 1) || d == Vector2D(-1, 0);
             return inside && normal ? "" : "outside or not a side's normal";
         }},
    };
    // One seed serves the whole table, so adding or moving a row changes the draws of the rows
    // after it.
    Math::SeedRandom(7);
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<ParticleEmitter> emitter(c.make());
        int failures = 0;
        // Three reports end a shape's loop, so one broken shape does not flood the log and the
        // next still runs.
        for (int i = 0; i < Draws && failures < 3; ++i) {
            // Declared anew for each draw, so a value left unwritten cannot pass on the strength
            // of the previous draw.
            Point2D p;
            Vector2D d;
            emitter->GetPositionAndDirection(0.016f, p, d);
            const std::string wrong = c.check(p, d);
            if (!wrong.empty()) {
                ADD_FAILURE() << wrong << ": " << Describe(p, d);
                ++failures;
            }
        }
    }
}

TEST(EmitterShapes, DrawsSpreadAsTheirDistributionsSay)
{
    Math::SeedRandom(11);
    // Point over the full circle: every quadrant gets about a quarter.
    PointEmitter point(Vector2D(0, 0), 0, 360);
    int quadrants[4] = {};
    for (int i = 0; i < Draws; ++i) {
        Point2D p;
        Vector2D d;
        point.GetPositionAndDirection(0, p, d);
        // The lower half adds 2, and differing signs add 1: (+,+) is 0, (-,+) is 1, (-,-) is 2 and
        // (+,-) is 3.
        quadrants[(d.y < 0 ? 2 : 0) + ((d.x < 0) != (d.y < 0) ? 1 : 0)]++;
    }
    // 750 are expected, give or take 150. The standard deviation is about 24, so an even spread
    // stays well inside.
    for (int q : quadrants)
        EXPECT_NEAR(q, Draws / 4, Draws / 20);

    // The outline's right and top sides come twice as often as the other two.
    RectangleEmitter rectangle(0, 0, 100, 50);
    int sides[4] = {};
    for (int i = 0; i < Draws * 2; ++i) {
        Point2D p;
        Vector2D d;
        rectangle.GetPositionAndDirection(0, p, d);
        // Index 0 is the side with normal (0, -1), then right, (0, 1) and left.
        sides[d.y < 0 ? 0 : d.x > 0 ? 1 : d.y > 0 ? 2 : 3]++;
    }
    // 6000 draws split 1 : 2 : 2 : 1, giving 1000, 2000, 2000 and 1000, each within 200.
    EXPECT_NEAR(sides[0], Draws * 2 / 6, Draws / 15);
    EXPECT_NEAR(sides[1], Draws * 2 / 3, Draws / 15);
    EXPECT_NEAR(sides[2], Draws * 2 / 3, Draws / 15);
    EXPECT_NEAR(sides[3], Draws * 2 / 6, Draws / 15);

    // The disk's distance from the centre is uniform: half the draws within half the radius.
    DiskEmitter disk(Vector2D(0, 0), 10);
    int inner = 0;
    for (int i = 0; i < Draws; ++i) {
        Point2D p;
        Vector2D d;
        disk.GetPositionAndDirection(0, p, d);
        // A spread even by area would put a quarter of the draws, 750, inside half the radius, far
        // from the 1500 expected here.
        inner += (p - Point2D()).Length() < 5 ? 1 : 0;
    }
    EXPECT_NEAR(inner, Draws / 2, Draws / 20);
}

TEST(EmitterShapes, ABaseEmitterWithoutScriptGivesBackWhatItWasGiven)
{
    ParticleEmitter emitter;
    Point2D p(7, 8);
    Vector2D d(0.5f, -1);
    emitter.GetPositionAndDirection(0.02f, p, d);
    EXPECT_EQ(p, Point2D(7, 8));
    EXPECT_EQ(d, Vector2D(0.5f, -1));
    emitter.Update(0.02f); // no script: nothing happens
}

TEST(EmitterShapes, FactoryDefaultsSaveLoadAndCloneKeepTheGeometry)
{
    struct Case {
        const char* name;
        std::function<ParticleEmitter*()> configured;
        // Bytes stored after the common header, at four per float: centre and radius make 12, two
        // points 16. The rectangles' 32 is room for four corners, not just the four constructor
        // numbers.
        std::size_t geometryBytes;
    } cases[] = {
        {"Plaxen::ParticleEmitter", [] { return CORE_NEW ParticleEmitter(); }, 0},
        {"Plaxen::PointEmitter", [] { return CORE_NEW PointEmitter(Vector2D(1, 2), 10, 20); }, 16},
        {"Plaxen::LineEmitter", [] { return CORE_NEW LineEmitter(Vector2D(1, 2), Vector2D(-3, 4)); }, 16},
        {"Plaxen::CircleEmitter", [] { return CORE_NEW CircleEmitter(Vector2D(1, 2), 3); }, 12},
        {"Plaxen::DiskEmitter", [] { return CORE_NEW DiskEmitter(Vector2D(1, 2), 3); }, 12},
        {"Plaxen::RectangleEmitter", [] { return CORE_NEW RectangleEmitter(1, 2, 30, 40); }, 32},
        {"Plaxen::FilledRectangleEmitter", [] { return CORE_NEW FilledRectangleEmitter(1, 2, 30, 40); }, 32},
    };
    const std::size_t header = 1 + 4 + 1 + 1; // running, empty file name, owns script, enabled
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<ParticleEmitter> source(c.configured());
        EXPECT_STREQ(source->GetClassName(), c.name);
        std::vector<unsigned char> saved;
        SmartPtr<ParticleEmitter> loaded = ParticleTest::RoundTrip(*source, &saved);
        EXPECT_EQ(saved.size(), header + c.geometryBytes);
        SmartPtr<ParticleEmitter> clone(static_cast<ParticleEmitter*>(source->Clone()));
        EXPECT_STREQ(clone->GetClassName(), c.name);
        // The same draws give the same answers from all three.
        for (ParticleEmitter* e : {loaded.Get(), clone.Get()}) {
            // Seeded before each of the two draws, because the first one moves the generator on.
            Math::SeedRandom(3);
            // Both pairs start alike, so the base emitter, which leaves them untouched, compares
            // equal too.
            Point2D p1(9, 9), p2(9, 9);
            Vector2D d1(9, 9), d2(9, 9);
            source->GetPositionAndDirection(0, p1, d1);
            Math::SeedRandom(3);
            e->GetPositionAndDirection(0, p2, d2);
            EXPECT_EQ(p1, p2);
            EXPECT_EQ(d1, d2);
        }
    }

    // Factory defaults.
    auto create = [](const char* name) {
        // CreateObject finds the class by name; the cast down is unchecked, so the name must be
        // that of an emitter.
        return SmartPtr<ParticleEmitter>(static_cast<ParticleEmitter*>(Core::ClassFactory::CreateObject(name)));
    };
    auto point = create("Plaxen::PointEmitter");
    EXPECT_EQ(static_cast<PointEmitter*>(point.Get())->GetMaximumAngle(), 360.0f);
    EXPECT_EQ(static_cast<PointEmitter*>(point.Get())->GetMinimumAngle(), 0.0f);
    // The temporary SmartPtr lives to the end of the full expression, long enough for the getter's
    // result to be compared.
    EXPECT_EQ(static_cast<CircleEmitter*>(create("Plaxen::CircleEmitter").Get())->GetRadius(), 100.0f);
    EXPECT_EQ(static_cast<DiskEmitter*>(create("Plaxen::DiskEmitter").Get())->GetRadius(), 100.0f);
    EXPECT_EQ(static_cast<RectangleEmitter*>(create("Plaxen::RectangleEmitter").Get())->GetCorner(2), Point2D(100, 100));
    EXPECT_EQ(static_cast<FilledRectangleEmitter*>(create("Plaxen::FilledRectangleEmitter").Get())->GetCorner(3),
              Point2D(0, 100));
    EXPECT_EQ(static_cast<LineEmitter*>(create("Plaxen::LineEmitter").Get())->GetB(), Point2D(0, 0));
}
