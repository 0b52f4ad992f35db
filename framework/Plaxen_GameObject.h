#pragma once
// The base of everything that lives in a layer: a name and a per-level identifier, a 2D
// transform kept in its own scene node, appearance, a lifetime, mounting, an optional
// collision object and rigid body (named by the engines' identifiers), an optional script
// with the objects it owns, and a network identity. The layer drives it through the frame
// with the virtual operations below.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "scene/Engine_TransformationGroup.h"

struct lua_State;
class LuaScript;

// The script method table of GameObject, in table order; the script interface (script/) defines
// one member function Script<name> for each, and the derived classes' tables repeat them.
#define PLAXEN_GAMEOBJECT_SCRIPT_METHODS(X) \
    X(ObjectFunction) X(AddManagedObject) X(Mount) X(GetMount) X(UnMount) X(GetMountsCount) X(IsMounted) \
    X(GetMountSupport) X(GetLayer) X(SetName) X(GetName) X(GetID) X(SetLifeTime) X(GetLifeTime) X(GetAge) \
    X(ResetAge) X(SetVisible) X(GetVisible) X(Destroy) X(IsDestroyed) X(SetPosition) X(SetPositionX) \
    X(SetPositionY) X(GetPosition) X(GetPositionX) X(GetPositionY) X(SetOldPosition) X(SetZOrder) X(GetZOrder) \
    X(SetRotationAngle) X(SetOldRotationAngle) X(GetRotationAngle) X(SetDirection) X(SetDirectionX) \
    X(SetDirectionY) X(GetDirection) X(GetDirectionX) X(GetDirectionY) X(SetScale) X(SetScaleX) X(SetScaleY) \
    X(GetScale) X(GetScaleX) X(GetScaleY) X(SetCenter) X(SetCenterX) X(SetCenterY) X(GetCenter) X(GetCenterX) \
    X(GetCenterY) X(SetModulationColor) X(SetModulationR) X(SetModulationG) X(SetModulationB) \
    X(GetModulationColor) X(GetModulationR) X(GetModulationG) X(GetModulationB) X(SetOpacity) X(GetOpacity) \
    X(AddCollision) X(RemoveCollision) X(ObjectInCollision) X(GetCollisionId) X(GetCollisionObject) \
    X(GetTileMapCollisionObject) X(AddPhysicalProperties) X(RemovePhysicalProperties) X(SetMassProperties) \
    X(GetMassProperties) X(GetCenterOfMass) X(SetVelocity) X(GetVelocity) X(SetAngularVelocity) \
    X(GetAngularVelocity) X(SetSpeed) X(GetSpeed) X(SetVelocityDirection) X(GetVelocityDirection) X(AddForce) \
    X(RemoveForce) X(RemoveAllForces) X(GetPhysicsId) X(GetNetworkKeyboard) X(GetNetworkMouse) \
    X(GetNetworkOwner) X(ChangeNetworkOwner) X(GetNumberOfCollidedSprites) X(GetNumberOfCollidedCircles) \
    X(GetNumberOfCollidedLineSegments) X(GetNumberOfCollidedTileMaps) X(GetCollidedSprite) \
    X(GetCollidedTileMap) X(IsCollidedWithSprite) X(IsCollidedWithSpriteLineSegment) \
    X(IsCollidedWithSpriteCircle) X(IsCollidedWithLineSegment) X(IsCollidedWithCircle) \
    X(IsCollidedWithTileMap) X(IsMyLineSegmentCollided) X(IsMyCircleCollided) \
    X(GetTileMapNewEntries_UsingBoundingRectangle) X(GetTileMapStaticEntries_UsingBoundingRectangle) \
    X(GetTileMapNewEntries_UsingHotSpot) X(GetTileMapStaticEntries_UsingHotSpot) X(GetCollidedCircleData) \
    X(GetCollidedLineSegmentData) X(GetCollidedTileMapData) X(GetCollidedSpriteData) X(SetScript) X(RunScript)

namespace Collision2D {
class DynamicObject;
class TileMap;
} // namespace Collision2D

namespace Physics2D {
class Force;
class MassProperties;
class PhysicsEngine;
class RigidBody;
} // namespace Physics2D

namespace Input {
class Keyboard;
class Mouse;
} // namespace Input

namespace Plaxen {

class Layer;
class NetObjectID;
class NetworkFile;
class VekComponentManager;
class VekPlayer;

class GameObject : public Core::Object {
    CORE_OBJECT_NAME(GameObject, "Plaxen::GameObject")

public:
    GameObject();
    // Script-side constructor: the object's script hooks run.
    explicit GameObject(lua_State* L);
    GameObject(const GameObject& other);
    ~GameObject() override;
    GameObject& operator=(const GameObject&) = delete;

    static Core::Object* Create();

    // Core::Object
    LuaScript* GetScript() override { return m_script; }
    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Frame and lifecycle hooks, in slot order.
    virtual void Destroy();
    virtual void LayerHookA() {}
    virtual void NetworkSave(Core::File& file);
    virtual void NetworkLoad(Core::File& file);
    virtual bool DefaultTrueHook() { return true; }
    virtual void NetworkSyncSend(Core::File& file);
    virtual void NetworkSyncReceive(Core::File& file);
    virtual void OnStart();
    virtual void OnEnd();
    virtual void UpdateFrame(float dt);
    virtual void Update(float dt);
    virtual bool CreateComponentManager();
    virtual void Teardown();
    virtual void UpdatePhase2(float dt) {}
    virtual void UpdatePhase3(float dt) {}
    virtual void ReservedHook(int32_t value) {}
    virtual void PostUpdate(float dt) {}
    virtual void LayerHookB() {}

    // Identity.
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    uint32_t GetID() const { return m_id; }
    Layer* GetLayer() const { return m_layer; }
    // Only the layer sets it, when it takes the object in.
    void SetLayer(Layer* layer) { m_layer = layer; }
    bool IsDestroyed() const { return m_destroyed != 0; }
    bool IsTornDown() const { return m_tornDown != 0; }
    bool IsDestroyRequested() const { return m_destroyRequested != 0; }
    // Identifiers restart at every level switch and saved-game load. A saved game stores the
    // counter after its level, whose scripts make objects as it is read: the load's take-back
    // (LoadTakeBack) gives those their identifiers, and decides which of the save's objects an
    // object a script made again is. The counter hands out no identifier an object that exists
    // carries: it steps past those, so an object the game holds outside the level across a load
    // or level switch moves the identifiers the level's later objects take (uniqueness first; a
    // replay recorded without it plays on under other identifiers).
    static void ResetObjectIDs();
    static uint32_t GetNextObjectID();
    static void SetNextObjectID(uint32_t id);
    // The slots the index of carried identifiers has looked at, all told: what taking and giving
    // back identifiers costs, as a count.
    static uint64_t GetIdentifierSlotsVisited();

    // Transform.
    void SetPosition(const Math::Vector2D& position);
    void SetPosition(float x, float y) { SetPosition(Math::Vector2D(x, y)); }
    void SetPositionX(float x) { SetPosition(Math::Vector2D(x, m_position.y)); }
    void SetPositionY(float y) { SetPosition(Math::Vector2D(m_position.x, y)); }
    // As SetPosition, but the collision object takes it as the start of its next sweep.
    void SetOldPosition(const Math::Vector2D& position);
    void SetOldPosition(float x, float y) { SetOldPosition(Math::Vector2D(x, y)); }
    const Math::Vector2D& GetPosition() const { return m_position; }
    void GetPosition(float& x, float& y) const
    {
        x = m_position.x;
        y = m_position.y;
    }
    float GetPositionX() const { return m_position.x; }
    float GetPositionY() const { return m_position.y; }

    void SetCenter(const Math::Vector2D& center);
    void SetCenter(float x, float y) { SetCenter(Math::Vector2D(x, y)); }
    void SetCenterX(float x) { SetCenter(Math::Vector2D(x, m_center.y)); }
    void SetCenterY(float y) { SetCenter(Math::Vector2D(m_center.x, y)); }
    const Math::Vector2D& GetCenter() const { return m_center; }
    void GetCenter(float& x, float& y) const
    {
        x = m_center.x;
        y = m_center.y;
    }
    float GetCenterX() const { return m_center.x; }
    float GetCenterY() const { return m_center.y; }

    void SetRotationAngle(float degrees);
    void SetOldRotationAngle(float degrees);
    float GetRotationAngle() const { return m_rotationAngle; }

    void SetDirection(Math::Vector2D direction);
    void SetDirection(float x, float y) { SetDirection(Math::Vector2D(x, y)); }
    void SetDirectionX(float x);
    void SetDirectionY(float y);
    Math::Vector2D GetDirection() const;
    void GetDirection(float& x, float& y) const;
    float GetDirectionX() const { return GetDirection().x; }
    float GetDirectionY() const { return GetDirection().y; }

    // Takes effect at the next transform rebuild.
    void SetZOrder(float z) { m_zOrder = z; }
    float GetZOrder() const { return m_zOrder; }

    void SetScale(float x, float y);
    void SetScaleX(float x) { SetScale(x, m_scaleY); }
    void SetScaleY(float y) { SetScale(m_scaleX, y); }
    void GetScale(float& x, float& y) const
    {
        x = m_scaleX;
        y = m_scaleY;
    }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }

    // Rebuilds the node's local transformation from position, centre, angle, scale and depth.
    void UpdateTransform();
    void SetTransformEnabled(bool enabled) { m_transformEnabled = enabled ? 1 : 0; }
    bool GetTransformEnabled() const { return m_transformEnabled != 0; }

    // Appearance: stored here, applied by subclasses in PostUpdate.
    void SetModulationColor(const Math::Color& color) { m_modulationColor = color; }
    const Math::Color& GetModulationColor() const { return m_modulationColor; }
    void SetModulationR(float r) { m_modulationColor.r = r; }
    void SetModulationG(float g) { m_modulationColor.g = g; }
    void SetModulationB(float b) { m_modulationColor.b = b; }
    float GetModulationR() const { return m_modulationColor.r; }
    float GetModulationG() const { return m_modulationColor.g; }
    float GetModulationB() const { return m_modulationColor.b; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float GetOpacity() const { return m_opacity; }
    // The node and everything under it.
    void SetVisible(bool visible);
    bool GetVisible() const;

    // Lifetime in seconds; 0 or less never expires.
    void SetLifeTime(float seconds) { m_lifeTime = seconds; }
    float GetLifeTime() const { return m_lifeTime; }
    float GetAge() const { return m_age; }
    void ResetAge() { m_age = 0.0f; }

    // Mounted objects follow this one's moves and turns.
    void Mount(GameObject* object);
    void UnMount(GameObject* object);
    GameObject* GetMount(unsigned index) const { return index < m_mounts.size() ? m_mounts[index] : nullptr; }
    unsigned GetMountsCount() const { return static_cast<unsigned>(m_mounts.size()); }
    bool IsMounted() const { return m_mountSupport != nullptr; }
    GameObject* GetMountSupport() const { return m_mountSupport; }
    // After a saved game was read: of the objects the stream made, the ones not held go and let
    // go of every link; the others keep only links in both directions with objects that stay,
    // and no chain of supports runs in a circle.
    static void RepairMountLinks(const std::vector<GameObject*>& objects,
                                 const std::unordered_set<const GameObject*>& held);
    // After a saved game was read: each collision object and rigid body is the own of one live
    // object the level holds, the last one read that names it (collision objects only when they
    // are dynamic objects or tile maps). Every other object forgets the ones it names, so that
    // it cannot move or remove another's when it acts or goes.
    static void RepairEngineLinks(const std::vector<GameObject*>& objects,
                                  const std::unordered_set<const GameObject*>& held);
    // Forgets layer, mounts and support; the objects they name forget this one.
    void DropLinks();
    // Carries this object (and its own mounts) with a support that moved by displacement and
    // turned by angleChange degrees about supportPosition.
    void MoveWithSupport(const Math::Vector2D& supportPosition, const Math::Vector2D& displacement,
                         float angleChange);

    // Collision object in that layer of the running game's collision engine; 0, and the object
    // not taken, for a number that names no layer (a scene layer's NoCollisionLayer among them).
    uint32_t AddCollision(Collision2D::DynamicObject* object, int collisionLayer);
    uint32_t CloneCollision(uint32_t collisionId, GameObject* newOwner);
    void RemoveCollision();
    uint32_t GetCollisionId() const { return m_collisionId; }
    Collision2D::DynamicObject* GetCollisionObject() const;
    Collision2D::TileMap* GetTileMapCollisionObject() const;
    bool ObjectInCollision() const;
    // The results of the last collision pass; empty without a dynamic collision object.
    CollisionInfo GetCollisionInfo() const;

    // Rigid body in the running game's physics engine; each answers false without one.
    bool AddPhysicalProperties(const Physics2D::MassProperties& mass, int integrationMethod);
    bool RemovePhysicalProperties();
    bool SetMassProperties(const Physics2D::MassProperties& mass);
    bool GetMassProperties(Physics2D::MassProperties& mass) const;
    bool GetCenterOfMass(Math::Vector2D& center) const;
    bool SetVelocity(const Math::Vector2D& velocity);
    bool GetVelocity(Math::Vector2D& velocity) const;
    bool SetAngularVelocity(float velocity);
    bool GetAngularVelocity(float& velocity) const;
    bool AddForce(Core::SmartPtr<Physics2D::Force> force);
    bool AddForce(Core::SmartPtr<Physics2D::Force> force, int& forceId);
    bool RemoveForce(int forceId);
    bool RemoveAllForces();
    bool SetSpeed(float speed);
    bool GetSpeed(float& speed) const;
    bool SetVelocityDirection(const Math::Vector2D& direction);
    bool GetVelocityDirection(Math::Vector2D& direction) const;
    uint32_t GetPhysicsId() const { return m_physicsId; }
    // The rigid body's position callbacks: a direct set, and the per-frame integration.
    static void OnBodyMoved(Physics2D::RigidBody* body, void* owner);
    static void OnBodyMovedBack(Physics2D::RigidBody* body, void* owner);
    // Installs both callbacks again on every body (after a physics engine was read from a file).
    static void RestoreBodyCallbacks(const std::vector<Core::SmartPtr<Physics2D::RigidBody>>& bodies);
    // Network identity.
    bool HasNetworkID() const { return static_cast<bool>(m_networkId); }
    NetObjectID* GetNetworkID() const { return m_networkId.Get(); }
    // Where the host last said a remote copy is; the copy glides there.
    const Math::Vector2D& GetNetworkTargetPosition() const { return m_networkTargetPosition; }
    void SetNetworkID(NetObjectID* id);
    bool IsRemoteCopy() const;
    VekPlayer* GetNetworkOwner() const;
    bool ChangeNetworkOwner(VekPlayer* player);
    // On the host of a network game, the devices of the player owning the object; otherwise,
    // and for an unknown owner, the game's own.
    Input::Keyboard* GetNetworkKeyboard() const;
    Input::Mouse* GetNetworkMouse() const;
    const std::string& GetNetworkPrototypeName() const { return m_networkPrototypeName; }
    void SetNetworkPrototypeName(const std::string& name) { m_networkPrototypeName = name; }
    void SetNetworkFile(NetworkFile* file) { m_networkFile = file; }
    NetworkFile* GetNetworkFile() const { return m_networkFile; }

    // Script.
    void SetScript(const std::string& fileName) { m_scriptFileName = fileName; }
    const std::string& GetScriptFileName() const { return m_scriptFileName; }
    void RunScript(bool skipConstructor = false);
    // After a load: a record that kept objects through a script another script ran gets that script.
    void ResumeKeptScript();
    bool IsScriptEnabled() const { return m_scriptEnabled != 0; }
    // The object owns it from now on (one reference), under the script global of that name.
    void AddManagedObject(Core::Object* object, const std::string& name);
    std::size_t GetManagedObjectsCount() const { return m_managedObjects.size(); }
    // Set in the saved script-cloned byte when the managed objects' entries (ManagedList) come
    // before their data.
    static constexpr uint8_t ManagedListed = 2;
    // Set there, in a record without script data, when the managed list follows with its entries
    // and data all the same: the script ran (another script ran it) and keeps objects, and the
    // object a load takes for the saved one keeps the saved ones.
    static constexpr uint8_t ManagedKept = 4;
    // Set there with either when the list names its objects (ManagedList::WriteReferences) and no
    // data follows: each object's record is the stream's, written once. Saves of earlier builds
    // (without it) carry their data after the entries, and a list kept as read is written so.
    static constexpr uint8_t ManagedByReference = 8;

    Engine::TransformationGroup* GetNode() const { return m_node.Get(); }

    // Script methods: arguments from stack index 1, results pushed and counted.
#define PLAXEN_DECLARE_SCRIPT_METHOD(name) int Script##name(lua_State* L);
    PLAXEN_GAMEOBJECT_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)
    // Only in the derived classes' tables: script values through the current network file.
    int ScriptSaveNetworkData(lua_State* L);
    int ScriptLoadNetworkData(lua_State* L);
    // A copy that runs the code of this object's script with "self" bound to it, pushed.
    int PushScriptedClone(lua_State* L) const;

    // Every object of that name in the current level, layer by layer.
    static void FindObjectsByName(const std::string& name, std::list<GameObject*>& out);

protected:
    // Calls a global function of the object's script with no arguments when the script is
    // running (not waiting); a missing function or an error is ignored.
    void CallScript(const char* function);
    // Whether a script a peer names may run here: a bare name of one of the game's own scripts.
    // Anything else is reported on standard error and the object goes without its script.
    bool AcceptPeerScript(const std::string& name);
    // Whether the saved record carries the managed objects' data.
    bool HasScriptData() const;
    // The name at the head of a network record, taken through SetName.
    void ReadNetworkName(Core::File& file);
    // The centre of a network record, sent on to the collision object when it changes.
    void ReadNetworkCentre(Core::File& file);

    std::vector<Core::SmartPtr<Core::Object>> m_managedObjects;
    std::vector<std::string> m_managedObjectNames;
    // The managed list is the one a load read without entries, as it was read: it is written so.
    bool m_managedListAsRead = false;
    // Read with its entries and its objects' data after them (earlier builds' saves), and kept so.
    bool m_managedDataAsRead = false;
    // Whether each name's global held its object, as read, for a script a load does not run.
    std::vector<uint8_t> m_managedHeldAsRead;
    uint8_t m_scriptCloned = 0;
    LuaScript* m_sharedScript = nullptr;
    LuaScript* m_script = nullptr;
    std::string m_scriptFileName;
    uint8_t m_scriptEnabled = 0;
    uint8_t m_scriptStarted = 0;
    NetworkFile* m_networkFile = nullptr;
    Core::SmartPtr<Engine::TransformationGroup> m_node;
    Core::SmartPtr<VekComponentManager> m_componentManager;
    Math::Vector2D m_position;
    Math::Vector2D m_center;
    float m_rotationAngle = 0.0f;
    Core::SmartPtr<NetObjectID> m_networkId;
    std::vector<GameObject*> m_mounts;
    GameObject* m_mountSupport = nullptr;
    Layer* m_layer = nullptr;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_opacity = 1.0f;
    Math::Color m_modulationColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_lifeTime = 0.0f;
    float m_age = 0.0f;
    float m_zOrder = 0.0f;
    uint32_t m_id;
    uint32_t m_collisionId = 0;
    uint32_t m_physicsId = 0;
    uint8_t m_destroyed = 0;
    uint8_t m_destroyRequested = 0;
    uint8_t m_transformEnabled = 1;
    uint8_t m_tornDown = 0;
    Math::Vector2D m_networkTargetPosition;
    float m_networkTargetAngle = 0.0f;
    uint8_t m_networkFirstSync = 0;
    std::string m_networkPrototypeName = "0";
    // A script a peer named that this game does not have: refused once, not looked up again.
    std::string m_refusedPeerScript;

private:
    // A load's take-back reads and sets the identity and links of the objects it decides on.
    friend class LoadTakeBack;
    // Every change of m_id goes through these: the counter hands out only identifiers no object
    // that exists carries.
    static uint32_t TakeFreshID();
    void SetID(uint32_t id);
    // Each of them, in order, takes the next identifier the counter hands out.
    static void RenumberFromCounter(const std::vector<GameObject*>& objects);
    // For a remade object that keeps its own identity: the display objects it read are the
    // stored object's.
    virtual void ForgetStoredDisplays() {}
    // Its collision data goes onto the collision object its record names (once).
    virtual void AttachActorFrame() {}

    // The key of the layer's name index: changed only through SetName.
    std::string m_name;
};

// True for a bare file name of a readable regular file in the scripts folder.
bool ScriptFileExists(const std::string& name);

// Calls a global function of a script in protected mode when the script exists and is not
// waiting: no arguments, or one number, or one object. Results and errors are discarded.
void CallScriptFunction(LuaScript* script, const char* function);
void CallScriptFunction(LuaScript* script, const char* function, float number);
void CallScriptFunction(LuaScript* script, const char* function, Core::Base* object);

} // namespace Plaxen
