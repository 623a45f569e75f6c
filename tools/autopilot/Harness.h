// SPDX-License-Identifier: MIT
// The applet run the autopilot drives: the module linked in, created through AEEMod_Load
// on the simulator's own handset (sim/handset/Handset.h: shell, resource store, data folder,
// muted media, null GL) and stepped by the simulator's own stepper (sim/handset/Stepper.h) on
// the virtual clock, so its race is the race a headless replay of its key script runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/handset/Handset.h"
#include "sim/handset/KeyScript.h"
#include "sim/handset/Stepper.h"

class RaceScene;

namespace zvpilot {

class Harness {
public:
    Harness() : stepper_(&handset_) {}
    ~Harness() { Release(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Creates the applet and sends the start event. False with a one-line reason.
    // trackFile: the track's .bar served as track1.bar (empty: the app folder's).
    bool Init(const std::string& appDir, const std::string& dataDir, std::string* error,
              const std::string& trackFile = std::string());
    // Stops and releases the applet and every service. Safe twice.
    void Release();

    // Waits (virtually) for the next frame timer, delivers events (all of this frame)
    // and runs the frame. False when the applet has no timer running.
    bool RunFrame(const std::vector<zvsim::KeyEvent>& events);

    // Frames run so far; the next RunFrame runs frame Frames() + 1.
    uint32_t Frames() const { return stepper_.Frames(); }
    uint64_t UptimeMs() const { return handset_.GetClock().Now(); }
    // The race scene inside the applet; valid between Init and Release.
    RaceScene* Scene() const { return scene_; }

private:
    zvsim::Handset handset_;
    zvsim::Stepper stepper_;
    RaceScene* scene_ = nullptr;
};

}  // namespace zvpilot
