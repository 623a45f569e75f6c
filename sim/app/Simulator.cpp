// SPDX-License-Identifier: MIT
// A simulator run: the handset set up from the options, the module loaded from its
// file, the stepping loop driven on the real, paced or virtual clock with the window's
// input, and at the end the applet released and what it left behind reported.
#include "sim/app/Simulator.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/AEEModule.h"
#include "platform/RaceStatus.h"
#include "common/BarFile.h"
#include "sim/board/BoardClient.h"
#include "sim/board/RaceSender.h"
#include "common/FileBytes.h"
#include "common/FileOutput.h"
#include "common/OutputGuard.h"
#include "sim/files/FileSystem.h"
#include "sim/handset/GlDigest.h"
#include "sim/handset/Handset.h"
#include "sim/handset/Helpers.h"
#include "sim/handset/KeyScript.h"
#include "common/Png.h"
#include "sim/player/RaceFeed.h"
#include "sim/player/RaceLog.h"
#include "sim/player/RaceOverlay.h"
#include "sim/player/RaceRetry.h"
#include "sim/player/RaceWatch.h"
#include "sim/files/RunFiles.h"
#include "sim/files/Tracks.h"
#include "sim/player/Settings.h"
#include "sim/player/TrackMenu.h"
#include "sim/handset/Stepper.h"
#include "sim/player/VideoPipe.h"
#include "sim/player/Window.h"

namespace zvsim {
namespace {

volatile sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

void Error(const std::string& text) { std::fprintf(stderr, "zorvane: %s\n", text.c_str()); }

uint64_t SteadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool HaveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// A headless replay without an end line that never finishes its race stops this long
// after its last key event: ten minutes of the race clock.
constexpr uint32_t kOpenEndFrames = 10 * 60 * 1000 / kFrameMs;

// The finish screen's result picture in generic.bar, of the type every image has.
constexpr uint16_t kResultImageId = 5011;
constexpr int kImageType = 6;

bool ReadTrack(const std::string& file, std::string* sha, int32_t* frames, std::string* error);

class Run : public InputSink, public FrameTimer {
public:
    explicit Run(const Options& options) : opt_(options), stepper_(&handset_, this) {}
    ~Run() {
        for (int fd : heldFifos_) close(fd);
    }
    int Main(const std::string& programDir);

    void OnKey(uint16_t code, bool press) override {
        if (menuShown_) {
            // The key that chose the track is the menu's: the race starts on its title.
            if (menu_.OnKey(code, press)) menuChosen_ = true;
            return;
        }
        stepper_.Deliver(KeyEvent{stepper_.Frames() + 1, press, code});
    }
    void OnQuit() override { quit_ = true; }
    // Escape on the title goes back to the track menu (when there is one); anywhere
    // else it quits.
    void OnQuitKey() override {
        RaceStatus status;
        if (!menuShown_ && !menu_.Tracks().empty() && handset_.QueryStatus(&status) &&
            status.state == RaceState::kTitle) {
            backToMenu_ = true;
            return;
        }
        quit_ = true;
    }
    void OnTogglePause() override {
        if (!menuShown_) SetPaused(!paused_);
    }
    void OnScreenshot() override;
    void OnRestart() override {
        if (menuShown_) return;
        KeyEvent retry{stepper_.Frames() + 1, false, 0};
        retry.retry = true;
        stepper_.Deliver(retry);
    }
    void OnTitle() override {
        if (menuShown_) return;
        KeyEvent restart{stepper_.Frames() + 1, false, 0};
        restart.restart = true;
        stepper_.Deliver(restart);
    }
    void OnToggleMute() override {
        muted_ = !muted_;
        presentedStale_ = true;
        handset_.Audio().SetMuted(muted_);
        UpdateTitle();
    }
    // A game pauses when the player turns to another window.
    void OnFocusLost() override {
        if (!menuShown_) SetPaused(true);
    }
    void OnBoardSend() override;
    int BoardTop();

private:
    bool Setup(const std::string& programDir, int* exitCode);
    bool LoadModule(std::string* error);
    void ExplainFailedStart(const std::string& error, int* exitCode);
    void Loop();
    bool WaitUntil(uint64_t dueMs) override;
    bool WaitInRealTime(uint64_t dueMs);
    void UpdateFrameRate();
    void Shutdown();
    void AfterFrame();
    void Shot(const std::string& file);
    void UpdateTitle();
    void SetPaused(bool paused);
    // A fresh applet; a retry takes it straight into the countdown.
    void Restart(bool retry);
    // Before and after each frame of a retry: the title's select sent, the fade run fast.
    void RetryBeforeFrame();
    void RetryAfterFrame();
    void LoadSettings();
    void AfterFrameWatch();
    // After each frame: the race status read, the overlay drawn over the picture.
    void AfterFrameStatus();
    void ComposePicture();
    // What the player is shown: the device picture with the overlay, or bare.
    // Drawn when first asked for after a frame: a headless run without pictures never
    // pays for it.
    const std::vector<uint8_t>& Presented() {
        if (!overlay_ || menuShown_) return handset_.Screen().Pixels();  // the menu has none
        if (presentedStale_) ComposePicture();
        return presented_;
    }
    void ReadBestOnRecord();
    // A headless race's one line on how it went, once its record is settled.
    void SayResult();
    void ShowProgress();
    void ClearProgress();
    // The module's kept diagnostics, after a failure's own line.
    void ShowModuleLines();
    bool RaceFinished() const;
    bool SetupBoardAndGhost(int* exitCode);
    bool LoadGhost(const std::string& playerData, int* exitCode);
    void AfterFrameBoard();
    // Serves the track, roots the record in its folder (moving the old layout's record
    // there first for the first shipped track) and, with --demo, plays its race.
    bool ChooseTrack(const std::vector<TrackInfo>& tracks, const TrackInfo& track,
                     std::string* error);
    // The track menu in the window until a track is chosen (false: the player quit);
    // then that track is the handset's and the settings remember it.
    bool ShowMenu();
    // Escape on the title: the applet ends, the menu again, a fresh applet on its choice.
    void BackToMenu();

    const Options& opt_;
    std::string modulePath_, appDir_, dataDir_;
    std::string keysFile_;      // the script played (the demo's, with --demo)
    std::string trackFile_;     // the chosen track's .bar; empty: none chosen
    std::string trackName_;
    std::string baseDataDir_;   // the data folder before a track's folder is chosen
    std::vector<TrackInfo> tracks_;
    TrackMenu menu_;            // empty unless the window shows the menu
    bool menuShown_ = false;
    bool menuChosen_ = false;
    bool backToMenu_ = false;
    uint64_t menuChosenMs_ = 0;  // steady clock of the menu's select, until the next frame
    uint64_t startedMs_ = 0;    // steady clock at the run's start, for --verbose figures
    uint32_t endFrame_ = 0;     // 0: no end but --frames or quitting
    // A headless replay of a script without its end line: it stops 5 s after the finish,
    // or kOpenEndFrames after the script's last event when the race never finishes.
    bool openEnded_ = false;
    uint32_t lastEventFrame_ = 0;
    uint32_t finishSeenFrame_ = 0;
    bool scriptEnded_ = false;  // the run stopped at the script's end frame
    MadeFolders dataFolders_;   // the data folder's, when this run made them
    KeyRecorder record_;
    std::vector<int> heldFifos_;   // FIFO outputs, open from the start to the end of the run
    FrameLog frameLog_;
    RaceLog raceLog_;
    VideoPipe video_;

    Handset handset_;
    Stepper stepper_;
    std::unique_ptr<WindowPresenter> window_;
    void* library_ = nullptr;

    Settings settings_;
    RaceWatch watch_;
    RaceFeed feed_;
    bool overlay_ = true;
    BestOnRecord best_;              // the record the fresh applet races against
    std::vector<uint8_t> presented_; // the device picture with the overlay over it
    bool presentedStale_ = true;     // a frame ran since presented_ was drawn
    uint32_t expiryUptime_ = 0;      // the uptime the frame now running expired at
    bool raceSoundTried_ = false;    // the race sound's loops were looked for
    bool progress_ = false;          // a long headless run on a terminal: say how far
    bool progressLine_ = false;      // the progress line is on the terminal now
    uint64_t progressShownMs_ = 0;
    RaceRetry retry_;                // a retry's fresh applet not yet past its fade
    bool throttleShown_ = false;     // what the title says
    int throttlePercentShown_ = 0;
    int scale_ = 3;
    bool quit_ = false;
    bool paused_ = false;
    bool muted_ = false;
    bool failed_ = false;       // a screenshot or the video could not be written
    std::string notSaved_;      // the last file the game could not save, and why
    std::string boardUrl_, playerName_;
    std::unique_ptr<RaceSender> sender_;   // with a board: the race just driven goes there
    bool carFinished_ = false;             // this race's car crossed the line first
    std::string boardNote_;                // the board's last word, for the title
    uint64_t fpsStartMs_ = 0;
    uint64_t fpsSwaps_ = 0;
    double fps_ = 0;
};

void Run::Shot(const std::string& file) {
    std::string error;
    const DeviceScreen& screen = handset_.Screen();
    if (!WritePng(file, Presented().data(), screen.Width(), screen.Height(), &error)) {
        Error(error);
        failed_ = true;
    }
}

void Run::OnScreenshot() {
    std::string error;
    const std::string folder = (baseDataDir_.empty() ? dataDir_ : baseDataDir_) + "/screenshots";
    MadeFolders made;  // taken away again when the picture cannot be written
    if (!made.Make(folder, &error)) {
        Error(error);
        return;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    // The frame zero-padded, so that the names sort in the order they were taken.
    char frame[16];
    std::snprintf(frame, sizeof frame, "%06u", static_cast<unsigned>(stepper_.Frames()));
    const std::string file = folder + "/zorvane-" + stamp + "-" + frame + ".png";
    const DeviceScreen& screen = handset_.Screen();
    // Enlarged by whole pixels when asked (--screenshot-scale, or screenshot_scale in the
    // settings): a shot the size of the window.
    const int scale = opt_.given.count("screenshot-scale") || settings_.screenshotScale == 0
                          ? opt_.screenshotScale : settings_.screenshotScale;
    const int w = screen.Width(), h = screen.Height();
    std::vector<uint8_t> big;
    const std::vector<uint8_t>& picture = Presented();
    if (scale > 1) {
        big.resize(static_cast<size_t>(w) * h * 3 * scale * scale);
        for (int y = 0; y < h * scale; ++y) {
            for (int x = 0; x < w * scale; ++x) {
                const uint8_t* from = &picture[(static_cast<size_t>(y / scale) * w + x / scale) * 3];
                uint8_t* to = &big[(static_cast<size_t>(y) * w * scale + x) * 3];
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    }
    if (WritePng(file, scale > 1 ? big.data() : picture.data(), w * scale, h * scale, &error)) {
        Error("screenshot saved to " + file);
        made.Keep();
    } else {
        Error(error);
        made.RemoveMade();
    }
}

void Run::UpdateTitle() {
    if (!window_) return;
    char title[128];
    char throttle[32] = "";
    if (throttleShown_) {
        std::snprintf(throttle, sizeof throttle, " - throttle held %d%%", throttlePercentShown_);
    }
    // The frame rate is for whoever measures, not for the player: only with --verbose.
    char rate[32] = "";
    if (opt_.verbose) std::snprintf(rate, sizeof rate, " - %.1f fps", fps_);
    std::snprintf(title, sizeof title, "Zorvane%s%s%s%s", rate, throttle,
                  muted_ ? " - muted" : "", paused_ ? " - paused" : "");
    std::string text = title;
    if (!boardNote_.empty()) text += " - " + boardNote_;
    window_->SetTitle(notSaved_.empty() ? text : text + " - NOT SAVED: " + notSaved_);
}

// Pause: the applet hears of it, its timer stands, the clock stands (the held time is
// given back), the sound holds and the window shows the overlay.
void Run::SetPaused(bool paused) {
    if (paused == paused_ || !handset_.Applet()) return;
    paused_ = paused;
    handset_.SendEvent(paused ? EVT_APP_SUSPEND : EVT_APP_RESUME);
    handset_.Audio().PauseDevice(paused);
    if (window_) window_->SetPaused(paused);
    UpdateTitle();
}

// Race again: the platform's way of ending an applet, then a fresh one that reads the
// record the last race saved.
void Run::Restart(bool retry) {
    // A fresh applet's first expiry measures from uptime 0: after half a second it is
    // dropped. A relaunch sooner than that (a script that begins with its retry) waits
    // for it, so that its race runs frame for frame as it would at any later time.
    Clock& clock = handset_.GetClock();
    if (clock.Now() < 500) clock.Skip(500 - clock.Now());
    std::vector<std::string> leftovers;
    std::string error;
    const bool ok = handset_.Relaunch(&error, &leftovers);
    for (const std::string& line : leftovers) {
        Error(modulePath_ + ": " + line);
        failed_ = true;
    }
    watch_.Reset();
    feed_.Reset();
    // However the fresh applet came (a restart, the track menu), its race begins now.
    carFinished_ = false;
    if (sender_) sender_->NewRace(stepper_.Frames() + 1);
    if (!ok) {
        Error(modulePath_ + ": " + error);
        ShowModuleLines();
        failed_ = true;
        quit_ = true;
        return;
    }
    if (opt_.verbose) {
        Error("race again: a fresh applet after frame " + std::to_string(stepper_.Frames()));
    }
    if (paused_) {
        paused_ = false;
        handset_.Audio().PauseDevice(false);
        if (window_) window_->SetPaused(false);
    }
    throttleShown_ = false;
    if (window_) window_->SetHint("");
    if (retry) {
        retry_.Start(true);
    } else {
        retry_.Cancel();
    }
    raceLog_.Restart(stepper_.Frames() + 1, retry);
    ReadBestOnRecord();
    UpdateTitle();
}

// The best race the fresh applet took as its ghost, for the title: the record file read
// where the game reads it (the file manager it is handed), believed only when it is the
// record the game accepted (its finish is the ghost's).
void Run::ReadBestOnRecord() {
    best_ = BestOnRecord();
    RaceStatus status;
    if (!handset_.QueryStatus(&status) || !status.ghostRuns || status.segmentCount < 2) return;
    IShell* shell = handset_.Shell().Get();
    void* object = nullptr;
    if (shell->pvt->CreateInstance(shell, AEECLSID_FILEMGR, &object) != AEE_SUCCESS || !object) return;
    IFileMgr* files = static_cast<IFileMgr*>(object);
    IFile* file = files->pvt->OpenFile(files, "track1.tim", _OFM_READ);
    files->pvt->Release(files);
    if (!file) return;
    const int32_t n = status.segmentCount;
    const int64_t count = int64_t{status.lapCount} * n + 1;
    std::vector<int32_t> values(static_cast<size_t>(count) + 1);
    const int64_t bytes = 4 * (count + 1);
    const int32_t got = file->pvt->Read(file, values.data(), static_cast<uint32_t>(bytes));
    file->pvt->Release(file);
    // The count, then the times: the little-endian file as it lies in memory here.
    if (got != bytes || values[0] != count || values[static_cast<size_t>(count)] != status.ghostFinish) {
        return;
    }
    best_.known = true;
    best_.finish = status.ghostFinish;
    int32_t crossing = 0, shown = 0;
    bool screen = false;
    if (ReadBestShown(dataDir_ + "/track1.tim", &crossing, &shown, &screen) && screen &&
        crossing == status.ghostFinish) {
        best_.finish = shown;
        best_.finishScreen = true;
    }
    for (int32_t lap = 0; lap < status.lapCount; ++lap) {
        const int32_t start = lap == 0 ? 0 : values[1 + static_cast<size_t>(lap * n)];
        best_.laps.push_back(values[1 + static_cast<size_t>((lap + 1) * n)] - start);
    }
}

void Run::SayResult() {
    if (window_) return;
    ClearProgress();
    const RaceResult& result = feed_.Result();
    std::string line;
    if (result.carFinished) {
        line = "finish " + FormatRaceTime(result.yourTime) + " (the line crossed at " +
               FormatRaceTime(result.crossing) + ")";
        if (result.outcome == RaceOutcome::kGhostBeaten) {
            line += ", the ghost beaten by " + FormatGap(result.margin).substr(1) + " s";
        }
        line += result.outcome == RaceOutcome::kNotSaved ? "; record not saved: " + result.notSaved
                                                         : "; record saved";
    } else {
        line = "the ghost won in " + FormatRaceTime(result.ghostTime) + ", " +
               FormatGap(result.margin) + " s at the car's last plane; no record saved";
    }
    Error(line);
}

void Run::ComposePicture() {
    presentedStale_ = false;
    const DeviceScreen& screen = handset_.Screen();
    presented_ = screen.Pixels();
    RaceOverlayView view;
    view.feed = &feed_;
    view.frame = stepper_.Frames();
    // M is a window's key: a headless run has no sound to turn off or on.
    view.muted = muted_ && window_;
    view.best = best_;
    std::string again = window_ ? window_->KeyName(Action::kSelect) : std::string();
    view.againKey = again.empty() ? "select" : again;
    // A module that tells no race (another applet) gets its picture as it drew it.
    if (feed_.Known()) DrawRaceOverlay(presented_.data(), screen.Width(), screen.Height(), view);
}

void Run::AfterFrameStatus() {
    RaceStatus status;
    if (handset_.QueryStatus(&status)) {
        feed_.Update(status, stepper_.Frames());
        watch_.AfterFrame(status);
        // The race's own sound, from its first GO on; loops that cannot be read are said
        // once and the race goes on silent.
        if (status.state == RaceState::kRacing && !raceSoundTried_) {
            raceSoundTried_ = true;
            std::string soundError;
            if (!handset_.Audio().StartRaceSound(&soundError)) Error(soundError);
        }
        handset_.Audio().SetRaceSound(RaceSoundFor(status));
        for (const RaceEvent& event : feed_.TakeEvents()) {
            raceLog_.Write(event);
            if (event.kind == RaceEvent::Kind::kRecord) {
                // A note the title and menu read; without it they show the line crossing.
                std::string noteError;
                if (event.saved && !WriteBestNote(dataDir_ + "/track1.tim", feed_.Result().crossing,
                                                  feed_.Result().yourTime, &noteError)) {
                    Error("the finish time beside the record is not noted: " + noteError);
                }
                SayResult();
            }
        }
    }
    presentedStale_ = true;
    if (window_) window_->Present(Presented(), handset_.Screen().Width(), handset_.Screen().Height());
}

// A retry does what the player would (RaceRetry): the title's select, then the fade run fast.
void Run::RetryBeforeFrame() {
    Clock& clock = handset_.GetClock();
    const RaceRetry::Before before = retry_.BeforeFrame(feed_.State(), feed_.Status().raceClock,
                                                        clock.UptimeMs() - expiryUptime_, !clock.IsVirtual());
    if (before.pressSelect) handset_.SendEvent(EVT_KEY_PRESS, AVK_SELECT);
    if (before.skipMs != 0) clock.Skip(before.skipMs);
}

void Run::RetryAfterFrame() {
    if (retry_.AfterFrame(feed_.State(), feed_.Status().raceClock)) {
        handset_.SendEvent(EVT_KEY_RELEASE, AVK_SELECT);
    }
}

void Run::AfterFrameWatch() {
    AfterFrameBoard();
    const bool held = watch_.ThrottleHeld();
    const int percent = held ? watch_.ThrottlePercent() : 0;
    if (held != throttleShown_ || percent != throttlePercentShown_) {
        throttleShown_ = held;
        throttlePercentShown_ = percent;
        UpdateTitle();
        if (window_) window_->SetHint(held ? "THROTTLE HELD" : "");
    }
}

void Run::ShowModuleLines() {
    if (opt_.verbose) return;   // they were printed as they came
    bool dropped = false;
    const std::vector<std::string> lines = KeptDebugLines(&dropped);
    // As the game wrote them, after the simulator's own line.
    if (dropped) std::fprintf(stderr, "...\n");
    for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
}

bool Run::ChooseTrack(const std::vector<TrackInfo>& tracks, const TrackInfo& track,
                      std::string* error) {
    if (track.shipped && &track == &tracks.front()) {
        bool moved = false;
        if (!MigrateOldRecord(baseDataDir_, track.name, &moved, error)) return false;
        if (moved && opt_.verbose) {
            Error(baseDataDir_ + "/track1.tim: the record moved to " +
                  TrackDataDir(baseDataDir_, track.name) + "/track1.tim");
        }
    }
    trackFile_ = track.file;
    trackName_ = track.name;
    dataDir_ = TrackDataDir(baseDataDir_, track.name);
    // The game ignores a record no race of this track can give; the player hears why.
    const std::string foreign = ForeignRecord(tracks, track, dataDir_ + "/track1.tim");
    if (!foreign.empty()) Error(foreign);
    MadeFolders folder;
    if (!folder.Make(dataDir_, error)) return false;
    folder.Keep();
    if (opt_.demo) {
        if (track.keysFile.empty()) {
            *error = "--demo --track " + track.name + ": the track has no shipped race";
            return false;
        }
        keysFile_ = track.keysFile;
    }
    return true;
}

bool Run::ShowMenu() {
    menuShown_ = true;
    menuChosen_ = false;
    bool announced = false;
    DeviceScreen& screen = handset_.Screen();
    while (!quit_ && !g_interrupted && !menuChosen_) {
        menu_.Draw(screen.Pixels().data(), screen.Width(), screen.Height());
        window_->Present(screen);
        if (!announced && opt_.verbose) {
            Error("the track menu is up " + std::to_string(SteadyMs() - startedMs_) +
                  " ms after the start");
        }
        announced = true;
        window_->Pump(50, this);
        window_->FrameRan(this);   // the menu's picture is its frame: taps are let go
    }
    menuShown_ = false;
    if (!menuChosen_) {
        quit_ = true;
        return false;
    }
    menuChosenMs_ = SteadyMs();
    std::string error;
    const TrackInfo* track = FindTrack(tracks_, menu_.ShownTrack().name);
    if (!ChooseTrack(tracks_, *track, &error)) {
        Error(error);
        failed_ = true;
        quit_ = true;
        return false;
    }
    handset_.SetTrack(trackFile_, dataDir_);
    if (sender_) {
        std::string sha;
        int32_t frames = 0;
        if (ReadTrack(trackFile_, &sha, &frames, &error)) sender_->SetTrack(sha);
    }
    if (!SaveLastTrack(settings_.path.empty() ? DefaultSettingsPath() : settings_.path, trackName_,
                       &error)) {
        if (opt_.verbose) Error("the track chosen is not remembered: " + error);
    }
    settings_.lastTrack = trackName_;
    return true;
}

void Run::BackToMenu() {
    backToMenu_ = false;
    SetPaused(false);
    handset_.Stop();
    handset_.ReleaseApplet();
    for (const std::string& line : handset_.Leftovers("after the race")) {
        Error(modulePath_ + ": " + line);
        failed_ = true;
    }
    // The best times may have changed.
    std::vector<MenuTrack> shown = menu_.Tracks();
    for (MenuTrack& m : shown) {
        int32_t crossing = 0;
        bool screen = false;
        ReadBestShown(TrackDataDir(baseDataDir_, m.name) + "/track1.tim", &crossing, &m.bestRaw, &screen);
    }
    menu_.Set(shown, trackName_);
    if (!ShowMenu()) return;
    Restart(false);
}

// The settings file: every bad line said (the rest applies), never fatal.
void Run::LoadSettings() {
    std::vector<std::string> problems;
    zvsim::LoadSettings(DefaultSettingsPath(), CheckInputName, &settings_, &problems);
    for (const std::string& line : problems) Error(line);
}

bool Run::Setup(const std::string& programDir, int* exitCode) {
    std::string error;
    *exitCode = kExitUsage;
    modulePath_ = opt_.modulePath.empty() ? programDir + "/libzorvane.so" : opt_.modulePath;
    // The loader would wait on a FIFO for ever and read a device to its end: the module is
    // a regular file or it is refused, as every input is. One that is not there at all is
    // the loader's to name.
    struct stat moduleInfo;
    if (stat(modulePath_.c_str(), &moduleInfo) == 0 &&
        !CheckInputFile(modulePath_, InputKind::kModule, &error)) {
        Error(modulePath_ + ": " + error);
        return false;
    }
    appDir_ = opt_.appDir.empty() ? programDir + "/app" : opt_.appDir;
    // The app folder said wrong plainly, before the game tries it and fails in its own words.
    {
        struct stat appInfo;
        // One that is not there at all is said by the resource store when the game asks.
        if (stat(appDir_.c_str(), &appInfo) == 0 && !S_ISDIR(appInfo.st_mode)) {
            const std::string what = S_ISREG(appInfo.st_mode)
                                         ? "a file, not a folder"
                                         : std::string(FileTypeName(appInfo.st_mode)) + ", not a folder";
            Error(appDir_ + ": " + what + (opt_.appDir.empty() ? " (the game's app folder)" : " (--app-dir)"));
            return false;
        }
    }
    dataDir_ = opt_.dataDir.empty() ? DefaultDataDir() : opt_.dataDir;
    const std::string playerData = dataDir_;
    startedMs_ = SteadyMs();
    // The demo's race never replaces the player's record: without --data-dir it keeps
    // its own record in a folder of its own inside the player's.
    if (opt_.demo && opt_.dataDir.empty()) dataDir_ += "/demo";
    baseDataDir_ = dataDir_;

    keysFile_ = opt_.keysFile;
    if (opt_.demo) keysFile_ = appDir_ + "/demo.keys";
    // A chosen track: its file is served as the game's track1.bar and its record kept in
    // its own folder. Without one the game races the app folder's track1.bar with the
    // record in the data folder itself, as a bare handset keeps it.
    if (!opt_.track.empty()) {
        const std::vector<TrackInfo> tracks = ListTracks(appDir_, playerData);
        const TrackInfo* track = FindTrack(tracks, opt_.track);
        if (track == nullptr) {
            Error("--track " + opt_.track + ": no such track (zorvane --list-tracks lists them)");
            return false;
        }
        if (!track->problem.empty()) {
            Error(track->file + ": " + track->problem);
            *exitCode = kExitFailed;
            return false;
        }
        if (!ChooseTrack(tracks, *track, &error)) {
            Error(error);
            *exitCode = kExitFailed;
            return false;
        }
    }
    if (!opt_.ghost.empty() && !LoadGhost(playerData, exitCode)) return false;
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
        lastEventFrame_ = script.events.empty() ? 0 : script.events.back().frame;
        // A demo without an end marker ends 5 s after its last key event.
        if (opt_.demo && endFrame_ == 0) {
            endFrame_ = (script.events.empty() ? 0 : script.events.back().frame) +
                        kDemoTailFrames;
        }
    }
    if (!dataFolders_.Make(dataDir_, &error)) {
        Error(error);
        return false;
    }
    // No output may be written over anything the run reads or keeps, or over another.
    InputFiles inputs;
    inputs.Add(dataDir_ + "/track1.tim", "the record");
    inputs.Add(keysFile, "the key script");
    inputs.Add(DefaultSettingsPath(), "the settings file");
    inputs.Add(modulePath_, "the game module");
    inputs.Add(trackFile_, "the track");
    if (opt_.ghost.rfind("http://", 0) != 0 && opt_.ghost.rfind("https://", 0) != 0) {
        inputs.Add(opt_.ghost, "the ghost");
    }
    inputs.AddFolder(appDir_, "the app folder");
    inputs.AddFolder(playerData, "the data folder");
    std::vector<std::string> outputs = {opt_.recordKeysFile, opt_.frameLogFile, opt_.glDigestFile,
                                        opt_.audioOutFile, opt_.videoFile, opt_.raceLogFile};
    for (const ScreenshotRequest& shot : opt_.screenshots) outputs.push_back(shot.file);
    const std::string notAFile = RefuseNonFile(opt_.videoFile, "a video");
    if (!notAFile.empty()) {
        Error(notAFile);
        return false;
    }
    for (const std::string& output : outputs) {
        const std::string refusal = output.empty() ? std::string() : inputs.Refusal(output);
        if (!refusal.empty()) {
            Error(refusal);
            return false;
        }
        // Two outputs on one file would leave only the one written last.
        inputs.Add(output, "another output");
        // A FIFO that nothing reads is refused now, not waited on when its frame comes;
        // one that is read is held open to the end, so that its reader sees one stream.
        if (!output.empty() && IsSpecialOutput(output)) {
            const int hold = OpenOutputInPlace(output, &error);
            if (hold < 0) {
                Error(error);
                return false;
            }
            heldFifos_.push_back(hold);
        }
    }
    if (!opt_.recordKeysFile.empty()) {
        if (!record_.Open(opt_.recordKeysFile, &error)) {
            Error(error);
            return false;
        }
    }
    if (!opt_.raceLogFile.empty()) {
        if (!raceLog_.Open(opt_.raceLogFile, &error)) {
            Error(error);
            return false;
        }
    }
    if (!opt_.frameLogFile.empty()) {
        if (!frameLog_.Open(opt_.frameLogFile, &error)) {
            Error(error);
            return false;
        }
    }
    stepper_.OnKey([this](const KeyEvent& event) {
        record_.Write(event);
        if (sender_) sender_->OnKey(event);
        if (event.restart || event.retry) carFinished_ = false;
        if (!event.restart && !event.retry) watch_.OnKey(event.code, event.press);
    });
    stepper_.OnFrame([this](uint32_t frame, bool done) {
        if (frameLog_.IsOpen()) {
            if (done) frameLog_.FrameEnd(frame);
            else frameLog_.FrameStart();
        }
        if (done) {
            EndDigestFrame(std::to_string(frame));
            // One video frame a timer expiry, dropped frames too, so the picture keeps
            // step with the sound's uptime.
            AfterFrameStatus();
            RetryAfterFrame();
            if (video_.IsOpen()) video_.Write(Presented(), expiryUptime_);
            AfterFrameWatch();
        } else {
            RetryBeforeFrame();
            expiryUptime_ = handset_.GetClock().UptimeMs();
        }
    });
    stepper_.OnRestart(
        [this](const KeyEvent& event) {
            return event.restart || event.retry ||
                   (watch_.Finished() && event.press && event.code == AVK_SELECT);
        },
        [this](const KeyEvent& event) { Restart(event.retry); });

    LoadSettings();
    if (!SetupBoardAndGhost(exitCode)) return false;
    *exitCode = kExitFailed;
    // A demo where there is no display plays headless.
    const bool headless = opt_.headless || (opt_.demo && !HaveDisplay());
    progress_ = headless && (opt_.demo || !opt_.videoFile.empty()) && isatty(STDERR_FILENO) &&
                !opt_.verbose;
    openEnded_ = headless && !keysFile.empty() && endFrame_ == 0 && !opt_.frameLimitSet;
    // Replays and recordings in a window keep the virtual clock's exact 33 ms steps,
    // paced to real time, so that a recorded race replays as it was driven.
    // So does a race that may go to a board, which proves it by replaying its keys.
    const bool scripted = !keysFile.empty() || !opt_.recordKeysFile.empty() || sender_;
    HandsetConfig config;
    config.appDir = appDir_;
    config.dataDir = dataDir_;
    config.trackFile = trackFile_;
    config.width = opt_.width;
    config.height = opt_.height;
    config.gl = opt_.gl;
    config.failAlloc = opt_.failAlloc;
    config.virtualClock = headless && !opt_.realtime;
    config.paced = !headless && scripted && !opt_.realtime;
    // On the unpaced virtual clock sounds would not keep time with anything a person
    // hears, so they are only mixed (and still end on time), never sent to a device.
    // A window opens the device even when muted, so that M can give the sound back.
    config.mute = (opt_.mute && headless) || (config.virtualClock && !config.paced);
    config.verbose = opt_.verbose;
    if (!handset_.Init(config, &error)) {
        Error(error);
        return false;
    }
    // The digest sits in front of the graphics the module is about to be given.
    if (!opt_.glDigestFile.empty() && !StartGlDigest(opt_.glDigestFile, &error)) {
        Error(error);
        *exitCode = kExitUsage;
        return false;
    }
    SetDebugEcho(opt_.verbose);
    // The command line wins over the settings file.
    scale_ = !opt_.given.count("scale") && settings_.scale ? settings_.scale : opt_.scale;
    handset_.Audio().SetVolume(!opt_.given.count("volume") && settings_.volume >= 0
                                   ? settings_.volume : opt_.volume);
    muted_ = !opt_.given.count("mute") && settings_.mute >= 0 ? settings_.mute == 1 : opt_.mute;
    overlay_ = !opt_.noOverlay && settings_.overlay != 0;
    handset_.Audio().SetMuted(muted_);
    if (!opt_.audioOutFile.empty() && !handset_.Audio().RenderTo(opt_.audioOutFile, &error)) {
        Error(error);
        *exitCode = kExitUsage;
        return false;
    }
    // A record that cannot be saved is said in the window too, and in the exit status.
    SetSaveFailureHandler([this](const SaveFailure& failure) {
        notSaved_ = failure.name + ": " + failure.reason;
        feed_.RecordNotSaved(failure.reason);
        UpdateTitle();
    });

    if (!headless) {
        window_.reset(new WindowPresenter());
        WindowConfig config;
        config.width = opt_.width;
        config.height = opt_.height;
        // Neither asked nor set: the largest whole scale the desktop has room for.
        config.scale = opt_.given.count("scale") || settings_.scale ? scale_ : 0;
        config.fullscreen = opt_.fullscreen ||
                            (!opt_.given.count("fullscreen") && settings_.fullscreen == 1);
        config.settings = &settings_;
        std::string note;
        if (!window_->Init(config, &error, &note)) {
            Error(error);
            window_.reset();
            return false;
        }
        if (opt_.verbose && !note.empty()) Error(note);
        UpdateTitle();
    }
    if (!opt_.videoFile.empty() &&
        !video_.Open(opt_.videoFile, opt_.width, opt_.height, scale_, &error)) {
        Error(error);
        return false;
    }
    // The video's sound is the offline mix; without --audio-out it goes to a temporary.
    if (video_.IsOpen() && opt_.audioOutFile.empty() &&
        !handset_.Audio().RenderTo(video_.SoundTemporary(), &error)) {
        Error(error);
        return false;
    }
    // The window is shown each frame once the frame is over and the overlay drawn.
    handset_.Screen().SetSwapHandler([this] {
        ++fpsSwaps_;
        if (menuChosenMs_ != 0) {
            if (opt_.verbose) {
                Error("the first frame of " + trackName_ + " came " +
                      std::to_string(SteadyMs() - menuChosenMs_) + " ms after select");
            }
            menuChosenMs_ = 0;
        }
    });
    // A player's window run with no track named starts at the track menu.
    if (window_ && opt_.track.empty() && keysFile.empty() && opt_.recordKeysFile.empty() &&
        !opt_.demo && opt_.ghost.empty() && trackFile_.empty()) {
        tracks_ = ListTracks(appDir_, playerData);
        if (!tracks_.empty()) {
            menu_.Set(MenuTracks(tracks_, baseDataDir_), settings_.lastTrack);
            if (!ShowMenu()) {
                // The player left from the menu: a normal end, nothing started.
                *exitCode = kExitOk;
                return true;
            }
        }
    }

    if (!LoadModule(&error)) {
        ExplainFailedStart(error, exitCode);
        return false;
    }
    RaceStatus status;
    if (!opt_.ghost.empty() && handset_.QueryStatus(&status) && !status.ghostRuns) {
        Error(opt_.ghost + ": the game does not race this record: its times or places are not "
              "a race's (zorvane-record says why)");
        *exitCode = kExitUsage;
        return false;
    }
    // Damaged content the game still runs with (an image drawn as none) is said too,
    // now and as later loads find it, and fails the run's exit status.
    for (const std::string& line : handset_.Resources().Damaged()) Error(line);
    handset_.Resources().ReportDamageAsFound(true);
    // The result picture is loaded only at the finish: looked at now, so that a damaged
    // one is said before the race, not after it.
    struct stat generic;
    if (stat((appDir_ + "/generic.bar").c_str(), &generic) == 0 && S_ISREG(generic.st_mode)) {
        handset_.Resources().Free(handset_.Resources().Load("generic.bar", kResultImageId, kImageType));
    }
    frameLog_.Created();
    ReadBestOnRecord();
    EndDigestFrame("start");
    *exitCode = kExitOk;
    return true;
}

// The applet could not be made. An input the store refused unread was said and is a
// usage error. Damaged content was the cause when the last resource handed to the
// module was damaged: the line names it (file, id, kind, what is wrong) in place of
// the bare result of CreateInstance.
void Run::ExplainFailedStart(const std::string& error, int* exitCode) {
    if (handset_.HasServices() && handset_.Resources().RefusedInput()) {
        *exitCode = kExitUsage;
        return;
    }
    const bool services = handset_.HasServices();
    if (services) {
        for (const std::string& line : handset_.Resources().Damaged()) Error(line);
    }
    // A folder without any of the game's files is the reason, not the module's bare result.
    struct stat info;
    if (services && handset_.Resources().MissedFile() &&
        stat((appDir_ + "/generic.bar").c_str(), &info) != 0 &&
        stat((appDir_ + "/track1.bar").c_str(), &info) != 0) {
        Error(appDir_ + ": not the game's app folder: it has no generic.bar (--app-dir names the "
              "folder that holds generic.bar, track1.bar and assets/)");
        *exitCode = kExitUsage;
        return;
    }
    if (!services || handset_.Resources().LastServedDamage().empty()) {
        Error(modulePath_ + ": " + error);
    }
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

// A long headless run on a terminal says how far it is, on one line it keeps rewriting;
// nothing of it reaches a file or a pipe.
void Run::ShowProgress() {
    if (!progress_) return;
    const uint64_t now = SteadyMs();
    if (now - progressShownMs_ < 500) return;
    progressShownMs_ = now;
    std::string text = "zorvane: frame " + std::to_string(stepper_.Frames());
    if (endFrame_ != 0) text += " of " + std::to_string(endFrame_);
    const RaceStatus& s = feed_.Status();
    switch (feed_.State()) {
        case RaceState::kTitle: text += ", title"; break;
        case RaceState::kCountdown: text += ", countdown"; break;
        case RaceState::kRacing:
            text += ", lap " + std::to_string(s.lap + 1) + "/" + std::to_string(s.lapCount) + ", " +
                    FormatRaceTime(s.raceClock);
            if (feed_.HasGap()) text += ", gap " + FormatGap(feed_.Gap());
            break;
        case RaceState::kFinished: text += ", finished"; break;
    }
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    progressLine_ = true;
}

void Run::ClearProgress() {
    if (!progressLine_) return;
    std::fprintf(stderr, "\r\033[K");
    progressLine_ = false;
}

void Run::AfterFrame() {
    if (window_) window_->FrameRan(this);
    ShowProgress();
    const uint32_t frame = stepper_.Frames();
    for (const ScreenshotRequest& shot : opt_.screenshots) {
        if (!shot.last && shot.frame == frame) Shot(shot.file);
    }
    if (opt_.frameLimitSet && frame >= opt_.frames) quit_ = true;
    if (endFrame_ != 0 && frame >= endFrame_) {
        quit_ = true;
        scriptEnded_ = true;
    }
    if (openEnded_ && frame > lastEventFrame_) {
        if (finishSeenFrame_ == 0 && RaceFinished()) finishSeenFrame_ = frame;
        const uint32_t end = finishSeenFrame_ != 0 ? finishSeenFrame_ + kDemoTailFrames
                                                   : lastEventFrame_ + kOpenEndFrames;
        if (frame >= end) {
            quit_ = true;
            scriptEnded_ = true;
        }
    }
}

// The applet's own word, whatever sounds it could or could not play.
bool Run::RaceFinished() const { return feed_.State() == RaceState::kFinished; }

// Paced clock: waits, with the window live, until the real clock reaches dueMs. False
// while paused (the held time is given back to the clock) or when the run should stop.
bool Run::WaitInRealTime(uint64_t dueMs) {
    Clock& clock = handset_.GetClock();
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
bool Run::WaitUntil(uint64_t dueMs) {
    Clock& clock = handset_.GetClock();
    if (paused_ && window_) {
        // The time spent paused is given back: the uptime the applet reads, and with it
        // the race clock and every timer, stands still.
        const uint64_t before = clock.RealMs();
        window_->Pump(50, this);
        clock.Hold(clock.RealMs() - before);
        return false;
    }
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
    return !quit_ && !paused_;   // a pause that came while waiting holds this frame
}

void Run::Loop() {
    handset_.SendEvent(EVT_APP_START);
    if (opt_.frameLimitSet && opt_.frames == 0) quit_ = true;
    fpsStartMs_ = handset_.GetClock().RealMs();
    while (!quit_ && !g_interrupted) {
        const StepResult step = stepper_.Step(paused_);
        if (step == StepResult::kNothingDue) {
            Error("the applet has no timer running any more; the run ends at frame " +
                  std::to_string(stepper_.Frames()));
            ShowModuleLines();
            break;
        }
        if (step == StepResult::kFrame) AfterFrame();
        if (backToMenu_) BackToMenu();
    }
}

void Run::Shutdown() {
    ClearProgress();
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
    EndDigestFrame("end");
    std::string digestError;
    if (!StopGlDigest(&digestError)) {
        Error(digestError);
        failed_ = true;
    }
    handset_.Release();
    // Releasing the media layer completed the --audio-out file, or found it could not.
    if (handset_.HasServices() && !handset_.Audio().RenderFailure().empty()) {
        Error(handset_.Audio().RenderFailure());
        failed_ = true;
    }
    if (window_) window_->Release();
    window_.reset();
    std::string error;
    const bool soundDone = handset_.HasServices() && handset_.Audio().RenderFailure().empty();
    const std::string sound = !soundDone ? std::string()
                            : opt_.audioOutFile.empty() ? video_.SoundTemporary()
                                                        : opt_.audioOutFile;
    if (!video_.Close(sound, &error)) {
        Error(error);
        failed_ = true;
    }
    if (!raceLog_.Close(&error)) {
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

// The track raced (a chosen one's file, else the app folder's track1.bar): its identity
// on a board and its path frames, which every record of it counts.
bool ReadTrack(const std::string& file, std::string* sha, int32_t* frames, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(file, InputKind::kBar, &bytes, error)) {
        *error = file + ": " + *error;
        return false;
    }
    std::vector<zvbar::Entry> entries;
    std::string reason;
    if (!zvbar::ParseIndex(bytes.data(), bytes.size(), &entries, &reason)) {
        *error = file + ": " + reason;
        return false;
    }
    for (const zvbar::Entry& e : entries) {
        if (e.id == 5008 && e.size >= 4) {
            const uint8_t* p = bytes.data() + e.offset;
            *frames = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                           uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
            *sha = Sha256Hex(bytes.data(), bytes.size());
            return true;
        }
    }
    *error = file + ": no track path (resource 5008)";
    return false;
}

// The ghost chosen to race (a record file, or a run fetched from a board), on its own
// track: the one --track names, else the one the board says, else the track whose
// records it fits (the app folder's track1.bar first, as a bare handset races it).
bool Run::LoadGhost(const std::string& playerData, int* exitCode) {
    std::vector<uint8_t> bytes;
    std::string error, boardTrack;
    const std::string& ghost = opt_.ghost;
    if (ghost.rfind("http://", 0) == 0 || ghost.rfind("https://", 0) == 0) {
        std::string url;
        int64_t id = 0;
        if (!SplitRunUrl(ghost, &url, &id)) {
            Error("--ghost " + ghost + ": expected a board's URL and a run, URL/RUN_ID");
            return false;
        }
        if (!BoardClient(url).Record(id, &bytes, &boardTrack, &error)) {
            Error("--ghost " + ghost + ": " + error);
            *exitCode = kExitFailed;
            return false;
        }
    } else if (!ReadInputFile(ghost, InputKind::kRecord, &bytes, &error)) {
        Error(ghost + ": " + error);
        return false;
    }
    // A record counts the crossings of three laps of its own track.
    const uint32_t count = bytes.size() >= 4
                               ? uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                     uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24
                               : 0;
    auto fits = [&](const std::string& file, std::string* sha) {
        int32_t frames = 0;
        std::string ignored;
        if (!ReadTrack(file, sha, &frames, &ignored)) return false;
        const uint64_t want = 3 * static_cast<uint64_t>(frames) + 1;
        return count == want && bytes.size() == 4 + 12 * want &&
               (boardTrack.empty() || boardTrack == *sha);
    };
    std::string sha;
    bool found = false;
    if (!trackFile_.empty()) {
        found = fits(trackFile_, &sha);
    } else if (fits(appDir_ + "/track1.bar", &sha)) {
        found = true;
    } else {
        const std::vector<TrackInfo> tracks = ListTracks(appDir_, playerData);
        for (const TrackInfo& t : tracks) {
            if (t.problem.empty() && fits(t.file, &sha)) {
                if (!ChooseTrack(tracks, t, &error)) {
                    Error(error);
                    *exitCode = kExitFailed;
                    return false;
                }
                found = true;
                break;
            }
        }
    }
    if (!found) {
        Error(ghost + ": not a record of " +
              (trackFile_.empty() ? std::string("any track of the game")
                                  : "the track " + trackName_) +
              (boardTrack.empty() ? "" : " (the board's track " + boardTrack.substr(0, 12) + ")") +
              " (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(count) +
              " crossings)");
        return false;
    }
    SetServedGhost("track1.tim", std::move(bytes));
    return true;
}

// The board's address and the player's name (command line over settings) and the
// sender of races.
bool Run::SetupBoardAndGhost(int* exitCode) {
    boardUrl_ = !opt_.boardUrl.empty() ? opt_.boardUrl : settings_.boardUrl;
    playerName_ = !opt_.playerName.empty() ? opt_.playerName : settings_.boardName;
    std::string error;
    if (!boardUrl_.empty() && !CheckBoardUrl(boardUrl_, &error)) {
        Error("--board " + boardUrl_ + ": " + error);
        return false;
    }
    if (opt_.boardSend && (boardUrl_.empty() || playerName_.empty())) {
        Error("--board-send: needs a board (--board URL or [board] url) and a name (--name NAME "
              "or [board] name)");
        return false;
    }
    if (boardUrl_.empty()) return true;
    std::string track;
    int32_t frames = 0;
    if (!ReadTrack(trackFile_.empty() ? appDir_ + "/track1.bar" : trackFile_, &track, &frames,
                   &error)) {
        Error(error);
        *exitCode = kExitFailed;
        return false;
    }
    if (!boardUrl_.empty()) sender_.reset(new RaceSender(boardUrl_, track, playerName_));
    return true;
}

// After each frame: a race the car won may go to the board (at once with --board-send,
// else when the player asks), and what the board said is shown.
void Run::AfterFrameBoard() {
    if (!sender_) return;
    RaceStatus status;
    if (!carFinished_ && handset_.QueryStatus(&status) && status.state == RaceState::kFinished &&
        status.winner == RaceWinner::kCar) {
        carFinished_ = true;
        if (opt_.boardSend) {
            sender_->Send(stepper_.Frames());
        } else if (window_) {
            boardNote_ = "B sends this race to the board";
            UpdateTitle();
        }
    }
    for (const std::string& line : sender_->TakeNews()) {
        Error(line);
        boardNote_ = line;
        UpdateTitle();
    }
}

void Run::OnBoardSend() {
    if (!sender_) return;
    if (!carFinished_) {
        boardNote_ = "board: finish a race first (a race the ghost won is not whole)";
    } else if (playerName_.empty()) {
        boardNote_ = "board: set your name first (--name NAME, or [board] name in the settings)";
    } else if (sender_->Send(stepper_.Frames())) {
        boardNote_ = "board: sending...";
    } else {
        boardNote_ = "board: this race was sent";
    }
    UpdateTitle();
}

// --board-top: the board's fastest runs on this track, and nothing played.
int Run::BoardTop() {
    LoadSettings();
    const std::string url = !opt_.boardUrl.empty() ? opt_.boardUrl : settings_.boardUrl;
    std::string error, track;
    if (url.empty()) {
        Error("--board-top: needs a board (--board URL or [board] url in the settings)");
        return kExitUsage;
    }
    if (!CheckBoardUrl(url, &error)) {
        Error("--board " + url + ": " + error);
        return kExitUsage;
    }
    int32_t frames = 0;
    std::string file = opt_.appDir + "/track1.bar", name = "track1";
    if (!opt_.track.empty()) {
        const std::vector<TrackInfo> tracks =
            ListTracks(opt_.appDir, opt_.dataDir.empty() ? DefaultDataDir() : opt_.dataDir);
        const TrackInfo* found = FindTrack(tracks, opt_.track);
        if (!found) {
            Error("--track " + opt_.track + ": no such track (zorvane --list-tracks lists them)");
            return kExitUsage;
        }
        file = found->file;
        name = found->name;
    }
    if (!ReadTrack(file, &track, &frames, &error)) {
        Error(error);
        return kExitFailed;
    }
    std::vector<BoardEntry> entries;
    if (!BoardClient(url).Top(track, 20, &entries, &error)) {
        Error(error);
        return kExitFailed;
    }
    std::printf("%s, %s (%s):\n", url.c_str(), name.c_str(), track.substr(0, 12).c_str());
    if (entries.empty()) std::printf("  no runs yet\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        std::printf("%3zu  %s  %-24s  run %lld, %s\n", i + 1, entries[i].finish.c_str(),
                    entries[i].name.c_str(), static_cast<long long>(entries[i].id),
                    entries[i].submitted.c_str());
    }
    return kExitOk;
}

int Run::Main(const std::string& programDir) {
    if (opt_.boardTop) return BoardTop();
    int exitCode = kExitOk;
    const bool ready = Setup(programDir, &exitCode);
    if (!ready && exitCode == kExitFailed) ShowModuleLines();
    if (ready) Loop();
    // The demo is a whole race: played to its end without one, it is out of step with the
    // game (a change to the car or the track), which must not pass for success.
    const bool unfinished = ready && opt_.demo && scriptEnded_ && !RaceFinished();
    Shutdown();
    if (sender_) {
        sender_->Finish();
        for (const std::string& line : sender_->TakeNews()) Error(line);
    }
    // A run that never started leaves no folder it made behind (only empty ones go).
    if (!ready) dataFolders_.RemoveMade();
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
    if (handset_.HasServices() && !handset_.Resources().Damaged().empty()) failed_ = true;
    if (failed_) return kExitFailed;
    return notSaved_.empty() ? kExitOk : kExitNotSaved;
}

}  // namespace

namespace {

double Tenths(double metres) { return std::round(metres * 10.0) / 10.0; }

// The centre line to 0.1 m: a menu's picture of it from above is the same in fewer bytes.
nlohmann::json OutlineJson(const std::vector<float>& outline) {
    nlohmann::json points = nlohmann::json::array();
    for (float v : outline) points.push_back(Tenths(v));
    return points;
}

// The tracks as one JSON array, for a program (the web page's build) to read.
void PrintTracksJson(const std::vector<TrackInfo>& tracks, const std::string& dataDir) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TrackInfo& track : tracks) {
        nlohmann::ordered_json entry;
        entry["name"] = track.name;
        entry["title"] = track.title;
        entry["lap"] = Tenths(track.lapMetres);
        entry["par"] = track.parRaw ? RaceTimeText(track.parRaw) : "";
        entry["par_raw"] = track.parRaw;
        int32_t crossing = 0, best = 0;
        bool screen = false;
        const bool hasBest = track.problem.empty() &&
                             ReadBestShown(TrackDataDir(dataDir, track.name) + "/track1.tim", &crossing, &best, &screen);
        entry["best"] = hasBest ? RaceTimeText(best) : "";
        entry["best_raw"] = hasBest ? best : 0;
        entry["sha256"] = track.sha256;
        entry["shipped"] = track.shipped;
        entry["problem"] = track.problem;
        entry["outline"] = OutlineJson(track.outline);
        list.push_back(entry);
    }
    std::printf("%s\n", list.dump().c_str());
}

}  // namespace

int ListTracksCommand(const Options& options) {
    const std::string dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    const std::vector<TrackInfo> tracks = ListTracks(options.appDir, dataDir);
    if (tracks.empty()) {
        Error(options.appDir + "/tracks/tracks.txt: no tracks listed");
        return kExitFailed;
    }
    if (options.json) {
        PrintTracksJson(tracks, dataDir);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitOk : kExitFailed;
    }
    for (const TrackInfo& track : tracks) {
        if (!track.problem.empty()) {
            std::printf("%-12s damaged: %s: %s\n", track.name.c_str(), track.file.c_str(),
                        track.problem.c_str());
            continue;
        }
        int32_t crossing = 0, best = 0;
        bool screen = false;
        const bool hasBest =
            ReadBestShown(TrackDataDir(dataDir, track.name) + "/track1.tim", &crossing, &best, &screen);
        std::printf("%-12s %-20s %7.1f m  par %-9s best %-9s %s%s\n", track.name.c_str(),
                    track.title.c_str(), track.lapMetres,
                    track.parRaw ? RaceTimeText(track.parRaw).c_str() : "-",
                    hasBest ? RaceTimeText(best).c_str() : "-", track.sha256.c_str(),
                    track.shipped ? "" : "  (yours)");
    }
    return kExitOk;
}

int RunSimulator(const Options& options, const std::string& programDir) {
    if (options.listTracks) return ListTracksCommand(options);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends the run the same way, so a recording gets its end line.
    sigaction(SIGHUP, &action, nullptr);
    // A closed pipe to ffmpeg must come back as a write error, not end the run, and so
    // must a write past the file size limit (a full disk, for the record).
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    Run run(options);
    return run.Main(programDir);
}

}  // namespace zvsim
