// SPDX-License-Identifier: MIT
// A fresh applet taken from its title into the race as a player would take it, for the
// shells to share (the desktop window and the web page): select on the title, sent before
// every frame until the title is left (so a select the player lets go of meanwhile cannot
// undo it) and let go after. A retry also runs the fade from black in steps of just under
// the half second the game still takes as one frame, so the countdown's 3 comes some
// eight frames after the title; from the 3 on, every frame is an ordinary one. A replay of
// a recorded retry does the same, so it is the same race.
#pragma once

#include <cstdint>

#include "platform/RaceStatus.h"

namespace zvsim {

class RaceRetry {
public:
    // From the next frame on. fastFade: a retry; without it only the title's select is
    // sent (a press the player made while the fresh applet was not there yet).
    void Start(bool fastFade) {
        active_ = true;
        fast_ = fastFade;
        selectHeld_ = false;
    }
    void Cancel() { active_ = selectHeld_ = false; }
    bool Active() const { return active_; }

    // What the shell does just before a frame's timer callback, from the race as the
    // last frame left it: send the title's select, and let the clock jump skipMs ahead.
    // sinceLastMs: the uptime since the previous frame's expiry. A fast step brings it to
    // 499 ms; on a real clock to 497, so that a millisecond ticking between the shell's
    // look and the applet's cannot make the step a gap the applet drops.
    struct Before {
        bool pressSelect = false;
        uint32_t skipMs = 0;
    };
    Before BeforeFrame(RaceState state, int32_t raceClock, uint32_t sinceLastMs, bool realClock);
    // After the frame: true when the select sent is to be let go now.
    bool AfterFrame(RaceState state, int32_t raceClock);

private:
    bool active_ = false;
    bool fast_ = false;
    bool selectHeld_ = false;
};

}  // namespace zvsim
