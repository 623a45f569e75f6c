// SPDX-License-Identifier: MIT
// The autopilot's handset: the simulator's services and stepper around the linked-in
// module, headless on the virtual clock with the simulator's default screen.
#include "tools/autopilot/Harness.h"

#include "host/Applet.h"  // AEEMod_Load, the module linked in, and the applet record
#include "race/RaceScene.h"
#include "sim/app/Options.h"

namespace zvpilot {

bool Harness::Init(const std::string& appDir, const std::string& dataDir, std::string* error,
                   const std::string& trackFile) {
    const zvsim::Options defaults = zvsim::DefaultOptions();
    zvsim::HandsetConfig config;
    config.appDir = appDir;
    config.dataDir = dataDir;
    config.trackFile = trackFile;
    config.width = defaults.width;
    config.height = defaults.height;
    config.gl = zvsim::GlBackend::kNull;
    config.virtualClock = true;
    config.mute = true;
    if (!handset_.Init(config, error)) return false;
    if (!handset_.LoadModule(AEEMod_Load, error) || !handset_.CreateApplet(error)) {
        *error += " (is " + appDir + " a built app folder?)";
        return false;
    }
    // The applet record begins with its interface; its scene is the one RaceScene.
    scene_ = static_cast<RaceScene*>(reinterpret_cast<zv::Applet*>(handset_.Applet())->scene);
    if (!scene_) {
        *error = "the applet has no scene";
        return false;
    }
    handset_.SendEvent(EVT_APP_START);
    return true;
}

void Harness::Release() {
    if (handset_.Applet()) handset_.Stop();
    scene_ = nullptr;
    handset_.ReleaseApplet();
    handset_.Release();
}

bool Harness::RunFrame(const std::vector<zvsim::KeyEvent>& events) {
    stepper_.Schedule(events);
    return stepper_.RunFrame();
}

}  // namespace zvpilot
