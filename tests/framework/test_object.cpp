// Scene objects on their own: the transform kept in the node, mounting, identifiers, teardown
// and the objects a scene object owns.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FrameworkTestSupport.h"
#include "core/Core_File.h"

using namespace FrameworkTest;
using Plaxen::GameObject;

namespace {

// The point goes in with z = 0, so the z that comes back is the depth stored in the node's matrix.
// Apply reads the matrix as it stands and calls no rebuild, so a test that changed only the depth
// must call UpdateTransform first.
Math::Vector3 Apply(const GameObject& object, float x, float y)
{
    return *object.GetNode()->GetTransformation() * Math::Vector3(x, y, 0.0f);
}

class ObjectTest : public ::testing::Test {
protected:
    // Restarts the numbering before each test, so tests that expect identifiers from 0 do not
    // depend on how many objects earlier tests made.
    void SetUp() override { GameObject::ResetObjectIDs(); }
};

TEST_F(ObjectTest, NodeTransformTurnsAndScalesAboutTheCentreThatSitsAtThePosition)
{
    GameObject object;
    object.SetScale(2.0f, 1.0f);
    object.SetCenter(2.0f, 3.0f);
    object.SetRotationAngle(90.0f);
    object.SetPosition(10.0f, 20.0f);
    // Depth has to be set before the rebuild below, or the matrix would still hold the old one and
    // the z check would fail.
    object.SetZOrder(4.0f);
    object.UpdateTransform();

    // p lands at position + R(S p - centre).
    struct Case {
        float x, y, expectedX, expectedY;
    };
    // Scale comes first, then the centre is subtracted in scaled units, then the turn. (1,3)
    // scales to (2,3), which is the centre, and lands on the position itself. (1,1) gives (2,1) -
    // (2,3) = (0,-2), turned by 90 degrees to (2,0), hence (12,20). (3,3) gives (4,0), turned to
    // (0,4), hence (10,24).
    for (const Case& c : {Case{1.0f, 3.0f, 10.0f, 20.0f}, Case{1.0f, 1.0f, 12.0f, 20.0f},
                          Case{3.0f, 3.0f, 10.0f, 24.0f}}) {
        const Math::Vector3 p = Apply(object, c.x, c.y);
        EXPECT_NEAR(p.x, c.expectedX, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.expectedY, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(p.z, 4.0f, 1e-4f);
    }
}

TEST_F(ObjectTest, DepthAloneWaitsForTheNextTransformRebuild)
{
    GameObject object;
    object.SetZOrder(7.0f);
    // Elements 12 and 14 of the matrix are its x and z translation. The new depth is already
    // stored in the object but not yet in the node.
    EXPECT_FLOAT_EQ((*object.GetNode()->GetTransformation())[14], 0.0f);
    object.UpdateTransform();
    EXPECT_FLOAT_EQ((*object.GetNode()->GetTransformation())[14], 7.0f);

    // With the transform disabled, a position change no longer reaches the node: x translation
    // stays 0 although the object was moved to 5.
    object.SetTransformEnabled(false);
    object.SetPosition(5.0f, 5.0f);
    EXPECT_FLOAT_EQ((*object.GetNode()->GetTransformation())[12], 0.0f);
}

TEST_F(ObjectTest, DirectionAndAngleAgree)
{
    GameObject object;
    // The length of 2 is dropped: the direction reads back as the unit vector (0, 1).
    object.SetDirection(0.0f, 2.0f);
    EXPECT_NEAR(object.GetRotationAngle(), 90.0f, 1e-4f);
    EXPECT_NEAR(object.GetDirectionX(), 0.0f, 1e-5f);
    EXPECT_NEAR(object.GetDirectionY(), 1.0f, 1e-5f);
    // Changing x alone keeps the normalised y of 1, so the angle is that of (-1, 1), 135 degrees.
    // Had y stayed 2, it would be about 116.6.
    object.SetDirectionX(-1.0f); // direction (-1, 1)
    EXPECT_NEAR(object.GetRotationAngle(), 135.0f, 1e-3f);
}

TEST_F(ObjectTest, MountedChainTurnsAboutTheFirstSupportAndFollowsItsMoves)
{
    GameObject support;
    GameObject mounted;
    GameObject mountOfMount;
    mounted.SetPosition(10.0f, 0.0f);
    mountOfMount.SetPosition(20.0f, 0.0f);
    mountOfMount.SetRotationAngle(10.0f);
    // Both objects already have their places and angles when mounted. The turn below is applied on
    // top of these, so mounting must not shift them.
    support.Mount(&mounted);
    mounted.Mount(&mountOfMount);
    support.Mount(&support); // ignored
    EXPECT_EQ(support.GetMountsCount(), 1u);
    EXPECT_EQ(mounted.GetMountSupport(), &support);
    EXPECT_TRUE(mountOfMount.IsMounted());

    // A quarter turn about the support at the origin takes (10,0) to (0,10) and (20,0) to (0,20).
    // Angles add up: 10 + 90 = 100. The second level must be turned once only; a second pass
    // through the chain would give 190.
    support.SetRotationAngle(90.0f);
    EXPECT_NEAR(mounted.GetPositionX(), 0.0f, 1e-4f);
    EXPECT_NEAR(mounted.GetPositionY(), 10.0f, 1e-4f);
    EXPECT_NEAR(mounted.GetRotationAngle(), 90.0f, 1e-4f);
    EXPECT_NEAR(mountOfMount.GetPositionX(), 0.0f, 1e-4f);
    EXPECT_NEAR(mountOfMount.GetPositionY(), 20.0f, 1e-4f);
    EXPECT_NEAR(mountOfMount.GetRotationAngle(), 100.0f, 1e-4f);
    // The mounted objects' nodes were rebuilt with the move.
    EXPECT_NEAR(Apply(mountOfMount, 0.0f, 0.0f).y, 20.0f, 1e-4f);

    // The support moves by (5,-5) and both levels shift by the same amount: (0,10) to (5,5) and
    // (0,20) to (5,15).
    support.SetPosition(5.0f, -5.0f);
    EXPECT_NEAR(mounted.GetPositionX(), 5.0f, 1e-4f);
    EXPECT_NEAR(mounted.GetPositionY(), 5.0f, 1e-4f);
    EXPECT_NEAR(mountOfMount.GetPositionX(), 5.0f, 1e-4f);
    EXPECT_NEAR(mountOfMount.GetPositionY(), 15.0f, 1e-4f);

    // Unmounting leaves the object where it was last carried, and later moves of the former
    // support pass it by.
    support.UnMount(&mounted);
    EXPECT_FALSE(mounted.IsMounted());
    support.SetPosition(100.0f, 100.0f);
    EXPECT_NEAR(mounted.GetPositionX(), 5.0f, 1e-4f);
}

TEST_F(ObjectTest, TeardownOnceCutsMountsAndLaterDestroyDoesNothing)
{
    Log log;
    // Smart pointers keep the three objects alive through the teardown, so their state can still
    // be read afterwards.
    Core::SmartPtr<TracedObject> support(CORE_NEW TracedObject(&log, "support"));
    Core::SmartPtr<TracedObject> middle(CORE_NEW TracedObject(&log, "middle"));
    Core::SmartPtr<TracedObject> top(CORE_NEW TracedObject(&log, "top"));
    support->Mount(middle.Get());
    middle->Mount(top.Get());

    // The middle object is both a mount and a support, so its teardown has to cut links in both
    // directions. The second call must add nothing to the log.
    middle->Teardown();
    middle->Teardown();
    EXPECT_EQ(log, (Log{"middle.Teardown"}));
    EXPECT_TRUE(middle->IsDestroyed());
    EXPECT_EQ(support->GetMountsCount(), 0u);
    EXPECT_FALSE(top->IsMounted());

    // An object already torn down takes no new destroy request, so the flag stays false.
    middle->Destroy();
    EXPECT_FALSE(middle->IsDestroyRequested());
}

TEST_F(ObjectTest, IdentifiersAscendAndRestartCopiesTakeTheNextOne)
{
    {
        GameObject a;
        GameObject b;
        EXPECT_EQ(a.GetID(), 0u);
        EXPECT_EQ(b.GetID(), 1u);
    }
    // The objects of the block above are gone, so 0 and 1 are free again and the restart really
    // begins at 0.
    GameObject::ResetObjectIDs();
    GameObject c;
    EXPECT_EQ(c.GetID(), 0u);
    Core::SmartPtr<Core::Object> copy(c.Clone());
    EXPECT_EQ(static_cast<GameObject*>(copy.Get())->GetID(), 1u);
    // Objects that live on across a restart keep their identifiers to themselves.
    GameObject::ResetObjectIDs();
    // Both c (0) and the copy (1) are still alive here, so the restarted counter passes over their
    // identifiers and hands out 2.
    GameObject d;
    EXPECT_EQ(d.GetID(), 2u);
}

// Objects carrying identifiers a save can choose: making, finding and destroying each costs a
// few looks into the index of carried identifiers, however the identifiers are spread, also
// where a fixed hash would put them all in one place.
TEST_F(ObjectTest, CarriedIdentifiersCostAFewLooksEachWhateverTheirSpread)
{
    constexpr uint32_t count = 2048;
    // Identifiers a multiplicative hash with a fixed key puts within 64 places of each other in
    // every table of up to 2^20 places.
    std::vector<uint32_t> crowded;
    // Keeps an identifier when the 20 bits above the low 32 of its 64-bit product are below 64.
    // About one in 16384 passes, so filling the list takes some 33 million steps; the results
    // still fit in 32 bits.
    for (uint64_t id = 0; crowded.size() < count; ++id)
        if ((((id * 0x9E3779B97F4A7C15ull) >> 32) & ((1u << 20) - 1)) < 64)
            crowded.push_back(static_cast<uint32_t>(id));
    std::vector<uint32_t> run, spaced;
    for (uint32_t i = 0; i < count; ++i) {
        run.push_back(1000 + i);
        spaced.push_back(i * 16);
    }
    struct Case {
        const char* what;
        const std::vector<uint32_t>& ids;
    };
    const Case cases[] = {{"one run", run}, {"every 16th", spaced}, {"crowded by a fixed hash", crowded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter runs on over the whole process, so the cost of a case is the difference from
        // this value.
        const uint64_t before = GameObject::GetIdentifierSlotsVisited();
        {
            // The inner scope destroys the objects before the counter is read again, so their
            // removal is counted too. It also frees the identifiers for the next case: 1008, for
            // one, is in both the run and the spaced list.
            std::vector<Core::SmartPtr<GameObject>> objects;
            for (const uint32_t id : c.ids) {
                GameObject::SetNextObjectID(id);
                objects.emplace_back(CORE_NEW GameObject());
                // Makes sure the chosen identifier was taken as asked. If another had been handed
                // out, the cost of a different spread would be measured.
                ASSERT_EQ(objects.back()->GetID(), id);
            }
        }
        // Allows 65536 looks for 2048 objects. If each new identifier had to pass all earlier
        // ones, making them alone would take about two million.
        EXPECT_LE(GameObject::GetIdentifierSlotsVisited() - before, uint64_t(32) * count);
    }
}

TEST_F(ObjectTest, CopyIsAnIndependentObjectInNoLayer)
{
    Log log;
    Core::SmartPtr<Plaxen::Layer> layer(CORE_NEW Plaxen::Layer());
    Core::SmartPtr<GameObject> held(CORE_NEW GameObject());
    GameObject& source = *held;
    source.SetName("source");
    source.SetPosition(3.0f, 4.0f);
    source.SetRotationAngle(30.0f);
    source.SetScale(2.0f, 2.0f);
    source.SetLifeTime(5.0f);
    source.SetModulationColor(Math::Color(0.5f, 0.25f, 1.0f, 1.0f));
    source.SetOpacity(0.5f);
    source.SetVisible(false);
    GameObject child;
    source.Mount(&child);
    layer->AddGameObject(&source);

    Core::SmartPtr<GameObject> copy(static_cast<GameObject*>(source.Clone()));
    EXPECT_EQ(copy->GetName(), "source");
    EXPECT_EQ(copy->GetPosition(), source.GetPosition());
    EXPECT_EQ(copy->GetRotationAngle(), 30.0f);
    EXPECT_EQ(copy->GetLifeTime(), 5.0f);
    EXPECT_EQ(copy->GetModulationColor(), source.GetModulationColor());
    EXPECT_EQ(copy->GetOpacity(), 0.5f);
    EXPECT_FALSE(copy->GetVisible());
    // From here on come the things a copy must not share with its source: layer, mounts, network
    // identifier and node.
    EXPECT_EQ(copy->GetLayer(), nullptr);
    EXPECT_EQ(copy->GetMountsCount(), 0u);
    EXPECT_FALSE(copy->HasNetworkID());
    EXPECT_NE(copy->GetNode(), source.GetNode());
    // The copy's own node is already built. Its local origin lands on the position, as scale and
    // rotation do not move the origin and no centre was set.
    EXPECT_NEAR(Apply(*copy, 0.0f, 0.0f).x, 3.0f, 1e-4f);
    // The child goes out of scope before the source does, so the link is ended while both still
    // exist.
    source.UnMount(&child);
}

// Counts its destructions, to see who frees a managed object.
class Counted : public Core::Object {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    // Not owned: the counter must outlive every object that points to it.
    int* m_destroyed;
};

TEST_F(ObjectTest, TeardownReleasesManagedObjectsWithoutFreeingOnesHeldElsewhere)
{
    int destroyed = 0;
    Core::SmartPtr<Counted> shared(CORE_NEW Counted(&destroyed));
    GameObject owner;
    // The owner holds the only reference to this object, so its teardown has to free it.
    owner.AddManagedObject(CORE_NEW Counted(&destroyed), "only");
    owner.AddManagedObject(shared.Get(), "shared");
    EXPECT_EQ(owner.GetManagedObjectsCount(), 2u);

    owner.Teardown();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(owner.GetManagedObjectsCount(), 0u);
    // The owner gave back just its own reference; the one held by the smart pointer remains, and
    // dropping that frees the object.
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ObjectTest, SaveAndLoadReproduceTheObjectWithoutScript)
{
    GameObject source;
    source.SetName("saved");
    source.SetPosition(1.0f, 2.0f);
    source.SetCenter(0.5f, 0.25f);
    source.SetRotationAngle(45.0f);
    source.SetScale(3.0f, 4.0f);
    source.SetOpacity(0.75f);
    source.SetModulationColor(Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
    source.SetVisible(false);
    source.SetLifeTime(9.0f);
    source.SetZOrder(-2.0f);

    Core::MemoryFile file;
    file.WriteObject(&source);
    // A second file over the written bytes reads them from the start.
    Core::MemoryFile reader(file.GetData(), file.GetSize());
    Core::SmartPtr<GameObject> loaded(reader.ReadObjectAs<GameObject>());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(reader.HasError());
    // Loading has to use up exactly what was written. Bytes left over would be taken for the start
    // of the next object in a longer save.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded->GetName(), "saved");
    // The identifier comes from the saved data, even while the source is alive and carries the
    // same one.
    EXPECT_EQ(loaded->GetID(), source.GetID());
    EXPECT_EQ(loaded->GetPosition(), source.GetPosition());
    EXPECT_EQ(loaded->GetCenter(), source.GetCenter());
    EXPECT_EQ(loaded->GetRotationAngle(), 45.0f);
    EXPECT_EQ(loaded->GetScaleX(), 3.0f);
    EXPECT_EQ(loaded->GetScaleY(), 4.0f);
    EXPECT_EQ(loaded->GetOpacity(), 0.75f);
    EXPECT_EQ(loaded->GetModulationColor(), source.GetModulationColor());
    EXPECT_FALSE(loaded->GetVisible());
    EXPECT_EQ(loaded->GetLifeTime(), 9.0f);
    EXPECT_EQ(loaded->GetZOrder(), -2.0f);
    EXPECT_EQ(loaded->GetLayer(), nullptr);
}

} // namespace
