#pragma once
// The engine's audio output: one OpenAL device and context, every loaded sound, every source,
// and the streaming thread that keeps streamed and two-part sources fed. Without a device the
// engine runs silent: Init answers false and every load answers null.
#include <ogg/ogg.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <vector>

#include "audio/Sound_Buffer.h"
#include "core/Core_String.h"
#include "core/PAL_ThreadManager.h"
#include "core/math/Math_Vector3.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace Sound {

class SoundEngine;

// One OpenAL source. Property values are stored only when OpenAL took them; values that are
// not finite are refused.
class SoundSource {
public:
    enum Kind : int32_t { Empty = 0, Static = 1, TwoPart = 2, Streamed = 3 };
    // The most gain that reaches OpenAL; a larger stored gain plays at this.
    static constexpr float MaxAppliedGain = 1.0f;

    SoundSource() = default;
    // A source of `engine`'s lists: a stream it cannot open while every file streams may hold is
    // held takes the file of a stream paused on another of the engine's sources.
    explicit SoundSource(SoundEngine* engine) : m_engine(engine) {}
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    bool Create(bool relative, bool looping);
    // False, leaving the source as it was, for a stream that another source holds.
    bool Attach(SoundBuffer* sound);
    bool Detach();
    // A stream let go of is taken again and plays from its start; false while another source
    // holds it or its file cannot be opened. A paused source plays on where it stood.
    bool Play();
    // Holds the source as it stands until it is played, stopped or rewound: the streaming thread
    // neither refills nor restarts it, not even a stream that had run dry, which OpenAL cannot
    // pause. A sound that had already ended is not paused. A paused stream keeps its file until a
    // stream that plays needs one while every file streams may hold is held (see LendFile): a play
    // or a rewind then takes it up again where it stood. While every file is held by streams that
    // play, both answer false and leave the source paused as it stood; with the file gone or
    // changed meanwhile, a play plays what was queued and the stream ends there, a rewind answers
    // false and ends it.
    bool Pause();
    // A stream is let go of: the next source to play it starts it from the beginning.
    bool Stop();
    // Back to the start; a stream is refilled from the beginning of its file. A source that was
    // playing, or stood dry, plays on from there. One that was paused, still marked playing, is
    // the streaming thread's to play at its next pass (a stream plays from its start, a static
    // sound ends); a stopped one stays stopped.
    bool Rewind();
    bool IsPlaying() const;
    bool IsPlayingOrPaused() const;
    // Paused by Pause and not played, stopped or rewound since.
    bool IsPaused() const { return m_paused; }
    // The attached stream is this source's to play.
    bool HoldsStream() const { return m_kind == Streamed && m_sound && m_sound->GetHolder() == this; }
    // A holder whose stream stopped by itself is brought to where the streaming thread's next pass
    // would bring it: played to its end, it lets the stream go. A paused one is held as it stands.
    void SettleStream();
    // A held stream, still marked playing and not looping, has played every chunk and its file
    // has no more: it ended before a streaming pass saw it. With `mayReadOn` a file that does not
    // tell is read on to learn it, for a caller that rewinds the stream after.
    bool HasRunOut(bool mayReadOn);
    // A held stream, still marked playing and not looping, has played every chunk queued.
    bool HasPlayedAllQueued() const;
    // Why the last Attach or Play answered false (a SoundStatus).
    int GetLastStatus() const { return m_status; }
    // The streaming thread found a stream stopped that had more to play: it had played all it
    // was given before it was refilled (a gap in the sound), and plays on. A pause that came
    // during that pass holds it before the chunks just queued.
    void PlayAfterRunningDry();
    // The streaming thread plays on a looping two-part sound it found stopped with more to play
    // (everything queued went by before the pass: a gap in the sound), unless it is paused; a
    // pause that comes meanwhile holds as well.
    void PlayOn();
    // Times the streaming thread found this source standing silent with more to play: a stream
    // that played all it was given before it was refilled, or a looping two-part sound all of
    // whose queued parts went by before a pass.
    uint32_t GetTimesRunDry() const { return m_timesRunDry; }
    // Holds a paused stream's file, which OpenAL no longer plays: a stream that plays may have it.
    bool MayLendFile() const;
    // Closes that file where reading stands, for a stream that plays; false when there is none.
    bool LendFile();
    // Orders pauses: the source paused longest has the smallest.
    uint64_t GetPauseOrder() const { return m_pauseOrder; }

    bool SetPosition(const Math::Vector3& v);
    const Math::Vector3& GetPosition() const { return m_position; }
    bool SetVelocity(const Math::Vector3& v);
    const Math::Vector3& GetVelocity() const { return m_velocity; }
    bool SetDirection(const Math::Vector3& v);
    const Math::Vector3& GetDirection() const { return m_direction; }
    bool SetConeInnerAngle(float degrees);
    float GetConeInnerAngle() const { return m_coneInnerAngle; }
    bool SetConeOuterAngle(float degrees);
    float GetConeOuterAngle() const { return m_coneOuterAngle; }
    bool SetConeOuterGain(float gain);
    float GetConeOuterGain() const { return m_coneOuterGain; }
    // The gain asked for, which the getter answers; OpenAL plays at most MaxAppliedGain.
    bool SetGain(float gain);
    float GetGain() const { return m_gain; }
    bool SetMinGain(float gain);
    float GetMinGain() const { return m_minGain; }
    bool SetMaxGain(float gain);
    float GetMaxGain() const { return m_maxGain; }
    bool SetPitch(float pitch);
    float GetPitch() const { return m_pitch; }
    bool SetRolloffFactor(float factor);
    float GetRolloffFactor() const { return m_rolloffFactor; }
    bool SetReferenceDistance(float distance);
    float GetReferenceDistance() const { return m_referenceDistance; }
    bool SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_maxDistance; }
    // OpenAL loops only single-buffer sounds; the streaming thread loops the others.
    bool SetLooping(bool looping);
    bool GetLooping() const { return m_looping; }

    SoundBuffer* GetSound() const { return m_sound; }
    bool IsCreated() const { return m_created; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetId() const { return m_id; }
    bool IsRelative() const { return m_relative; }
    // The engine's own playing flag: set by Play, cleared by Stop.
    bool IsActive() const { return m_playing; }
    unsigned GetName() const { return m_name; }

private:
    // Still marked playing, stopped by OpenAL only until the streaming thread's next pass plays it
    // on: a held stream, or a looping two-part sound, that ran dry and is not paused.
    bool StandsDry() const;
    // Not played since it was taken or rewound: a stream's first chunks are queued, reading stands
    // after them, and a rewind leaves it as it is.
    bool StandsAtStart() const;
    // Stopped at the start: a stream refilled from the beginning of its file, a two-part sound
    // with both parts queued again.
    bool BackToStart();
    // What a stream's file is held for: to play on from where reading stands, to play from the
    // start, or for a refill from the start by a source that does not play, which takes no file a
    // paused stream would have to lend. From the start, reading stands there once it is held: a
    // file the stream lent is opened there, never taken back to where it stood first.
    enum class FileUse { PlayOn, PlayFromStart, RefillFromStart };
    // A stream's file, held while the source plays it.
    bool HoldFile(FileUse use = FileUse::PlayOn);
    // After HoldFile refused: the file is gone or no longer the sound's, not merely short of a descriptor.
    bool FileGone() const;
    void LetGoOfFile();
    // The attached stream becomes this source's, once no other source holds it.
    bool TakeStream();
    // Stopped: the stream back at its start, none of its buffers left queued here.
    void LetGoOfStream();
    bool Refuse(int status);
    bool SetFloat(int parameter, float value, float& stored);
    // Stores `value` but hands OpenAL `sent`.
    bool SetFloat(int parameter, float value, float& stored, float sent);
    bool SetVector(int parameter, const Math::Vector3& value, Math::Vector3& stored);

    bool m_created = false;
    int32_t m_kind = Empty;
    int32_t m_id = 0;
    Math::Vector3 m_position;
    Math::Vector3 m_velocity;
    Math::Vector3 m_direction;
    float m_coneInnerAngle = 360.0f;
    float m_coneOuterAngle = 360.0f;
    bool m_relative = false;
    std::atomic<bool> m_looping{false}; // set by the game, read by the streaming thread
    std::atomic<bool> m_playing{false}; // cleared by the streaming thread, read unlocked
    std::atomic<bool> m_paused{false}; // set unlocked by Pause, read by the streaming thread
    std::atomic<uint32_t> m_timesRunDry{0}; // counted by the streaming thread, read unlocked
    float m_gain = 1.0f;
    float m_minGain = 1.0f;
    float m_maxGain = 1.0f;
    float m_coneOuterGain = 0.0f;
    float m_pitch = 1.0f;
    float m_rolloffFactor = 1.0f;
    float m_referenceDistance = 0.0f;
    float m_maxDistance = 0.0f;
    unsigned m_name = 0;
    SoundBuffer* m_sound = nullptr;
    bool m_holdsFile = false;
    int m_status = SoundOk;
    SoundEngine* m_engine = nullptr;
    std::atomic<uint64_t> m_pauseOrder{0}; // set unlocked by Pause
};

class SoundEngine {
public:
    // Decoded sizes from this many bytes on stream instead of loading whole.
    static constexpr unsigned DefaultStreamThreshold = 262144;
    // The most one streamed chunk holds: half a second of 8 channels of 32-bit samples at 192 kHz
    // is 6 MiB.
    static constexpr double MaxChunkBytes = 8.0 * 1024.0 * 1024.0;

    SoundEngine();
    ~SoundEngine();
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    // The engine made last and still alive; how services below the game reach it.
    static SoundEngine* GetCurrent();

    bool Init(int deviceIndex, int periodMs);
    void Shutdown();
    bool IsInitialised() const { return m_initialised; }

    const std::vector<Core::String>& GetDevices() const { return m_devices; }
    int GetDefaultDeviceIndex() const { return m_defaultDevice; }
    const Core::String& GetVendor() const { return m_vendor; }
    const Core::String& GetRenderer() const { return m_renderer; }
    const Core::String& GetVersion() const { return m_version; }
    void SetStreamPeriod(int ms) { m_streamPeriod = ms; }
    int GetStreamPeriod() const { return m_streamPeriod; }

    bool SetListenerPosition(const Math::Vector3& position);
    const Math::Vector3& GetListenerPosition() const { return m_listenerPosition; }
    bool SetListenerVelocity(const Math::Vector3& velocity);
    const Math::Vector3& GetListenerVelocity() const { return m_listenerVelocity; }
    bool SetListenerOrientation(const Math::Vector3& at, const Math::Vector3& up);
    void GetListenerOrientation(Math::Vector3& at, Math::Vector3& up) const;
    bool SetListenerGain(float gain);
    float GetListenerGain() const { return m_listenerGain; }
    bool SetSpeedOfSound(float speed);
    float GetSpeedOfSound() const { return m_speedOfSound; }
    bool SetDopplerFactor(float factor);
    float GetDopplerFactor() const { return m_dopplerFactor; }
    // 0 none, 1 inverse, 2 inverse clamped, 3 linear, 4 linear clamped, 5 exponent,
    // 6 exponent clamped; a larger index is only stored.
    bool SetDistanceModel(unsigned index);
    unsigned GetDistanceModel() const { return m_distanceModel; }

    // Loading. The engine owns every sound it returns.
    SoundBuffer* LoadSound(const Core::String& path, unsigned threshold);
    SoundBuffer* LoadStaticSound(const Core::String& path, float splitPoint);
    SoundBuffer* LoadStreamedSound(const Core::String& path, float chunkSeconds, unsigned bufferCount);
    SoundBuffer* FindSound(const Core::String& path, float splitPoint) const;
    // What a split point asks for, as loading and finding read it: one that is not a number is
    // no split point.
    static float ReadSplitPoint(float splitPoint);
    SoundBuffer* FindSoundByName(const Core::String& path) const;
    SoundBuffer* GetSoundByIndex(int index) const;
    std::size_t GetSoundCount() const { return m_sounds.size(); }

    // Sources. A source stays valid until released, its one-shot ends or ReleaseAll.
    // CreateSource, PlaySource, the play-once calls and PlayDefault leave here why they were
    // refused, or SoundOk (a SoundStatus). Any thread may ask: the answer is that of a call that
    // has finished, published once its work is done.
    int GetLastStatus() const { return m_lastStatus.load(std::memory_order_acquire); }
    SoundSource* CreateSource(SoundBuffer* sound, bool relative, bool looping);
    bool ReleaseSource(SoundSource* source);
    bool PlaySource(SoundSource* source);
    bool PauseSource(SoundSource* source);
    bool StopSource(SoundSource* source);
    bool RewindSource(SoundSource* source);
    bool IsSourcePlaying(SoundSource* source) const;
    bool IsSourceActive(SoundSource* source) const;
    bool StopSourceById(int id);
    bool RewindSourceById(int id);
    bool IsSourcePlayingById(int id);
    bool IsSourceActiveById(int id);

    bool PlaySoundOnce(SoundBuffer* sound, int* id, bool looping, float gain, float pitch);
    bool PlaySoundOnce3D(SoundBuffer* sound, int* id, const Math::Vector3& position, const Math::Vector3& velocity,
                         float rolloff, float referenceDistance, float maxDistance, bool looping, float gain,
                         float pitch);
    bool PlaySoundOnceDirectional(SoundBuffer* sound, int* id, const Math::Vector3& position,
                                  const Math::Vector3& velocity, const Math::Vector3& direction, float coneInner,
                                  float coneOuter, float coneOuterGain, float rolloff, float referenceDistance,
                                  float maxDistance, bool looping, float gain, float pitch);

    // The default source made by Init; ReleaseAll removes it, after which these refuse.
    bool PlayDefault(SoundBuffer* sound, bool looping, float gain, float pitch);
    bool PauseDefault();
    bool StopDefault();
    bool RewindDefault();
    bool IsDefaultPlaying() const;
    bool SetDefaultGain(float gain);
    float GetDefaultGain() const;
    bool SetDefaultPitch(float pitch);
    float GetDefaultPitch() const;
    bool SetDefaultLooping(bool looping);
    bool GetDefaultLooping() const;

    // Stops and removes every source, then frees every loaded sound.
    void ReleaseAll();
    void FreeSounds();
    // Changes, to a value no engine of this process had before, whenever the loaded sounds are
    // freed: a holder of sound or source pointers knows they are gone.
    uint32_t GetGeneration() const { return m_generation; }

    std::size_t GetOwnedSourceCount() const { return m_ownedSources.size(); }
    // Under the engine lock: the stream thread removes one-shot sources that have ended.
    std::size_t GetOneShotSourceCount() const;

    static void StreamThread(PAL::Thread* thread);

private:
    struct LookupRecord {
        Core::String path;
        float splitPoint;
        SoundBuffer* sound;
    };
    class Locked;

    SoundSource* FindSourceById(int id);
    // Under the engine lock: holds the stream's file for `asking` (see SoundBuffer::HoldFile);
    // while every file streams may hold is held, the stream paused longest on another source
    // lends its file first, unless `leaving`, which gives up its paused stream for this one, may.
    int HoldStreamFile(SoundBuffer* sound, const SoundSource* asking, bool atStart = false,
                       SoundSource* leaving = nullptr);
    friend class SoundSource;
    void SetLastStatus(int status) { m_lastStatus.store(status, std::memory_order_release); }
    // Appends a one-shot source, applies `configure`, plays it; removes it on failure.
    template <class Configure>
    bool PlayOnce(SoundBuffer* sound, int* id, bool looping, Configure configure);
    void ReleaseThreadAndLocks();
    void CloseDevice();
    void ServiceOneShots();
    void ServiceOwned();

    PAL::ThreadManager m_threads;
    PAL::Thread* m_thread = nullptr;
    pthread_mutex_t* m_lock = nullptr;
    pthread_mutex_t* m_exitMutex = nullptr;
    pthread_cond_t* m_exitCondition = nullptr;
    bool m_threadExited = false;

    std::vector<Core::String> m_devices;
    int m_defaultDevice = 0;
    ALCdevice_struct* m_device = nullptr;
    ALCcontext_struct* m_context = nullptr;
    Core::String m_vendor;
    Core::String m_renderer;
    Core::String m_version;

    std::vector<SoundBuffer*> m_sounds;
    std::vector<LookupRecord> m_lookup;

    Math::Vector3 m_listenerPosition;
    Math::Vector3 m_listenerVelocity;
    Math::Vector3 m_listenerAt;
    Math::Vector3 m_listenerUp;
    float m_listenerGain = 1.0f;
    float m_speedOfSound = 0.0f;
    float m_dopplerFactor = 1.0f;
    unsigned m_distanceModel = 2;

    SoundSource* m_defaultSource = nullptr;
    std::list<SoundSource> m_ownedSources;
    std::list<SoundSource> m_oneShotSources;

    int m_streamPeriod = 1;
    std::atomic<int> m_lastStatus{SoundOk};
    bool m_initialised = false;
    uint32_t m_generation;
};

// WAV to Ogg Vorbis at a variable bit rate of the given quality (-0.1 to 1.0). True when the
// whole file was written; a failure after the output was opened leaves the partial file.
bool EncodeWavToOgg(const Core::String& wavPath, const Core::String& oggPath, float quality);
// Presets 0 to 4: qualities -0.1, 0.1, 0.4, 0.7, 1.0; any other preset 0.4.
bool EncodeWavToOggPreset(const Core::String& wavPath, const Core::String& oggPath, unsigned preset);
// Reads up to `framesWanted` frames of an open WAV record into one float buffer per channel
// (Vorbis channel order), never past the data chunk; 0 at its end.
int ReadWavFrames(SoundBuffer& record, float** channels, int framesWanted, int64_t framesRead);
// Writes the page's header and body; the number of bytes written.
std::size_t WriteOggPage(const ogg_page& page, std::FILE* file);

} // namespace Sound
