#pragma once
// The scene object that plays one sound file: it holds a loaded sound of the sound engine and,
// from its first play until the engine reports it finished, one source that it places every
// frame by its positional mode.
#include <cstdint>
#include <string>

#include "core/Core_String.h"
#include "framework/Plaxen_GameObject.h"
#include "script/Lua_ScriptEngine.h"

namespace Sound {
class SoundBuffer;
class SoundEngine;
class SoundSource;
} // namespace Sound

namespace Plaxen {

class Sound : public GameObject {
    CORE_OBJECT_NAME(Sound, "Plaxen::Sound")

public:
    // Where the source stands.
    enum Mode : int32_t {
        ListenerRelative = 0, // heard at the listener wherever the object is
        ListenerPlane = 1,    // at the object, on the active listener camera's layer depth
        OwnLayerPlane = 2,    // at the object, on its own layer's depth
    };
    // Decoded sizes from this many bytes on stream unless the sound is split or loaded fully.
    static constexpr unsigned StreamThreshold = 262144;

    Sound();
    Sound(const std::string& path, int mode, float referenceDistance, bool looping, float splitPoint,
          bool loadFully);
    // Script-side: (path, mode = 0, reference distance = 10, looping = false, split point = 0,
    // load fully = false), each read only when given; no arguments make a sound without data.
    explicit Sound(lua_State* L);
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound() override;

    // Finds or loads the sound and resets the playing state (no source, volume and pitch 1).
    void Setup(const std::string& path, int mode, float referenceDistance, bool looping, float splitPoint,
               bool loadFully);

    // Core::Object
    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // GameObject
    void Destroy() override;
    void NetworkSyncSend(Core::File& file) override;
    void NetworkSyncReceive(Core::File& file) override;
    void UpdateFrame(float dt) override;
    void Teardown() override;

    // Playing. Play makes the source on first use; with restart a playing sound starts over,
    // without it a playing sound goes on. False without sound data.
    bool Play(bool restart = false);
    void Stop();
    void Pause();
    void Rewind();
    bool IsPlaying();

    // A negative volume, a pitch of 0 or less and values that are not finite are ignored.
    void SetVolume(float volume);
    float GetVolume();
    void SetPitch(float pitch);
    float GetPitch();
    void SetLooping(bool looping);
    bool GetLooping() const { return m_looping; }
    // Applied to the source by the next frame update; a value that is not finite is ignored.
    void SetReferenceDistance(float distance);
    float GetReferenceDistance() const { return m_referenceDistance; }
    // The game's name for the reference distance.
    void SetIntensity(float distance) { SetReferenceDistance(distance); }
    float GetIntensity() const { return GetReferenceDistance(); }

    const Core::String& GetFileName() const { return m_fileName; }
    int GetMode() const { return m_mode; }
    float GetSplitPoint() const { return m_splitPoint; }
    bool GetLoadFully() const { return m_loadFully; }
    ::Sound::SoundBuffer* GetSoundBuffer();
    ::Sound::SoundSource* GetSource();

    static const LuaMethodEntry<Sound> ScriptMethods[];

private:
    // The engine the sound and source belong to, or null (and both forgotten) when that engine
    // is gone or has released everything since.
    ::Sound::SoundEngine* Engine();
    void ReleaseSource();
    // Reference distance, and the position for the positional modes.
    void PlaceSource();

    int ScriptObjectFunction(lua_State* L);
    int ScriptDestroy(lua_State* L);
    int ScriptGetFileName(lua_State* L);
    int ScriptPlay(lua_State* L);
    int ScriptStop(lua_State* L);
    int ScriptPause(lua_State* L);
    int ScriptRewind(lua_State* L);
    int ScriptIsPlaying(lua_State* L);
    int ScriptSetVolume(lua_State* L);
    int ScriptGetVolume(lua_State* L);
    int ScriptSetPitch(lua_State* L);
    int ScriptGetPitch(lua_State* L);
    int ScriptSetIntensity(lua_State* L);
    int ScriptGetIntensity(lua_State* L);
    int ScriptSetLooping(lua_State* L);
    int ScriptGetLooping(lua_State* L);
    int ScriptClone(lua_State* L);

    ::Sound::SoundBuffer* m_sound = nullptr;
    ::Sound::SoundSource* m_source = nullptr;
    ::Sound::SoundEngine* m_engine = nullptr;
    uint32_t m_engineReleases = 0;
    Core::String m_fileName;
    bool m_looping = false;
    float m_splitPoint = 0.0f;
    int32_t m_mode = ListenerRelative;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    float m_referenceDistance = 10.0f;
    bool m_loadFully = false;
};

} // namespace Plaxen
