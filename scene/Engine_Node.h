#pragma once
// Scene-graph nodes. Every drawable thing hangs in a tree of nodes: a node has a world matrix
// refreshed from its parent once per frame, bounds, a name, a few flags and the virtual
// interface through which the tree is updated and drawn. Groups (Engine_Group) hold children;
// leaves (sprites, texts, circles, lines, cameras, particle systems) derive Node directly.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Frustum.h"
#include "core/math/Math_Matrix4x4.h"
#include "scene/Engine_BoundingVolume.h"

namespace Engine {

class Node;
class SceneGraph;

// What an object attached to a node offers: it learns its owner once, when attached (null when
// the node goes away), and is updated with the node.
class NodeAttachment {
public:
    virtual ~NodeAttachment() = default;
    virtual void OnAttach(Node* node) { owner = node; }
    virtual void UpdateAttachment(float dt) = 0;

    Node* owner = nullptr;
};

class Node : public Core::Object {
    CORE_OBJECT_NAME(Node, "Engine::Node")

public:
    using UpdateCallback = void (*)(const Core::SmartPtr<Node>& node, float dt);

    // Node-type codes.
    static constexpr int TypeNode = 0;
    static constexpr int TypeCamera = 1;
    static constexpr int TypeGroup = 3;
    static constexpr int TypeTransformationGroup = 4;
    static constexpr int TypeSceneGraph = 5;

    Node();
    // Copies matrix, bounds (with a mesh of its own), name, flags, parent pointer and callback;
    // clones and attaches every attachment.
    Node(const Node& other);
    ~Node() override;
    Node& operator=(const Node&) = delete;

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    virtual int GetNodeType() const { return TypeNode; }
    virtual bool IsLeaf() const { return true; }
    virtual void SetSceneGraph(SceneGraph* sceneGraph);
    virtual void GetTransform(Math::Matrix4x4& out) const;
    // This node when the name matches, else the first match of a depth-first search.
    virtual Core::SmartPtr<Node> FindByName(const Core::String& name);
    virtual void PropagateHook();
    virtual void Update(float dt);
    // Submits what the subtree draws; the frustum is not read.
    virtual void Draw(const Math::Frustum* frustum);
    virtual void Render();
    virtual void RenderTree();
    virtual void OnAttach();
    virtual void OnDetach();
    virtual void SetVisibleTree(bool visible);
    virtual void SetShowBoundsTree(bool show);
    virtual void UpdateAttachments(float dt);

    void SetVisible(bool visible, bool recursive);
    bool GetVisible() const { return m_visible != 0; }
    void SetShowBounds(bool show, bool recursive);
    bool GetShowBounds() const { return m_showBounds != 0; }
    void SetPropagateBounds(bool propagate) { m_propagateBounds = propagate ? 1 : 0; }
    bool GetPropagateBounds() const { return m_propagateBounds != 0; }
    void SetHUDObject(bool hud) { m_hudObject = hud ? 1 : 0; }
    bool IsHUDObject() const { return m_hudObject != 0; }
    Core::String GetName() const { return m_name; }
    void SetName(const Core::String& name) { m_name = name; }
    void SetUpdateCallback(UpdateCallback callback) { m_updateCallback = callback; }

    // Attaches an object implementing NodeAttachment once (compared by identity).
    void Attach(Core::SmartPtr<Core::Object> object);
    std::size_t GetAttachmentCount() const { return m_attachments.size(); }

    Node* GetParent() const { return m_parent; }
    void SetParent(Node* parent) { m_parent = parent; }
    const Math::Matrix4x4& GetWorldMatrix() const { return m_world; }
    void SetWorldMatrix(const Math::Matrix4x4& world) { m_world = world; }
    BoundingVolume& GetBoundingVolume() { return m_bounds; }
    const BoundingVolume& GetBoundingVolume() const { return m_bounds; }

protected:
    // The first step of every update: the callback with a shared reference to this node.
    void CallUpdateCallback(float dt);
    // World matrix from the parent, and this node's box merged into the parent's when it propagates.
    void TakeParentWorld();
    void PropagateBoundsToParent();

    Math::Matrix4x4 m_world;
    Node* m_parent = nullptr; // the parent holds the child, not the reverse
    BoundingVolume m_bounds;
    uint8_t m_reserved = 1; // carried along, tested by nothing
    uint8_t m_propagateBounds = 1;
    uint8_t m_showBounds = 0;
    uint8_t m_visible = 1;
    uint8_t m_hudObject = 0;
    UpdateCallback m_updateCallback;
    Core::String m_name;
    std::vector<Core::SmartPtr<Core::Object>> m_attachments;
};

} // namespace Engine
