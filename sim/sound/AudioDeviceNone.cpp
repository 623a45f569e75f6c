// SPDX-License-Identifier: MIT
// The audio device of a simulator built without SDL (ZV_WITH_SDL=0, headless only): there
// is none. Every clip plays silently; the clock still ends it on time.
#include <cstdio>

#include "sim/sound/AudioInternal.h"

namespace zvsim {

void HaltChannel(AudioMedia* m) { m->channel = -1; }

void AudioSystem::Impl::OpenDevice() {
    if (verbose) {
        std::fprintf(stderr, "zorvane: audio: this zorvane is built without SDL; sounds play silently\n");
    }
}

void AudioSystem::Impl::CloseDevice() {}
void AudioSystem::Impl::LoadOnDevice(AudioMedia*) {}
void AudioSystem::Impl::PlayOnDevice(AudioMedia*) {}
void AudioSystem::Impl::ReleaseOnDevice(AudioMedia* m) { m->chunk = nullptr; }
void AudioSystem::Impl::FreeQuietChunks(bool) {}
void AudioSystem::Impl::ApplyVolume() {}
void AudioSystem::Impl::PauseOnDevice(bool) {}
void AudioSystem::Impl::StartRaceOnDevice() {}
void AudioSystem::Impl::StopRaceOnDevice() {}

}  // namespace zvsim
