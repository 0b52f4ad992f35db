#pragma once
// A group with a local transformation: its world matrix is the parent's world matrix times the
// local one. The framework gives every scene object one and writes the object's transform into it.
#include "render/Renderer_Effect.h"
#include "scene/Engine_Group.h"

namespace Engine {

class TransformationGroup : public Group {
    CORE_OBJECT_NAME(TransformationGroup, "Engine::TransformationGroup")

public:
    TransformationGroup() = default;
    // The group copy and the local transformation; the spare matrices start as identity.
    TransformationGroup(const TransformationGroup& other);

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    int GetNodeType() const override { return TypeTransformationGroup; }
    // Parent's world times the local transformation, or the local one alone without a parent.
    void GetTransform(Math::Matrix4x4& out) const override;
    void PropagateHook() override {}
    void Update(float dt) override;
    void Render() override;

    void SetTransformation(const Math::Matrix4x4& local) { m_local = local; }
    Math::Matrix4x4* GetTransformation() { return &m_local; }

private:
    Math::Matrix4x4 m_local;
    Math::Matrix4x4 m_spare1; // stored with the group, used by nothing
    Math::Matrix4x4 m_spare2;
    // The default effect, built the first time the bounds are shown.
    Core::SmartPtr<Renderer::Effect> m_effect;
};

// Submits a node's world box as its debug mesh, drawn with the effect.
void SubmitBounds(BoundingVolume& bounds, const Core::SmartPtr<Renderer::Effect>& effect);

} // namespace Engine
