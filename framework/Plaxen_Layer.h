#pragma once
// One depth plane of a level: its scene objects, the scene group their nodes hang under, one
// collision layer, and an index from names to objects. Objects enter and leave only at the
// start of the layer's next update, never in the middle of a phase.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/math/Math_Circle2D.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_LineSegment2D.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_GameObject.h"
#include "scene/Engine_TransformationGroup.h"

struct lua_State;

namespace Collision2D {
class CollisionEngine;
class CollisionLayer;
}

// The layer's script method table, in table order (defined by the script interface, script/).
#define PLAXEN_LAYER_SCRIPT_METHODS(X) \
    X(SetName) X(GetName) X(SetZOrder) X(GetZOrder) X(SetScale) X(GetScale) X(SetRotation) X(GetRotation) \
    X(GetIndex) X(GetLayerCollision) X(AddGameObject) X(AddNetworkGameObject) X(RemoveGameObject) \
    X(AddCollisionData) X(ReadInformation_StaticCollision) X(SetCollisionProperties) X(GetCollisionId) \
    X(GetGameObjects) X(GetGameObjectsCount) X(SetVisibleCollisionData) X(GetVisibleCollisionData) \
    X(SetCollisionDataColor) X(GetCollisionDataColor) X(SetVisibleLayerPartition) X(GetVisibleLayerPartition) \
    X(SetLayerPartitionColor) X(GetLayerPartitionColor)

namespace Plaxen {

class Layer : public Core::Object {
    CORE_OBJECT_NAME(Layer, "Plaxen::Layer")

public:
    // No collision layer: used when a layer is read from a file.
    Layer();
    // A layer at that depth with a new collision layer of the running game's collision engine.
    explicit Layer(float zOrder);
    // Script-side: the depth from stack position 1 when given.
    explicit Layer(lua_State* L);
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    int PushToLua(lua_State* L) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // The layer's own per-frame hook, between the pending lists and the objects' updates.
    virtual void OnUpdate(float dt) {}
    // Tears down every live object and has the collision engine drop the layer's static
    // geometry. Runs once.
    virtual void Cleanup();

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    void SetZOrder(float z);
    float GetZOrder() const { return m_zOrder; }
    void SetScale(float x, float y);
    void GetScale(float& x, float& y) const
    {
        x = m_scaleX;
        y = m_scaleY;
    }
    void SetRotation(float degrees);
    float GetRotation() const { return m_rotation; }
    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }
    void UpdateTransform();
    Engine::TransformationGroup* GetNode() const { return m_node.Get(); }

    // Queues the object for the next update (replicated to target, or everyone, when networked).
    void AddGameObject(GameObject* object, bool networked = false, Core::Object* target = nullptr);
    void AttachGameObject(GameObject* object);
    // Queues the object's removal; it can no longer be found by name from now on.
    void RemoveGameObject(GameObject* object);
    void DetachGameObject(GameObject* object);
    // Called by the object before its name changes.
    void RenameGameObject(GameObject* object, const std::string& oldName, const std::string& newName);
    GameObject* AddNetworkGameObject(const std::string& prototypeName, Core::Object* target = nullptr);
    // Live objects; pending additions are not counted.
    unsigned GetGameObjectsCount() const { return static_cast<unsigned>(m_objects.size()); }

    static constexpr int NoCollisionLayer = -1;
    // The index of the layer's collision layer, or NoCollisionLayer: a layer made past the
    // collision engine's limit, or read from a file, has none until it is given one.
    int GetCollisionId() const { return m_hasCollisionLayer ? m_collisionId : NoCollisionLayer; }
    bool HasCollisionLayer() const { return m_hasCollisionLayer; }
    Collision2D::CollisionLayer* GetCollisionLayer() const;
    // For the level that loaded the layer, layer by layer in its order: the layer takes the
    // collision layer its file names when the engine has it and no layer before took it.
    void TakeStoredCollisionLayer(std::vector<const Layer*>& takenBy);
    // For the level that loaded the layer, once every layer has its collision layer: the
    // display objects shown when the layer was saved came back as ordinary objects of the
    // layer; it takes them back as its displays, so that hiding removes them and showing adds
    // none twice, and its sprites keep the rectangles their records name. A display is known by
    // the unbroken run of identifiers it was made in; what the save cannot tell from the game's
    // own objects stays the game's.
    void TakeStoredDisplays();
    // Whether every live object is kept under its own identifier, and every named one once
    // under its own name, as its leaving finds it. For the level that loaded the layer, once
    // the objects are read whole (an object's record may hold its layer's).
    bool HoldsItsObjectsAsItKeepsThem() const;

    // What a load's take-back (LoadTakeBack) asks of the layer once a saved game is read, and what
    // it has the layer do once it decided. `held`: every object in one of the layer's lists;
    // `unstarted`: attached, not started and not on its way out (a script attached it as the save
    // was read).
    struct Holdings {
        std::unordered_set<const GameObject*> held;
        std::unordered_set<const GameObject*> unstarted;
    };
    Holdings GetHoldings() const;
    // Objects leave: `unstarted` ones as if never attached, `started` ones on their way out.
    void TakeOut(const std::vector<GameObject*>& unstarted, const std::vector<GameObject*>& started);
    // Each pair is an object the layer holds (stored) and the object a script made again that is
    // it (remade), in the order decided: the remade object takes every place the stored one has in
    // the layer's lists, and leaves the one it was taken in at as a new object.
    void GiveStoredPlaces(const std::vector<std::pair<GameObject*, GameObject*>>& places);

    // Scripts run while a game is written (their objects' "Save" calls) and may rename, remove
    // and add objects. From BeginSave to the matching EndSave the layer writes its lists as they
    // were at BeginSave, and each object's record carries the name it was filed under then: what
    // the scripts do takes effect in the game, and the save is one the layer could have made.
    // The level begins the save of all its layers before it writes any of them; the calls nest.
    void BeginSave();
    void EndSave();
    // The name an object's record carries: the one it had when the save began.
    const std::string& GetSavedName(const GameObject& object) const;

    // Static geometry added to the layer's collision layer; the new object id, 0 when the
    // layer has no collision layer or it does not exist.
    uint32_t AddCollisionData(const Math::Point2D& a, const Math::Point2D& b, unsigned char z, int userId);
    uint32_t AddCollisionData(const Math::Point2D& center, float radius, unsigned char z, int userId);
    // Reads a collision file: a label, a count and line segments "x1,y1,x2,y2,z,u", then a
    // label, a count and circles "x,y,r,z,u" (any one non-blank character separates). Reading
    // stops at the first item that cannot be read; only complete records are added.
    void ReadInformation_StaticCollision(const Core::String& path);
    // The same without user ids (0) and without a separator after z; the offset moves every
    // shape, and a copy of each is appended to the lists.
    void ReadInformation_StaticCollision(std::vector<Math::LineSegment2D>& lineSegments,
                                         std::vector<Math::Circle2D>& circles, const Math::Vector2D& offset,
                                         const Core::String& path);
    // The broad-phase grid of the collision layer (the engine raises small cells to 50); the
    // values are kept unchanged for the grid display.
    void SetCollisionProperties(const Math::Vector2D& origin, int width, int height, int cellSize);
    void GetCollisionProperties(Math::Vector2D& origin, int& width, int& height, int& cellSize) const;

    // Shows the static geometry as circle and line objects of the layer (only shapes not shown
    // yet), or destroys the shown ones.
    void SetVisibleCollisionData(bool visible);
    bool GetVisibleCollisionData() const { return m_collisionDataVisible != 0; }
    void SetCollisionDataColor(const Math::Color& color);
    const Math::Color& GetCollisionDataColor() const { return m_collisionDataColor; }
    // Shows the broad-phase grid as line objects, or destroys them. A cell size of 0 or less
    // shows nothing; a grid of more rows or columns than a square collision grid holds is shown
    // in larger cells.
    void SetVisibleLayerPartition(bool visible);
    bool GetVisibleLayerPartition() const { return m_partitionVisible != 0; }
    void SetLayerPartitionColor(const Math::Color& color);
    const Math::Color& GetLayerPartitionColor() const { return m_partitionColor; }
    const std::vector<Core::SmartPtr<GameObject>>& GetCollisionDataObjects(bool circles) const
    {
        return circles ? m_collisionDataCircles : m_collisionDataLines;
    }
    const std::vector<Core::SmartPtr<GameObject>>& GetPartitionLines() const { return m_partitionLines; }

    PLAXEN_LAYER_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

    // Phase 1: pending additions started, pending removals ended and torn down, the layer's
    // hook, then every live object's frame update in ascending identifier order.
    void Update(float dt);
    void UpdatePhase2(float dt);
    void UpdatePhase3(float dt);
    // Phase 4, after physics, collision and network.
    void UpdateTransforms();
    // The end hook of every live object (the level is ending).
    void EndObjects();
    void CallHookA();
    void CallHookB();

    // Lookups by identifier and by name.
    GameObject* GetGameObject(uint32_t id) const;
    GameObject* GetGameObject(const std::string& name) const;
    // The first object of that name whose run-time type is exactly the given one.
    GameObject* GetGameObject(const std::type_info& type, const std::string& name) const;
    void GetGameObjects(std::list<GameObject*>& out) const;
    // Every object the layer holds: live, by name and pending, each once.
    void GetHeldObjects(std::vector<GameObject*>& out) const;
    void GetGameObjectsByName(const std::string& name, std::list<GameObject*>& out) const;
    void GetGameObjectsByName(const std::type_info& type, const std::string& name, std::list<GameObject*>& out) const;
    // The first object of that name that is a T (or derives from T).
    template <class T>
    T* FindObject(const std::string& name) const
    {
        auto found = m_objectsByName.find(name);
        if (found == m_objectsByName.end())
            return nullptr;
        for (const auto& object : found->second)
            if (T* typed = dynamic_cast<T*>(object.Get()))
                return typed;
        return nullptr;
    }

protected:
    // The running game's collision engine when the layer has a collision layer; else null.
    Collision2D::CollisionEngine* OwnCollisionEngine() const;
    // The grid display's lines in the order they are shown: rows, then columns. None for a grid
    // without a positive cell size or with an origin no integer holds.
    std::vector<Math::LineSegment2D> PartitionSegments() const;

    Core::SmartPtr<Engine::TransformationGroup> m_node;
    std::vector<Core::SmartPtr<GameObject>> m_pendingAdditions;
    std::vector<Core::SmartPtr<GameObject>> m_pendingRemovals;
    std::map<uint32_t, Core::SmartPtr<GameObject>> m_objects;
    // A name is a key while an object of the layer carries it.
    std::map<std::string, std::list<Core::SmartPtr<GameObject>>> m_objectsByName;
    std::string m_name;
    float m_zOrder = 0.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_rotation = 0.0f;
    int32_t m_index = 0;
    uint8_t m_cleanedUp = 0;
    uint8_t m_collisionId = 0;
    bool m_hasCollisionLayer = false; // not saved: m_collisionId names it only when set
    // Debug display of the static geometry and of the broad-phase grid; not saved. The
    // objects are ordinary members of the layer as well, saved with it, and a loaded layer
    // takes them back (TakeStoredDisplays).
    std::vector<Core::SmartPtr<GameObject>> m_collisionDataLines;
    std::vector<Core::SmartPtr<GameObject>> m_collisionDataCircles;
    std::vector<Core::SmartPtr<GameObject>> m_partitionLines;
    uint8_t m_collisionDataVisible = 0;
    uint8_t m_partitionVisible = 0;
    Math::Color m_collisionDataColor{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color m_partitionColor{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Vector2D m_gridOrigin;
    int32_t m_gridWidth = 1;
    int32_t m_gridHeight = 1;
    int32_t m_gridCellSize = 1;

private:
    struct SavedLists;
    // Files a read object in the name index under the stored name, or, when its script renamed it
    // as it was read, under the name it has now.
    void FileReadObject(const std::string& storedName, GameObject* object);
    // After the stored lists: the nodes of objects filed only by name hang under the layer's.
    void HangObjectsFiledOnlyByName();
    // Takes in, after the stored lists, what scripts attached and detached while they were read.
    void TakeChangesMadeWhileRead();
    // Takes the object out of the list of that name, and the name out of the index once its list
    // is empty; false when the object is not filed under it.
    bool Unfile(const std::string& name, const GameObject* object);
    // Each object once from the list of its name, walking each list once.
    void UnfileAll(const std::vector<GameObject*>& objects);
    bool Filed(const std::string& name, const GameObject* object) const;

    std::unique_ptr<SavedLists> m_saved;
    unsigned m_saveDepth = 0;
    // While the name index is read: objects whose scripts renamed them before they were filed,
    // each with the name it had when it was read.
    bool m_readingNames = false;
    std::unordered_map<const GameObject*, std::string> m_renamedWhileRead;
    // While the lists are read: the objects scripts attached (true) and detached (false), in order.
    bool m_readingLists = false;
    std::vector<std::pair<bool, Core::SmartPtr<GameObject>>> m_changedWhileRead;
};

} // namespace Plaxen
