/*
 * Implements the object that a level's layers hold: its transform, the objects riding on it, its
 * collision object and rigid body (held by number), its script, and its save, network creation and
 * network sync streams. A setter stores the new value, passes it to whichever engines need it,
 * moves the mounts along and rebuilds the scene node's matrix last; rigid bodies report their
 * movement through static callbacks that end in the same kind of setters. The engines are looked
 * up through the running game at each call, so without a game the object's own fields still work
 * while engine calls give false, zero or null. Identifiers go through one process-wide table that
 * counts carriers, so Carry and Drop must stay paired in construction, renumbering and
 * destruction. While a saved game is read, LoadTakeBack is told what is made, read and destroyed,
 * and the static repair functions then make links between objects and engines agree.
 */
#include "framework/Plaxen_GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <typeinfo>
#include <unordered_map>
#include <vector>
#include <utility>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "collision/Collision_TileMap.h"
#include "core/PAL_FileSystem.h"
#include "core/math/Math_Matrix4x4.h"
#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_LoadTakeBack.h"
#include "framework/Plaxen_ManagedList.h"
#include "network/Plaxen_Network.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_RigidBody.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

namespace {

// Only a candidate for the next identifier: TakeFreshID steps past values that are still carried,
// so this can be set to a lower value at any time.
uint32_t s_nextObjectId = 0;
// The identifiers the objects that exist carry, each with how many carry it: while a load reads
// a record, the record's object and one made meanwhile may carry one identifier for a moment.
// The counter hands out none of them. An open-addressed table, so that making an object allocates
// nothing for it. Game objects are made and destroyed on the main thread only, as the counter
// always was: neither needs a lock.
class CarriedIdentifiers {
public:
    // Takes a slot for the first carrier and only raises the count for later ones. Carrying 7
    // twice gives one slot with count 2, and two Drops are needed before Contains(7) turns false.
    void Carry(uint32_t id)
    {
        // Keeps the table at most half full, so a probe meets an empty slot and ends. With 1024
        // slots the 512th identifier still fits (2 * 512 = 1024) and the 513th makes the table
        // grow (1026 > 1024). An empty table grows here at the first call.
        if (2 * (m_used + 1) > m_slots.size())
            Grow();
        std::size_t i = Home(id);
        while (Visit(i) && m_slots[i].id != id)
            i = (i + 1) & Mask();
        // The probe stopped either at the identifier's own slot or at an empty one; a count of
        // zero tells the two apart, whatever old id the empty slot still shows.
        if (!m_slots[i].count) {
            m_slots[i].id = id;
            ++m_used;
        }
        ++m_slots[i].count;
    }

    // Takes away one carrier; an identifier that nobody carries is ignored.
    void Drop(uint32_t id)
    {
        if (m_slots.empty())
            return;
        std::size_t i = Home(id);
        while (Visit(i) && m_slots[i].id != id)
            i = (i + 1) & Mask();
        // The first test catches an identifier that was not found. The second lowers the count and
        // stops while other carriers remain, so the slot is freed only with the last one.
        if (!m_slots[i].count || --m_slots[i].count)
            return;
        --m_used;
        // Those probed past the freed slot move back into it, so that every lookup stops at the
        // first empty slot.
        std::size_t hole = i;
        // Walks the rest of the run up to the next empty slot. The hole moves along with each
        // entry shifted back, and the last hole stays empty.
        for (std::size_t j = (i + 1) & Mask(); Visit(j); j = (j + 1) & Mask()) {
            const std::size_t home = Home(m_slots[j].id);
            // An entry may move back only if the hole is not before its home, measured as
            // distances round the ring. With the hole at 5 and an entry at 7, home 5 moves (2 >=
            // 2) but home 6 stays (1 < 2), as a lookup starting at 6 would miss it at 5. The mask
            // keeps this right across the end of the table: slot 1 is 3 past slot 1022 in a table
            // of 1024.
            if (((j - home) & Mask()) >= ((j - hole) & Mask())) {
                m_slots[hole] = m_slots[j];
                m_slots[j].count = 0;
                hole = j;
            }
        }
    }

    bool Contains(uint32_t id) const
    {
        if (m_slots.empty())
            return false;
        // Stops at the first empty slot, which is correct only because Drop closes the gaps it
        // makes.
        for (std::size_t i = Home(id); Visit(i); i = (i + 1) & Mask())
            if (m_slots[i].id == id)
                return true;
        return false;
    }

    // A running total of slots looked at by lookups, insertions, removals and growth, for
    // measuring how long the probes are.
    uint64_t Visited() const { return m_visited; }

private:
    struct Slot {
        uint32_t id = 0;
        uint32_t count = 0; // 0: empty
    };

    // Whether the slot is taken; every slot a call looks at is counted.
    bool Visit(std::size_t i) const
    {
        ++m_visited;
        return m_slots[i].count != 0;
    }

    // Works as a bit mask only while the size is a power of two. For an empty table it would be
    // the largest value, so callers check for empty or grow first.
    std::size_t Mask() const { return m_slots.size() - 1; }
    // Identifiers come from saves: the places are mixed with a key of this process, so that no
    // file can choose identifiers that crowd one place.
    std::size_t Home(uint32_t id) const
    {
        // Multiplication carries changes only towards the high bits, while the mask keeps only the
        // low ones; the shifts between and after the multiplications bring the high bits back
        // down.
        uint64_t x = id ^ m_key;
        x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
        x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ull;
        return static_cast<std::size_t>(x ^ (x >> 33)) & Mask();
    }
    static uint64_t NewKey()
    {
        std::random_device device;
        // Two 32-bit draws fill the 64-bit key. Slot positions therefore differ from run to run,
        // and nothing may depend on the order of the table.
        return (uint64_t(device()) << 32) ^ device();
    }
    // Starts at 1024 slots and then doubles, which keeps the size a power of two. The new table is
    // allocated before the swap, so a failed allocation leaves the old one in place.
    void Grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 1024 : m_slots.size() * 2);
        old.swap(m_slots);
        m_used = 0;
        for (const Slot& slot : old)
            if (slot.count) {
                // Each identifier has a single slot in the old table, so refilling looks for an
                // empty place without comparing ids. The homes are worked out again because the
                // mask has changed.
                std::size_t i = Home(slot.id);
                while (Visit(i))
                    i = (i + 1) & Mask();
                m_slots[i] = slot;
                ++m_used;
            }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    // Mutable, because Contains and Visit are const and still count.
    mutable uint64_t m_visited = 0;
    // Must stay the same for the life of the table: entries are found again only by hashing with
    // the key that placed them.
    const uint64_t m_key = NewKey();
};

// Never destroyed: objects a static holds may go after every other static.
CarriedIdentifiers& Carried()
{
    // Made at the first use, so a game object created while statics are still being set up finds
    // the table ready.
    static CarriedIdentifiers* const carried = new CarriedIdentifiers();
    return *carried;
}

void Carry(uint32_t id) { Carried().Carry(id); }
void Drop(uint32_t id) { Carried().Drop(id); }

// Asked for again at each use and not kept, so an object does not hold an engine pointer longer
// than the game does. Callers must expect null.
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

} // namespace

bool ScriptFileExists(const std::string& name)
{
    // The bare-name test comes first, so a name with a folder part never reaches the file system.
    return PAL::IsBareFileName(name) && PAL::IsReadableRegularFile(GetScriptFolder() + Core::String(name));
}

// These three overloads do nothing for a null script or one without a Lua state, so callers need
// not check. They do not look at the object's enabled flag; where that matters, the caller does.
void CallScriptFunction(LuaScript* script, const char* function)
{
    if (script && script->GetState())
        script->CallHook(function);
}

void CallScriptFunction(LuaScript* script, const char* function, float number)
{
    if (script && script->GetState())
        script->CallHook(function, static_cast<double>(number));
}

void CallScriptFunction(LuaScript* script, const char* function, Core::Base* object)
{
    if (script && script->GetState())
        script->CallHook(function, object);
}

// Gives the object its own scene node and an identifier no other object carries. A load in
// progress is told, because a script may be making again an object that the save also holds.
GameObject::GameObject() : m_node(CORE_NEW Engine::TransformationGroup()), m_id(TakeFreshID())
{
    if (LoadTakeBack* load = LoadTakeBack::Running())
        load->Made(*this);
}

GameObject::GameObject(lua_State*) : GameObject() { m_scriptEnabled = 1; }

// The copy gets its own node and a fresh identifier, and copies of the collision object and rigid
// body. It does not take over the original's layer, mounts, support or network identifier; whoever
// cloned it must place it.
GameObject::GameObject(const GameObject& other)
    : Core::Object(other),
      m_node(CORE_NEW Engine::TransformationGroup()),
      m_position(other.m_position),
      m_center(other.m_center),
      m_rotationAngle(other.m_rotationAngle),
      m_scaleX(other.m_scaleX),
      m_scaleY(other.m_scaleY),
      m_opacity(other.m_opacity),
      m_modulationColor(other.m_modulationColor),
      m_lifeTime(other.m_lifeTime),
      m_age(other.m_age),
      m_zOrder(other.m_zOrder),
      m_id(TakeFreshID()),
      m_destroyed(other.m_destroyed),
      m_destroyRequested(other.m_destroyRequested),
      m_transformEnabled(other.m_transformEnabled),
      m_tornDown(other.m_tornDown),
      m_name(other.m_name)
{
    if (LoadTakeBack* load = LoadTakeBack::Running())
        load->Made(*this);
    m_node->SetVisible(other.GetVisible(), true);
    m_scriptEnabled = other.m_scriptEnabled;
    m_scriptFileName = other.m_scriptFileName;
    m_scriptStarted = other.m_scriptStarted;

    // Identifier 0 means no collision object. The clone is placed at m_position, which the
    // initialiser list has already copied, and belongs to the new object.
    if (other.m_collisionId != 0)
        m_collisionId = CloneCollision(other.m_collisionId, this);
    if (other.m_physicsId != 0) {
        if (Physics2D::PhysicsEngine* physics = GetPhysics())
            m_physicsId = physics->CloneRigidBody(other.m_physicsId, this);
    }

    // Remembers the original's script even when the copy gets none of its own.
    m_sharedScript = other.m_script;
    if (m_scriptEnabled && other.m_script) {
        m_scriptCloned = 1;
        m_script = CreateScript();
        // Managed objects are cloned, not shared, and stored under the same names as globals in
        // the copy's own Lua state. An empty entry is kept as a null, so objects and names still
        // match by index.
        for (std::size_t i = 0; i < other.m_managedObjects.size(); ++i) {
            m_managedObjectNames.push_back(other.m_managedObjectNames[i]);
            const Core::SmartPtr<Core::Object>& source = other.m_managedObjects[i];
            Core::SmartPtr<Core::Object> copy(source ? source->Clone() : nullptr);
            m_managedObjects.push_back(copy);
            if (copy) {
                lua_State* L = m_script->GetState();
                copy->PushToLua(L);
                // lua_setfield takes the pushed object off the stack again, so the loop leaves the
                // stack level.
                lua_setfield(L, LUA_GLOBALSINDEX, other.m_managedObjectNames[i].c_str());
            }
        }
    }
    // Needed because the node is new and has no matrix yet. If the original had transforms
    // disabled, the copy's node keeps its starting matrix.
    UpdateTransform();
}

// The load is told first, while links and identifier are still in place. The identifier is dropped
// last, so nothing made during Teardown can be given it.
GameObject::~GameObject()
{
    if (LoadTakeBack* load = LoadTakeBack::Running())
        load->Gone(*this);
    GameObject::Teardown();
    Drop(m_id);
}

Core::Object* GameObject::Create() { return CORE_NEW GameObject(); }

int GameObject::PushToLua(lua_State* L) { return PushGameObject(L, this); }

Core::Object* GameObject::Clone() const { return CORE_NEW GameObject(*this); }

// Moves the counter only; objects that exist keep their identifiers. If 0 and 1 are still carried
// after a reset, the next new object steps past both and gets 2.
void GameObject::ResetObjectIDs() { s_nextObjectId = 0; }
uint32_t GameObject::GetNextObjectID() { return s_nextObjectId; }
void GameObject::SetNextObjectID(uint32_t id) { s_nextObjectId = id; }

uint64_t GameObject::GetIdentifierSlotsVisited() { return Carried().Visited(); }

// Finding and carrying happen together, so an object made right afterwards cannot be given the
// same identifier.
uint32_t GameObject::TakeFreshID()
{
    // Steps at most once per object that exists; the counter wraps round past the largest.
    while (Carried().Contains(s_nextObjectId))
        ++s_nextObjectId;
    const uint32_t id = s_nextObjectId++;
    Carry(id);
    return id;
}

// Does not ask whether the identifier is free, as two objects may share one for a moment during a
// load. The counter is not moved either: TakeFreshID steps over the value when it gets there.
void GameObject::SetID(uint32_t id)
{
    if (id == m_id)
        return;
    Carry(id);
    Drop(m_id);
    m_id = id;
}

// Hands out identifiers in list order: objects carrying 9, 4 and 7 become 0, 1 and 2 with the
// counter at 0 and those values free. Each object must be listed once and not be null: dropping
// one twice would take away another carrier's count.
void GameObject::RenumberFromCounter(const std::vector<GameObject*>& objects)
{
    // Their own identifiers are let go first, so that none keeps another from the counter.
    for (GameObject* object : objects)
        Drop(object->m_id);
    for (GameObject* object : objects)
        object->m_id = TakeFreshID();
}

// The hook call for events that run only while the script is enabled.
void GameObject::CallScript(const char* function)
{
    if (m_scriptEnabled)
        CallScriptFunction(m_script, function);
}

// ---- Lifecycle -------------------------------------------------------------------------------

void GameObject::Destroy()
{
    // Makes a second call harmless. Destroy itself releases nothing: it runs the hook, sets the
    // mark and tells the layer, while the collision object, body and script are let go in
    // Teardown.
    if (m_destroyed || m_destroyRequested)
        return;
    CallScriptFunction(m_script, "Destroy");
    m_destroyRequested = 1;
    if (m_layer)
        m_layer->RemoveGameObject(this);
}

void GameObject::OnStart() { CallScript("OnStart"); }

void GameObject::OnEnd() { CallScript("OnEnd"); }

void GameObject::Update(float dt)
{
    if (m_scriptEnabled)
        CallScriptFunction(m_script, "Update", dt);
}

// Runs one frame in one of two ways. An object this game controls ages and runs its Update; a copy
// on a client of a network game does neither and only follows the targets that NetworkSyncReceive
// stored.
void GameObject::UpdateFrame(float dt)
{
    Game* game = Game::GetGame();
    const bool remote = game && game->IsNetworkGame() && HasNetworkID() && !game->IsServer();
    if (!remote) {
        // A lifetime of 0 or less means no limit. With a lifetime of 1 and steps of 0.5 the age
        // reaches 0.5, then 1.0, which is not yet over, and the third frame destroys the object
        // without running its Update.
        if (m_lifeTime > 0.0f) {
            m_age += dt;
            if (m_age > m_lifeTime) {
                Destroy();
                return;
            }
        }
        Update(dt);
        PostUpdate(dt);
        return;
    }
    // A remote copy glides half way to the host's state every frame.
    Math::Vector2D position = m_position;
    // Half the remaining distance each frame: from 0 to a target of 100 the object goes to 50, 75,
    // 87.5 and so on. The step does not depend on dt.
    Math::Vector2D toTarget = m_networkTargetPosition - position;
    if (toTarget.Length() > 0.0f)
        position += toTarget * 0.5f;
    float angle = m_rotationAngle;
    if (angle != m_networkTargetAngle)
        angle += (m_networkTargetAngle - angle) * 0.5f;
    // Goes through the setters so that the engines and the mounts follow the glide too.
    SetRotationAngle(angle);
    SetPosition(position);
    PostUpdate(dt);
}

// Lets go of everything the object holds and cuts its links, once. It can run before the
// destructor, which calls it again without effect.
void GameObject::Teardown()
{
    if (m_tornDown)
        return;
    m_layer = nullptr;
    m_destroyed = 1;
    // Links between mounts and support are plain pointers, so both sides are cleared here;
    // otherwise a rider would later follow, or unmount from, an object that is gone.
    for (GameObject* mount : m_mounts)
        mount->m_mountSupport = nullptr;
    m_mounts.clear();
    if (m_mountSupport)
        m_mountSupport->UnMount(this);
    RemoveCollision();
    RemovePhysicalProperties();
    // The script goes before the managed objects: scripts hold no counted references, so the
    // references must last as long as the state that names the objects.
    if (m_script) {
        DestroyScript(m_script);
        m_script = nullptr;
    }
    // The object's own reference to each managed object goes; one held elsewhere lives on.
    m_managedObjects.clear();
    m_managedObjectNames.clear();
    m_tornDown = 1;
}

// ---- Identity ----------------------------------------------------------------------------------

void GameObject::SetName(const std::string& name)
{
    // The layer must hear of the change before m_name is overwritten, as it needs the old name to
    // find its entry. Without a layer, or with the same name, there is no index to change.
    if (name != m_name && m_layer)
        m_layer->RenameGameObject(this, m_name, name);
    m_name = name;
}

// ---- Transform ---------------------------------------------------------------------------------

void GameObject::SetPosition(const Math::Vector2D& position)
{
    // Worked out before the position is overwritten. Mounts are moved by the difference and keep
    // their offset: going from x = 10 to x = 15 shifts each of them by 5.
    const Math::Vector2D displacement = position - m_position;
    m_position = position;
    if (Collision2D::CollisionEngine* collision = GetCollision())
        collision->SetObjectPosition(m_collisionId, m_position);
    if (Physics2D::PhysicsEngine* physics = GetPhysics())
        physics->SetRigidBodyPosition(m_physicsId, m_position);
    for (GameObject* mount : m_mounts)
        mount->MoveWithSupport(m_position, displacement, 0.0f);
    UpdateTransform();
}

// Differs from SetPosition only in the collision engine call. OnBodyMovedBack uses it when the
// physics engine has corrected a body.
void GameObject::SetOldPosition(const Math::Vector2D& position)
{
    const Math::Vector2D displacement = position - m_position;
    m_position = position;
    if (Collision2D::CollisionEngine* collision = GetCollision())
        collision->SetObjectOldPosition(m_collisionId, m_position);
    if (Physics2D::PhysicsEngine* physics = GetPhysics())
        physics->SetRigidBodyPosition(m_physicsId, m_position);
    for (GameObject* mount : m_mounts)
        mount->MoveWithSupport(m_position, displacement, 0.0f);
    UpdateTransform();
}

void GameObject::SetCenter(const Math::Vector2D& center)
{
    m_center = center;
    if (Collision2D::CollisionEngine* collision = GetCollision())
        collision->SetObjectCenter(m_collisionId, m_center);
    if (m_physicsId != 0) {
        // Reads the body's mass properties, changes the centre alone and writes them back, so the
        // mass and the other values stay as they were. If they cannot be read, the body is left
        // alone.
        Physics2D::MassProperties mass;
        if (GetMassProperties(mass)) {
            mass.SetCenterOfMass(m_center);
            SetMassProperties(mass);
        }
    }
    UpdateTransform();
}

void GameObject::SetRotationAngle(float degrees)
{
    // Mounts need the change, not the new angle: they turn by it about this object's position,
    // with no displacement of their own.
    const float change = degrees - m_rotationAngle;
    m_rotationAngle = degrees;
    if (Collision2D::CollisionEngine* collision = GetCollision())
        collision->SetObjectOrientation(m_collisionId, m_rotationAngle);
    if (Physics2D::PhysicsEngine* physics = GetPhysics())
        physics->SetRigidBodyOrientation(m_physicsId, m_rotationAngle);
    for (GameObject* mount : m_mounts)
        mount->MoveWithSupport(m_position, Math::Vector2D(), change);
    UpdateTransform();
}

// The counterpart of SetRotationAngle for corrected bodies, again differing only in the collision
// engine call.
void GameObject::SetOldRotationAngle(float degrees)
{
    const float change = degrees - m_rotationAngle;
    m_rotationAngle = degrees;
    if (Collision2D::CollisionEngine* collision = GetCollision())
        collision->SetObjectOldOrientation(m_collisionId, m_rotationAngle);
    if (Physics2D::PhysicsEngine* physics = GetPhysics())
        physics->SetRigidBodyOrientation(m_physicsId, m_rotationAngle);
    for (GameObject* mount : m_mounts)
        mount->MoveWithSupport(m_position, Math::Vector2D(), change);
    UpdateTransform();
}

// Only the direction counts, not the length: (0, 1) and (0, 5) both give 90 degrees. A zero vector
// gives angle 0, as atan2(0, 0) is 0.
void GameObject::SetDirection(Math::Vector2D direction)
{
    SetRotationAngle(Math::RadiansToDegrees(std::atan2(direction.y, direction.x)));
}

void GameObject::SetDirectionX(float x)
{
    Math::Vector2D direction = GetDirection();
    direction.x = x;
    SetDirection(direction);
}

// The other part comes from the current unit direction, so the result depends on the present
// angle: at 0 degrees the direction is (1, 0), and setting y to 1 gives (1, 1), which is 45
// degrees.
void GameObject::SetDirectionY(float y)
{
    Math::Vector2D direction = GetDirection();
    direction.y = y;
    SetDirection(direction);
}

Math::Vector2D GameObject::GetDirection() const
{
    const float radians = Math::DegreesToRadians(m_rotationAngle);
    return Math::Vector2D(std::cos(radians), std::sin(radians));
}

void GameObject::GetDirection(float& x, float& y) const
{
    const Math::Vector2D direction = GetDirection();
    x = direction.x;
    y = direction.y;
}

// Affects only what is drawn: neither the collision engine nor the physics engine is told of the
// scale.
void GameObject::SetScale(float x, float y)
{
    m_scaleX = x;
    m_scaleY = y;
    UpdateTransform();
}

// Rebuilds the node's matrix from the fields. While transforms are disabled the node keeps its
// last matrix, although the fields go on changing.
void GameObject::UpdateTransform()
{
    if (!m_transformEnabled)
        return;
    using Math::Matrix4x4;
    // Read from the last factor to the first: scale, move the centre to the origin, turn, move
    // back, then place. The first two translations add up to m_position, so the centre lands
    // exactly there: with position (100, 50), centre (10, 10) and scale 1, the point (10, 10) is
    // drawn at (100, 50) at any angle. The centre is measured after scaling. The z order enters as
    // the depth.
    const Matrix4x4 local = Matrix4x4::Translation(m_position.x - m_center.x, m_position.y - m_center.y, m_zOrder) *
                            Matrix4x4::Translation(m_center.x, m_center.y, 0.0f) *
                            Matrix4x4::RotationZ(m_rotationAngle) *
                            Matrix4x4::Translation(-m_center.x, -m_center.y, 0.0f) *
                            Matrix4x4::Scale(m_scaleX, m_scaleY, 1.0f);
    m_node->SetTransformation(local);
}

// ---- Appearance --------------------------------------------------------------------------------

void GameObject::SetVisible(bool visible) { m_node->SetVisible(visible, true); }

bool GameObject::GetVisible() const { return m_node->GetVisible(); }

// ---- Mounting ----------------------------------------------------------------------------------

void GameObject::Mount(GameObject* object)
{
    // Mounting on itself would make MoveWithSupport call itself without end. Neither side owns the
    // other: both links are plain pointers.
    if (!object || object == this)
        return;
    m_mounts.push_back(object);
    object->m_mountSupport = this;
}

void GameObject::UnMount(GameObject* object)
{
    if (!object || object == this)
        return;
    for (auto it = m_mounts.begin(); it != m_mounts.end(); ++it) {
        if (*it == object) {
            object->m_mountSupport = nullptr;
            m_mounts.erase(it);
            // The erase has made the iterator invalid, so the loop must not go on.
            return;
        }
    }
}

// Gives each engine object at most one owner among the objects read, and clears numbers that no
// longer lead to an object of their own. The first pass drops old owners and collects claims, the
// second settles them. Where two live objects name one body, the later in the list wins and the
// earlier gets 0.
void GameObject::RepairEngineLinks(const std::vector<GameObject*>& objects,
                                   const std::unordered_set<const GameObject*>& held)
{
    Collision2D::CollisionEngine* collision = GetCollision();
    Physics2D::PhysicsEngine* physics = GetPhysics();
    // Only dynamic objects and tile maps can belong to a game object; a number that leads to
    // anything else counts as not found and is cleared below.
    auto collisionObject = [collision](uint32_t id) -> Collision2D::MainCollisionObject* {
        Collision2D::MainCollisionObject* found = collision ? collision->GetCollisionObject(id) : nullptr;
        const bool ownable = found && (found->GetKind() == Collision2D::ObjectKind::DynamicObject ||
                                       found->GetKind() == Collision2D::ObjectKind::TileMap);
        return ownable ? found : nullptr;
    };
    auto body = [physics](uint32_t id) { return physics ? physics->GetRigidBody(id).Get() : nullptr; };
    auto live = [&held](const GameObject* object) { return held.count(object) && !object->m_tornDown; };

    std::unordered_map<const Collision2D::MainCollisionObject*, GameObject*> collisionOwners;
    std::unordered_map<const Physics2D::RigidBody*, GameObject*> bodyOwners;
    for (GameObject* object : objects) {
        // Reading made every object that names one its owner, the ones that go with the stream
        // too; the owners found here are put back below.
        if (Collision2D::MainCollisionObject* found = collisionObject(object->m_collisionId))
            found->SetGameObject(nullptr);
        if (!live(object))
            continue;
        if (Collision2D::MainCollisionObject* found = collisionObject(object->m_collisionId))
            collisionOwners[found] = object;
        if (Physics2D::RigidBody* found = body(object->m_physicsId))
            bodyOwners[found] = object;
    }
    for (GameObject* object : objects) {
        // An object the level does not hold is about to go. With its numbers at 0, its Teardown
        // cannot remove engine objects that now belong to another.
        if (!held.count(object)) {
            object->m_collisionId = 0;
            object->m_physicsId = 0;
            continue;
        }
        if (object->m_tornDown)
            continue; // acts no more
        // The test for null comes first, so the map is not given a null key. A tile map keeps its
        // number here but gets no owner set.
        Collision2D::MainCollisionObject* found = collisionObject(object->m_collisionId);
        if (!found || collisionOwners[found] != object)
            object->m_collisionId = 0;
        else if (found->GetKind() == Collision2D::ObjectKind::DynamicObject)
            found->SetGameObject(object);
        Physics2D::RigidBody* own = body(object->m_physicsId);
        if (!own || bodyOwners[own] != object)
            object->m_physicsId = 0;
    }
    // A body no object read names is no read object's; one that came from the engine the level
    // was read beside keeps the object the game made it for.
    std::unordered_set<const void*> read(objects.begin(), objects.end());
    if (physics)
        for (const auto& each : physics->GetRigidBodyList())
            if (each) {
                // An owner is compared only as an address and never followed, since it may name an
                // object that no longer exists.
                const auto owner = bodyOwners.find(each.Get());
                if (owner != bodyOwners.end())
                    each->SetOwner(owner->second);
                else if (read.contains(each->GetOwner()))
                    each->SetOwner(nullptr);
            }
}

// Cuts links only: unlike Teardown it leaves the script and the engine objects as they are.
void GameObject::DropLinks()
{
    // What rides on it and what it rides on let go of it too: either may outlive it.
    for (GameObject* mount : m_mounts)
        if (mount->m_mountSupport == this)
            mount->m_mountSupport = nullptr;
    if (m_mountSupport)
        std::erase(m_mountSupport->m_mounts, this);
    m_layer = nullptr;
    m_mounts.clear();
    m_mountSupport = nullptr;
}

// Makes both sides of each mount link agree after a load. Objects that go are unlinked first, then
// the mount lists are cleaned, then the supports are checked against the cleaned lists, and last
// any circle is cut; each step relies on the ones before.
void GameObject::RepairMountLinks(const std::vector<GameObject*>& objects,
                                  const std::unordered_set<const GameObject*>& held)
{
    // What the stream made and the level does not hold goes; objects the game's scripts made
    // live on wherever they are, and keep their links with what stays.
    const std::unordered_set<const GameObject*> read(objects.begin(), objects.end());
    auto goes = [&](const GameObject* object) { return read.count(object) && !held.count(object); };
    for (GameObject* object : objects)
        if (goes(object))
            object->DropLinks();
    for (GameObject* object : objects) {
        if (goes(object))
            continue;
        // Catches an object listed twice, which would otherwise be moved twice for each move of
        // its support. A mount that names another support is dropped from this list as well.
        std::unordered_set<const GameObject*> listed;
        std::erase_if(object->m_mounts, [&](const GameObject* mount) {
            return goes(mount) || mount->m_mountSupport != object || !listed.insert(mount).second;
        });
    }
    for (GameObject* object : objects) {
        // A support stays only if its list still names this object, so a link that only one side
        // knows is gone after this loop.
        GameObject* support = object->m_mountSupport;
        if (support && (goes(support) ||
                        std::find(support->m_mounts.begin(), support->m_mounts.end(), object) == support->m_mounts.end()))
            object->m_mountSupport = nullptr;
    }
    // A support chain longer than there are objects runs in a circle: cut it at the object.
    for (GameObject* object : objects) {
        // With three objects A on B, B on C and C on A, counting from A reaches 4, which is more
        // than 3, so A is unmounted from B. From B the chain then ends after 2 steps. Without the
        // cut, MoveWithSupport would call itself for ever.
        std::size_t steps = 0;
        for (GameObject* s = object->m_mountSupport; s && steps <= objects.size(); s = s->m_mountSupport)
            ++steps;
        if (steps > objects.size())
            object->m_mountSupport->UnMount(object);
    }
}

// Carries a rider along with its support, and its own riders after it. The same support position
// goes down the whole tree, so all of them turn about one point and keep their places relative to
// each other.
void GameObject::MoveWithSupport(const Math::Vector2D& supportPosition, const Math::Vector2D& displacement,
                                 float angleChange)
{
    Collision2D::CollisionEngine* collision = GetCollision();
    Physics2D::PhysicsEngine* physics = GetPhysics();
    if (angleChange != 0.0f) {
        using Math::Matrix4x4;
        // Moves the support to the origin, turns, and moves back. A rider at (110, 0) on a support
        // at (100, 0) turned by 180 degrees lands at (90, 0), and its own angle grows by 180 as
        // well.
        const Matrix4x4 turn = Matrix4x4::Translation(supportPosition.x, supportPosition.y, 0.0f) *
                               Matrix4x4::RotationZ(angleChange) *
                               Matrix4x4::Translation(-supportPosition.x, -supportPosition.y, 0.0f);
        const Math::Vector3 turned = turn * Math::Vector3(m_position.x, m_position.y, 0.0f);
        m_position = Math::Vector2D(turned.x, turned.y);
        m_rotationAngle += angleChange;
        if (collision)
            collision->SetObjectOrientation(m_collisionId, m_rotationAngle);
        if (physics)
            physics->SetRigidBodyOrientation(m_physicsId, m_rotationAngle);
    }
    // Outside the angle test, since a plain move comes with an angle change of 0. The engines then
    // get the position after both the turn and the move.
    m_position += displacement;
    if (collision)
        collision->SetObjectPosition(m_collisionId, m_position);
    if (physics)
        physics->SetRigidBodyPosition(m_physicsId, m_position);
    for (GameObject* mount : m_mounts)
        mount->MoveWithSupport(supportPosition, displacement, angleChange);
    UpdateTransform();
}

// ---- Collision ---------------------------------------------------------------------------------

uint32_t GameObject::AddCollision(Collision2D::DynamicObject* object, int collisionLayer)
{
    Collision2D::CollisionEngine* collision = GetCollision();
    // Layers run from 0 to the engine's count minus 1. A refused object is left untouched, and the
    // result 0 means no collision object.
    if (!collision || !object || collisionLayer < 0 || collisionLayer >= collision->GetLayerCount())
        return 0;
    // Owner and centre are set before the object enters the engine, so the engine does not see it
    // without them.
    object->SetGameObject(this);
    // A centre set before the collision object came is its centre too.
    object->SetCenter(m_center);
    m_collisionId = collision->AddObject(object, static_cast<unsigned char>(collisionLayer), m_position);
    return m_collisionId;
}

// Places the clone at this object's position, not at that of the original collision object, so the
// position must be set before the call.
uint32_t GameObject::CloneCollision(uint32_t collisionId, GameObject* newOwner)
{
    Collision2D::CollisionEngine* collision = GetCollision();
    if (!collision || collisionId == 0)
        return 0;
    return collision->CloneObject(collisionId, m_position, newOwner);
}

void GameObject::RemoveCollision()
{
    if (Collision2D::CollisionEngine* collision = GetCollision())
        collision->RemoveObject(m_collisionId);
}

// Gives null for a number that leads to something else, such as a tile map, as well as for one
// that leads to nothing.
Collision2D::DynamicObject* GameObject::GetCollisionObject() const
{
    Collision2D::CollisionEngine* collision = GetCollision();
    if (!collision)
        return nullptr;
    return dynamic_cast<Collision2D::DynamicObject*>(collision->GetCollisionObject(m_collisionId));
}

Collision2D::TileMap* GameObject::GetTileMapCollisionObject() const
{
    Collision2D::CollisionEngine* collision = GetCollision();
    if (!collision)
        return nullptr;
    return dynamic_cast<Collision2D::TileMap*>(collision->GetCollisionObject(m_collisionId));
}

// Without an engine the result is built from a null list, so callers get a CollisionInfo either
// way.
CollisionInfo GameObject::GetCollisionInfo() const
{
    Collision2D::CollisionEngine* collision = GetCollision();
    return CollisionInfo(collision ? collision->GetCollisionResults(m_collisionId) : nullptr);
}

bool GameObject::ObjectInCollision() const
{
    Collision2D::CollisionEngine* collision = GetCollision();
    if (!collision)
        return false;
    return collision->ObjectInCollision(m_collisionId);
}

// ---- Physics -----------------------------------------------------------------------------------

bool GameObject::AddPhysicalProperties(const Physics2D::MassProperties& mass, int integrationMethod)
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    // An object has at most one body: a second call gives false and leaves the first body and its
    // mass unchanged.
    if (!physics || m_physicsId != 0)
        return false;
    // The callbacks, with this object as their data, are how movement worked out by the physics
    // engine comes back to it. Position and angle are set before the body joins the engine, so it
    // starts where the object is.
    Core::SmartPtr<Physics2D::RigidBody> body(
        CORE_NEW Physics2D::RigidBody(mass, integrationMethod, &GameObject::OnBodyMoved, &GameObject::OnBodyMovedBack, this));
    body->SetPosition(m_position);
    body->SetOrientation(m_rotationAngle);
    m_physicsId = physics->AddRigidBody(body);
    return true;
}

bool GameObject::RemovePhysicalProperties()
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    if (!physics || m_physicsId == 0)
        return false;
    const bool removed = physics->RemoveRigidBody(m_physicsId);
    // Cleared whatever the engine answered, so a second call returns false and
    // AddPhysicalProperties may give a new body.
    m_physicsId = 0;
    return removed;
}

// Like the calls that follow, it gives false without a physics engine and otherwise passes on the
// engine's answer for this body number.
bool GameObject::SetMassProperties(const Physics2D::MassProperties& mass)
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->SetMassProperties(m_physicsId, mass);
}

bool GameObject::GetMassProperties(Physics2D::MassProperties& mass) const
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->GetMassProperties(m_physicsId, mass);
}

bool GameObject::GetCenterOfMass(Math::Vector2D& center) const
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->GetRigidBodyCenterOfMass(m_physicsId, center);
}

bool GameObject::SetVelocity(const Math::Vector2D& velocity)
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->SetRigidBodyVelocity(m_physicsId, velocity);
}

bool GameObject::GetVelocity(Math::Vector2D& velocity) const
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->GetRigidBodyVelocity(m_physicsId, velocity);
}

bool GameObject::SetAngularVelocity(float velocity)
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->SetRigidBodyAngularVelocity(m_physicsId, velocity);
}

bool GameObject::GetAngularVelocity(float& velocity) const
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->GetRigidBodyAngularVelocity(m_physicsId, velocity);
}

bool GameObject::AddForce(Core::SmartPtr<Physics2D::Force> force)
{
    int forceId = 0;
    return AddForce(force, forceId);
}

// The force number is written only on success; on failure the caller's variable keeps its value.
// RemoveForce takes the same number back.
bool GameObject::AddForce(Core::SmartPtr<Physics2D::Force> force, int& forceId)
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    unsigned index = 0;
    if (!physics || !physics->AddRigidBodyForce(m_physicsId, force, index))
        return false;
    forceId = static_cast<int>(index);
    return true;
}

bool GameObject::RemoveForce(int forceId)
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->RemoveRigidBodyForce(m_physicsId, static_cast<unsigned>(forceId));
}

bool GameObject::RemoveAllForces()
{
    Physics2D::PhysicsEngine* physics = GetPhysics();
    return physics && physics->RemoveAllRigidBodyForces(m_physicsId);
}

// Keeps the direction of travel and changes the length: a velocity of (3, 4) set to speed 10
// becomes (6, 8). Gives false when there is no velocity to read.
bool GameObject::SetSpeed(float speed)
{
    Math::Vector2D velocity;
    if (!GetVelocity(velocity))
        return false;
    velocity.Normalize();
    return SetVelocity(velocity * speed);
}

bool GameObject::GetSpeed(float& speed) const
{
    Math::Vector2D velocity;
    if (!GetVelocity(velocity))
        return false;
    speed = velocity.Length();
    return true;
}

// The reverse of SetSpeed: the speed stays and the direction changes. A body moving at (3, 4),
// given the direction (0, 2), goes on at (0, 5), as the length of the argument does not count.
bool GameObject::SetVelocityDirection(const Math::Vector2D& direction)
{
    float speed = 0.0f;
    if (!GetSpeed(speed))
        return false;
    Math::Vector2D unit = direction;
    unit.Normalize();
    return SetVelocity(unit * speed);
}

bool GameObject::GetVelocityDirection(Math::Vector2D& direction) const
{
    Math::Vector2D velocity;
    if (!GetVelocity(velocity))
        return false;
    velocity.Normalize();
    direction = velocity;
    return true;
}

// Called for a moved body, with the data stored beside it. The setters pass the new place on to
// the collision object, the mounts and the node. The data must have been stored as a GameObject
// pointer, because a cast from void cannot adjust a pointer of another type.
void GameObject::OnBodyMoved(Physics2D::RigidBody* body, void* owner)
{
    GameObject* object = static_cast<GameObject*>(owner);
    if (!body || !object)
        return;
    object->SetPosition(body->GetPosition());
    object->SetRotationAngle(body->GetOrientation());
}

// The same path for a body the physics engine has put back, through the setters that change the
// collision engine's old state.
void GameObject::OnBodyMovedBack(Physics2D::RigidBody* body, void* owner)
{
    GameObject* object = static_cast<GameObject*>(owner);
    if (!body || !object)
        return;
    object->SetOldPosition(body->GetPosition());
    object->SetOldRotationAngle(body->GetOrientation());
}

// Gives bodies the two callbacks that AddPhysicalProperties installs, for bodies that did not come
// from there. It sets no owners; those are settled in RepairEngineLinks.
void GameObject::RestoreBodyCallbacks(const std::vector<Core::SmartPtr<Physics2D::RigidBody>>& bodies)
{
    for (const auto& body : bodies)
        if (body) {
            body->SetMovedCallback(&GameObject::OnBodyMoved);
            body->SetCorrectedCallback(&GameObject::OnBodyMovedBack);
        }
}

// ---- Network -----------------------------------------------------------------------------------

bool GameObject::IsRemoteCopy() const
{
    if (!m_networkId)
        return false;
    Game* game = Game::GetGame();
    // Without a running game, an object with a network identifier counts as a remote copy. Unlike
    // the test in UpdateFrame, this one does not ask whether a network game is on.
    return !(game && game->IsServer());
}

void GameObject::SetNetworkID(NetObjectID* id) { m_networkId = id; }

VekPlayer* GameObject::GetNetworkOwner() const
{
    Game* game = Game::GetGame();
    if (!m_networkId || !game || !game->GetNetworkEngine())
        return nullptr;
    return game->GetNetworkEngine()->FindPlayer(m_networkId->GetOwner());
}

// Null stands for the local player; if there is none either, the owner becomes 0. Gives false only
// for an object without a network identifier.
bool GameObject::ChangeNetworkOwner(VekPlayer* player)
{
    if (!m_networkId)
        return false;
    Game* game = Game::GetGame();
    if (!player && game && game->GetNetworkEngine())
        player = game->GetNetworkEngine()->GetLocalPlayer();
    const int owner = player ? static_cast<int>(player->GetID()) : 0;
    // Makes a new identifier with the same number, so other machines still find the object under
    // it while its owner changes.
    m_networkId = CORE_NEW NetObjectID(owner, static_cast<unsigned>(m_networkId->GetID()));
    return true;
}

// On the server of a network game, an object owned by a player reads that player's keyboard, so
// one script can serve all players. In other cases, including an owner of 0 or one who cannot be
// found, it gets this game's own keyboard.
Input::Keyboard* GameObject::GetNetworkKeyboard() const
{
    Game* game = Game::GetGame();
    if (!game)
        return nullptr;
    VekNet* net = game->GetNetworkEngine();
    if (m_networkId && m_networkId->GetOwner() && net && net->IsServer() && net->IsNetworkGame())
        if (VekPlayer* owner = net->FindPlayer(m_networkId->GetOwner()); owner && owner->GetKeyboard())
            return owner->GetKeyboard();
    return game->GetKeyboard();
}

Input::Mouse* GameObject::GetNetworkMouse() const
{
    Game* game = Game::GetGame();
    if (!game)
        return nullptr;
    VekNet* net = game->GetNetworkEngine();
    if (m_networkId && m_networkId->GetOwner() && net && net->IsServer() && net->IsNetworkGame())
        if (VekPlayer* owner = net->FindPlayer(m_networkId->GetOwner()); owner && owner->GetMouse())
            return owner->GetMouse();
    return game->GetMouse();
}

bool GameObject::CreateComponentManager()
{
    m_componentManager = CORE_NEW VekComponentManager();
    Game* game = Game::GetGame();
    return game && game->IsServer();
}

// ---- Script ------------------------------------------------------------------------------------

void GameObject::RunScript(bool skipConstructor)
{
    // The name may come from a file or a message: only a name inside the scripts folder runs.
    if (!PAL::IsBareFileName(m_scriptFileName))
        return;
    // A script made earlier is used again, so globals set in its state before this call are not
    // lost with it.
    if (!m_script)
        m_script = CreateScript();
    const Core::String path = GetScriptFolder() + Core::String(m_scriptFileName);
    // If a script from the same path is already loaded, it serves as the source in place of the
    // file, unless it is this object's own.
    m_sharedScript = FindScript(path);
    // Lives until the function returns, so both the loading and the constructor call happen while
    // the load knows whose script is running.
    const LoadTakeBack::ScriptRuns runs(*this);
    lua_State* L = m_script->GetState();
    // Set before the script is loaded, so that code in it can already use self.
    PushToLua(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "self");
    if (m_sharedScript && m_sharedScript != m_script)
        m_script->LoadFromScript(m_sharedScript);
    else
        m_script->Load(path);
    m_scriptStarted = 1;
    if (!skipConstructor)
        CallScriptFunction(m_script, "Constructor");
}

void GameObject::ResumeKeptScript()
{
    // Its record carries no script (another script ran it); where no stand-in's script became its
    // own as the save was read, its script starts again without its constructor, knowing what it
    // kept by the names it kept them under.
    if (m_script || m_tornDown || !m_scriptStarted || m_scriptFileName.empty() || m_managedHeldAsRead.empty())
        return;
    // Must come before the binding, as RunScript makes the script that the kept objects are bound
    // to.
    RunScript(true);
    ManagedList::BindHeld(m_script, m_managedObjects, m_managedObjectNames, m_managedHeldAsRead);
}

bool GameObject::AcceptPeerScript(const std::string& name)
{
    // Remembers the last refused name, so sync messages that repeat it neither ask the file system
    // again nor print another line.
    if (name == m_refusedPeerScript)
        return false;
    if (ScriptFileExists(name))
        return true;
    m_refusedPeerScript = name;
    std::fprintf(stderr, "network: object \"%s\" names the script \"%s\", which this game does not have; it runs "
                         "without a script\n",
                 m_name.c_str(), name.c_str());
    return false;
}

void GameObject::AddManagedObject(Core::Object* object, const std::string& name)
{
    // Objects and names are two lists matched by index and must grow together. The object gets a
    // counted reference here.
    m_managedObjects.emplace_back(object);
    m_managedObjectNames.push_back(name);
    // The list no longer matches what the save held, so the next Save writes it in full, with its
    // entries, and not in the form it was read in.
    m_managedListAsRead = false;
    m_managedDataAsRead = false;
}

void GameObject::FindObjectsByName(const std::string& name, std::list<GameObject*>& out)
{
    // Cleared before the level is asked for, so without a level the caller gets an empty list.
    out.clear();
    if (Level* level = Level::GetCurrent())
        level->GetGameObjectsByName(name, out);
}

// ---- Streams -----------------------------------------------------------------------------------

void GameObject::Save(Core::File& file)
{
    // The order of the writes is the format: Load reads the same fields in the same order, so a
    // change here needs the same change there.
    file << m_position << m_center << m_rotationAngle;
    file << static_cast<uint32_t>(m_mounts.size());
    for (GameObject* mount : m_mounts)
        file.WriteObject(mount);
    file.WriteObject(m_mountSupport);
    file.WriteObject(m_layer);
    // The name the layer files the object under in this save, whatever a script renamed since.
    file << (m_layer ? m_layer->GetSavedName(*this) : m_name);
    file << m_scaleX << m_scaleY << m_opacity << m_modulationColor;
    file << static_cast<uint8_t>(GetVisible() ? 1 : 0);
    file << m_lifeTime << m_age << m_zOrder;
    // The body as it was when the save began: the physics engine is written as it was then.
    const Physics2D::PhysicsEngine* physics = GetPhysics();
    file << m_id << m_collisionId << (physics ? physics->GetSavedId(this, m_physicsId) : m_physicsId);
    file << m_destroyed << m_destroyRequested << m_transformEnabled << m_tornDown;
    // The managed objects' data is written whenever Load will restart the script and read it,
    // whether or not the script waits right now; only the script's own "Save" needs it running.
    // A torn-down object's script is gone: Load restarts none for it.
    const bool scriptData = HasScriptData() && !m_tornDown;
    // A list read from a save that held none is written without one again, until AddManagedObject
    // changes it.
    const bool listed = scriptData && !m_managedListAsRead;
    // A script another script ran (its hooks do not run) keeps objects all the same.
    const bool kept = !scriptData && !m_tornDown && m_scriptStarted && !m_scriptFileName.empty() &&
                      std::ranges::any_of(m_managedObjects, [](const auto& object) { return object.Get() != nullptr; });
    const bool byReference = (listed || kept) && !m_managedDataAsRead && ManagedList::NamesItsObjects(m_managedObjects);
    // Three flag bits share the byte of the cloned mark and tell Load which form follows. Listed
    // and kept exclude each other, as one needs script data and the other its absence.
    file << m_scriptEnabled << m_scriptFileName
         << static_cast<uint8_t>(m_scriptCloned | (listed ? ManagedListed : 0) | (kept ? ManagedKept : 0) |
                                 (byReference ? ManagedByReference : 0))
         << m_scriptStarted;
    if (scriptData || kept) {
        // A managed object's own script may add more while it is written.
        const std::vector<Core::SmartPtr<Core::Object>> managed = m_managedObjects;
        if (byReference) {
            ManagedList::WriteReferences(file, managed, m_managedObjectNames, m_script, m_managedHeldAsRead);
        } else {
            if (listed || kept)
                ManagedList::WriteEntries(file, managed, m_managedObjectNames, m_script, m_managedHeldAsRead);
            // The data follows in list order, with nothing written for empty entries; reading
            // works only if the list then holds the same objects in the same order.
            for (const auto& object : managed)
                if (object)
                    object->Save(file);
        }
        if (scriptData)
            CallScriptFunction(m_script, "Save");
    }
}

// Decided by stored fields only, so that writing and reading agree.
bool GameObject::HasScriptData() const { return m_scriptEnabled && m_scriptStarted && !m_scriptFileName.empty(); }

void GameObject::Load(Core::File& file)
{
    LoadTakeBack* load = LoadTakeBack::Running();
    // Made by the stream, the object is filed by the layer its record names as that layer reads
    // its lists. A record handed to an object the game already has (a script made it again as
    // the save is read) leaves it with the layer that holds it, if any, and renames it through
    // that layer's index; it keeps the links its script gave it until the load decides which
    // object it is, as it keeps its identifier.
    const bool made = file.IsReadingNew(this);
    if (load)
        load->ReadsRecord(*this, made); // the record gives the identifier
    file >> m_position >> m_center >> m_rotationAngle;
    // Scripts the mounts run as they are read may mount objects on this one too.
    const bool takesLinks = made || !load;
    std::vector<GameObject*> storedMounts;
    // Links are read from the stream in either case, to keep the position right; those of an
    // object that keeps its own links go into a list that is thrown away.
    std::vector<GameObject*>& mounts = takesLinks ? m_mounts : storedMounts;
    mounts.clear();
    const uint32_t count = file.ReadLength();
    // Stops at the first error, so a damaged count does not keep the loop running. An entry that
    // gives no object is left out.
    for (uint32_t i = 0; i < count && !file.HasError(); ++i)
        if (GameObject* mount = file.ReadObjectAs<GameObject>())
            mounts.push_back(mount);
    GameObject* support = file.ReadObjectAs<GameObject>();
    if (takesLinks)
        m_mountSupport = support;
    Layer* storedLayer = file.ReadObjectAs<Layer>();
    std::string name;
    file >> name;
    if (made) {
        m_layer = storedLayer;
        m_name = std::move(name);
    } else {
        SetName(name);
    }
    file >> m_scaleX >> m_scaleY >> m_opacity >> m_modulationColor;
    uint8_t visible = 1;
    file >> visible;
    file >> m_lifeTime >> m_age >> m_zOrder;
    // A torn-down object has no script: its record holds no script data.
    bool recordTornDown = false;
    if (made) {
        uint32_t id = m_id;
        file >> id >> m_collisionId >> m_physicsId;
        // Goes through SetID and not straight into the field, so the table of carried identifiers
        // follows.
        SetID(id);
        file >> m_destroyed >> m_destroyRequested >> m_transformEnabled >> m_tornDown;
        recordTornDown = m_tornDown != 0;
        if (load && !file.HasError())
            load->IdentifierRead(m_id);
    } else {
        // Which object this one is, the load decides once the save is read whole: until then it
        // keeps its own identifier, engine objects and flags.
        LoadTakeBack::Identity record;
        file >> record.id >> record.collisionId >> record.physicsId;
        file >> record.destroyed >> record.destroyRequested >> m_transformEnabled >> record.tornDown;
        recordTornDown = record.tornDown != 0;
        // With a load running but the stream already in error, neither branch applies: the record
        // is dropped and the object keeps what it has.
        if (load && !file.HasError()) {
            load->Handed(*this, record);
            load->IdentifierRead(record.id);
        } else if (!load) {
            SetID(record.id);
            m_collisionId = record.collisionId;
            m_physicsId = record.physicsId;
            m_destroyed = record.destroyed;
            m_destroyRequested = record.destroyRequested;
            m_tornDown = record.tornDown;
        }
    }
    uint8_t cloned = 0;
    file >> m_scriptEnabled >> m_scriptFileName >> cloned >> m_scriptStarted;
    // Takes out the flag bits Save added, so that they do not end up in the next save or a network
    // message.
    m_scriptCloned = cloned & ~(ManagedListed | ManagedKept | ManagedByReference);
    const bool byReference = (cloned & ManagedByReference) != 0;
    m_managedDataAsRead = false;

    m_sharedScript = nullptr;
    m_node->SetVisible(visible != 0, true);
    // Asks the record's torn-down flag, not the object's, as an object handed a record may still
    // have flags of its own that say otherwise.
    if (HasScriptData() && !recordTornDown) {
        // A script this game does not have means the save is not one of its own.
        if (!ScriptFileExists(m_scriptFileName))
            file.SetError();
        else
            RunScript(false);
        const bool listed = (cloned & ManagedListed) != 0;
        if (byReference) {
            if (!listed)
                file.SetError(); // not as this game writes them
            ManagedList::ReadReferences(file, *this, m_script, m_managedObjects, m_managedObjectNames);
        } else {
            const ManagedList::ReadingData nested(file);
            if (listed)
                ManagedList::ReadEntries(file, *this, m_script, m_managedObjects, m_managedObjectNames);
            // Reading runs over a copy, as an object's own script may add managed objects while
            // its data is read.
            const std::vector<Core::SmartPtr<Core::Object>> managed = m_managedObjects;
            const LoadTakeBack::ReadingScriptData reading(*this);
            for (const auto& object : managed)
                if (object)
                    object->Load(file);
            m_managedDataAsRead = listed;
        }
        // Remembers the form of the save, so that Save can write the same form again.
        m_managedListAsRead = !listed;
        if (load)
            load->LoadHookWaits(*this);
        else
            CallScriptFunction(m_script, "Load");
    } else if (cloned & ManagedKept) {
        // No script runs for the record: what its script kept is what the save holds, read into
        // what the script made again where another script ran it as the save was read.
        if (recordTornDown || m_scriptFileName.empty() || !m_scriptStarted)
            file.SetError(); // not as this game writes them
        // What its constructor found already read (it did not make it) is no entry's: each entry
        // names the saved object, which the load takes back by its record.
        if (load)
            for (std::size_t i = 0; i < m_managedObjects.size(); ++i)
                if (auto* found = dynamic_cast<GameObject*>(m_managedObjects[i].Get());
                    found && !load->MadeWhileRead(*found)) {
                    m_managedObjects.erase(m_managedObjects.begin() + static_cast<std::ptrdiff_t>(i));
                    if (i < m_managedObjectNames.size())
                        m_managedObjectNames.erase(m_managedObjectNames.begin() + static_cast<std::ptrdiff_t>(i));
                    // At index 0 the unsigned value wraps to its largest and the loop's increment
                    // brings it back to 0, so the entry that moved up is looked at next.
                    --i;
                }
        if (byReference) {
            ManagedList::ReadReferences(file, *this, m_script, m_managedObjects, m_managedObjectNames,
                                        &m_managedHeldAsRead);
        } else {
            const ManagedList::ReadingData nested(file);
            ManagedList::ReadEntries(file, *this, m_script, m_managedObjects, m_managedObjectNames,
                                     &m_managedHeldAsRead);
            const std::vector<Core::SmartPtr<Core::Object>> managed = m_managedObjects;
            const LoadTakeBack::ReadingScriptData reading(*this);
            for (const auto& object : managed)
                if (object && !file.HasError())
                    object->Load(file);
            m_managedDataAsRead = true;
        }
        // Set after the list is read, so the next Save may write it with its entries.
        m_managedListAsRead = false;
    } else if (!recordTornDown && m_scriptStarted && !m_scriptFileName.empty()) {
        // Its script, another script ran, kept nothing when the game saved: nor does it now, whatever
        // its constructor found as the save was read.
        if (load)
            for (const auto& object : m_managedObjects)
                if (auto* gameObject = dynamic_cast<GameObject*>(object.Get()))
                    load->LetGoOf(*this, *gameObject);
        m_managedObjects.clear();
        m_managedObjectNames.clear();
        m_managedHeldAsRead.clear();
    }
    // The collision engine is read before the objects and does not keep owners.
    if (!m_tornDown)
        if (Collision2D::DynamicObject* object = GetCollisionObject())
            object->SetGameObject(this);
    UpdateTransform();
}

// Everything a peer needs to make the object, in the order NetworkLoad reads it. The collision
// object, body, mounts and managed objects are not part of it.
void GameObject::NetworkSave(Core::File& file)
{
    file << m_name << m_position << m_center << m_rotationAngle << m_scaleX << m_scaleY;
    file << static_cast<uint8_t>(GetVisible() ? 1 : 0);
    file << m_lifeTime << m_age << m_zOrder << m_modulationColor;
    // Two zero fields that NetworkLoad reads and ignores; they must stay on both sides to keep the
    // positions right.
    file << uint32_t(0) << uint32_t(0);
    // Owner and number follow only after a 1, so the reader must test this byte before reading
    // them.
    file << static_cast<uint8_t>(m_networkId ? 1 : 0);
    if (m_networkId)
        file << static_cast<uint32_t>(m_networkId->GetOwner()) << static_cast<uint32_t>(m_networkId->GetID());
    file << m_scriptEnabled << m_scriptFileName << m_scriptCloned << m_scriptStarted;
    if (m_scriptEnabled && m_script && m_scriptStarted)
        CallScriptFunction(m_script, "NetworkSave");
}

// A name from a peer is a rename like any other: the layer's index follows it.
void GameObject::ReadNetworkName(Core::File& file)
{
    std::string name;
    file >> name;
    if (!file.HasError())
        SetName(name);
}

// A centre from a peer reaches the collision object as one the game sets.
void GameObject::ReadNetworkCentre(Core::File& file)
{
    // The engine is called only when the centre really changed, as each sync message carries it.
    // The node's matrix is left to the caller.
    const Math::Vector2D before = m_center;
    file >> m_center;
    if (m_center.x != before.x || m_center.y != before.y)
        if (Collision2D::CollisionEngine* collision = GetCollision())
            collision->SetObjectCenter(m_collisionId, m_center);
}

void GameObject::NetworkLoad(Core::File& file)
{
    ReadNetworkName(file);
    file >> m_position;
    // The target starts at the object's own place, so UpdateFrame does not glide anywhere before
    // the first sync arrives.
    m_networkTargetPosition = m_position;
    ReadNetworkCentre(file);
    file >> m_rotationAngle;
    m_networkTargetAngle = m_rotationAngle;
    // Makes the first sync place the object at once, as it may have moved far since this message
    // was written.
    m_networkFirstSync = 1;
    uint8_t visible = 1;
    file >> m_scaleX >> m_scaleY >> visible;
    m_node->SetVisible(visible != 0, true);
    file >> m_lifeTime >> m_age >> m_zOrder >> m_modulationColor;
    uint32_t unused = 0;
    file >> unused >> unused;
    // A copy made here follows the sender's positions; a body of its own would move it as well.
    RemovePhysicalProperties();
    RemoveAllForces();
    uint8_t hasId = 0;
    file >> hasId;
    if (hasId) {
        uint32_t owner = 0;
        uint32_t number = 0;
        file >> owner >> number;
        m_networkId = CORE_NEW NetObjectID(static_cast<int>(owner), number);
    }
    m_sharedScript = nullptr;
    std::string scriptFileName;
    file >> m_scriptEnabled >> scriptFileName >> m_scriptCloned >> m_scriptStarted;
    // The name is taken over only if the stream is whole and this game has the script; otherwise
    // the object goes on with its script switched off.
    if (m_scriptEnabled && !file.HasError() && AcceptPeerScript(scriptFileName))
        m_scriptFileName = scriptFileName;
    else
        m_scriptEnabled = 0;
    if (m_scriptEnabled && m_scriptStarted && !file.HasError()) {
        // The constructor runs first, so the script's own hook then reads its data into a state
        // that is set up.
        RunScript(false);
        CallScriptFunction(m_script, "NetworkLoad");
    }
    UpdateTransform();
}

// The short form for repeated updates: lifetime, age, z order and network identifier are left out,
// and the script's name goes only with a started script.
void GameObject::NetworkSyncSend(Core::File& file)
{
    file << m_name << m_position << m_center << m_rotationAngle << m_scaleX << m_scaleY;
    file << static_cast<uint8_t>(GetVisible() ? 1 : 0);
    file << m_modulationColor << m_scriptEnabled << m_scriptStarted;
    if (m_scriptEnabled && m_scriptStarted) {
        file << m_scriptFileName;
        CallScriptFunction(m_script, "NetworkSyncSend");
    }
}

void GameObject::NetworkSyncReceive(Core::File& file)
{
    ReadNetworkName(file);
    // Position and angle go into the targets, not into the object itself; UpdateFrame moves it
    // there by halves.
    file >> m_networkTargetPosition;
    ReadNetworkCentre(file);
    file >> m_networkTargetAngle;
    // The first message after NetworkLoad sets position and angle directly, through the setters so
    // that the engines and mounts follow; later ones leave that to the glide.
    if (m_networkFirstSync) {
        m_rotationAngle = m_networkTargetAngle;
        SetPosition(m_networkTargetPosition);
        SetRotationAngle(m_networkTargetAngle);
        m_networkFirstSync = 0;
    }
    uint8_t visible = 1;
    file >> m_scaleX >> m_scaleY >> visible;
    m_node->SetVisible(visible != 0, true);
    uint8_t senderStarted = 0;
    file >> m_modulationColor >> m_scriptEnabled >> senderStarted;
    // The same condition as in NetworkSyncSend, with the sender's flag: whether the script has
    // started here says nothing about what the stream holds.
    if (m_scriptEnabled && senderStarted) {
        std::string scriptFileName;
        file >> scriptFileName;
        if (file.HasError())
            return;
        // A name already in use is not checked again. When a new one is refused the script is
        // switched off, and the rest of the message, written by the sender's script, is left
        // unread.
        if (scriptFileName != m_scriptFileName && !AcceptPeerScript(scriptFileName)) {
            m_scriptEnabled = 0;
            return;
        }
        m_scriptFileName = scriptFileName;
        // Starts the script without its constructor; the hook called next brings its state from
        // the sender.
        if (!m_scriptStarted)
            RunScript(true);
        CallScriptFunction(m_script, "NetworkSyncReceive");
    }
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::GameObject)
