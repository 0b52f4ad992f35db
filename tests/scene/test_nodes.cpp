/*
 * Checks the scene tree: how nodes, groups and transformation groups combine matrices, grow
 * bounds, and are found, hidden, copied, saved and released. Groups own their children by counted
 * reference, while a child's parent and an attachment's owner are plain pointers that have to be
 * cleared when the other side goes. An update carries matrices down the tree and bounds up it, so
 * the tests run one before they compare the boxes or combined world matrices of a tree they have
 * built. The scene gets no renderer, as nothing is drawn here.
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "core/Core_File.h"
#include "scene/Engine_Group.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_TransformationGroup.h"

using Core::SmartPtr;
using Engine::Group;
using Engine::Node;
using Engine::TransformationGroup;
using SceneTest::ExpectMatrixNear;
using SceneTest::ExpectNear;

namespace {

SmartPtr<TransformationGroup> Moved(float x, float y, float z)
{
    SmartPtr<TransformationGroup> group(CORE_NEW TransformationGroup());
    group->SetTransformation(Math::Matrix4x4::Translation(x, y, z));
    return group;
}

SmartPtr<Node> Named(const char* name)
{
    SmartPtr<Node> node(CORE_NEW Node());
    node->SetName(name);
    return node;
}

// Counts its updates and remembers its owner.
class Counter : public Core::Object, public Engine::NodeAttachment {
public:
    // Adds up the elapsed time, so the total is the step times the number of updates received.
    void UpdateAttachment(float dt) override { total += dt; }
    Core::Object* Clone() const override { return CORE_NEW Counter(*this); }
    float total = 0.0f;
};

class NodeTest : public ::testing::Test {
protected:
    Engine::SceneGraph scene{nullptr};
};

} // namespace

TEST_F(NodeTest, NestedTransformationGroupsCombineAndLeavesTakeTheGroupsMatrix)
{
    SmartPtr<TransformationGroup> outer = Moved(0, 5, 0);
    SmartPtr<TransformationGroup> inner = Moved(10, 0, 0);
    SmartPtr<Node> leaf(CORE_NEW Node());
    scene.AddChild(outer);
    outer->AddChild(inner);
    inner->AddChild(leaf);

    scene.UpdateScene(0.016f);

    // Outer (0, 5, 0) and inner (10, 0, 0) add up to (10, 5, 0). The plain leaf has no
    // transformation of its own and takes the group's result unchanged.
    ExpectMatrixNear(inner->GetWorldMatrix(), Math::Matrix4x4::Translation(10, 5, 0));
    Math::Matrix4x4 transform;
    inner->GetTransform(transform);
    ExpectMatrixNear(transform, Math::Matrix4x4::Translation(10, 5, 0));
    ExpectMatrixNear(leaf->GetWorldMatrix(), Math::Matrix4x4::Translation(10, 5, 0));
    EXPECT_EQ(leaf->GetParent(), inner.Get());
}

TEST_F(NodeTest, LocalTransformationAppliesBeforeTheParents)
{
    SmartPtr<TransformationGroup> turned(CORE_NEW TransformationGroup());
    // The angle is in degrees. With the matrices multiplied the other way round the translation
    // would stay at (10, 0, 0).
    turned->SetTransformation(Math::Matrix4x4::RotationZ(90));
    SmartPtr<TransformationGroup> moved = Moved(10, 0, 0);
    scene.AddChild(turned);
    turned->AddChild(moved);
    scene.UpdateScene(0);
    // The translation is turned by the parent: (10, 0) ends at (0, 10).
    ExpectNear(SceneTest::Translation(moved->GetWorldMatrix()), {0, 10, 0});
}

TEST_F(NodeTest, TransformationGroupWithoutParentUsesItsLocalTransformation)
{
    SmartPtr<TransformationGroup> free = Moved(3, 4, 5);
    Math::Matrix4x4 transform;
    // Asked before any update: with no parent the combined matrix is the local one. Update then
    // gives the world matrix the same value.
    free->GetTransform(transform);
    ExpectMatrixNear(transform, Math::Matrix4x4::Translation(3, 4, 5));
    free->Update(0);
    ExpectMatrixNear(free->GetWorldMatrix(), Math::Matrix4x4::Translation(3, 4, 5));
}

TEST_F(NodeTest, FindByNameSearchesDepthFirstInListOrder)
{
    SmartPtr<Group> root(CORE_NEW Group());
    root->SetName("target");
    SmartPtr<Group> first(CORE_NEW Group());
    SmartPtr<Node> deep = Named("x");
    SmartPtr<Node> shallow = Named("x");
    root->AddChild(first);
    root->AddChild(shallow);
    first->AddChild(Named("y"));
    first->AddChild(deep);
    root->AddChild(Named("target"));

    EXPECT_EQ(root->FindByName("target").Get(), root.Get());
    // The first child's subtree is searched to the bottom before the next child, so the deeper x
    // is found first.
    EXPECT_EQ(root->FindByName("x").Get(), deep.Get());
    EXPECT_FALSE(root->FindByName("missing"));
}

TEST_F(NodeTest, VisibilityIsPerNodeUnlessRecursive)
{
    SmartPtr<Group> group(CORE_NEW Group());
    SmartPtr<Group> middle(CORE_NEW Group());
    SmartPtr<Node> leaf(CORE_NEW Node());
    group->AddChild(middle);
    middle->AddChild(leaf);

    // The second argument carries the flag to all descendants. Without it the children's own flags
    // stay set, as GetVisible does not look at the parents.
    group->SetVisible(false, false);
    EXPECT_FALSE(group->GetVisible());
    EXPECT_TRUE(middle->GetVisible());
    EXPECT_TRUE(leaf->GetVisible());

    group->SetVisible(false, true);
    EXPECT_FALSE(middle->GetVisible());
    EXPECT_FALSE(leaf->GetVisible());

    group->SetShowBounds(true, true);
    EXPECT_TRUE(leaf->GetShowBounds());
}

TEST_F(NodeTest, GroupBoundsGrowByPropagatingChildrenOnly)
{
    // Three moved groups, each with the default 10-unit cube; the one at z 100 does not propagate.
    SmartPtr<TransformationGroup> parent = Moved(0, 0, 0);
    SmartPtr<TransformationGroup> right = Moved(50, 0, 0);
    SmartPtr<TransformationGroup> far = Moved(0, 0, 100);
    far->SetPropagateBounds(false);
    scene.AddChild(parent);
    parent->AddChild(right);
    parent->AddChild(far);

    scene.UpdateScene(0);

    // Corner 0 is the upper end on every axis and corner 6 the lower. The parent's own cube covers
    // x -5..5 and the one at 50 covers 45..55, giving -5..55 with centre 25; the far one would
    // have pushed z up to 105.
    const Math::BoundingBox& box = parent->GetBoundingVolume().GetWorldBox();
    ExpectNear(box.corners[6], {-5, -5, -5});
    ExpectNear(box.corners[0], {55, 5, 5});
    ExpectNear(box.center, {25, 0, 0});
    // The root's box holds everything that propagated, and at least its own cube.
    const Math::BoundingBox& root = scene.GetBoundingVolume().GetWorldBox();
    ExpectNear(root.corners[0], {55, 5, 5});
    ExpectNear(root.corners[6], {-5, -5, -5});
}

TEST_F(NodeTest, ChildlessGroupKeepsItsCubeMovedByItsMatrix)
{
    SmartPtr<TransformationGroup> group = Moved(100, 0, -3);
    scene.AddChild(group);
    scene.UpdateScene(0);
    const Math::BoundingBox& box = group->GetBoundingVolume().GetWorldBox();
    ExpectNear(box.corners[0], {105, 5, 2});
    ExpectNear(box.corners[6], {95, -5, -8});
}

TEST_F(NodeTest, ANodeAddedTwiceIsUpdatedTwice)
{
    SmartPtr<Group> group(CORE_NEW Group());
    SmartPtr<Node> leaf(CORE_NEW Node());
    SmartPtr<Counter> counter(CORE_NEW Counter());
    leaf->Attach(counter);
    scene.AddChild(group);
    group->AddChild(leaf);
    // Children are a list, not a set: the leaf gets two entries, so a step of 0.5 reaches its
    // counter twice, making 1.0.
    group->AddChild(leaf);
    EXPECT_EQ(group->GetChildCount(), 2u);
    scene.UpdateScene(0.5f);
    EXPECT_FLOAT_EQ(counter->total, 1.0f);

    // Only one entry goes. The parent pointer must survive, because the group still lists the
    // leaf.
    group->RemoveChild(leaf.Get());
    EXPECT_EQ(group->GetChildCount(), 1u);
    EXPECT_EQ(leaf->GetParent(), group.Get());
}

TEST_F(NodeTest, AttachmentsAreAttachedOnceAndLetGoWithTheNode)
{
    SmartPtr<Counter> counter(CORE_NEW Counter());
    {
        SmartPtr<Node> node(CORE_NEW Node());
        node->Attach(counter);
        node->Attach(counter);
        EXPECT_EQ(node->GetAttachmentCount(), 1u);
        EXPECT_EQ(counter->owner, node.Get());
        // Objects that are no attachments are not kept.
        node->Attach(SmartPtr<Core::Object>(CORE_NEW Core::Object()));
        EXPECT_EQ(node->GetAttachmentCount(), 1u);

        SmartPtr<Node> copy(static_cast<Node*>(node->Clone()));
        EXPECT_EQ(copy->GetAttachmentCount(), 1u);
        EXPECT_EQ(counter->owner, node.Get());
    }
    // The owner is a plain pointer and would dangle if it were not cleared when the node is
    // destroyed. The count of 1 shows that neither the node nor its copy left a reference behind.
    EXPECT_EQ(counter->owner, nullptr);
    EXPECT_EQ(counter->GetRefCount(), 1);
}

namespace {

// Globals, because the callback is a plain function pointer and cannot carry data of its own. The
// node is kept without a reference, for comparison only.
int g_callbackCalls = 0;
Node* g_callbackNode = nullptr;

void CountingCallback(const SmartPtr<Node>& node, float)
{
    ++g_callbackCalls;
    g_callbackNode = node.Get();
}

} // namespace

TEST_F(NodeTest, UpdateCallbackRunsFirstAndIsSharedByCopies)
{
    g_callbackCalls = 0;
    SmartPtr<TransformationGroup> group(CORE_NEW TransformationGroup());
    group->SetUpdateCallback(&CountingCallback);
    SmartPtr<TransformationGroup> copy(static_cast<TransformationGroup*>(group->Clone()));
    scene.AddChild(group);
    scene.AddChild(copy);
    scene.UpdateScene(0);
    EXPECT_EQ(g_callbackCalls, 2);
    // Children update in list order, so the copy, added second, is the last one seen.
    EXPECT_EQ(g_callbackNode, copy.Get());
    // The test's own reference and the scene's list entry: the callback's argument has left
    // nothing behind.
    EXPECT_EQ(group->GetRefCount(), 2);
}

TEST_F(NodeTest, CloneCopiesTheTreeWithOwnBoundsAndChildrenPointingAtTheCopy)
{
    SmartPtr<TransformationGroup> group = Moved(1, 2, 3);
    group->SetName("g");
    SmartPtr<Node> leaf = Named("leaf");
    leaf->SetHUDObject(true);
    group->AddChild(leaf);
    scene.AddChild(group);
    scene.UpdateScene(0);

    SmartPtr<TransformationGroup> copy(static_cast<TransformationGroup*>(group->Clone()));
    EXPECT_EQ(copy->GetName(), "g");
    EXPECT_EQ(copy->GetParent(), &scene); // points at a parent that does not list it
    EXPECT_EQ(scene.GetChildCount(), 1u);
    ExpectMatrixNear(*copy->GetTransformation(), Math::Matrix4x4::Translation(1, 2, 3));
    ASSERT_EQ(copy->GetChildCount(), 1u);
    SmartPtr<Node> leafCopy = copy->GetChild(0);
    EXPECT_NE(leafCopy.Get(), leaf.Get());
    // The children are copied too, and have to be pointed at the new group; a parent pointer
    // copied as it is would still name the original.
    EXPECT_EQ(leafCopy->GetParent(), copy.Get());
    EXPECT_TRUE(leafCopy->IsHUDObject());
    EXPECT_NE(copy->GetBoundingVolume().GetMesh().Get(), group->GetBoundingVolume().GetMesh().Get());
}

TEST_F(NodeTest, SavedGroupComesBackWithChildrenInOrderAndParentsSet)
{
    SmartPtr<TransformationGroup> group = Moved(7, 8, 9);
    group->SetName("layer");
    SmartPtr<TransformationGroup> a = Moved(1, 0, 0);
    a->SetName("a");
    a->SetVisible(false, false);
    SmartPtr<Node> b = Named("b");
    b->SetHUDObject(true);
    b->SetShowBounds(true, false);
    group->AddChild(a);
    group->AddChild(b);
    scene.AddChild(group);
    // The update sets the world matrices, which are expected back after loading without another
    // update.
    scene.UpdateScene(0);

    Core::MemoryFile file;
    file.WriteObject(group.Get());
    Core::MemoryFile reader(file.GetData(), file.GetSize());
    SmartPtr<TransformationGroup> loaded(reader.ReadObjectAs<TransformationGroup>());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(reader.HasError());
    // Nothing left over means that loading consumed exactly the bytes that saving wrote.
    EXPECT_EQ(reader.GetRemaining(), 0u);

    EXPECT_EQ(loaded->GetName(), "layer");
    // Saved below the root: the root stores nothing of itself, so the copy comes back free.
    EXPECT_EQ(loaded->GetParent(), nullptr);
    ExpectMatrixNear(*loaded->GetTransformation(), Math::Matrix4x4::Translation(7, 8, 9));
    ExpectMatrixNear(loaded->GetWorldMatrix(), Math::Matrix4x4::Translation(7, 8, 9));
    ASSERT_EQ(loaded->GetChildCount(), 2u);
    SmartPtr<Node> la = loaded->GetChild(0);
    SmartPtr<Node> lb = loaded->GetChild(1);
    EXPECT_STREQ(la->GetClassName(), "Engine::TransformationGroup");
    EXPECT_STREQ(lb->GetClassName(), "Engine::Node");
    EXPECT_EQ(la->GetName(), "a");
    EXPECT_EQ(lb->GetName(), "b");
    EXPECT_FALSE(la->GetVisible());
    EXPECT_TRUE(lb->IsHUDObject());
    EXPECT_TRUE(lb->GetShowBounds());
    ExpectMatrixNear(la->GetWorldMatrix(), Math::Matrix4x4::Translation(8, 8, 9));
    EXPECT_EQ(la->GetParent(), loaded.Get());
    EXPECT_EQ(lb->GetParent(), loaded.Get());
}

TEST_F(NodeTest, NodeStreamLayout)
{
    SmartPtr<Node> node = Named("ab");
    Core::MemoryFile file;
    node->Save(file);
    // Matrix, null parent reference, five flag bytes, u32 length and the name.
    ASSERT_EQ(file.GetSize(), 64u + 1u + 5u + 4u + 2u);
    const unsigned char* bytes = file.GetData();
    // Offsets: 16 floats fill 0..63, the parent reference is byte 64, the flags 65..69, the length
    // 70..73, and the name starts at 74.
    EXPECT_EQ(bytes[64], 0);
    const unsigned char flags[5] = {1, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bytes[65 + i], flags[i]) << "flag " << i;
    // The low byte of the length comes first, otherwise this byte would be 0.
    EXPECT_EQ(bytes[70], 2);
    EXPECT_EQ(bytes[74], 'a');
}

TEST_F(NodeTest, ClassesAreRegisteredByName)
{
    for (const char* name : {"Engine::Node", "Engine::Group", "Engine::TransformationGroup"}) {
        SmartPtr<Core::Object> object(Core::ClassFactory::CreateObject(name));
        ASSERT_TRUE(object) << name;
        EXPECT_STREQ(object->GetClassName(), name);
    }
    EXPECT_EQ(Node().GetNodeType(), 0);
    EXPECT_EQ(Group().GetNodeType(), 3);
    EXPECT_EQ(TransformationGroup().GetNodeType(), 4);
    // The scene graph has a node type of its own but goes by the class name of Group.
    EXPECT_EQ(scene.GetNodeType(), 5);
    EXPECT_STREQ(scene.GetClassName(), "Engine::Group");
}

TEST_F(NodeTest, RemoveAllChildrenReleasesThem)
{
    SmartPtr<Group> group(CORE_NEW Group());
    SmartPtr<Node> leaf(CORE_NEW Node());
    group->AddChild(leaf);
    // One reference is the local, the other the group's list entry.
    EXPECT_EQ(leaf->GetRefCount(), 2);
    group->RemoveAllChildren();
    EXPECT_EQ(group->GetChildCount(), 0u);
    EXPECT_EQ(leaf->GetRefCount(), 1);
}

TEST_F(NodeTest, ChildrenOutlivingTheirGroupNoLongerPointAtIt)
{
    SmartPtr<Node> leaf(CORE_NEW Node());
    {
        SmartPtr<Group> group(CORE_NEW Group());
        group->AddChild(leaf);
    }
    // The local keeps the leaf alive past its group, so a parent pointer left in place would point
    // at a destroyed object.
    EXPECT_EQ(leaf->GetParent(), nullptr);
}
