// Media layer. Timing comes from the simulator's clock alone: a clip ends at its start
// uptime plus its length, whatever the audio device does, so the module sees the same
// notifications muted, with a device, or under the virtual clock. SDL_mixer only makes
// the sound; no callback of the audio thread is used, so nothing crosses threads. A
// build without SDL (ZV_WITH_SDL=0) has no device: every clip plays silently.
#include "sim/Audio.h"

#if ZV_WITH_SDL
#include <SDL.h>
#include <SDL_mixer.h>
#else
struct Mix_Chunk;
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <string>

#include <unistd.h>

#include "sim/FileBytes.h"
#include "sim/SafePath.h"

namespace zvsim {

namespace {

// A WAV file decoded to interleaved 16-bit samples.
struct Decoded {
    int rate = 0;
    int channels = 0;
    // One frame is one sample for each channel, so samples holds frames * channels values.
    uint32_t frames = 0;
    std::vector<int16_t> samples;
    std::vector<uint8_t> fileBytes;   // the file as read, for SDL_mixer
};

// Built byte by byte, so neither alignment nor the machine's byte order matters. The casts come
// before the shifts because p[3] << 24 could overflow a signed int.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// RIFF/WAVE with PCM samples of 8 or 16 bits, one or two channels.
bool DecodeWav(std::vector<uint8_t> bytes, Decoded* out, std::string* reason) {
    // bytes is the function's own copy, so it can be moved into fileBytes at the end. The pointers
    // into it are used for decoding before that move.
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    // The RIFF size field at offset 4 is not consulted; bounds are checked against the real number
    // of bytes.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        *reason = "not a WAV file";
        return false;
    }
    bool haveFormat = false;
    int bits = 0;
    size_t at = 12;
    // Walks the chunks, each an 8-byte header and a body. Fewer than 8 bytes left over at the end
    // are ignored.
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        // 64 bits wide, so body + length cannot wrap even for a length near 4 GiB.
        const uint64_t length = Le32(chunk + 4);
        const uint64_t body = at + 8;
        if (body + length > size) {
            *reason = "chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                *reason = "format chunk too short";
                return false;
            }
            const uint8_t* format = data + body;
            uint16_t tag = Le16(format);
            // The sub-format sits at offsets 24 and 25 of the body, hence the minimum length of
            // 26.
            if (tag == 0xFFFE && length >= 26) {
                tag = Le16(format + 24);   // extensible: the sub-format's first two bytes
            }
            out->channels = Le16(format + 2);
            out->rate = static_cast<int>(Le32(format + 4));
            bits = Le16(format + 14);
            // These limits also protect the arithmetic that follows: frameBytes comes out as 1, 2
            // or 4, and the rate is never 0 as a divisor. A rate too large for int turns negative
            // and fails the lower bound.
            if (tag != 1 || (bits != 8 && bits != 16) || out->channels < 1 ||
                out->channels > 2 || out->rate < 1000 || out->rate > 192000) {
                *reason = "unsupported WAV encoding (PCM 8 or 16 bits, 1 or 2 channels only)";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                *reason = "data before the format chunk";
                return false;
            }
            const uint32_t frameBytes = static_cast<uint32_t>(out->channels * bits / 8);
            // Rounds down, dropping a partial last frame: 10 bytes of 16-bit stereo make 2 frames
            // and leave 2 bytes unused.
            out->frames = static_cast<uint32_t>(length / frameBytes);
            const size_t count = static_cast<size_t>(out->frames) * out->channels;
            out->samples.resize(count);
            const uint8_t* pcm = data + body;
            for (size_t i = 0; i < count; ++i) {
                // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768, 128
                // becomes 0 and 255 becomes 32512.
                out->samples[i] = bits == 8
                    ? static_cast<int16_t>((pcm[i] - 128) * 256)
                    : static_cast<int16_t>(Le16(pcm + 2 * i));
            }
            // Decoding ends at the first data chunk; whatever follows it is not looked at.
            out->fileBytes = std::move(bytes);
            return true;
        }
        // Chunks are padded to an even length: a 5-byte body at offset 20 puts the next header at
        // 26.
        at = static_cast<size_t>(body + length + (length & 1));
    }
    *reason = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

// The clip as mono at the render rate, by linear interpolation in integers, so every
// machine renders the same bytes.
std::vector<int16_t> ToRenderRate(const Decoded& clip, int rate) {
    std::vector<int32_t> mono(clip.frames);
    for (uint32_t i = 0; i < clip.frames; ++i) {
        // Channels are averaged rather than added, so the result stays within 16 bits: 100 and 201
        // give 150.
        int32_t sum = 0;
        for (int c = 0; c < clip.channels; ++c) {
            sum += clip.samples[static_cast<size_t>(i) * clip.channels + c];
        }
        mono[i] = sum / clip.channels;
    }
    if (clip.frames == 0) {
        return {};
    }
    // Rounds up so the tail is kept: 3 frames at 44100 Hz become 2 at 22050 Hz, not 1.
    const uint64_t outFrames =
        (static_cast<uint64_t>(clip.frames) * rate + clip.rate - 1) / clip.rate;
    std::vector<int16_t> out(outFrames);
    for (uint64_t j = 0; j < outFrames; ++j) {
        // The source position in units of 1/rate of a frame. From 11025 to 22050 Hz, j = 3 gives
        // 33075: index 1 and fraction 11025, halfway between frames 1 and 2.
        const uint64_t position = j * static_cast<uint64_t>(clip.rate);
        const uint64_t index = position / rate;
        const int64_t fraction = static_cast<int64_t>(position % rate);
        const int32_t a = mono[std::min<uint64_t>(index, clip.frames - 1)];
        // Past the last source frame its value is repeated, so b never reads outside mono.
        const int32_t b = mono[std::min<uint64_t>(index + 1, clip.frames - 1)];
        // The product needs 64 bits: a difference of 65535 times a fraction near 44100 exceeds 32.
        // The result lies between a and b and so fits 16.
        out[j] = static_cast<int16_t>(a + (static_cast<int64_t>(b - a) * fraction) / rate);
    }
    return out;
}

// kEnded is reached by the clock in Pump, kStopped by a call to MediaStop. The difference matters
// on release, where an ended clip may still play out on the device.
enum class ClipState { kIdle, kPlaying, kEnded, kStopped };

// Rounds down. The multiplication is done in 64 bits, so no 32-bit uptime overflows it.
uint64_t MsToFrame(uint32_t ms) {
    return static_cast<uint64_t>(ms) * AudioSystem::kRenderRate / 1000;
}

void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

struct AudioMedia;

// One clip of the offline render: its samples and the frames it occupies.
struct RenderVoice {
    // Shared with the clip, so a voice can still be mixed after its media object is deleted.
    std::shared_ptr<const std::vector<int16_t>> pcm;
    uint64_t startFrame;
    uint64_t endFrame;   // exclusive; cut short when the clip is stopped early
    // The id of the media object that started the voice; Cut finds the voice by it.
    uint64_t id;
};

// State shared by the AudioSystem, its media and its media utils. Each holds a shared_ptr to it,
// so objects the module still keeps go on working after the AudioSystem is destroyed.
struct AudioSystem::Impl {
    // Neither this flag nor released is ever set back, so one AudioSystem can be initialised once.
    bool initialised = false;
    bool released = false;
    std::string appDir;
    Clock clock;
    bool device = false;
    bool verbose = false;
    uint64_t nextId = 1;
    // The pointers do not own: MediaRelease removes the entry and deletes the object.
    std::map<uint64_t, AudioMedia*> media;   // live media objects by id (ids keep end order stable)
    std::vector<PlayLogEntry> log;
    std::set<std::string> hidden;

    // Sounds of ended clips that the device is still playing out (its buffer lags the
    // clock by a few milliseconds); freed by Pump once their channel is quiet.
    std::vector<std::pair<int, Mix_Chunk*>> lingering;

    FILE* render = nullptr;
    std::string renderPath;
    // The next frame to write. Frames below it are already in the file and can no longer change.
    uint64_t framesWritten = 0;
    std::vector<RenderVoice> voices;

    uint32_t Now() const { return clock(); }
    void Play(AudioMedia* m);
    // Shortens the clip in the offline render only; the device channel is halted separately by
    // HaltChannel.
    void Cut(AudioMedia* m);
    void Mix(uint64_t targetFrame);
    void FreeQuietChunks(bool all);
};

// iface must stay the first member, because AsMedia casts the interface pointer straight to this
// struct. The object deletes itself when refs reaches 0.
struct AudioMedia {
    IMedia iface;
    uint32_t refs = 1;
    std::shared_ptr<AudioSystem::Impl> sys;
    uint64_t id = 0;
    std::string name;
    // Keeps the decoded samples, from which renderPcm is made on the first play during a render.
    std::shared_ptr<Decoded> clip;
    std::shared_ptr<const std::vector<int16_t>> renderPcm;
    uint32_t lengthMs = 0;
    // Owned by the clip, until MediaRelease frees it or hands it to lingering, or the system's
    // Release frees it. Null means the clip plays silently.
    Mix_Chunk* chunk = nullptr;
    int channel = -1;
    ClipState state = ClipState::kIdle;
    // Meaningful only while state is kPlaying; it may have wrapped past the 32-bit limit.
    uint32_t endMs = 0;
    PFNMEDIANOTIFY callback = nullptr;
    void* user = nullptr;
};

struct AudioMediaUtil {
    IMediaUtil iface;
    uint32_t refs = 1;
    std::shared_ptr<AudioSystem::Impl> sys;
};

namespace {

// alsa-lib prints a screenful of its own errors when the machine has no sound card,
// before SDL can fall back; look for a sound server or a card first.
bool MayHaveAudioOutput() {
    // An explicitly chosen driver or server is taken at its word, without looking for a socket or
    // card.
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        for (const char* socket : {"/pulse/native", "/pipewire-0"}) {
            if (access((std::string(runtime) + socket).c_str(), F_OK) == 0) return true;
        }
    }
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    // If the file is missing or empty, getline fails and the answer is no.
    return std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

// ---- the sound device: all of SDL_mixer is here ----

#if ZV_WITH_SDL
// False with the one-line reason when there is no device to play on.
bool OpenSoundDevice(std::string* reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *reason = std::string("no audio (") + SDL_GetError() + ")";
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        *reason = std::string("no audio device (") + Mix_GetError() + ")";
        // The subsystem was started above, so it is shut down again; a failed open leaves nothing
        // running.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(16);
    return true;
}

void CloseSoundDevice() {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* DeviceLoad(const std::vector<uint8_t>& file, std::string* reason) {
    // The stream only refers to the caller's bytes. The loader decodes them into the chunk's own
    // buffer and, because of the 1, closes the stream, so the caller may drop the bytes
    // afterwards.
    SDL_RWops* stream = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    Mix_Chunk* chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
    if (chunk == nullptr) *reason = Mix_GetError();
    return chunk;
}

void DeviceFree(Mix_Chunk* chunk) { Mix_FreeChunk(chunk); }

// The channel now playing chunk, or -1.
int DevicePlay(Mix_Chunk* chunk) {
    // The -1 asks for the first free channel, and 0 means no repeats.
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        // Every channel busy: make room and try once more.
        Mix_AllocateChannels(Mix_AllocateChannels(-1) * 2);
        // Asking with -1 returns the current channel count unchanged, so the line above doubles
        // it, for example from 16 to 32.
        channel = Mix_PlayChannel(-1, chunk, 0);
    }
    return channel;
}

// The chunk is compared too, because the mixer may have given the channel to another clip since
// this one finished.
bool DevicePlaying(int channel, const Mix_Chunk* chunk) {
    return Mix_Playing(channel) && Mix_GetChunk(channel) == chunk;
}

// A channel of -1 halts all of them, which Release relies on.
void DeviceHalt(int channel) { Mix_HaltChannel(channel); }
#else
// Without SDL the open fails, so device stays false and no clip ever gets a chunk. The functions
// below it then just have to exist for their callers.
bool OpenSoundDevice(std::string* reason) {
    *reason = "this zorvane is built without SDL";
    return false;
}
void CloseSoundDevice() {}
Mix_Chunk* DeviceLoad(const std::vector<uint8_t>&, std::string* reason) {
    *reason = "no mixer";
    return nullptr;
}
void DeviceFree(Mix_Chunk*) {}
int DevicePlay(Mix_Chunk*) { return -1; }
bool DevicePlaying(int, const Mix_Chunk*) { return false; }
void DeviceHalt(int) {}
#endif

}  // namespace

namespace {

AudioMedia* AsMedia(IMedia* self) { return reinterpret_cast<AudioMedia*>(self); }
AudioMediaUtil* AsUtil(IMediaUtil* self) { return reinterpret_cast<AudioMediaUtil*>(self); }

// Halts the device channel if it still plays this clip's sound.
void HaltChannel(AudioMedia* m) {
    if (m->channel >= 0 && m->chunk != nullptr && DevicePlaying(m->channel, m->chunk)) {
        DeviceHalt(m->channel);
    }
    m->channel = -1;
}

uint32_t MediaAddRef(IMedia* self) {
    return ++AsMedia(self)->refs;
}

uint32_t MediaRelease(IMedia* self) {
    AudioMedia* m = AsMedia(self);
    if (--m->refs > 0) {
        return m->refs;
    }
    // The last release cancels any notification still due: the object leaves the map.
    if (m->state == ClipState::kPlaying) {
        // The offline render must fall silent at this moment too, even though its voice outlives
        // the clip.
        m->sys->Cut(m);
    }
    // On this path lingering takes over the chunk and Pump frees it later. Otherwise the channel
    // is halted before the chunk is freed, since the mixer would still be reading from it. After
    // the system's Release the chunk is null and neither path touches the device.
    if (m->state == ClipState::kEnded && m->chunk != nullptr && m->channel >= 0 &&
        DevicePlaying(m->channel, m->chunk)) {
        // Ended by the clock: let the device play out the last of it.
        m->sys->lingering.push_back({m->channel, m->chunk});
    } else {
        HaltChannel(m);
        if (m->chunk != nullptr) {
            DeviceFree(m->chunk);
        }
    }
    // Removed before the delete, so Pump cannot find a dangling pointer.
    m->sys->media.erase(m->id);
    delete m;
    return 0;
}

// There is one callback per clip: a new one replaces the old, and null turns notification off.
int MediaRegisterNotify(IMedia* self, PFNMEDIANOTIFY callback, void* user) {
    AudioMedia* m = AsMedia(self);
    m->callback = callback;
    m->user = user;
    return AEE_SUCCESS;
}

int MediaPlay(IMedia* self) {
    AudioMedia* m = AsMedia(self);
    // A clip that is already playing is refused; an idle, ended or stopped one starts from its
    // beginning.
    if (m->state == ClipState::kPlaying) {
        return EFAILED;
    }
    m->sys->Play(m);
    return AEE_SUCCESS;
}

int MediaStop(IMedia* self) {
    AudioMedia* m = AsMedia(self);
    // Leaving kPlaying means Pump sends no notification for a stopped clip. A clip that is not
    // playing is left as it is, and the call still succeeds.
    if (m->state == ClipState::kPlaying) {
        m->sys->Cut(m);
        HaltChannel(m);
        m->state = ClipState::kStopped;
    }
    return AEE_SUCCESS;
}

const IMediaVtbl kMediaVtbl = {MediaAddRef, MediaRelease, MediaRegisterNotify, MediaPlay,
                               MediaStop};

uint32_t UtilAddRef(IMediaUtil* self) {
    return ++AsUtil(self)->refs;
}

uint32_t UtilRelease(IMediaUtil* self) {
    AudioMediaUtil* util = AsUtil(self);
    if (--util->refs > 0) {
        return util->refs;
    }
    delete util;
    return 0;
}

int UtilCreateMedia(IMediaUtil* self, AEEMediaData* data, IMedia** out) {
    if (out == nullptr) {
        return EFAILED;
    }
    *out = nullptr;
    const std::shared_ptr<AudioSystem::Impl>& sys = AsUtil(self)->sys;
    if (data == nullptr || data->clsData != MMD_FILE_NAME || data->pData == nullptr) {
        std::fprintf(stderr, "zorvane: media: only media given by file name can be played\n");
        return EFAILED;
    }
    const char* name = static_cast<const char*>(data->pData);
    std::string path;
    std::string reason;
    bool exists = false;
    std::vector<uint8_t> bytes;
    auto clip = std::make_shared<Decoded>();
    // The chain stops at the first step that fails, with its cause in reason; an empty reason
    // means the clip was decoded. Hidden names are refused before the disk is touched.
    if (sys->hidden.count(name) != 0) {
        reason = "hidden";
    } else if (!ResolveInside(sys->appDir, name, NameRule::kRelativePath, &path, &exists,
                              &reason)) {
        // reason is set
    } else if (!exists) {
        reason = "no such file in " + sys->appDir;
    } else if (!ReadFileBytes(path, &bytes, &reason)) {
        // reason is set
    } else if (DecodeWav(std::move(bytes), clip.get(), &reason)) {
        reason.clear();
    }
    if (!reason.empty()) {
        std::fprintf(stderr, "zorvane: media: %s: %s\n", name, reason.c_str());
        return EFAILED;
    }
    AudioMedia* m = new (std::nothrow) AudioMedia;
    if (m == nullptr) {
        return ENOMEMORY;
    }
    m->iface.pvt = &kMediaVtbl;
    m->sys = sys;
    m->id = sys->nextId++;
    m->name = name;
    // Rounded up, so the notification does not come before the last sample: 44101 frames at 44100
    // Hz last 1001 ms. A clip with no frames gets 0 and ends at the next Pump.
    m->lengthMs = static_cast<uint32_t>(
        (static_cast<uint64_t>(clip->frames) * 1000 + clip->rate - 1) / clip->rate);
    if (sys->device) {
        std::string refused;
        m->chunk = DeviceLoad(clip->fileBytes, &refused);
        // A refusal by the mixer is not an error for the module: the clip keeps its length and its
        // notification.
        if (m->chunk == nullptr) {
            std::fprintf(stderr, "zorvane: media: %s: the mixer refused it (%s); it plays "
                         "silently\n", name, refused.c_str());
        }
    }
    // The file bytes were needed only for the mixer, so their memory is given back now rather than
    // with the clip.
    clip->fileBytes.clear();
    clip->fileBytes.shrink_to_fit();
    m->clip = std::move(clip);
    // The new object starts with one reference, which belongs to the caller.
    sys->media[m->id] = m;
    *out = &m->iface;
    return AEE_SUCCESS;
}

const IMediaUtilVtbl kUtilVtbl = {UtilAddRef, UtilRelease, UtilCreateMedia};

}  // namespace

void AudioSystem::Impl::Play(AudioMedia* m) {
    const uint32_t now = Now();
    m->state = ClipState::kPlaying;
    // May wrap around 32 bits; Pump and NextDueMs therefore compare times by signed difference.
    m->endMs = now + m->lengthMs;
    // Logged whether or not anything can be heard, so the log is the same on a muted run.
    log.push_back({m->name, now});
    if (verbose) {
        std::fprintf(stderr, "zorvane: media: play %s at %u ms\n", m->name.c_str(),
                     static_cast<unsigned>(now));
    }
    if (device && m->chunk != nullptr) {
        // May be -1 when no channel could be had; the clip then runs silently and still ends by
        // the clock.
        m->channel = DevicePlay(m->chunk);
    }
    if (render != nullptr) {
        // Converted once, on the first play during a render, and reused for later plays.
        if (!m->renderPcm) {
            m->renderPcm = std::make_shared<const std::vector<int16_t>>(
                ToRenderRate(*m->clip, kRenderRate));
        }
        const uint64_t start = MsToFrame(now);
        voices.push_back({m->renderPcm, start, start + m->renderPcm->size(), m->id});
    }
}

void AudioSystem::Impl::Cut(AudioMedia* m) {
    const uint64_t now = MsToFrame(Now());
    for (RenderVoice& voice : voices) {
        if (voice.id == m->id && voice.endFrame > now) {
            // A voice from frame 1000 to 5000 cut at frame 3000 now ends at 3000. The max keeps
            // the end from falling before the start.
            voice.endFrame = std::max(now, voice.startFrame);
        }
    }
}

void AudioSystem::Impl::Mix(uint64_t targetFrame) {
    // Pump comes here on every call, with or without a render.
    if (render == nullptr) {
        return;
    }
    constexpr uint64_t kChunk = 4096;
    int32_t mix[kChunk];
    uint8_t bytes[kChunk * 2];
    while (framesWritten < targetFrame) {
        // Works in blocks to bound the buffers: 10000 frames are written as 4096, 4096 and 1808.
        const uint64_t count = std::min(kChunk, targetFrame - framesWritten);
        // Blocks without voices are written as silence, which keeps frame numbers tied to uptime.
        std::fill(mix, mix + count, 0);
        for (const RenderVoice& voice : voices) {
            // The part of the voice inside this block. For a voice from 5000 to 9000 and a block
            // from 4096 to 8192 it is 5000 to 8192, starting at mix[904]. Without overlap the loop
            // does not run.
            const uint64_t from = std::max(voice.startFrame, framesWritten);
            const uint64_t to = std::min(voice.endFrame, framesWritten + count);
            for (uint64_t f = from; f < to; ++f) {
                mix[f - framesWritten] += (*voice.pcm)[f - voice.startFrame];
            }
        }
        for (uint64_t i = 0; i < count; ++i) {
            // Clamped after summing, so two voices at 20000 give 32767 instead of wrapping to a
            // negative sample.
            const int32_t v = std::clamp(mix[i], -32768, 32767);
            bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
        std::fwrite(bytes, 2, count, render);
        framesWritten += count;
        // Voices that are completely written are dropped, along with their share of the samples.
        voices.erase(std::remove_if(voices.begin(), voices.end(),
                                    [this](const RenderVoice& v) { return v.endFrame <= framesWritten; }),
                     voices.end());
    }
}

void AudioSystem::Impl::FreeQuietChunks(bool all) {
    // The predicate frees the chunk as it decides, which works because remove_if applies it
    // exactly once to each item. With all set, chunks are freed even if their channel is still
    // playing.
    auto quiet = [all](const std::pair<int, Mix_Chunk*>& item) {
        if (!all && DevicePlaying(item.first, item.second)) {
            return false;
        }
        DeviceFree(item.second);
        return true;
    };
    lingering.erase(std::remove_if(lingering.begin(), lingering.end(), quiet), lingering.end());
}

AudioSystem::AudioSystem() : impl_(std::make_shared<Impl>()) {}

AudioSystem::~AudioSystem() {
    Release();
}

bool AudioSystem::Init(const std::string& appDir, Clock clock, bool mute) {
    // A second call is the one case that returns false; running without a device still counts as
    // success.
    if (impl_->initialised) {
        return false;
    }
    impl_->initialised = true;
    impl_->appDir = appDir;
    if (clock) {
        impl_->clock = std::move(clock);
    } else {
        // Without a clock from the caller, uptime is real time counted from this call.
        const auto origin = std::chrono::steady_clock::now();
        impl_->clock = [origin] {
            return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - origin).count());
        };
    }
    if (mute) {
        return true;
    }
    if (!MayHaveAudioOutput()) {
        std::fprintf(stderr, "zorvane: audio: no sound card or sound server; sounds play silently\n");
        return true;
    }
    std::string reason;
    if (!OpenSoundDevice(&reason)) {
        std::fprintf(stderr, "zorvane: audio: %s; sounds play silently\n", reason.c_str());
        return true;
    }
    impl_->device = true;
    return true;
}

void AudioSystem::Release() {
    if (!impl_->initialised || impl_->released) {
        return;
    }
    impl_->released = true;
    // Completes a render that is still open; without one this does nothing.
    FinishRender();
    if (impl_->device) {
        // The order matters: playback is halted before chunks are freed, and chunks are freed
        // before the mixer is closed. Clearing each pointer keeps a later MediaRelease from
        // freeing its chunk again.
        DeviceHalt(-1);
        impl_->FreeQuietChunks(true);
        // Media still alive keep working, silently: their sounds go with the device.
        for (auto& entry : impl_->media) {
            if (entry.second->chunk != nullptr) {
                DeviceFree(entry.second->chunk);
                entry.second->chunk = nullptr;
            }
            entry.second->channel = -1;
        }
        CloseSoundDevice();
        impl_->device = false;
    }
}

IMediaUtil* AudioSystem::CreateMediaUtil() {
    if (!impl_->initialised) {
        return nullptr;
    }
    AudioMediaUtil* util = new (std::nothrow) AudioMediaUtil;
    if (util == nullptr) {
        return nullptr;
    }
    util->iface.pvt = &kUtilVtbl;
    // Shares the state, so the util may outlive the AudioSystem.
    util->sys = impl_;
    return &util->iface;
}

void AudioSystem::Pump() {
    if (!impl_->initialised) {
        return;
    }
    const uint32_t now = impl_->Now();
    // Written before the callbacks run: a clip started by a callback begins at this frame or
    // later, so none of its samples fall into the part already written.
    Advance(now);
    impl_->FreeQuietChunks(false);
    // Collect first: a callback may release any clip, including ones due in this pump.
    std::vector<std::pair<uint32_t, uint64_t>> due;
    for (const auto& entry : impl_->media) {
        const AudioMedia* m = entry.second;
        // The signed difference survives the wrap of the 32-bit clock: an end at 0xFFFFFFF0 seen
        // at 5 gives 21, so the clip is due.
        if (m->state == ClipState::kPlaying && static_cast<int32_t>(now - m->endMs) >= 0) {
            due.push_back({m->endMs, m->id});
        }
    }
    // Sorted by end time, then by id, so clips ending in the same millisecond are notified in
    // order of creation.
    std::sort(due.begin(), due.end());
    for (const auto& item : due) {
        // Looked up again by id, because an earlier callback in this loop may have released or
        // stopped the clip.
        auto found = impl_->media.find(item.second);
        if (found == impl_->media.end() || found->second->state != ClipState::kPlaying) {
            continue;
        }
        AudioMedia* m = found->second;
        // Set before the callback, so the callback can play the same clip again; MediaPlay refuses
        // one in kPlaying.
        m->state = ClipState::kEnded;
        if (m->callback != nullptr) {
            AEEMediaCmdNotify notify = {&m->iface, MM_CMD_PLAY, 0, MM_STATUS_DONE, nullptr, 0};
            // The callback may release the clip, so m must not be used after this call.
            m->callback(m->user, &notify);
        }
    }
}

// Lets the caller learn when the next clip ends. dueMs is written only if a clip is playing; on
// false it keeps its old value.
bool AudioSystem::NextDueMs(uint32_t* dueMs) const {
    bool any = false;
    for (const auto& entry : impl_->media) {
        const AudioMedia* m = entry.second;
        if (m->state == ClipState::kPlaying &&
            (!any || static_cast<int32_t>(m->endMs - *dueMs) < 0)) {
            *dueMs = m->endMs;
            any = true;
        }
    }
    return any;
}

bool AudioSystem::RenderTo(const std::string& path) {
    // One render at a time; the current one must be finished first.
    if (impl_->render != nullptr) {
        return false;
    }
    impl_->render = std::fopen(path.c_str(), "wb");
    if (impl_->render == nullptr) {
        std::fprintf(stderr, "zorvane: audio: %s: cannot create the render file\n", path.c_str());
        return false;
    }
    impl_->renderPath = path;
    // Reserves room for the header, whose sizes are not known until FinishRender.
    const uint8_t placeholder[44] = {};
    std::fwrite(placeholder, 1, sizeof(placeholder), impl_->render);
    // Frames count from uptime 0, so a frame's number tells when it was heard.
    impl_->framesWritten = 0;
    return true;
}

void AudioSystem::Advance(uint32_t nowMs) {
    impl_->Mix(MsToFrame(nowMs));
}

bool AudioSystem::FinishRender() {
    Impl& s = *impl_;
    if (s.render == nullptr) {
        return false;
    }
    // Before Init the clock is empty and calling it would throw, hence the check.
    uint64_t end = std::max(s.framesWritten, s.initialised ? MsToFrame(s.Now()) : 0);
    for (const RenderVoice& voice : s.voices) {
        // The file runs on to the end of the last voice, so sounds still playing now are written
        // out in full.
        end = std::max(end, voice.endFrame);
    }
    s.Mix(end);
    // Two bytes per frame: mono with 16-bit samples.
    const uint32_t dataBytes = static_cast<uint32_t>(s.framesWritten * 2);
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    PutLe32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    header[20] = 1;   // PCM
    header[21] = 0;
    header[22] = 1;   // mono
    header[23] = 0;
    PutLe32(header + 24, kRenderRate);
    // Bytes per second: the rate times 2 bytes per frame.
    PutLe32(header + 28, kRenderRate * 2);
    header[32] = 2;   // bytes per frame
    header[33] = 0;
    header[34] = 16;  // bits per sample
    header[35] = 0;
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, dataBytes);
    // Goes back and overwrites the 44 placeholder bytes.
    const bool ok = std::fseek(s.render, 0, SEEK_SET) == 0 &&
                    std::fwrite(header, 1, sizeof(header), s.render) == sizeof(header);
    // Closing flushes buffered data, so a full disk may show up only here; its result counts
    // towards success.
    const bool closed = std::fclose(s.render) == 0;
    // Cleared even after a failure, so RenderTo can start again and Release does not close the
    // file twice.
    s.render = nullptr;
    s.voices.clear();
    if (!ok || !closed) {
        std::fprintf(stderr, "zorvane: audio: %s: cannot write the render file\n",
                     s.renderPath.c_str());
        return false;
    }
    return true;
}

const std::vector<PlayLogEntry>& AudioSystem::PlayLog() const {
    // A reference to the live log, which grows with further plays.
    return impl_->log;
}

void AudioSystem::SetVerbose(bool verbose) {
    impl_->verbose = verbose;
}

void AudioSystem::Hide(const std::string& name) {
    // Takes effect when a clip is created; clips that already exist still play. The name must
    // match the one the module passes exactly.
    impl_->hidden.insert(name);
}

bool AudioSystem::DeviceOpen() const {
    return impl_->device;
}

size_t AudioSystem::LiveMedia() const {
    // Counts clips not yet fully released, whatever their state; media utils are not included.
    return impl_->media.size();
}

}  // namespace zvsim
