// SPDX-License-Identifier: MIT
// Media layer. Timing comes from the simulator's clock alone: a clip ends at its start
// uptime plus its length, whatever the audio device does, so the module sees the same
// notifications muted, with a device, or under the virtual clock. SDL_mixer only makes
// the sound (AudioDevice.cpp); no callback of the audio thread is used, so nothing
// crosses threads. This file holds the media objects and the notifications.
#include "sim/sound/Audio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "sim/sound/AudioInternal.h"
#include "common/FileBytes.h"
#include "sim/files/SafePath.h"

namespace zvsim {

// Creates clips from WAV files in the app folder, starts and stops them, and calls the module back
// when they end. A media utility makes the media objects, and both hold the shared Impl, which
// therefore lives until the last holder is gone. Playing a clip fixes its end time; Pump later
// looks for playing clips past theirs, marks them ended and runs their callbacks. Init has to come
// first, since it supplies the clock that the rest reads.
struct AudioMediaUtil {
    IMediaUtil iface;
    uint32_t refs = 1;
    std::shared_ptr<AudioSystem::Impl> sys;
};

namespace {

// The cast relies on iface being the first member of AudioMedia, so both share one address.
AudioMedia* AsMedia(IMedia* self) { return reinterpret_cast<AudioMedia*>(self); }
AudioMediaUtil* AsUtil(IMediaUtil* self) { return reinterpret_cast<AudioMediaUtil*>(self); }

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
        m->sys->Cut(m);
    }
    // This must come while the state is still readable: a clip that has ended may leave its sound
    // to play out on the device, any other is halted and freed at once.
    m->sys->ReleaseOnDevice(m);
    m->sys->media.erase(m->id);
    delete m;
    return 0;
}

// Pump reads the callback when the clip ends, so one registered during play still counts, and null
// means the clip ends without a call.
int MediaRegisterNotify(IMedia* self, PFNMEDIANOTIFY callback, void* user) {
    AudioMedia* m = AsMedia(self);
    m->callback = callback;
    m->user = user;
    return AEE_SUCCESS;
}

int MediaPlay(IMedia* self) {
    AudioMedia* m = AsMedia(self);
    // Only a playing clip refuses; one that was stopped or has ended starts again from the
    // beginning.
    if (m->state == ClipState::kPlaying) {
        return EFAILED;
    }
    m->sys->Play(m);
    return AEE_SUCCESS;
}

int MediaStop(IMedia* self) {
    AudioMedia* m = AsMedia(self);
    if (m->state == ClipState::kPlaying) {
        m->sys->Cut(m);
        HaltChannel(m);
        // Pump looks only at playing clips, so leaving that state is what cancels the
        // notification.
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
    // Recorded before any check, so WasRequested also answers true for names that are hidden,
    // missing or unreadable.
    sys->requested.insert(name);
    std::string path;
    std::string reason;
    bool exists = false;
    std::vector<uint8_t> bytes;
    auto clip = std::make_shared<WavClip>();
    // The chain stops at the first check that fails, keeping its reason for the message below; a
    // decoded clip leaves the reason empty.
    if (sys->hidden.count(name) != 0) {
        reason = "hidden";
    } else if (!ResolveInside(sys->appDir, name, NameRule::kRelativePath, &path, &exists,
                              &reason)) {
        // reason is set
    } else if (!exists) {
        reason = "no such file in " + sys->appDir;
    } else if (!ReadInputFile(path, InputKind::kWav, &bytes, &reason)) {
        // reason is set
    } else if (DecodeWav(std::move(bytes), clip.get(), &reason)) {
        reason.clear();
    }
    if (!reason.empty()) {
        // The game goes on silently; which sound is missing is said once a run.
        if (sys->unplayable.insert(name).second) {
            std::fprintf(stderr, "zorvane: media: %s: %s (the game goes on without it)\n",
                         name, reason.c_str());
        }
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
    // Rounds up so the clip does not end before its last sample: 44101 frames at 44100 Hz give
    // 1001 ms. The product needs 64 bits, as 32 would overflow after about 97 seconds at that
    // rate.
    m->lengthMs = static_cast<uint32_t>(
        (static_cast<uint64_t>(clip->frames) * 1000 + clip->rate - 1) / clip->rate);
    m->clip = std::move(clip);
    sys->LoadOnDevice(m);
    // The mixer reads the file bytes while loading and makes its own copy, so they can go now, but
    // not before LoadOnDevice.
    m->clip->fileBytes.clear();
    m->clip->fileBytes.shrink_to_fit();
    // The map does not own the object or count as a reference; MediaRelease takes the entry out
    // before deleting.
    sys->media[m->id] = m;
    *out = &m->iface;
    return AEE_SUCCESS;
}

const IMediaUtilVtbl kUtilVtbl = {UtilAddRef, UtilRelease, UtilCreateMedia};

}  // namespace

void AudioSystem::Impl::Play(AudioMedia* m) {
    const uint32_t now = Now();
    m->state = ClipState::kPlaying;
    // The sum may wrap past 32 bits, which the signed comparisons in Pump and NextDueMs allow for.
    m->endMs = now + m->lengthMs;
    log.push_back({m->name, now});
    if (verbose) {
        std::fprintf(stderr, "zorvane: media: play %s at %u ms\n", m->name.c_str(),
                     static_cast<unsigned>(now));
    }
    PlayOnDevice(m);
    AddVoice(m);
}

AudioSystem::AudioSystem() : impl_(std::make_shared<Impl>()) {}

AudioSystem::~AudioSystem() {
    Release();
}

bool AudioSystem::Init(const std::string& appDir, Clock clock, bool mute) {
    if (impl_->initialised) {
        return false;
    }
    impl_->initialised = true;
    impl_->appDir = appDir;
    if (clock) {
        impl_->clock = std::move(clock);
    } else {
        // Without a clock from the caller, uptime counts real milliseconds from this call.
        const auto origin = std::chrono::steady_clock::now();
        impl_->clock = [origin] {
            return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - origin).count());
        };
    }
    // No device is opened here, so a later SetMuted(false) does not bring sound to a run that
    // began muted.
    if (mute) {
        return true;
    }
    impl_->OpenDevice();
    return true;
}

void AudioSystem::Release() {
    if (!impl_->initialised || impl_->released) {
        return;
    }
    // Set before the work, so a second call, such as the destructor's after an explicit Release,
    // returns at once.
    impl_->released = true;
    FinishRender();
    impl_->CloseDevice();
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
    util->sys = impl_;
    return &util->iface;
}

void AudioSystem::Pump() {
    if (!impl_->initialised) {
        return;
    }
    const uint32_t now = impl_->Now();
    // The mix is brought up to now before any callback runs, because a callback may start, stop or
    // release clips.
    Advance(now);
    impl_->FreeQuietChunks(false);
    // Collect first: a callback may release any clip, including ones due in this pump.
    std::vector<std::pair<uint32_t, uint64_t>> due;
    for (const auto& entry : impl_->media) {
        const AudioMedia* m = entry.second;
        // The signed difference keeps working when the clock wraps: with now 5 and an end of
        // 4294967290 it is 11, so the clip is due. It holds while the two are less than 2^31 ms
        // apart, about 24 days.
        if (m->state == ClipState::kPlaying && static_cast<int32_t>(now - m->endMs) >= 0) {
            due.push_back({m->endMs, m->id});
        }
    }
    // Clips with the same end time go in order of id, which is the order they were created in.
    std::sort(due.begin(), due.end());
    for (const auto& item : due) {
        // Looked up by id, not by a kept pointer, since an earlier callback may have deleted the
        // object; ids are not handed out twice.
        auto found = impl_->media.find(item.second);
        if (found == impl_->media.end() || found->second->state != ClipState::kPlaying) {
            continue;
        }
        AudioMedia* m = found->second;
        // Changed before the callback so that it can play the same clip again, which MediaPlay
        // would otherwise refuse. The callback may also release the clip, so m is not touched
        // afterwards.
        m->state = ClipState::kEnded;
        if (m->callback != nullptr) {
            AEEMediaCmdNotify notify = {&m->iface, MM_CMD_PLAY, 0, MM_STATUS_DONE, nullptr, 0};
            m->callback(m->user, &notify);
        }
    }
}

// The first playing clip sets *dueMs and later ones replace it only if they end sooner; with none
// playing it is left as it was.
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

const std::vector<PlayLogEntry>& AudioSystem::PlayLog() const {
    return impl_->log;
}

void AudioSystem::SetVerbose(bool verbose) {
    impl_->verbose = verbose;
}

bool AudioSystem::WasRequested(const std::string& name) const {
    return impl_->requested.count(name) != 0;
}

void AudioSystem::Hide(const std::string& name) {
    impl_->hidden.insert(name);
}

bool AudioSystem::DeviceOpen() const {
    return impl_->device;
}

size_t AudioSystem::LiveMedia() const {
    return impl_->media.size();
}

// The offline mix is brought up to now first: a change of loudness counts from the
// moment it is made.
void AudioSystem::SetVolume(int percent) {
    if (impl_->initialised) Advance(impl_->Now());
    impl_->volume = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    impl_->ApplyVolume();
}

void AudioSystem::SetMuted(bool muted) {
    if (impl_->initialised) Advance(impl_->Now());
    impl_->muted = muted;
    impl_->ApplyVolume();
}

bool AudioSystem::StartRaceSound(std::string* error) {
    // A repeated call reports success without loading again; before Init the answer is false and
    // *error is not set.
    if (!impl_->initialised || impl_->raceSound) return impl_->raceSound;
    if (!LoadRaceLoops(impl_->appDir, &impl_->renderSynth, error)) return false;
    {
        // The loops are read once and copied, so both synths start out alike. The audio thread
        // renders from deviceSynth under this same lock.
        std::lock_guard<std::mutex> lock(impl_->deviceSynthLock);
        impl_->deviceSynth = impl_->renderSynth;
    }
    impl_->raceSound = true;
    impl_->StartRaceOnDevice();
    return true;
}

void AudioSystem::SetRaceSound(const RaceSoundTargets& targets) {
    if (!impl_->raceSound) return;
    // Time up to now is mixed with the old targets before the new ones take over.
    Advance(impl_->Now());
    impl_->renderSynth.SetTargets(targets);
    // Only deviceSynth needs the lock; renderSynth stays on the loop thread.
    std::lock_guard<std::mutex> lock(impl_->deviceSynthLock);
    impl_->deviceSynth.SetTargets(targets);
}

// Only the device is held: the clock is not stopped here, so a clip's end time stays as it was.
void AudioSystem::PauseDevice(bool paused) { impl_->PauseOnDevice(paused); }

}  // namespace zvsim
