// SPDX-License-Identifier: MIT
// The page's media backend: IMediaUtil and IMedia over Web Audio. A clip is a WAV of the
// app folder ("assets/3.wav"), decoded by the browser before the game starts. Its end is
// a function of the handset's clock (start uptime + clip length), delivered once as
// (MM_CMD_PLAY, MM_STATUS_DONE) by Pump on the page's thread; releasing or stopping a
// clip cancels it. Until the player's first key or touch unlocks sound (browsers ask for
// a gesture), and when muted, clips play silently and end the same way; muting while a
// clip plays silences it at once (all sound passes one gain). The race's own loops play
// beside the clips, as each frame's race status asks (RaceSoundFor), through that gain.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/AEEMedia.h"
#include "sim/handset/Backends.h"
#include "sim/sound/RaceSoundRules.h"

namespace zvweb {

class WebAudio : public zvsim::MediaBackend {
public:
    void Open(std::function<uint64_t()> uptimeMs) override;
    IMediaUtil* CreateMediaUtil() override;
    bool NextDueMs(uint64_t* dueMs) const override;
    void Pump() override;
    int LiveMedia() const override { return static_cast<int>(media_.size()); }
    void Release() override;

    // Sound off or on; clips still end on time.
    void SetMuted(bool muted);
    // The loudness of all sound, 0 to 100 per cent (muted keeps it for unmuting).
    void SetVolume(int percent);
    // The race's loops from now on, as a frame's race status asks for them.
    void SetRaceSound(const zvsim::RaceSoundTargets& targets);
    // Paused: what plays holds where it is, until resumed.
    void SetPaused(bool paused);
    // The first gesture: sound may start from now on.
    static void Unlock();

    struct Clip;
    // Used by the media objects.
    int Play(Clip* clip);
    int Stop(Clip* clip);
    void Forget(Clip* clip);
    int Create(const char* name, IMedia** out);

private:
    std::function<uint64_t()> clock_;
    bool muted_ = false;
    int volume_ = 100;
    uint32_t nextId_ = 1;
    std::map<uint32_t, Clip*> media_;
};

}  // namespace zvweb
