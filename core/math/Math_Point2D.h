#pragma once
// 2D points. A point and a vector share their layout and convert freely: a point minus a
// point is a vector, a point plus a vector a point.
#include "core/math/Math_Vector2D.h"

namespace Math {

class Circle2D;
class Line2D;

struct Point2D {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Point2D() = default;
    constexpr Point2D(float px, float py) : x(px), y(py) {}
    constexpr Point2D(const Vector2D& v) : x(v.x), y(v.y) {}
    constexpr operator Vector2D() const { return {x, y}; }

    constexpr Vector2D operator-(const Point2D& p) const { return {x - p.x, y - p.y}; }
    constexpr Point2D operator-() const { return {-x, -y}; }
    constexpr Point2D& operator+=(const Vector2D& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    constexpr Point2D& operator-=(const Vector2D& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }

    // 2 outside, 3 inside, 0 exactly on the circle.
    ClassifyResult ClassifyToCircle(const Circle2D& circle) const;
    // Distance to the line through linePoint along direction; foot receives the nearest point
    // on it. A zero direction leaves a line that is just linePoint.
    float DistanceToLine(const Point2D& linePoint, const Vector2D& direction, Point2D& foot) const;
    // The same for a line; with a zero direction the foot is left as it was and the distance
    // to it is returned.
    float DistanceToLine(const Line2D& line, Point2D& foot) const;

    void Save(Core::File& file) const;
    void Load(Core::File& file);
};

constexpr Point2D operator+(const Point2D& a, const Point2D& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Point2D operator+(const Point2D& p, const Vector2D& v) { return {p.x + v.x, p.y + v.y}; }
constexpr Point2D operator+(const Vector2D& v, const Point2D& p) { return {p.x + v.x, p.y + v.y}; }
constexpr Point2D operator-(const Point2D& p, const Vector2D& v) { return {p.x - v.x, p.y - v.y}; }
constexpr Point2D operator*(const Point2D& p, float s) { return {p.x * s, p.y * s}; }
constexpr Point2D operator*(float s, const Point2D& p) { return {p.x * s, p.y * s}; }
constexpr Point2D operator/(const Point2D& p, float s) { return {p.x / s, p.y / s}; }
constexpr bool operator==(const Point2D& a, const Point2D& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const Point2D& a, const Point2D& b) { return !(a == b); }

// A random point on the segment from a to b.
Point2D RandomPoint(const Point2D& a, const Point2D& b);

// x, y as 4-byte floats.
Core::File& operator<<(Core::File& file, const Point2D& p);
Core::File& operator>>(Core::File& file, Point2D& p);

} // namespace Math
