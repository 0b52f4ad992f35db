/*
 * Implements the base behaviour of a tree node: state that flows down from the parent, bounds that
 * flow up to it, and attachments that follow the node's life. Update runs the callback, then the
 * attachments, then takes the parent's matrix and merges this node's box into the parent's. A
 * parent must therefore have its own matrix ready before its children update. The drawing methods
 * here submit nothing and leave that to derived classes.
 */
#include "scene/Engine_Node.h"

#include "core/Core_File.h"

namespace Engine {

namespace {

// Stands for having no callback: CallUpdateCallback compares against its address and skips the
// call.
void NoUpdate(const Core::SmartPtr<Node>&, float) {}

NodeAttachment* AsAttachment(Core::Object* object) { return dynamic_cast<NodeAttachment*>(object); }

} // namespace

CORE_REGISTER_CLASS(Node)

Node::Node() : m_updateCallback(&NoUpdate) {}

// The attachment list is left out of the initialisers because Attach fills it with clones, each
// told that this copy is its owner. The parent pointer is copied, but the parent itself is not
// told about the new node.
Node::Node(const Node& other)
    : Core::Object(other), m_world(other.m_world), m_parent(other.m_parent), m_bounds(other.m_bounds),
      m_reserved(other.m_reserved), m_propagateBounds(other.m_propagateBounds), m_showBounds(other.m_showBounds),
      m_visible(other.m_visible), m_hudObject(other.m_hudObject), m_updateCallback(other.m_updateCallback),
      m_name(other.m_name)
{
    for (const auto& attachment : other.m_attachments)
        Attach(Core::SmartPtr<Core::Object>(attachment->Clone()));
}

Node::~Node()
{
    // Attachments are reference counted and may outlive the node, so their owner pointer is reset
    // before it would dangle.
    for (const auto& attachment : m_attachments) {
        if (NodeAttachment* a = AsAttachment(attachment.Get()))
            a->OnAttach(nullptr);
    }
}

Core::Object* Node::Clone() const { return CORE_NEW Node(*this); }

void Node::Save(Core::File& file)
{
    file << m_world;
    // The scene graph's root stores nothing of itself, so a reference to it could not be read
    // back: a subtree saved from below the root comes back without a parent.
    Node* parent = m_parent && m_parent->GetNodeType() == TypeSceneGraph ? nullptr : m_parent;
    file.WriteObject(parent);
    file << m_reserved << m_propagateBounds << m_showBounds << m_visible << m_hudObject;
    file << m_name;
}

// Reads the fields in exactly the order Save writes them; a change to one needs the same change in
// the other. Bounds, callback and attachments are not part of the stream.
void Node::Load(Core::File& file)
{
    file >> m_world;
    m_parent = file.ReadObjectAs<Node>();
    file >> m_reserved >> m_propagateBounds >> m_showBounds >> m_visible >> m_hudObject;
    file >> m_name;
}

void Node::SetSceneGraph(SceneGraph*) {}

void Node::GetTransform(Math::Matrix4x4& out) const { out = m_world; }

Core::SmartPtr<Node> Node::FindByName(const Core::String& name)
{
    return name == m_name ? Core::SmartPtr<Node>(this) : Core::SmartPtr<Node>();
}

void Node::PropagateHook() {}

void Node::Update(float dt)
{
    // The callback runs first, so a world matrix it sets on this node is overwritten below
    // whenever there is a parent.
    CallUpdateCallback(dt);
    UpdateAttachments(dt);
    TakeParentWorld();
    // A plain node's own box is not transformed here; leaves that keep a local box do that.
    PropagateBoundsToParent();
}

void Node::Draw(const Math::Frustum*) {}

void Node::Render()
{
    if (m_showBounds)
        m_bounds.RefreshMesh();
}

void Node::RenderTree() {}

void Node::OnAttach() {}

void Node::OnDetach() {}

void Node::SetVisibleTree(bool visible) { m_visible = visible ? 1 : 0; }

void Node::SetShowBoundsTree(bool show) { m_showBounds = show ? 1 : 0; }

void Node::UpdateAttachments(float dt)
{
    for (const auto& attachment : m_attachments) {
        if (NodeAttachment* a = AsAttachment(attachment.Get()))
            a->UpdateAttachment(dt);
    }
}

void Node::SetVisible(bool visible, bool recursive)
{
    // The recursive form goes through a virtual method, which lets a node with children pass the
    // flag down; for a plain node both branches do the same.
    if (recursive)
        SetVisibleTree(visible);
    else
        m_visible = visible ? 1 : 0;
}

void Node::SetShowBounds(bool show, bool recursive)
{
    if (recursive)
        SetShowBoundsTree(show);
    else
        m_showBounds = show ? 1 : 0;
}

void Node::Attach(Core::SmartPtr<Core::Object> object)
{
    // An object that does not implement NodeAttachment is ignored without any report to the
    // caller.
    NodeAttachment* attachment = AsAttachment(object.Get());
    if (!attachment)
        return;
    for (const auto& existing : m_attachments) {
        if (existing == object)
            return;
    }
    m_attachments.push_back(object);
    attachment->OnAttach(this);
}

void Node::CallUpdateCallback(float dt)
{
    // The shared reference costs a count change per node and frame; skip it when nothing listens.
    if (m_updateCallback != &NoUpdate)
        m_updateCallback(Core::SmartPtr<Node>(this), dt);
}

void Node::TakeParentWorld()
{
    // Without a parent the matrix stays as last set, which is how a detached node keeps its place.
    if (m_parent)
        m_world = m_parent->m_world;
}

void Node::PropagateBoundsToParent()
{
    if (m_parent && m_propagateBounds)
        m_parent->m_bounds.Merge(m_bounds);
}

} // namespace Engine
