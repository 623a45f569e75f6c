// The run loop. Everything the module sees happens on this thread, one call at a time:
// key events between frames, then the due timer, then media notifications.
#include "sim/Simulator.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/AEEModule.h"
#include "sim/Clock.h"
#include "sim/Device.h"
#include "sim/Graphics.h"
#include "sim/Helpers.h"
#include "sim/KeyScript.h"
#include "sim/Png.h"
#include "sim/Shell.h"
#include "sim/Window.h"

#ifdef ZV_SIM_SERVICES
#include "sim/Audio.h"
#include "sim/FileSystem.h"
#include "sim/ResourceStore.h"
#endif

extern char** environ;

namespace zvsim {
namespace {

volatile sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

// "5 s after the race finishes": the frames of 5 s at the 33 ms frame timer.
constexpr uint32_t kDemoTailFrames = 152;  // 5000 / 33, rounded up

void Error(const std::string& text) { std::fprintf(stderr, "zorvane: %s\n", text.c_str()); }

// Microseconds of the steady clock (CLOCK_MONOTONIC), comparable with other programs'
// readings of it, so a frame log can be laid against the moment a run was launched.
long long WallMicros() {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

bool MakeDirs(const std::string& path, std::string* error) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += part + "/";
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = path + ": cannot create the folder: " + std::strerror(errno);
            return false;
        }
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = path + ": not a folder";
        return false;
    }
    return true;
}

std::string DefaultDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/zorvane";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/zorvane";
    return "zorvane-data";
}

bool ReadFile(const std::string& path, std::string* data, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *data = text.str();
    return true;
}

// ffmpeg reading raw RGB frames on its standard input: one video frame per game frame
// (every 33 ms), enlarged by whole pixels like the window.
class VideoPipe {
public:
    bool Open(const std::string& file, int width, int height, int scale, std::string* error) {
        int fds[2];
        if (pipe(fds) != 0) {
            *error = std::string("--video: cannot make a pipe: ") + std::strerror(errno);
            return false;
        }
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string enlarge = "scale=iw*" + std::to_string(scale) + ":ih*" +
                                    std::to_string(scale) + ":flags=neighbor";
        const char* argv[] = {"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                              "-pixel_format", "rgb24", "-video_size", size.c_str(),
                              "-framerate", "1000/33", "-i", "pipe:0", "-vf", enlarge.c_str(),
                              "-pix_fmt", "yuv420p", file.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const int rc = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (rc != 0) {
            close(fds[1]);
            *error = rc == ENOENT ? "--video: ffmpeg is not installed (it is Debian's ffmpeg package)"
                                  : std::string("--video: cannot run ffmpeg: ") + std::strerror(rc);
            return false;
        }
        out_ = fdopen(fds[1], "wb");
        file_ = file;
        return out_ != nullptr;
    }
    void Write(const std::vector<uint8_t>& rgb) {
        if (out_ && std::fwrite(rgb.data(), 1, rgb.size(), out_) != rgb.size()) failed_ = true;
    }
    // True when ffmpeg took every frame and finished well.
    bool Close(std::string* error) {
        if (!out_) return true;
        if (std::fclose(out_) != 0) failed_ = true;
        out_ = nullptr;
        int status = 0;
        waitpid(pid_, &status, 0);
        if (failed_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            *error = file_ + ": ffmpeg could not write the video";
            return false;
        }
        return true;
    }
    bool IsOpen() const { return out_ != nullptr; }

private:
    FILE* out_ = nullptr;
    pid_t pid_ = 0;
    bool failed_ = false;
    std::string file_;
};

class Run : public InputSink {
public:
    explicit Run(const Options& options) : opt_(options) {}
    int Main(const std::string& programDir);

    void OnKey(uint16_t code, bool press) override { Deliver(KeyEvent{frame_ + 1, press, code}); }
    void OnQuit() override { quit_ = true; }
    void OnTogglePause() override {
        paused_ = !paused_;
        if (window_) window_->SetPaused(paused_);
        UpdateTitle();
    }
    void OnScreenshot() override;
    void OnRestart() override {}
    void OnToggleMute() override {}
    void OnFocusLost() override {
        if (!paused_) OnTogglePause();
    }

private:
    bool Setup(const std::string& programDir, int* exitCode);
    void Loop();
    bool WaitInRealTime(uint64_t dueMs);
    void UpdateFrameRate();
    void Shutdown();
    void Deliver(const KeyEvent& event);
    void AfterFrame();
    void Shot(const std::string& file);
    void UpdateTitle();

    const Options& opt_;
    std::string modulePath_, appDir_, dataDir_;
    KeyScript script_;
    size_t nextScriptEvent_ = 0;
    uint32_t endFrame_ = 0;     // 0: no end but --frames or quitting
    FILE* record_ = nullptr;
    FILE* frameLog_ = nullptr;
    VideoPipe video_;

    Clock clock_;
    DeviceScreen screen_;
    SimShell shell_;
    std::unique_ptr<WindowPresenter> window_;
    bool graphicsUp_ = false;

    void* library_ = nullptr;
    IModule* module_ = nullptr;
    IApplet* applet_ = nullptr;

    uint32_t frame_ = 0;        // timer expiries so far
    bool quit_ = false;
    bool paused_ = false;
    bool failed_ = false;       // a screenshot or the video could not be written
    uint64_t fpsStartMs_ = 0;
    uint64_t fpsSwaps_ = 0;
    double fps_ = 0;

#ifdef ZV_SIM_SERVICES
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<AudioSystem> audio_;
#endif
};

void Run::Deliver(const KeyEvent& event) {
    if (!applet_) return;
    applet_->pvt->HandleEvent(applet_, event.press ? EVT_KEY_PRESS : EVT_KEY_RELEASE,
                              event.code, 0);
#ifdef ZV_SIM_SERVICES
    audio_->Pump();
#endif
    if (record_) std::fprintf(record_, "%s\n", FormatKeyEvent(event).c_str());
}

void Run::Shot(const std::string& file) {
    std::string error;
    if (!WritePng(file, screen_.Pixels().data(), screen_.Width(), screen_.Height(), &error)) {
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
    const std::string file = folder + "/zorvane-" + stamp + "-" + std::to_string(frame_) + ".png";
    if (WritePng(file, screen_.Pixels().data(), screen_.Width(), screen_.Height(), &error)) {
        Error("screenshot saved to " + file);
    } else {
        Error(error);
    }
}

void Run::UpdateTitle() {
    if (!window_) return;
    char title[64];
    std::snprintf(title, sizeof title, "Zorvane - %.1f fps%s", fps_, paused_ ? " - paused" : "");
    window_->SetTitle(title);
}

namespace {

bool HaveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

bool Run::Setup(const std::string& programDir, int* exitCode) {
    std::string error;
    *exitCode = kExitUsage;
    modulePath_ = opt_.modulePath.empty() ? programDir + "/libzorvane.so" : opt_.modulePath;
    appDir_ = opt_.appDir.empty() ? programDir + "/app" : opt_.appDir;
    dataDir_ = opt_.dataDir.empty() ? DefaultDataFolder() : opt_.dataDir;

    std::string keysFile = opt_.keysFile;
    if (opt_.demo) keysFile = appDir_ + "/demo.keys";
    if (!keysFile.empty()) {
        std::string data;
        if (!ReadFile(keysFile, &data, &error)) {
            Error(error);
            return false;
        }
        KeyScriptError fault;
        if (!ParseKeyScript(data.data(), data.size(), &script_, &fault)) {
            Error(keysFile + ":" + std::to_string(fault.line) + ": " + fault.reason);
            return false;
        }
        endFrame_ = script_.endFrame;
        // A demo without an end marker ends 5 s after its last key event.
        if (opt_.demo && endFrame_ == 0) {
            endFrame_ = (script_.events.empty() ? 0 : script_.events.back().frame) +
                        kDemoTailFrames;
        }
    }
    if (!MakeDirs(dataDir_, &error)) {
        Error(error);
        return false;
    }
    if (!opt_.recordKeysFile.empty()) {
        record_ = std::fopen(opt_.recordKeysFile.c_str(), "w");
        if (!record_) {
            Error(opt_.recordKeysFile + ": cannot create: " + std::strerror(errno));
            return false;
        }
        std::fprintf(record_, "# zorvane key recording: FRAME press|release KEY\n");
    }
    if (!opt_.frameLogFile.empty()) {
        frameLog_ = std::fopen(opt_.frameLogFile.c_str(), "w");
        if (!frameLog_) {
            Error(opt_.frameLogFile + ": cannot create: " + std::strerror(errno));
            return false;
        }
        std::fprintf(frameLog_,
                     "# zorvane frame log: steady clock in microseconds\n"
                     "# 'created T': the applet is created (scene loaded); 'FRAME START END': "
                     "one timer expiry\n");
    }

    *exitCode = kExitFailed;
    // A demo where there is no display plays headless.
    const bool headless = opt_.headless || (opt_.demo && !HaveDisplay());
    // Replays and recordings in a window keep the virtual clock's exact 33 ms steps,
    // paced to real time, so that a recorded race replays as it was driven.
    const bool scripted = !keysFile.empty() || !opt_.recordKeysFile.empty();
    clock_.Init(headless && !opt_.realtime, !headless && scripted && !opt_.realtime);
    InitHelpers(opt_.failAlloc, [this] { return clock_.UptimeMs(); });
    screen_.Init(opt_.width, opt_.height);
    if (!InitGraphics(opt_.gl, &screen_, &error)) {
        Error(error);
        return false;
    }
    graphicsUp_ = true;

    SimShell::Services services;
#ifdef ZV_SIM_SERVICES
    resources_.reset(new ResourceStore(appDir_));
    audio_.reset(new AudioSystem());
    audio_->SetVerbose(opt_.verbose);
    // On the unpaced virtual clock sounds would not keep time with anything a person
    // hears, so they are only mixed (and still end on time), never sent to a device.
    audio_->Init(appDir_, [this] { return clock_.UptimeMs(); },
                 opt_.mute || (clock_.IsVirtual() && !clock_.IsPaced()));
    if (!opt_.audioOutFile.empty() && !audio_->RenderTo(opt_.audioOutFile)) {
        Error(opt_.audioOutFile + ": cannot create: " + std::strerror(errno));
        *exitCode = kExitUsage;
        return false;
    }
    services.create = [this](AEECLSID cls) -> void* {
        if (cls == AEECLSID_FILEMGR) return CreateFileMgr(dataDir_);
        if (cls == AEECLSID_MEDIAUTIL) return audio_->CreateMediaUtil();
        return nullptr;
    };
    services.loadResource = [this](const char* file, uint16_t id, int type) {
        return resources_->Load(file, id, type);
    };
    services.freeResource = [this](void* block) { resources_->Free(block); };
    services.resourceSize = [this](const void* block) { return resources_->BlockSize(block); };
#endif
    shell_.Init(&clock_, &screen_, services);

    if (!headless) {
        window_.reset(new WindowPresenter());
        WindowConfig config;
        config.width = opt_.width;
        config.height = opt_.height;
        config.scale = opt_.scale;
        if (!window_->Init(config, &error)) {
            Error(error);
            window_.reset();
            return false;
        }
    }
    if (!opt_.videoFile.empty() && !video_.Open(opt_.videoFile, opt_.width, opt_.height, opt_.scale, &error)) {
        Error(error);
        return false;
    }
    screen_.SetSwapHandler([this] {
        ++fpsSwaps_;
        if (window_) window_->Present(screen_);
        if (video_.IsOpen()) video_.Write(screen_.Pixels());
    });

    library_ = dlopen(modulePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        Error(modulePath_ + ": cannot load the module: " + dlerror());
        return false;
    }
    auto load = reinterpret_cast<PFNAEEMODLOAD>(dlsym(library_, "AEEMod_Load"));
    if (!load) {
        Error(modulePath_ + ": the module has no AEEMod_Load");
        return false;
    }
    const int loaded = load(shell_.Get(), HelperTable(), &module_);
    if (loaded != AEE_SUCCESS || !module_) {
        Error(modulePath_ + ": AEEMod_Load failed with " + std::to_string(loaded) +
              (loaded == ENOMEMORY ? " (no memory for the module object)" : ""));
        module_ = nullptr;
        return false;
    }
    void* object = nullptr;
    const int created = module_->pvt->CreateInstance(module_, shell_.Get(), AEECLSID_ZORVANE,
                                                     &object);
    if (created != AEE_SUCCESS || !object) {
        Error(modulePath_ + ": the applet 0xA0000002 could not be created (CreateInstance gave " +
              std::to_string(created) + ")");
        return false;
    }
    applet_ = static_cast<IApplet*>(object);
    if (frameLog_) std::fprintf(frameLog_, "created %lld\n", WallMicros());
    *exitCode = kExitOk;
    return true;
}

void Run::AfterFrame() {
    for (const ScreenshotRequest& shot : opt_.screenshots) {
        if (!shot.last && shot.frame == frame_) Shot(shot.file);
    }
    if (opt_.frameLimitSet && frame_ >= opt_.frames) quit_ = true;
    if (endFrame_ != 0 && frame_ >= endFrame_) quit_ = true;
}

// Paced clock: waits, with the window live, until the real clock reaches dueMs. False
// while paused (the held time is given back to the clock) or when the run should stop.
bool Run::WaitInRealTime(uint64_t dueMs) {
    if (paused_) {
        const uint64_t before = clock_.RealMs();
        window_->Pump(50, this);
        clock_.Hold(clock_.RealMs() - before);
        return false;
    }
    for (uint64_t wait = clock_.RealWaitFor(dueMs); wait > 0 && !quit_ && !paused_;
         wait = clock_.RealWaitFor(dueMs)) {
        window_->Pump(static_cast<int>(std::min<uint64_t>(wait, 50)), this);
        UpdateFrameRate();
    }
    return !quit_ && !paused_ && !g_interrupted;
}

void Run::UpdateFrameRate() {
    const uint64_t now = clock_.RealMs();
    if (!window_ || now - fpsStartMs_ < 1000) return;
    fps_ = static_cast<double>(fpsSwaps_) * 1000.0 / static_cast<double>(now - fpsStartMs_);
    fpsStartMs_ = now;
    fpsSwaps_ = 0;
    UpdateTitle();
}

void Run::Loop() {
    applet_->pvt->HandleEvent(applet_, EVT_APP_START, 0, 0);
    if (opt_.frameLimitSet && opt_.frames == 0) quit_ = true;
    fpsStartMs_ = clock_.RealMs();
    while (!quit_ && !g_interrupted) {
        PendingTimer timer{};
        const bool haveTimer = shell_.NextTimer(&timer);
        uint64_t dueMs = haveTimer ? timer.dueMs : UINT64_MAX;
        bool mediaFirst = false;
#ifdef ZV_SIM_SERVICES
        uint32_t mediaDue = 0;
        if (audio_->NextDueMs(&mediaDue) && (paused_ || mediaDue < dueMs)) {
            dueMs = mediaDue;
            mediaFirst = true;
        }
#endif
        if (paused_ && !mediaFirst) dueMs = UINT64_MAX;

        if (clock_.IsPaced() && !WaitInRealTime(dueMs)) {
            if (quit_) break;
            continue;
        }
        if (clock_.IsVirtual()) {
            if (dueMs == UINT64_MAX) {
                Error("the applet has no timer running any more; the run ends at frame " +
                      std::to_string(frame_));
                break;
            }
            clock_.AdvanceTo(dueMs);
        } else {
            const uint64_t now = clock_.Now();
            // Wake at least every 50 ms to notice a signal, and for the frame-rate title.
            const uint64_t wait = dueMs > now ? std::min<uint64_t>(dueMs - now, 50) : 0;
            if (window_) window_->Pump(static_cast<int>(wait), this);
            else if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            if (window_ && clock_.Now() - fpsStartMs_ >= 1000) {
                fps_ = static_cast<double>(fpsSwaps_) * 1000.0 /
                       static_cast<double>(clock_.Now() - fpsStartMs_);
                fpsStartMs_ = clock_.RealMs();
                fpsSwaps_ = 0;
                UpdateTitle();
            }
            if (quit_) break;
        }
#ifdef ZV_SIM_SERVICES
        audio_->Pump();
#endif
        if (paused_) continue;
        if (!shell_.TakeDueTimer(clock_.Now(), &timer)) continue;
        ++frame_;
        while (nextScriptEvent_ < script_.events.size() &&
               script_.events[nextScriptEvent_].frame <= frame_) {
            Deliver(script_.events[nextScriptEvent_++]);
        }
        const long long startUs = frameLog_ ? WallMicros() : 0;
        timer.callback(timer.user);
        if (frameLog_) std::fprintf(frameLog_, "%u %lld %lld\n", frame_, startUs, WallMicros());
#ifdef ZV_SIM_SERVICES
        audio_->Pump();
#endif
        AfterFrame();
    }
}

void Run::Shutdown() {
    if (applet_) {
        applet_->pvt->HandleEvent(applet_, EVT_APP_STOP, 0, 0);
        for (const ScreenshotRequest& shot : opt_.screenshots) {
            if (shot.last) Shot(shot.file);
        }
        applet_->pvt->Release(applet_);
        applet_ = nullptr;
    }
    // A released applet's timers must never fire.
    shell_.CancelAllTimers();
    if (module_) {
        module_->pvt->Release(module_);
        module_ = nullptr;
    }
#ifdef ZV_SIM_SERVICES
    if (audio_) audio_->Release();
#endif
    const std::string where = modulePath_ + ": ";
    if (library_) {
        const HeapStats heap = GetHeapStats();
        if (heap.liveBlocks != 0) {
            Error(where + std::to_string(heap.liveBlocks) + " module blocks (" +
                  std::to_string(heap.liveBytes) + " bytes) still allocated at exit: " +
                  DescribeLiveBlocks(4));
        }
        if (shell_.References() != 1) {
            Error(where + "the module holds " + std::to_string(shell_.References() - 1) +
                  " shell references at exit");
        }
        if (screen_.LiveDisplays() != 0 || screen_.BitmapReferences() != 0) {
            Error(where + "the module holds " + std::to_string(screen_.LiveDisplays()) +
                  " displays and " + std::to_string(screen_.BitmapReferences()) +
                  " bitmap references at exit");
        }
        if (LiveGraphicsObjects() != 0) {
            Error(where + "the module holds " + std::to_string(LiveGraphicsObjects()) +
                  " IGL/IEGL instances at exit");
        }
#ifdef ZV_SIM_SERVICES
        if (resources_ && resources_->LiveBlocks() != 0) {
            Error(where + std::to_string(resources_->LiveBlocks()) +
                  " resource blocks not freed at exit");
        }
        if (audio_ && audio_->LiveMedia() != 0) {
            Error(where + std::to_string(audio_->LiveMedia()) + " media objects alive at exit");
        }
#endif
        if (opt_.verbose) {
            std::fprintf(stderr,
                         "zorvane: %u frames, %llu swaps, uptime %llu ms\n"
                         "zorvane: heap: %llu allocations (%llu failed), peak %zu bytes in %zu "
                         "blocks, %zu live at the end\n",
                         frame_, static_cast<unsigned long long>(screen_.Swaps()),
                         static_cast<unsigned long long>(clock_.Now()),
                         static_cast<unsigned long long>(heap.allocations),
                         static_cast<unsigned long long>(heap.failures), heap.peakBytes,
                         heap.peakBlocks, heap.liveBlocks);
        }
        dlclose(library_);
        library_ = nullptr;
    }
    if (graphicsUp_) ReleaseGraphics();
    if (window_) window_->Release();
    window_.reset();
    std::string error;
    if (!video_.Close(&error)) {
        Error(error);
        failed_ = true;
    }
    if (frameLog_) {
        if (std::fclose(frameLog_) != 0) {
            Error(opt_.frameLogFile + ": cannot write: " + std::strerror(errno));
            failed_ = true;
        }
        frameLog_ = nullptr;
    }
    if (record_) {
        // The end marker lets a replay of this recording stop where this run stopped.
        if (frame_ > 0) std::fprintf(record_, "%u end\n", frame_);
        if (std::fclose(record_) != 0) {
            Error(opt_.recordKeysFile + ": cannot write: " + std::strerror(errno));
            failed_ = true;
        }
        record_ = nullptr;
    }
}

int Run::Main(const std::string& programDir) {
    int exitCode = kExitOk;
    const bool ready = Setup(programDir, &exitCode);
    if (ready) Loop();
    Shutdown();
    if (!ready) return exitCode;
    for (const ScreenshotRequest& shot : opt_.screenshots) {
        if (!shot.last && shot.frame > frame_) {
            Error("--screenshot " + std::to_string(shot.frame) + ":" + shot.file +
                  ": the run ended after " + std::to_string(frame_) + " frames");
            failed_ = true;
        }
    }
    return failed_ ? kExitFailed : kExitOk;
}

}  // namespace

int RunSimulator(const Options& options, const std::string& programDir) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe to ffmpeg must come back as a write error, not end the run.
    signal(SIGPIPE, SIG_IGN);
    Run run(options);
    return run.Main(programDir);
}

}  // namespace zvsim
