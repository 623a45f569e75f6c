// The applet run the autopilot drives: the module linked in, created through AEEMod_Load
// on the simulator's own services (shell, resource store, data folder, muted media, null
// GL) and stepped on the virtual clock exactly as a headless simulator run steps it: the
// timer's first expiry at 33 ms, one frame per expiry, frames counted from 1, and the key
// events of frame F delivered just before the F-th expiry. Anything that changes this
// loop must change sim/Simulator.cpp with it, or a demo stops replaying its own race.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AEEModule.h"
#include "sim/Clock.h"
#include "sim/Device.h"
#include "sim/KeyScript.h"
#include "sim/Shell.h"

class RaceScene;

namespace zvsim {
class AudioSystem;
class ResourceStore;
}  // namespace zvsim

namespace zvpilot {

class Harness {
public:
    Harness();
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Creates the applet and sends the start event. False with a one-line reason.
    bool Init(const std::string& appDir, const std::string& dataDir, std::string* error);
    // Stops and releases the applet and every service. Safe twice.
    void Release();

    // Waits (virtually) for the next frame timer, delivers events (all of this frame)
    // and runs the frame. False when the applet has no timer running.
    bool RunFrame(const std::vector<zvsim::KeyEvent>& events);

    // Frames run so far; the next RunFrame runs frame Frames() + 1.
    uint32_t Frames() const { return frame_; }
    uint64_t UptimeMs() const { return clock_.Now(); }
    // The race scene inside the applet; valid between Init and Release.
    RaceScene* Scene() const { return scene_; }

private:
    void Deliver(const zvsim::KeyEvent& event);

    zvsim::Clock clock_;
    zvsim::DeviceScreen screen_;
    zvsim::SimShell shell_;
    std::unique_ptr<zvsim::ResourceStore> resources_;
    std::unique_ptr<zvsim::AudioSystem> audio_;
    std::string dataDir_;
    bool graphicsUp_ = false;
    IModule* module_ = nullptr;
    IApplet* applet_ = nullptr;
    RaceScene* scene_ = nullptr;
    uint32_t frame_ = 0;
};

}  // namespace zvpilot
