#include "audio/Plaxen_Jukebox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "core/PAL_FileSystem.h"
#include "core/math/Math_Utilities.h"

CORE_REGISTER_CLASS(Plaxen::Playlist)
CORE_REGISTER_CLASS(Plaxen::JukeBox)
LUA_REGISTER_METHODS(Plaxen::JukeBox, "JukeBox", Plaxen::JukeBox::ScriptMethods)

namespace Plaxen {

namespace {

// A track path from its last "\resources" or else its last "\Resources" on: how tracks are
// saved, so that the game folder may move. Empty when the path has neither.
std::string_view ResourcePart(std::string_view path)
{
    std::size_t at = path.rfind("\\resources");
    if (at == std::string_view::npos)
        at = path.rfind("\\Resources");
    return at == std::string_view::npos ? std::string_view() : path.substr(at);
}

} // namespace

// Playlist.
bool Playlist::AddTrack(const std::string& name, int repeatCount)
{
    ::Sound::SoundBuffer* sound = m_owner ? m_owner->FindTrack(name) : nullptr;
    if (!sound)
        return false;
    m_entries.push_back({Core::String(name), sound, repeatCount < 0 ? 0 : repeatCount, false});
    return true;
}

bool Playlist::AllPlayed() const
{
    for (const Entry& e : m_entries)
        if (!e.played)
            return false;
    return true;
}

void Playlist::ClearPlayed()
{
    for (Entry& e : m_entries)
        e.played = false;
}

bool Playlist::Adopt(JukeBox* owner)
{
    if (!owner || (m_owner && m_owner != owner))
        return false;
    m_owner = owner;
    m_loadedPlaces.clear();
    for (const StoredEntry& stored : m_loaded) {
        const int place = static_cast<int>(m_entries.size());
        m_loadedPlaces.push_back(place);
        const std::string name = stored.trackName.ToStd();
        if (AddTrack(name, stored.repeatCount))
            continue;
        // Saved below another game folder: the track of the same resource path stands in.
        const std::string_view part = ResourcePart(name);
        for (::Sound::SoundBuffer* sound : owner->GetTracks()) {
            if (!part.empty() && ResourcePart(sound->GetFileName().View()) == part) {
                AddTrack(sound->GetFileName().ToStd(), stored.repeatCount);
                break;
            }
        }
        if (m_entries.size() == static_cast<std::size_t>(place))
            m_loadedPlaces.back() = -1; // a track the owner no longer has is dropped
    }
    m_loaded.clear();
    return true;
}

void Playlist::Save(Core::File& file)
{
    file << m_name << m_owner << static_cast<uint32_t>(m_entries.size());
    for (const Entry& e : m_entries)
        file << e.trackName << e.repeatCount;
}

void Playlist::Load(Core::File& file)
{
    file >> m_name;
    // A stored owner could be any object the stream makes, gone when the stream goes.
    file.ReadObject();
    m_loaded.clear();
    uint32_t count = file.ReadLength();
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        StoredEntry stored{};
        file >> stored.trackName >> stored.repeatCount;
        m_loaded.push_back(stored);
    }
}

// JukeBox.
JukeBox::JukeBox(const std::vector<std::string>& paths) { SetTracks(paths); }

JukeBox::~JukeBox()
{
    // A playlist that outlives its jukebox (held by a stream) must not point at it.
    for (const auto& playlist : m_playlists)
        if (playlist->GetOwner() == this)
            playlist->ForgetOwner();
}

JukeBox::JukeBox(lua_State* L)
{
    std::vector<std::string> paths;
    for (int i = 1, n = lua_gettop(L); i <= n; ++i)
        paths.emplace_back(luaL_checkstring(L, i));
    SetTracks(paths);
}

int JukeBox::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "JukeBox"); }

bool JukeBox::AdoptPlaylist(Playlist* playlist)
{
    if (!playlist)
        return false;
    for (const auto& listed : m_playlists)
        if (listed.Get() == playlist)
            return true;
    if (!playlist->Adopt(this))
        return false;
    m_playlists.emplace_back(playlist);
    return true;
}

Sound::SoundEngine* JukeBox::Engine() const { return ::Sound::SoundEngine::GetCurrent(); }

void JukeBox::SetTracks(const std::vector<std::string>& paths)
{
    m_tracks.clear();
    if (::Sound::SoundEngine* engine = Engine()) {
        for (const std::string& path : paths) {
            // A track listed again plays the sound already loaded: a streamed one has buffers
            // and a decoder of its own, and a list may name one file any number of times.
            ::Sound::SoundBuffer* sound = FindTrack(path);
            if (!sound)
                sound = engine->LoadSound(Core::String(path), StreamThreshold);
            if (sound)
                m_tracks.push_back(sound);
        }
    }
    m_currentPlaylist = nullptr;
    m_currentIndex = -1;
    m_repeatCounter = 0;
    Playlist* all = CreatePlaylist("Default");
    for (const std::string& path : paths)
        all->AddTrack(path, 0);
    m_currentSource = nullptr;
    m_fadingSource = nullptr;
    m_playing = m_repeat = m_shuffle = false;
    m_musicVolume = 1.0f;
    m_fadeTime = 0.0f;
    m_fadeInRate = 0.0f;
    m_elapsed = 0.0f;
}

::Sound::SoundBuffer* JukeBox::FindTrack(std::string_view path) const
{
    for (::Sound::SoundBuffer* sound : m_tracks)
        if (sound->GetFileName().View() == path)
            return sound;
    return nullptr;
}

Playlist* JukeBox::CreatePlaylist(const std::string& name)
{
    auto* playlist = CORE_NEW Playlist(this, Core::String(name));
    m_playlists.emplace_back(playlist);
    if (!m_currentPlaylist)
        m_currentPlaylist = playlist;
    return playlist;
}

Playlist* JukeBox::FindPlaylist(const std::string& name) const
{
    for (const auto& playlist : m_playlists)
        if (playlist->GetName().View() == name)
            return playlist.Get();
    return nullptr;
}

bool JukeBox::SetCurrentPlaylist(const std::string& name)
{
    Playlist* found = FindPlaylist(name);
    if (!found)
        return false;
    StopMusic();
    m_currentIndex = -1;
    m_repeatCounter = 0;
    if (m_currentPlaylist)
        m_currentPlaylist->ClearPlayed();
    m_currentPlaylist = found;
    return true;
}

void JukeBox::ReleaseSource(::Sound::SoundSource*& source)
{
    if (source && Engine())
        Engine()->ReleaseSource(source);
    source = nullptr;
}

int JukeBox::DrawUnplayed() const
{
    const auto& entries = m_currentPlaylist->GetEntries();
    const int count = static_cast<int>(entries.size());
    int drawn;
    do
        drawn = Math::Rand() % count;
    while (entries[static_cast<std::size_t>(drawn)].played);
    return drawn;
}

int JukeBox::NextEntry(int from, const std::vector<bool>& refused)
{
    auto& entries = m_currentPlaylist->GetEntries();
    const int count = static_cast<int>(entries.size());
    bool done = m_currentPlaylist->AllPlayed();
    if (m_repeat && done) {
        m_currentPlaylist->ClearPlayed();
        // Entries refused on this turn stay out of the draw: tried again on a later turn.
        for (std::size_t i = 0; i < refused.size(); ++i)
            entries[i].played = entries[i].played || refused[i];
        done = m_currentPlaylist->AllPlayed();
    }
    if (done)
        return -1;
    int next = m_shuffle ? DrawUnplayed() : from + 1;
    if (m_repeat && next >= count)
        next = 0;
    return next < count ? next : -1;
}

bool JukeBox::StartEntry(int index)
{
    ::Sound::SoundBuffer* sound = m_currentPlaylist->GetEntries()[static_cast<std::size_t>(index)].sound;
    if (m_fadingSource && m_fadingSource->GetSound() == sound)
        ReleaseSource(m_fadingSource); // no fade against itself
    m_currentSource = Engine()->CreateSource(sound, true, false);
    if (!Engine()->PlaySource(m_currentSource)) {
        ReleaseSource(m_currentSource);
        return false;
    }
    m_currentSource->SetGain(0.0f);
    SetMusicVolume(m_musicVolume, m_fadeTime);
    m_currentIndex = index;
    m_repeatCounter = 0;
    m_elapsed = 0.0f;
    return true;
}

JukeBox::Outcome JukeBox::PlayFrom(int index)
{
    auto& entries = m_currentPlaylist->GetEntries();
    std::vector<bool> refused(entries.size(), false);
    while (!StartEntry(index)) {
        // Passed over as if it had played; each entry is tried once.
        refused[static_cast<std::size_t>(index)] = true;
        entries[static_cast<std::size_t>(index)].played = true;
        if (std::find(refused.begin(), refused.end(), false) == refused.end())
            return NothingPlays;
        index = NextEntry(index, refused);
        if (index < 0)
            return Finished;
        if (refused[static_cast<std::size_t>(index)])
            return NothingPlays;
    }
    return Playing;
}

bool JukeBox::PlayTrack(int index)
{
    if (!m_currentPlaylist || m_currentPlaylist->GetEntries().empty() || !Engine())
        return false;
    auto& entries = m_currentPlaylist->GetEntries();
    const int count = static_cast<int>(entries.size());
    if (m_currentPlaylist->AllPlayed())
        m_currentPlaylist->ClearPlayed();
    if (index < 0 || index >= count)
        index = m_shuffle ? DrawUnplayed() : 0;
    entries[static_cast<std::size_t>(index)].played = false;

    ReleaseSource(m_fadingSource);
    m_fadingSource = m_currentSource;
    m_currentSource = nullptr;
    if (m_fadingSource)
        m_fadeOutRate = -m_fadingSource->GetGain() / m_fadeTime;
    if (PlayFrom(index) != Playing) {
        EndMusic(); // what played before fades out as StopMusic has it
        return false;
    }
    m_playing = true;
    return true;
}

void JukeBox::StopMusic()
{
    ReleaseSource(m_fadingSource);
    m_fadingSource = m_currentSource;
    if (m_fadingSource)
        m_fadeOutRate = -m_fadingSource->GetGain() / m_fadeTime;
    m_currentSource = nullptr;
    EndMusic();
}

void JukeBox::EndMusic()
{
    if (m_currentPlaylist)
        m_currentPlaylist->ClearPlayed();
    m_currentIndex = -1;
    m_repeatCounter = 0;
    m_elapsed = 0.0f;
    m_playing = false;
}

void JukeBox::PauseMusic()
{
    if (m_currentSource && Engine())
        Engine()->PauseSource(m_currentSource);
}

void JukeBox::RewindMusic()
{
    if (m_currentSource && Engine()) {
        const bool paused = m_currentSource->IsPaused();
        Engine()->RewindSource(m_currentSource);
        // A paused stream plays from its start at the streaming thread's next pass; a paused track
        // loaded whole would be taken for one that ended, and plays again from its start now.
        if (paused && m_currentSource->GetKind() != ::Sound::SoundSource::Streamed &&
            !Engine()->IsSourcePlaying(m_currentSource))
            Engine()->PlaySource(m_currentSource);
    }
    m_elapsed = 0.0f;
}

bool JukeBox::IsPlaying() const { return m_currentSource && m_currentSource->IsPlaying(); }

void JukeBox::SetMusicVolume(float volume, float fadeTime)
{
    if (!m_currentSource || !std::isfinite(volume) || !std::isfinite(fadeTime))
        return;
    m_musicVolume = volume;
    m_fadeInRate = fadeTime == 0.0f ? 0.0f : (volume - m_currentSource->GetGain()) / fadeTime;
}

float JukeBox::GetMusicVolume() const { return m_currentSource ? m_currentSource->GetGain() : 0.0f; }

void JukeBox::NextTrack()
{
    if (m_currentPlaylist && m_currentIndex + 1 < static_cast<int>(m_currentPlaylist->GetEntries().size()))
        PlayTrack(m_currentIndex + 1);
}

void JukeBox::PreviousTrack()
{
    if (m_currentIndex - 1 >= 0)
        PlayTrack(m_currentIndex - 1);
}

void JukeBox::Advance()
{
    if (!m_currentPlaylist || m_currentPlaylist->GetEntries().empty() || !Engine())
        return;
    auto& entries = m_currentPlaylist->GetEntries();
    if (m_currentIndex >= 0 && m_currentIndex < static_cast<int>(entries.size()))
        entries[static_cast<std::size_t>(m_currentIndex)].played = true;
    const int next = NextEntry(m_currentIndex, {});
    if (next < 0)
        return; // the playlist has finished
    // Tracks that cannot play passed over to its end finish it as well; with repeat it would
    // go round for ever, so the music ends.
    if (PlayFrom(next) == NothingPlays)
        EndMusic();
}

void JukeBox::Update(float dt)
{
    ::Sound::SoundEngine* engine = Engine();
    if (!engine)
        return;
    const bool hadSource = m_currentSource != nullptr;
    auto repeating = [this] {
        if (!m_currentPlaylist || m_currentIndex < 0 ||
            m_currentIndex >= static_cast<int>(m_currentPlaylist->GetEntries().size()))
            return false;
        return m_currentPlaylist->GetEntries()[static_cast<std::size_t>(m_currentIndex)].repeatCount >
               m_repeatCounter;
    };

    if (m_currentSource) {
        if (!engine->IsSourceActive(m_currentSource)) {
            if (!m_playing) {
                ReleaseSource(m_currentSource);
                return;
            }
            if (repeating()) {
                ++m_repeatCounter;
                if (engine->PlaySource(m_currentSource)) {
                    m_currentSource->SetGain(m_musicVolume);
                    m_elapsed = 0.0f;
                    return;
                }
                // It cannot play again: passed over, as a track that cannot start is.
            }
            m_repeatCounter = 0;
            ReleaseSource(m_currentSource);
            m_elapsed = 0.0f;
            Advance();
        } else if (m_currentSource->IsPlaying() && m_playing) {
            m_elapsed += dt;
            const float remaining = static_cast<float>(m_currentSource->GetSound()->GetLength()) - m_elapsed;
            if (!repeating() && m_fadeTime >= remaining) {
                // Cross-fade: the old track reaches silence exactly at its end.
                ReleaseSource(m_fadingSource);
                m_fadingSource = m_currentSource;
                m_fadeOutRate = -m_fadingSource->GetGain() / remaining;
                m_repeatCounter = 0;
                m_currentSource = nullptr;
                m_elapsed = 0.0f;
                Advance();
            }
        }
    }
    if (!hadSource)
        m_elapsed = 0.0f;

    if (m_currentSource) {
        float gain = m_musicVolume;
        if (m_fadeInRate != 0.0f) {
            gain = m_currentSource->GetGain() + m_fadeInRate * dt;
            gain = m_fadeInRate > 0.0f ? std::min(gain, m_musicVolume) : std::max(gain, m_musicVolume);
        }
        m_currentSource->SetGain(gain);
    }

    if (m_fadingSource) {
        if (m_currentSource && m_currentSource->GetSound() == m_fadingSource->GetSound()) {
            ReleaseSource(m_fadingSource);
        } else if (m_fadeOutRate < 0.0f) {
            float gain = m_fadingSource->GetGain() + m_fadeOutRate * dt;
            if (gain <= 0.0f) {
                m_fadeOutRate = 0.0f;
                ReleaseSource(m_fadingSource);
            } else {
                m_fadingSource->SetGain(gain);
            }
        } else {
            ReleaseSource(m_fadingSource); // no fade (0, positive or not a number)
        }
    }
}

void JukeBox::Save(Core::File& file)
{
    file << static_cast<uint32_t>(m_tracks.size());
    for (::Sound::SoundBuffer* sound : m_tracks) {
        // Saved from the resource folder on, so the game folder may move.
        const Core::String& path = sound->GetFileName();
        const std::string_view part = ResourcePart(path.View());
        file << (part.empty() ? path : Core::String(part));
    }
    file << static_cast<uint32_t>(m_playlists.size());
    for (const auto& playlist : m_playlists)
        file << playlist.Get();
    file << m_currentPlaylist << m_currentIndex << m_repeatCounter << m_playing << m_repeat << m_shuffle
         << m_musicVolume << m_fadeTime << m_fadeInRate << m_fadeOutRate << m_elapsed << IsPlaying();
}

void JukeBox::Load(Core::File& file)
{
    uint32_t trackCount = file.ReadLength();
    std::vector<std::string> paths;
    const std::string folder = PAL::GetApplicationDirectory();
    for (uint32_t i = 0; i < trackCount && !file.HasError(); ++i) {
        Core::String path;
        file >> path;
        // A save is outside input: a track below the game folder is all it may name. Anything
        // else is left out, as a track that fails to load is.
        if (PAL::IsPathBelowProgramFolder(path.ToStd()))
            paths.push_back(folder + path.ToStd());
    }
    SetTracks(paths);
    // The saved playlists, "Default" among them, take the place of the one SetTracks made.
    m_playlists.clear();
    m_currentPlaylist = nullptr;
    uint32_t playlistCount = file.ReadLength();
    for (uint32_t i = 0; i < playlistCount && !file.HasError(); ++i)
        AdoptPlaylist(file.ReadObjectAs<Playlist>());
    if (Playlist* current = file.ReadObjectAs<Playlist>(); AdoptPlaylist(current))
        m_currentPlaylist = current;
    bool wasPlaying = false;
    int32_t saved = -1;
    file >> saved >> m_repeatCounter >> m_playing >> m_repeat >> m_shuffle >> m_musicVolume >> m_fadeTime >>
        m_fadeInRate >> m_fadeOutRate >> m_elapsed >> wasPlaying;
    if (m_repeatCounter < 0)
        m_repeatCounter = 0;
    // The stored index names an entry of the playlist as it was saved, whose entries for tracks
    // that did not load now are gone. Stepping on from a stored position must stay inside the
    // list: anything else is none.
    static const std::vector<int> none;
    const std::vector<int>& places = m_currentPlaylist ? m_currentPlaylist->GetLoadedPlaces() : none;
    if (saved < -1 || saved >= static_cast<int>(places.size()))
        saved = -1;
    const int place = saved >= 0 ? places[static_cast<std::size_t>(saved)] : -1;
    int after = -1; // the first entry after the saved one that is still there
    for (std::size_t i = static_cast<std::size_t>(saved + 1); i < places.size() && after < 0; ++i)
        after = places[i];
    const int remaining = m_currentPlaylist ? static_cast<int>(m_currentPlaylist->GetEntries().size()) : 0;
    // An entry that is gone leaves the position before the next one, so that stepping on reaches it.
    m_currentIndex = saved < 0 || place >= 0 ? place : (after >= 0 ? after : remaining) - 1;
    // Only music that was playing when saved starts again: the entry saved, with its repeats, or
    // when it is gone the next one, as a track that cannot play is passed over.
    if (!wasPlaying || file.HasError())
        return;
    const int32_t repeats = m_repeatCounter;
    if (saved < 0 || place >= 0) {
        if (PlayTrack(place) && place >= 0 && m_currentIndex == place)
            m_repeatCounter = repeats;
    } else if (m_shuffle || after >= 0 || m_repeat) {
        PlayTrack(m_shuffle ? -1 : std::max(after, 0));
    } else {
        EndMusic(); // it was the last: nothing is left to play
    }
}

// Script interface.
const LuaMethodEntry<JukeBox> JukeBox::ScriptMethods[] = {
    {"PlayMusic", &JukeBox::ScriptPlayMusic},
    {"SetCurrentPlaylist", &JukeBox::ScriptSetCurrentPlaylist},
    {"StopMusic", &JukeBox::ScriptStopMusic},
    {"PauseMusic", &JukeBox::ScriptPauseMusic},
    {"RewindMusic", &JukeBox::ScriptRewindMusic},
    {"IsPlaying", &JukeBox::ScriptIsPlaying},
    {"SetMusicVolume", &JukeBox::ScriptSetMusicVolume},
    {"GetMusicVolume", &JukeBox::ScriptGetMusicVolume},
    {"SetRepeat", &JukeBox::ScriptSetRepeat},
    {"GetRepeat", &JukeBox::ScriptGetRepeat},
    {"SetShuffle", &JukeBox::ScriptSetShuffle},
    {"GetShuffle", &JukeBox::ScriptGetShuffle},
    {"SetFadeTime", &JukeBox::ScriptSetFadeTime},
    {"GetFadeTime", &JukeBox::ScriptGetFadeTime},
    {"GetCurrentTrack", &JukeBox::ScriptGetCurrentTrack},
    {"NextTrack", &JukeBox::ScriptNextTrack},
    {"PreviousTrack", &JukeBox::ScriptPreviousTrack},
    {nullptr, nullptr},
};

int JukeBox::ScriptPlayMusic(lua_State* L)
{
    int track = -1;
    if (lua_gettop(L) >= 1) {
        // A number no track can have (NaN, beyond an int) plays as if none were given.
        const lua_Number number = luaL_checknumber(L, 1);
        if (number >= 0 && number < static_cast<lua_Number>(std::numeric_limits<int>::max()))
            track = static_cast<int>(number);
    }
    PlayTrack(track);
    return 0;
}

int JukeBox::ScriptSetCurrentPlaylist(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    lua_pushboolean(L, SetCurrentPlaylist(luaL_checkstring(L, 1)));
    return 1;
}

int JukeBox::ScriptStopMusic(lua_State*)
{
    StopMusic();
    return 0;
}

int JukeBox::ScriptPauseMusic(lua_State*)
{
    PauseMusic();
    return 0;
}

int JukeBox::ScriptRewindMusic(lua_State*)
{
    RewindMusic();
    return 0;
}

int JukeBox::ScriptIsPlaying(lua_State* L)
{
    lua_pushboolean(L, IsPlaying());
    return 1;
}

int JukeBox::ScriptSetMusicVolume(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    float volume = static_cast<float>(luaL_checknumber(L, 1));
    float fade = lua_gettop(L) >= 2 ? static_cast<float>(luaL_checknumber(L, 2)) : 0.0f;
    SetMusicVolume(volume, fade);
    return 0;
}

int JukeBox::ScriptGetMusicVolume(lua_State* L)
{
    lua_pushnumber(L, GetMusicVolume());
    return 1;
}

int JukeBox::ScriptSetRepeat(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetRepeat(lua_toboolean(L, 1) != 0);
    return 0;
}

int JukeBox::ScriptGetRepeat(lua_State* L)
{
    lua_pushboolean(L, GetRepeat());
    return 1;
}

int JukeBox::ScriptSetShuffle(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetShuffle(lua_toboolean(L, 1) != 0);
    return 0;
}

int JukeBox::ScriptGetShuffle(lua_State* L)
{
    lua_pushboolean(L, GetShuffle());
    return 1;
}

int JukeBox::ScriptSetFadeTime(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetFadeTime(static_cast<float>(luaL_checknumber(L, 1)));
    return 0;
}

int JukeBox::ScriptGetFadeTime(lua_State* L)
{
    lua_pushnumber(L, GetFadeTime());
    return 1;
}

int JukeBox::ScriptGetCurrentTrack(lua_State* L)
{
    lua_pushinteger(L, GetCurrentTrack());
    return 1;
}

int JukeBox::ScriptNextTrack(lua_State*)
{
    NextTrack();
    return 0;
}

int JukeBox::ScriptPreviousTrack(lua_State*)
{
    PreviousTrack();
    return 0;
}

} // namespace Plaxen
