// SPDX-License-Identifier: MIT
// The page's media layer: IMediaUtil and IMedia over Web Audio. A clip is a WAV of the app
// folder ("assets/3.wav"), decoded by the browser before the game starts. Its end is a
// function of the host's clock (start uptime + clip length), delivered once as
// (MM_CMD_PLAY, MM_STATUS_DONE) by Pump on the page's thread; releasing or stopping a
// clip cancels it. Until the player's first key or touch unlocks sound (browsers ask for
// a gesture), and when muted, clips play silently and end the same way; muting while a
// clip plays silences it at once (all sound passes one gain).
// Wiring: Init before the module loads; the shell's create-instance of AEECLSID_MEDIAUTIL
// -> CreateMediaUtil; the loop calls Pump after each timer or event; Unlock on a gesture.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/AEEMedia.h"

namespace zvweb {

class WebAudio {
public:
    using Clock = std::function<uint64_t()>;

    void Init(Clock clock, bool muted);
    // A new media utility with one reference.
    IMediaUtil* CreateMediaUtil();
    // Delivers the end of every clip due by now.
    void Pump();
    // The earliest end still due, if any clip plays.
    bool NextDueMs(uint64_t* dueMs) const;
    // Sound off or on; clips still end on time.
    void SetMuted(bool muted);
    // Paused: what plays holds where it is, until resumed.
    void SetPaused(bool paused);
    // The first gesture: sound may start from now on.
    static void Unlock();
    int LiveMedia() const { return static_cast<int>(media_.size()); }

    struct Clip;
    // Used by the media objects.
    int Play(Clip* clip);
    int Stop(Clip* clip);
    void Forget(Clip* clip);
    int Create(const char* name, IMedia** out);

private:
    Clock clock_;
    bool muted_ = false;
    uint32_t nextId_ = 1;
    std::map<uint32_t, Clip*> media_;
};

}  // namespace zvweb
