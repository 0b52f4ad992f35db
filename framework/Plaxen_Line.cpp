/*
 * Keeps one 2D segment as segment 0 of an engine lines node hung under the object's own node. The
 * end points live only in that node, so setters, getters and saving all go through it. A
 * default-built line has no node until Load makes one.
 */
#include "framework/Plaxen_Line.h"

namespace Plaxen {

namespace {
Math::Vector3 At(const Math::Point2D& p) { return Math::Vector3(p.x, p.y, 0.0f); }
} // namespace

Line::Line() = default;

Line::Line(const Math::Point2D& a, const Math::Point2D& b)
{
    auto* lines = CORE_NEW Engine::Lines();
    lines->AddLine(At(a), At(b));
    Attach(lines);
}

Line::Line(const Line& other) : GameObject(other)
{
    if (other.m_engineLines)
        Attach(static_cast<Engine::Lines*>(other.m_engineLines->Clone()));
}

Line::~Line() = default;

// Doesn't detach earlier lines: Load removes the old child first, or both would stay under the
// node.
void Line::Attach(Engine::Lines* lines)
{
    m_engineLines = lines;
    m_node->AddChild(Core::SmartPtr<Engine::Node>(lines));
}

Core::Object* Line::Clone() const { return CORE_NEW Line(*this); }

void Line::SetPointA(const Math::Point2D& point)
{
    // Without a segment the point is dropped, not kept for later.
    if (m_engineLines && m_engineLines->GetSegmentCount() > 0)
        m_engineLines->SetSegmentStart(0, At(point));
}

Math::Point2D Line::GetPointA() const
{
    if (!m_engineLines || m_engineLines->GetSegmentCount() == 0)
        return Math::Point2D();
    const Math::Vector3& p = m_engineLines->GetSegmentStart(0);
    return Math::Point2D(p.x, p.y);
}

void Line::SetPointB(const Math::Point2D& point)
{
    if (m_engineLines && m_engineLines->GetSegmentCount() > 0)
        m_engineLines->SetSegmentEnd(0, At(point));
}

Math::Point2D Line::GetPointB() const
{
    if (!m_engineLines || m_engineLines->GetSegmentCount() == 0)
        return Math::Point2D();
    const Math::Vector3& p = m_engineLines->GetSegmentEnd(0);
    return Math::Point2D(p.x, p.y);
}

void Line::PostUpdate(float)
{
    if (!m_engineLines)
        return;
    // Opacity and colour reach the lines only here, so a change shows after the next PostUpdate.
    m_engineLines->SetOpacity(m_opacity);
    m_engineLines->SetColor(m_modulationColor);
}

void Line::Save(Core::File& file)
{
    GameObject::Save(file);
    const Math::Point2D a = GetPointA();
    const Math::Point2D b = GetPointB();
    // Load reads these four in the same order. A line without a segment writes default points and
    // comes back with a segment between them.
    file << a.x << a.y << b.x << b.y;
}

void Line::Load(Core::File& file)
{
    GameObject::Load(file);
    Math::Point2D a;
    Math::Point2D b;
    file >> a.x >> a.y >> b.x >> b.y;
    if (m_engineLines)
        m_node->RemoveChild(m_engineLines.Get());
    auto* lines = CORE_NEW Engine::Lines();
    lines->AddLine(At(a), At(b));
    Attach(lines);
    SetVisible(GetVisible());
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::Line)
