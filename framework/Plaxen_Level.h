#pragma once
// One screen of the game: an ordered list of layers, the viewports it is drawn through, a
// clear colour, an optional jukebox and an optional script. The game drives the current level
// through four update phases and a render step every frame; a level factory builds levels by
// index.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Viewport.h"

struct lua_State;

#ifndef PLAXEN_DECLARE_SCRIPT_METHOD
#define PLAXEN_DECLARE_SCRIPT_METHOD(name) int Script##name(lua_State* L);
#endif
class LuaScript;

// The level's script method table, in table order (defined by the script interface, script/).
#define PLAXEN_LEVEL_SCRIPT_METHODS(X) \
    X(ObjectFunction) X(AddManagedObject) X(SetName) X(GetName) X(AddLayer) X(GetLayersCount) X(GetLayer) \
    X(AddViewport) X(RemoveViewport) X(GetViewportsCount) X(GetViewport) X(CreateJukeBox) X(GetJukeBox) \
    X(SetClearBackBuffer) X(GetClearBackBuffer) X(SetClearColor) X(GetClearColor) X(GetGameObjects) \
    X(GetGameObjectsByName) X(SetScript) X(RunScript)

namespace Plaxen {

class GameObject;
class JukeBox;

class Level : public Core::Object {
    CORE_OBJECT_NAME(Level, "Plaxen::Level")

public:
    Level();
    ~Level() override;
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    LuaScript* GetScript() override { return m_script; }
    int PushToLua(lua_State* L) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Hooks a game's levels override; by default they call the level script's functions.
    virtual void OnStart();
    virtual void OnEnd();
    virtual void Update(float dt);

    void SetName(const Core::String& name) { m_name = name; }
    const Core::String& GetName() const { return m_name; }

    // Gives the layer its index, holds it and hangs its group under the game's scene graph.
    void AddLayer(Layer* layer);
    unsigned GetLayersCount() const { return static_cast<unsigned>(m_layers.size()); }
    Layer* GetLayer(unsigned index) const { return index < m_layers.size() ? m_layers[index].Get() : nullptr; }
    Layer* GetLayer(const std::string& name) const;

    // A null viewport or one already listed is not added.
    void AddViewport(Viewport* viewport);
    void RemoveViewport(Viewport* viewport);
    unsigned GetViewportsCount() const { return static_cast<unsigned>(m_viewports.size()); }
    Viewport* GetViewport(unsigned index) const
    {
        return index < m_viewports.size() ? m_viewports[index].Get() : nullptr;
    }
    Viewport* GetViewport(const Core::String& name) const;

    void SetJukeBox(JukeBox* jukeBox);
    JukeBox* GetJukeBox() const { return m_jukeBox.Get(); }

    void SetClearBackBuffer(bool clear) { m_clearBackBuffer = clear; }
    bool GetClearBackBuffer() const { return m_clearBackBuffer; }
    void SetClearColor(const Math::Color& color) { m_clearColor = color; }
    Math::Color GetClearColor() const { return m_clearColor; }

    // Every layer's objects, layer by layer.
    void GetGameObjects(std::list<GameObject*>& out) const;
    void GetGameObjectsByName(const std::string& name, std::list<GameObject*>& out) const;

    void SetScriptName(const Core::String& name) { m_scriptName = name; }
    const Core::String& GetScriptName() const { return m_scriptName; }
    // Loads the level's script with the level as its "self" and calls its "Constructor".
    void RunScript();
    // The level owns it from now on (one reference).
    void AddManagedObject(Core::Object* object, const Core::String& name);

    // Script-side constructor: the same level as the default one.
    explicit Level(lua_State* L);
    PLAXEN_LEVEL_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

    // Frame phases, called by the game's frame body.
    void UpdatePhase1(float dt);
    void UpdatePhase2(float dt);
    void UpdatePhase3(float dt);
    void UpdatePhase4();
    void Render(float dt);
    // The end hook of every live object of every layer.
    void EndObjects();
    // Tears the level down: layers, viewports, jukebox, scene nodes, script, managed objects.
    // Runs once.
    void Cleanup();
    bool IsCleanedUp() const { return m_cleanedUp; }

    // The first object of that name that is a T, searching the current level's layers in order.
    template <class T>
    static T* FindObject(const std::string& name)
    {
        Level* level = GetCurrent();
        if (!level)
            return nullptr;
        for (const auto& layer : level->m_layers)
            if (T* found = layer->FindObject<T>(name))
                return found;
        return nullptr;
    }
    // The running game's current level, or null.
    static Level* GetCurrent();
    // Set in the saved cleaned-up byte when the managed objects' entries (ManagedList) come
    // before their data.
    static constexpr uint8_t ManagedListed = 2;
    // Set there with it when the list names its objects and no data follows (as GameObject's).
    static constexpr uint8_t ManagedByReference = 8;

protected:
    LuaScript* m_script = nullptr;
    std::vector<Core::SmartPtr<Core::Object>> m_managedObjects;
    std::vector<Core::String> m_managedObjectNames;
    // The managed list is the one a load read without entries, as it was read: it is written so.
    bool m_managedListAsRead = false;
    bool m_managedDataAsRead = false; // read with its entries and its objects' data (earlier builds)
    friend class LoadTakeBack;
    Core::String m_scriptName;
    std::vector<Core::SmartPtr<Layer>> m_layers;
    std::vector<Core::SmartPtr<Viewport>> m_viewports;
    Math::Color m_clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    Core::String m_name;
    Core::SmartPtr<JukeBox> m_jukeBox;
    bool m_cleanedUp = false;
    bool m_clearBackBuffer = false;
};

// Builds the game's levels by index. A game supplies one.
class LevelFactory : public Core::Object {
public:
    virtual uint32_t GetLevelsCount() = 0;
    // A new level with all its layers, objects and viewports; one for every index below the count.
    virtual Level* CreateLevel(uint32_t index) = 0;
    // Not called by the framework.
    virtual void ReservedOperation(int32_t value) {}
    // Forgets every object handed out for the previous level.
    virtual void ClearObjectReferences() {}
    // True and the index when a level of that name exists.
    virtual bool GetLevelIndex(const Core::String& name, uint32_t& index) = 0;
};

} // namespace Plaxen
