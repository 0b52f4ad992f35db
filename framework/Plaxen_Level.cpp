/*
 * Runs a level as an ordered list of layers, a list of viewports, and an optional script with the
 * objects it manages. Each frame phase is passed to the layers in list order, and rendering walks
 * the viewports. Saving writes all of this to one stream in a fixed order, and loading reads it
 * back in that same order, so a change to one side needs the matching change to the other. Loading
 * also rebuilds what is not stored as such: layer indices, scene graph links and the running
 * script.
 */
#include "framework/Plaxen_Level.h"

#include <unordered_set>

#include "audio/Plaxen_Jukebox.h"
#include "audio/Sound_Engine.h"
#include "collision/Collision_Engine.h"
#include "framework/Plaxen_Camera.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_LoadTakeBack.h"
#include "framework/Plaxen_ManagedList.h"
#include "framework/Plaxen_Sprite.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

Level::Level() = default;

Level::~Level() { Cleanup(); }

int Level::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Level"); }

Level* Level::GetCurrent()
{
    Game* game = Game::GetGame();
    return game ? game->GetCurrentLevel() : nullptr;
}

// ---- Hooks -------------------------------------------------------------------------------------

void Level::OnStart() { CallScriptFunction(m_script, "OnStart"); }

void Level::OnEnd() { CallScriptFunction(m_script, "OnEnd"); }

void Level::Update(float dt) { CallScriptFunction(m_script, "Update", dt); }

// ---- Layers and viewports ----------------------------------------------------------------------

void Level::AddLayer(Layer* layer)
{
    if (!layer)
        return;
    // The index is the list size before the append, so the third layer gets index 2 and
    // m_layers[2] is that layer.
    layer->SetIndex(static_cast<int>(m_layers.size()));
    m_layers.emplace_back(layer);
    // With no game or scene graph yet, the layer is only listed; its node is not hung anywhere.
    if (Game* game = Game::GetGame())
        if (Engine::SceneGraph* sceneGraph = game->GetSceneGraph())
            sceneGraph->AddChild(Core::SmartPtr<Engine::Node>(layer->GetNode()));
}

Layer* Level::GetLayer(const std::string& name) const
{
    // When several layers share a name, the first in list order wins.
    for (const auto& layer : m_layers)
        if (layer->GetName() == name)
            return layer.Get();
    return nullptr;
}

void Level::AddViewport(Viewport* viewport)
{
    if (!viewport)
        return;
    // A viewport is listed once at most through here; Render draws every entry, so a second one
    // would be drawn twice.
    for (const auto& existing : m_viewports)
        if (existing == viewport)
            return;
    m_viewports.emplace_back(viewport);
}

void Level::RemoveViewport(Viewport* viewport)
{
    for (auto it = m_viewports.begin(); it != m_viewports.end(); ++it) {
        if (*it == viewport) {
            // The erase invalidates the iterator, so the search ends here. Later viewports move
            // down one place, and with that the index Render gives them.
            m_viewports.erase(it);
            return;
        }
    }
}

Viewport* Level::GetViewport(const Core::String& name) const
{
    for (const auto& viewport : m_viewports)
        if (viewport->GetViewportName() == name)
            return viewport.Get();
    return nullptr;
}

void Level::SetJukeBox(JukeBox* jukeBox) { m_jukeBox = jukeBox; }

void Level::GetGameObjects(std::list<GameObject*>& out) const
{
    out.clear();
    std::list<GameObject*> layerObjects;
    for (const auto& layer : m_layers) {
        layer->GetGameObjects(layerObjects);
        // Splicing moves the list nodes without copying and leaves layerObjects empty for the next
        // layer. The result is ordered by layer, then by the order within the layer.
        out.splice(out.end(), layerObjects);
    }
}

void Level::GetGameObjectsByName(const std::string& name, std::list<GameObject*>& out) const
{
    out.clear();
    std::list<GameObject*> layerObjects;
    for (const auto& layer : m_layers) {
        layer->GetGameObjectsByName(name, layerObjects);
        out.splice(out.end(), layerObjects);
    }
}

// ---- Script ------------------------------------------------------------------------------------

void Level::RunScript()
{
    // The name may come from a saved game: only a name inside the scripts folder runs.
    if (!PAL::IsBareFileName(m_scriptName.ToStd()))
        return;
    if (!m_script)
        m_script = CreateScript();
    // Lives to the end of the function, so it spans both the script's file and its Constructor.
    const LoadTakeBack::ScriptRuns runs(*this);
    lua_State* L = m_script->GetState();
    // The level becomes the global "self" before the file is loaded, so code at the top level of
    // the script can already use it.
    PushToLua(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "self");
    m_script->Load(GetScriptFolder() + m_scriptName);
    CallScriptFunction(m_script, "Constructor");
}

void Level::AddManagedObject(Core::Object* object, const Core::String& name)
{
    // The two vectors are parallel: the name at position i belongs to the object at position i. A
    // new entry means the list is no longer the one a save held, so both flags drop and the next
    // Save may choose its format afresh.
    m_managedObjects.emplace_back(object);
    m_managedObjectNames.push_back(name);
    m_managedListAsRead = false;
    m_managedDataAsRead = false;
}

// ---- Frame phases ------------------------------------------------------------------------------

void Level::UpdatePhase1(float dt)
{
    Update(dt);
    // Looping by index and asking for the size each time keeps this valid when an update adds a
    // layer and the vector reallocates; the added layer is then updated in the same frame.
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        m_layers[i]->Update(dt);
    // Read after the layers' updates, so the sound engine gets this frame's camera position. The
    // layer's depth serves as z, or 0 when the camera is on no layer.
    Camera* listener = Camera::GetActiveListener();
    Game* game = Game::GetGame();
    if (listener && game && game->GetSoundEngine()) {
        const Layer* layer = listener->GetLayer();
        game->GetSoundEngine()->SetListenerPosition(
            Math::Vector3(listener->GetPositionX(), listener->GetPositionY(), layer ? layer->GetZOrder() : 0.0f));
    }
    if (m_jukeBox)
        m_jukeBox->Update(dt);
}

void Level::UpdatePhase2(float dt)
{
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        m_layers[i]->UpdatePhase2(dt);
}

void Level::UpdatePhase3(float dt)
{
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        m_layers[i]->UpdatePhase3(dt);
}

void Level::UpdatePhase4()
{
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        m_layers[i]->UpdateTransforms();
}

void Level::Render(float dt)
{
    Game* game = Game::GetGame();
    Engine::SceneGraph* sceneGraph = game ? game->GetSceneGraph() : nullptr;
    if (!sceneGraph)
        return;
    // Viewport i is drawn under index i, and the count is set before any index is chosen.
    sceneGraph->SetViewportCount(static_cast<int>(m_viewports.size()));
    for (std::size_t i = 0; i < m_viewports.size(); ++i) {
        sceneGraph->SetViewportIndex(static_cast<int>(i));
        m_viewports[i]->Render(dt);
    }
}

void Level::EndObjects()
{
    // The objects' end hooks may add layers: those have nothing live to end.
    const std::vector<Core::SmartPtr<Layer>> layers = m_layers;
    for (const auto& layer : layers)
        layer->EndObjects();
}

void Level::Cleanup()
{
    if (m_cleanedUp)
        return;
    // Layers are torn down while the level still lists them and its script still exists; the
    // script is destroyed only further down.
    for (const auto& layer : m_layers)
        layer->Cleanup();
    m_layers.clear();
    m_viewports.clear();
    if (m_jukeBox) {
        m_jukeBox->StopMusic();
        m_jukeBox = nullptr;
    }
    // Empties the scene graph's whole child list, not just the nodes AddLayer hung there.
    if (Game* game = Game::GetGame())
        if (Engine::SceneGraph* sceneGraph = game->GetSceneGraph())
            sceneGraph->RemoveAllChildren();
    if (m_script) {
        DestroyScript(m_script);
        m_script = nullptr;
    }
    m_managedObjects.clear();
    m_managedObjectNames.clear();
    m_cleanedUp = true;
}

// ---- Streams -----------------------------------------------------------------------------------

void Level::Save(Core::File& file)
{
    // The objects' scripts run as they are written: the level and every layer are written as they
    // were when the save began, whatever the scripts add, remove or rename meanwhile.
    const std::vector<Core::SmartPtr<Layer>> layers = m_layers;
    const std::vector<Core::SmartPtr<Viewport>> viewports = m_viewports;
    for (const auto& layer : layers)
        layer->BeginSave();
    // Ends the save on every way out of the function, an exception included, so that each
    // BeginSave gets its EndSave. It refers to the copied list, so layers added meanwhile are not
    // touched.
    struct End {
        const std::vector<Core::SmartPtr<Layer>>& layers;
        ~End()
        {
            for (const auto& layer : layers)
                layer->EndSave();
        }
    } end{layers};
    file << layers << viewports;
    file << m_clearColor << m_name;
    file.WriteObject(m_jukeBox.Get());
    // Without a script the name is written empty, and Load then expects no managed objects after
    // the sprites' records.
    const Core::String scriptName = m_script ? m_scriptName : Core::String();
    // A list read from a save without entries is written without them again until AddManagedObject
    // changes it. After such a load m_managedListAsRead is true, so listed and byReference are
    // both false and only the objects' own records follow.
    const bool listed = !scriptName.empty() && !m_managedListAsRead;
    const bool byReference = listed && !m_managedDataAsRead && ManagedList::NamesItsObjects(m_managedObjects);
    // The format bits share a byte with the cleaned-up flag; Load masks them out and takes any
    // other bit as cleaned up.
    file << static_cast<uint8_t>((m_cleanedUp ? 1 : 0) | (listed ? ManagedListed : 0) |
                                 (byReference ? ManagedByReference : 0))
         << m_clearBackBuffer;
    file << scriptName;
    // The partners of the live sprites, layer by layer as written (scripts add objects to no
    // layer's live ones, and none runs here).
    std::list<GameObject*> objects;
    for (const auto& layer : layers) {
        layer->GetGameObjects(objects);
        for (GameObject* object : objects)
            if (auto* sprite = dynamic_cast<Sprite*>(object))
                sprite->SaveCollidedSprites(file);
    }
    // Written whenever a script name is, as Load reads it, even while the script waits.
    if (!scriptName.empty()) {
        const std::vector<Core::SmartPtr<Core::Object>> managed = m_managedObjects;
        std::vector<std::string> names;
        for (const Core::String& name : m_managedObjectNames)
            names.push_back(name.ToStd());
        if (byReference) {
            ManagedList::WriteReferences(file, managed, names, m_script);
        } else {
            if (listed)
                ManagedList::WriteEntries(file, managed, names, m_script);
            // Null entries write nothing, and Load skips them likewise, so the records stay in
            // step.
            for (const auto& object : managed)
                if (object)
                    object->Save(file);
        }
        CallScriptFunction(m_script, "Save");
    }
}

void Level::Load(Core::File& file)
{
    std::vector<Core::SmartPtr<Layer>> layers;
    file >> layers;
    m_layers.clear();
    // Going through AddLayer gives each layer its index and scene graph place. Null entries are
    // dropped, so a stored list of A, null, B gives B index 1.
    for (const auto& layer : layers)
        if (layer)
            AddLayer(layer.Get());
    // An object kept where its leaving would miss it (under another identifier or name, twice,
    // by two layers) would stay, torn down, after it went: not a save of ours.
    {
        std::unordered_set<const Layer*> seen;
        std::unordered_set<const GameObject*> held;
        for (const auto& layer : m_layers) {
            // A layer listed twice is checked once; otherwise its own objects would count as held
            // twice.
            if (!seen.insert(layer.Get()).second)
                continue;
            if (!layer->HoldsItsObjectsAsItKeepsThem())
                file.SetError();
            std::vector<GameObject*> objects;
            layer->GetHeldObjects(objects);
            for (const GameObject* object : objects)
                if (!held.insert(object).second)
                    file.SetError();
        }
    }
    // In list order, each layer takes the collision layer it names: a number the collision engine
    // (read before the level) does not have, or one a layer before took, leaves it without one.
    Game* game = Game::GetGame();
    Collision2D::CollisionEngine* collision = game ? game->GetCollisionEngine() : nullptr;
    // One slot for each layer of the collision engine, all null, meaning not taken. Without an
    // engine there are no slots.
    std::vector<const Layer*> takenBy(collision ? static_cast<std::size_t>(collision->GetLayerCount()) : 0);
    for (const auto& layer : m_layers)
        layer->TakeStoredCollisionLayer(takenBy);
    for (const auto& layer : m_layers)
        layer->TakeStoredDisplays();
    file >> m_viewports;
    // Render calls every viewport without a null check.
    std::erase_if(m_viewports, [](const Core::SmartPtr<Viewport>& viewport) { return !viewport; });
    file >> m_clearColor >> m_name;
    m_jukeBox = file.ReadObjectAs<JukeBox>();
    uint8_t cleanedUp = 0;
    file >> cleanedUp >> m_clearBackBuffer;
    m_cleanedUp = (cleanedUp & ~(ManagedListed | ManagedByReference)) != 0;
    m_managedDataAsRead = false;
    file >> m_scriptName;
    std::list<GameObject*> objects;
    GetGameObjects(objects);
    // Sprites are visited in the order Save wrote them, layer by layer, so each reads its own
    // record.
    for (GameObject* object : objects)
        if (auto* sprite = dynamic_cast<Sprite*>(object))
            sprite->LoadCollidedSprites(file, this);
    if (!m_scriptName.empty()) {
        // A script this game does not have means the save is not one of its own.
        if (!ScriptFileExists(m_scriptName.ToStd()))
            file.SetError();
        else
            RunScript();
        const bool listed = (cleanedUp & ManagedListed) != 0;
        const bool byReference = (cleanedUp & ManagedByReference) != 0;
        // Copied after RunScript, so it includes what the script's Constructor registered. The
        // names are assigned back below to stay paired with m_managedObjects.
        std::vector<std::string> names;
        for (const Core::String& name : m_managedObjectNames)
            names.push_back(name.ToStd());
        if (byReference) {
            if (!listed)
                file.SetError(); // not as this game writes them
            ManagedList::ReadReferences(file, *this, m_script, m_managedObjects, names);
        } else {
            const ManagedList::ReadingData nested(file);
            if (listed)
                ManagedList::ReadEntries(file, *this, m_script, m_managedObjects, names);
            // A copy, so an object added during these loads neither invalidates the loop nor is
            // read as if it had a record.
            const std::vector<Core::SmartPtr<Core::Object>> managed = m_managedObjects;
            const LoadTakeBack::ReadingScriptData reading(*this);
            for (const auto& object : managed)
                if (object)
                    object->Load(file);
            // Full data was read beside the entries, so the next Save writes full data again
            // instead of references, until AddManagedObject clears the flag.
            m_managedDataAsRead = listed;
        }
        m_managedObjectNames.assign(names.begin(), names.end());
        // Set only after RunScript, since AddManagedObject calls in the script's Constructor would
        // clear it.
        m_managedListAsRead = !listed;
        // While a take-back is running, the script's Load hook is left to it; otherwise the hook
        // runs now, after all the managed data is read.
        if (LoadTakeBack* load = LoadTakeBack::Running())
            load->LoadHookWaits(*this);
        else
            CallScriptFunction(m_script, "Load");
    }
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::Level)
