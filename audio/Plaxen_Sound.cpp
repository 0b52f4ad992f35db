/*
 * Plays one sound file as an object in the scene, through the current sound engine. Setup picks a
 * buffer and stores the settings; Play creates a source from them, and UpdateFrame keeps it at the
 * object's place and gives it back once it is no longer active. Between plays only the stored
 * settings remain. Buffer and source come from the engine, so methods fetch it through Engine
 * first, which drops both pointers when the engine has changed. Save, Load and the network sync
 * carry the settings and whether the sound plays, and scripts reach the same methods through a
 * table.
 */
#include "audio/Plaxen_Sound.h"

#include <cmath>

#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "core/math/Math_Vector3.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"

CORE_REGISTER_CLASS(Plaxen::Sound)
LUA_REGISTER_METHODS(Plaxen::Sound, "Sound", Plaxen::Sound::ScriptMethods)

namespace Plaxen {

namespace {

// The file's own name: what follows the last folder separator.
std::string FileNameOnly(const std::string& path)
{
    // Either separator counts, whichever comes last: "a\b/c.wav" gives "c.wav". A path that ends
    // in a separator gives an empty name.
    const std::size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

} // namespace

// Runs no Setup; Load does that later when the object is read from a stream.
Sound::Sound() = default;

Sound::Sound(const std::string& path, int mode, float referenceDistance, bool looping, float splitPoint,
             bool loadFully)
{
    Setup(path, mode, referenceDistance, looping, splitPoint, loadFully);
}

Sound::Sound(lua_State* L) : GameObject(L)
{
    const int arguments = lua_gettop(L);
    // Without arguments Setup is not run. From the second on, each argument may be left out and
    // then takes the default in its line.
    if (arguments < 1)
        return;
    const std::string path = luaL_checkstring(L, 1);
    const int mode = arguments >= 2 ? static_cast<int>(luaL_checkinteger(L, 2)) : ListenerRelative;
    const float distance = arguments >= 3 ? static_cast<float>(luaL_checknumber(L, 3)) : 10.0f;
    // Lua counts every value but nil and false as true, so a script that passes 0 here gets a
    // looping sound.
    const bool looping = arguments >= 4 && lua_toboolean(L, 4);
    const float split = arguments >= 5 ? static_cast<float>(luaL_checknumber(L, 5)) : 0.0f;
    const bool loadFully = arguments >= 6 && lua_toboolean(L, 6);
    Setup(path, mode, distance, looping, split, loadFully);
}

// Only the source is given back. The buffer may be shared with other objects and stays with the
// engine.
Sound::~Sound() { ReleaseSource(); }

::Sound::SoundEngine* Sound::Engine()
{
    ::Sound::SoundEngine* engine = ::Sound::SoundEngine::GetCurrent();
    // Pointers from another engine, or from an earlier generation of this one, are forgotten, not
    // released. If generation 3 was recorded and the engine now reports 4, both are cleared and 4
    // is recorded. The buffer is not looked up again here, so Play answers false until the next
    // Setup.
    if (engine != m_engine || (engine && engine->GetGeneration() != m_engineReleases)) {
        m_sound = nullptr;
        m_source = nullptr;
        m_engine = engine;
        m_engineReleases = engine ? engine->GetGeneration() : 0;
    }
    return engine;
}

::Sound::SoundBuffer* Sound::GetSoundBuffer()
{
    Engine();
    return m_sound;
}

::Sound::SoundSource* Sound::GetSource()
{
    Engine();
    return m_source;
}

void Sound::Setup(const std::string& path, int mode, float referenceDistance, bool looping, float splitPoint,
                  bool loadFully)
{
    // Load runs Setup on an object that may already have a source, and that source was made from
    // the old buffer, so it goes first.
    ReleaseSource();
    m_sound = nullptr;
    if (::Sound::SoundEngine* engine = Engine()) {
        const Core::String file(path);
        // The engine is asked for a sound it already has; loadFully and the threshold matter only
        // when it has none.
        m_sound = engine->FindSound(file, splitPoint);
        // A split point, even one that reads as none, asks for a static sound, which every
        // object of the file then shares.
        if (!m_sound)
            m_sound = splitPoint != 0.0f || loadFully ? engine->LoadStaticSound(file, splitPoint)
                                                      : engine->LoadSound(file, StreamThreshold);
    }
    // A sound that could not be had now keeps its path all the same: a save names what it was
    // made from, and a load of that save tries again.
    m_fileName = m_sound ? m_sound->GetFileName() : Core::String(path);
    m_looping = looping;
    m_splitPoint = splitPoint;
    m_mode = mode;
    m_referenceDistance = std::isfinite(referenceDistance) ? referenceDistance : 10.0f;
    m_loadFully = loadFully;
    // Volume and pitch go back to 1 on every Setup, so Clone and Load must set theirs after it.
    m_volume = 1.0f;
    m_pitch = 1.0f;
}

int Sound::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Sound"); }

// ---- Playing -----------------------------------------------------------------------------------

bool Sound::Play(bool restart)
{
    ::Sound::SoundEngine* engine = Engine();
    if (!engine || !m_sound)
        return false;
    // The source is created on the first Play and used again until it is released. Only
    // ListenerRelative mode makes it relative to the listener.
    if (!m_source) {
        m_source = engine->CreateSource(m_sound, m_mode == ListenerRelative, m_looping);
        if (!m_source)
            return false;
    } else if (restart) {
        engine->StopSource(m_source);
    }
    // The setters only store their value while there is no source. Calling them again with the
    // stored values hands these to the source just created.
    SetVolume(m_volume);
    SetPitch(m_pitch);
    SetLooping(m_looping);
    // A new source is placed now rather than heard from the origin until the next frame.
    PlaceSource();
    return engine->PlaySource(m_source);
}

void Sound::Stop()
{
    if (::Sound::SoundEngine* engine = Engine(); engine && m_source)
        engine->StopSource(m_source);
}

void Sound::Pause()
{
    if (::Sound::SoundEngine* engine = Engine(); engine && m_source)
        engine->PauseSource(m_source);
}

void Sound::Rewind()
{
    if (::Sound::SoundEngine* engine = Engine(); engine && m_source)
        engine->RewindSource(m_source);
}

bool Sound::IsPlaying()
{
    ::Sound::SoundEngine* engine = Engine();
    return engine && engine->IsSourcePlaying(m_source);
}

void Sound::SetVolume(float volume)
{
    // Kept as asked (a saved 10 stays 10); the source plays it at no more than the master volume.
    if (!std::isfinite(volume) || volume < 0.0f)
        return;
    m_volume = volume;
    if (GetSource())
        m_source->SetGain(volume);
}

// With a source the answer is its present gain, which need not equal the stored volume.
float Sound::GetVolume() { return GetSource() ? m_source->GetGain() : m_volume; }

void Sound::SetPitch(float pitch)
{
    // Unlike the volume, a pitch of 0 is refused too. A refused value leaves the earlier one in
    // force.
    if (!std::isfinite(pitch) || pitch <= 0.0f)
        return;
    m_pitch = pitch;
    if (GetSource())
        m_source->SetPitch(pitch);
}

float Sound::GetPitch() { return GetSource() ? m_source->GetPitch() : m_pitch; }

void Sound::SetLooping(bool looping)
{
    m_looping = looping;
    if (GetSource())
        m_source->SetLooping(looping);
}

void Sound::SetReferenceDistance(float distance)
{
    // Only stored here: the source gets it from PlaceSource, at the next frame or the next Play.
    if (std::isfinite(distance))
        m_referenceDistance = distance;
}

void Sound::ReleaseSource()
{
    ::Sound::SoundEngine* engine = Engine();
    // Engine has just cleared the pointer if it was out of date, so a source of an earlier engine
    // is never handed to the current one.
    if (engine && m_source)
        engine->ReleaseSource(m_source);
    m_source = nullptr;
}

void Sound::PlaceSource()
{
    // The caller must have checked that there is a source.
    m_source->SetReferenceDistance(m_referenceDistance);
    if (m_mode != ListenerPlane && m_mode != OwnLayerPlane)
        return;
    // The two plane modes take x and y from the object and z from a layer: the listener's or the
    // object's own. A sound at (3, 4) with the listener on a layer of z order 5 is placed at (3,
    // 4, 5). Without such a layer z stays 0.
    float z = 0.0f;
    if (m_mode == ListenerPlane) {
        if (Camera* listener = Camera::GetActiveListener(); listener && listener->GetLayer())
            z = listener->GetLayer()->GetZOrder();
    } else if (m_layer) {
        z = m_layer->GetZOrder();
    }
    m_source->SetPosition(Math::Vector3(m_position.x, m_position.y, z));
}

// ---- Frame and lifecycle -----------------------------------------------------------------------

void Sound::UpdateFrame(float dt)
{
    GameObject::UpdateFrame(dt);
    ::Sound::SoundEngine* engine = Engine();
    if (!engine || !m_source)
        return;
    PlaceSource();
    // Stopped by the game or found ended by the streaming thread; a paused source stays.
    if (!engine->IsSourceActive(m_source))
        ReleaseSource();
}

void Sound::Destroy()
{
    GameObject::Destroy();
    // The source is stopped but kept; the next UpdateFrame, Teardown or the destructor gives it
    // back.
    Stop();
}

void Sound::Teardown()
{
    // Leaving the layer there are no more frames to release the source.
    ReleaseSource();
    GameObject::Teardown();
}

Core::Object* Sound::Clone() const
{
    // The clone is set up from the same path and settings but is not started, even when this sound
    // is playing.
    auto* clone = CORE_NEW Sound(m_fileName.ToStd(), m_mode, m_referenceDistance, m_looping, m_splitPoint, m_loadFully);
    clone->SetVolume(m_volume);
    clone->SetPitch(m_pitch);
    clone->SetName(GetName());
    clone->SetPosition(m_position);
    // The script called is this sound's own, and it is passed this sound, not the clone. The cast
    // is needed because Clone is const.
    if (m_scriptEnabled && m_script)
        CallScriptFunction(m_script, "OnClone", const_cast<Sound*>(this));
    return clone;
}

// ---- Streams -----------------------------------------------------------------------------------

void Sound::Save(Core::File& file)
{
    GameObject::Save(file);
    // Only the name: the sound is found again below the running program's resource folder.
    file << Core::String(FileNameOnly(m_fileName.ToStd()));
    // Load reads these fields in the same order and widths, so a change here needs the same change
    // there.
    file << m_mode << m_splitPoint << static_cast<uint8_t>(m_loadFully ? 1 : 0);
    file << GetVolume() << GetPitch() << m_referenceDistance;
    file << static_cast<uint8_t>(m_looping ? 1 : 0) << static_cast<uint8_t>(IsPlaying() ? 1 : 0);
}

void Sound::Load(Core::File& file)
{
    GameObject::Load(file);
    Core::String name;
    int32_t mode = 0;
    float splitPoint = 0.0f;
    uint8_t loadFully = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    float distance = 10.0f;
    uint8_t looping = 0;
    uint8_t playing = 0;
    // Everything is read before anything is applied: after a read error the sound keeps its
    // earlier file and settings, though the GameObject part has been loaded by then.
    file >> name >> mode >> splitPoint >> loadFully >> volume >> pitch >> distance >> looping >> playing;
    if (file.HasError())
        return;
    // A stored name never leaves the sound folder.
    const std::string path =
        Game::GetDirectory().ToStd() + "\\Resources\\Sounds\\" + FileNameOnly(name.ToStd());
    Setup(path, mode, distance, looping != 0, splitPoint, loadFully != 0);
    SetVolume(volume);
    SetPitch(pitch);
    // Setup has released any source, so this creates a new one. The position within the sound is
    // not saved.
    if (playing)
        Play(false);
}

void Sound::NetworkSyncSend(Core::File& file)
{
    GameObject::NetworkSyncSend(file);
    // File, mode and split point are not sent; the receiver keeps its own. NetworkSyncReceive
    // reads in this same order.
    file << GetVolume() << GetPitch() << m_referenceDistance;
    file << static_cast<uint8_t>(m_looping ? 1 : 0) << static_cast<uint8_t>(IsPlaying() ? 1 : 0);
}

void Sound::NetworkSyncReceive(Core::File& file)
{
    GameObject::NetworkSyncReceive(file);
    float volume = 1.0f;
    float pitch = 1.0f;
    float distance = 10.0f;
    uint8_t looping = 0;
    uint8_t playing = 0;
    file >> volume >> pitch >> distance >> looping >> playing;
    if (file.HasError())
        return;
    // The setters, unlike Setup, leave the buffer and a playing source in place, so a sync does
    // not interrupt the sound. A volume or pitch they refuse leaves the old value.
    SetLooping(looping != 0);
    SetReferenceDistance(distance);
    SetVolume(volume);
    SetPitch(pitch);
    // A sound already playing is left alone, or each sync would start it again from the beginning.
    if (!playing)
        Stop();
    else if (!IsPlaying())
        Play(true);
}

// ---- Script interface --------------------------------------------------------------------------

// The methods that every scene object offers join this table where GameObject's own table gives
// them; "Destroy" is the sound's own, so that a destroyed sound also stops.
const LuaMethodEntry<Sound> Sound::ScriptMethods[] = {
    {"ObjectFunction", &Sound::ScriptObjectFunction},
    {"Destroy", &Sound::ScriptDestroy},
    {"GetFileName", &Sound::ScriptGetFileName},
    {"Play", &Sound::ScriptPlay},
    {"Stop", &Sound::ScriptStop},
    {"Pause", &Sound::ScriptPause},
    {"Rewind", &Sound::ScriptRewind},
    {"IsPlaying", &Sound::ScriptIsPlaying},
    {"SetVolume", &Sound::ScriptSetVolume},
    {"GetVolume", &Sound::ScriptGetVolume},
    {"SetPitch", &Sound::ScriptSetPitch},
    {"GetPitch", &Sound::ScriptGetPitch},
    {"SetIntensity", &Sound::ScriptSetIntensity},
    {"GetIntensity", &Sound::ScriptGetIntensity},
    {"SetLooping", &Sound::ScriptSetLooping},
    {"GetLooping", &Sound::ScriptGetLooping},
    {"Clone", &Sound::ScriptClone},
    {nullptr, nullptr},
};

int Sound::ScriptObjectFunction(lua_State* L) { return CallObjectFunction(L, m_script); }

int Sound::ScriptDestroy(lua_State*)
{
    Destroy();
    return 0;
}

int Sound::ScriptGetFileName(lua_State* L)
{
    lua_pushstring(L, m_fileName.c_str());
    return 1;
}

int Sound::ScriptPlay(lua_State* L)
{
    // Without an argument nothing is restarted. Whether the sound could start is not reported to
    // the script.
    Play(lua_gettop(L) >= 1 && lua_toboolean(L, 1));
    return 0;
}

int Sound::ScriptStop(lua_State*)
{
    Stop();
    return 0;
}

int Sound::ScriptPause(lua_State*)
{
    Pause();
    return 0;
}

int Sound::ScriptRewind(lua_State*)
{
    Rewind();
    return 0;
}

int Sound::ScriptIsPlaying(lua_State* L)
{
    lua_pushboolean(L, IsPlaying() ? 1 : 0);
    return 1;
}

int Sound::ScriptSetVolume(lua_State* L)
{
    // A call without an argument changes nothing, while one that is not a number raises a Lua
    // error.
    if (lua_gettop(L) >= 1)
        SetVolume(static_cast<float>(luaL_checknumber(L, 1)));
    return 0;
}

int Sound::ScriptGetVolume(lua_State* L)
{
    lua_pushnumber(L, GetVolume());
    return 1;
}

int Sound::ScriptSetPitch(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetPitch(static_cast<float>(luaL_checknumber(L, 1)));
    return 0;
}

int Sound::ScriptGetPitch(lua_State* L)
{
    lua_pushnumber(L, GetPitch());
    return 1;
}

int Sound::ScriptSetIntensity(lua_State* L)
{
    // What scripts call intensity is the reference distance.
    if (lua_gettop(L) >= 1)
        SetReferenceDistance(static_cast<float>(luaL_checknumber(L, 1)));
    return 0;
}

int Sound::ScriptGetIntensity(lua_State* L)
{
    lua_pushnumber(L, GetReferenceDistance());
    return 1;
}

int Sound::ScriptSetLooping(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetLooping(lua_toboolean(L, 1) != 0);
    return 0;
}

int Sound::ScriptGetLooping(lua_State* L)
{
    lua_pushboolean(L, GetLooping() ? 1 : 0);
    return 1;
}

int Sound::ScriptClone(lua_State* L)
{
    // The clone of a sound carries no script: it is only handed to the caller.
    auto* clone = static_cast<Sound*>(Clone());
    if (Game* game = Game::GetGame())
        game->HoldFreshClone(clone);
    return clone->PushToLua(L);
}

} // namespace Plaxen
