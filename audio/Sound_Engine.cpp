#include "audio/Sound_Engine.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/PAL_FileSystem.h"

namespace Sound {

namespace {

// Source ids: the first source made gets 1. Changed only under an engine lock.
int32_t g_sourceCounter = 0;
// Pauses so far, over the process: which paused stream lends its file first.
std::atomic<uint64_t> g_pauses{0};
SoundEngine* g_current = nullptr;
std::atomic<uint32_t> g_generations{0};

bool NoError() { return alGetError() == AL_NO_ERROR; }

ALint SourceInt(unsigned name, ALenum parameter)
{
    ALint value = 0;
    alGetSourcei(name, parameter, &value);
    return value;
}

// Puts the next chunk of a streamed sound into `buffer` and queues it; a looping stream goes on
// from its start when the file runs out. A chunk that OpenAL refuses is skipped and the buffer
// takes the next one: left out of the queue, the buffer would be missing from the stream for the
// rest of its play. False when the buffer stays out: the file had nothing more, or OpenAL
// refused again.
bool FillAndQueue(unsigned source, SoundBuffer* sound, unsigned buffer, bool looping)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t bytes = 0;
        sound->ReadChunk(bytes);
        if (bytes == 0 && looping) {
            sound->RewindData();
            sound->ReadChunk(bytes);
        }
        if (bytes == 0)
            return false;
        alGetError();
        alBufferData(buffer, sound->GetFormat(), sound->GetChunk(), static_cast<ALsizei>(bytes),
                     static_cast<ALsizei>(sound->GetSampleRate()));
        if (!NoError())
            continue;
        alSourceQueueBuffers(source, 1, &buffer);
        if (NoError())
            return true;
    }
    return false;
}

// Streams: requeues every processed buffer with the next chunk.
void Refill(SoundSource& source)
{
    SoundBuffer* sound = source.GetSound();
    ALint processed = SourceInt(source.GetName(), AL_BUFFERS_PROCESSED);
    for (ALint i = 0; i < processed; ++i) {
        unsigned buffer = 0;
        alGetError();
        alSourceUnqueueBuffers(source.GetName(), 1, &buffer);
        if (!NoError())
            return;
        FillAndQueue(source.GetName(), sound, buffer, source.GetLooping());
    }
}

// From the start of the file, every buffer filled again; false when none could be queued.
bool Restart(SoundSource& source)
{
    SoundBuffer* sound = source.GetSound();
    sound->RewindData();
    bool queued = false;
    for (uint32_t i = 0; i < sound->GetBufferCount(); ++i)
        queued = FillAndQueue(source.GetName(), sound, sound->GetBuffers()[i], false) || queued;
    return queued;
}

// A looping two-part sound: once the first part went by, OpenAL loops the second.
void TwoPartStep(SoundSource& source)
{
    unsigned name = source.GetName();
    ALint processed = SourceInt(name, AL_BUFFERS_PROCESSED);
    const ALint queued = SourceInt(name, AL_BUFFERS_QUEUED);
    if (processed == 1 && queued == 2) {
        unsigned buffer = 0;
        alSourceUnqueueBuffers(name, 1, &buffer);
        alSourcei(name, AL_LOOPING, AL_TRUE);
    } else if (processed > 0 && processed == queued && processed <= 2) {
        // Everything queued went by before the pass: both parts, or the second alone when
        // looping was turned on again only after it had ended.
        unsigned buffers[2] = {0, 0};
        alSourceUnqueueBuffers(name, processed, buffers);
        unsigned second = source.GetSound()->GetBuffers()[1];
        alSourceQueueBuffers(name, 1, &second);
        alSourcei(name, AL_LOOPING, AL_TRUE);
        source.PlayOn();
    } else {
        return;
    }
    // Looping turned off meanwhile: the second part plays to its end.
    if (!source.GetLooping())
        alSourcei(name, AL_LOOPING, AL_FALSE);
}

} // namespace

// Takes the engine lock for a scope; before Init there is no lock and no other thread.
class SoundEngine::Locked {
public:
    explicit Locked(const SoundEngine* engine) : m_lock(engine->m_lock)
    {
        if (m_lock)
            PAL::ThreadManager::Lock(m_lock);
    }
    ~Locked()
    {
        if (m_lock)
            PAL::ThreadManager::Unlock(m_lock);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pthread_mutex_t* m_lock;
};

// SoundSource.
SoundSource::~SoundSource()
{
    if (!m_created)
        return;
    Detach();
    alDeleteSources(1, &m_name);
    alGetError();
}

bool SoundSource::Create(bool relative, bool looping)
{
    if (m_created)
        return false;
    alGetError();
    alGenSources(1, &m_name);
    if (!NoError())
        return false;
    alSourcei(m_name, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    m_relative = relative;
    m_created = true;
    SetLooping(looping);
    if (!NoError()) {
        alDeleteSources(1, &m_name);
        m_created = false;
        return false;
    }
    m_id = ++g_sourceCounter;
    return true;
}

bool SoundSource::Attach(SoundBuffer* sound)
{
    m_status = SoundOk;
    if (!sound)
        return Detach();
    // A stream another source plays would have its chunks shared and be rewound under it.
    if (sound->IsStreamed() && sound->GetHolder() && sound->GetHolder() != this) {
        sound->GetHolder()->SettleStream();
        if (sound->GetHolder())
            return Refuse(SoundStreamHeld);
    }
    Stop();
    if (m_sound && !Detach())
        return Refuse(SoundDeviceRefused);
    alGetError();
    uint32_t count = sound->GetBufferCount();
    if (count == 0)
        return Refuse(SoundBadData);
    if (sound->IsStreamed()) {
        m_kind = Streamed; // its buffers are queued as the source takes it
    } else if (count == 1) {
        alSourcei(m_name, AL_BUFFER, static_cast<ALint>(sound->GetBuffers()[0]));
        m_kind = Static;
    } else {
        // Two static buffers are the two parts of a split sound, whatever its split point
        // (a negative one was stored as 0).
        alSourceQueueBuffers(m_name, static_cast<ALsizei>(count), sound->GetBuffers());
        m_kind = count == 2 ? TwoPart : Streamed;
    }
    // Looping comes from the sound played now, never from the one before: OpenAL looping a queue
    // would repeat it without ever reporting a buffer processed.
    alSourcei(m_name, AL_LOOPING, m_kind == Static && m_looping ? AL_TRUE : AL_FALSE);
    if (!NoError()) {
        m_kind = Empty;
        return Refuse(SoundDeviceRefused);
    }
    m_sound = sound;
    if (m_kind == Streamed && !TakeStream()) {
        m_kind = Empty;
        m_sound = nullptr;
        return Refuse(SoundDeviceRefused);
    }
    return true;
}

bool SoundSource::Refuse(int status)
{
    m_status = status;
    return false;
}

bool SoundSource::Detach()
{
    Stop();
    LetGoOfFile();
    if (HoldsStream())
        m_sound->SetHolder(nullptr);
    m_kind = Empty;
    m_sound = nullptr;
    alGetError();
    alSourcei(m_name, AL_BUFFER, 0);
    alSourcei(m_name, AL_LOOPING, AL_FALSE);
    return NoError();
}

bool SoundSource::Play()
{
    m_status = SoundOk;
    // No longer held: a stream that stood dry is refilled where it stood.
    const bool wasPaused = m_paused.exchange(false);
    // A paused stream that lent its file takes it up where reading stood before anything is read.
    // Refused while every file is held, the source stays paused as it stood; with its file gone or
    // changed it never can: it plays what it had queued, and ends there.
    bool fileGone = false;
    if (wasPaused && HoldsStream() && !HoldFile()) {
        if (!FileGone()) {
            m_paused = true;
            return false;
        }
        fileGone = true;
        m_status = SoundOk;
    }
    if (m_kind == Streamed && m_sound) {
        SettleStream(); // played to its end: it starts again, never replays what is left queued
        if (!TakeStream()) {
            m_paused = wasPaused;
            return false;
        }
    }
    const bool tookFile = !m_holdsFile;
    if (!fileGone && !HoldFile()) {
        // A stream this source cannot open is not kept from the others.
        if (m_kind == Streamed)
            LetGoOfStream();
        m_paused = wasPaused;
        return false;
    }
    alGetError();
    if (m_kind == Streamed && SourceInt(m_name, AL_BUFFERS_QUEUED) == 0) {
        // Nothing ready (its last holder could not refill it): from the start.
        m_sound->RewindData();
        for (uint32_t i = 0; i < m_sound->GetBufferCount(); ++i)
            FillAndQueue(m_name, m_sound, m_sound->GetBuffers()[i], false);
        alGetError();
    }
    alSourcePlay(m_name);
    if (!NoError()) {
        if (tookFile)
            LetGoOfFile();
        m_paused = wasPaused;
        return Refuse(SoundDeviceRefused);
    }
    m_playing = true;
    return true;
}

bool SoundSource::TakeStream()
{
    SoundSource* holder = m_sound->GetHolder();
    if (holder == this)
        return true;
    if (holder) {
        holder->SettleStream();
        if (m_sound->GetHolder())
            return Refuse(SoundStreamHeld);
    }
    // The chunks before where reading stands go first, as the last holder left them; the source
    // stands at its start (initial) until it plays them.
    alGetError();
    alSourceRewind(m_name);
    alSourcei(m_name, AL_BUFFER, 0);
    const uint32_t ready = std::min(m_sound->GetReadyBuffers(), m_sound->GetBufferCount());
    if (ready > 0)
        alSourceQueueBuffers(m_name, static_cast<ALsizei>(ready), m_sound->GetBuffers());
    if (!NoError()) {
        alSourcei(m_name, AL_BUFFER, 0);
        return Refuse(SoundDeviceRefused);
    }
    m_sound->SetHolder(this);
    return true;
}

void SoundSource::LetGoOfStream()
{
    if (!HoldsStream())
        return;
    // Not played since it was taken or rewound, the stream is as this source found it.
    const bool untouched = SourceInt(m_name, AL_SOURCE_STATE) == AL_INITIAL;
    alSourceStop(m_name);
    alSourcei(m_name, AL_BUFFER, 0);
    alGetError();
    if (!untouched) {
        // Back to the start for the next source: the first chunks in the leading buffers, the
        // decoder after them.
        uint32_t ready = 0;
        const bool borrowed = !m_holdsFile;
        if (HoldFile(FileUse::RefillFromStart)) {
            for (; ready < m_sound->GetBufferCount(); ++ready) {
                uint32_t bytes = 0;
                m_sound->ReadChunk(bytes);
                if (bytes == 0)
                    break;
                alBufferData(m_sound->GetBuffers()[ready], m_sound->GetFormat(), m_sound->GetChunk(),
                             static_cast<ALsizei>(bytes), static_cast<ALsizei>(m_sound->GetSampleRate()));
                if (!NoError())
                    break;
            }
            if (borrowed)
                LetGoOfFile();
        }
        // None ready: the next source to play it fills its queue from the start itself.
        m_sound->SetReadyBuffers(ready);
    }
    m_sound->SetHolder(nullptr);
}

void SoundSource::SettleStream()
{
    if (!HoldsStream() || !m_playing || SourceInt(m_name, AL_SOURCE_STATE) != AL_STOPPED)
        return;
    if (m_paused) {
        if (HasRunOut(false))
            Stop();
        return;
    }
    Refill(*this);
    if (SourceInt(m_name, AL_BUFFERS_QUEUED) == 0 && !(m_looping && Restart(*this)))
        Stop();
}

bool SoundSource::HasPlayedAllQueued() const
{
    return HoldsStream() && m_playing && !m_looping && SourceInt(m_name, AL_SOURCE_STATE) == AL_STOPPED &&
           SourceInt(m_name, AL_BUFFERS_PROCESSED) == SourceInt(m_name, AL_BUFFERS_QUEUED);
}

bool SoundSource::HasRunOut(bool mayReadOn)
{
    if (!HasPlayedAllQueued())
        return false;
    if (m_sound->IsAtEnd())
        return true;
    if (!mayReadOn || !m_holdsFile)
        return false;
    uint32_t bytes = 0;
    m_sound->ReadChunk(bytes);
    return bytes == 0;
}

bool SoundSource::StandsAtStart() const
{
    return SourceInt(m_name, AL_SOURCE_STATE) == AL_INITIAL && SourceInt(m_name, AL_BUFFERS_QUEUED) > 0;
}

bool SoundSource::StandsDry() const
{
    if (!m_playing || m_paused || SourceInt(m_name, AL_SOURCE_STATE) != AL_STOPPED)
        return false;
    return HoldsStream() || (m_kind == TwoPart && m_sound && m_looping);
}

void SoundSource::PlayAfterRunningDry()
{
    if (SourceInt(m_name, AL_SOURCE_STATE) == AL_STOPPED)
        ++m_timesRunDry; // a stream rewound while paused stands at its start, not in a gap
    // Played even when a pause came while the pass refilled it, and paused at once: left
    // stopped, OpenAL would count the chunks just queued as played, and the next refill would
    // pass over them or the next pass take the stream for ended.
    alSourcePlay(m_name);
    if (m_paused)
        alSourcePause(m_name);
}

void SoundSource::PlayOn()
{
    ++m_timesRunDry; // everything queued went by before the pass: it stood silent until now
    if (m_paused)
        return;
    alSourcePlay(m_name);
    // Paused meanwhile: OpenAL took that pause for none while the source stood stopped.
    if (m_paused)
        alSourcePause(m_name);
}

bool SoundSource::HoldFile(FileUse use)
{
    if (m_kind != Streamed || !m_sound)
        return true;
    const bool atStart = use != FileUse::PlayOn;
    if (m_holdsFile) {
        if (atStart)
            m_sound->RewindData();
        return true;
    }
    const int status = m_engine && use != FileUse::RefillFromStart ? m_engine->HoldStreamFile(m_sound, this, atStart)
                                                                    : m_sound->HoldFile(atStart);
    m_holdsFile = status == SoundOk;
    return m_holdsFile || Refuse(status);
}

bool SoundSource::FileGone() const
{
    // Refused for want of a descriptor (every file streams may hold held, or none left to the
    // process or the system), it may open later. Any other refusal (the file deleted, changed,
    // or no longer readable) holds for good.
    return m_status != SoundOk && m_sound && !(m_status == SoundCannotOpen && m_sound->WantedADescriptor());
}

bool SoundSource::MayLendFile() const
{
    // Marked paused before OpenAL is asked: a source OpenAL still plays keeps its file until the
    // pause has come.
    return m_holdsFile && m_paused && HoldsStream() && !IsPlaying();
}

bool SoundSource::LendFile()
{
    if (!MayLendFile())
        return false;
    LetGoOfFile();
    return true;
}

void SoundSource::LetGoOfFile()
{
    if (m_holdsFile && m_sound)
        m_sound->ReleaseFile();
    m_holdsFile = false;
}

bool SoundSource::Pause()
{
    // Marked before OpenAL is asked: the streaming thread reads the mark before it plays on a
    // source it found stopped, and again after.
    m_pauseOrder = ++g_pauses;
    m_paused = true;
    alGetError();
    alSourcePause(m_name);
    const bool ok = NoError();
    // What the streaming thread would play on is held as it stands; a static sound or a two-part
    // sound that had ended is not paused. (Unlocked: only what the main thread alone changes is
    // read here.)
    const bool held = SourceInt(m_name, AL_SOURCE_STATE) == AL_PAUSED ||
                      (m_playing && (m_kind == Streamed || (m_kind == TwoPart && m_looping)));
    if (!ok || !held)
        m_paused = false;
    return ok;
}

bool SoundSource::Stop()
{
    alGetError();
    alSourceStop(m_name);
    if (!NoError())
        return false;
    // Other threads take the flag clear for a finished source that may be played again: it is
    // cleared only once a two-part sound is back at its start, or a stream let go of.
    const bool rewound = m_kind == TwoPart ? BackToStart() : true;
    if (m_kind == Streamed)
        LetGoOfStream();
    m_playing = false;
    m_paused = false;
    LetGoOfFile(); // the file closes, remembering where it stands
    return rewound;
}

bool SoundSource::Rewind()
{
    // A paused stream plays on from its start at the next pass: a file it lent is taken up first,
    // there, and kept for that play. One that played every chunk it had is taken up where it
    // stood, to learn whether it has ended; so is one still at its start, whose first chunks stay
    // queued and are read on after. Refused, the source stays paused as it stood. With its file
    // gone or changed it cannot start again: it ends.
    if (m_paused && HoldsStream() &&
        !HoldFile(HasPlayedAllQueued() || StandsAtStart() ? FileUse::PlayOn : FileUse::PlayFromStart)) {
        if (FileGone())
            Stop();
        return false;
    }
    // A stream played to its end is let go of first, as the streaming thread's next pass would:
    // whether it was is not left to when that pass comes. One that stood dry plays on, from the
    // start, as a playing one does; nothing is read for it that is not played.
    if (HasRunOut(true))
        Stop();
    const bool wasPlaying = IsPlaying() || StandsDry();
    m_paused = false; // a pause ends with the rewind
    if (!BackToStart())
        return false;
    if (wasPlaying)
        return Play();
    // A stopped source waits at the start holding no file. One still marked playing (it was
    // paused) keeps its file: the streaming thread's next pass plays it on from there.
    if (!m_playing)
        LetGoOfFile();
    return true;
}

bool SoundSource::BackToStart()
{
    alGetError();
    if (m_kind == Streamed && HoldsStream()) {
        alSourceStop(m_name);
        if (!NoError())
            return false;
        ALint processed = SourceInt(m_name, AL_BUFFERS_PROCESSED);
        // An empty queue (every chunk refused) is filled again as well.
        if (processed > 0 || SourceInt(m_name, AL_BUFFERS_QUEUED) == 0) {
            // A source that does not play holds no file: it is opened for the refill only.
            const bool borrowed = !m_holdsFile;
            if (!HoldFile(FileUse::RefillFromStart))
                return false;
            if (processed > 0) {
                std::vector<unsigned> unqueued(static_cast<std::size_t>(processed));
                alSourceUnqueueBuffers(m_name, processed, unqueued.data());
            }
            uint32_t queued = 0;
            for (uint32_t i = 0; i < m_sound->GetBufferCount(); ++i)
                queued += FillAndQueue(m_name, m_sound, m_sound->GetBuffers()[i], false) ? 1 : 0;
            m_sound->SetReadyBuffers(queued);
            if (borrowed)
                LetGoOfFile();
        }
    } else if (m_kind == TwoPart && m_sound) {
        // Once looping, only the second part is left queued: the first goes back in front.
        alSourceStop(m_name);
        alSourcei(m_name, AL_LOOPING, AL_FALSE);
        alSourcei(m_name, AL_BUFFER, 0);
        alSourceQueueBuffers(m_name, 2, m_sound->GetBuffers());
        if (!NoError())
            return false;
    }
    alSourceRewind(m_name);
    return NoError();
}

bool SoundSource::IsPlaying() const { return SourceInt(m_name, AL_SOURCE_STATE) == AL_PLAYING; }

bool SoundSource::IsPlayingOrPaused() const
{
    ALint state = SourceInt(m_name, AL_SOURCE_STATE);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool SoundSource::SetFloat(int parameter, float value, float& stored) { return SetFloat(parameter, value, stored, value); }

bool SoundSource::SetFloat(int parameter, float value, float& stored, float sent)
{
    // Infinity and NaN reach no OpenAL property: some pass its own checks.
    if (!std::isfinite(value))
        return false;
    alGetError();
    alSourcef(m_name, parameter, sent);
    if (!NoError())
        return false;
    stored = value;
    return true;
}

bool SoundSource::SetVector(int parameter, const Math::Vector3& value, Math::Vector3& stored)
{
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z))
        return false;
    alGetError();
    alSource3f(m_name, parameter, value.x, value.y, value.z);
    if (!NoError())
        return false;
    stored = value;
    return true;
}

bool SoundSource::SetPosition(const Math::Vector3& v) { return SetVector(AL_POSITION, v, m_position); }
bool SoundSource::SetVelocity(const Math::Vector3& v) { return SetVector(AL_VELOCITY, v, m_velocity); }
bool SoundSource::SetDirection(const Math::Vector3& v) { return SetVector(AL_DIRECTION, v, m_direction); }
bool SoundSource::SetConeInnerAngle(float d) { return SetFloat(AL_CONE_INNER_ANGLE, d, m_coneInnerAngle); }
bool SoundSource::SetConeOuterAngle(float d) { return SetFloat(AL_CONE_OUTER_ANGLE, d, m_coneOuterAngle); }
bool SoundSource::SetConeOuterGain(float g) { return SetFloat(AL_CONE_OUTER_GAIN, g, m_coneOuterGain); }
// The source keeps the gain asked for; OpenAL gets at most 1, so that nothing is heard louder
// than the listener's gain (the master volume).
bool SoundSource::SetGain(float g) { return SetFloat(AL_GAIN, g, m_gain, std::min(g, MaxAppliedGain)); }
bool SoundSource::SetMinGain(float g) { return SetFloat(AL_MIN_GAIN, g, m_minGain); }
bool SoundSource::SetMaxGain(float g) { return SetFloat(AL_MAX_GAIN, g, m_maxGain); }
bool SoundSource::SetPitch(float p) { return SetFloat(AL_PITCH, p, m_pitch); }
bool SoundSource::SetRolloffFactor(float f) { return SetFloat(AL_ROLLOFF_FACTOR, f, m_rolloffFactor); }
bool SoundSource::SetReferenceDistance(float d) { return SetFloat(AL_REFERENCE_DISTANCE, d, m_referenceDistance); }
bool SoundSource::SetMaxDistance(float d) { return SetFloat(AL_MAX_DISTANCE, d, m_maxDistance); }

bool SoundSource::SetLooping(bool looping)
{
    // Stored first: the streaming thread, which loops a two-part sound's second part, reads it
    // again after it sets OpenAL's flag.
    const bool was = m_looping.exchange(looping);
    // A two-part sound past its first part is looped by OpenAL: only its second part is queued.
    const bool secondPartOnly = m_kind == TwoPart && SourceInt(m_name, AL_BUFFERS_QUEUED) == 1;
    if (m_kind == Static || (m_kind == TwoPart && (!looping || secondPartOnly))) {
        alGetError();
        alSourcei(m_name, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
        if (!NoError()) {
            m_looping = was;
            return false;
        }
    }
    return true;
}

// SoundEngine.
SoundEngine::SoundEngine() : m_generation(++g_generations)
{
    if (const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER)) {
        for (const ALCchar* name = list; *name; name += std::strlen(name) + 1)
            m_devices.emplace_back(name);
    }
    const ALCchar* defaultName = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    for (std::size_t i = 0; defaultName && i < m_devices.size(); ++i)
        if (m_devices[i] == defaultName)
            m_defaultDevice = static_cast<int>(i);
    BindVorbisFunctions();
    g_current = this;
}

SoundEngine::~SoundEngine()
{
    // Sources and sounds go while the context still exists.
    ReleaseAll();
    Shutdown();
    FreeSounds();
    UnbindVorbisFunctions();
    if (g_current == this)
        g_current = nullptr;
}

SoundEngine* SoundEngine::GetCurrent() { return g_current; }

bool SoundEngine::Init(int deviceIndex, int periodMs)
{
    if (m_initialised)
        return false;
    m_streamPeriod = periodMs;

    m_lock = m_threads.CreateMutex(0);
    m_exitMutex = m_threads.CreateMutex(0);
    m_exitCondition = m_threads.CreateCondition();
    m_threadExited = false;
    if (m_lock && m_exitMutex && m_exitCondition)
        m_thread = m_threads.CreateThread(&SoundEngine::StreamThread, nullptr, this,
                                          PAL::GetThreadPriorities().normal, false);
    if (!m_thread) {
        ReleaseThreadAndLocks();
        return false;
    }

    int index = m_defaultDevice;
    if (deviceIndex >= 0 && deviceIndex < static_cast<int>(m_devices.size()))
        index = deviceIndex;
    const char* name = m_devices.empty() ? nullptr : m_devices[static_cast<std::size_t>(index)].c_str();
    m_device = alcOpenDevice(name);
    if (m_device)
        m_context = alcCreateContext(m_device, nullptr);
    if (!m_context || !alcMakeContextCurrent(m_context)) {
        // No device: the game runs on without sound.
        CloseDevice();
        ReleaseThreadAndLocks();
        return false;
    }

    bool ok;
    {
        Locked lock(this);
        m_ownedSources.emplace_back(this);
        m_defaultSource = &m_ownedSources.back();
        ok = m_defaultSource->Create(true, false);
        if (!ok) {
            m_ownedSources.pop_back();
            m_defaultSource = nullptr;
        }
    }
    if (ok) {
        alGetError();
        alGetFloatv(AL_SPEED_OF_SOUND, &m_speedOfSound);
        ok = NoError() && SetDistanceModel(m_distanceModel);
    }
    if (!ok) {
        {
            Locked lock(this);
            m_ownedSources.clear();
            m_defaultSource = nullptr;
        }
        CloseDevice();
        ReleaseThreadAndLocks();
        return false;
    }
    auto text = [](ALenum what) {
        const ALchar* s = alGetString(what);
        return Core::String(s ? s : "");
    };
    m_vendor = text(AL_VENDOR);
    m_renderer = text(AL_RENDERER);
    m_version = text(AL_VERSION);
    m_initialised = true;
    return true;
}

void SoundEngine::ReleaseThreadAndLocks()
{
    if (m_thread) {
        PAL::ThreadManager::Lock(m_exitMutex);
        m_threads.StopThread(m_thread, false);
        while (!m_threadExited)
            PAL::ThreadManager::Wait(m_exitCondition, m_exitMutex);
        PAL::ThreadManager::Unlock(m_exitMutex);
        m_thread = nullptr;
    }
    if (m_lock)
        m_threads.DestroyMutex(m_lock);
    if (m_exitMutex)
        m_threads.DestroyMutex(m_exitMutex);
    if (m_exitCondition)
        m_threads.DestroyCondition(m_exitCondition);
    m_lock = nullptr;
    m_exitMutex = nullptr;
    m_exitCondition = nullptr;
}

void SoundEngine::CloseDevice()
{
    alcMakeContextCurrent(nullptr);
    if (m_context)
        alcDestroyContext(m_context);
    if (m_device)
        alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
}

void SoundEngine::Shutdown()
{
    if (!m_initialised)
        return;
    ReleaseThreadAndLocks();
    m_vendor.clear();
    m_renderer.clear();
    m_version.clear();
    m_speedOfSound = 0.0f;
    CloseDevice();
    m_initialised = false;
}

// Listener.
bool SoundEngine::SetListenerPosition(const Math::Vector3& p)
{
    alGetError();
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    if (!NoError())
        return false;
    m_listenerPosition = p;
    return true;
}

bool SoundEngine::SetListenerVelocity(const Math::Vector3& v)
{
    alGetError();
    alListener3f(AL_VELOCITY, v.x, v.y, v.z);
    if (!NoError())
        return false;
    m_listenerVelocity = v;
    return true;
}

bool SoundEngine::SetListenerOrientation(const Math::Vector3& at, const Math::Vector3& up)
{
    const ALfloat values[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alGetError();
    alListenerfv(AL_ORIENTATION, values);
    if (!NoError())
        return false;
    m_listenerAt = at;
    m_listenerUp = up;
    return true;
}

void SoundEngine::GetListenerOrientation(Math::Vector3& at, Math::Vector3& up) const
{
    at = m_listenerAt;
    up = m_listenerUp;
}

bool SoundEngine::SetListenerGain(float gain)
{
    alGetError();
    alListenerf(AL_GAIN, gain);
    if (!NoError())
        return false;
    m_listenerGain = gain;
    return true;
}

bool SoundEngine::SetSpeedOfSound(float speed)
{
    alGetError();
    alSpeedOfSound(speed);
    if (!NoError())
        return false;
    m_speedOfSound = speed;
    return true;
}

bool SoundEngine::SetDopplerFactor(float factor)
{
    alGetError();
    alDopplerFactor(factor);
    if (!NoError())
        return false;
    m_dopplerFactor = factor;
    return true;
}

bool SoundEngine::SetDistanceModel(unsigned index)
{
    static const ALenum models[] = {AL_NONE,
                                    AL_INVERSE_DISTANCE,
                                    AL_INVERSE_DISTANCE_CLAMPED,
                                    AL_LINEAR_DISTANCE,
                                    AL_LINEAR_DISTANCE_CLAMPED,
                                    AL_EXPONENT_DISTANCE,
                                    AL_EXPONENT_DISTANCE_CLAMPED};
    if (index < 7) {
        alGetError();
        alDistanceModel(models[index]);
        if (!NoError())
            return false;
    }
    m_distanceModel = index;
    return true;
}

// Loading.
SoundBuffer* SoundEngine::LoadSound(const Core::String& path, unsigned threshold)
{
    uint32_t size;
    {
        SoundBuffer probe;
        if (probe.Open(path) != SoundOk)
            return nullptr;
        size = probe.GetDataSize();
    }
    return size < threshold ? LoadStaticSound(path, 0.0f) : LoadStreamedSound(path, 0.5f, 2);
}

SoundBuffer* SoundEngine::LoadStaticSound(const Core::String& path, float splitPoint)
{
    auto* sound = new SoundBuffer();
    if (sound->Open(path) != SoundOk || sound->ReadAll() != SoundOk) {
        delete sound;
        return nullptr;
    }
    const auto* data = sound->GetData();
    const uint32_t align = std::max<uint32_t>(sound->GetBlockAlign(), 1);
    const uint32_t size = sound->GetDataSize() - sound->GetDataSize() % align; // whole frames only
    const auto rate = static_cast<ALsizei>(sound->GetSampleRate());
    const float asked = ReadSplitPoint(splitPoint);
    if (asked != 0.0f) {
        // Clamped to [0, 1].
        const float split = std::clamp(asked, 0.0f, 1.0f);
        sound->SetSplitPoint(split);
        if (!sound->CreateBuffers(2)) {
            delete sound;
            return nullptr;
        }
        uint32_t cut = static_cast<uint32_t>(split * static_cast<float>(size));
        cut = std::min(cut - cut % align, size);
        alGetError();
        alBufferData(sound->GetBuffers()[0], sound->GetFormat(), data, static_cast<ALsizei>(cut), rate);
        alBufferData(sound->GetBuffers()[1], sound->GetFormat(), data + cut, static_cast<ALsizei>(size - cut), rate);
    } else {
        if (!sound->CreateBuffers(1)) {
            delete sound;
            return nullptr;
        }
        alGetError();
        alBufferData(sound->GetBuffers()[0], sound->GetFormat(), data, static_cast<ALsizei>(size), rate);
    }
    if (!NoError()) {
        delete sound;
        return nullptr;
    }
    sound->FreeData();
    m_sounds.push_back(sound);
    // Found again under the split point asked for, not the clamped one.
    m_lookup.push_back({path, asked, sound});
    return sound;
}

SoundBuffer* SoundEngine::LoadStreamedSound(const Core::String& path, float chunkSeconds, unsigned bufferCount)
{
    auto* sound = new SoundBuffer();
    if (sound->Open(path) != SoundOk || !sound->CreateBuffers(bufferCount > 1 ? bufferCount : 2)) {
        delete sound;
        return nullptr;
    }
    const uint32_t align = std::max<uint32_t>(sound->GetBlockAlign(), 1);
    // The chunk holds no more than the sound, nor more than a chunk of any real format: the rate a
    // header claims buys no memory the file does not fill.
    const double bytes = std::min({static_cast<double>(chunkSeconds) * sound->GetAverageBytesPerSecond(),
                                   static_cast<double>(sound->GetDataSize()) + align, MaxChunkBytes});
    auto chunk = static_cast<uint32_t>(bytes > 0.0 ? bytes : 0.0);
    sound->AllocateChunk(chunk - chunk % align);
    alGetError();
    for (uint32_t i = 0; i < sound->GetBufferCount(); ++i) {
        uint32_t bytes = 0;
        sound->ReadChunk(bytes);
        alBufferData(sound->GetBuffers()[i], sound->GetFormat(), sound->GetChunk(), static_cast<ALsizei>(bytes),
                     static_cast<ALsizei>(sound->GetSampleRate()));
    }
    if (!NoError()) {
        delete sound;
        return nullptr;
    }
    sound->SetReadyBuffers(sound->GetBufferCount());
    // Until a source plays it, a stream holds no descriptor.
    sound->ParkFile();
    m_sounds.push_back(sound);
    return sound;
}

SoundBuffer* SoundEngine::FindSound(const Core::String& path, float splitPoint) const
{
    const float asked = ReadSplitPoint(splitPoint);
    for (const LookupRecord& record : m_lookup)
        if (record.path == path && record.splitPoint == asked)
            return record.sound;
    return nullptr;
}

float SoundEngine::ReadSplitPoint(float splitPoint) { return std::isnan(splitPoint) ? 0.0f : splitPoint; }

SoundBuffer* SoundEngine::FindSoundByName(const Core::String& path) const
{
    for (SoundBuffer* sound : m_sounds)
        if (sound->GetFileName() == path)
            return sound;
    return nullptr;
}

SoundBuffer* SoundEngine::GetSoundByIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_sounds.size()))
        return nullptr;
    return m_sounds[static_cast<std::size_t>(index)];
}

// Sources.
SoundSource* SoundEngine::CreateSource(SoundBuffer* sound, bool relative, bool looping)
{
    if (!sound) {
        SetLastStatus(SoundBadValue);
        return nullptr;
    }
    Locked lock(this);
    m_ownedSources.emplace_back(this);
    SoundSource* source = &m_ownedSources.back();
    if (!source->Create(relative, looping) || !source->Attach(sound)) {
        SetLastStatus(source->IsCreated() ? source->GetLastStatus() : SoundDeviceRefused);
        m_ownedSources.pop_back();
        return nullptr;
    }
    SetLastStatus(SoundOk);
    return source;
}

bool SoundEngine::ReleaseSource(SoundSource* source)
{
    Locked lock(this);
    for (auto* list : {&m_ownedSources, &m_oneShotSources}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (&*it == source) {
                it->Stop();
                if (source == m_defaultSource)
                    m_defaultSource = nullptr;
                list->erase(it);
                return true;
            }
        }
    }
    return false;
}

bool SoundEngine::PlaySource(SoundSource* source)
{
    if (!source) {
        SetLastStatus(SoundBadValue);
        return false;
    }
    Locked lock(this);
    const bool ok = source->IsPlaying() || source->Play();
    SetLastStatus(ok ? SoundOk : source->GetLastStatus());
    return ok;
}

bool SoundEngine::PauseSource(SoundSource* source) { return source && source->Pause(); }

bool SoundEngine::StopSource(SoundSource* source)
{
    if (!source)
        return false;
    Locked lock(this);
    return source->Stop();
}

bool SoundEngine::RewindSource(SoundSource* source)
{
    if (!source)
        return false;
    Locked lock(this);
    return source->Rewind();
}

bool SoundEngine::IsSourcePlaying(SoundSource* source) const { return source && source->IsPlaying(); }

bool SoundEngine::IsSourceActive(SoundSource* source) const { return source && source->IsActive(); }

SoundSource* SoundEngine::FindSourceById(int id)
{
    for (auto* list : {&m_oneShotSources, &m_ownedSources})
        for (SoundSource& source : *list)
            if (source.GetId() == id)
                return &source;
    return nullptr;
}

bool SoundEngine::StopSourceById(int id)
{
    Locked lock(this);
    SoundSource* source = FindSourceById(id);
    return source && source->Stop();
}

bool SoundEngine::RewindSourceById(int id)
{
    Locked lock(this);
    SoundSource* source = FindSourceById(id);
    return source && source->Rewind();
}

bool SoundEngine::IsSourcePlayingById(int id)
{
    Locked lock(this);
    SoundSource* source = FindSourceById(id);
    return source && source->IsPlaying();
}

bool SoundEngine::IsSourceActiveById(int id)
{
    Locked lock(this);
    SoundSource* source = FindSourceById(id);
    return source && source->IsActive();
}

int SoundEngine::HoldStreamFile(SoundBuffer* sound, const SoundSource* asking, bool atStart, SoundSource* leaving)
{
    const int status = sound->HoldFile(atStart);
    if (status != SoundCannotOpen || !SoundBuffer::AllFilesHeld())
        return status;
    // A paused stream keeps its file only while no stream that plays needs it; the one paused
    // longest is the least likely to be played again soon. A source that leaves its paused stream
    // for this one loses nothing by lending: it goes first.
    SoundSource* lender = leaving && leaving->MayLendFile() ? leaving : nullptr;
    for (auto* list : {&m_oneShotSources, &m_ownedSources})
        for (SoundSource& s : *list)
            if (&s != asking && s.MayLendFile() &&
                (!lender || (lender != leaving && s.GetPauseOrder() < lender->GetPauseOrder())))
                lender = &s;
    return lender && lender->LendFile() ? sound->HoldFile(atStart) : status;
}

std::size_t SoundEngine::GetOneShotSourceCount() const
{
    Locked lock(this);
    return m_oneShotSources.size();
}

template <class Configure>
bool SoundEngine::PlayOnce(SoundBuffer* sound, int* id, bool looping, Configure configure)
{
    if (!sound) {
        SetLastStatus(SoundBadValue);
        return false;
    }
    Locked lock(this);
    m_oneShotSources.emplace_back(this);
    SoundSource& source = m_oneShotSources.back();
    bool ok = source.Create(true, looping);
    if (ok && id)
        *id = source.GetId();
    int status = SoundDeviceRefused;
    if (ok && source.Attach(sound)) {
        status = SoundBadValue; // a property OpenAL would not take
        ok = configure(source) && source.Play();
        if (!ok && source.GetLastStatus() != SoundOk)
            status = source.GetLastStatus();
    } else if (ok) {
        status = source.GetLastStatus();
        ok = false;
    }
    if (ok)
        status = SoundOk;
    else
        m_oneShotSources.pop_back();
    SetLastStatus(status);
    return ok;
}

bool SoundEngine::PlaySoundOnce(SoundBuffer* sound, int* id, bool looping, float gain, float pitch)
{
    return PlayOnce(sound, id, looping, [&](SoundSource& s) { return s.SetGain(gain) && s.SetPitch(pitch); });
}

bool SoundEngine::PlaySoundOnce3D(SoundBuffer* sound, int* id, const Math::Vector3& position,
                                  const Math::Vector3& velocity, float rolloff, float referenceDistance,
                                  float maxDistance, bool looping, float gain, float pitch)
{
    return PlayOnce(sound, id, looping, [&](SoundSource& s) {
        return s.SetPosition(position) && s.SetVelocity(velocity) && s.SetReferenceDistance(referenceDistance) &&
               s.SetMaxDistance(maxDistance) && s.SetRolloffFactor(rolloff) && s.SetGain(gain) && s.SetPitch(pitch);
    });
}

bool SoundEngine::PlaySoundOnceDirectional(SoundBuffer* sound, int* id, const Math::Vector3& position,
                                           const Math::Vector3& velocity, const Math::Vector3& direction,
                                           float coneInner, float coneOuter, float coneOuterGain, float rolloff,
                                           float referenceDistance, float maxDistance, bool looping, float gain,
                                           float pitch)
{
    return PlayOnce(sound, id, looping, [&](SoundSource& s) {
        return s.SetPosition(position) && s.SetVelocity(velocity) && s.SetDirection(direction) &&
               s.SetConeInnerAngle(coneInner) && s.SetConeOuterAngle(coneOuter) &&
               s.SetConeOuterGain(coneOuterGain) && s.SetReferenceDistance(referenceDistance) &&
               s.SetMaxDistance(maxDistance) && s.SetRolloffFactor(rolloff) && s.SetGain(gain) && s.SetPitch(pitch);
    });
}

// Default source.
bool SoundEngine::PlayDefault(SoundBuffer* sound, bool looping, float gain, float pitch)
{
    Locked lock(this);
    if (!m_defaultSource || !std::isfinite(gain) || gain < 0.0f || !std::isfinite(pitch) || pitch < 0.0f) {
        SetLastStatus(SoundBadValue);
        return false;
    }
    SoundSource& s = *m_defaultSource;
    // What would refuse the sound is asked before the sound playing now is stopped.
    if (sound && sound->IsStreamed()) {
        SoundSource* holder = sound->GetHolder();
        if (holder && holder != &s)
            holder->SettleStream();
        if (sound->GetHolder() && sound->GetHolder() != &s) {
            SetLastStatus(SoundStreamHeld);
            return false;
        }
        // Held open across the stop, so that a file gone or changed refuses here too.
        const int status = HoldStreamFile(sound, &s, false, &s);
        if (status != SoundOk) {
            SetLastStatus(status);
            return false;
        }
    }
    const bool ok =
        s.Stop() && s.Attach(sound) && s.SetGain(gain) && s.SetPitch(pitch) && s.SetLooping(looping) && s.Play();
    if (sound && sound->IsStreamed())
        sound->ReleaseFile();
    SetLastStatus(ok ? SoundOk : s.GetLastStatus() != SoundOk ? s.GetLastStatus() : SoundDeviceRefused);
    return ok;
}

bool SoundEngine::PauseDefault() { return m_defaultSource && m_defaultSource->Pause(); }

bool SoundEngine::StopDefault()
{
    Locked lock(this);
    return m_defaultSource && m_defaultSource->Stop();
}

bool SoundEngine::RewindDefault()
{
    Locked lock(this);
    return m_defaultSource && m_defaultSource->Rewind();
}

bool SoundEngine::IsDefaultPlaying() const { return m_defaultSource && m_defaultSource->IsPlaying(); }
bool SoundEngine::SetDefaultGain(float gain) { return m_defaultSource && m_defaultSource->SetGain(gain); }
float SoundEngine::GetDefaultGain() const { return m_defaultSource ? m_defaultSource->GetGain() : 0.0f; }
bool SoundEngine::SetDefaultPitch(float pitch) { return m_defaultSource && m_defaultSource->SetPitch(pitch); }
float SoundEngine::GetDefaultPitch() const { return m_defaultSource ? m_defaultSource->GetPitch() : 0.0f; }
bool SoundEngine::SetDefaultLooping(bool looping) { return m_defaultSource && m_defaultSource->SetLooping(looping); }
bool SoundEngine::GetDefaultLooping() const { return m_defaultSource && m_defaultSource->GetLooping(); }

void SoundEngine::ReleaseAll()
{
    {
        Locked lock(this);
        for (SoundSource& source : m_ownedSources)
            source.Stop();
        m_ownedSources.clear();
        m_defaultSource = nullptr;
        for (SoundSource& source : m_oneShotSources)
            source.Stop();
        m_oneShotSources.clear();
    }
    FreeSounds();
}

void SoundEngine::FreeSounds()
{
    for (SoundBuffer* sound : m_sounds)
        delete sound;
    m_sounds.clear();
    m_lookup.clear();
    m_generation = ++g_generations;
}

// Streaming thread.
void SoundEngine::StreamThread(PAL::Thread* thread)
{
    auto* engine = static_cast<SoundEngine*>(thread->GetUserData());
    const auto period = static_cast<uint32_t>(std::max(engine->m_streamPeriod, 0));
    while (thread->IsRunning()) {
        if (PAL::ThreadManager::Lock(engine->m_lock)) {
            engine->ServiceOneShots();
            engine->ServiceOwned();
            PAL::ThreadManager::Unlock(engine->m_lock);
        }
        PAL::ThreadManager::Sleep(period, thread);
    }
    PAL::ThreadManager::Lock(engine->m_exitMutex);
    engine->m_threadExited = true;
    PAL::ThreadManager::Signal(engine->m_exitCondition, false);
    PAL::ThreadManager::Unlock(engine->m_exitMutex);
}

void SoundEngine::ServiceOneShots()
{
    for (auto it = m_oneShotSources.begin(); it != m_oneShotSources.end();) {
        SoundSource& s = *it;
        bool keep = true;
        switch (s.GetKind()) {
        case SoundSource::Static: keep = s.GetSound() && s.IsPlayingOrPaused(); break;
        case SoundSource::TwoPart:
            if (!s.GetSound() || !s.IsActive())
                keep = false;
            else if (s.GetLooping())
                TwoPartStep(s);
            else
                keep = s.IsPlayingOrPaused();
            break;
        case SoundSource::Streamed:
            // A stream let go of may be another source's by now: never touched from here.
            if (!s.GetSound() || !s.IsActive() || !s.HoldsStream()) {
                keep = false;
            } else if (s.IsPaused()) {
                keep = !s.HasRunOut(false); // held as it stands, unless it had ended
            } else {
                Refill(s);
                if (s.IsPlayingOrPaused()) {
                } else if (SourceInt(s.GetName(), AL_BUFFERS_QUEUED) > 0 || (s.GetLooping() && Restart(s))) {
                    s.PlayAfterRunningDry();
                } else {
                    keep = false; // ran out, or OpenAL takes none of it
                }
            }
            break;
        default: break;
        }
        it = keep ? std::next(it) : m_oneShotSources.erase(it); // the record's destructor detaches
    }
}

void SoundEngine::ServiceOwned()
{
    for (SoundSource& s : m_ownedSources) {
        if (!s.IsActive() || !s.GetSound())
            continue;
        switch (s.GetKind()) {
        case SoundSource::Static:
            if (!s.IsPlayingOrPaused())
                s.Stop();
            break;
        case SoundSource::TwoPart:
            if (s.GetLooping())
                TwoPartStep(s);
            else if (!s.IsPlayingOrPaused())
                s.Stop(); // both parts went by: marked finished, and rewound for another play
            break;
        case SoundSource::Streamed:
            if (!s.HoldsStream())
                break;
            if (s.IsPaused()) {
                if (s.HasRunOut(false))
                    s.Stop(); // it had ended before the pause
                break;
            }
            Refill(s);
            if (s.IsPlayingOrPaused()) {
            } else if (SourceInt(s.GetName(), AL_BUFFERS_QUEUED) > 0 || (s.GetLooping() && Restart(s))) {
                s.PlayAfterRunningDry();
            } else {
                // Ran out (or OpenAL takes none of it): marked finished, and the stream let go of,
                // to play again from its start on this source or another.
                s.Stop();
            }
            break;
        default: break;
        }
    }
}

// WAV-to-Ogg encoder.
namespace {

// Serial numbers of the Ogg streams this process writes, one per encoding.
uint32_t g_oggSerial = 3333;

// The input channel that feeds each Vorbis output channel, for the layouts whose order differs
// from Vorbis's; null when the channels go across unchanged.
const int* VorbisChannelOrder(const SoundBuffer& record)
{
    static const int three[] = {0, 2, 1};       // FL FR C -> FL C FR
    static const int five[] = {0, 2, 1, 3, 4};  // FL FR C BL BR -> FL C FR BL BR
    static const int six[] = {0, 2, 1, 4, 5, 3}; // FL FR C LFE BL BR -> FL C FR BL BR LFE
    if (record.GetFormatKind() != SoundBuffer::Extensible)
        return nullptr;
    const unsigned channels = record.GetChannels();
    switch (record.GetChannelMask()) {
    case 7: return channels == 3 ? three : nullptr;
    case 55: return channels == 5 ? five : nullptr;
    case 63: return channels == 6 ? six : nullptr;
    default: return nullptr;
    }
}

// One little-endian sample as a float in [-1, 1).
float SampleValue(const unsigned char* p, int bytes)
{
    switch (bytes) {
    case 1: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
    case 2: return static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
    case 3: {
        int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        if (v & 0x800000)
            v -= 0x1000000;
        return static_cast<float>(v) / 8388608.0f;
    }
    default: {
        const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        return static_cast<float>(static_cast<double>(static_cast<int32_t>(u)) / 2147483648.0);
    }
    }
}

} // namespace

int ReadWavFrames(SoundBuffer& record, float** channels, int framesWanted, int64_t framesRead)
{
    const int bytes = record.GetBitsPerSample() / 8;
    const int count = record.GetChannels();
    const int frameSize = bytes * count;
    if (frameSize <= 0 || framesWanted <= 0 || !channels)
        return 0;
    const int64_t left = static_cast<int64_t>(record.GetDataSize() / static_cast<uint32_t>(frameSize)) - framesRead;
    if (left <= 0)
        return 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(framesWanted) * static_cast<std::size_t>(frameSize));
    const std::size_t got = record.ReadRaw(buffer.data(), buffer.size());
    const int frames = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(got / static_cast<std::size_t>(frameSize)), left));
    const int* order = VorbisChannelOrder(record);
    for (int f = 0; f < frames; ++f) {
        const unsigned char* frame = buffer.data() + static_cast<std::size_t>(f) * static_cast<std::size_t>(frameSize);
        for (int c = 0; c < count; ++c)
            channels[c][f] = SampleValue(frame + (order ? order[c] : c) * bytes, bytes);
    }
    return frames;
}

std::size_t WriteOggPage(const ogg_page& page, std::FILE* file)
{
    std::size_t written = std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), file);
    written += std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), file);
    return written;
}

bool EncodeWavToOgg(const Core::String& wavPath, const Core::String& oggPath, float quality)
{
    SoundBuffer input;
    if (input.Open(wavPath, false) != SoundOk || input.GetFileKind() != SoundBuffer::Wav)
        return false;
    // Only integer PCM of whole bytes that the frame layout agrees with can be read.
    const int bits = input.GetBitsPerSample();
    const int channels = input.GetChannels();
    const int frameSize = bits / 8 * channels;
    const uint16_t tag = input.GetFormatTag();
    if ((tag != 1 && tag != 0xFFFE) || channels == 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        input.GetBlockAlign() != frameSize || input.GetSampleRate() == 0)
        return false;

    std::FILE* out = std::fopen(PAL::ToNativePath(oggPath).c_str(), "wb");
    if (!out)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(input.GetSampleRate()), quality) != 0) {
        vorbis_info_clear(&info);
        std::fclose(out);
        return false;
    }
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(g_oggSerial++));

    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TOOLS", "SuperVek");
    ogg_packet identification;
    ogg_packet commentHeader;
    ogg_packet codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &commentHeader, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codebooks);

    ogg_page page;
    auto writePage = [&] {
        return WriteOggPage(page, out) == static_cast<std::size_t>(page.header_len + page.body_len);
    };
    bool ok = true;
    // The audio data begins on a page of its own.
    while (ok && ogg_stream_flush(&stream, &page))
        ok = writePage();

    // One second of audio and one frame per read; a damaged rate field cannot ask for more
    // than 4 MiB at a time.
    const int64_t perSecond = static_cast<int64_t>(input.GetAverageBytesPerSecond()) / frameSize + 1;
    const int framesPerRead = static_cast<int>(std::clamp<int64_t>(perSecond, 1, std::max(1, (1 << 22) / frameSize)));
    int64_t framesRead = 0;
    bool endOfStream = false;
    while (ok && !endOfStream) {
        float** buffer = vorbis_analysis_buffer(&dsp, framesPerRead);
        const int frames = ReadWavFrames(input, buffer, framesPerRead, framesRead);
        framesRead += frames;
        vorbis_analysis_wrote(&dsp, frames); // 0 ends the input
        while (ok && !endOfStream && vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && !endOfStream && vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ok && !endOfStream && ogg_stream_pageout(&stream, &page)) {
                    ok = writePage();
                    endOfStream = ok && ogg_page_eos(&page) != 0;
                }
            }
        }
        if (frames == 0 && !endOfStream) {
            // Every packet is out once the input has ended; whatever is left goes out as is.
            while (ok && ogg_stream_flush(&stream, &page))
                ok = writePage();
            break;
        }
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ok = (std::fclose(out) == 0) && ok;
    input.Close();
    return ok;
}

bool EncodeWavToOggPreset(const Core::String& wavPath, const Core::String& oggPath, unsigned preset)
{
    static const float qualities[] = {-0.1f, 0.1f, 0.4f, 0.7f, 1.0f};
    return EncodeWavToOgg(wavPath, oggPath, preset < 5 ? qualities[preset] : 0.4f);
}

} // namespace Sound
