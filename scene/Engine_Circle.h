#pragma once
// A circle's outline in the node's x-y plane, centred on the node's origin, built from straight
// segments at a fixed angle step. Stored in object streams as a plain node.
#include "scene/Engine_Lines.h"

namespace Engine {

class Circle : public Node {
public:
    // Radius and angle step in whole degrees.
    Circle(float radius, int step);
    // Points, colour and opacity.
    Circle(const Circle& other) = default;

    Core::Object* Clone() const override;
    void Update(float dt) override;
    void Draw(const Math::Frustum* frustum) override;
    void Render() override;
    void RenderTree() override;

    // Replaces the outline: floor(360 / step) + 1 segments counter-clockwise from (radius, 0, 0),
    // the first of zero length. A step of 0 or less gives no segments.
    void Build(float radius, int step);
    void SetColor(const Math::Color& colour) { m_lines.colour = colour; }
    const Math::Color& GetColor() const { return m_lines.colour; }
    void SetOpacity(float opacity) { m_lines.opacity = opacity; }
    float GetOpacity() const { return m_lines.opacity; }
    const std::vector<Math::Vector3>& GetPoints() const { return m_lines.points; }

private:
    LineList m_lines;
};

} // namespace Engine
