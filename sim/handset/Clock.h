// SPDX-License-Identifier: MIT
// The simulator's uptime. Real: milliseconds of the steady clock since Init. Virtual:
// it moves only when the loop advances it to the next due time, so a headless run is
// the same on every machine and nothing ever sleeps. Paced: virtual, but the loop waits
// until the real clock reaches each due time, so a replay in a window is the same race
// as headless and runs at the speed a person watches. Kept 64-bit inside; the platform's
// uptime is its low 32 bits, which wrap as a handset's do.
#pragma once

#include <chrono>
#include <cstdint>

namespace zvsim {

class Clock {
public:
    void Init(bool isVirtual, bool paced = false) {
        virtual_ = isVirtual || paced;
        paced_ = paced;
        virtualMs_ = 0;
        start_ = std::chrono::steady_clock::now();
    }
    bool IsVirtual() const { return virtual_; }
    bool IsPaced() const { return paced_; }
    // Paced clock: real milliseconds still to wait until uptime ms is due (0 when late).
    uint64_t RealWaitFor(uint64_t ms) const {
        const uint64_t real = RealMs();
        return ms > real ? ms - real : 0;
    }
    // Real time that passed while the run was held (paused) does not count: the real
    // clock's uptime stands still over it, and a paced replay goes on where it stopped.
    void Hold(uint64_t realMs) { start_ += std::chrono::milliseconds(realMs); }
    uint64_t Now() const { return virtual_ ? virtualMs_ : RealMs(); }
    uint64_t RealMs() const {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start_).count());
    }
    uint32_t UptimeMs() const { return static_cast<uint32_t>(Now()); }
    // Now, rounded up to the next whole millisecond on the real clock, so that a timer
    // of n ms never expires sooner than n ms after it was set.
    uint64_t NowRoundedUp() const {
        if (virtual_) return virtualMs_;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start_).count();
        return static_cast<uint64_t>((us + 999) / 1000);
    }
    // Time that passes at once, on every clock: the uptime jumps ms ahead (a paced clock's
    // real side with it, so nothing waits for the skipped time).
    void Skip(uint64_t ms) {
        virtualMs_ += ms;
        start_ -= std::chrono::milliseconds(ms);
    }
    // Virtual clock only: moves forward to ms (never backward).
    void AdvanceTo(uint64_t ms) {
        if (virtual_ && ms > virtualMs_) virtualMs_ = ms;
    }

private:
    bool virtual_ = true;
    bool paced_ = false;
    uint64_t virtualMs_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zvsim
