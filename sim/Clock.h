// The simulator's uptime. Real: milliseconds of the steady clock since Init. Virtual:
// it moves only when the loop advances it to the next due time, so a headless run is
// the same on every machine and nothing ever sleeps. Kept 64-bit inside; the platform's
// uptime is its low 32 bits, which wrap as a handset's do.
#pragma once

#include <chrono>
#include <cstdint>

namespace zvsim {

class Clock {
public:
    void Init(bool isVirtual) {
        virtual_ = isVirtual;
        virtualMs_ = 0;
        start_ = std::chrono::steady_clock::now();
    }
    bool IsVirtual() const { return virtual_; }
    uint64_t Now() const {
        if (virtual_) return virtualMs_;
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start_).count());
    }
    uint32_t UptimeMs() const { return static_cast<uint32_t>(Now()); }
    // Virtual clock only: moves forward to ms (never backward).
    void AdvanceTo(uint64_t ms) {
        if (virtual_ && ms > virtualMs_) virtualMs_ = ms;
    }

private:
    bool virtual_ = true;
    uint64_t virtualMs_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zvsim
