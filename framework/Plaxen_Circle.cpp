/*
 * Keeps an outline node in step with a scene object. Attach hangs the outline under the object's
 * node, and PostUpdate hands it the object's current opacity and colour. Beyond the base class's
 * state only the radius is saved, so Load builds a new outline from it.
 */
#include "framework/Plaxen_Circle.h"

namespace Plaxen {

namespace {
// Degrees between two points of the outline.
constexpr int OutlineStep = 5;
} // namespace

Circle::Circle() = default;

Circle::Circle(float radius) : m_radius(radius) { Attach(CORE_NEW Engine::Circle(radius, OutlineStep)); }

Circle::Circle(const Circle& other) : GameObject(other), m_radius(other.m_radius)
{
    // A circle made by the default constructor has no outline yet, so its copy gets none either.
    if (other.m_engineCircle)
        Attach(static_cast<Engine::Circle*>(other.m_engineCircle->Clone()));
}

Circle::~Circle() = default;

void Circle::Attach(Engine::Circle* circle)
{
    m_engineCircle = circle;
    m_node->AddChild(Core::SmartPtr<Engine::Node>(circle));
}

Core::Object* Circle::Clone() const { return CORE_NEW Circle(*this); }

void Circle::SetRadius(float radius)
{
    m_radius = radius;
    if (m_engineCircle)
        m_engineCircle->Build(radius, OutlineStep);
}

void Circle::PostUpdate(float)
{
    if (!m_engineCircle)
        return;
    m_engineCircle->SetOpacity(m_opacity);
    m_engineCircle->SetColor(m_modulationColor);
}

void Circle::Save(Core::File& file)
{
    GameObject::Save(file);
    file << m_radius;
}

void Circle::Load(Core::File& file)
{
    GameObject::Load(file);
    file >> m_radius;
    // An outline from before the load has to leave the node first, or it would stay there beside
    // the new one.
    if (m_engineCircle)
        m_node->RemoveChild(m_engineCircle.Get());
    Attach(CORE_NEW Engine::Circle(m_radius, OutlineStep));
    SetVisible(GetVisible());
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::Circle)
