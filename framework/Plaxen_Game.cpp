#include "framework/Plaxen_Game.h"

#include <algorithm>

#include "audio/Sound_Engine.h"
#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "core/Core_Time.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_GameObject.h"
#include "gui/Gui_HUD.h"
#include "network/Plaxen_Network.h"
#include "physics/Physics_Engine.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

namespace {
Game* s_game = nullptr;
} // namespace

Game* Game::GetGame() { return s_game; }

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
    m_startingLevelIndex = factory && startingLevel < factory->GetLevelsCount() ? startingLevel : 0;
    m_currentLevelIndex = m_startingLevelIndex;
    m_collisionEngine = CORE_NEW Collision2D::CollisionEngine();
    m_physicsEngine = CORE_NEW Physics2D::PhysicsEngine();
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

Game::~Game()
{
    // A game destroyed without its shutdown still releases what it owns.
    if (m_collisionEngine || m_hud || m_currentLevel)
        Game::Shutdown();
    if (s_game == this)
        s_game = nullptr;
}

int Game::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Game"); }

uint32_t Game::GetLevelsCount() const { return m_levelFactory ? m_levelFactory->GetLevelsCount() : 0; }

bool Game::FilterContact(GameObject*, GameObject*, float& restitution, float& friction)
{
    restitution = 0.3f;
    friction = 0.5f;
    return true;
}

// ---- Frame -------------------------------------------------------------------------------------

void Game::Update()
{
    if (!m_currentLevel && m_levelFactory) {
        m_currentLevel = m_levelFactory->CreateLevel(m_currentLevelIndex);
        OnGameStart();
        if (m_currentLevel)
            m_currentLevel->OnStart();
        m_frameTimerStart = Core::GetTime();
    }
    const float dt = static_cast<float>(m_lastFrameDuration / 1000.0);
    if (dt != 0.0f)
        RunFrame(dt);
    const double now = Core::GetTime();
    m_lastFrameDuration = now - m_frameTimerStart;
    m_frameTimerStart = now;
}

void Game::RunFrame(float dt)
{
    ProcessSaveRequests();
    m_saveLoadRequest = 0;
    ProcessLevelChange();

    if (!m_playingReplay && GetMouse())
        GetMouse()->Update();
    if (GetKeyboard())
        GetKeyboard()->Update();
    if (m_playingReplay)
        PlayReplayFrame(dt);
    if (m_hud)
        m_hud->Update(dt);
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
    if (m_hud)
        m_hud->Render();
}

void Game::ProcessSaveRequests() {}

void Game::RecordReplayFrame(float) {}

void Game::PlayReplayFrame(float&) {}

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
        return !g || g->IsDestroyed();
    }
    uint32_t GetLayerIndex(Core::Object* object) override
    {
        GameObject* g = As(object);
        return g && g->GetLayer() ? static_cast<uint32_t>(g->GetLayer()->GetIndex()) : 0;
    }
    bool AttachToLayer(VekNet&, Core::Object* object, uint32_t layerIndex) override
    {
        Game* game = Game::GetGame();
        GameObject* g = As(object);
        Layer* layer = game && game->GetCurrentLevel() ? game->GetCurrentLevel()->GetLayer(layerIndex) : nullptr;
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
    static GameObject* As(Core::Object* object) { return dynamic_cast<GameObject*>(object); }
    template <class F>
    static void WithFile(Core::Object* object, NetworkFile& file, F&& call)
    {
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
    static GameReplication replication;
    return replication;
}

bool Game::NetworkStart(const Core::String& gameIdentifier)
{
    m_network->Shutdown();
    if (!m_network->Start(false, &Game::OnNetworkMessage, "", "", 5, 3, 60, 3000, 0))
        return false;
    m_network->SetGameIdentifier(gameIdentifier.ToStd());
    m_networkGameName = gameIdentifier;
    return true;
}

bool Game::HostNetworkGame(const Core::String& sessionName, const Core::String& playerName,
                           const Core::String& password, int maxPlayers)
{
    // Hosting follows a start, which opened the session now closed.
    if (!m_network->Shutdown())
        return false;
    if (!m_network->Start(true, &Game::OnNetworkMessage, sessionName.ToStd(), password.ToStd(), 5, 3, 60, 3000, 0))
        return false;
    return m_network->HostSession(playerName.ToStd(), maxPlayers, 1, 0.25f);
}

bool Game::JoinNetworkGame(const Core::String& playerName, const VekBroadcast& session, const Core::String& password)
{
    return m_network->JoinSession(playerName.ToStd(), session.GetAddress(), password.ToStd());
}

bool Game::NetworkShutdown() { return m_network->Shutdown(); }

// ---- Level switching ---------------------------------------------------------------------------

void Game::GoToLevel(uint32_t index)
{
    if (index < GetLevelsCount()) {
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

void Game::GoToNextLevel() { GoToLevel(m_currentLevelIndex + 1); }

void Game::GoToPreviousLevel()
{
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

void Game::RestartLevel() { GoToLevel(m_currentLevelIndex); }

void Game::EndCurrentLevel()
{
    if (!m_currentLevel)
        return;
    Core::SmartPtr<Level> level = m_currentLevel;
    level->EndObjects();
    level->OnEnd();
    level->Cleanup();
    m_currentLevel = nullptr;
}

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
    EndCurrentLevel();
    ResetServices();
    m_currentLevelIndex = m_requestedLevelIndex;
    m_levelFactory->ClearObjectReferences();
    const bool networkGame = IsNetworkGame();
    if (networkGame)
        m_network->ClearBaseNetObjects();
    GameObject::ResetObjectIDs();
    m_currentLevel = m_levelFactory->CreateLevel(m_currentLevelIndex);
    if (m_currentLevel)
        m_currentLevel->OnStart();
    // A client catches up on the host's objects of the new level.
    if (networkGame && !IsServer() && m_network->GetLocalPlayer()) {
        const uint32_t number = m_network->GetLocalPlayer()->GetID();
        m_network->SendToGroup(MessageObjectListRequest, &number, sizeof(number), nullptr, true);
    }
    m_levelSwitchPending = false;
    m_frameTimerStart = Core::GetTime();
}

void Game::FreeCollisionAssets()
{
    for (Collision2D::CollisionActor* actor : m_collisionAssets)
        Collision2D::DeleteCollisionActor(actor);
    m_collisionAssets.clear();
}

// ---- Shutdown ----------------------------------------------------------------------------------

void Game::Shutdown()
{
    delete m_hud;
    m_hud = nullptr;
    if (m_network)
        m_network->Shutdown();
    if (m_currentLevel) {
        Core::SmartPtr<Level> level = m_currentLevel;
        level->EndObjects();
        level->OnEnd();
        OnGameEnd();
        level->Cleanup();
        m_currentLevel = nullptr;
    }
    FreeCollisionAssets();
    m_levelFactory = nullptr;
    delete m_network;
    m_network = nullptr;
    delete m_soundEngine;
    m_soundEngine = nullptr;
    delete m_physicsEngine;
    m_physicsEngine = nullptr;
    delete m_collisionEngine;
    m_collisionEngine = nullptr;
    for (ReplayFrame& frame : m_replayFrames) {
        delete frame.keyboardData;
        delete frame.mouseData;
    }
    m_replayFrames.clear();
    // The game's reference to each managed object goes; one held elsewhere lives on.
    m_managedObjects.clear();
    m_managedObjectNames.clear();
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
    if (name.EndsWith(".exe"))
        name.resize(name.size() - 4);
    return name;
}

bool Game::SetMasterVolume(float volume)
{
    return m_soundEngine && m_soundEngine->SetListenerGain(std::clamp(volume, 0.0f, 10.0f));
}

float Game::GetMasterVolume() const { return m_soundEngine ? m_soundEngine->GetListenerGain() : 0.0f; }

void Game::AddManagedObject(Core::Object* object, const Core::String& name)
{
    m_managedObjects.emplace_back(object);
    m_managedObjectNames.push_back(name);
}

bool Game::IsNetworkGame() const { return m_network && m_network->IsNetworkGame(); }

bool Game::IsServer() const { return m_network && m_network->IsServer(); }

// ---- Streams and callbacks ---------------------------------------------------------------------

void Game::Save(Core::File&) {}

void Game::Load(Core::File&) {}

void Game::OnContact(Physics2D::PhysicsEngine*, void*) {}

bool Game::OnNetworkMessage(NetMessage*) { return s_game != nullptr; }

} // namespace Plaxen
