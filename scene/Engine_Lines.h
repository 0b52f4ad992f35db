#pragma once
// Thin one-colour lines: a list of freely placed segments in the node's local frame, handed to
// the render queue as one line item per node and viewport. Engine_Circle fills the same list
// with a circle's outline. Stored in object streams as plain nodes.
#include <vector>

#include "core/math/Math_Color.h"
#include "core/math/Math_Vector3.h"
#include "scene/Engine_Node.h"

namespace Engine {

// What circles and line lists share: the end points (segment i runs from entry 2i to 2i + 1),
// the colour, whose alpha is not drawn, and the opacity, which is.
struct LineList {
    std::vector<Math::Vector3> points;
    Math::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;

    // World matrix = the parent's; no callback, attachments or bounds.
    static void Update(Node& node);
    // One line item pointing into the list, which must stay unchanged until the queue is flushed.
    void Submit(const Node& node) const;
};

class Lines : public Node {
public:
    Lines() = default;
    // The segments; the copy starts white with opacity 1.
    Lines(const Lines& other);

    Core::Object* Clone() const override;
    void Update(float dt) override;
    void Draw(const Math::Frustum* frustum) override;
    void Render() override;
    void RenderTree() override;

    void AddLine(const Math::Vector3& start, const Math::Vector3& end);
    void SetSegmentStart(uint32_t index, const Math::Vector3& point) { m_lines.points[2 * index] = point; }
    const Math::Vector3& GetSegmentStart(uint32_t index) const { return m_lines.points[2 * index]; }
    void SetSegmentEnd(uint32_t index, const Math::Vector3& point) { m_lines.points[2 * index + 1] = point; }
    const Math::Vector3& GetSegmentEnd(uint32_t index) const { return m_lines.points[2 * index + 1]; }
    std::size_t GetSegmentCount() const { return m_lines.points.size() / 2; }
    void SetColor(const Math::Color& colour) { m_lines.colour = colour; }
    const Math::Color& GetColor() const { return m_lines.colour; }
    void SetOpacity(float opacity) { m_lines.opacity = opacity; }
    float GetOpacity() const { return m_lines.opacity; }
    const std::vector<Math::Vector3>& GetPoints() const { return m_lines.points; }

private:
    LineList m_lines;
};

} // namespace Engine
