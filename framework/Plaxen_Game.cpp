/*
 * Owns the engines, the HUD and the current level, and drives them frame by frame. Update creates
 * the first level, measures time and calls RunFrame, which first carries out waiting saves, loads
 * and level switches and then runs input, scripts, level, physics, collision, network and drawing.
 * Calls such as GoToLevel, Save and ReplayStart just note a request, so a level is not replaced in
 * the middle of its own update. Loading tears the level down, reads and repairs the new state, and
 * restarts a level if the data is damaged. Contact and network callbacks turn engine events into
 * calls on the game.
 */
#include "framework/Plaxen_Game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "audio/Sound_Engine.h"
#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "core/Core_Time.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_LoadTakeBack.h"
#include "framework/Plaxen_Sprite.h"
#include "gui/Gui_HUD.h"
#include "network/Plaxen_Network.h"
#include "physics/Physics_Engine.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

namespace {
// Names the game constructed last. The network callback and the replication code find their game
// through it, so they must cope with null.
Game* s_game = nullptr;
// Set by a contact filter for the contact it is deciding on.
bool s_oneWayContact = false;
} // namespace

Game* Game::GetGame() { return s_game; }

// Sets up the engines but makes no level: that is left to the first Update, when construction is
// over.
Game::Game(LevelFactory* factory, Engine::DisplaySettings& settings, uint32_t startingLevel)
    : Engine::RenderingApplication(settings)
{
    // Objects may make scripts as soon as the game exists.
    InitScriptEngine();
    m_hud = CORE_NEW GUI::HUD();
    s_game = this;
    m_levelFactory = factory;
    m_frameTimerStart = Core::GetTime();
    m_lastFrameDuration = 0.0;
    m_sceneGraph = CORE_NEW Engine::SceneGraph(GetRenderer());
    // A starting index outside the factory's range becomes 0: with 3 levels, 2 is kept and 3 gives
    // 0.
    m_startingLevelIndex = factory && startingLevel < factory->GetLevelsCount() ? startingLevel : 0;
    m_currentLevelIndex = m_startingLevelIndex;
    m_collisionEngine = CORE_NEW Collision2D::CollisionEngine();
    m_physicsEngine = CORE_NEW Physics2D::PhysicsEngine();
    // The callback is a plain function without an object, so the game travels as the data pointer.
    // A save stores both settings as flags, and Load puts them back.
    m_physicsEngine->SetContactListUpdate(&Game::OnContact);
    m_physicsEngine->SetContactListUpdateData(this);
    m_soundEngine = CORE_NEW ::Sound::SoundEngine();
    m_soundEngine->Init(-1, 30);
    m_soundEngine->SetDistanceModel(2);
    m_network = CORE_NEW VekNet();
    VekNet::SetDefaultReplicationHost(&GetReplication());
    m_resolutionWidth = settings.width;
    m_resolutionHeight = settings.height;
}

// Shutdown sets the three members tested here to null, so a game that was already shut down does
// not go through it a second time.
Game::~Game()
{
    // A game destroyed without its shutdown still releases what it owns.
    if (m_collisionEngine || m_hud || m_currentLevel)
        Game::Shutdown();
    // A game constructed later may have taken the place over, and then it must stay registered.
    if (s_game == this)
        s_game = nullptr;
}

int Game::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Game"); }

uint32_t Game::GetLevelsCount() const { return m_levelFactory ? m_levelFactory->GetLevelsCount() : 0; }

// Accepts every contact with fixed values. OnContact asks once per contact point and drops the
// point when the answer is false. The second object is null for a contact with a static line
// segment or circle, so a filter that uses it has to test it.
bool Game::FilterContact(GameObject*, GameObject*, float& restitution, float& friction)
{
    restitution = 0.3f;
    friction = 0.5f;
    return true;
}

// ---- Frame -------------------------------------------------------------------------------------

void Game::Update()
{
    bool started = false;
    if (!m_currentLevel && m_levelFactory) {
        m_currentLevel = m_levelFactory->CreateLevel(m_currentLevelIndex);
        OnGameStart();
        if (m_currentLevel)
            m_currentLevel->OnStart();
        // Restarted after the level is made, so that the time spent creating it does not count as
        // a frame.
        m_frameTimerStart = Core::GetTime();
        started = true;
    }
    // Durations are kept in milliseconds and frames run in seconds: 16 becomes 0.016. The value
    // was measured at the end of the previous Update, so a frame runs with the length of the one
    // before it.
    float dt = static_cast<float>(m_lastFrameDuration / 1000.0);
    // The fixed time is held back in the Update that made the level, so that call does not turn
    // into a frame just because a fixed step is set.
    if (m_fixedFrameTime > 0.0f && !started)
        dt = m_fixedFrameTime;
    // The first Update has a duration of 0 and so makes the level without running a frame.
    if (dt != 0.0f)
        RunFrame(dt);
    // One clock reading serves as the end of this frame and the start of the next, so no time
    // between them is lost.
    const double now = Core::GetTime();
    m_lastFrameDuration = now - m_frameTimerStart;
    m_frameTimerStart = now;
}

void Game::RunFrame(float dt)
{
    // A game without its engines (one a script made) has no frame body.
    if (!m_collisionEngine)
        return;
    // These three steps come before anything of the frame runs, since they may release objects or
    // replace the whole level.
    SettleFreshClones(FreshClones::FrameStarts);
    // Saves go ahead of the level switch, so a switch asked for in the same frame is saved as
    // still pending. A load can bring back a pending switch too, and the next call then carries it
    // out at once.
    ProcessSaveRequests();
    ProcessLevelChange();

    // During a replay the mouse is not polled, because PlayReplayFrame supplies its state. The
    // keyboard still is, or the key that stops the replay would not be noticed.
    if (!m_playingReplay && GetMouse())
        GetMouse()->Update();
    if (GetKeyboard())
        GetKeyboard()->Update();
    // Takes dt by reference and replaces it with the recorded frame time, so the rest of the frame
    // repeats the recorded step.
    if (m_playingReplay)
        PlayReplayFrame(dt);
    if (m_hud)
        m_hud->Update(dt);
    // Placed after the input was polled, so the recorded keys and dt are the ones the steps below
    // work with.
    if (m_recordingReplay && !m_playingReplay)
        RecordReplayFrame(dt);

    PreUpdate(dt);
    // Waiting scripts resume before the objects' hooks of this frame run.
    UpdateScripts(dt);
    // Switches wait for the next frame, so this level stays current to the end of the frame.
    Core::SmartPtr<Level> level = m_currentLevel;
    if (level) {
        level->UpdatePhase1(dt);
        level->UpdatePhase2(dt);
        level->UpdatePhase3(dt);
    }
    // The collision engine runs between the two physics steps, and the game's own hook comes right
    // after it, when this frame's collision results are there to be read.
    m_physicsEngine->Update(dt);
    m_collisionEngine->Update(dt);
    PostCollisionUpdate(dt);
    m_physicsEngine->PostCollisionUpdate(dt);
    m_network->ResetRemoteInputs(dt);
    m_network->Update(dt);
    RefreshFoundSessions();

    if (level)
        level->UpdatePhase4();
    m_sceneGraph->UpdateScene(dt);
    if (level && level->GetClearBackBuffer())
        m_sceneGraph->ClearScreen(level->GetClearColor());
    if (level)
        level->Render(dt);
    // Drawn after the level, so the HUD lies on top of it.
    if (m_hud)
        m_hud->Render();
}


// The list is rebuilt in each frame, so an index for GetOnlineSession is good only until the next
// rebuild. Announcements of other games are left out by comparing their identifier with the one
// given to NetworkStart.
void Game::RefreshFoundSessions()
{
    m_foundSessions.clear();
    if (!m_network)
        return;
    for (const VekBroadcast& announcement : m_network->GetBroadcasts())
        if (announcement.GetNetworkID() == m_networkGameName)
            m_foundSessions.push_back(announcement);
}

// ---- Network -----------------------------------------------------------------------------------

namespace {

// Replication over the running game's objects, layers and levels.
class GameReplication final : public ReplicationHost {
public:
    // Only scene objects can be replicated; the methods below treat any other object as a no-op or
    // give an empty answer.
    bool IsReplicable(Core::Object* object) override { return As(object) != nullptr; }
    void NetworkSave(Core::Object* object, NetworkFile& file) override
    {
        WithFile(object, file, [&](GameObject& g) { g.NetworkSave(file); });
    }
    void NetworkLoad(Core::Object* object, NetworkFile& file) override
    {
        WithFile(object, file, [&](GameObject& g) { g.NetworkLoad(file); });
    }
    void NetworkSyncSend(Core::Object* object, NetworkFile& file) override
    {
        WithFile(object, file, [&](GameObject& g) { g.NetworkSyncSend(file); });
    }
    void NetworkSyncReceive(Core::Object* object, NetworkFile& file) override
    {
        WithFile(object, file, [&](GameObject& g) { g.NetworkSyncReceive(file); });
    }
    NetObjectID* GetNetworkID(Core::Object* object) override
    {
        GameObject* g = As(object);
        return g ? g->GetNetworkID() : nullptr;
    }
    void SetNetworkID(Core::Object* object, NetObjectID* id) override
    {
        if (GameObject* g = As(object))
            g->SetNetworkID(id);
    }
    std::string GetNetworkClassName(Core::Object* object) override
    {
        GameObject* g = As(object);
        return g ? g->GetNetworkPrototypeName() : std::string();
    }
    void SetNetworkClassName(Core::Object* object, const std::string& name) override
    {
        if (GameObject* g = As(object))
            g->SetNetworkPrototypeName(name);
    }
    bool IsDestroyed(Core::Object* object) override
    {
        GameObject* g = As(object);
        // Something that is not a scene object counts as destroyed.
        return !g || g->IsDestroyed();
    }
    uint32_t GetLayerIndex(Core::Object* object) override
    {
        GameObject* g = As(object);
        // An object without a layer also reports 0, the same as one in the first layer.
        return g && g->GetLayer() ? static_cast<uint32_t>(g->GetLayer()->GetIndex()) : 0;
    }
    bool AttachToLayer(VekNet&, Core::Object* object, uint32_t layerIndex) override
    {
        Game* game = Game::GetGame();
        GameObject* g = As(object);
        Layer* layer = game && game->GetCurrentLevel() ? game->GetCurrentLevel()->GetLayer(layerIndex) : nullptr;
        // An object that already has a layer is refused, so attaching cannot put it into two
        // layers at once.
        if (!g || !layer || g->GetLayer())
            return false;
        layer->AttachGameObject(g);
        return true;
    }
    void DetachFromLayer(Core::Object* object) override
    {
        if (GameObject* g = As(object); g && g->GetLayer())
            g->GetLayer()->DetachGameObject(g);
    }
    void RemoveFromLayer(Core::Object* object) override
    {
        if (GameObject* g = As(object); g && g->GetLayer())
            g->GetLayer()->RemoveGameObject(g);
    }
    std::string GetCurrentLevelName(VekNet&) override
    {
        Game* game = Game::GetGame();
        return game && game->GetCurrentLevel() ? game->GetCurrentLevel()->GetName().ToStd() : std::string();
    }
    void GoToLevel(VekNet&, const std::string& name) override
    {
        if (Game* game = Game::GetGame())
            game->GoToLevel(Core::String(name));
    }

private:
    // Gives null for null and for objects of other classes, which is the one test the methods
    // above rely on.
    static GameObject* As(Core::Object* object) { return dynamic_cast<GameObject*>(object); }
    template <class F>
    static void WithFile(Core::Object* object, NetworkFile& file, F&& call)
    {
        // The file is lent to the object just for the length of the call and taken away again
        // afterwards, since it belongs to the caller. For an object of another class nothing is
        // read or written.
        if (GameObject* g = As(object)) {
            g->SetNetworkFile(&file);
            call(*g);
            g->SetNetworkFile(nullptr);
        }
    }
};

} // namespace

ReplicationHost& Game::GetReplication()
{
    // One instance made on first use serves every game: it has no state and asks for the running
    // game on each call.
    static GameReplication replication;
    return replication;
}

bool Game::NetworkStart(const Core::String& gameIdentifier)
{
    if (!m_network)
        return false;
    // A session from an earlier start is closed first, and its result is ignored because there may
    // have been none. The new one is started with false as its first argument, where
    // HostNetworkGame passes true.
    m_network->Shutdown();
    if (!m_network->Start(false, &Game::OnNetworkMessage, "", "", 5, 3, 60, 3000, 0))
        return false;
    m_network->SetGameIdentifier(gameIdentifier.ToStd());
    // Kept only after a successful start; RefreshFoundSessions filters the announcements by it.
    m_networkGameName = gameIdentifier;
    return true;
}

bool Game::HostNetworkGame(const Core::String& sessionName, const Core::String& playerName,
                           const Core::String& password, int maxPlayers)
{
    // Hosting follows a start, which opened the session now closed.
    if (!m_network || !m_network->Shutdown())
        return false;
    if (!m_network->Start(true, &Game::OnNetworkMessage, sessionName.ToStd(), password.ToStd(), 5, 3, 60, 3000, 0))
        return false;
    // Reached only after the old session was closed and the new one started as host; a failure of
    // either step has already returned false.
    return m_network->HostSession(playerName.ToStd(), maxPlayers, 1, 0.25f);
}

bool Game::JoinNetworkGame(const Core::String& playerName, const VekBroadcast& session, const Core::String& password)
{
    // The address comes from the announcement, so a session taken from GetOnlineSession can be
    // passed in as it is.
    return m_network && m_network->JoinSession(playerName.ToStd(), session.GetAddress(), password.ToStd());
}

bool Game::NetworkShutdown() { return m_network && m_network->Shutdown(); }

// ---- Level switching ---------------------------------------------------------------------------

void Game::GoToLevel(uint32_t index)
{
    // An index past the last level is ignored without a message. The loading test comes second, so
    // it reports only requests that would otherwise have counted. When several switches are asked
    // for in one frame, the last one wins.
    if (index < GetLevelsCount() && !RefusedWhileLoading("a switch to level", Core::String(std::to_string(index)))) {
        m_requestedLevelIndex = index;
        m_levelSwitchPending = true;
    }
}

void Game::GoToLevel(const Core::String& name)
{
    uint32_t index = 0;
    if (m_levelFactory && m_levelFactory->GetLevelIndex(name, index))
        GoToLevel(index);
}

// From the last level this asks for an index equal to the level count, which GoToLevel ignores, so
// the game stays where it is.
void Game::GoToNextLevel() { GoToLevel(m_currentLevelIndex + 1); }

void Game::GoToPreviousLevel()
{
    // The index is unsigned, so 0 - 1 would wrap round to a huge number.
    if (m_currentLevelIndex != 0)
        GoToLevel(m_currentLevelIndex - 1);
}

void Game::GoToLastLevel()
{
    if (GetLevelsCount() > 0)
        GoToLevel(GetLevelsCount() - 1);
}

void Game::GoToFirstLevel() { GoToLevel(0); }

void Game::GoToStartingLevel() { GoToLevel(m_startingLevelIndex); }

// A switch to the level that is running goes through the same teardown and creation as any other,
// at the start of a later frame.
void Game::RestartLevel() { GoToLevel(m_currentLevelIndex); }

void Game::EndCurrentLevel()
{
    if (m_currentLevel) {
        // The extra reference keeps the level alive through its end hooks, whatever they do to
        // m_currentLevel. The member itself stays set until Cleanup is done, so code run by those
        // hooks can still reach the level.
        Core::SmartPtr<Level> level = m_currentLevel;
        level->EndObjects();
        level->OnEnd();
        level->Cleanup();
        m_currentLevel = nullptr;
    }
    // Done when the level has been let go, so that what the level's objects referred to no longer
    // counts.
    SettleFreshClones(FreshClones::LevelEnds);
}

void Game::HoldFreshClone(Core::Object* clone)
{
    // The list's reference keeps a new clone alive until something adopts it or SettleFreshClones
    // lets it go.
    if (clone)
        m_freshClones.emplace_back(clone);
}

namespace {

// Whether a script other than the object's own still names it: its own script holds it as "self".
bool NamedByScripts(Core::Object& object)
{
    // Tells an object's own script apart from the others. If the global "self" of that script is
    // this object, one userdata is its own: a count of 1 then means nobody else names it, and 2
    // means another script does. Without a script of its own, a count of 1 is already somebody
    // else's.
    uint32_t own = 0;
    if (LuaScript* script = object.GetScript(); script && script->GetState()) {
        lua_State* S = script->GetState();
        lua_getfield(S, LUA_GLOBALSINDEX, "self");
        Core::Base* self = nullptr;
        if (Core::ReadObjectFromLua(S, -1, self) == Core::LuaObjectState::Live && self == &object)
            own = 1;
        // Takes the value fetched above off again, leaving the script's stack as it was.
        lua_pop(S, 1);
    }
    return object.GetScriptUserdataCount() > own;
}

} // namespace

// Decides which held clones to let go and which to keep. At a frame's start a clone that nobody
// took stays in the list; at a level's end it stays only if a script still names it; at the game's
// end none stays.
void Game::SettleFreshClones(FreshClones when)
{
    // Taken out first: what goes here may run scripts that make clones of their own.
    std::vector<Core::SmartPtr<Core::Object>> clones = std::move(m_freshClones);
    m_freshClones.clear();
    bool collected = false;
    for (Core::SmartPtr<Core::Object>& clone : clones) {
        auto* object = dynamic_cast<GameObject*>(clone.Get());
        // The local list holds one reference itself, so a count above 1 means somebody else has
        // taken the clone. An object in a layer belongs to that layer.
        const bool taken = (object && object->GetLayer()) || clone->GetRefCount() > 1;
        const bool destroyed = object && (object->IsDestroyed() || object->IsDestroyRequested());
        // A clone passed over here loses the list's reference when the local list goes at the end
        // of the function. A taken one lives on through its new holder.
        if (taken || destroyed || when == FreshClones::GameEnds)
            continue;
        if (when == FreshClones::LevelEnds) {
            // One a script still names (a game's script carrying it to the next level) lives
            // on, without the collision object and body of the engines the level leaves; the
            // collector tells which are named, once the ended level's scripts are gone.
            if (!collected) {
                // Collected at most once per call, and only if an undecided clone is found, as one
                // run serves for all of them.
                CollectScriptGarbage();
                collected = true;
            }
            if (!NamedByScripts(*clone))
                continue;
            if (object) {
                object->RemoveCollision();
                object->RemovePhysicalProperties();
            }
        }
        // Added to the member, not assigned, since scripts run meanwhile may have put new clones
        // there.
        m_freshClones.push_back(std::move(clone));
    }
}

// Empties the engines for the next level without replacing them. The level must have ended before.
// Collision actors are deleted last, after the collision engine has been cleared of objects that
// may use them.
void Game::ResetServices()
{
    m_collisionEngine->Clear();
    m_physicsEngine->Reset();
    m_soundEngine->ReleaseAll();
    if (GetKeyboard())
        GetKeyboard()->Reset();
    if (GetMouse())
        GetMouse()->Reset();
    FreeCollisionAssets();
}

void Game::ProcessLevelChange()
{
    if (!m_levelSwitchPending)
        return;
    if (m_hud)
        m_hud->Reset();
    // The level ends while m_currentLevelIndex still names it, so its end hooks see the right
    // number.
    EndCurrentLevel();
    ResetServices();
    // Read only now, so a switch asked for by the ending level's hooks still changes where the
    // game goes.
    m_currentLevelIndex = m_requestedLevelIndex;
    // No null test is made: without a factory the level count is 0, and GoToLevel then leaves no
    // switch pending.
    m_levelFactory->ClearObjectReferences();
    const bool networkGame = IsNetworkGame();
    if (networkGame)
        m_network->ClearBaseNetObjects();
    // Has to come before the new level is created, so that its objects are numbered from the start
    // again.
    GameObject::ResetObjectIDs();
    m_currentLevel = m_levelFactory->CreateLevel(m_currentLevelIndex);
    if (m_currentLevel)
        m_currentLevel->OnStart();
    // A client catches up on the host's objects of the new level.
    if (networkGame && !IsServer() && m_network->GetLocalPlayer()) {
        const uint32_t number = m_network->GetLocalPlayer()->GetID();
        m_network->SendToGroup(MessageObjectListRequest, &number, sizeof(number), nullptr, true);
    }
    // Cleared at the very end, so a switch asked for while the new level starts is dropped with
    // the one just done.
    m_levelSwitchPending = false;
    // Keeps the time spent on the switch out of the next measured frame.
    m_frameTimerStart = Core::GetTime();
}

void Game::FreeCollisionAssets()
{
    // The list owns its actors. AddCollisionAssets enters an actor only once, so none is deleted
    // twice.
    for (Collision2D::CollisionActor* actor : m_collisionAssets)
        Collision2D::DeleteCollisionActor(actor);
    m_collisionAssets.clear();
}

// ---- Shutdown ----------------------------------------------------------------------------------

void Game::Shutdown()
{
    // The pointer is set to null after the delete because the destructor tests it, and so that
    // hooks run further down find no HUD.
    delete m_hud;
    m_hud = nullptr;
    if (m_network)
        m_network->Shutdown();
    // The same steps as in EndCurrentLevel, with OnGameEnd put in before Cleanup, while the level
    // can still be reached.
    if (m_currentLevel) {
        Core::SmartPtr<Level> level = m_currentLevel;
        level->EndObjects();
        level->OnEnd();
        OnGameEnd();
        level->Cleanup();
        m_currentLevel = nullptr;
    }
    // With GameEnds the list keeps no clone, not even one that a script names.
    SettleFreshClones(FreshClones::GameEnds);
    FreeCollisionAssets();
    m_levelFactory = nullptr;
    delete m_network;
    m_network = nullptr;
    delete m_soundEngine;
    m_soundEngine = nullptr;
    // The engines go after the level and the clones, whose objects may still have bodies and
    // collision objects in them.
    delete m_physicsEngine;
    m_physicsEngine = nullptr;
    delete m_collisionEngine;
    m_collisionEngine = nullptr;
    FreeReplayFrames();
    // The game's reference to each managed object goes; one held elsewhere lives on.
    m_managedObjects.clear();
    m_managedObjectNames.clear();
    // Comes last, because objects released above may have scripts that are still attached.
    ShutdownScriptEngine();
}

// ---- Window, folders, sound --------------------------------------------------------------------

void Game::SetTitle(const Core::String& title) { GetWindow()->SetTitle(title.c_str()); }

Core::String Game::GetTitle() { return Core::String(GetWindow()->GetTitle()); }

void Game::SetIcon(const Core::String& path)
{
    m_iconPath = path;
    GetWindow()->SetIcon(path.c_str());
}

Core::String Game::GetDirectory() { return Core::String(PAL::GetApplicationDirectory()); }

Core::String Game::GetExecutableName() { return Core::String(PAL::GetApplicationFileName()); }

Core::String Game::GetExecutableNameNoExtension()
{
    Core::String name = GetExecutableName();
    // Cuts the four characters of the extension, so "demo.exe" becomes "demo"; a name without it
    // comes back whole.
    if (name.EndsWith(".exe"))
        name.resize(name.size() - 4);
    return name;
}

bool Game::SetMasterVolume(float volume)
{
    // Volumes outside 0 to 10 are cut to that range, so 12 is set as 10. Without a sound engine
    // the call returns false.
    return m_soundEngine && m_soundEngine->SetListenerGain(std::clamp(volume, 0.0f, 10.0f));
}

float Game::GetMasterVolume() const { return m_soundEngine ? m_soundEngine->GetListenerGain() : 0.0f; }

void Game::AddCollisionAssets(Collision2D::CollisionActor* actor)
{
    // Null and repeated pointers are ignored, because FreeCollisionAssets deletes each entry of
    // the list.
    if (actor && std::find(m_collisionAssets.begin(), m_collisionAssets.end(), actor) == m_collisionAssets.end())
        m_collisionAssets.push_back(actor);
}

void Game::AddManagedObject(Core::Object* object, const Core::String& name)
{
    // Objects and names are two lists matched by position, so they must grow together. The
    // reference taken here is held until Shutdown.
    m_managedObjects.emplace_back(object);
    m_managedObjectNames.push_back(name);
}

bool Game::IsNetworkGame() const { return m_network && m_network->IsNetworkGame(); }

bool Game::IsServer() const { return m_network && m_network->IsServer(); }

// ---- Streams and callbacks ---------------------------------------------------------------------

// ---- Saved games -------------------------------------------------------------------------------

namespace {

// Reads through another stream and lists every object it hands out. The stream holds what it
// created until it goes, so objects of a damaged save that nothing in the loaded game adopted
// are released with it.
class ListingReader : public Core::File {
public:
    explicit ListingReader(Core::File& source) : m_source(source) {}

    // This stream is for reading only, so a write marks it as failed.
    void Write(const void*, uint32_t) override { SetError(); }
    void Read(void* data, uint32_t count) override
    {
        // Errors of the source are taken over, so code that checks just this stream stops as well.
        m_source.Read(data, count);
        if (m_source.HasError())
            SetError();
    }
    bool HasError() const override { return File::HasError() || m_source.HasError(); }
    uint64_t GetRemaining() const override { return m_source.GetRemaining(); }
    Core::Object* ReadObject() override
    {
        // The base class does the reading through the Read above and so creates the objects for
        // this stream, not for the source.
        Core::Object* object = File::ReadObject();
        // An object can be referred to many times in a save; it is listed once, at its first
        // appearance.
        if (object && m_seen.insert(object).second)
            m_read.push_back(object);
        return object;
    }

    // Valid while the reader lives.
    const std::vector<Core::Object*>& GetRead() const { return m_read; }

private:
    Core::File& m_source;
    std::vector<Core::Object*> m_read;
    std::unordered_set<const Core::Object*> m_seen;
};

// The name is joined to the saves folder as it is, so it has to be a plain file name without a
// path.
bool IsUsableName(const Core::String& name) { return PAL::IsBareFileName(name.ToStd()); }

// A save is written under its name plus this suffix and renamed once it is complete; an
// interrupted one leaves such a file behind, which is never a save.
const char* const TemporarySuffix = ".writing";

bool IsTemporaryName(const Core::String& name) { return name.EndsWith(TemporarySuffix); }

} // namespace

Core::String Game::GetSavesDirectory() { return GetDirectory() + "\\Saves"; }

void Game::Save(const Core::String& name)
{
    if (IsNetworkGame() || !IsUsableName(name) || IsTemporaryName(name) || RefusedWhileLoading("a save", name))
        return;
    // Save and Load share one request number, so the later call of a frame replaces the earlier
    // one. Their paths are kept apart because a replay start needs both.
    m_saveLoadRequest = 1;
    m_savePath = GetSavesDirectory() + "\\" + name;
}

void Game::Load(const Core::String& name)
{
    if (IsNetworkGame() || !IsUsableName(name) || IsTemporaryName(name) || RefusedWhileLoading("a load of", name))
        return;
    // The file is not opened here, so a missing one shows only when the request is carried out,
    // and the running game is then left alone.
    m_saveLoadRequest = 2;
    m_loadPath = GetSavesDirectory() + "\\" + name;
}

void Game::Save(Core::File& file)
{
    // The physics engine is written after the level, whose objects' scripts run as it is: it is
    // written as it was when the save began, as the level is.
    if (m_physicsEngine)
        m_physicsEngine->BeginSave();
    struct End {
        Physics2D::PhysicsEngine* physics;
        // A destructor does this so that BeginSave is matched by EndSave on every way out of the
        // function.
        ~End()
        {
            if (physics)
                physics->EndSave();
        }
    } end{m_physicsEngine};
    // From here on the order of the writes is the file format: Load reads the same items with the
    // same types, so a change here needs the same change there.
    file << static_cast<uint32_t>(m_collisionAssets.size());
    for (const Collision2D::CollisionActor* actor : m_collisionAssets)
        actor->Save(file);
    m_collisionEngine->Save(file);
    file.WriteObject(m_currentLevel.Get());
    file << m_lastFrameDuration << m_resolutionWidth << m_resolutionHeight;
    file << m_currentLevelIndex << m_startingLevelIndex << m_requestedLevelIndex;
    file << static_cast<uint8_t>(m_levelSwitchPending) << static_cast<uint8_t>(s_oneWayContact)
         << static_cast<uint8_t>(m_recordingReplay);
    // Nothing in the file says whether a HUD was written, so Load must run with a HUD just when
    // the save did.
    if (m_hud)
        m_hud->Save(file);
    file << GetTitle();
    Camera::SaveActiveListener(file);
    file << static_cast<int32_t>(GameObject::GetNextObjectID());
    // Pointers mean nothing in a later run, so a 1 stands for "this game's own callback" or "this
    // game's own data", and 0 for something else.
    file << static_cast<int32_t>(m_physicsEngine->GetContactListUpdate() == &Game::OnContact ? 1 : 0);
    file << static_cast<int32_t>(m_physicsEngine->GetContactListUpdateData() == this ? 1 : 0);
    file.WriteObject(m_physicsEngine);
}

void Game::Load(Core::File& file)
{
    // The identifier counter and the physics engine come after the level, whose scripts make
    // objects as it is read: the load's take-back gives those their identifiers, and moves their
    // bodies, once both are read.
    std::optional<LoadTakeBack> own;
    // LoadSavedGame sets a take-back before it calls this and finishes it itself. A direct call
    // has none, so one is made here for the length of the read.
    if (!m_takeBack)
        m_takeBack = &own.emplace();
    struct End {
        Game& game;
        bool own;
        ~End()
        {
            // Runs on every way out. The load hooks start only when m_takeBack is null again, so
            // what they do is no longer counted as part of the read.
            game.m_takeBack->EndIdentifiers();
            if (own) {
                game.m_takeBack->GiveIdentifiers(); // no take-back follows
                const auto hooks = game.m_takeBack->TakeWaitingLoadHooks();
                game.m_takeBack = nullptr;
                LoadTakeBack::RunLoadHooks(hooks);
            }
        }
    } end{*this, own.has_value()};
    LoadTakeBack& load = *m_takeBack;
    // The actors are all created before the first one is read. They enter m_collisionAssets at
    // once, so that they are freed with the others even if the read fails halfway.
    uint32_t actors = file.ReadLength();
    std::vector<Collision2D::CollisionActor*> loaded;
    for (uint32_t i = 0; i < actors && !file.HasError(); ++i) {
        loaded.push_back(CORE_NEW Collision2D::CollisionActor());
        m_collisionAssets.push_back(loaded.back());
    }
    for (Collision2D::CollisionActor* actor : loaded)
        actor->Load(file);
    // Read ahead of the level, in the order of the save, so that the collision objects are there
    // when the level's objects are read.
    m_collisionEngine->Load(file);
    load.CollisionEngineRead(*m_collisionEngine);
    m_currentLevel = file.ReadObjectAs<Level>();
    // Flags are read as bytes and compared with 0, so any odd value in a file still becomes a
    // proper bool.
    uint8_t switchPending = 0, oneWay = 0, recording = 0;
    file >> m_lastFrameDuration >> m_resolutionWidth >> m_resolutionHeight;
    file >> m_currentLevelIndex >> m_startingLevelIndex >> m_requestedLevelIndex;
    file >> switchPending >> oneWay >> recording;
    m_levelSwitchPending = switchPending != 0;
    s_oneWayContact = oneWay != 0;
    m_recordingReplay = recording != 0;
    if (m_hud)
        m_hud->Load(file);
    Core::String title;
    file >> title;
    // After a failed read the text may be incomplete, and the window keeps its title.
    if (!file.HasError())
        SetTitle(title);
    Camera::LoadActiveListener(file);
    int32_t nextId = 0;
    file >> nextId;
    GameObject::SetNextObjectID(static_cast<uint32_t>(nextId));

    int32_t contactCallback = 0, contactData = 0;
    file >> contactCallback >> contactData;
    // If no engine can be read, the present one stays in use.
    if (Physics2D::PhysicsEngine* physics = file.ReadObjectAs<Physics2D::PhysicsEngine>()) {
        // The game deletes its engine itself: the reference taken here is never given back.
        physics->AddRef();
        // Collects the objects in the loaded level's layers, whose bodies are to be matched with
        // the engine just read.
        std::vector<GameObject*> held;
        for (unsigned l = 0; m_currentLevel && l < m_currentLevel->GetLayersCount(); ++l)
            m_currentLevel->GetLayer(l)->GetHeldObjects(held);
        // The take-back needs both engines, so this has to come before the old one is deleted.
        load.PhysicsEngineRead(*m_physicsEngine, *physics, held);
        delete m_physicsEngine;
        m_physicsEngine = physics;
        // The loaded engine gets this game's callback only if the save had it; the data pointer
        // below is restored on its own flag.
        if (contactCallback == 1)
            m_physicsEngine->SetContactListUpdate(&Game::OnContact);
        if (contactData == 1)
            m_physicsEngine->SetContactListUpdateData(this);
        GameObject::RestoreBodyCallbacks(m_physicsEngine->GetRigidBodyList());
    }
    load.EndIdentifiers();
}

// The teardown of a level switch without creating a new level. LoadSavedGame calls it before a
// read and again after a failed one, to clear away what the damaged save left behind. The active
// listener is dropped because its camera may go with the level.
void Game::PrepareForLoad()
{
    if (m_hud)
        m_hud->Reset();
    EndCurrentLevel();
    ResetServices();
    if (m_levelFactory)
        m_levelFactory->ClearObjectReferences();
    GameObject::ResetObjectIDs();
    Camera::SetActiveListener(nullptr);
    m_levelSwitchPending = false;
    m_frameTimerStart = Core::GetTime();
}

// Runs while the reader that listed the objects still lives, as the list holds plain pointers. It
// first settles which objects stay, then removes links to the others, and lets scripts go on at
// the end.
void Game::RepairLoadedGame(const std::vector<Core::Object*>& read)
{
    std::vector<GameObject*> objects;
    for (const auto& object : read)
        if (auto* gameObject = dynamic_cast<GameObject*>(object))
            objects.push_back(gameObject);
    // A clone a script made and destroyed as the save was read goes before the load decides
    // which objects stay: it takes no identifier.
    SettleFreshClones(FreshClones::FrameStarts);
    if (m_takeBack)
        m_takeBack->TakeBack(m_currentLevel.Get(), objects, m_collisionEngine);

    // What the level holds lives on; everything else the stream made goes with it.
    std::unordered_set<const GameObject*> held;
    if (m_currentLevel) {
        for (unsigned l = 0; l < m_currentLevel->GetLayersCount(); ++l) {
            Layer* layer = m_currentLevel->GetLayer(l);
            std::vector<GameObject*> objects;
            layer->GetHeldObjects(objects);
            // Layer pointers are set from what the layers really hold, whatever the save said. If
            // an object turns up in two layers, the first one counts.
            for (GameObject* object : objects)
                if (held.insert(object).second)
                    object->SetLayer(layer);
        }
    }
    // Objects outside the level lose their layer pointer; they go when the reader releases them.
    for (GameObject* object : objects)
        if (!held.count(object))
            object->SetLayer(nullptr);
    GameObject::RepairMountLinks(objects, held);

    // A camera that is not in the level would be released with the reader, leaving the listener
    // pointing at nothing.
    if (Camera* listener = Camera::GetActiveListener(); listener && !held.count(listener))
        Camera::SetActiveListener(nullptr);
    // Viewports get the same treatment, since a viewport may name a camera that is about to go.
    if (m_currentLevel)
        for (unsigned v = 0; v < m_currentLevel->GetViewportsCount(); ++v)
            if (Viewport* viewport = m_currentLevel->GetViewport(v); viewport && !held.count(viewport->GetCamera()))
                viewport->SetCamera(nullptr);

    // Rigid-body identifiers count from 1 along the body list; the last live object of the
    // level that names a body owns it, and so it goes with collision objects.
    GameObject::RepairEngineLinks(objects, held);
    // Scripts resume last, when layers, mounts and engine links are all repaired, and only for
    // objects that stay.
    for (GameObject* object : objects)
        if (held.count(object))
            object->ResumeKeptScript();
}

// Replaces the running game with a saved one. The result says whether the save was usable; if not,
// a level is started afresh, so the caller has a running game in both cases.
bool Game::LoadSavedGame(Core::File& file)
{
    // Noted before the read, because Load overwrites the index even if the save turns out to be
    // damaged.
    const uint32_t levelBefore = m_currentLevelIndex;
    // While this is set, RefusedWhileLoading turns down saves, loads, replays and level switches
    // that scripts ask for.
    m_loading = true;
    struct Loading {
        bool& flag;
        ~Loading() { flag = false; }
    } loading{m_loading};
    PrepareForLoad();
    bool loaded = false;
    // Declared outside the block so that the hooks outlast the reader and the take-back; the smart
    // pointers keep their objects alive until then.
    std::vector<Core::SmartPtr<Core::Object>> loadHooks;
    {
        // The take-back lives as long as the read: objects the stream alone held go with the
        // reader, and it forgets them.
        LoadTakeBack takeBack;
        m_takeBack = &takeBack;
        struct Ended {
            Game& game;
            // Clears the pointer before takeBack itself is destroyed, so the game is not left with
            // a pointer to a local that is gone.
            ~Ended() { game.m_takeBack = nullptr; }
        } ended{*this};
        ListingReader reader(file);
        Load(reader);
        const uint32_t count = GetLevelsCount();
        // A save counts only if it was read without error, has a level, and all three level
        // indices exist in this game: with 3 levels, a saved index of 3 makes it damaged.
        loaded = !reader.HasError() && m_currentLevel && m_currentLevelIndex < count &&
                 m_startingLevelIndex < count && m_requestedLevelIndex < count;
        if (loaded) {
            RepairLoadedGame(reader.GetRead());
            loadHooks = takeBack.TakeWaitingLoadHooks();
        } else
            m_currentLevel = nullptr;
        // Objects that only the stream held go here, before a rebuild starts afresh.
        for (const auto& object : reader.GetRead())
            if (auto* gameObject = dynamic_cast<GameObject*>(object); gameObject && !loaded)
                gameObject->DropLinks();
    }
    // Every object the load keeps is decided: the scripts' Load hooks see only those.
    LoadTakeBack::RunLoadHooks(loadHooks);
    // Cleared by hand ahead of the fallback below, so that a level started there can ask for saves
    // or switches again.
    m_loading = false;
    if (!loaded) {
        // A damaged save leaves the game where it was, as a restart of that level.
        PrepareForLoad();
        // The failed read may have put in a physics engine without this game's callback, so both
        // settings are made again.
        m_physicsEngine->SetContactListUpdate(&Game::OnContact);
        m_physicsEngine->SetContactListUpdateData(this);
        s_oneWayContact = false;
        // Example with 3 levels: if level 1 was running and the damaged save held a starting index
        // of 7, the current level becomes 1, the starting level 0 and the requested level 1.
        m_currentLevelIndex = levelBefore < GetLevelsCount() ? levelBefore : m_startingLevelIndex;
        if (m_startingLevelIndex >= GetLevelsCount())
            m_startingLevelIndex = 0;
        if (m_currentLevelIndex >= GetLevelsCount())
            m_currentLevelIndex = m_startingLevelIndex;
        m_requestedLevelIndex = m_currentLevelIndex;
        if (m_levelFactory) {
            m_currentLevel = m_levelFactory->CreateLevel(m_currentLevelIndex);
            if (m_currentLevel)
                m_currentLevel->OnStart();
        }
    }
    // The time taken by the load is left out of the next frame.
    m_frameTimerStart = Core::GetTime();
    return loaded;
}

namespace {

// Writes through a temporary file that replaces the target only when everything reached the
// disk; a failed write keeps whatever was there before, and a crash or power loss leaves the
// old file or the new one.
template <class Writer>
bool WriteReplacing(const Core::String& path, Writer write)
{
    // Done on each write, since the folder may not exist before the first save.
    PAL::CreateDirectory(Game::GetSavesDirectory());
    const Core::String temporary = path + TemporarySuffix;
    bool written = false;
    {
        // The inner block closes the file before it is renamed.
        Core::DiskFile file;
        if (!file.Open(temporary, 1))
            return false;
        write(file);
        // Success needs both an error-free stream and a completed Finish; a rename without them
        // could put a cut-off file in place of a good one.
        written = !file.HasError() && file.Finish();
    }
    if (written && PAL::ReplaceFile(temporary, path))
        return true;
    // Reached after a failed write or a failed replacement; the temporary file is of no use then.
    std::remove(PAL::ToNativePath(temporary).c_str());
    return false;
}

void WriteInput(Core::File& file, const ReplayInput* input)
{
    // Layout: a byte saying whether input follows, then the number of indices and the indices,
    // then the number of states and the states. ReadInput expects exactly this.
    file << static_cast<uint8_t>(input ? 1 : 0);
    if (!input)
        return;
    file << static_cast<uint32_t>(input->indices.size());
    for (uint8_t index : input->indices)
        file << index;
    file << static_cast<uint32_t>(input->states.size());
    // States are written as raw memory, so a change to the layout of KeyState makes older replay
    // files unreadable.
    for (const Input::KeyState& state : input->states)
        file.Write(&state, sizeof(state));
}

// Null for a frame without input of that device, or when the lists cannot be read or differ in
// length (rejected is set then).
ReplayInput* ReadInput(Core::File& file, bool& rejected)
{
    uint8_t present = 0;
    file >> present;
    // Here rejected stays false: a frame without input of this device is normal, and a read error
    // is seen by the caller in the stream itself.
    if (!present || file.HasError())
        return nullptr;
    auto* input = new ReplayInput();
    input->indices.resize(file.ReadLength());
    for (uint8_t& index : input->indices)
        file >> index;
    const uint32_t states = file.ReadLength();
    // The size is worked out in 64 bits and compared with what is left in the file before any
    // memory is taken, so a damaged count cannot ask for a huge list.
    if (!file.HasError() && static_cast<uint64_t>(states) * sizeof(Input::KeyState) <= file.GetRemaining()) {
        input->states.resize(states);
        for (Input::KeyState& state : input->states)
            file.Read(&state, sizeof(state));
    } else {
        file.SetError();
    }
    // Index i belongs to state i, so lists of different length cannot be used.
    if (file.HasError() || input->states.size() != input->indices.size()) {
        rejected = true;
        delete input;
        return nullptr;
    }
    return input;
}

} // namespace

bool Game::WriteSavedGame(const Core::String& path)
{
    return WriteReplacing(path, [this](Core::File& file) { Save(file); });
}

bool Game::WriteReplayData(const Core::String& path)
{
    return WriteReplacing(path, [this](Core::File& file) {
        // The last recorded frame is left out.
        const uint32_t count = m_replayFrames.empty() ? 0 : static_cast<uint32_t>(m_replayFrames.size() - 1);
        file << count;
        // The flags decide, not the pointers alone, and a null pointer is written as "no input".
        for (uint32_t i = 0; i < count; ++i) {
            const ReplayFrame& frame = m_replayFrames[i];
            WriteInput(file, frame.hasKeyboardData ? frame.keyboardData : nullptr);
            WriteInput(file, frame.hasMouseData ? frame.mouseData : nullptr);
            file << frame.mouseX << frame.mouseY << frame.frameTime;
        }
    });
}

// Adds to the frames already held, so the list must be emptied first, as ReplayStart does. False
// means that the file could not be opened; a damaged file still gives true with the frames before
// the damage.
bool Game::ReadReplayData(const Core::String& path)
{
    Core::DiskFile file;
    if (!file.Open(path, 0))
        return false;
    const uint32_t count = file.ReadLength();
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        bool rejected = false;
        ReplayFrame frame;
        frame.keyboardData = ReadInput(file, rejected);
        frame.mouseData = ReadInput(file, rejected);
        file >> frame.mouseX >> frame.mouseY >> frame.frameTime;
        frame.hasKeyboardData = frame.keyboardData != nullptr;
        frame.hasMouseData = frame.mouseData != nullptr;
        // A damaged frame ends the replay there.
        if (rejected || file.HasError()) {
            // The frame was not stored, so nobody else would free its input. Deleting a null
            // pointer does nothing.
            delete frame.keyboardData;
            delete frame.mouseData;
            break;
        }
        // With this copy the two input pointers pass to the list, and FreeReplayFrames deletes
        // them.
        m_replayFrames.push_back(frame);
    }
    return true;
}

void Game::FreeReplayFrames()
{
    // Frames are plain values that own their input through raw pointers, so emptying the list
    // without this loop would lose that memory.
    for (ReplayFrame& frame : m_replayFrames) {
        delete frame.keyboardData;
        delete frame.mouseData;
    }
    m_replayFrames.clear();
}

void Game::ProcessSaveRequests()
{
    // Each pass takes the request as it stands, so that what a save's scripts ask for while it is
    // written (their objects' "Save" calls) neither renames nor drops it: that request is carried
    // out right after it, and one made during that one waits for the next frame.
    for (int pass = 0; pass < 2 && m_saveLoadRequest != 0; ++pass) {
        // Request numbers: 1 saves, 2 loads, 3 writes the recorded replay, and 4 starts a replay,
        // which needs replay data, a save and a load.
        int32_t request = std::exchange(m_saveLoadRequest, 0);
        const Core::String savePath = std::exchange(m_savePath, Core::String());
        const Core::String loadPath = std::exchange(m_loadPath, Core::String());
        // Copied but not emptied: while a recording runs, this member holds its name, which
        // ReplayRecordingStop still needs after the recording's first save has passed through
        // here.
        const Core::String replayPath = m_replayPath;
        if (request == 3)
            WriteReplayData(replayPath);
        // The replay data is read before anything else is touched, so a missing file cancels the
        // replay with the running game unchanged.
        if (request == 4 && !ReadReplayData(replayPath)) {
            request = 0;
            m_playingReplay = false;
        }
        switch (request) {
        case 4: {
            // The running game is saved before the recording's save replaces it; ReplayStop loads
            // this save to return to it.
            WriteSavedGame(savePath);
            Core::DiskFile file;
            if (!file.Open(loadPath, 0)) {
                m_playingReplay = false;
            } else {
                if (!LoadSavedGame(file))
                    m_playingReplay = false;
                // The recording's save was asked for with recording switched on, so loading it
                // switches recording on again; a replay must not record itself.
                m_recordingReplay = false;
            }
            break;
        }
        case 1:
            WriteSavedGame(savePath);
            break;
        case 2: {
            Core::DiskFile file;
            if (file.Open(loadPath, 0))
                LoadSavedGame(file);
            break;
        }
        default:
            break;
        }
    }
}

// True means the caller must drop its request; outside a load it says nothing and returns false.
bool Game::RefusedWhileLoading(const char* what, const Core::String& name) const
{
    if (!m_loading)
        return false;
    // The load sets the game's requests and level switch as the save had them, after the scripts
    // ran: a request made meanwhile would be lost without a word.
    std::fprintf(stderr, "saved games: %s \"%s\" asked for while a saved game is read is refused; ask for it "
                         "once the load is done (from an Update call)\n",
                 what, name.c_str());
    return true;
}

// ---- Replays -----------------------------------------------------------------------------------

void Game::ReplayRecordingStart(const Core::String& name)
{
    if (m_playingReplay || !IsUsableName(name) || RefusedWhileLoading("a replay recording", name))
        return;
    // Set before the requested save is written, so the save itself carries the flag. The replay
    // start has to clear it again after loading.
    m_recordingReplay = true;
    FreeReplayFrames();
    // Just the name for now; ReplayRecordingStop turns it into the full path of the data file.
    m_replayPath = name;
    Save(name + "_gameSaved");
}

void Game::ReplayRecordingStop()
{
    if (!m_recordingReplay || m_playingReplay || RefusedWhileLoading("the end of the replay recording", m_replayPath))
        return;
    // Recording ends at once, but the frames stay in memory until the request is carried out at
    // the start of a later frame.
    m_recordingReplay = false;
    m_saveLoadRequest = 3;
    m_replayPath = GetSavesDirectory() + "\\" + m_replayPath + "_replayData";
}

void Game::ReplayStart(const Core::String& name)
{
    if (!IsUsableName(name) || RefusedWhileLoading("the replay", name))
        return;
    m_playingReplay = true;
    FreeReplayFrames();
    // Save and Load are called for the paths they set. Each also sets the request number, which is
    // then replaced by 4, so these calls have to come before that line.
    Save(Core::String("gameSaved_OnReplayStart"));
    Load(name + "_gameSaved");
    m_saveLoadRequest = 4;
    m_replayPath = GetSavesDirectory() + "\\" + name + "_replayData";
    m_replayFrameIndex = 0;
}

void Game::ReplayStop()
{
    if (!m_playingReplay || RefusedWhileLoading("the end of the replay", m_replayPath))
        return;
    m_playingReplay = false;
    // Returns to the game as it was saved when the replay began. This too is a request, so the
    // current frame still runs to its end.
    Load(Core::String("gameSaved_OnReplayStart"));
}

void Game::RecordReplayFrame(float dt)
{
    if (!m_recordingReplay || m_playingReplay)
        return;
    ReplayFrame frame;
    if (Input::Keyboard* keyboard = GetKeyboard()) {
        auto* input = new ReplayInput();
        // Without keys to record the list is freed and the flag stays unset, which playback takes
        // as "no key pressed".
        if (keyboard->GetFrameKeys(input->indices, input->states)) {
            frame.hasKeyboardData = true;
            frame.keyboardData = input;
        } else {
            delete input;
        }
    }
    if (Input::Mouse* mouse = GetMouse()) {
        auto* input = new ReplayInput();
        // Starts out as zeros. The position is copied below even if no button was pressed, so
        // plain mouse movement is recorded too.
        Input::MouseFrame position{};
        if (mouse->GetFrameButtons(position, input->indices, input->states)) {
            frame.hasMouseData = true;
            frame.mouseData = input;
        } else {
            delete input;
        }
        frame.mousePreviousX = position.previousX;
        frame.mousePreviousY = position.previousY;
        frame.mouseMoved = position.moved;
        frame.mouseX = position.x;
        frame.mouseY = position.y;
    }
    // Storing the step lets playback run frames of the same length, however fast the machine is
    // then.
    frame.frameTime = dt;
    m_replayFrames.push_back(frame);
}

// Puts one recorded frame into the input devices and into dt. When it stops the replay early, dt
// keeps the measured value.
void Game::PlayReplayFrame(float& dt)
{
    Input::Keyboard* keyboard = GetKeyboard();
    if (keyboard && keyboard->IsTriggered(keyboard->GetReplayStopKey())) {
        ReplayStop();
        // Clears the key that ended the replay, so the rest of this frame does not react to it.
        keyboard->Reset();
        keyboard->StopWaiting();
        return;
    }
    // Nothing left to play: stop before reading a frame.
    if (m_replayFrameIndex < 0 || static_cast<std::size_t>(m_replayFrameIndex) >= m_replayFrames.size()) {
        ReplayStop();
        return;
    }
    const ReplayFrame& frame = m_replayFrames[static_cast<std::size_t>(m_replayFrameIndex)];
    if (keyboard) {
        if (frame.hasKeyboardData && frame.keyboardData) {
            keyboard->SetFrameState(frame.keyboardData->indices, frame.keyboardData->states);
        } else {
            // Without recorded keys the keyboard must be emptied, or keys polled in this frame
            // would mix into the replay.
            keyboard->Reset();
            keyboard->StopWaiting();
        }
    }
    if (Input::Mouse* mouse = GetMouse()) {
        const Input::MouseFrame position{frame.mousePreviousX, frame.mousePreviousY,
                                         static_cast<uint8_t>(frame.mouseMoved), frame.mouseX, frame.mouseY};
        if (frame.hasMouseData && frame.mouseData)
            mouse->SetFrameState(position, frame.mouseData->indices, frame.mouseData->states);
        else
            mouse->SetFrameState(position, {}, {});
    }
    dt = frame.frameTime;
    ++m_replayFrameIndex;
    // The last frame is played in full: stopping only asks for the load, which a later frame
    // carries out.
    if (static_cast<std::size_t>(m_replayFrameIndex) >= m_replayFrames.size())
        ReplayStop();
}

namespace {

// The names of the complete files in the saves folder, in the order the file system gives them.
std::vector<Core::String> ListSaveFiles()
{
    const Core::String folder = Game::GetSavesDirectory();
    std::vector<Core::String> names;
    PAL::ListDirectory(folder, names);
    std::vector<Core::String> files;
    for (const Core::String& name : names) {
        const Core::String path = folder + "\\" + name;
        // Folders, system files and unfinished saves are left out, so both lists below see just
        // complete files.
        if (!PAL::IsDirectory(path) && !PAL::IsSystemFile(path) && !IsTemporaryName(name))
            files.push_back(name);
    }
    return files;
}

} // namespace

void Game::GetReplayFiles(std::vector<Core::String>& out) const
{
    out.clear();
    const Core::String suffix("_REPLAYDATA");
    for (const Core::String& name : ListSaveFiles()) {
        // Compared in upper case, so the suffix is found however the file system spells it. The
        // name itself keeps its case: "run1_replayData" is listed as "run1".
        Core::String upper = name;
        upper.ToUpper();
        if (upper.EndsWith(suffix))
            out.push_back(name.substr(0, name.size() - suffix.size()));
    }
}

void Game::GetSavedGames(std::vector<Core::String>& out) const
{
    out.clear();
    for (const Core::String& name : ListSaveFiles()) {
        Core::String upper = name;
        upper.ToUpper();
        // The two files of a replay recording are left out, so "run1_gameSaved" is not offered as
        // a saved game.
        if (!upper.EndsWith("_GAMESAVED") && !upper.EndsWith("_REPLAYDATA"))
            out.push_back(name);
    }
}

// ---- Physics contacts --------------------------------------------------------------------------

void Game::SetOneWayCollision(bool oneWay) { s_oneWayContact = oneWay; }

bool Game::GetOneWayCollision() { return s_oneWayContact; }

// Turns the collision records of each body's owner into physics contacts. Records of dynamic
// geometry, static line segments and static circles are used; bounding rectangles and tile maps
// make no contacts here.
void Game::OnContact(Physics2D::PhysicsEngine* engine, void* data)
{
    auto* game = static_cast<Game*>(data);
    if (!engine || !game)
        return;
    // Contacts added below do not change the body list, but keep a copy all the same.
    const std::vector<Core::SmartPtr<Physics2D::RigidBody>> bodies = engine->GetRigidBodyList();
    for (const auto& body : bodies) {
        // A body without an owner has no collision records to read.
        if (!body || !body->GetOwner())
            continue;
        auto* a = static_cast<GameObject*>(body->GetOwner());
        const CollisionInfo info = a->GetCollisionInfo();
        auto points = [](const Collision2D::ShapeCollisionRecord& r) {
            return std::clamp(r.numberOfIntersectedPoints, 0, Collision2D::ShapeCollisionRecord::MaxPoints);
        };
        // Makes one contact per point of a record. For a static shape b is null and dynamicPair
        // false, and b is not used in any other way than being passed to the filter.
        auto add = [&](GameObject* b, const Collision2D::ShapeCollisionRecord& record, const Math::Vector2D& anchorA,
                       const Math::Vector2D& anchorB, float penetration, bool dynamicPair) {
            for (int p = 0, n = points(record); p < n; ++p) {
                float restitution = 0.3f;
                float friction = 0.5f;
                // Cleared before each question, so a one-way answer holds for one point and does
                // not carry over to the next.
                s_oneWayContact = false;
                if (!game->FilterContact(a, b, restitution, friction))
                    continue;
                const Math::Vector2D point(record.contactPoint[p].x, record.contactPoint[p].y);
                Core::SmartPtr<Physics2D::Contact> contact(CORE_NEW Physics2D::Contact(
                    point, record.normal[p], anchorA, anchorB, penetration, restitution, friction, dynamicPair));
                // Body identifiers start at 1, so 0 means no partner body. A one-way contact with
                // a moving partner is entered like one with a static shape, and only the first
                // body is named.
                const unsigned partner = dynamicPair && !s_oneWayContact ? b->GetPhysicsId() : 0;
                engine->AddContact(a->GetPhysicsId(), partner, contact);
            }
        };

        for (int i = 0, n = info.GetNumberOfCollidedSprites(true); i < n; ++i) {
            // A partner that no longer exists makes no contact.
            GameObject* b = info.GetCollidedSprite(i, true);
            if (!b)
                continue;
            const Collision2D::DGEO_C& record = *info.GetCollidedGeometryData(i);
            const Math::Vector2D anchorA(record.contactPosition.x, record.contactPosition.y);
            // The partner's position is a fallback. If the partner has a record of this object,
            // the contact position stored there is used, and with several such records the last
            // one counts.
            Math::Vector2D anchorB = b->GetPosition();
            const CollisionInfo partnerInfo = b->GetCollisionInfo();
            for (int j = 0, m = partnerInfo.GetNumberOfCollidedSprites(true); j < m; ++j) {
                if (partnerInfo.GetCollidedSprite(j, true) == a) {
                    const Math::Point2D& p = partnerInfo.GetCollidedGeometryData(j)->contactPosition;
                    anchorB = Math::Vector2D(p.x, p.y);
                }
            }
            // The stored number is cut to the list's size, so a count from a loaded buffer cannot
            // lead past its end.
            const int segments = std::clamp<int>(record.currentLineSegmentsNumber, 0, static_cast<int>(record.lineSegments.size()));
            for (int k = 0; k < segments; ++k)
                add(b, record.lineSegments[static_cast<std::size_t>(k)], anchorA, anchorB, record.penetrationDistance, true);
            const int circles = std::clamp<int>(record.currentCirclesNumber, 0, static_cast<int>(record.circles.size()));
            for (int k = 0; k < circles; ++k)
                add(b, record.circles[static_cast<std::size_t>(k)], anchorA, anchorB, record.penetrationDistance, true);
        }
        for (int i = 0, n = info.GetNumberOfCollidedLineSegments(); i < n; ++i) {
            const Collision2D::LNS_C& record = *info.GetCollidedLineSegmentData(i);
            // A static shape has no body and so no anchor of its own; zeros fill the place.
            add(nullptr, record, Math::Vector2D(record.contactPosition.x, record.contactPosition.y),
                Math::Vector2D(0.0f, 0.0f), record.penetrationDistance, false);
        }
        for (int i = 0, n = info.GetNumberOfCollidedCircles(); i < n; ++i) {
            const Collision2D::CIR_C& record = *info.GetCollidedCircleData(i);
            add(nullptr, record, Math::Vector2D(record.contactPosition.x, record.contactPosition.y),
                Math::Vector2D(0.0f, 0.0f), record.penetrationDistance, false);
        }
    }
}

// ---- Network events ----------------------------------------------------------------------------

bool Game::GetOnlineSession(std::size_t index, VekBroadcast& out) const
{
    // False leaves out unchanged. The found sessions are renewed every frame, so an index from an
    // earlier frame may be too large by now.
    if (index >= m_foundSessions.size())
        return false;
    out = m_foundSessions[index];
    return true;
}

// Passes network messages on to the game's hooks, chosen by type number. The result is true except
// when there is no game or when OnPlayerJoinRequest refuses.
bool Game::OnNetworkMessage(NetMessage* message)
{
    Game* game = s_game;
    if (!game)
        return false;
    if (!message)
        return true;
    auto playerOf = [message]() -> VekPlayer* {
        // Gives null if the message is of another class, so the hooks below have to accept a null
        // player.
        auto* m = dynamic_cast<NetPlayerMessage*>(message);
        return m ? m->GetPlayer() : nullptr;
    };
    auto nameOf = [](const VekPlayer* player) { return player ? player->GetName() : Core::String(); };
    switch (message->GetType()) {
    case 0:
        game->OnSessionHosted();
        break;
    case 1:
        game->OnSessionJoined();
        break;
    case 2:
        // The one case in which the hook's own answer goes back to the network.
        return game->OnPlayerJoinRequest(playerOf());
    case 3: {
        // The host's 4-byte answer: a player number (1 or more) means accepted.
        int32_t answer = -1;
        // A missing or short answer leaves -1 in place. The bytes are copied because the data need
        // not be aligned for an int.
        if (auto* data = dynamic_cast<NetDataMessage*>(message); data && data->GetData() && data->GetSize() >= 4)
            std::memcpy(&answer, data->GetData(), sizeof(answer));
        // Hooks see 0 for success: player number 5 is reported as 0, while -1 is passed on
        // unchanged.
        game->OnJoinResult(answer >= 1 ? 0 : answer);
        break;
    }
    case 4:
        game->OnPlayerJoined(playerOf());
        break;
    case 5:
        game->OnPlayerLeft(playerOf());
        break;
    case 6:
        if (auto* text = dynamic_cast<NetTextMessage*>(message))
            game->OnTextMessage(nameOf(text->GetSender()), text->GetText());
        break;
    case 7:
        if (auto* data = dynamic_cast<NetDataMessage*>(message))
            game->OnDataMessage(nameOf(data->GetSender()), data->GetValue(), static_cast<int32_t>(data->GetSize()),
                                const_cast<void*>(data->GetData()));
        break;
    case 8: {
        // A client whose session closed drops the objects the host gave it and listens again.
        VekNet* network = game->GetNetworkEngine();
        // Found out before the hook runs, so that both client steps go by the role held when the
        // session closed.
        const bool client = network && !network->IsServer();
        if (client)
            network->RemoveAllNetworkObjects();
        game->OnSessionClosed();
        if (client)
            network->ReopenDiscovery();
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace Plaxen
