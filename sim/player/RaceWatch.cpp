// SPDX-License-Identifier: MIT
// The race as seen from the platform side. The throttle follows the car's arithmetic:
// step dt = elapsed ms * 65536 / 1000 (frames of 500 ms or more are dropped), change
// = 0.6 * dt with the product rounded toward minus infinity, clamped to 0..1.0.
#include "sim/player/RaceWatch.h"

#include "platform/AEETypes.h"

namespace zvsim {
namespace {

constexpr int32_t kOne = 65536;
constexpr int32_t kThrottleRate = 39322;   // 0.6 a second

int32_t Mul(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

}  // namespace

void RaceWatch::Reset() { *this = RaceWatch(); }

void RaceWatch::OnKey(uint16_t code, bool press) {
    if (code == AVK_UP) up_ = press;
    if (code == AVK_DOWN) down_ = press;
}

void RaceWatch::AfterFrame(uint32_t uptimeMs, const std::vector<std::string>& sounds) {
    const int32_t elapsed = static_cast<int32_t>(uptimeMs - lastUptime_);
    lastUptime_ = uptimeMs;
    for (const std::string& sound : sounds) {
        // GO sounds in the first frame whose input already counted.
        if (sound == kStartSound) racing_ = true;
        for (const char* result : kResultSounds) {
            if (sound == result) finished_ = true;
        }
    }
    if (!racing_ || finished_ || elapsed < 0 || elapsed >= 500) return;
    const int32_t dt = static_cast<int32_t>(static_cast<int64_t>(elapsed) * 65536 / 1000);
    if (up_) {
        throttle_ += Mul(kThrottleRate, dt);
    } else if (down_) {
        throttle_ -= Mul(kThrottleRate, dt);
    }
    if (throttle_ > kOne) throttle_ = kOne;
    if (throttle_ < 0) throttle_ = 0;
}

}  // namespace zvsim
