// A simulator run: the handset set up from the options, the module loaded from its
// file, the stepping loop driven on the real, paced or virtual clock with the window's
// input, and at the end the applet released and what it left behind reported.
#include "sim/Simulator.h"

#include <dlfcn.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/AEEModule.h"
#include "sim/FileBytes.h"
#include "sim/FileSystem.h"
#include "sim/Handset.h"
#include "sim/Helpers.h"
#include "sim/KeyScript.h"
#include "sim/Png.h"
#include "sim/RunFiles.h"
#include "sim/Stepper.h"
#include "sim/VideoPipe.h"
#include "sim/Window.h"

namespace zvsim {
namespace {

volatile sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

// The game asks for one of these when a race is over.
const char* const kResultSounds[] = {"assets/win.wav", "assets/lose.wav"};

void Error(const std::string& text) { std::fprintf(stderr, "zorvane: %s\n", text.c_str()); }

bool HaveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

class Run : public InputSink {
public:
    explicit Run(const Options& options) : opt_(options), stepper_(&handset_) {}
    int Main(const std::string& programDir);

    void OnKey(uint16_t code, bool press) override {
        stepper_.Deliver(KeyEvent{stepper_.Frames() + 1, press, code});
    }
    void OnQuit() override { quit_ = true; }
    void OnTogglePause() override {
        paused_ = !paused_;
        UpdateTitle();
    }
    void OnScreenshot() override;

private:
    bool Setup(const std::string& programDir, int* exitCode);
    bool LoadModule(std::string* error);
    void Loop();
    bool Wait(uint64_t dueMs);
    bool WaitInRealTime(uint64_t dueMs);
    void UpdateFrameRate();
    void Shutdown();
    void AfterFrame();
    void Shot(const std::string& file);
    void UpdateTitle();
    bool RaceFinished() const;

    const Options& opt_;
    std::string modulePath_, appDir_, dataDir_;
    std::string keysFile_;      // the script played (the demo's, with --demo)
    uint32_t endFrame_ = 0;     // 0: no end but --frames or quitting
    bool scriptEnded_ = false;  // the run stopped at the script's end frame
    KeyRecorder record_;
    FrameLog frameLog_;
    VideoPipe video_;

    Handset handset_;
    Stepper stepper_;
    std::unique_ptr<WindowPresenter> window_;
    void* library_ = nullptr;

    bool quit_ = false;
    bool paused_ = false;
    bool failed_ = false;       // a screenshot or the video could not be written
    std::string notSaved_;      // the last file the game could not save, and why
    uint64_t fpsStartMs_ = 0;
    uint64_t fpsSwaps_ = 0;
    double fps_ = 0;
};

void Run::Shot(const std::string& file) {
    std::string error;
    const DeviceScreen& screen = handset_.Screen();
    if (!WritePng(file, screen.Pixels().data(), screen.Width(), screen.Height(), &error)) {
        Error(error);
        failed_ = true;
    }
}

void Run::OnScreenshot() {
    std::string error;
    const std::string folder = dataDir_ + "/screenshots";
    if (!MakeDirs(folder, &error)) {
        Error(error);
        return;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string file = folder + "/zorvane-" + stamp + "-" +
                             std::to_string(stepper_.Frames()) + ".png";
    const DeviceScreen& screen = handset_.Screen();
    if (WritePng(file, screen.Pixels().data(), screen.Width(), screen.Height(), &error)) {
        Error("screenshot saved to " + file);
    } else {
        Error(error);
    }
}

void Run::UpdateTitle() {
    if (!window_) return;
    char title[64];
    std::snprintf(title, sizeof title, "Zorvane - %.1f fps%s", fps_, paused_ ? " - paused" : "");
    window_->SetTitle(notSaved_.empty() ? title : std::string(title) + " - NOT SAVED: " + notSaved_);
}

bool Run::Setup(const std::string& programDir, int* exitCode) {
    std::string error;
    *exitCode = kExitUsage;
    modulePath_ = opt_.modulePath.empty() ? programDir + "/libzorvane.so" : opt_.modulePath;
    appDir_ = opt_.appDir.empty() ? programDir + "/app" : opt_.appDir;
    dataDir_ = opt_.dataDir.empty() ? DefaultDataDir() : opt_.dataDir;
    // The demo's race never replaces the player's record: without --data-dir it keeps
    // its own record in a folder of its own inside the player's.
    if (opt_.demo && opt_.dataDir.empty()) dataDir_ += "/demo";

    keysFile_ = opt_.keysFile;
    if (opt_.demo) keysFile_ = appDir_ + "/demo.keys";
    const std::string& keysFile = keysFile_;
    if (!keysFile.empty()) {
        std::vector<uint8_t> data;
        if (!ReadInputFile(keysFile, InputKind::kKeyScript, &data, &error)) {
            Error(keysFile + ": " + error);
            return false;
        }
        KeyScript script;
        KeyScriptError fault;
        if (!ParseKeyScript(reinterpret_cast<const char*>(data.data()), data.size(), &script,
                            &fault)) {
            Error(keysFile + ":" + std::to_string(fault.line) + ": " + fault.reason);
            return false;
        }
        stepper_.Schedule(script.events);
        endFrame_ = script.endFrame;
        // A demo without an end marker ends 5 s after its last key event.
        if (opt_.demo && endFrame_ == 0) {
            endFrame_ = (script.events.empty() ? 0 : script.events.back().frame) +
                        kDemoTailFrames;
        }
    }
    if (!MakeDirs(dataDir_, &error)) {
        Error(error);
        return false;
    }
    if (!opt_.recordKeysFile.empty()) {
        if (!record_.Open(opt_.recordKeysFile, &error)) {
            Error(error);
            return false;
        }
        stepper_.OnKey([this](const KeyEvent& event) { record_.Write(event); });
    }
    if (!opt_.frameLogFile.empty()) {
        if (!frameLog_.Open(opt_.frameLogFile, &error)) {
            Error(error);
            return false;
        }
        stepper_.OnFrame([this](uint32_t frame, bool done) {
            if (done) frameLog_.FrameEnd(frame);
            else frameLog_.FrameStart();
        });
    }

    *exitCode = kExitFailed;
    // A demo where there is no display plays headless.
    const bool headless = opt_.headless || (opt_.demo && !HaveDisplay());
    // Replays and recordings in a window keep the virtual clock's exact 33 ms steps,
    // paced to real time, so that a recorded race replays as it was driven.
    const bool scripted = !keysFile.empty() || !opt_.recordKeysFile.empty();
    HandsetConfig config;
    config.appDir = appDir_;
    config.dataDir = dataDir_;
    config.width = opt_.width;
    config.height = opt_.height;
    config.gl = opt_.gl;
    config.failAlloc = opt_.failAlloc;
    config.virtualClock = headless && !opt_.realtime;
    config.paced = !headless && scripted && !opt_.realtime;
    // On the unpaced virtual clock sounds would not keep time with anything a person
    // hears, so they are only mixed (and still end on time), never sent to a device.
    config.mute = opt_.mute || (config.virtualClock && !config.paced);
    config.verbose = opt_.verbose;
    if (!handset_.Init(config, &error)) {
        Error(error);
        return false;
    }
    if (!opt_.audioOutFile.empty() && !handset_.Audio().RenderTo(opt_.audioOutFile)) {
        Error(opt_.audioOutFile + ": cannot create: " + std::strerror(errno));
        *exitCode = kExitUsage;
        return false;
    }
    // A record that cannot be saved is said in the window too, and in the exit status.
    SetSaveFailureHandler([this](const SaveFailure& failure) {
        notSaved_ = failure.name + ": " + failure.reason;
        UpdateTitle();
    });

    if (!headless) {
        window_.reset(new WindowPresenter());
        if (!window_->Init(opt_.width, opt_.height, opt_.scale, &error)) {
            Error(error + " (--headless runs without one)");
            window_.reset();
            return false;
        }
    }
    if (!opt_.videoFile.empty() &&
        !video_.Open(opt_.videoFile, opt_.width, opt_.height, opt_.scale, &error)) {
        Error(error);
        return false;
    }
    handset_.Screen().SetSwapHandler([this] {
        ++fpsSwaps_;
        if (window_) window_->Present(handset_.Screen());
        if (video_.IsOpen()) video_.Write(handset_.Screen().Pixels());
    });

    if (!LoadModule(&error)) {
        Error(modulePath_ + ": " + error);
        return false;
    }
    frameLog_.Created();
    *exitCode = kExitOk;
    return true;
}

bool Run::LoadModule(std::string* error) {
    library_ = dlopen(modulePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        *error = std::string("cannot load the module: ") + dlerror();
        return false;
    }
    auto load = reinterpret_cast<PFNAEEMODLOAD>(dlsym(library_, "AEEMod_Load"));
    if (!load) {
        *error = "the module has no AEEMod_Load";
        return false;
    }
    return handset_.LoadModule(load, error) && handset_.CreateApplet(error);
}

void Run::AfterFrame() {
    const uint32_t frame = stepper_.Frames();
    for (const ScreenshotRequest& shot : opt_.screenshots) {
        if (!shot.last && shot.frame == frame) Shot(shot.file);
    }
    if (opt_.frameLimitSet && frame >= opt_.frames) quit_ = true;
    if (endFrame_ != 0 && frame >= endFrame_) {
        quit_ = true;
        scriptEnded_ = true;
    }
}

bool Run::RaceFinished() const {
    for (const char* sound : kResultSounds) {
        if (handset_.Audio().WasRequested(sound)) return true;
    }
    return false;
}

// Paced clock: waits, with the window live, until the real clock reaches dueMs. False
// while paused (the held time is given back to the clock) or when the run should stop.
bool Run::WaitInRealTime(uint64_t dueMs) {
    Clock& clock = handset_.GetClock();
    if (paused_) {
        const uint64_t before = clock.RealMs();
        window_->Pump(50, this);
        clock.Hold(clock.RealMs() - before);
        return false;
    }
    for (uint64_t wait = clock.RealWaitFor(dueMs); wait > 0 && !quit_ && !paused_;
         wait = clock.RealWaitFor(dueMs)) {
        window_->Pump(static_cast<int>(std::min<uint64_t>(wait, 50)), this);
        UpdateFrameRate();
    }
    return !quit_ && !paused_ && !g_interrupted;
}

void Run::UpdateFrameRate() {
    const uint64_t now = handset_.GetClock().RealMs();
    if (!window_ || now - fpsStartMs_ < 1000) return;
    fps_ = static_cast<double>(fpsSwaps_) * 1000.0 / static_cast<double>(now - fpsStartMs_);
    fpsStartMs_ = now;
    fpsSwaps_ = 0;
    UpdateTitle();
}

// Brings the clock to dueMs the way this run keeps time. False when the pass should be
// skipped (paused, or quitting).
bool Run::Wait(uint64_t dueMs) {
    Clock& clock = handset_.GetClock();
    if (clock.IsPaced()) return WaitInRealTime(dueMs);
    if (clock.IsVirtual()) return true;   // the stepper jumps there
    const uint64_t now = clock.Now();
    // Wake at least every 50 ms to notice a signal, and for the frame-rate title.
    const uint64_t wait = dueMs > now ? std::min<uint64_t>(dueMs - now, 50) : 0;
    if (window_) window_->Pump(static_cast<int>(wait), this);
    else if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (window_ && clock.Now() - fpsStartMs_ >= 1000) {
        fps_ = static_cast<double>(fpsSwaps_) * 1000.0 /
               static_cast<double>(clock.Now() - fpsStartMs_);
        fpsStartMs_ = clock.RealMs();
        fpsSwaps_ = 0;
        UpdateTitle();
    }
    return !quit_;
}

void Run::Loop() {
    handset_.SendEvent(EVT_APP_START);
    if (opt_.frameLimitSet && opt_.frames == 0) quit_ = true;
    fpsStartMs_ = handset_.GetClock().RealMs();
    const Stepper::Wait wait = [this](uint64_t dueMs) { return Wait(dueMs); };
    while (!quit_ && !g_interrupted) {
        const StepResult step = stepper_.Step(paused_, wait);
        if (step == StepResult::kNothingDue) {
            Error("the applet has no timer running any more; the run ends at frame " +
                  std::to_string(stepper_.Frames()));
            break;
        }
        if (step == StepResult::kFrame) AfterFrame();
    }
}

void Run::Shutdown() {
    if (handset_.Applet()) {
        handset_.Stop();
        for (const ScreenshotRequest& shot : opt_.screenshots) {
            if (shot.last) Shot(shot.file);
        }
    }
    handset_.ReleaseApplet();
    SetSaveFailureHandler(nullptr);
    if (library_) {
        for (const std::string& line : handset_.Leftovers()) Error(modulePath_ + ": " + line);
        if (opt_.verbose) {
            const HeapStats heap = GetHeapStats();
            std::fprintf(stderr,
                         "zorvane: %u frames, %llu swaps, uptime %llu ms\n"
                         "zorvane: heap: %llu allocations (%llu failed), peak %zu bytes in %zu "
                         "blocks, %zu live at the end\n",
                         stepper_.Frames(),
                         static_cast<unsigned long long>(handset_.Screen().Swaps()),
                         static_cast<unsigned long long>(handset_.GetClock().Now()),
                         static_cast<unsigned long long>(heap.allocations),
                         static_cast<unsigned long long>(heap.failures), heap.peakBytes,
                         heap.peakBlocks, heap.liveBlocks);
        }
        dlclose(library_);
        library_ = nullptr;
    }
    handset_.Release();
    if (window_) window_->Release();
    window_.reset();
    std::string error;
    if (!video_.Close(&error)) {
        Error(error);
        failed_ = true;
    }
    if (!frameLog_.Close(&error)) {
        Error(error);
        failed_ = true;
    }
    if (!record_.Close(stepper_.Frames(), &error)) {
        Error(error);
        failed_ = true;
    }
}

int Run::Main(const std::string& programDir) {
    int exitCode = kExitOk;
    const bool ready = Setup(programDir, &exitCode);
    if (ready) Loop();
    // The demo is a whole race: played to its end without one, it is out of step with the
    // game (a change to the car or the track), which must not pass for success.
    const bool unfinished = ready && opt_.demo && scriptEnded_ && !RaceFinished();
    Shutdown();
    if (unfinished) {
        Error(keysFile_ + ": the demo race did not finish by frame " +
              std::to_string(stepper_.Frames()) +
              "; the demo no longer fits the game (write it again with scripts/rerecord)");
        failed_ = true;
    }
    if (!ready) return exitCode;
    for (const ScreenshotRequest& shot : opt_.screenshots) {
        if (!shot.last && shot.frame > stepper_.Frames()) {
            Error("--screenshot " + std::to_string(shot.frame) + ":" + shot.file +
                  ": the run ended after " + std::to_string(stepper_.Frames()) + " frames");
            failed_ = true;
        }
    }
    if (failed_) return kExitFailed;
    return notSaved_.empty() ? kExitOk : kExitNotSaved;
}

}  // namespace

int RunSimulator(const Options& options, const std::string& programDir) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe to ffmpeg must come back as a write error, not end the run, and so
    // must a write past the file size limit (a full disk, for the record).
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    Run run(options);
    return run.Main(programDir);
}

}  // namespace zvsim
