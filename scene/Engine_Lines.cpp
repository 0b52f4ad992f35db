/*
 * Turns a list of segment end points into one queued draw item for its node. Update takes the
 * parent's matrix and Submit captures whatever matrix the node then has, so a frame must update
 * before it draws. Draw, Render and RenderTree all end in the same Submit.
 */
#include "scene/Engine_Lines.h"

#include "scene/Internal_RenderQueue.h"

namespace Engine {

void LineList::Update(Node& node)
{
    if (Node* parent = node.GetParent())
        node.SetWorldMatrix(parent->GetWorldMatrix());
}

void LineList::Submit(const Node& node) const
{
    if (!node.GetVisible() || points.empty())
        return;
    RenderQueue* queue = GetRenderQueue();
    if (!queue)
        return;
    RenderItem item;
    item.worldMatrix = node.GetWorldMatrix();
    // Colour (1, 0, 0, 0.2) with opacity 0.5 is queued as (1, 0, 0, 0.5).
    item.colour = Math::Color(colour.r, colour.g, colour.b, opacity);
    item.primitiveType = Renderer::PrimitiveLines;
    item.vertexArray = points.data();
    // Counts end points, not segments: three segments give 6.
    item.vertexCount = static_cast<uint32_t>(points.size());
    item.overlay = node.IsHUDObject();
    queue->Submit(item);
}

Lines::Lines(const Lines& other) : Node(other) { m_lines.points = other.m_lines.points; }

Core::Object* Lines::Clone() const { return CORE_NEW Lines(*this); }

void Lines::Update(float) { LineList::Update(*this); }

void Lines::Draw(const Math::Frustum*) { Render(); }

void Lines::Render() { m_lines.Submit(*this); }

void Lines::RenderTree() { Render(); }

void Lines::AddLine(const Math::Vector3& start, const Math::Vector3& end)
{
    m_lines.points.push_back(start);
    m_lines.points.push_back(end);
}

} // namespace Engine
