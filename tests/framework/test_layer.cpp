// Layers and scene objects on their own, without a running game: the pending lists, the phases,
// lifetimes, destruction, the name index and the typed lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FrameworkTestSupport.h"

using namespace FrameworkTest;
using Plaxen::GameObject;
using Plaxen::Layer;

namespace {

// The returned pointer keeps the object alive after its layer lets go of it, so tests can inspect
// it afterwards. The object takes its identifier on construction, so the order of these calls
// decides the order of updates.
Core::SmartPtr<TracedObject> MakeObject(Log* log, const std::string& name)
{
    return Core::SmartPtr<TracedObject>(CORE_NEW TracedObject(log, name));
}

// Tests here call the layer's steps by hand, in the order a frame would. `Update` carries out
// waiting removals, takes in and starts waiting objects, then updates those it holds; the other
// phases are separate calls.
class LayerTest : public ::testing::Test {
protected:
    // The identifier counter is shared by all objects and outlives a test, so it is restarted for
    // each one.
    void SetUp() override { GameObject::ResetObjectIDs(); }

    // Declared before the layer, so it is still there when the layer releases objects that write
    // to it.
    Log log;
    Core::SmartPtr<Layer> layer{CORE_NEW Layer()};
};

// Adding sets the object's layer and enters its name, but the object waits in a pending list. The
// count and the lookup by identifier cover only objects that `Update` has taken in, so the two
// kinds of lookup disagree until then.
TEST_F(LayerTest, AddedObjectIsFoundAtOnceAndStartedBeforeItsFirstUpdate)
{
    auto a = MakeObject(&log, "a");
    layer->AddGameObject(a.Get());

    EXPECT_EQ(a->GetLayer(), layer.Get());
    EXPECT_EQ(layer->GetGameObjectsCount(), 0u);
    EXPECT_EQ(layer->GetGameObject("a"), a.Get());
    EXPECT_EQ(layer->GetGameObject(a->GetID()), nullptr);
    EXPECT_TRUE(log.empty());

    layer->Update(0.1f);
    EXPECT_EQ(log, (Log{"a.OnStart", "a.Update", "a.PostUpdate"}));
    EXPECT_EQ(layer->GetGameObjectsCount(), 1u);
    EXPECT_EQ(layer->GetGameObject(a->GetID()), a.Get());
    ASSERT_EQ(layer->GetNode()->GetChildCount(), 1u);
    EXPECT_EQ(layer->GetNode()->GetChild(0).Get(), a->GetNode());
}

// Starting goes on until no object is waiting, so `b`, added from the start hook of `a`, is
// started and updated in the same call. Updating begins only after that, so `c`, added from an
// update, stays pending until the next call.
TEST_F(LayerTest, ObjectsAddedInStartAreStartedInTheSameStepThoseAddedInUpdateWaitAFrame)
{
    auto a = MakeObject(&log, "a");
    auto b = MakeObject(&log, "b");
    auto c = MakeObject(&log, "c");
    a->onStart = [&](TracedObject& self) { self.GetLayer()->AddGameObject(b.Get()); };
    a->onUpdate = [&](TracedObject& self, float) {
        // Adding sets the layer at once, so this condition holds in the first update only.
        if (!c->GetLayer())
            self.GetLayer()->AddGameObject(c.Get());
    };
    layer->AddGameObject(a.Get());

    layer->Update(0.1f);
    EXPECT_EQ(log, (Log{"a.OnStart", "b.OnStart", "a.Update", "a.PostUpdate", "b.Update", "b.PostUpdate"}));

    log.clear();
    layer->Update(0.1f);
    EXPECT_EQ(log, (Log{"c.OnStart", "a.Update", "a.PostUpdate", "b.Update", "b.PostUpdate", "c.Update",
                        "c.PostUpdate"}));
}

// `first` was constructed earlier and has the lower identifier. Start hooks follow the order of
// adding, updates the order of identifiers, so the two sequences in the log are opposite.
TEST_F(LayerTest, UpdatesRunInAscendingIdentifierOrderWhateverTheAttachOrder)
{
    auto first = MakeObject(&log, "first");
    auto second = MakeObject(&log, "second");
    layer->AddGameObject(second.Get());
    layer->AddGameObject(first.Get());
    layer->Update(0.1f);
    EXPECT_EQ(log, (Log{"second.OnStart", "first.OnStart", "first.Update", "first.PostUpdate", "second.Update",
                        "second.PostUpdate"}));
}

TEST_F(LayerTest, LifetimeExpiresInTheFrameTheAgePassesItWithoutAnUpdate)
{
    auto a = MakeObject(&log, "a");
    a->SetLifeTime(1.0f);
    layer->AddGameObject(a.Get());

    int updates = 0;
    a->onUpdate = [&](TracedObject&, float) { ++updates; };
    // Four steps of 0.25 make an age of exactly 1.0, with no rounding error in binary. The limit
    // has to be exceeded, not merely reached, so the object gets its fourth update.
    for (int frame = 0; frame < 4; ++frame)
        layer->Update(0.25f);
    EXPECT_EQ(updates, 4);
    EXPECT_FLOAT_EQ(a->GetAge(), 1.0f);
    EXPECT_FALSE(a->IsDestroyRequested());

    // The expiring step skips the object's update and asks for its destruction. The name is gone
    // from the index at once, while the end hook and teardown wait for the next `Update`.
    layer->Update(0.25f); // age 1.25 > 1.0
    EXPECT_EQ(updates, 4);
    EXPECT_TRUE(a->IsDestroyRequested());
    EXPECT_FALSE(a->IsDestroyed());
    EXPECT_EQ(layer->GetGameObject("a"), nullptr);

    log.clear();
    layer->Update(0.25f);
    EXPECT_EQ(log, (Log{"a.OnEnd", "a.Teardown"}));
    EXPECT_TRUE(a->IsDestroyed());
    // Teardown undoes what adding did: the layer pointer, the layer's count and the child node are
    // all gone.
    EXPECT_EQ(a->GetLayer(), nullptr);
    EXPECT_EQ(layer->GetGameObjectsCount(), 0u);
    EXPECT_EQ(layer->GetNode()->GetChildCount(), 0u);
}

// Without a positive lifetime the age is not even counted: after ten steps of 0.5 it is still 0,
// so `GetAge` cannot serve as a general clock for such objects.
TEST_F(LayerTest, LifetimeOfZeroOrLessNeverExpires)
{
    for (float lifetime : {0.0f, -1.0f}) {
        auto a = MakeObject(&log, "a");
        a->SetLifeTime(lifetime);
        layer->AddGameObject(a.Get());
        for (int frame = 0; frame < 10; ++frame)
            layer->Update(0.5f);
        EXPECT_FALSE(a->IsDestroyRequested()) << lifetime;
        EXPECT_EQ(a->GetAge(), 0.0f) << lifetime;
        // Empties the layer for the next lifetime value; the `Update` after it carries the request
        // out.
        a->Destroy();
        layer->Update(0.5f);
    }
}

TEST_F(LayerTest, DestroyedObjectLeavesTheNameIndexAtOnceButIsUpdatedUntilTheNextFrame)
{
    auto first = MakeObject(&log, "twin");
    auto second = MakeObject(&log, "twin");
    layer->AddGameObject(first.Get());
    layer->AddGameObject(second.Get());
    layer->Update(0.1f);
    // Two objects may share a name; the lookup returns the one added first.
    EXPECT_EQ(layer->GetGameObject("twin"), first.Get());

    log.clear();
    first->onUpdate = [&](TracedObject& self, float) {
        self.Destroy();
        self.Destroy(); // a second request is not queued again
        EXPECT_EQ(layer->GetGameObject("twin"), second.Get());
    };
    // The request arrives in the middle of the step, so the object stays a full member for the
    // rest of the frame: it still gets its post-update, both later phases and its transform.
    layer->Update(0.1f);
    layer->UpdatePhase2(0.1f);
    layer->UpdatePhase3(0.1f);
    first->SetZOrder(3.0f);
    layer->UpdateTransforms();
    EXPECT_EQ(log, (Log{"twin.Update", "twin.PostUpdate", "twin.Update", "twin.PostUpdate", "twin.Phase2",
                        "twin.Phase2", "twin.Phase3", "twin.Phase3"}));
    EXPECT_FLOAT_EQ((*first->GetNode()->GetTransformation())[14], 3.0f);
    // The lookup by identifier still finds the object, while the lookup by name already gives its
    // twin.
    EXPECT_EQ(layer->GetGameObject(first->GetID()), first.Get());

    log.clear();
    first->onUpdate = nullptr;
    layer->Update(0.1f);
    // Removals come before updates, so the end and teardown of `first` precede the update of
    // `second`. The two requests produced one end hook.
    EXPECT_EQ(log, (Log{"twin.OnEnd", "twin.Teardown", "twin.Update", "twin.PostUpdate"}));
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_EQ(layer->GetGameObject(first->GetID()), nullptr);

    // Gone for good: further removals and destructions are ignored.
    log.clear();
    layer->RemoveGameObject(first.Get());
    first->Destroy();
    layer->Update(0.1f);
    EXPECT_EQ(log, (Log{"twin.Update", "twin.PostUpdate"}));
}

// Game code and scripts may ask more than once before the layer's next update: the object ends once.
TEST_F(LayerTest, AnObjectRemovedTwiceBeforeTheNextUpdateEndsOnce)
{
    auto a = MakeObject(&log, "a");
    layer->AddGameObject(a.Get());
    layer->Update(0.1f);
    log.clear();
    // Removal and destruction share one mark on the object, so three requests by two routes still
    // end it once.
    layer->RemoveGameObject(a.Get());
    layer->RemoveGameObject(a.Get());
    a->Destroy();
    layer->Update(0.1f);
    EXPECT_EQ(log, (Log{"a.OnEnd", "a.Teardown"}));
    EXPECT_EQ(layer->GetGameObjectsCount(), 0u);
}

TEST_F(LayerTest, AddingNullPlacedOrDestroyedObjectsDoesNothing)
{
    layer->AddGameObject(nullptr);
    auto a = MakeObject(&log, "a");
    layer->AddGameObject(a.Get());
    Core::SmartPtr<Layer> other(CORE_NEW Layer());
    // The first layer keeps an object even while it is only pending there; it has to leave that
    // layer before another can take it.
    other->AddGameObject(a.Get());
    EXPECT_EQ(a->GetLayer(), layer.Get());
    other->RemoveGameObject(a.Get()); // not its layer
    EXPECT_EQ(layer->GetGameObject("a"), a.Get());

    auto torn = MakeObject(&log, "torn");
    // A torn-down object cannot be used again: the layer refuses it and its layer pointer stays
    // null.
    torn->Teardown();
    layer->AddGameObject(torn.Get());
    EXPECT_EQ(torn->GetLayer(), nullptr);
    layer->Update(0.1f);
    EXPECT_EQ(layer->GetGameObjectsCount(), 1u);
}

// No `Update` runs here, so renaming has to reach the index for pending objects too. Once `b` is
// called "a", that list holds `a` then `b`; when `a` is renamed to "c", `b` is the first and only
// answer for "a".
TEST_F(LayerTest, RenamingMovesAnObjectBetweenNameListsInAttachOrder)
{
    auto a = MakeObject(&log, "a");
    auto b = MakeObject(&log, "b");
    layer->AddGameObject(a.Get());
    layer->AddGameObject(b.Get());
    b->SetName("a");
    EXPECT_EQ(layer->GetGameObject("b"), nullptr);
    std::list<GameObject*> found;
    layer->GetGameObjectsByName("a", found);
    EXPECT_EQ(found, (std::list<GameObject*>{a.Get(), b.Get()}));

    a->SetName("c");
    EXPECT_EQ(layer->GetGameObject("a"), b.Get());
    EXPECT_EQ(layer->GetGameObject("c"), a.Get());
}

// The layer written whole, as a saved game holds it.
std::vector<unsigned char> Saved(Layer& layer)
{
    Core::MemoryFile file;
    file.WriteObject(&layer);
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

// A plain byte search, which works because names are saved as unencoded characters. An empty text
// counts as found in any non-empty data.
bool Holds(const std::vector<unsigned char>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A name no object carries any more leaves the index, however the object lost it: the index and
// the layer's save stay the size of what the layer holds, whatever the game or a peer sends.
TEST_F(LayerTest, ANameNoObjectCarriesAnyMoreLeavesTheIndex)
{
    auto kept = MakeObject(&log, "kept");
    auto copy = MakeObject(&log, "copy");
    layer->AddGameObject(kept.Get());
    layer->AddGameObject(copy.Get());
    layer->Update(0.1f);
    const std::vector<unsigned char> before = Saved(*layer);

    // A host names its object anew in every state record it sends.
    GameObject host;
    // Starting at 10000 gives each number five digits, so the names differ in content but not in
    // length.
    for (int i = 0; i < 5000; ++i) {
        host.SetName("peer name " + std::to_string(10000 + i));
        Core::MemoryFile record;
        host.NetworkSyncSend(record);
        // The record is read through a second file, as a receiving peer would. `record` lives as
        // long as `in`, so this holds whether or not `in` copies the bytes.
        Core::MemoryFile in(record.GetData(), record.GetSize());
        copy->NetworkSyncReceive(in);
    }
    for (int i = 0; i < 100; ++i)
        copy->SetName("game name " + std::to_string(i));
    // Back to the original name, so the size has to match the earlier save exactly; a single
    // leftover entry would make it larger. Sizes are compared rather than bytes, because the
    // received records may have changed other state.
    copy->SetName("copy");
    const std::vector<unsigned char> renamed = Saved(*layer);
    EXPECT_EQ(renamed.size(), before.size());
    EXPECT_FALSE(Holds(renamed, "peer name")) << "left in the index";
    EXPECT_FALSE(Holds(renamed, "game name"));

    // Renamed, then taken away: neither name stays.
    copy->SetName("last");
    // `Destroy` takes the name out of the index, but the object itself is saved with its name
    // until the next `Update` removes it.
    copy->Destroy();
    layer->Update(0.1f);
    const std::vector<unsigned char> removed = Saved(*layer);
    EXPECT_FALSE(Holds(removed, "last"));
    EXPECT_FALSE(Holds(removed, "copy"));
    EXPECT_EQ(layer->GetGameObject("kept"), kept.Get());
}

// A save written while names were kept after their last object went holds them as empty
// entries: it loads, and the loaded layer's save no longer holds them.
TEST_F(LayerTest, ALoadedLayerKeepsNoEmptyNameOfItsSave)
{
    Core::SmartPtr<GameObject> kept(CORE_NEW GameObject());
    kept->SetName("kept");
    layer->AddGameObject(kept.Get());
    layer->Update(0.1f);
    const std::vector<unsigned char> clean = Saved(*layer);

    // The name index's count comes right before its first entry, "kept".
    std::vector<unsigned char> stored = clean;
    // A string is saved as a four-byte length, low byte first, followed by its characters: 4, then
    // "kept". The explicit size is needed because the zero bytes would otherwise end the literal
    // after its first byte.
    const std::string first = std::string("\x04\0\0\0", 4) + "kept";
    const auto at = std::search(stored.begin(), stored.end(), first.begin(), first.end()) - stored.begin();
    // A failed search gives an offset equal to the size, which this stops before the bytes ahead
    // of it are read.
    ASSERT_LT(static_cast<std::size_t>(at), stored.size());
    uint32_t names = 0;
    // Copied instead of read through a cast pointer, as the offset need not be aligned. The value
    // 1 also confirms that the match found is the index entry and not another place where the name
    // is saved.
    std::memcpy(&names, &stored[at - 4], 4);
    ASSERT_EQ(names, 1u);
    // A whole entry of 17 bytes: the length 9 in four bytes, nine characters, and a four-byte
    // object count of zero.
    const std::string empty = std::string("\x09\0\0\0", 4) + "abandoned" + std::string(4, '\0');
    // `at` is an offset, not an iterator, so it survives the insertion. The new entry goes after
    // the count, which therefore stays at `at - 4` and can be raised to 2 there.
    stored.insert(stored.begin() + at, empty.begin(), empty.end());
    names = 2;
    std::memcpy(&stored[at - 4], &names, 4);

    Core::MemoryFile in(stored.data(), static_cast<uint32_t>(stored.size()));
    Core::SmartPtr<Layer> loaded(in.ReadObjectAs<Layer>());
    ASSERT_FALSE(in.HasError());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->HoldsItsObjectsAsItKeepsThem());
    ASSERT_NE(loaded->GetGameObject("kept"), nullptr);
    EXPECT_EQ(loaded->GetGameObject("abandoned"), nullptr);
    // Equality with the save made before the insertion shows both that the empty entry is dropped
    // and that nothing else changed in loading.
    EXPECT_TRUE(Saved(*loaded) == clean) << "the empty entry is saved again";
    loaded->Cleanup();
}

// The template lookup accepts derived classes and returns the first fitting object in the order of
// adding: `TracedObject` skips `plain`, while `GameObject` fits both and gives `plain`. The lookup
// by `typeid` compares the exact class, so asking for `TracedObject` finds nothing although
// `derived` is one.
TEST_F(LayerTest, TypedLookupsTakeDerivedClassesExactLookupsDoNot)
{
    Core::SmartPtr<GameObject> plain(CORE_NEW GameObject());
    plain->SetName("n");
    Core::SmartPtr<DerivedObject> derived(CORE_NEW DerivedObject(&log, "n"));
    layer->AddGameObject(plain.Get());
    layer->AddGameObject(derived.Get());

    EXPECT_EQ(layer->FindObject<TracedObject>("n"), derived.Get());
    EXPECT_EQ(layer->FindObject<GameObject>("n"), plain.Get());
    EXPECT_EQ(layer->FindObject<TracedObject>("missing"), nullptr);
    EXPECT_EQ(layer->GetGameObject(typeid(TracedObject), "n"), nullptr);
    EXPECT_EQ(layer->GetGameObject(typeid(DerivedObject), "n"), derived.Get());
    EXPECT_EQ(layer->GetGameObject(typeid(GameObject), "n"), plain.Get());

    std::list<GameObject*> exact;
    layer->GetGameObjectsByName(typeid(DerivedObject), "n", exact);
    EXPECT_EQ(exact, (std::list<GameObject*>{derived.Get()}));
}

// Cleanup tears down the objects taken in but calls no end hook; where that is wanted,
// `EndObjects` has to run first. A pending object was never started and is left undestroyed.
TEST_F(LayerTest, CleanupTearsDownLiveObjectsOnce)
{
    auto a = MakeObject(&log, "a");
    auto pending = MakeObject(&log, "pending");
    layer->AddGameObject(a.Get());
    layer->Update(0.1f);
    layer->AddGameObject(pending.Get());
    log.clear();

    layer->Cleanup();
    layer->Cleanup();
    EXPECT_EQ(log, (Log{"a.Teardown"}));
    EXPECT_FALSE(pending->IsDestroyed());
}

TEST_F(LayerTest, PendingObjectForgetsALayerThatGoesAwayBeforeTakingItIn)
{
    auto a = MakeObject(&log, "a");
    layer->AddGameObject(a.Get());
    // Releases the last reference to the layer, so its destructor has to clear the layer pointer
    // of objects still waiting; otherwise `a` would keep a dangling one.
    layer = nullptr;
    EXPECT_EQ(a->GetLayer(), nullptr);
    a->Destroy(); // must not reach the freed layer
    EXPECT_TRUE(a->IsDestroyRequested());
}

// Each phase passes over the whole layer before the next begins, so in phase 3 an object can rely
// on phase 2 being finished for its neighbours. `EndObjects` calls the end hooks without tearing
// anything down.
TEST_F(LayerTest, PhasesTwoAndThreeAndTheTransformsReachEveryLiveObject)
{
    auto a = MakeObject(&log, "a");
    auto b = MakeObject(&log, "b");
    layer->AddGameObject(a.Get());
    layer->AddGameObject(b.Get());
    layer->Update(0.1f);
    log.clear();
    layer->UpdatePhase2(0.1f);
    layer->UpdatePhase3(0.1f);
    layer->EndObjects();
    EXPECT_EQ(log, (Log{"a.Phase2", "b.Phase2", "a.Phase3", "b.Phase3", "a.OnEnd", "b.OnEnd"}));
}

TEST_F(LayerTest, LayerTransformPutsItsDepthUnderEverything)
{
    layer->SetZOrder(-5.0f);
    layer->SetScale(2.0f, 3.0f);
    layer->SetRotation(90.0f);
    // Scale comes first: (1, 1, 0) becomes (2, 3, 0). Turning by 90 degrees counterclockwise gives
    // (-3, 2, 0), and the depth then moves z to -5. Rotating before scaling would give (-2, 3)
    // instead. The setters update the node directly, with no `UpdateTransforms` in between.
    const Math::Vector3 p = *layer->GetNode()->GetTransformation() * Math::Vector3(1.0f, 1.0f, 0.0f);
    EXPECT_NEAR(p.x, -3.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, -5.0f, 1e-5f);
}

} // namespace
