// SPDX-License-Identifier: MIT
// What the simulator can tell of the race from outside the module, by the platform's
// own traffic alone: the sounds the applet starts ("assets/go.wav" begins the racing,
// "assets/win.wav" or "assets/lose.wav" shows the result), the keys it is sent and the
// uptime of each frame. From these it knows when the race is over (select then races
// again) and follows the throttle by the game's rule (up opens it 0.6 a second, down
// closes it as fast, nothing else moves it), to show when it is held open with no key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

// The clips by which the game starts the racing and shows a race's result.
constexpr const char* kStartSound = "assets/go.wav";
constexpr const char* kResultSounds[] = {"assets/win.wav", "assets/lose.wav"};

class RaceWatch {
public:
    // A fresh applet: the title screen, throttle closed, no key held.
    void Reset();
    // A key event as delivered to the applet.
    void OnKey(uint16_t code, bool press);
    // After each frame timer expiry: the uptime it expired at (what the applet reads)
    // and the sounds started during it, by file name.
    void AfterFrame(uint32_t uptimeMs, const std::vector<std::string>& sounds);

    bool Racing() const { return racing_ && !finished_; }
    bool Finished() const { return finished_; }
    // Racing with the throttle open and up not held: the latch the player left on.
    bool ThrottleHeld() const { return Racing() && throttle_ > 0 && !up_; }
    // The throttle, 0 to 100 per cent (rounded down).
    int ThrottlePercent() const { return static_cast<int>(static_cast<int64_t>(throttle_) * 100 / 65536); }

private:
    bool racing_ = false;
    bool finished_ = false;
    bool up_ = false;
    bool down_ = false;
    int32_t throttle_ = 0;      // 16.16, 0 to 1.0, as the car keeps it
    uint32_t lastUptime_ = 0;   // the previous expiry, as the frame timer keeps it
};

}  // namespace zvsim
