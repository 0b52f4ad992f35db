/*
 * Gives a group its own matrix, combined with the parent's on each update, and can submit the
 * group's bounds for display.
 */
#include "scene/Engine_TransformationGroup.h"

#include "core/Core_File.h"
#include "scene/Internal_RenderQueue.h"

namespace Engine {

CORE_REGISTER_CLASS(TransformationGroup)

TransformationGroup::TransformationGroup(const TransformationGroup& other) : Group(other), m_local(other.m_local) {}

Core::Object* TransformationGroup::Clone() const { return CORE_NEW TransformationGroup(*this); }

void TransformationGroup::Save(Core::File& file)
{
    Group::Save(file);
    file << m_local << m_spare1 << m_spare2;
}

void TransformationGroup::Load(Core::File& file)
{
    Group::Load(file);
    file >> m_local >> m_spare1 >> m_spare2;
}

// Recomputes one level only: the parent's matrix is taken as stored.
void TransformationGroup::GetTransform(Math::Matrix4x4& out) const
{
    out = m_parent ? m_parent->GetWorldMatrix() * m_local : m_local;
}

void TransformationGroup::Update(float dt)
{
    CallUpdateCallback(dt);
    UpdateAttachments(dt);
    // Follows the callback, which may move the group, and precedes the children, which build on
    // m_world.
    GetTransform(m_world);
    TransformBounds();
    UpdateChildren(dt);
    PropagateBoundsToParent();
}

void TransformationGroup::Render()
{
    if (!m_showBounds)
        return;
    // Built on first use, then kept for later draws.
    if (!m_effect)
        m_effect = Renderer::CreateDefaultEffect();
    SubmitBounds(m_bounds, m_effect);
}

void SubmitBounds(BoundingVolume& bounds, const Core::SmartPtr<Renderer::Effect>& effect)
{
    // Brings the mesh up to date with the bounds before it is submitted.
    bounds.RefreshMesh();
    RenderItem item;
    item.effect = effect;
    item.mesh = bounds.GetMesh();
    item.meshPart = 0;
    item.primitiveType = Renderer::PrimitiveTriangles;
    GetRenderQueue()->Submit(item);
}

} // namespace Engine
