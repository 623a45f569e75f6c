// SPDX-License-Identifier: MIT
// The audio device: SDL_mixer plays the clips' sounds; the clock, not the device,
// decides when a clip ends, so nothing here reaches the module.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "sim/sound/AudioInternal.h"

namespace zvsim {
namespace {

// alsa-lib prints a screenful of its own errors when the machine has no sound card,
// before SDL can fall back; look for a sound server or a card first.
bool MayHaveAudioOutput() {
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        for (const char* socket : {"/pulse/native", "/pipewire-0"}) {
            if (access((std::string(runtime) + socket).c_str(), F_OK) == 0) return true;
        }
    }
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

// The race sound's channel plays silence round and round; this effect adds the synth to
// it on the audio thread, so the mixer's own volume, mute and pause apply to it too.
void AddRaceSound(int, void* stream, int bytes, void* user) {
    auto* sys = static_cast<AudioSystem::Impl*>(user);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0 || format != AUDIO_S16SYS) return;
    const size_t frames = static_cast<size_t>(bytes) / (2 * static_cast<size_t>(channels));
    std::vector<int32_t> mix(frames * static_cast<size_t>(channels), 0);
    {
        std::lock_guard<std::mutex> lock(sys->deviceSynthLock);
        sys->deviceSynth.Render(mix.data(), frames, frequency, channels);
    }
    int16_t* out = static_cast<int16_t*>(stream);
    for (size_t i = 0; i < mix.size(); ++i) {
        out[i] = static_cast<int16_t>(std::clamp(out[i] + mix[i], -32768, 32767));
    }
}

}  // namespace

void AudioSystem::Impl::StartRaceOnDevice() {
    if (!device || raceChannel >= 0) return;
    // A quarter second of silence in the device's format, looped on a channel of its own.
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0 || format != AUDIO_S16SYS) return;
    raceCarrierBytes.assign(static_cast<size_t>(frequency / 4) * 2 * static_cast<size_t>(channels), 0);
    raceCarrier = Mix_QuickLoad_RAW(raceCarrierBytes.data(), static_cast<Uint32>(raceCarrierBytes.size()));
    if (raceCarrier == nullptr) return;
    Mix_ReserveChannels(1);
    raceChannel = 0;
    Mix_RegisterEffect(raceChannel, &AddRaceSound, nullptr, this);
    if (Mix_PlayChannel(raceChannel, raceCarrier, -1) < 0) {
        Mix_UnregisterAllEffects(raceChannel);
        Mix_FreeChunk(raceCarrier);
        raceCarrier = nullptr;
        raceChannel = -1;
    }
}

void AudioSystem::Impl::StopRaceOnDevice() {
    if (raceChannel < 0) return;
    Mix_HaltChannel(raceChannel);
    Mix_UnregisterAllEffects(raceChannel);
    Mix_ReserveChannels(0);
    if (raceCarrier) Mix_FreeChunk(raceCarrier);
    raceCarrier = nullptr;
    raceChannel = -1;
}

void HaltChannel(AudioMedia* m) {
    if (m->channel >= 0 && m->chunk != nullptr && Mix_GetChunk(m->channel) == m->chunk) {
        Mix_HaltChannel(m->channel);
    }
    m->channel = -1;
}

void AudioSystem::Impl::OpenDevice() {
    // A machine without sound is no fault of the run: said only with --verbose.
    if (!MayHaveAudioOutput()) {
        if (verbose) std::fprintf(stderr, "zorvane: audio: no sound card or sound server; sounds play silently\n");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (verbose) {
            std::fprintf(stderr, "zorvane: audio: no audio (%s); sounds play silently\n",
                         SDL_GetError());
        }
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        if (verbose) {
            std::fprintf(stderr, "zorvane: audio: no audio device (%s); sounds play silently\n",
                         Mix_GetError());
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(16);
    device = true;
    ApplyVolume();
}

void AudioSystem::Impl::ApplyVolume() {
    if (device) Mix_MasterVolume(muted ? 0 : volume * MIX_MAX_VOLUME / 100);
}

void AudioSystem::Impl::PauseOnDevice(bool paused) {
    if (!device) return;
    if (paused) Mix_Pause(-1);
    else Mix_Resume(-1);
}

void AudioSystem::Impl::CloseDevice() {
    if (!device) return;
    StopRaceOnDevice();
    Mix_HaltChannel(-1);
    FreeQuietChunks(true);
    // Media still alive keep working, silently: their sounds go with the device.
    for (auto& entry : media) {
        if (entry.second->chunk != nullptr) {
            Mix_FreeChunk(entry.second->chunk);
            entry.second->chunk = nullptr;
        }
        entry.second->channel = -1;
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = false;
}

void AudioSystem::Impl::LoadOnDevice(AudioMedia* m) {
    if (!device) return;
    const WavClip& clip = *m->clip;
    SDL_RWops* stream =
        SDL_RWFromConstMem(clip.fileBytes.data(), static_cast<int>(clip.fileBytes.size()));
    m->chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
    if (m->chunk == nullptr) {
        std::fprintf(stderr, "zorvane: media: %s: the mixer refused it (%s); it plays "
                     "silently\n", m->name.c_str(), Mix_GetError());
    }
}

void AudioSystem::Impl::PlayOnDevice(AudioMedia* m) {
    if (!device || m->chunk == nullptr) return;
    m->channel = Mix_PlayChannel(-1, m->chunk, 0);
    if (m->channel < 0) {
        // Every channel busy: make room and try once more.
        Mix_AllocateChannels(Mix_AllocateChannels(-1) * 2);
        m->channel = Mix_PlayChannel(-1, m->chunk, 0);
    }
}

void AudioSystem::Impl::ReleaseOnDevice(AudioMedia* m) {
    if (m->state == ClipState::kEnded && m->chunk != nullptr && m->channel >= 0 &&
        Mix_Playing(m->channel) && Mix_GetChunk(m->channel) == m->chunk) {
        // Ended by the clock: let the device play out the last of it.
        lingering.push_back({m->channel, m->chunk});
    } else {
        HaltChannel(m);
        if (m->chunk != nullptr) {
            Mix_FreeChunk(m->chunk);
        }
    }
    m->chunk = nullptr;
}

void AudioSystem::Impl::FreeQuietChunks(bool all) {
    auto quiet = [all](const std::pair<int, Mix_Chunk*>& item) {
        if (!all && Mix_Playing(item.first) && Mix_GetChunk(item.first) == item.second) {
            return false;
        }
        Mix_FreeChunk(item.second);
        return true;
    };
    lingering.erase(std::remove_if(lingering.begin(), lingering.end(), quiet), lingering.end());
}

}  // namespace zvsim
