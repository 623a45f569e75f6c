// SPDX-License-Identifier: MIT
// The game in a web page: the platform's services around the same module the simulator
// loads, on the page's one thread. Frames come from requestAnimationFrame: a tick runs the
// applet's timer when it is due, so frames start at least 33 ms after the previous one
// ended, as on the handset. With ?demo the shipped key script drives a virtual clock
// (each expiry advances uptime by exactly its delay, as the headless simulator does) as
// fast as the page can draw, and the element #status follows the race: "title",
// "countdown", "racing", "finished", then "finish M:SS:mmm". The module is linked in, so
// the page reads those from the race record itself, as the autopilot does: read only.
// Page options: demo (play the demo), store (the demo races against and saves to the
// player's stored record instead of an empty folder of its own), hold=N (stop after frame
// N and keep its picture), mute.
#include <emscripten.h>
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
#include "sim/handset/Clock.h"
#include "sim/handset/Device.h"
#include "common/FileBytes.h"
#include "sim/files/FileSystem.h"
#include "sim/handset/Helpers.h"
#include "sim/handset/KeyScript.h"
#include "sim/files/ResourceStore.h"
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

EM_JS(int, zv_page_option, (const char* name, char* value, int size), {
    var params = new URLSearchParams(window.location.search);
    var key = UTF8ToString(name);
    if (!params.has(key)) return 0;
    stringToUTF8(params.get(key) || "", value, size);
    return 1;
});

// The player's folder is kept in IndexedDB: loaded before the game starts, stored after
// each replaced file. Then every sound of the app folder is decoded, and the game starts.
EM_JS(void, zv_prepare, (int persistent), {
    FS.mkdir('/data');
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
        decodeSounds();
        return;
    }
    FS.mount(IDBFS, {}, '/data');
    FS.syncfs(true, function(err) {
        if (err) console.log('zorvane: the stored record could not be read from IndexedDB: ' + err);
        decodeSounds();
    });
});

// One store at a time; a file replaced during a store is stored by the next one. The
// callback tells the host when what it asked for is in IndexedDB.
EM_JS(void, zv_persist, (), {
    if (!Module.zvPersistent) return;
    if (Module.zvSyncing) { Module.zvSyncAgain = true; return; }
    Module.zvSyncing = true;
    FS.syncfs(false, function done(err) {
        if (err) console.log('zorvane: the record could not be stored in IndexedDB: ' + err);
        if (Module.zvSyncAgain) {
            Module.zvSyncAgain = false;
            FS.syncfs(false, done);
            return;
        }
        Module.zvSyncing = false;
        if (!err) _zv_web_stored();
    });
});

EM_JS(void, zv_set_persistent, (int on), { Module.zvPersistent = !!on; });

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

const char* StageText(Stage s) {
    switch (s) {
    case Stage::kTitle: return "title";
    case Stage::kCountdown: return "countdown";
    case Stage::kRacing: return "racing";
    default: return "finished";
    }
}

// The game's own reading of a finish time: m:ss:mmm, each part truncated.
std::string FormatFinish(int32_t raw) {
    const int64_t t = raw;
    const int64_t minutes = (t * 65536 / (60 * 65536)) >> 16;
    const int64_t seconds = (t >> 16) % 60;
    const int64_t ms = (((t * 65536000) >> 16) >> 16) % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%03lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(ms));
    return text;
}

// The record read as the game reads it, against the track the page plays.
bool ReadRecordFile(const std::string& path, const std::string& trackFile, zvrecord::Report* report) {
    std::vector<uint8_t> bytes, trackPath;
    zvrecord::TrackFrames track;
    std::string error;
    if (!zvsim::ReadInputFile(path, zvsim::InputKind::kRecord, &bytes, &error)) return false;
    if (!zvrecord::LoadTrackFrames(trackFile, &trackPath, &track, &error)) return false;
    *report = zvrecord::ReadRecord(bytes.data(), bytes.size(), track.View());
    return report->valid;
}

uint16_t KeyFor(const char* code) {
    static const struct { const char* code; uint16_t key; } kMap[] = {
        {"ArrowUp", AVK_UP}, {"KeyW", AVK_UP}, {"ArrowDown", AVK_DOWN}, {"KeyS", AVK_DOWN},
        {"ArrowLeft", AVK_LEFT}, {"KeyA", AVK_LEFT}, {"ArrowRight", AVK_RIGHT},
        {"KeyD", AVK_RIGHT}, {"Enter", AVK_SELECT}, {"NumpadEnter", AVK_SELECT},
        {"Space", AVK_SELECT},
    };
    for (const auto& m : kMap) {
        if (std::strcmp(code, m.code) == 0) return m.key;
    }
    return 0;
}

class WebRun {
public:
    void Main();
    void Start();
    void Stored();

private:
    static EM_BOOL OnAnimationFrame(double time, void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void* self);
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void* self);
    static EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* event, void* self);
    static EM_BOOL OnBlur(int type, const EmscriptenFocusEvent* event, void* self);

    bool Setup();
    void Tick();
    bool Step();            // one timer or media event on the virtual clock
    void RunFrame(const zvsim::PendingTimer& timer);
    void AfterEvent();
    void Deliver(uint16_t code, bool press);
    void Hold(uint16_t code, int source, bool down);
    void ReleaseAllHeld();
    void UpdateStage();
    void SetStage(Stage stage);
    void ShowFrameTimes();
    void ShowStoredRecord(const char* suffix);
    int TouchZone(long x, long y) const;

    bool demo_ = false, store_ = false, mute_ = false, ended_ = false, hidden_ = false;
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

    uint32_t frame_ = 0;
    Stage stage_ = Stage::kTitle;
    bool saved_ = false;
    // Held keys: the sources (keyboard codes, touches) that hold each game key down.
    std::vector<std::pair<uint16_t, int>> held_;
    std::vector<std::pair<int, uint16_t>> touches_;   // touch identifier -> key
    // Frame work of racing frames, milliseconds on the page's clock.
    std::vector<double> racingFrameMs_;
    double racingStartMs_ = 0, racingEndMs_ = 0;
    uint64_t racingDraws_ = 0;
};

WebRun g_run;

void WebRun::Main() {
    char value[32] = {};
    demo_ = zv_page_option("demo", value, sizeof value) != 0;
    store_ = zv_page_option("store", value, sizeof value) != 0;
    mute_ = zv_page_option("mute", value, sizeof value) != 0;
    if (zv_page_option("hold", value, sizeof value)) holdFrame_ = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    // The demo plays in a folder of its own that starts empty, so it is the same race
    // (without a ghost) on every visit and leaves the player's record alone.
    const bool persistent = !demo_ || store_;
    dataDir_ = persistent ? "/data" : "/demo-data";
    zv_set_persistent(persistent);
    zv_set_text("status", "loading");
    zv_prepare(persistent);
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
    // A replaced file is stored in IndexedDB once it is whole.
    zvsim::FileFaults hooks;
    hooks.onCommitStep = [this](zvsim::CommitStep step) {
        if (step == zvsim::CommitStep::kDirSynced) {
            saved_ = true;
            zv_persist();
        }
    };
    zvsim::SetFileFaults(hooks);

    clock_.Init(demo_);
    zvsim::InitHelpers(0, [this] { return clock_.UptimeMs(); });
    screen_.Init(kScreenWidth, kScreenHeight);
    zvweb::InitWebGraphics(&screen_, "#canvas", [] {});
    if (!zvweb::WebGLAvailable()) {
        zv_set_text("status", "error: this browser offers no WebGL");
        return false;
    }
    resources_.reset(new zvsim::ResourceStore(kAppDir));
    audio_.Init([this] { return clock_.Now(); }, mute_ || demo_);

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

void WebRun::Start() {
    if (!Setup()) return;
    SetStage(Stage::kTitle);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnBlur);
    emscripten_set_touchstart_callback("#canvas", this, true, OnTouch);
    emscripten_set_touchmove_callback("#canvas", this, true, OnTouch);
    emscripten_set_touchend_callback("#canvas", this, true, OnTouch);
    emscripten_set_touchcancel_callback("#canvas", this, true, OnTouch);
    emscripten_set_visibilitychange_callback(this, true, OnVisibility);
    applet_->pvt->HandleEvent(applet_, EVT_APP_START, 0, 0);
    emscripten_request_animation_frame_loop(OnAnimationFrame, this);
}

void WebRun::Stored() {
    if (saved_) ShowStoredRecord(" stored");
}

void WebRun::ShowStoredRecord(const char* suffix) {
    zvrecord::Report report;
    if (ReadRecordFile(dataDir_ + "/" + kRecordName, std::string(kAppDir) + "/track1.bar", &report)) {
        const std::string text = "record " + FormatFinish(report.finish) + suffix;
        zv_set_text("record", text.c_str());
    } else {
        zv_set_text("record", "no record");
    }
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
        const std::string text = "finish " + FormatFinish(scene_->finishTime);
        zv_set_text("status", text.c_str());
        ShowFrameTimes();
    }
}

void WebRun::ShowFrameTimes() {
    if (racingFrameMs_.empty()) return;
    std::vector<double> sorted = racingFrameMs_;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double p95 = sorted[sorted.size() * 95 / 100];
    const double pace = racingEndMs_ > racingStartMs_
                            ? 1000.0 * static_cast<double>(sorted.size()) / (racingEndMs_ - racingStartMs_)
                            : 0.0;
    char text[160];
    std::snprintf(text, sizeof text,
                  "racing frame median %.2f ms, p95 %.2f ms, %zu frames, %.0f frames/s, %.1f draws a frame",
                  median, p95, sorted.size(), pace,
                  static_cast<double>(racingDraws_) / static_cast<double>(sorted.size()));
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
    const double spent = emscripten_get_now() - start;
    if (stage_ == Stage::kRacing) {
        racingFrameMs_.push_back(spent);
        racingDraws_ += zvweb::FixedFunctionDrawCount() - drawsBefore;
    }
    AfterEvent();
    UpdateStage();
    if ((endFrame_ != 0 && demo_ && frame_ >= endFrame_) || (holdFrame_ != 0 && frame_ >= holdFrame_)) {
        ended_ = true;
        if (holdFrame_ != 0 && frame_ >= holdFrame_) {
            const std::string text = "held at frame " + std::to_string(frame_);
            zv_set_text("frame", text.c_str());
        }
    }
}

void WebRun::AfterEvent() { audio_.Pump(); }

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

void WebRun::Tick() {
    if (ended_ || !applet_ || hidden_) return;
    if (demo_) {
        const double start = emscripten_get_now();
        while (!ended_ && emscripten_get_now() - start < kDemoBudgetMs) {
            if (!Step()) {
                ended_ = true;
                break;
            }
        }
        return;
    }
    // Real time: what is due now, at most one frame per animation frame.
    audio_.Pump();
    zvsim::PendingTimer timer{};
    if (shell_.TakeDueTimer(clock_.Now(), &timer)) RunFrame(timer);
}

EM_BOOL WebRun::OnAnimationFrame(double, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    run->Tick();
    return run->ended_ ? EM_FALSE : EM_TRUE;
}

void WebRun::Deliver(uint16_t code, bool press) {
    if (!applet_) return;
    applet_->pvt->HandleEvent(applet_, press ? EVT_KEY_PRESS : EVT_KEY_RELEASE, code, 0);
    AfterEvent();
}

// A game key is down while any source holds it: one press when the first source takes
// it, one release when the last lets go.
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
    if (wasDown != isDown && !demo_) Deliver(code, isDown);
}

void WebRun::ReleaseAllHeld() {
    while (!held_.empty()) Hold(held_.back().first, held_.back().second, false);
    touches_.clear();
}

EM_BOOL WebRun::OnKey(int type, const EmscriptenKeyboardEvent* event, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    const uint16_t code = KeyFor(event->code);
    if (!code) return EM_FALSE;
    zvweb::WebAudio::Unlock();
    if (type == EMSCRIPTEN_EVENT_KEYDOWN && event->repeat) return EM_TRUE;   // a held key is one press
    // Keyboard sources are the key's own code text, so two keys for one game key count apart.
    int source = 0;
    for (const char* p = event->code; *p; ++p) source = source * 31 + static_cast<unsigned char>(*p);
    run->Hold(code, source & 0x7fffffff, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE;
}

// Zones of the canvas, as the page's overlay marks them: the left sixth steers left, the
// next sixth right, the middle third is select, the right third is the throttle.
int WebRun::TouchZone(long x, long y) const {
    double w = 0, h = 0;
    emscripten_get_element_css_size("#canvas", &w, &h);
    (void)y;
    if (w <= 0) return 0;
    const double f = static_cast<double>(x) / w;
    if (f < 1.0 / 6.0) return AVK_LEFT;
    if (f < 2.0 / 6.0) return AVK_RIGHT;
    if (f < 4.0 / 6.0) return AVK_SELECT;
    return AVK_UP;
}

EM_BOOL WebRun::OnTouch(int type, const EmscriptenTouchEvent* event, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    zvweb::WebAudio::Unlock();
    // Touch sources sit below the keyboard's (which are positive).
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& t = event->touches[i];
        if (!t.isChanged) continue;
        const int source = -1 - static_cast<int>(t.identifier & 0xffff);
        auto found = std::find_if(run->touches_.begin(), run->touches_.end(),
                                  [&](const std::pair<int, uint16_t>& p) { return p.first == source; });
        const bool ends = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
        const uint16_t zone = ends ? 0 : static_cast<uint16_t>(run->TouchZone(t.targetX, t.targetY));
        if (found != run->touches_.end() && found->second != zone) {
            run->Hold(found->second, source, false);
            run->touches_.erase(found);
            found = run->touches_.end();
        }
        if (zone && found == run->touches_.end()) {
            run->touches_.push_back({source, zone});
            run->Hold(zone, source, true);
        }
    }
    return EM_TRUE;
}

// A hidden tab suspends the applet and a shown one resumes it; keys held when the page
// lost sight of them are let go.
EM_BOOL WebRun::OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    if (!run->applet_) return EM_FALSE;
    const bool hidden = event->hidden != 0;
    if (hidden == run->hidden_) return EM_TRUE;
    run->hidden_ = hidden;
    if (hidden) run->ReleaseAllHeld();
    run->applet_->pvt->HandleEvent(run->applet_, hidden ? EVT_APP_SUSPEND : EVT_APP_RESUME, 0, 0);
    run->AfterEvent();
    const std::string text = (hidden ? "suspended at frame " : "resumed at frame ") + std::to_string(run->frame_);
    zv_set_text("frame", text.c_str());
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
}

int main() {
    g_run.Main();
    return 0;
}
