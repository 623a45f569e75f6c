// SPDX-License-Identifier: MIT
// The desktop's handset backends: the media layer (SDL_mixer, or silent clips that still
// end on time) and the GL (Mesa or null), for the simulator, the autopilot, the tests and
// the benchmark. Handset::Init(config, error) builds the handset on these.
#pragma once

#include <string>

#include "sim/handset/Backends.h"
#include "sim/handset/Graphics.h"
#include "sim/sound/Audio.h"

namespace zvsim {

class AudioMedia : public MediaBackend {
public:
    // appDir: where the clips are; mute: no audio device (clips still end on time).
    AudioMedia(const std::string& appDir, bool mute) : appDir_(appDir), mute_(mute) {}

    void Open(std::function<uint64_t()> uptimeMs) override;
    IMediaUtil* CreateMediaUtil() override { return audio_.CreateMediaUtil(); }
    bool NextDueMs(uint64_t* dueMs) const override;
    void Pump() override { audio_.Pump(); }
    int LiveMedia() const override { return static_cast<int>(audio_.LiveMedia()); }
    void Release() override { audio_.Release(); }

    // The desktop's own: volume, mute, the recorded mix, the play log.
    AudioSystem& Audio() { return audio_; }

private:
    std::string appDir_;
    bool mute_;
    AudioSystem audio_;
};

class DesktopGraphics : public GraphicsBackend {
public:
    explicit DesktopGraphics(GlBackend kind) : kind_(kind) {}

    bool Open(DeviceScreen* screen, std::string* error) override;
    void Close() override;
    int LiveObjects() const override { return LiveGraphicsObjects(); }
    std::string Failure() const override { return GraphicsFailure(); }

private:
    GlBackend kind_;
    bool open_ = false;
};

}  // namespace zvsim
