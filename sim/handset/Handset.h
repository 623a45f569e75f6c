// SPDX-License-Identifier: MIT
// The simulated handset: the clock, the screen, the shell and every service behind it
// (helper table, GL and EGL, resource store, data folder, media), set up in one order
// and torn down in the reverse one. The simulator, the autopilot, the tests and the
// benchmark build their handset here, on the desktop's backends or on ones they bring
// (Backends.h), so a race runs on the same services wherever it is driven from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AEEModule.h"
#include "platform/RaceStatus.h"
#include "sim/files/ResourceStore.h"
#include "sim/handset/Backends.h"
#include "sim/handset/Clock.h"
#include "sim/handset/Device.h"
#include "sim/handset/Graphics.h"
#include "sim/handset/Shell.h"
#include "sim/sound/Audio.h"

namespace zvsim {

struct HandsetConfig {
    std::string appDir;       // the game's data: .bar files and sounds
    std::string dataDir;      // the records; must exist
    std::string trackFile;    // the chosen track's .bar, served as track1.bar; empty:
                              // the app folder's track1.bar
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t failAlloc = 0;   // 0: never; K: the K-th allocate fails
    bool virtualClock = true;
    bool paced = false;       // virtual, but waited for in real time
    // The desktop's backends (Init without backends of its own):
    GlBackend gl = GlBackend::kNull;
    bool mute = false;        // no audio device (clips still end on time)
    bool verbose = false;     // every clip started is printed
};

class Handset {
public:
    Handset() = default;
    ~Handset();
    Handset(const Handset&) = delete;
    Handset& operator=(const Handset&) = delete;

    // Clock, helper table, screen, graphics, resources, media and shell, in that order.
    // False with a one-line reason when the graphics cannot be opened. The media and
    // graphics backends outlive the handset.
    bool Init(const HandsetConfig& config, MediaBackend* media, GraphicsBackend* graphics,
              std::string* error);
    // The same on the desktop's backends (DesktopBackends.h), which the handset owns.
    bool Init(const HandsetConfig& config, std::string* error);

    // AEEMod_Load (the linked-in one or a dlsym'ed one), then CreateInstance of the
    // applet. False with a one-line reason ("AEEMod_Load failed with 2 ...").
    bool LoadModule(PFNAEEMODLOAD load, std::string* error);
    bool CreateApplet(std::string* error);
    IApplet* Applet() const { return applet_; }
    void SendEvent(AEEEvent event, uint16_t word = 0);
    // The applet's race status after the last frame (EVT_RACE_STATUS); false when there
    // is no applet or it did not answer.
    bool QueryStatus(RaceStatus* status);

    // The track the next applet races (its file served as track1.bar) and the folder
    // its file manager is rooted in. Between applets only.
    void SetTrack(const std::string& trackFile, const std::string& dataDir);

    // Stop event, then ReleaseApplet: the order the platform keeps.
    void Stop() { SendEvent(EVT_APP_STOP); }
    // Releases the applet and the module; no timer of theirs fires after. Safe twice;
    // LoadModule may follow for another round.
    void ReleaseApplet();
    // Finishes the media (the --audio-out file) and drops the graphics backend; after
    // ReleaseApplet. Safe twice.
    void Release();
    // Race again: the stop event, the applet and the module released (their timers with
    // them), then a fresh module and applet from the same entry point and its start
    // event, the media and every other service staying up. *leftovers gets what the old
    // one left behind (as Leftovers). False with a one-line reason when the fresh applet
    // cannot be created; there is no applet then.
    bool Relaunch(std::string* error, std::vector<std::string>* leftovers);

    // What the module still holds at exit, one line each ("3 resource blocks not
    // freed at exit"); empty after a clean run. After ReleaseApplet.
    std::vector<std::string> Leftovers(const std::string& when = "at exit") const;

    Clock& GetClock() { return clock_; }
    const Clock& GetClock() const { return clock_; }
    DeviceScreen& Screen() { return screen_; }
    SimShell& Shell() { return shell_; }
    // The resource store and the media layer exist (Init got that far).
    bool HasServices() const { return resources_ && mediaOpen_; }
    MediaBackend& Media() { return *media_; }
    // The desktop's media layer (Init on the desktop's backends only).
    AudioSystem& Audio() { return *audio_; }
    const AudioSystem& Audio() const { return *audio_; }
    ResourceStore& Resources() { return *resources_; }

private:
    HandsetConfig config_;
    Clock clock_;
    DeviceScreen screen_;
    SimShell shell_;
    std::unique_ptr<ResourceStore> resources_;
    MediaBackend* media_ = nullptr;
    GraphicsBackend* graphics_ = nullptr;
    bool mediaOpen_ = false;
    bool mediaReleased_ = false;
    bool graphicsUp_ = false;
    // The desktop's backends, when Init made them.
    std::unique_ptr<MediaBackend> ownMedia_;
    std::unique_ptr<GraphicsBackend> ownGraphics_;
    AudioSystem* audio_ = nullptr;
    IModule* module_ = nullptr;
    IApplet* applet_ = nullptr;
    PFNAEEMODLOAD load_ = nullptr;   // the entry point LoadModule was given
};

}  // namespace zvsim
