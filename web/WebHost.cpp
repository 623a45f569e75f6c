// SPDX-License-Identifier: MIT
// The game in a web page: the platform's services around the same module the simulator
// loads, on the page's one thread. A player's page runs the applet's frame on its own
// timer, at the handset's rule (due 33 ms after the previous frame ended), so frames
// come as often as on the desktop; the browser shows each picture at its next animation
// frame. With ?demo the shipped key script drives a virtual clock (each expiry advances
// uptime by exactly its delay, as the headless simulator does) as fast as the page can
// draw. The element #status follows the race: "title", "countdown", "racing",
// "finished", then "finish M:SS:mmm"; the page reads those from the race record of the
// linked-in module, read only, as the autopilot does.
// Page options: demo (play the demo), store (the demo races against and saves to the
// player's stored record instead of an empty folder of its own), hold=N (stop after frame
// N and keep its picture), mute.
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/Applet.h"
#include "platform/AEEModule.h"
#include "race/RaceScene.h"
#include "common/FileBytes.h"
#include "sim/files/FileSystem.h"
#include "sim/files/ResourceStore.h"
#include "sim/handset/Clock.h"
#include "sim/handset/Device.h"
#include "sim/handset/Helpers.h"
#include "sim/handset/KeyScript.h"
#include "sim/handset/Shell.h"
#include "tools/record/RecordReport.h"
#include "web/FixedFunction.h"
#include "web/WebAudio.h"
#include "web/WebGraphics.h"

// ---- The page side ----------------------------------------------------------------------

EM_JS(void, zv_set_text, (const char* id, const char* text), {
    var element = document.getElementById(UTF8ToString(id));
    if (element) element.textContent = UTF8ToString(text);
});

EM_JS(void, zv_set_class, (const char* name, int on), {
    document.body.classList.toggle(UTF8ToString(name), !!on);
});

EM_JS(int, zv_page_option, (const char* name, char* value, int size), {
    var params = new URLSearchParams(window.location.search);
    var key = UTF8ToString(name);
    if (!params.has(key)) return 0;
    stringToUTF8(params.get(key) || "", value, size);
    return 1;
});

// The page's own small notes (the sound switch, the time shown for a record), kept in
// the browser's local storage; a browser without it keeps them for the visit.
EM_JS(int, zv_note_get, (const char* name, char* value, int size), {
    var text = null;
    try { text = window.localStorage.getItem('zorvane.' + UTF8ToString(name)); } catch (e) {}
    if (text === null) return 0;
    stringToUTF8(text, value, size);
    return 1;
});

EM_JS(void, zv_note_set, (const char* name, const char* value), {
    try { window.localStorage.setItem('zorvane.' + UTF8ToString(name), UTF8ToString(value)); } catch (e) {}
});

// The player's folder is kept in IndexedDB: loaded before the game starts, stored after
// each replaced file. Then every sound of the app folder is decoded, and the game starts.
EM_JS(void, zv_prepare, (int persistent), {
    FS.mkdir('/data');
    Module.zvControl = function(name, down, source) {
        var keys = {left: 1, right: 2, up: 3, down: 4, select: 5};
        if (keys[name]) _zv_web_control(keys[name], down ? 1 : 0, source | 0);
    };
    Module.zvAction = function(name) {
        var actions = {pause: 1, restart: 2, mute: 3};
        if (actions[name]) _zv_web_action(actions[name]);
    };
    Module.zvUnlock = function() { _zv_web_unlock(); };
    function decodeSounds() {
        Module.zvSounds = {};
        var names = [];
        try {
            names = FS.readdir('/app/assets').filter(function(n) { return n.slice(-4).toLowerCase() === '.wav'; });
        } catch (e) {}
        var OAC = window.OfflineAudioContext || window.webkitOfflineAudioContext;
        var jobs = names.map(function(n) {
            if (!OAC) return Promise.resolve();
            var bytes = FS.readFile('/app/assets/' + n);
            var ctx = new OAC(1, 1, 44100);
            return new Promise(function(done) {
                ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
                    function(buffer) {
                        Module.zvSounds['assets/' + n] = {buffer: buffer, ms: Math.ceil(buffer.duration * 1000)};
                        done();
                    },
                    function() { console.log('zorvane: media: assets/' + n + ': the browser cannot decode it'); done(); });
            });
        });
        Promise.all(jobs).then(function() { _zv_web_start(); });
    }
    if (!persistent || typeof IDBFS === 'undefined' || !window.indexedDB) {
        if (persistent) Module.zvStoreError = 'this browser keeps no stored data';
        decodeSounds();
        return;
    }
    FS.mount(IDBFS, {}, '/data');
    FS.syncfs(true, function(err) {
        if (err) Module.zvStoreError = String(err.message || err.code || err);
        decodeSounds();
    });
});

// Why the stored folder could not be read at start, or an empty text.
EM_JS(void, zv_store_error, (char* text, int size), {
    stringToUTF8(Module.zvStoreError || "", text, size);
});

// Why the last store failed.
EM_JS(void, zv_store_failure, (char* text, int size), {
    stringToUTF8(Module.zvStoreFailure || 'error', text, size);
});

// One store at a time; a file replaced during a store is stored by the next one. The
// host hears when what it asked for is in IndexedDB, or why it is not.
EM_JS(void, zv_persist, (), {
    if (!Module.zvPersistent) return;
    if (Module.zvSyncing) { Module.zvSyncAgain = true; return; }
    Module.zvSyncing = true;
    function done(err) {
        if (err) {
            Module.zvStoreFailure = String((err && (err.message || err.name || err.code)) || err);
            _zv_web_store_failed();
        }
        if (Module.zvSyncAgain) {
            Module.zvSyncAgain = false;
            sync();
            return;
        }
        Module.zvSyncing = false;
        if (!err) _zv_web_stored();
    }
    function sync() {
        try { FS.syncfs(false, done); } catch (e) { done(e); }
    }
    sync();
});

EM_JS(void, zv_set_persistent, (int on), { Module.zvPersistent = !!on; });

// What the page's tests and its glue can read of the race after each frame.
EM_JS(void, zv_show_race, (int frame, double throttle, double speed), {
    Module.zvRace = {frame: frame, throttle: throttle, speed: speed};
});

EM_JS(void, zv_release_controls, (), { if (Module.zvReleaseControls) Module.zvReleaseControls(); });

namespace {

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 240;
constexpr const char* kAppDir = "/app";
constexpr const char* kRecordName = "track1.tim";
// "5 s after the race finishes": the frames of 5 s at the 33 ms frame timer.
constexpr uint32_t kDemoTailFrames = 152;
// Wall-clock milliseconds of game frames per animation frame in the demo.
constexpr double kDemoBudgetMs = 12.0;

enum class Stage { kTitle, kCountdown, kRacing, kFinished };
enum class Action { kNone, kPause, kRestart, kMute };

const char* StageText(Stage s) {
    switch (s) {
    case Stage::kTitle: return "title";
    case Stage::kCountdown: return "countdown";
    case Stage::kRacing: return "racing";
    default: return "finished";
    }
}

struct KeyMap {
    const char* code;
    uint16_t key;
    Action action;
};
const KeyMap kKeys[] = {
    {"ArrowUp", AVK_UP, Action::kNone}, {"KeyW", AVK_UP, Action::kNone},
    {"ArrowDown", AVK_DOWN, Action::kNone}, {"KeyS", AVK_DOWN, Action::kNone},
    {"ArrowLeft", AVK_LEFT, Action::kNone}, {"KeyA", AVK_LEFT, Action::kNone},
    {"ArrowRight", AVK_RIGHT, Action::kNone}, {"KeyD", AVK_RIGHT, Action::kNone},
    {"Enter", AVK_SELECT, Action::kNone}, {"NumpadEnter", AVK_SELECT, Action::kNone},
    {"Space", AVK_SELECT, Action::kNone},
    {"KeyP", 0, Action::kPause}, {"KeyR", 0, Action::kRestart}, {"KeyM", 0, Action::kMute},
};

// The page's touch controls, numbered as the page's glue numbers them.
uint16_t ControlKey(int control) {
    static const uint16_t kControls[] = {0, AVK_LEFT, AVK_RIGHT, AVK_UP, AVK_DOWN, AVK_SELECT};
    return control > 0 && control < 6 ? kControls[control] : 0;
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class WebRun {
public:
    void Main();
    void Start();
    void Stored();
    void StoreFailed(const char* reason);
    void Control(int control, bool down, int source);
    void DoAction(Action action);

private:
    static EM_BOOL OnAnimationFrame(double time, void* self);
    static void OnTimeout(void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void* self);
    static EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* event, void* self);
    static EM_BOOL OnBlur(int type, const EmscriptenFocusEvent* event, void* self);

    bool Setup();
    bool LaunchApplet();
    void ReleaseApplet();
    void Restart();
    void DemoTick();
    void ScheduleFrame();
    void CancelFrame();
    bool Step();            // one timer or media event on the virtual clock
    void RunFrame(const zvsim::PendingTimer& timer);
    void Deliver(uint16_t code, bool press);
    void Hold(uint16_t code, int source, bool down);
    void ReleaseLatched();
    void ReleaseAllHeld();
    bool Suspended() const { return paused_ || hidden_; }
    void SetSuspended(bool paused, bool hidden);
    void SetMuted(bool muted);
    void UpdateStage();
    void SetStage(Stage stage);
    void ShowFrameTimes();
    void ShowStoredRecord(const char* suffix);
    void Say(const std::string& text);

    bool demo_ = false, store_ = false, mute_ = false, ended_ = false;
    bool paused_ = false, hidden_ = false;
    uint64_t suspendedAtMs_ = 0;   // real clock when the run was suspended
    uint32_t holdFrame_ = 0;
    std::string dataDir_;
    zvsim::KeyScript script_;
    size_t nextScriptEvent_ = 0;
    uint32_t endFrame_ = 0;

    zvsim::Clock clock_;
    zvsim::DeviceScreen screen_;
    zvsim::SimShell shell_;
    std::unique_ptr<zvsim::ResourceStore> resources_;
    zvweb::WebAudio audio_;
    IModule* module_ = nullptr;
    IApplet* applet_ = nullptr;
    const RaceScene* scene_ = nullptr;   // inside the applet; read only
    long timeout_ = 0;                   // the pending frame timeout, 0 when none

    uint32_t frame_ = 0;
    Stage stage_ = Stage::kTitle;
    bool saved_ = false;       // a record was replaced since the last store
    std::string finishShown_;  // this race's finish as the finish screen shows it
    // Held keys: the sources (keyboard codes, touches) that hold each game key down.
    std::vector<std::pair<uint16_t, int>> held_;
    // The frame at which each game key was last pressed, and the keys let go before
    // any frame saw them: their release waits for the end of the next frame, so a tap
    // always reaches the game.
    std::vector<std::pair<uint16_t, uint32_t>> pressedAt_;
    std::vector<uint16_t> latched_;
    // Racing frames: their work in milliseconds, and when each started and ended on the
    // page's clock.
    std::vector<double> racingFrameMs_, racingStarts_, racingEnds_;
    double racingStartMs_ = 0, racingEndMs_ = 0;
    uint64_t racingDraws_ = 0;
};

WebRun g_run;

void WebRun::Main() {
    char value[32] = {};
    demo_ = zv_page_option("demo", value, sizeof value) != 0;
    store_ = zv_page_option("store", value, sizeof value) != 0;
    mute_ = zv_page_option("mute", value, sizeof value) != 0;
    if (!mute_ && !demo_ && zv_note_get("mute", value, sizeof value)) mute_ = std::strcmp(value, "1") == 0;
    if (zv_page_option("hold", value, sizeof value)) holdFrame_ = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    // The demo plays in a folder of its own that starts empty, so it is the same race
    // (without a ghost) on every visit and leaves the player's record alone.
    const bool persistent = !demo_ || store_;
    dataDir_ = persistent ? "/data" : "/demo-data";
    zv_set_persistent(persistent);
    zv_set_text("status", "loading");
    zv_prepare(persistent);
}

// A message takes the place of the touch help.
void WebRun::Say(const std::string& text) {
    zv_set_text("help", "");
    zv_set_text("message", text.c_str());
}

bool WebRun::Setup() {
    if (demo_) {
        std::vector<uint8_t> data;
        std::string error;
        if (!zvsim::ReadInputFile(std::string(kAppDir) + "/demo.keys", zvsim::InputKind::kKeyScript,
                                  &data, &error)) {
            const std::string text = "error: demo.keys: " + error;
            zv_set_text("status", text.c_str());
            return false;
        }
        zvsim::KeyScriptError fault;
        if (!zvsim::ParseKeyScript(reinterpret_cast<const char*>(data.data()), data.size(), &script_,
                                   &fault)) {
            const std::string text = "error: demo.keys:" + std::to_string(fault.line) + ": " + fault.reason;
            zv_set_text("status", text.c_str());
            return false;
        }
        endFrame_ = script_.endFrame;
        if (endFrame_ == 0) {
            endFrame_ = (script_.events.empty() ? 0 : script_.events.back().frame) + kDemoTailFrames;
        }
    }
    mkdir(dataDir_.c_str(), 0755);
    char storeError[256] = {};
    zv_store_error(storeError, sizeof storeError);
    if (storeError[0]) {
        Say(std::string("The stored record could not be read (") + storeError +
            "): a record made now lasts until the page is closed.");
    }
    // A replaced file is stored in IndexedDB once it is whole; one that could not be
    // written is said on the page, as the desktop says it in its window.
    zvsim::FileFaults hooks;
    hooks.onCommitStep = [this](zvsim::CommitStep step) {
        if (step == zvsim::CommitStep::kDirSynced) {
            saved_ = true;
            zv_persist();
        }
    };
    zvsim::SetFileFaults(hooks);
    zvsim::SetSaveFailureHandler([this](const zvsim::SaveFailure& failure) {
        Say("Not saved: " + failure.name + ": " + failure.reason + "; the old record is kept.");
    });

    clock_.Init(demo_);
    zvsim::InitHelpers(0, [this] { return clock_.UptimeMs(); });
    screen_.Init(kScreenWidth, kScreenHeight);
    zvweb::InitWebGraphics(&screen_, "#canvas", [] {});
    if (!zvweb::WebGLAvailable()) {
        zv_set_text("status", "error: this browser offers no WebGL");
        return false;
    }
    resources_.reset(new zvsim::ResourceStore(kAppDir));
    audio_.Init([this] { return clock_.Now(); }, demo_);
    SetMuted(mute_);

    zvsim::SimShell::Services services;
    services.create = [this](AEECLSID cls) -> void* {
        if (cls == AEECLSID_FILEMGR) return zvsim::CreateFileMgr(dataDir_);
        if (cls == AEECLSID_MEDIAUTIL) return audio_.CreateMediaUtil();
        return nullptr;
    };
    services.loadResource = [this](const char* file, uint16_t id, int type) {
        return resources_->Load(file, id, type);
    };
    services.freeResource = [this](void* block) { resources_->Free(block); };
    services.resourceSize = [this](const void* block) { return resources_->BlockSize(block); };
    shell_.Init(&clock_, &screen_, services);

    ShowStoredRecord("");
    return LaunchApplet();
}

// The platform's start of an applet: the module, its applet, and the start event.
bool WebRun::LaunchApplet() {
    if (AEEMod_Load(shell_.Get(), zvsim::HelperTable(), &module_) != AEE_SUCCESS || !module_) {
        module_ = nullptr;
        zv_set_text("status", "error: the module could not be loaded");
        return false;
    }
    void* object = nullptr;
    if (module_->pvt->CreateInstance(module_, shell_.Get(), AEECLSID_ZORVANE, &object) != AEE_SUCCESS ||
        !object) {
        zv_set_text("status", "error: the game could not start (see the console)");
        return false;
    }
    applet_ = static_cast<IApplet*>(object);
    // The applet record begins with its interface; its scene is the one RaceScene.
    scene_ = static_cast<const RaceScene*>(reinterpret_cast<zv::Applet*>(applet_)->scene);
    return true;
}

// The platform's end of an applet: the stop event, then the applet and the module
// released; none of their timers fires after.
void WebRun::ReleaseApplet() {
    if (applet_) {
        applet_->pvt->HandleEvent(applet_, EVT_APP_STOP, 0, 0);
        applet_->pvt->Release(applet_);
        applet_ = nullptr;
    }
    scene_ = nullptr;
    shell_.CancelAllTimers();
    if (module_) {
        module_->pvt->Release(module_);
        module_ = nullptr;
    }
}

// Race again, as the desktop does it: a fresh applet that reads the record the last
// race saved, so a race won is the next one's ghost.
void WebRun::Restart() {
    if (demo_ || !applet_) return;
    CancelFrame();
    ReleaseAllHeld();
    ReleaseApplet();
    stage_ = Stage::kTitle;
    finishShown_.clear();
    racingFrameMs_.clear();
    racingStarts_.clear();
    racingEnds_.clear();
    racingDraws_ = 0;
    // The fresh applet starts running: racing again ends a pause.
    if (paused_) {
        paused_ = false;
        zv_set_class("paused", false);
        audio_.SetPaused(false);
    }
    if (!LaunchApplet()) return;
    SetStage(Stage::kTitle);
    applet_->pvt->HandleEvent(applet_, EVT_APP_START, 0, 0);
    audio_.Pump();
    ScheduleFrame();
}

void WebRun::Start() {
    if (!Setup()) return;
    SetStage(Stage::kTitle);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnBlur);
    emscripten_set_visibilitychange_callback(this, true, OnVisibility);
    applet_->pvt->HandleEvent(applet_, EVT_APP_START, 0, 0);
    audio_.Pump();
    if (demo_) {
        emscripten_request_animation_frame_loop(OnAnimationFrame, this);
    } else {
        ScheduleFrame();
    }
}

void WebRun::Stored() {
    if (saved_) ShowStoredRecord(" stored");
    saved_ = false;
}

void WebRun::StoreFailed(const char* reason) {
    Say(std::string("Not saved: the browser would not store the record (") + reason +
        "); it lasts until the page is closed.");
}

// The record as the finish screen showed it when this page saw the race; a record from
// elsewhere shows its line crossing, named so.
void WebRun::ShowStoredRecord(const char* suffix) {
    const std::string path = dataDir_ + "/" + kRecordName;
    if (!FileExists(path)) {
        zv_set_text("record", "no record");
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    zvrecord::Report report;
    // Read as the game reads it, against the track the page plays.
    std::vector<uint8_t> trackPath;
    zvrecord::TrackFrames track;
    if (zvsim::ReadInputFile(path, zvsim::InputKind::kRecord, &bytes, &error) &&
        zvrecord::LoadTrackFrames(std::string(kAppDir) + "/track1.bar", &trackPath, &track, &error)) {
        report = zvrecord::ReadRecord(bytes.data(), bytes.size(), track.View());
        error = report.reason;
    }
    if (!report.valid) {
        zv_set_text("record", "no record");
        Say("The stored record was damaged (" + error + "): the next finish replaces it.");
        return;
    }
    const std::string crossing = std::to_string(report.finish);
    char note[64] = {};
    std::string shown;
    if (!finishShown_.empty()) {
        zv_note_set("record", (crossing + " " + finishShown_).c_str());
        shown = finishShown_;
    } else if (zv_note_get("record", note, sizeof note) && std::strncmp(note, (crossing + " ").c_str(),
                                                                        crossing.size() + 1) == 0) {
        shown = note + crossing.size() + 1;
    }
    const std::string text = shown.empty()
                                 ? "record " + zvrecord::FormatTime(report.finish) + " (line crossing)" + suffix
                                 : "record " + shown + suffix;
    zv_set_text("record", text.c_str());
}

void WebRun::SetStage(Stage stage) {
    stage_ = stage;
    zv_set_text("status", StageText(stage));
}

// The stage as the race record defines it; the finish time is the one the finish
// screen shows.
void WebRun::UpdateStage() {
    if (!scene_ || stage_ == Stage::kFinished) return;
    Stage now = Stage::kRacing;
    if (scene_->titleShown) now = Stage::kTitle;
    else if (scene_->finished) now = Stage::kFinished;
    else if (scene_->raceClock < 0) now = Stage::kCountdown;
    if (now == stage_) return;
    SetStage(now);
    if (now == Stage::kRacing) racingStartMs_ = emscripten_get_now();
    if (now == Stage::kFinished) {
        racingEndMs_ = emscripten_get_now();
        finishShown_ = zvrecord::FormatTime(scene_->finishTime);
        const std::string text = "finish " + finishShown_;
        zv_set_text("status", text.c_str());
        ShowFrameTimes();
        if (saved_) ShowStoredRecord("");
    }
}

// The page's figures of its racing frames: their work, and for a player's page the
// intervals between their starts and the shortest wait from one's end to the next one's
// start (the handset's rule says 33 ms).
void WebRun::ShowFrameTimes() {
    if (racingFrameMs_.empty()) return;
    std::vector<double> sorted = racingFrameMs_;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double p95 = sorted[sorted.size() * 95 / 100];
    const double until = racingEndMs_ > racingStartMs_ ? racingEndMs_ : emscripten_get_now();
    const double pace = until > racingStartMs_
                            ? 1000.0 * static_cast<double>(sorted.size()) / (until - racingStartMs_)
                            : 0.0;
    char text[256];
    int used = std::snprintf(text, sizeof text,
                             "racing frame median %.2f ms, p95 %.2f ms, %zu frames, %.0f frames/s, %.1f draws a frame",
                             median, p95, sorted.size(), pace,
                             static_cast<double>(racingDraws_) / static_cast<double>(sorted.size()));
    if (!demo_ && racingStarts_.size() > 2) {
        std::vector<double> intervals;
        double shortestWait = 1e9;
        for (size_t i = 1; i < racingStarts_.size(); ++i) {
            intervals.push_back(racingStarts_[i] - racingStarts_[i - 1]);
            shortestWait = std::min(shortestWait, racingStarts_[i] - racingEnds_[i - 1]);
        }
        std::sort(intervals.begin(), intervals.end());
        std::snprintf(text + used, sizeof text - used, "; interval median %.1f ms, shortest wait %.1f ms",
                      intervals[intervals.size() / 2], shortestWait);
    }
    zv_set_text("frametime", text);
}

void WebRun::RunFrame(const zvsim::PendingTimer& timer) {
    ++frame_;
    while (nextScriptEvent_ < script_.events.size() && script_.events[nextScriptEvent_].frame <= frame_) {
        const zvsim::KeyEvent& event = script_.events[nextScriptEvent_++];
        Deliver(event.code, event.press);
    }
    const double start = emscripten_get_now();
    const unsigned drawsBefore = zvweb::FixedFunctionDrawCount();
    timer.callback(timer.user);
    const double end = emscripten_get_now();
    if (stage_ == Stage::kRacing) {
        racingFrameMs_.push_back(end - start);
        racingStarts_.push_back(start);
        racingEnds_.push_back(end);
        racingDraws_ += zvweb::FixedFunctionDrawCount() - drawsBefore;
    }
    audio_.Pump();
    ReleaseLatched();
    UpdateStage();
    if (scene_) zv_show_race(static_cast<int>(frame_), scene_->car.throttle / 65536.0, scene_->car.speed / 65536.0);
    if (!demo_ && stage_ == Stage::kRacing && racingStarts_.size() % 30 == 0) ShowFrameTimes();
    if ((endFrame_ != 0 && demo_ && frame_ >= endFrame_) || (holdFrame_ != 0 && frame_ >= holdFrame_)) {
        ended_ = true;
        if (holdFrame_ != 0 && frame_ >= holdFrame_) {
            const std::string text = "held at frame " + std::to_string(frame_);
            zv_set_text("frame", text.c_str());
        }
    }
}

bool WebRun::Step() {
    zvsim::PendingTimer timer{};
    const bool haveTimer = shell_.NextTimer(&timer);
    uint64_t mediaDue = 0;
    const bool haveMedia = audio_.NextDueMs(&mediaDue);
    if (!haveTimer && !haveMedia) return false;
    if (haveMedia && (!haveTimer || mediaDue < timer.dueMs)) {
        clock_.AdvanceTo(mediaDue);
        audio_.Pump();
        return true;
    }
    clock_.AdvanceTo(timer.dueMs);
    audio_.Pump();
    if (shell_.TakeDueTimer(clock_.Now(), &timer)) RunFrame(timer);
    return true;
}

void WebRun::DemoTick() {
    if (ended_ || !applet_ || Suspended()) return;
    const double start = emscripten_get_now();
    while (!ended_ && emscripten_get_now() - start < kDemoBudgetMs) {
        if (!Step()) {
            ended_ = true;
            break;
        }
    }
}

EM_BOOL WebRun::OnAnimationFrame(double, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    run->DemoTick();
    return run->ended_ ? EM_FALSE : EM_TRUE;
}

// A player's page wakes when the frame timer or a clip's end is due on the real clock,
// and not before: the frame runs in that task and the browser shows it at its next
// animation frame. Suspended, nothing is due.
void WebRun::ScheduleFrame() {
    if (demo_ || ended_ || !applet_ || Suspended() || timeout_ != 0) return;
    zvsim::PendingTimer timer{};
    uint64_t due = UINT64_MAX;
    if (shell_.NextTimer(&timer)) due = timer.dueMs;
    uint64_t mediaDue = 0;
    if (audio_.NextDueMs(&mediaDue)) due = std::min(due, mediaDue);
    if (due == UINT64_MAX) return;
    // The real clock counts whole milliseconds down; a wake a little early looks again.
    const uint64_t now = clock_.RealMs();
    const double wait = due > now ? static_cast<double>(due - now) : 0.0;
    timeout_ = emscripten_set_timeout(OnTimeout, wait, this);
}

void WebRun::CancelFrame() {
    if (timeout_ != 0) emscripten_clear_timeout(timeout_);
    timeout_ = 0;
}

void WebRun::OnTimeout(void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    run->timeout_ = 0;
    if (run->ended_ || !run->applet_ || run->Suspended()) return;
    run->audio_.Pump();
    zvsim::PendingTimer timer{};
    if (run->shell_.TakeDueTimer(run->clock_.Now(), &timer)) run->RunFrame(timer);
    run->ScheduleFrame();
}

void WebRun::Deliver(uint16_t code, bool press) {
    if (!applet_) return;
    if (press) {
        auto found = std::find_if(pressedAt_.begin(), pressedAt_.end(),
                                  [code](const std::pair<uint16_t, uint32_t>& p) { return p.first == code; });
        if (found == pressedAt_.end()) pressedAt_.push_back({code, frame_});
        else found->second = frame_;
    }
    applet_->pvt->HandleEvent(applet_, press ? EVT_KEY_PRESS : EVT_KEY_RELEASE, code, 0);
    audio_.Pump();
    // A key may have started the applet's timer again.
    if (!demo_) {
        CancelFrame();
        ScheduleFrame();
    }
}

// A game key is down while any source holds it: one press when the first source takes
// it, one release when the last lets go, and that release not before a frame has seen
// the key down.
void WebRun::Hold(uint16_t code, int source, bool down) {
    auto has = [&](uint16_t c) {
        return std::any_of(held_.begin(), held_.end(), [c](const std::pair<uint16_t, int>& h) { return h.first == c; });
    };
    const bool wasDown = has(code);
    const auto entry = std::make_pair(code, source);
    auto found = std::find(held_.begin(), held_.end(), entry);
    if (down && found == held_.end()) held_.push_back(entry);
    if (!down && found != held_.end()) held_.erase(found);
    const bool isDown = has(code);
    if (wasDown == isDown || demo_) return;
    auto latched = std::find(latched_.begin(), latched_.end(), code);
    if (isDown) {
        // Taken again before its latched release: the game never saw it go.
        if (latched != latched_.end()) latched_.erase(latched);
        else Deliver(code, true);
        return;
    }
    auto pressed = std::find_if(pressedAt_.begin(), pressedAt_.end(),
                                [code](const std::pair<uint16_t, uint32_t>& p) { return p.first == code; });
    if (pressed != pressedAt_.end() && pressed->second == frame_) {
        if (latched == latched_.end()) latched_.push_back(code);
        return;
    }
    Deliver(code, false);
}

void WebRun::ReleaseLatched() {
    std::vector<uint16_t> due;
    due.swap(latched_);
    for (uint16_t code : due) Deliver(code, false);
}

void WebRun::ReleaseAllHeld() {
    while (!held_.empty()) Hold(held_.back().first, held_.back().second, false);
    ReleaseLatched();
    zv_release_controls();
}

// Paused by the player or hidden, the applet is suspended as a handset suspends it: no
// frame runs, the clock stands (the time away is given back) and the sound waits.
void WebRun::SetSuspended(bool paused, bool hidden) {
    const bool was = Suspended();
    paused_ = paused;
    hidden_ = hidden;
    zv_set_class("paused", paused_);
    const bool now = Suspended();
    if (was == now || !applet_) return;
    if (now) {
        CancelFrame();
        ReleaseAllHeld();
        suspendedAtMs_ = clock_.RealMs();
        applet_->pvt->HandleEvent(applet_, EVT_APP_SUSPEND, 0, 0);
        audio_.SetPaused(true);
    } else {
        if (!demo_) clock_.Hold(clock_.RealMs() - suspendedAtMs_);
        audio_.SetPaused(false);
        applet_->pvt->HandleEvent(applet_, EVT_APP_RESUME, 0, 0);
    }
    audio_.Pump();
    const std::string text = (now ? "suspended at frame " : "resumed at frame ") + std::to_string(frame_);
    zv_set_text("frame", text.c_str());
    if (!now) ScheduleFrame();
}

void WebRun::SetMuted(bool muted) {
    mute_ = muted;
    audio_.SetMuted(muted || demo_);
    zv_set_class("muted", muted);
    zv_set_text("sound", muted ? "sound off" : "");
    if (!demo_) zv_note_set("mute", muted ? "1" : "0");
}

void WebRun::DoAction(Action action) {
    switch (action) {
    case Action::kPause: SetSuspended(!paused_, hidden_); break;
    case Action::kRestart: Restart(); break;
    case Action::kMute: SetMuted(!mute_); break;
    case Action::kNone: break;
    }
}

void WebRun::Control(int control, bool down, int source) {
    const uint16_t code = ControlKey(control);
    if (!code || !applet_) return;
    if (down && paused_) return;
    // Select on a finished race races again, as on the desktop.
    if (down && code == AVK_SELECT && stage_ == Stage::kFinished && !demo_) {
        Restart();
        return;
    }
    // Touch sources sit below the keyboard's (which are positive).
    Hold(code, -1 - (source & 0xffff), down);
}

EM_BOOL WebRun::OnKey(int type, const EmscriptenKeyboardEvent* event, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    const KeyMap* map = nullptr;
    for (const KeyMap& k : kKeys) {
        if (std::strcmp(event->code, k.code) == 0) map = &k;
    }
    if (!map) return EM_FALSE;
    zvweb::WebAudio::Unlock();
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (down && event->repeat) return EM_TRUE;   // a held key is one press
    if (map->action != Action::kNone) {
        if (down) run->DoAction(map->action);
        return EM_TRUE;
    }
    if (!run->applet_ || (down && run->paused_)) return EM_TRUE;
    if (down && map->key == AVK_SELECT && run->stage_ == Stage::kFinished && !run->demo_) {
        run->Restart();
        return EM_TRUE;
    }
    // Keyboard sources are the key's own code text, so two keys for one game key count apart.
    int source = 0;
    for (const char* p = event->code; *p; ++p) source = source * 31 + static_cast<unsigned char>(*p);
    run->Hold(map->key, source & 0x7fffffff, down);
    return EM_TRUE;
}

// A hidden tab suspends the applet and a shown one resumes it (unless the player paused
// it); keys held when the page lost sight of them are let go.
EM_BOOL WebRun::OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    if (!run->applet_) return EM_FALSE;
    run->SetSuspended(run->paused_, event->hidden != 0);
    return EM_TRUE;
}

EM_BOOL WebRun::OnBlur(int, const EmscriptenFocusEvent*, void* self) {
    static_cast<WebRun*>(self)->ReleaseAllHeld();
    return EM_FALSE;
}

}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE void zv_web_start() { g_run.Start(); }
EMSCRIPTEN_KEEPALIVE void zv_web_stored() { g_run.Stored(); }
EMSCRIPTEN_KEEPALIVE void zv_web_store_failed() {
    char reason[256] = {};
    zv_store_failure(reason, sizeof reason);
    g_run.StoreFailed(reason);
}
EMSCRIPTEN_KEEPALIVE void zv_web_control(int control, int down, int source) {
    g_run.Control(control, down != 0, source);
}
EMSCRIPTEN_KEEPALIVE void zv_web_action(int action) {
    g_run.DoAction(action == 1 ? Action::kPause : action == 2 ? Action::kRestart
                   : action == 3 ? Action::kMute : Action::kNone);
}
EMSCRIPTEN_KEEPALIVE void zv_web_unlock() { zvweb::WebAudio::Unlock(); }
}

int main() {
    g_run.Main();
    return 0;
}
