#pragma once
// A node with an ordered list of children. Insertion order is the order of every traversal.
#include <unordered_set>
#include <vector>

#include "scene/Engine_Node.h"

namespace Engine {

class Group : public Node {
    CORE_OBJECT_NAME(Group, "Engine::Group")

public:
    Group() = default;
    // Clones every child; the clones point at the new group (no OnAttach).
    Group(const Group& other);
    ~Group() override;

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    int GetNodeType() const override { return TypeGroup; }
    bool IsLeaf() const override { return false; }
    void SetSceneGraph(SceneGraph* sceneGraph) override;
    Core::SmartPtr<Node> FindByName(const Core::String& name) override;
    void PropagateHook() override;
    void Update(float dt) override;
    void Draw(const Math::Frustum* frustum) override;
    void Render() override;
    void RenderTree() override;
    void SetVisibleTree(bool visible) override;
    void SetShowBoundsTree(bool show) override;

    // Null is ignored; a node already listed is listed again.
    void AddChild(Core::SmartPtr<Node> child);
    // Takes out the first entry that is the node; its parent pointer stays.
    void RemoveChild(Node* child);
    // The same for each node of the set, in one pass over the list.
    void RemoveChildren(const std::unordered_set<const Node*>& children);
    // OnDetach on every child, then the list is emptied.
    void RemoveAllChildren();
    void UpdateChildren(float dt);

    std::size_t GetChildCount() const { return m_children.size(); }
    Core::SmartPtr<Node> GetChild(std::size_t index) const { return m_children[index]; }

protected:
    // World box = local box carried by the world matrix.
    void TransformBounds();

    std::vector<Core::SmartPtr<Node>> m_children;
};

} // namespace Engine
