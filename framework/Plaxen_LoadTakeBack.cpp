#include "framework/Plaxen_LoadTakeBack.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include <cstring>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "core/Core_ScriptHandle.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_ManagedList.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Viewport.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_RigidBody.h"

// The level's and the objects' scripts run while a saved game is read: they make objects, and a
// script's managed objects, made again, are handed the records the save holds for them. A load
// takes back by identity, never by resemblance; where the save cannot tell, it leaves the object
// alone. In order:
//
// Identifiers. An object made until the save's identifier counter is read takes a provisional
// identifier; reading a record gives it the record's. Once the counter is read it is the save's
// (the game that saved goes on there), unless a record carries it or it leaves less than half the
// room of the longest run of identifiers no record carries (runs go on past the last identifier
// round to the first): then it is the start of that run. Once the remade objects are decided,
// the objects made while read that stay and took no record's identifier, and the remade objects
// that keep their own identity, take the next identifiers in the order they were made; objects
// that left take none. So does every object made after the load. The counter skips every
// identifier an object that exists carries (the level's, or one the game holds outside it), so
// where the save's counter runs onto one, the object takes the next free one instead: none carries
// an identifier a live object carries, and where nothing collides the identifiers, and the bytes a
// save writes, are the ones the game that saved would give. (An object the game holds outside the
// level across a load thus moves the identifiers the level's later objects take: a replay
// recorded without it plays on under other identifiers.)
// Records that share an identifier (saves of games whose counter wrapped onto a live object's,
// before it stepped past carried ones): the save cannot tell which object the identifier names,
// so both keep it, each where the save holds it (in one layer, the live list holds the one the
// save lists under it and the other stays filed by name, as in the game that saved): the load
// loses neither, and a load followed by a save gives the bytes read. What looks an object up
// later goes by identity: the counter hands the identifier out while either lives, a layer's
// removal takes out only the object that leaves, collision partners are found by their collision
// objects, and a record handed to a remade object is matched by the whole of it (class,
// identifier, collision object, body), or else rule 6 below.
//
// Remade objects: objects the game already had when they were handed a record. Each keeps its
// own identifier, collision object, body, flags and links until it is decided; the record's are
// held aside (its links are the stored object's). They are decided once the save is read whole,
// each after whatever handed it its record (the object or level whose script data was being
// read) is decided:
//   1. Its hander left the game: an object the stream made that a remade one took the place of,
//      that no layer of the level holds or that is torn down, or a remade object that left. It
//      leaves with it: taken out of the layer its script put it in and torn down, and so do the
//      managed objects its script made as the save was read that no record was handed to.
//   2. Its hander keeps its own identity (rule 6) beside an object of the save with the
//      hander's identifier that stays in the level, in its own place or in a remade object's:
//      so does it (what the stored one handed on is the stored one's). A hander of its own beside
//      none hands on nothing: the rules below decide by the object's own record.
//   3. The record says the object had left the game (destroyed or torn down): it leaves as in
//      rule 1; the flags are never copied onto a live object. (A torn-down object's record holds
//      no script data: a load restarts no script for it.)
//   4. Exactly one object the stream made read the very same record (class, identifier,
//      collision object, body), held in a layer of the level or in no layer at all (made only
//      because a support names it): it takes that one's place in that layer's lists, among the
//      objects mounted together and in the displays and views that name it, with its identifier
//      and engine objects, and lets its own go.
//   5. No object the stream made read the record, nor names its identifier, collision object or
//      body, and those engine objects exist and are no other object's: it is the object the
//      record describes (a clone kept as script data only) and takes them.
//   6. Otherwise the save cannot tell: it keeps its own identity with a new identifier, its own
//      collision object, body and links, and the stored object stays as the save had it.
// An object that is the one its record describes (rules 4 and 5) owns what the save holds: the
// managed objects its script made again as the save was read that no record was handed to leave
// as in rule 1. (A script the level's script runs on a clone it makes, whose record holds no script
// data as a game-made object's does, keeps clones all the same: the record carries them as it
// would script data, and hands their records on.) So does what an owner's managed list let go of as the save's
// entries for it were read (ManagedList), where the owner's script made it as the save was read
// and no record was handed to it.
// The collision slots the remade objects took as the save was read are given back, so that a
// load followed by a save gives the bytes read. Every lookup goes by identity (identifier,
// object), so the work grows with the objects read.

namespace Plaxen {

namespace {

Collision2D::CollisionEngine* GetCollision()
{
    Game* game = Game::GetGame();
    return game ? game->GetCollisionEngine() : nullptr;
}

Physics2D::PhysicsEngine* GetPhysics()
{
    Game* game = Game::GetGame();
    return game ? game->GetPhysicsEngine() : nullptr;
}

// The keys of what the objects the stream made name.
uint64_t ClaimOfID(uint32_t id) { return id; }
uint64_t ClaimOfCollision(uint32_t id) { return uint64_t(1) << 32 | id; }
uint64_t ClaimOfBody(uint32_t id) { return uint64_t(2) << 32 | id; }

} // namespace

LoadTakeBack::LoadTakeBack() = default;
LoadTakeBack::~LoadTakeBack() = default;

LoadTakeBack* LoadTakeBack::Running()
{
    Game* game = Game::GetGame();
    return game ? game->GetLoadTakeBack() : nullptr;
}

// ---- While the save is read --------------------------------------------------------------------

void LoadTakeBack::Made(GameObject& object)
{
    m_madeUnread.insert(&object);
    if (!m_running.empty()) {
        const auto [maker, first] = m_makers.try_emplace(m_running.back(), m_nextSerial);
        if (first)
            ++m_nextSerial;
        m_madeBy[&object] = Maker{maker->first, maker->second};
    }
    if (m_identifiersEnded)
        return;
    m_made.emplace(&object, m_madeInOrder.size());
    m_madeInOrder.push_back(&object);
}

void LoadTakeBack::Gone(const GameObject& object)
{
    m_madeUnread.erase(&object);
    if (const auto made = m_made.find(&object); made != m_made.end()) {
        m_madeInOrder[made->second] = nullptr;
        m_made.erase(made);
    }
    if (const auto remade = m_remade.find(&object); remade != m_remade.end()) {
        m_remadeInOrder[remade->second.order] = nullptr;
        m_remade.erase(remade);
    }
    if (const auto letGo = m_letGo.find(&object); letGo != m_letGo.end()) {
        m_letGoInOrder[letGo->second.first] = nullptr;
        m_letGo.erase(letGo);
    }
    m_handers.erase(&object);
    m_madeBy.erase(&object);
    m_makers.erase(&object);
}

void LoadTakeBack::ReadsRecord(const GameObject& object, bool stream)
{
    m_madeUnread.erase(&object);
    // A remade object keeps its place in the order made until it is decided.
    if (const auto made = m_made.find(&object); stream && made != m_made.end()) {
        m_madeInOrder[made->second] = nullptr;
        m_made.erase(made);
    }
}

void LoadTakeBack::Handed(GameObject& object, const Identity& record)
{
    auto [found, added] = m_remade.try_emplace(&object);
    Remade& remade = found->second;
    if (added) {
        remade.order = m_remadeInOrder.size();
        m_remadeInOrder.push_back(&object);
    }
    remade.record = record;
    remade.handedBy = m_reading.empty() ? nullptr : m_reading.back();
    remade.handerSerial = 0;
    if (remade.handedBy) {
        auto [hander, first] = m_handers.try_emplace(remade.handedBy, m_nextSerial);
        if (first)
            ++m_nextSerial;
        remade.handerSerial = hander->second;
    }
}

void LoadTakeBack::LetGoOf(const Core::Object& owner, GameObject& object, GameObject* instead)
{
    const auto maker = m_makers.find(&owner);
    if (maker == m_makers.end() || m_letGo.contains(&object))
        return; // its script made nothing as the save was read
    // A script that cached what its constructor made (a table, a coroutine) reaches the object
    // the save names instead.
    if (instead && MadeAgainBy(object, owner)) {
        Core::ForwardScriptReferences(object, *instead);
        TakeScriptOf(object, *instead);
    }
    m_letGo.emplace(&object, std::make_pair(m_letGoInOrder.size(), Maker{&owner, maker->second}));
    m_letGoInOrder.push_back(&object);
}

void LoadTakeBack::TakeScriptOf(GameObject& standIn, GameObject& saved)
{
    // A record whose script another script ran carries no script of its own: the one that script
    // ran again on the stand-in as the save was read is the saved object's, and what the stand-in's
    // script made again stands in for what the saved list names.
    if (saved.m_script || !standIn.m_script || !saved.m_scriptStarted || saved.m_scriptFileName != standIn.m_scriptFileName)
        return;
    std::swap(saved.m_script, standIn.m_script);
    saved.m_sharedScript = standIn.m_sharedScript;
    // The names bound to what the stand-in's constructor found hold, as when the game saved, only
    // what the saved list says they held.
    ManagedList::UnbindUnheld(saved.m_script, standIn.m_managedObjects, standIn.m_managedObjectNames,
                              std::vector<uint8_t>(standIn.m_managedObjects.size(), 0));
    std::vector<bool> matched(saved.m_managedObjects.size(), false);
    for (std::size_t i = 0; i < standIn.m_managedObjects.size(); ++i) {
        auto* made = dynamic_cast<GameObject*>(standIn.m_managedObjects[i].Get());
        if (!made)
            continue;
        GameObject* instead = nullptr;
        for (std::size_t e = 0; e < saved.m_managedObjects.size() && !instead; ++e)
            if (!matched[e] && e < saved.m_managedObjectNames.size() && i < standIn.m_managedObjectNames.size() &&
                saved.m_managedObjectNames[e] == standIn.m_managedObjectNames[i] && saved.m_managedObjects[e] &&
                std::strcmp(saved.m_managedObjects[e]->GetClassName(), made->GetClassName()) == 0) {
                matched[e] = true;
                instead = dynamic_cast<GameObject*>(saved.m_managedObjects[e].Get());
            }
        LetGoOf(standIn, *made, instead);
    }
    ManagedList::BindHeld(saved.m_script, saved.m_managedObjects, saved.m_managedObjectNames,
                          saved.m_managedHeldAsRead);
}

void LoadTakeBack::LoadHookWaits(Core::Object& owner) { m_waitingHooks.emplace_back(&owner); }

void LoadTakeBack::RunLoadHooks(const std::vector<Core::SmartPtr<Core::Object>>& owners)
{
    for (const auto& owner : owners) {
        if (auto* object = dynamic_cast<GameObject*>(owner.Get())) {
            if (!object->IsTornDown() && object->m_script)
                CallScriptFunction(object->m_script, "Load");
        } else if (auto* level = dynamic_cast<Level*>(owner.Get())) {
            if (!level->m_cleanedUp && level->m_script)
                CallScriptFunction(level->m_script, "Load");
        }
    }
}

void LoadTakeBack::IdentifierRead(uint32_t id) { m_identifiersRead.push_back(id); }

bool LoadTakeBack::MadeWhileRead(const GameObject& object) const { return m_madeUnread.contains(&object); }

bool LoadTakeBack::AwaitsIdentity(const GameObject& object) const
{
    const auto found = m_remade.find(&object);
    return found != m_remade.end() && found->second.outcome == Outcome::Undecided;
}

LoadTakeBack::ReadingScriptData::ReadingScriptData(const Core::Object& owner) : m_load(Running())
{
    if (m_load)
        m_load->m_reading.push_back(&owner);
}

LoadTakeBack::ReadingScriptData::~ReadingScriptData()
{
    if (m_load && !m_load->m_reading.empty())
        m_load->m_reading.pop_back();
}

LoadTakeBack::ScriptRuns::ScriptRuns(const Core::Object& owner) : m_load(Running())
{
    if (m_load)
        m_load->m_running.push_back(&owner);
}

LoadTakeBack::ScriptRuns::~ScriptRuns()
{
    if (m_load && !m_load->m_running.empty())
        m_load->m_running.pop_back();
}

void LoadTakeBack::CollisionEngineRead(const Collision2D::CollisionEngine& engine)
{
    m_slotsRead.clear();
    for (int l = 0; l < engine.GetLayerCount(); ++l)
        m_slotsRead.push_back(engine.GetLayer(static_cast<unsigned>(l))->GetDynamicSlots());
}

void LoadTakeBack::PhysicsEngineRead(Physics2D::PhysicsEngine& replaced, Physics2D::PhysicsEngine& read,
                                     const std::vector<GameObject*>& held)
{
    for (auto& [object, remade] : m_remade) {
        const Core::SmartPtr<Physics2D::RigidBody> body = replaced.GetRigidBody(object->m_physicsId);
        remade.bodyHeld = true;
        if (body && body->GetOwner() == object)
            remade.ownBody = body;
    }
    std::vector<GameObject*> objects = held;
    for (GameObject* object : m_madeInOrder)
        if (object)
            objects.push_back(object);
    std::unordered_set<const GameObject*> moved;
    for (GameObject* object : objects) {
        if (m_remade.contains(object))
            continue; // held until it is decided
        const Core::SmartPtr<Physics2D::RigidBody> body = replaced.GetRigidBody(object->m_physicsId);
        if (body && body->GetOwner() == object && moved.insert(object).second)
            object->m_physicsId = read.AddRigidBody(body);
    }
}

void LoadTakeBack::EndIdentifiers()
{
    if (m_identifiersEnded)
        return;
    m_identifiersEnded = true;
    GameObject::SetNextObjectID(FreshCounter(GameObject::GetNextObjectID()));
}

void LoadTakeBack::GiveIdentifiers()
{
    if (m_identifiersGiven)
        return;
    m_identifiersGiven = true;
    // Those that left take none: the counter goes on where the game that saved went on.
    std::vector<GameObject*> own;
    for (GameObject* object : m_madeInOrder) {
        if (!object)
            continue;
        const auto remade = m_remade.find(object);
        const bool stays = remade == m_remade.end() ? !object->IsTornDown()
                                                  : remade->second.outcome == Outcome::Own ||
                                                        remade->second.outcome == Outcome::Undecided;
        if (stays)
            own.push_back(object);
    }
    GameObject::RenumberFromCounter(own);
    m_made.clear();
    m_madeInOrder.clear();
}

uint32_t LoadTakeBack::FreshCounter(uint32_t stored) const
{
    if (m_identifiersRead.empty())
        return stored;
    constexpr uint64_t Space = uint64_t(1) << 32;
    const auto [low, high] = std::minmax_element(m_identifiersRead.begin(), m_identifiersRead.end());
    const uint64_t lo = *low, hi = *high;
    // The runs of identifiers no record carries, the run past the highest going round to the
    // lowest; what room the save's counter leaves before the next identifier a record carries.
    uint64_t longestStart = (hi + 1) % Space, longest = Space - (hi - lo + 1), room = 0;
    if (hi - lo < Space / 2 && (stored < lo || stored > hi)) {
        room = (lo + Space - stored) % Space; // no run within the records' span is as long
    } else {
        std::vector<uint32_t> taken = m_identifiersRead;
        std::sort(taken.begin(), taken.end());
        taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
        for (std::size_t i = 1; i < taken.size(); ++i)
            if (const uint64_t run = uint64_t(taken[i]) - taken[i - 1] - 1; run > longest) {
                longest = run;
                longestStart = uint64_t(taken[i - 1]) + 1;
            }
        const auto next = std::lower_bound(taken.begin(), taken.end(), stored);
        if (next == taken.end())
            room = lo + Space - stored;
        else if (*next != stored)
            room = *next - uint64_t(stored);
    }
    // The game that saved goes on at its counter, unless that leaves less than half the room of
    // the longest run: then at the start of that run.
    return 2 * room >= longest ? stored : static_cast<uint32_t>(longestStart);
}

// ---- Once the save is read whole ---------------------------------------------------------------

struct LoadTakeBack::Decision {
    explicit Decision(std::vector<GameObject*>& objects) : read(objects) {}

    // The layers' lists as they stood when the save was read whole.
    const Layer::Holdings& HoldingsOf(Layer* layer)
    {
        auto found = holdings.find(layer);
        if (found == holdings.end())
            found = holdings.emplace(layer, layer->GetHoldings()).first;
        return found->second;
    }
    // What a layer is to do, once everything is decided: in the order decided.
    struct Edits {
        std::vector<std::pair<GameObject*, GameObject*>> places;
        std::vector<GameObject*> unstarted, started; // leaving
    };
    Edits& EditsOf(Layer* layer)
    {
        auto found = edits.find(layer);
        if (found == edits.end()) {
            found = edits.emplace(layer, Edits()).first;
            layersEdited.push_back(layer);
        }
        return found->second;
    }

    std::vector<GameObject*>& read;
    std::unordered_set<const Layer*> levelLayers;
    std::unordered_map<const Layer*, Layer::Holdings> holdings;
    // The objects the stream made that a layer of the level holds, by identifier (their
    // places in `read`), and those a remade object took the place of.
    std::unordered_map<uint32_t, std::vector<std::size_t>> storedById;
    std::unordered_set<std::size_t> taken;
    std::unordered_map<const GameObject*, GameObject*> replaced;
    // What the objects the stream made name, live or not.
    std::unordered_set<uint64_t> claimed;
    std::unordered_map<uint32_t, std::vector<GameObject*>> remadeByRecordId;
    std::unordered_map<const GameObject*, Outcome> handerFates;
    std::unordered_set<const GameObject*> leaving;
    std::unordered_map<Layer*, Edits> edits;
    std::vector<Layer*> layersEdited;
    // The supports' mount lists the decisions edit, done once all is decided: each remade
    // object in the place of the stored one it is.
    std::unordered_map<GameObject*, std::unordered_map<const GameObject*, GameObject*>> mountPlaces;
    std::vector<Core::SmartPtr<GameObject>> mountListsEdited; // held: an object may leave meanwhile
};

namespace {

// Whether `stored`, an object the stream made, read the very record `record` that `remade` was
// handed.
bool ReadTheRecord(const GameObject& remade, const LoadTakeBack::Identity& record, const GameObject& stored)
{
    return &stored != &remade && typeid(stored) == typeid(remade) && stored.GetID() == record.id &&
           stored.GetCollisionId() == record.collisionId && stored.GetPhysicsId() == record.physicsId &&
           !stored.IsTornDown();
}

} // namespace

LoadTakeBack::Outcome LoadTakeBack::FateOfHander(const Remade& remade, Decision& decision)
{
    if (!remade.handedBy)
        return Outcome::Stored;
    const auto hander = m_handers.find(remade.handedBy);
    if (hander == m_handers.end() || hander->second != remade.handerSerial)
        return Outcome::Left; // it went while the save was read
    const auto* object = dynamic_cast<const GameObject*>(remade.handedBy);
    if (!object)
        return Outcome::Stored; // the level
    if (m_remade.contains(object)) {
        Decide(*const_cast<GameObject*>(object), decision);
        const auto found = m_remade.find(object);
        if (found == m_remade.end())
            return Outcome::Left; // it went as it was decided
        const Remade& hander = found->second;
        // An object of its own beside no stored one that stays: what it handed on is decided by
        // its own record.
        if (hander.outcome == Outcome::Deciding || (hander.outcome == Outcome::Own && !hander.besideStored))
            return Outcome::Stored;
        return hander.outcome;
    }
    // An object the stream made: whether a remade object takes its place is decided first.
    if (const auto known = decision.handerFates.find(object); known != decision.handerFates.end())
        return known->second;
    decision.handerFates[object] = Outcome::Stored;
    if (const auto claimants = decision.remadeByRecordId.find(object->GetID());
        claimants != decision.remadeByRecordId.end()) {
        const std::vector<GameObject*> candidates = claimants->second;
        for (GameObject* candidate : candidates) {
            const auto found = m_remade.find(candidate);
            if (found != m_remade.end() && found->second.outcome == Outcome::Undecided &&
                ReadTheRecord(*candidate, found->second.record, *object))
                Decide(*candidate, decision);
        }
    }
    Layer* layer = object->GetLayer();
    const bool held = !decision.replaced.contains(object) && !object->IsTornDown() && layer &&
                      decision.levelLayers.contains(layer) &&
                      decision.HoldingsOf(layer).held.contains(object);
    return decision.handerFates[object] = held ? Outcome::Stored : Outcome::Left;
}

void LoadTakeBack::Decide(GameObject& object, Decision& decision)
{
    auto found = m_remade.find(&object);
    if (found == m_remade.end() || found->second.outcome != Outcome::Undecided)
        return;
    found->second.outcome = Outcome::Deciding;
    // Tearing down a hander lets go of what it made: this one stays until it is decided.
    const Core::SmartPtr<GameObject> keep(&object);
    const Outcome hander = FateOfHander(found->second, decision);
    found = m_remade.find(&object);
    if (found == m_remade.end())
        return;
    Remade& remade = found->second;
    const Identity& record = remade.record;
    Layer* own = object.GetLayer();
    const bool ownUnstarted = own && decision.HoldingsOf(own).unstarted.contains(&object);

    if (hander == Outcome::Left || record.destroyed || record.tornDown) {
        // Not live, whatever layer the script put it in.
        Leave(object, decision);
        if (hander != Outcome::Left) {
            // As the record says, down to the numbers of the engine objects it no longer has.
            object.SetID(record.id);
            object.m_collisionId = record.collisionId;
            object.m_physicsId = record.physicsId;
            object.m_destroyRequested = record.destroyRequested;
        }
        remade.outcome = Outcome::Left;
        return;
    }

    if (hander == Outcome::Stored) {
        // The objects the stream made with the record's identifier, and which of them read the
        // very record; whether one stays in a layer of the level, in its own place or in a remade
        // object that took it.
        std::size_t candidate = 0, candidates = 0;
        bool staying = false;
        if (const auto stored = decision.storedById.find(record.id); stored != decision.storedById.end())
            for (std::size_t i : stored->second) {
                const bool taken = decision.taken.contains(i);
                GameObject* each = decision.read[i]; // the remade object where one took its layer place
                Layer* layer = each->GetLayer();
                staying = staying || (taken ? m_remade.contains(each)
                                            : layer && decision.HoldingsOf(layer).held.contains(each));
                if (!taken && ReadTheRecord(object, record, *decision.read[i])) {
                    candidate = i;
                    ++candidates;
                }
            }
        if (candidates == 0 && TakeRecordIfUnclaimed(object, remade, decision.claimed)) {
            remade.outcome = Outcome::Stored;
            LetGoOfWhatItsScriptMadeAgain(object, decision);
            return;
        }
        // Two owners kept one object, and the save holds its record once with each: the object
        // that took its place is the one both keep.
        if (GameObject* same = candidates == 0 ? TookTheSameRecord(object, record, decision) : nullptr) {
            OwnerKeepsInstead(remade.handedBy, object, *same);
            Leave(object, decision);
            remade.outcome = Outcome::Left;
            return;
        }
        GameObject* stored = candidates == 1 ? decision.read[candidate] : nullptr;
        Layer* layer = stored ? stored->GetLayer() : nullptr;
        if (stored && !layer && (!own || ownUnstarted)) {
            // The stream made it only to name it (a support's mount): it was in no layer.
            if (own)
                decision.EditsOf(own).unstarted.push_back(&object);
            TakePlaceOf(object, remade, *stored, decision);
            decision.taken.insert(candidate);
            decision.replaced.emplace(stored, &object);
            remade.outcome = Outcome::Stored;
            LetGoOfWhatItsScriptMadeAgain(object, decision);
            return;
        }
        if (stored && layer && (!own || own == layer || ownUnstarted) && decision.HoldingsOf(layer).held.contains(stored)) {
            if (own && own != layer)
                decision.EditsOf(own).unstarted.push_back(&object);
            decision.EditsOf(layer).places.emplace_back(stored, &object);
            TakePlaceOf(object, remade, *stored, decision);
            decision.taken.insert(candidate);
            decision.read[candidate] = &object;
            decision.replaced.emplace(stored, &object);
            remade.outcome = Outcome::Stored;
            LetGoOfWhatItsScriptMadeAgain(object, decision);
            return;
        }
        remade.besideStored = staying;
    } else {
        remade.besideStored = true; // as its hander is
    }
    KeepOwnIdentity(object, remade);
    remade.outcome = Outcome::Own;
}

void LoadTakeBack::Leave(GameObject& object, Decision& decision)
{
    if (object.IsTornDown() || !decision.leaving.insert(&object).second)
        return;
    const Core::SmartPtr<GameObject> keep(&object);
    if (Layer* own = object.GetLayer()) {
        if (decision.HoldingsOf(own).unstarted.contains(&object))
            decision.EditsOf(own).unstarted.push_back(&object);
        else if (!object.IsDestroyed())
            decision.EditsOf(own).started.push_back(&object);
    }
    if (const auto found = m_remade.find(&object); found != m_remade.end() && found->second.bodyHeld)
        object.m_physicsId = 0; // its own body went with the engine the read one replaced
    LetGoOfWhatItsScriptMadeAgain(object, decision);
    object.Teardown();
}

GameObject* LoadTakeBack::TookTheSameRecord(const GameObject& object, const Identity& record, Decision& decision) const
{
    // Where two objects the stream made carry the identifier, the save cannot tell.
    const auto stored = decision.storedById.find(record.id);
    if (stored == decision.storedById.end() || stored->second.size() != 1 || !decision.taken.contains(stored->second[0]))
        return nullptr;
    GameObject* taker = decision.read[stored->second[0]];
    if (const auto replaced = decision.replaced.find(taker); replaced != decision.replaced.end())
        taker = replaced->second;
    const auto found = m_remade.find(taker);
    if (taker == &object || found == m_remade.end() || found->second.outcome != Outcome::Stored ||
        typeid(*taker) != typeid(object))
        return nullptr;
    const Identity& taken = found->second.record;
    return taken.id == record.id && taken.collisionId == record.collisionId && taken.physicsId == record.physicsId
               ? taker
               : nullptr;
}

void LoadTakeBack::OwnerKeepsInstead(const Core::Object* owner, const GameObject& from, GameObject& to)
{
    auto keep = [&from, &to](auto& objects, const auto& names, LuaScript* script) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].Get() == &from) {
                objects[i] = Core::SmartPtr<Core::Object>(&to);
                if (i < names.size())
                    ManagedList::Rebind(script, std::string(names[i].c_str()), from, to);
            }
    };
    auto* mutableOwner = const_cast<Core::Object*>(owner);
    if (auto* object = dynamic_cast<GameObject*>(mutableOwner))
        keep(object->m_managedObjects, object->m_managedObjectNames, object->m_script);
    else if (auto* level = dynamic_cast<Level*>(mutableOwner))
        keep(level->m_managedObjects, level->m_managedObjectNames, level->m_script);
}

bool LoadTakeBack::MadeAgainBy(const GameObject& object, const Core::Object& owner) const
{
    if (!m_madeUnread.contains(&object))
        return false;
    const auto maker = m_madeBy.find(&object);
    const auto own = m_makers.find(&owner);
    return maker != m_madeBy.end() && own != m_makers.end() && maker->second.object == &owner &&
           maker->second.serial == own->second;
}

void LoadTakeBack::LetGoOfWhatItsScriptMadeAgain(GameObject& object, Decision& decision)
{
    // What its own script made again as the save was read and keeps, that no record was handed
    // to; what it keeps that the game or another script made stays theirs.
    std::vector<Core::SmartPtr<GameObject>> leaving;
    std::vector<Core::SmartPtr<Core::Object>> kept;
    std::vector<std::string> keptNames;
    for (std::size_t i = 0; i < object.m_managedObjects.size(); ++i) {
        auto* made = dynamic_cast<GameObject*>(object.m_managedObjects[i].Get());
        if (made && MadeAgainBy(*made, object)) {
            leaving.emplace_back(made);
            continue;
        }
        kept.push_back(object.m_managedObjects[i]);
        if (i < object.m_managedObjectNames.size())
            keptNames.push_back(object.m_managedObjectNames[i]);
    }
    if (leaving.empty())
        return;
    object.m_managedObjects = std::move(kept);
    object.m_managedObjectNames = std::move(keptNames);
    object.m_managedListAsRead = false;
    for (const auto& made : leaving)
        Leave(*made, decision);
}

void LoadTakeBack::TakeBack(Level* level, std::vector<GameObject*>& read, Collision2D::CollisionEngine* collision)
{
    const std::vector<Collision2D::CollisionLayer::DynamicSlots> slotsRead = std::exchange(m_slotsRead, {});
    if (!m_remade.empty() || !m_letGo.empty()) {
        Decision decision(read);
        for (unsigned l = 0; level && l < level->GetLayersCount(); ++l) {
            decision.levelLayers.insert(level->GetLayer(l));
            decision.HoldingsOf(level->GetLayer(l));
        }
        for (std::size_t i = 0; i < read.size(); ++i) {
            const GameObject* each = read[i];
            if (m_remade.contains(each))
                continue;
            if (!each->GetLayer() || decision.levelLayers.contains(each->GetLayer()))
                decision.storedById[each->GetID()].push_back(i);
            decision.claimed.insert(ClaimOfID(each->GetID()));
            if (each->GetCollisionId())
                decision.claimed.insert(ClaimOfCollision(each->GetCollisionId()));
            if (each->GetPhysicsId())
                decision.claimed.insert(ClaimOfBody(each->GetPhysicsId()));
        }
        for (GameObject* object : m_remadeInOrder)
            if (object)
                decision.remadeByRecordId[m_remade.at(object).record.id].push_back(object);
        // Owners come before what they handed on (Decide sees to that); otherwise in the order
        // the records were handed.
        for (std::size_t i = 0; i < m_remadeInOrder.size(); ++i)
            if (GameObject* object = m_remadeInOrder[i])
                Decide(*object, decision);
        // What an owner's list let go of as the save was read, that its script made meanwhile.
        for (std::size_t i = 0; i < m_letGoInOrder.size(); ++i)
            if (GameObject* object = m_letGoInOrder[i]) {
                const Maker owner = m_letGo.at(object).second;
                const auto maker = m_madeBy.find(object);
                if (m_madeUnread.contains(object) && maker != m_madeBy.end() && maker->second.object == owner.object &&
                    maker->second.serial == owner.serial)
                    Leave(*object, decision);
            }

        EditMountLists(decision);
        // Every object leaves the layer it leaves before any takes its new place.
        for (Layer* layer : decision.layersEdited) {
            const Decision::Edits& edits = decision.edits.at(layer);
            layer->TakeOut(edits.unstarted, edits.started);
        }
        for (Layer* layer : decision.layersEdited)
            layer->GiveStoredPlaces(decision.edits.at(layer).places);
        if (level && !decision.replaced.empty()) {
            for (unsigned l = 0; l < level->GetLayersCount(); ++l) {
                std::vector<GameObject*> held;
                level->GetLayer(l)->GetHeldObjects(held);
                for (GameObject* each : held)
                    if (auto* sprite = dynamic_cast<Sprite*>(each))
                        sprite->ReplaceStored(decision.replaced);
            }
            for (unsigned v = 0; v < level->GetViewportsCount(); ++v)
                if (Viewport* viewport = level->GetViewport(v))
                    if (const auto found = decision.replaced.find(viewport->GetCamera()); found != decision.replaced.end())
                        viewport->SetCamera(dynamic_cast<Camera*>(found->second));
            if (const auto found = decision.replaced.find(Camera::GetActiveListener()); found != decision.replaced.end())
                Camera::SetActiveListener(dynamic_cast<Camera*>(found->second));
        }
    }
    // The slots the remade objects' own collision objects took as the save was read are given
    // back, so that a load followed by a save gives the bytes read.
    for (std::size_t l = 0; collision && l < slotsRead.size() && l < static_cast<std::size_t>(collision->GetLayerCount()); ++l)
        collision->GetLayer(static_cast<unsigned>(l))->GiveBackDynamicSlots(slotsRead[l]);
    GiveIdentifiers();
}

// ---- What a decision does to the object ------------------------------------------------------

void LoadTakeBack::TakePlaceOf(GameObject& object, const Remade& remade, GameObject& stored, Decision& decision)
{
    // The stored object's support carries this one in the stored one's place once all is decided;
    // one its script gave it lets go of it then.
    GameObject* support = stored.m_mountSupport == &object ? nullptr : stored.m_mountSupport;
    if (object.m_mountSupport && object.m_mountSupport != support)
        MountListEdited(*object.m_mountSupport, decision);
    if (support) {
        MountListEdited(*support, decision);
        decision.mountPlaces[support].emplace(&stored, &object);
    }
    object.m_mountSupport = support;
    // What rode on the stored object rides on this one, in the stored order, then what its
    // script mounted on it.
    std::vector<GameObject*> mounts;
    std::unordered_set<const GameObject*> listed;
    for (GameObject* mount : stored.m_mounts)
        if (mount != &object && mount->m_mountSupport == &stored && listed.insert(mount).second) {
            mount->m_mountSupport = &object;
            mounts.push_back(mount);
        }
    for (GameObject* mount : object.m_mounts)
        if (mount != &stored && listed.insert(mount).second)
            mounts.push_back(mount);
    object.m_mounts = std::move(mounts);
    stored.m_mounts.clear(); // its support lets go of it once the lists are edited
    stored.m_layer = nullptr;
    // The stored object's collision object and body, which the record names, are this one's;
    // its own go (a body of its own went with the engine the read one replaced).
    const uint32_t ownCollision = object.m_collisionId, ownBody = remade.bodyHeld ? 0 : object.m_physicsId;
    object.SetID(remade.record.id);
    object.m_collisionId = stored.m_collisionId;
    object.m_physicsId = stored.m_physicsId;
    LetGoOfEngineObjects(object, ownCollision, ownBody);
    object.m_destroyRequested = remade.record.destroyRequested;
    stored.m_collisionId = 0;
    stored.m_physicsId = 0;
    if (Collision2D::DynamicObject* dynamic = object.GetCollisionObject())
        dynamic->SetGameObject(&object);
    // A body's owner is not in the save; the level's repair names it for the objects it holds.
    if (Physics2D::PhysicsEngine* physics = GetPhysics())
        if (const auto body = physics->GetRigidBody(object.m_physicsId))
            body->SetOwner(&object);
}

void LoadTakeBack::MountListEdited(GameObject& support, Decision& decision)
{
    if (decision.mountPlaces.try_emplace(&support).second)
        decision.mountListsEdited.emplace_back(&support);
}

void LoadTakeBack::EditMountLists(Decision& decision)
{
    // A support that a remade object took the place of handed its list on to that object.
    auto holder = [&decision](GameObject* support) {
        for (auto found = decision.replaced.find(support); found != decision.replaced.end();
             found = decision.replaced.find(support))
            support = found->second;
        return support;
    };
    std::unordered_map<GameObject*, std::unordered_map<const GameObject*, GameObject*>> places;
    std::vector<GameObject*> lists;
    for (const auto& support : decision.mountListsEdited) {
        GameObject* list = holder(support.Get());
        auto [found, added] = places.try_emplace(list);
        if (added)
            lists.push_back(list);
        found->second.merge(decision.mountPlaces.at(support.Get()));
    }
    // One pass over each list: a remade object in the stored one's place, there only; each object
    // once, and only objects that ride on the list's owner.
    for (GameObject* support : lists) {
        const auto& remadeFor = places.at(support);
        std::unordered_set<const GameObject*> placed;
        for (const GameObject* mount : support->m_mounts)
            if (const auto found = remadeFor.find(mount); found != remadeFor.end())
                placed.insert(found->second);
        std::vector<GameObject*> mounts;
        std::unordered_set<const GameObject*> listed;
        for (GameObject* mount : support->m_mounts) {
            if (const auto found = remadeFor.find(mount); found != remadeFor.end()) {
                mount->m_mountSupport = nullptr;
                mount = found->second;
                mount->m_mountSupport = support;
            } else if (placed.contains(mount)) {
                continue; // where its script mounted it
            }
            if (mount->m_mountSupport == support && listed.insert(mount).second)
                mounts.push_back(mount);
        }
        support->m_mounts = std::move(mounts);
        // A stored object its support did not list left nothing to take.
        for (const auto& [stored, remade] : remadeFor)
            if (!placed.contains(remade) && remade->m_mountSupport == support)
                remade->m_mountSupport = nullptr;
    }
}

bool LoadTakeBack::TakeRecordIfUnclaimed(GameObject& object, const Remade& remade, std::unordered_set<uint64_t>& claimed)
{
    const Identity& record = remade.record;
    const uint64_t id = ClaimOfID(record.id), collision = ClaimOfCollision(record.collisionId),
                   body = ClaimOfBody(record.physicsId);
    if (claimed.contains(id) || (record.collisionId && claimed.contains(collision)) ||
        (record.physicsId && claimed.contains(body)))
        return false;
    // What it names must be there, and no other object's: an object the game made as the save
    // was read may hold an engine object the record names.
    const Collision2D::CollisionEngine* engine = GetCollision();
    const Collision2D::MainCollisionObject* namedCollision =
        record.collisionId && engine ? engine->GetCollisionObject(record.collisionId) : nullptr;
    Physics2D::PhysicsEngine* physics = GetPhysics();
    const Core::SmartPtr<Physics2D::RigidBody> namedBody =
        record.physicsId && physics ? physics->GetRigidBody(record.physicsId) : nullptr;
    const bool ownable = namedCollision && (namedCollision->GetKind() == Collision2D::ObjectKind::DynamicObject ||
                                            namedCollision->GetKind() == Collision2D::ObjectKind::TileMap);
    if ((record.collisionId &&
         (!ownable || (namedCollision->GetGameObject() && namedCollision->GetGameObject() != &object))) ||
        (record.physicsId && (!namedBody || (namedBody->GetOwner() && namedBody->GetOwner() != &object))))
        return false;
    claimed.insert(id);
    if (record.collisionId)
        claimed.insert(collision);
    if (record.physicsId)
        claimed.insert(body);
    const uint32_t ownCollision = object.m_collisionId, ownBody = remade.bodyHeld ? 0 : object.m_physicsId;
    object.SetID(record.id);
    object.m_collisionId = record.collisionId;
    object.m_physicsId = record.physicsId;
    object.m_destroyRequested = record.destroyRequested;
    LetGoOfEngineObjects(object, ownCollision, ownBody);
    if (namedBody)
        namedBody->SetOwner(&object); // a body's owner is not in the save: no object the stream made named it
    if (Collision2D::DynamicObject* dynamic = object.GetCollisionObject()) {
        dynamic->SetGameObject(&object);
        object.AttachActorFrame();
    }
    return true;
}

void LoadTakeBack::KeepOwnIdentity(GameObject& object, const Remade& remade)
{
    if (remade.bodyHeld) {
        Physics2D::PhysicsEngine* physics = GetPhysics();
        object.m_physicsId = physics && remade.ownBody ? physics->AddRigidBody(remade.ownBody) : 0;
    }
    // It keeps the links its script gave it; the record's are the stored object's.
    object.ForgetStoredDisplays();
}

void LoadTakeBack::LetGoOfEngineObjects(GameObject& object, uint32_t collisionId, uint32_t physicsId)
{
    // Nothing else would ever take away the collision object and body it had before a record
    // named others.
    if (collisionId != 0 && collisionId != object.m_collisionId)
        if (Collision2D::CollisionEngine* collision = GetCollision())
            if (const Collision2D::MainCollisionObject* own = collision->GetCollisionObject(collisionId);
                own && own->GetGameObject() == &object)
                collision->RemoveObject(collisionId);
    if (physicsId != 0 && physicsId != object.m_physicsId)
        if (Physics2D::PhysicsEngine* physics = GetPhysics())
            if (const auto own = physics->GetRigidBody(physicsId); own && own->GetOwner() == &object)
                physics->RemoveRigidBody(physicsId);
}

} // namespace Plaxen
