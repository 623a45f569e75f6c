// SPDX-License-Identifier: MIT
#include "sim/player/RaceRetry.h"

namespace zvsim {
namespace {

// Takes a fresh race from the title into the countdown through two calls around each frame:
// BeforeFrame says what to press and skip, AfterFrame when to let go, and ends the retry. Both do
// nothing while inactive.
constexpr uint32_t kFastStepMs = 499;
constexpr uint32_t kRealClockSlackMs = 2;
constexpr int32_t kFastUntil = -229376;   // -3.5 s: the next fast step lands before -3.0

}  // namespace

RaceRetry::Before RaceRetry::BeforeFrame(RaceState state, int32_t raceClock, uint32_t sinceLastMs,
                                         bool realClock) {
    Before before;
    if (!active_) return before;
    if (state == RaceState::kTitle) {
        before.pressSelect = true;
        selectHeld_ = true;
    } else if (fast_ && state == RaceState::kCountdown && raceClock <= kFastUntil) {
        const uint32_t step = kFastStepMs - (realClock ? kRealClockSlackMs : 0);
        // On a real clock, 33 ms already gone leaves 497 - 33 = 464 to skip.
        before.skipMs = sinceLastMs < step ? step - sinceLastMs : 0;
    }
    return before;
}

bool RaceRetry::AfterFrame(RaceState state, int32_t raceClock) {
    if (!active_) return false;
    const bool release = state != RaceState::kTitle && selectHeld_;
    if (release) selectHeld_ = false;
    // Without the fast fade, leaving the title is enough to end it.
    if (state >= RaceState::kRacing || (state != RaceState::kTitle && !fast_) ||
        (state == RaceState::kCountdown && raceClock > kFastUntil)) {
        active_ = false;
    }
    return release;
}

}  // namespace zvsim
