// SPDX-License-Identifier: MIT
// The desktop's backends, and the handset built on them.
#include "sim/handset/DesktopBackends.h"

#include "sim/handset/Handset.h"

namespace zvsim {

// Ties the handset's backend interfaces to the audio system and the graphics functions, narrowing
// the uptime to 32 bits for audio. Close releases the graphics only after a successful Open, so a
// second Close does nothing.
void AudioMedia::Open(std::function<uint64_t()> uptimeMs) {
    audio_.Init(appDir_, [uptimeMs] { return static_cast<uint32_t>(uptimeMs()); }, mute_);
}

bool AudioMedia::NextDueMs(uint64_t* dueMs) const {
    uint32_t due = 0;
    if (!audio_.NextDueMs(&due)) return false;
    *dueMs = due;
    return true;
}

bool DesktopGraphics::Open(DeviceScreen* screen, std::string* error) {
    open_ = InitGraphics(kind_, screen, error);
    return open_;
}

void DesktopGraphics::Close() {
    if (open_) ReleaseGraphics();
    open_ = false;
}

bool Handset::Init(const HandsetConfig& config, std::string* error) {
    // The handset keeps both backends in its own members, because the other Init receives bare
    // pointers.
    auto media = std::make_unique<AudioMedia>(config.appDir, config.mute);
    media->Audio().SetVerbose(config.verbose);
    audio_ = &media->Audio();
    ownMedia_ = std::move(media);
    ownGraphics_ = std::make_unique<DesktopGraphics>(config.gl);
    return Init(config, ownMedia_.get(), ownGraphics_.get(), error);
}

}  // namespace zvsim
