// SPDX-License-Identifier: MIT
// The race sound's rules.
#include "sim/sound/RaceSoundRules.h"

#include <algorithm>

namespace zvsim {
namespace {

constexpr int32_t kOne = kRaceSoundOne;
// Idle at about 1000 rpm, and no faster than the loop at 2.2 times its own speed.
constexpr int32_t kSlowestRate = 19661;    // 0.30
constexpr int32_t kFastestRate = 144179;   // 2.2
constexpr int32_t kSquealFrom = 20 * 65536;   // m/s: steering below this is no squeal
constexpr int32_t kSquealFull = 40 * 65536;   // m/s: and at this, all of it

}  // namespace

RaceSoundTargets RaceSoundFor(const RaceStatus& status) {
    RaceSoundTargets t;
    if (status.state != RaceState::kRacing) return t;
    const int64_t rate = int64_t{status.rpm} / kEngineLoopRpm;
    t.engineRate = static_cast<int32_t>(std::clamp<int64_t>(rate, kSlowestRate, kFastestRate));
    // Louder with the throttle: 0.30 closed, 0.60 wide open.
    const int64_t throttle = std::clamp<int64_t>(status.throttle, 0, 65536);
    t.engineGain = static_cast<int32_t>(kOne * 3 / 10 + throttle * (kOne * 3 / 10) / 65536);
    if (status.steering != 0 && status.speed > kSquealFrom) {
        const int64_t over = std::min<int64_t>(status.speed - kSquealFrom, kSquealFull - kSquealFrom);
        t.tyresGain = static_cast<int32_t>(over * (kOne * 35 / 100) / (kSquealFull - kSquealFrom));
    }
    if (status.wallContact) t.scrapeGain = kOne / 2;
    return t;
}

}  // namespace zvsim
