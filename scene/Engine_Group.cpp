/*
 * Holds shared references to child nodes in order and passes calls down the tree. In an update the
 * group settles its own matrix and bounds, then runs the children, then hands its bounds to its
 * parent. Children point back at the group through a plain parent pointer, which adding, copying
 * and destruction maintain but removal does not.
 */
#include "scene/Engine_Group.h"

#include "core/Core_File.h"

namespace Engine {

CORE_REGISTER_CLASS(Group)

Group::Group(const Group& other) : Node(other)
{
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children) {
        Core::SmartPtr<Node> copy(static_cast<Node*>(child->Clone()));
        copy->SetParent(this);
        m_children.push_back(copy);
    }
}

Group::~Group()
{
    // Children that outlive the group must not point at it.
    for (const auto& child : m_children) {
        // A child may since have been added to another group, which repoints it without removing
        // it from this list; that newer parent must be kept.
        if (child->GetParent() == this)
            child->SetParent(nullptr);
    }
}

Core::Object* Group::Clone() const { return CORE_NEW Group(*this); }

void Group::Save(Core::File& file)
{
    Node::Save(file);
    // Load reads this count right after the node's own data, so the order of writing must stay the
    // same.
    file << static_cast<uint32_t>(m_children.size());
    for (const auto& child : m_children)
        file.WriteObject(child.Get());
}

void Group::Load(Core::File& file)
{
    Node::Load(file);
    uint32_t count = file.ReadLength();
    // The error check ends the loop early when a damaged stream gives a huge count. Objects that
    // cannot be read as nodes are skipped, so the list may end up shorter than the count.
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        // Each child's own Load has set its parent.
        if (Node* child = file.ReadObjectAs<Node>())
            m_children.emplace_back(child);
    }
}

void Group::SetSceneGraph(SceneGraph* sceneGraph)
{
    for (const auto& child : m_children)
        child->SetSceneGraph(sceneGraph);
}

// Depth first, the group before its children: with duplicate names, a match deep below the first
// child wins over the second child itself.
Core::SmartPtr<Node> Group::FindByName(const Core::String& name)
{
    if (name == m_name)
        return Core::SmartPtr<Node>(this);
    for (const auto& child : m_children) {
        if (Core::SmartPtr<Node> found = child->FindByName(name))
            return found;
    }
    return nullptr;
}

void Group::PropagateHook()
{
    for (const auto& child : m_children)
        child->PropagateHook();
}

void Group::Update(float dt)
{
    CallUpdateCallback(dt);
    UpdateAttachments(dt);
    TakeParentWorld();
    // Must come before UpdateChildren: it rebuilds the world box from the local one, which would
    // wipe out bounds the children have passed up.
    TransformBounds();
    UpdateChildren(dt);
    PropagateBoundsToParent();
}

// The frustum is ignored, so no child is culled here.
void Group::Draw(const Math::Frustum*) { RenderTree(); }

void Group::Render() {}

void Group::RenderTree()
{
    Render();
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->RenderTree();
}

void Group::SetVisibleTree(bool visible)
{
    Node::SetVisibleTree(visible);
    for (const auto& child : m_children)
        child->SetVisibleTree(visible);
}

void Group::SetShowBoundsTree(bool show)
{
    Node::SetShowBoundsTree(show);
    for (const auto& child : m_children)
        child->SetShowBoundsTree(show);
}

void Group::AddChild(Core::SmartPtr<Node> child)
{
    if (!child)
        return;
    child->SetParent(this);
    m_children.push_back(child);
    // Called last, so the hook finds the child with its parent set and already listed.
    child->OnAttach();
}

void Group::RemoveChild(Node* child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->Get() == child) {
            // The entry may hold the last reference, so a caller that still needs the node must
            // keep its own.
            m_children.erase(it);
            return;
        }
    }
}

void Group::RemoveChildren(const std::unordered_set<const Node*>& children)
{
    if (children.empty())
        return;
    // Striking nodes off a working copy removes just the first entry of each: the list A, B, A
    // with the set {A} becomes B, A.
    std::unordered_set<const Node*> left = children;
    std::erase_if(m_children, [&left](const Core::SmartPtr<Node>& child) { return left.erase(child.Get()) != 0; });
}

void Group::RemoveAllChildren()
{
    // All hooks run before the list is emptied, while it still keeps every child alive.
    for (const auto& child : m_children)
        child->OnDetach();
    m_children.clear();
}

void Group::UpdateChildren(float dt)
{
    // An index checked against the current size stays valid when an update appends children, which
    // a range loop's iterators would not; the new ones are updated in the same pass.
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Update(dt);
}

void Group::TransformBounds() { m_bounds.Transform(m_world); }

} // namespace Engine
