// SPDX-License-Identifier: MIT
// What the player's shell keeps of the race between frames, from the applet's race
// status (platform/RaceStatus.h) and the keys it was sent: whether it is racing or over
// (select then races again), and whether the throttle is held open with no key, to show
// the latch the player left on. The game's own figures come from the status; nothing
// here re-computes them.
#pragma once

#include <cstdint>

#include "platform/RaceStatus.h"

namespace zvsim {

class RaceWatch {
public:
    // A fresh applet: the title screen, throttle closed, no key held.
    void Reset();
    // A key event as delivered to the applet.
    void OnKey(uint16_t code, bool press);
    // After each frame, the status the applet gave.
    void AfterFrame(const RaceStatus& status);

    bool Racing() const { return state_ == RaceState::kRacing; }
    bool Finished() const { return state_ == RaceState::kFinished; }
    // Racing with the throttle open and up not held: the latch the player left on.
    bool ThrottleHeld() const { return Racing() && throttle_ > 0 && !up_; }
    // The throttle, 0 to 100 per cent (rounded down).
    int ThrottlePercent() const { return static_cast<int>(static_cast<int64_t>(throttle_) * 100 / 65536); }

private:
    RaceState state_ = RaceState::kTitle;
    bool up_ = false;
    int32_t throttle_ = 0;      // 16.16, 0 to 1.0, as the car keeps it
};

}  // namespace zvsim
