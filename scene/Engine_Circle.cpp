/*
 * Traces a circle as point pairs, two per segment, in a line list that also handles updating and
 * submitting. Points are computed only in Build, not per frame.
 */
#include "scene/Engine_Circle.h"

#include "core/math/Math_Matrix4x4.h"

namespace Engine {

Circle::Circle(float radius, int step) { Build(radius, step); }

Core::Object* Circle::Clone() const { return CORE_NEW Circle(*this); }

void Circle::Update(float) { LineList::Update(*this); }

void Circle::Draw(const Math::Frustum*) { Render(); }

void Circle::Render() { m_lines.Submit(*this); }

void Circle::RenderTree() { Render(); }

void Circle::Build(float radius, int step)
{
    std::vector<Math::Vector3>& points = m_lines.points;
    points.clear();
    if (step <= 0)
        return;
    // Angles 0, step, 2 step ... up to 360, counted so that no angle overflows.
    const int segments = 360 / step + 1;
    points.reserve(2 * static_cast<std::size_t>(segments));
    const Math::Vector3 start(radius, 0.0f, 0.0f);
    Math::Vector3 previous = start;
    // At k = 0 the point equals the start, hence the zero-length first segment. A step of 90 gives
    // five segments ending at 360 degrees; a step of 100 gives four and stops at 300, so only
    // divisors of 360 close the outline.
    for (int k = 0; k < segments; ++k) {
        Math::Vector3 current = Math::Matrix4x4::RotationZ(static_cast<float>(k * step)) * start;
        points.push_back(previous);
        points.push_back(current);
        previous = current;
    }
}

} // namespace Engine
