#pragma once
// What a load of a saved game decides about the objects the game makes while the save is read:
// their identifiers, and which of the save's objects a script's managed object made again is.
// The load owns one from the moment the save is read until the loaded game is repaired; the
// objects, layers and the game reach it through the game (Running) and only call its hooks.
// The rules it applies, in order, are stated in Plaxen_LoadTakeBack.cpp.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/Collision_Layer.h"
#include "core/Core_Object.h"

namespace Core {
class Object;
}

namespace Collision2D {
class CollisionEngine;
}

namespace Physics2D {
class PhysicsEngine;
class RigidBody;
} // namespace Physics2D

namespace Plaxen {

class GameObject;
class Layer;
class Level;

class LoadTakeBack {
public:
    // What an object's record says of who it is and whether it is still in the game.
    struct Identity {
        uint32_t id = 0;
        uint32_t collisionId = 0;
        uint32_t physicsId = 0;
        uint8_t destroyed = 0;
        uint8_t destroyRequested = 0;
        uint8_t tornDown = 0;
    };

    LoadTakeBack();
    ~LoadTakeBack();
    LoadTakeBack(const LoadTakeBack&) = delete;
    LoadTakeBack& operator=(const LoadTakeBack&) = delete;

    // The take-back of the running game's load in progress; null between loads.
    static LoadTakeBack* Running();

    // ---- While the save is read -------------------------------------------------------------

    // Every object made until the save's counter is read: it takes an identifier once the load
    // decided which objects stay (GiveIdentifiers), unless a record gives it one first.
    void Made(GameObject& object);
    // The object goes: the take-back forgets it.
    void Gone(const GameObject& object);
    // The object reads a record; one the stream made (`stream`) has the record's identifier from
    // now on.
    void ReadsRecord(const GameObject& object, bool stream);
    // An object the game already has (a script made it again) was handed a record: it keeps its
    // own identifier, engine objects, flags and links until TakeBack decides which object it is.
    void Handed(GameObject& object, const Identity& record);
    // An identifier a record carries.
    void IdentifierRead(uint32_t id);
    // Made as the save is read, by no record of it.
    bool MadeWhileRead(const GameObject& object) const;
    // Handed a record, and not decided yet.
    bool AwaitsIdentity(const GameObject& object) const;

    // The owner's (an object's or the level's) managed list let go of the object as the save was
    // read: it leaves at the take-back when the owner's script made it as the save was read and
    // no record was handed to it.
    // `instead`, the object the save names in its place: where the owner's script made the object
    // as the save was read, the scripts' references to it refer to that one from now on.
    void LetGoOf(const Core::Object& owner, GameObject& object, GameObject* instead = nullptr);

    // While an object (or the level) reads its script's data: the records it hands its managed
    // objects are handed by it. Nothing when no load runs.
    class ReadingScriptData {
    public:
        explicit ReadingScriptData(const Core::Object& owner);
        ~ReadingScriptData();
        ReadingScriptData(const ReadingScriptData&) = delete;
        ReadingScriptData& operator=(const ReadingScriptData&) = delete;

    private:
        LoadTakeBack* m_load;
    };

    // While an object's (or the level's) script runs as the save is read: what it makes is its
    // own, and goes with it should it leave. Nothing when no load runs.
    class ScriptRuns {
    public:
        explicit ScriptRuns(const Core::Object& owner);
        ~ScriptRuns();
        ScriptRuns(const ScriptRuns&) = delete;
        ScriptRuns& operator=(const ScriptRuns&) = delete;

    private:
        LoadTakeBack* m_load;
    };

    // The collision engine as the save held it, before the level's scripts took slots of it.
    void CollisionEngineRead(const Collision2D::CollisionEngine& engine);
    // The physics engine read replaces `replaced`, which the level was read beside: the bodies
    // objects were given meanwhile move into `read` with the objects they are the own of (among
    // `held` and those made as the save was read); a remade object's own body is held out until
    // TakeBack knows which object it is.
    void PhysicsEngineRead(Physics2D::PhysicsEngine& replaced, Physics2D::PhysicsEngine& read,
                           const std::vector<GameObject*>& held);
    // Once the save's counter is read: the counter as the rules say. Runs once.
    void EndIdentifiers();
    // The objects made while read that no record gave an identifier and that stay, and the remade
    // objects that keep their own identity, take the next identifiers in the order they were
    // made (TakeBack ends with it). Runs once.
    void GiveIdentifiers();

    // The Load hook of the script of an object or the level read: it waits until the load has
    // decided every object, so that a script never sees an object the load is about to drop.
    void LoadHookWaits(Core::Object& owner);
    // The hooks waiting, in the order their owners were read; they are the caller's to run
    // (RunLoadHooks) once no load runs.
    std::vector<Core::SmartPtr<Core::Object>> TakeWaitingLoadHooks() { return std::move(m_waitingHooks); }
    // Runs the Load hooks of those owners still in the game.
    static void RunLoadHooks(const std::vector<Core::SmartPtr<Core::Object>>& owners);

    // ---- Once the save is read whole --------------------------------------------------------

    // Decides every remade object of the level's load; `read`, the objects the stream made,
    // names the remade object instead of the stored one whose place it took.
    void TakeBack(Level* level, std::vector<GameObject*>& read, Collision2D::CollisionEngine* collision);

private:
    enum class Outcome { Undecided, Deciding, Stored, Own, Left };
    struct Remade {
        Identity record;
        std::size_t order = 0;
        // The object or level whose script data was read when the record was handed, and
        // which one it was (an address may come again once its object went).
        const Core::Object* handedBy = nullptr;
        uint64_t handerSerial = 0;
        // Its own body, out of the physics engine the read one replaced.
        Core::SmartPtr<Physics2D::RigidBody> ownBody;
        bool bodyHeld = false;
        Outcome outcome = Outcome::Undecided;
        // Kept its own identity beside an object of the save with its identifier that stays.
        bool besideStored = false;
    };
    struct Decision;

    // What became of the object or level that handed a record.
    Outcome FateOfHander(const Remade& remade, Decision& decision);
    void Decide(GameObject& object, Decision& decision);
    // The object leaves the game as its record or its hander says, and so do the managed
    // objects its script made as the save was read that no record was handed to.
    void Leave(GameObject& object, Decision& decision);
    // The managed objects its script made as the save was read that no record was handed to
    // leave: the save holds what the object owned.
    void LetGoOfWhatItsScriptMadeAgain(GameObject& object, Decision& decision);
    // The saved object takes the script a stand-in ran for it, where its record carries none.
    void TakeScriptOf(GameObject& standIn, GameObject& saved);
    // The remade object that took the place of the one object the stream made under the record's
    // whole identity, where another than `object` did.
    GameObject* TookTheSameRecord(const GameObject& object, const Identity& record, Decision& decision) const;
    // The owner (an object or the level) keeps `to` where it kept `from`, under the same names.
    static void OwnerKeepsInstead(const Core::Object* owner, const GameObject& from, GameObject& to);
    // Made by the owner's script as the save was read, and handed no record.
    bool MadeAgainBy(const GameObject& object, const Core::Object& owner) const;
    uint32_t FreshCounter(uint32_t stored) const;
    // What a decision does to the remade object.
    static void TakePlaceOf(GameObject& object, const Remade& remade, GameObject& stored, Decision& decision);
    // A support's mount list the decisions edit, and the edits, once all is decided.
    static void MountListEdited(GameObject& support, Decision& decision);
    static void EditMountLists(Decision& decision);
    static bool TakeRecordIfUnclaimed(GameObject& object, const Remade& remade, std::unordered_set<uint64_t>& claimed);
    static void KeepOwnIdentity(GameObject& object, const Remade& remade);
    static void LetGoOfEngineObjects(GameObject& object, uint32_t collisionId, uint32_t physicsId);

    bool m_identifiersEnded = false;
    bool m_identifiersGiven = false;
    // Made until the counter was read, and given no identifier by the stream's record: the place
    // each was made in, and the objects in that order (null where one went).
    std::unordered_map<const GameObject*, std::size_t> m_made;
    std::vector<GameObject*> m_madeInOrder;
    // Made while read, by no record, whatever the counter did meanwhile.
    std::unordered_set<const GameObject*> m_madeUnread;
    std::vector<uint32_t> m_identifiersRead;
    // Remade objects, and in the order they were first handed a record (null where one went).
    std::unordered_map<const GameObject*, Remade> m_remade;
    std::vector<GameObject*> m_remadeInOrder;
    // Whose script data is being read, innermost last; every object that handed a record, until
    // it goes.
    std::vector<const Core::Object*> m_reading;
    std::unordered_map<const Core::Object*, uint64_t> m_handers;
    // Whose script runs, innermost last; which object or level's script made each object made
    // while read, and which one it was (an address may come again once its object went).
    struct Maker {
        const Core::Object* object = nullptr;
        uint64_t serial = 0;
    };
    std::vector<const Core::Object*> m_running;
    std::unordered_map<const GameObject*, Maker> m_madeBy;
    std::unordered_map<const Core::Object*, uint64_t> m_makers;
    // Let go of by their owners' lists, each with the owner, in that order (null where one went).
    std::unordered_map<const GameObject*, std::pair<std::size_t, Maker>> m_letGo;
    std::vector<GameObject*> m_letGoInOrder;
    uint64_t m_nextSerial = 1;
    std::vector<Collision2D::CollisionLayer::DynamicSlots> m_slotsRead;
    std::vector<Core::SmartPtr<Core::Object>> m_waitingHooks;
};

} // namespace Plaxen
