// SPDX-License-Identifier: MIT
// Inside the media layer: the state the media objects share with the audio system,
// split by job into Audio.cpp (media objects, notifications), AudioDevice.cpp (the
// SDL_mixer device; AudioDeviceNone.cpp without SDL), AudioMix.cpp (the offline mix)
// and AudioRender.cpp (its WAV file).
// Not for use outside those files.
#pragma once

#if ZV_WITH_SDL
#include <SDL_mixer.h>
#else
struct Mix_Chunk;   // never made: a build without SDL has no device (AudioDeviceNone.cpp)
#endif

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/sound/Audio.h"
#include "sim/sound/RaceSound.h"
#include "common/FileOutput.h"
#include "sim/sound/Wav.h"

namespace zvsim {

enum class ClipState { kIdle, kPlaying, kEnded, kStopped };

struct AudioMedia;

// One clip of the offline render: its samples and the frames it occupies.
struct RenderVoice {
    std::shared_ptr<const std::vector<int16_t>> pcm;
    uint64_t startFrame;
    uint64_t endFrame;   // exclusive; cut short when the clip is stopped early
    uint64_t id;
};

struct AudioSystem::Impl {
    bool initialised = false;
    bool released = false;
    std::string appDir;
    Clock clock;
    bool device = false;
    bool verbose = false;
    int volume = 100;      // per cent
    bool muted = false;
    uint64_t nextId = 1;
    std::map<uint64_t, AudioMedia*> media;   // live media objects by id (ids keep end order stable)
    std::vector<PlayLogEntry> log;
    std::set<std::string> hidden;
    std::set<std::string> unplayable;  // sounds already said to be missing or unreadable
    std::set<std::string> requested;   // every name create-media was asked for

    // Sounds of ended clips that the device is still playing out (its buffer lags the
    // clock by a few milliseconds); freed by Pump once their channel is quiet.
    std::vector<std::pair<int, Mix_Chunk*>> lingering;

    // The race's own sound: one synth for the offline mix (loop thread) and one for the
    // device (its audio thread, targets handed over under the lock).
    bool raceSound = false;
    RaceSynth renderSynth;
    RaceSynth deviceSynth;
    std::mutex deviceSynthLock;
    int raceChannel = -1;
    Mix_Chunk* raceCarrier = nullptr;      // silence the device loops; the synth fills it
    std::vector<uint8_t> raceCarrierBytes;

    std::unique_ptr<OutputFile> render;   // null unless --audio-out
    std::string renderFailure;            // why the render file could not be completed
    bool renderStream = false;            // the render goes to a FIFO or device: no going back
    uint64_t framesWritten = 0;
    std::vector<RenderVoice> voices;

    uint32_t Now() const { return clock(); }
    void Play(AudioMedia* m);

    // Device (AudioDevice.cpp).
    void OpenDevice();
    void CloseDevice();
    void LoadOnDevice(AudioMedia* m);
    void PlayOnDevice(AudioMedia* m);
    void ReleaseOnDevice(AudioMedia* m);
    void FreeQuietChunks(bool all);
    void ApplyVolume();
    void PauseOnDevice(bool paused);
    void StartRaceOnDevice();
    void StopRaceOnDevice();

    // Offline mix (AudioMix.cpp).
    void AddVoice(AudioMedia* m);
    void Cut(AudioMedia* m);
    void Mix(uint64_t targetFrame);
};

struct AudioMedia {
    IMedia iface;
    uint32_t refs = 1;
    std::shared_ptr<AudioSystem::Impl> sys;
    uint64_t id = 0;
    std::string name;
    std::shared_ptr<WavClip> clip;
    std::shared_ptr<const std::vector<int16_t>> renderPcm;
    uint32_t lengthMs = 0;
    Mix_Chunk* chunk = nullptr;
    int channel = -1;
    ClipState state = ClipState::kIdle;
    uint32_t endMs = 0;
    PFNMEDIANOTIFY callback = nullptr;
    void* user = nullptr;
};

// Halts the device channel if it still plays this clip's sound.
void HaltChannel(AudioMedia* m);

// The render frame that holds uptime ms: ms * rate / 1000, by whole seconds and the
// rest, so that no 64-bit division runs every frame on a 32-bit simulator.
inline uint64_t MsToFrame(uint32_t ms) {
    constexpr uint32_t kRate = AudioSystem::kRenderRate;
    static_assert(uint64_t{kRate} * 1000 <= UINT32_MAX, "the rest fits 32 bits");
    return uint64_t{ms / 1000} * kRate + (ms % 1000) * kRate / 1000;
}

}  // namespace zvsim
