#pragma once
// The framework's application: owns every engine service a game needs (scene graph, collision
// and physics engines, sound engine, network object, HUD), asks a level factory for its levels
// and runs each frame's work in one fixed order. Level switches, saves, loads and replays are
// requests carried out at the start of the next frame.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/Internal_Keyboard.h"
#include "render/Engine_RenderingApplication.h"
#include "framework/Plaxen_Level.h"
#include "network/Plaxen_Network.h"
#include "scene/Engine_SceneGraph.h"

struct lua_State;
class LuaScript;

namespace Collision2D {
class CollisionActor;
class CollisionEngine;
} // namespace Collision2D

namespace Physics2D {
class PhysicsEngine;
}

namespace Sound {
class SoundEngine;
}

namespace GUI {
class HUD;
}

#ifndef PLAXEN_DECLARE_SCRIPT_METHOD
#define PLAXEN_DECLARE_SCRIPT_METHOD(name) int Script##name(lua_State* L);
#endif

// The game's script method table, in table order (defined by the script interface, script/).
#define PLAXEN_GAME_SCRIPT_METHODS(X) \
    X(ObjectFunction) X(SetTitle) X(GetTitle) X(SetIcon) X(GetIcon) X(GetDirectory) X(GetExecutableName) \
    X(GetExecutableNameNoExtension) X(GetCurrentLevel) X(GetCurrentLevelIndex) X(GetLevelsCount) X(GoToLevel) \
    X(GoToNextLevel) X(GoToPreviousLevel) X(GoToLastLevel) X(GoToFirstLevel) X(GoToStartingLevel) \
    X(RestartLevel) X(Save) X(Load) X(GetCollisionEngine) X(GetPhysicsEngine) X(GetSoundEngine) \
    X(GetNetworkEngine) X(GetSceneGraph) X(SetMasterVolume) X(GetMasterVolume) X(GetResolutionWidth) \
    X(GetResolutionHeight) X(AddCollisionAssets) X(GetCollisionAssets) X(NetworkStart) X(NetworkShutdown) \
    X(HostNetworkGame) X(JoinNetworkGame) X(IsNetworkGame) X(IsServer) X(GetOnlineSessionsCount) \
    X(GetOnlineSession) X(ReplayRecordingStart) X(ReplayRecordingStop) X(ReplayStart) X(ReplayStop) \
    X(SetDesiredFrameRate) X(LockFrameRate) X(IsFrameRateLocked) X(GetDesiredFrameRate) \
    X(GetCurrentFrameRate) X(GetKeyboard) X(GetMouse) X(SetVSync) X(IsVSync) X(ToggleFullScreen) \
    X(IsFullScreen) X(AutoToggleFullScreen) X(Exit) X(GetReplayFiles) X(GetSavedGames) \
    X(SetOneWayCollision) X(AddManagedObject)


namespace Plaxen {

class GameObject;
class LoadTakeBack;

// One recorded frame of a replay: the input of that frame and its duration.
struct ReplayInput {
    std::vector<uint8_t> indices;
    std::vector<Input::KeyState> states; // same order as the indices
};
struct ReplayFrame {
    bool hasKeyboardData = false;
    bool hasMouseData = false;
    int32_t mousePreviousX = 0;
    int32_t mousePreviousY = 0;
    int32_t mouseMoved = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    ReplayInput* keyboardData = nullptr;
    ReplayInput* mouseData = nullptr;
    float frameTime = 0.0f;
};

class Game : public Engine::RenderingApplication {
public:
    // Becomes the running game. A starting index beyond the factory's levels starts at level 0.
    Game(LevelFactory* factory, Engine::DisplaySettings& settings, uint32_t startingLevel);
    // Script-side: an 800 x 600 application without level factory, level or engines. It does
    // not replace the running game and runs no frame body.
    explicit Game(lua_State* L);
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    LuaScript* GetScript() override { return m_script; }
    int PushToLua(lua_State* L) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    // Builds the first level at the first call; from the second call on runs the frame body
    // with the duration of the previous pass of the main loop.
    void Update() override;
    void Shutdown() override;

    // Hooks a game overrides.
    virtual void OnGameStart() {}
    virtual void OnGameEnd() {}
    virtual void PreUpdate(float dt) {}
    virtual bool FilterContact(GameObject* a, GameObject* b, float& restitution, float& friction);
    virtual void PostCollisionUpdate(float dt) {}
    virtual bool OnPlayerJoinRequest(VekPlayer* player) { return true; }
    virtual void OnJoinResult(int32_t result) {}
    virtual void OnSessionJoined() {}
    virtual void OnSessionHosted() {}
    virtual void OnSessionClosed() {}
    virtual void OnPlayerJoined(VekPlayer* player) {}
    virtual void OnPlayerLeft(VekPlayer* player) {}
    virtual void OnTextMessage(const Core::String& sender, const Core::String& text) {}
    virtual void OnDataMessage(const Core::String& sender, int32_t value, int32_t size, void* data) {}

    // The running game, or null.
    static Game* GetGame();

    Collision2D::CollisionEngine* GetCollisionEngine() const { return m_collisionEngine; }
    Physics2D::PhysicsEngine* GetPhysicsEngine() const { return m_physicsEngine; }
    ::Sound::SoundEngine* GetSoundEngine() const { return m_soundEngine; }
    VekNet* GetNetworkEngine() const { return m_network; }
    // Network sessions: start looking for sessions of this game, host one (only after a start),
    // join a found one, close the session.
    bool NetworkStart(const Core::String& gameIdentifier);
    bool HostNetworkGame(const Core::String& sessionName, const Core::String& playerName,
                         const Core::String& password, int maxPlayers);
    bool JoinNetworkGame(const Core::String& playerName, const VekBroadcast& session, const Core::String& password);
    bool NetworkShutdown();
    // Replication over the running game's objects and levels, the network objects' default.
    static ReplicationHost& GetReplication();
    GUI::HUD* GetHUD() const { return m_hud; }
    Engine::SceneGraph* GetSceneGraph() const { return m_sceneGraph.Get(); }
    Level* GetCurrentLevel() const { return m_currentLevel.Get(); }
    uint32_t GetCurrentLevelIndex() const { return m_currentLevelIndex; }
    uint32_t GetStartingLevelIndex() const { return m_startingLevelIndex; }
    uint32_t GetLevelsCount() const;
    int GetResolutionWidth() const { return m_resolutionWidth; }
    int GetResolutionHeight() const { return m_resolutionHeight; }
    LevelFactory* GetLevelFactory() const { return m_levelFactory.Get(); }

    // Level switches: each records a request for the next frame start; invalid targets are ignored
    // and a later request replaces an earlier one.
    void GoToLevel(uint32_t index);
    void GoToLevel(const Core::String& name);
    void GoToNextLevel();
    void GoToPreviousLevel();
    void GoToLastLevel();
    void GoToFirstLevel();
    void GoToStartingLevel();
    void RestartLevel();
    bool IsLevelSwitchPending() const { return m_levelSwitchPending; }
    // Every frame after the one that builds the first level runs with this time step (seconds)
    // instead of the measured one; 0, the default, measures. Repeatable runs (the golden-image
    // test, the frame benchmarks) set it.
    void SetFixedFrameTime(float seconds) { m_fixedFrameTime = seconds; }
    float GetFixedFrameTime() const { return m_fixedFrameTime; }

    void SetTitle(const Core::String& title);
    Core::String GetTitle();
    // Loads the icon file and gives it to the window.
    void SetIcon(const Core::String& path);
    const Core::String& GetIcon() const { return m_iconPath; }

    // The executable's folder without a trailing separator: the base of every resource path.
    static Core::String GetDirectory();
    static Core::String GetExecutableName();
    static Core::String GetExecutableNameNoExtension();

    // Clamped to [0, 10]; the sound engine's listener gain.
    bool SetMasterVolume(float volume);
    float GetMasterVolume() const;

    // The game deletes its assets at the next level switch: an actor already listed is not
    // listed twice.
    void AddCollisionAssets(Collision2D::CollisionActor* actor);
    std::list<Collision2D::CollisionActor*> GetCollisionAssets() const { return m_collisionAssets; }
    // The game owns it from now on (one reference) until shutdown.
    void AddManagedObject(Core::Object* object, const Core::String& name);

    bool IsNetworkGame() const;
    bool IsServer() const;
    // The sessions announced on the network for this game, refreshed every frame. An index at
    // or beyond the count gives false and leaves the record as it was.
    std::size_t GetOnlineSessionsCount() const { return m_foundSessions.size(); }
    bool GetOnlineSession(std::size_t index, VekBroadcast& out) const;

    // Physics contact callback, installed on the physics engine with the game as its data.
    static void OnContact(Physics2D::PhysicsEngine* engine, void* data);
    // Network message callback.
    static bool OnNetworkMessage(NetMessage* message);
    // Asked of a contact filter for the contact it is deciding on: bind it to the static body.
    static void SetOneWayCollision(bool oneWay);
    static bool GetOneWayCollision();

    // Saved games in the "Saves" folder, carried out at the start of the next frame. Names are
    // bare file names; others, and any request during a network game, are ignored.
    void Save(const Core::String& name);
    void Load(const Core::String& name);
    // Recording saves the game under name + "_gameSaved" and keeps every frame's input until
    // stopped, then writes it to name + "_replayData". A replay restores that starting save,
    // plays the frames, and afterwards brings back the game that ran before it. It plays as it
    // was recorded where the game holds the same objects outside the level: the level's new
    // objects take identifiers no object carries (GameObject::ResetObjectIDs), so a game object
    // held across the replay's load that the recording did not hold moves theirs, and with them
    // the order layers update their objects in and whatever a script does by identifier.
    void ReplayRecordingStart(const Core::String& name);
    void ReplayRecordingStop();
    void ReplayStart(const Core::String& name);
    void ReplayStop();
    bool IsRecordingReplay() const { return m_recordingReplay; }
    bool IsPlayingReplay() const { return m_playingReplay; }
    const std::vector<ReplayFrame>& GetReplayFrames() const { return m_replayFrames; }
    // Names of the replays (suffix cut off) and of the plain saves in the "Saves" folder.
    void GetReplayFiles(std::vector<Core::String>& out) const;
    void GetSavedGames(std::vector<Core::String>& out) const;
    static Core::String GetSavesDirectory();

    // Writes the whole game to the file at once, through a temporary file that replaces the old
    // one only when everything was written; false (old file kept) otherwise.
    bool WriteSavedGame(const Core::String& path);
    // Ends the current level, resets the services and reads a whole game in its place. A damaged
    // or truncated stream rebuilds the level the game was on instead, and gives false.
    bool LoadSavedGame(Core::File& file);
    // What the load in progress decides about the objects made as the save is read; null
    // between loads.
    LoadTakeBack* GetLoadTakeBack() const { return m_takeBack; }
    // A clone a script made is the game's until a layer or a managed list takes it, as scripts
    // hold no counted reference: destroyed before that, it goes at the next frame (or before a
    // load decides which objects stay); one never taken goes with its level unless a script
    // still names it. A clone that is no scene object (an emitter) is taken by whatever holds it
    // counted: a system, a list.
    void HoldFreshClone(Core::Object* clone);

    PLAXEN_GAME_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

protected:
    // The frame body, in its fixed order.
    void RunFrame(float dt);
    void ProcessSaveRequests();
    // True, with a line on stderr naming the request, while a saved game is read.
    bool RefusedWhileLoading(const char* what, const Core::String& name) const;
    void ProcessLevelChange();
    void RecordReplayFrame(float dt);
    void PlayReplayFrame(float& dt);
    void RefreshFoundSessions();
    // Deletes every actor of the collision assets with its animations and frames.
    void FreeCollisionAssets();
    // Ends the current level and resets the engines and input, as a switch or a load does.
    void EndCurrentLevel();
    // Lets go of the fresh clones something else holds now, and frees those nothing else holds
    // that were destroyed; at a level's end also those no script names any more, and at the
    // game's end every one.
    enum class FreshClones { FrameStarts, LevelEnds, GameEnds };
    void SettleFreshClones(FreshClones when);
    void ResetServices();
    // A switch without a new level: what a load starts from.
    void PrepareForLoad();
    // After a load: pointers between the loaded objects that nothing in the level holds are
    // dropped, and the rigid bodies get their owners back.
    void RepairLoadedGame(const std::vector<Core::Object*>& read);
    bool WriteReplayData(const Core::String& path);
    bool ReadReplayData(const Core::String& path);
    void FreeReplayFrames();

    LuaScript* m_script = nullptr;
    std::vector<Core::SmartPtr<Core::Object>> m_freshClones;
    std::vector<Core::SmartPtr<Core::Object>> m_managedObjects;
    std::vector<Core::String> m_managedObjectNames;
    Core::SmartPtr<LevelFactory> m_levelFactory;
    std::vector<VekBroadcast> m_foundSessions;
    Core::SmartPtr<Engine::SceneGraph> m_sceneGraph;
    Collision2D::CollisionEngine* m_collisionEngine = nullptr;
    Physics2D::PhysicsEngine* m_physicsEngine = nullptr;
    ::Sound::SoundEngine* m_soundEngine = nullptr;
    VekNet* m_network = nullptr;
    Core::SmartPtr<Level> m_currentLevel;
    double m_frameTimerStart = 0.0;
    double m_lastFrameDuration = 0.0;
    float m_fixedFrameTime = 0.0f;
    int32_t m_resolutionWidth = 0;
    int32_t m_resolutionHeight = 0;
    uint32_t m_currentLevelIndex = 0;
    uint32_t m_startingLevelIndex = 0;
    uint32_t m_requestedLevelIndex = 0;
    bool m_levelSwitchPending = false;
    int32_t m_saveLoadRequest = 0;
    bool m_loading = false;
    Core::String m_savePath;
    Core::String m_loadPath;
    std::list<Collision2D::CollisionActor*> m_collisionAssets;
    // Owned by the load in progress.
    LoadTakeBack* m_takeBack = nullptr;
    bool m_recordingReplay = false;
    bool m_playingReplay = false;
    std::vector<ReplayFrame> m_replayFrames;
    Core::String m_replayPath;
    int32_t m_replayFrameIndex = 0;
    GUI::HUD* m_hud = nullptr;
    Core::String m_iconPath;
    Core::String m_networkGameName;
};

} // namespace Plaxen
