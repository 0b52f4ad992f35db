#pragma once
// A level's music player: tracks streamed by the sound engine, named playlists that order and
// repeat them, one track at a time with cross-fades between tracks.
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "script/Lua_ScriptEngine.h"

namespace Sound {
class SoundBuffer;
class SoundSource;
class SoundEngine;
} // namespace Sound

namespace Plaxen {

class JukeBox;

class Playlist : public Core::Object {
    CORE_OBJECT_NAME(Playlist, "Plaxen::Playlist")
public:
    struct Entry {
        Core::String trackName;
        ::Sound::SoundBuffer* sound;
        int32_t repeatCount;
        bool played;
    };

    Playlist() = default;
    Playlist(JukeBox* owner, const Core::String& name) : m_name(name), m_owner(owner) {}

    // Adds the owner's first track loaded from that path; false when there is none.
    bool AddTrack(const std::string& name, int repeatCount);
    // Makes `owner` the owner of a playlist that has none (or has it already) and adds the
    // entries that Load read; entries none of its tracks match are dropped. False when the
    // playlist belongs to another jukebox.
    bool Adopt(JukeBox* owner);
    bool AllPlayed() const;
    void ClearPlayed();
    // Where each entry that Load read went when Adopt added them: its index among the entries,
    // or -1 when it was dropped. Empty for a playlist that was not loaded.
    const std::vector<int>& GetLoadedPlaces() const { return m_loadedPlaces; }

    const Core::String& GetName() const { return m_name; }
    JukeBox* GetOwner() const { return m_owner; }
    void ForgetOwner() { m_owner = nullptr; }
    std::vector<Entry>& GetEntries() { return m_entries; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    // The stored owner is read past, never used: the jukebox that loads a playlist adopts it.
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    struct StoredEntry {
        Core::String trackName;
        int32_t repeatCount;
    };

    std::vector<Entry> m_entries;
    std::vector<StoredEntry> m_loaded; // read by Load, added by Adopt
    std::vector<int> m_loadedPlaces;
    Core::String m_name;
    JukeBox* m_owner = nullptr; // not counted: the jukebox holds its playlists
};

class JukeBox : public Core::Object {
    CORE_OBJECT_NAME(JukeBox, "Plaxen::JukeBox")
public:
    // Tracks below this many decoded bytes would load whole; music streams.
    static constexpr unsigned StreamThreshold = 262144;

    JukeBox() = default;
    explicit JukeBox(const std::vector<std::string>& paths);
    ~JukeBox() override;
    // Track paths from the string arguments 1 to n.
    explicit JukeBox(lua_State* L);

    LuaScript* GetScript() override { return nullptr; }
    int PushToLua(lua_State* L) override;

    void SetTracks(const std::vector<std::string>& paths);
    Playlist* CreatePlaylist(const std::string& name);
    Playlist* FindPlaylist(const std::string& name) const;
    bool SetCurrentPlaylist(const std::string& name);
    Playlist* GetCurrentPlaylist() const { return m_currentPlaylist; }
    std::size_t GetPlaylistCount() const { return m_playlists.size(); }
    // One entry per track listed; a file listed again shares the first one's sound.
    const std::vector<::Sound::SoundBuffer*>& GetTracks() const { return m_tracks; }
    // The sound of the first track loaded from that path; null when there is none.
    ::Sound::SoundBuffer* FindTrack(std::string_view path) const;

    // A negative or too large index starts the first entry, or a random one with shuffle on.
    // A track that cannot play (a stream whose file is gone, or no descriptor to spare) is passed
    // over wherever its turn comes, as if it had played: the next entry in the playlist's order
    // plays instead, and each is tried once a turn. When none can, the music ends as StopMusic
    // ends it and PlayTrack answers false; a playlist that runs out of entries without repeat
    // finishes as it always does.
    bool PlayTrack(int index);
    void StopMusic();
    void PauseMusic();
    // Paused music plays its track again from the start, whether the track streams or was loaded
    // whole.
    void RewindMusic();
    bool IsPlaying() const;
    // Without a current track, or with a value that is not finite, nothing changes.
    void SetMusicVolume(float volume, float fadeTime);
    float GetMusicVolume() const;
    void SetRepeat(bool repeat) { m_repeat = repeat; }
    bool GetRepeat() const { return m_repeat; }
    void SetShuffle(bool shuffle) { m_shuffle = shuffle; }
    bool GetShuffle() const { return m_shuffle; }
    void SetFadeTime(float seconds) { m_fadeTime = seconds < 0.0f ? 0.0f : seconds; }
    float GetFadeTime() const { return m_fadeTime; }
    int GetCurrentTrack() const { return m_currentIndex; }
    void NextTrack();
    void PreviousTrack();
    // Once per frame: ends, repeats, chains and cross-fades the tracks.
    void Update(float dt);

    ::Sound::SoundSource* GetCurrentSource() const { return m_currentSource; }
    ::Sound::SoundSource* GetFadingSource() const { return m_fadingSource; }
    bool GetPlayingFlag() const { return m_playing; }
    float GetElapsed() const { return m_elapsed; }
    int GetRepeatCounter() const { return m_repeatCounter; }

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    static const LuaMethodEntry<JukeBox> ScriptMethods[];

private:
    ::Sound::SoundEngine* Engine() const;
    // Lists a loaded playlist once, when this jukebox may own it.
    bool AdoptPlaylist(Playlist* playlist);
    void ReleaseSource(::Sound::SoundSource*& source);
    void Advance();
    // Draws entries until one that has not been played comes up.
    int DrawUnplayed() const;
    // The entry after `from` in the playlist's order, round again with repeat; -1 when the
    // playlist has finished. Entries `refused` stay marked played when repeat clears the marks.
    int NextEntry(int from, const std::vector<bool>& refused);
    // A new current source playing the entry; false, with no current source, when it cannot play.
    bool StartEntry(int index);
    enum Outcome { Playing, Finished, NothingPlays };
    // Starts the entry or, passing over those that cannot play, the first after it that can.
    Outcome PlayFrom(int index);
    // What StopMusic leaves, once the current source is gone: no entry, playing false.
    void EndMusic();

    int ScriptPlayMusic(lua_State* L);
    int ScriptSetCurrentPlaylist(lua_State* L);
    int ScriptStopMusic(lua_State* L);
    int ScriptPauseMusic(lua_State* L);
    int ScriptRewindMusic(lua_State* L);
    int ScriptIsPlaying(lua_State* L);
    int ScriptSetMusicVolume(lua_State* L);
    int ScriptGetMusicVolume(lua_State* L);
    int ScriptSetRepeat(lua_State* L);
    int ScriptGetRepeat(lua_State* L);
    int ScriptSetShuffle(lua_State* L);
    int ScriptGetShuffle(lua_State* L);
    int ScriptSetFadeTime(lua_State* L);
    int ScriptGetFadeTime(lua_State* L);
    int ScriptGetCurrentTrack(lua_State* L);
    int ScriptNextTrack(lua_State* L);
    int ScriptPreviousTrack(lua_State* L);

    std::vector<::Sound::SoundBuffer*> m_tracks;
    std::list<Core::SmartPtr<Playlist>> m_playlists;
    Playlist* m_currentPlaylist = nullptr;
    int32_t m_currentIndex = -1;
    int32_t m_repeatCounter = 0;
    ::Sound::SoundSource* m_currentSource = nullptr;
    ::Sound::SoundSource* m_fadingSource = nullptr;
    bool m_playing = false;
    bool m_repeat = false;
    bool m_shuffle = false;
    float m_musicVolume = 1.0f;
    float m_fadeTime = 0.0f;
    float m_fadeInRate = 0.0f;
    float m_fadeOutRate = 0.0f;
    float m_elapsed = 0.0f;
};

} // namespace Plaxen
