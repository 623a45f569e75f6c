// SPDX-License-Identifier: MIT
// The game in a web page: the page's glue around the same handset and stepping loop the
// desktop runs (sim/handset/), on the page's media (Web Audio) and graphics (WebGL)
// backends, on the page's one thread. A player's page wakes on its own timer when the
// handset's frame timer is due (33 ms after the previous frame ended), so frames come
// as often as on the desktop; the browser shows each picture at its next animation
// frame; with a board, on the paced virtual clock instead (each expiry advances uptime by
// exactly its delay, waited for in real time), so the board can replay the race. With
// ?demo the shipped key script drives the virtual clock as fast as the page can draw.
// The element #status follows the race: "title", "countdown", "racing", "finished",
// then "finish M:SS:mmm", all from the applet's race status; before a player's race,
// "menu" while the desktop's track menu is up (drawn over the picture, the track shown
// named in #track).
// Page options: demo (play the demo), store (the demo races against and saves to the
// player's stored record instead of an empty folder of its own), hold=N (stop after frame
// N and keep its picture), mute, volume=N (per cent, as the desktop's --volume),
// no-overlay (the game's picture alone, without the shell's race overlay), board=URL (the
// board of the chosen track and where races are sent, web/page/board.js), name=NAME (the
// player's name on it).
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "host/Applet.h"
#include "platform/AEEModule.h"
#include "platform/RaceStatus.h"
#include "sim/board/RaceKeys.h"
#include "sim/files/FileSystem.h"
#include "sim/files/Tracks.h"
#include "sim/handset/Backends.h"
#include "sim/handset/Handset.h"
#include "sim/handset/KeyHold.h"
#include "sim/handset/KeyScript.h"
#include "sim/handset/Stepper.h"
#include "sim/player/RaceFeed.h"
#include "sim/player/RaceOverlay.h"
#include "sim/player/RaceRetry.h"
#include "sim/player/TrackMenu.h"
#include "sim/sound/RaceSoundRules.h"
#include "checks/RecordReport.h"
#include "web/host/WebAudio.h"
#include "web/renderer/Egl.h"
#include "web/renderer/Renderer.h"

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
        var actions = {pause: 1, restart: 2, title: 2, mute: 3, retry: 4};
        if (actions[name]) _zv_web_action(actions[name]);
    };
    Module.zvUnlock = function() { _zv_web_unlock(); };
    Module.zvTakeGhost = function(name, bytes) {
        FS.writeFile('/ghost.tim', bytes);
        Module.zvGhostName = String(name);
        _zv_web_ghost();
    };
    Module.zvSaveRecord = function() { _zv_web_save_record(); };
    function decodeSounds() {
        Module.zvSounds = {};
        var names = [];
        try {
            names = FS.readdir('/app/assets').filter(function(n) { return /[.](wav|flac)$/i.test(n); });
        } catch (e) {}
        var OAC = window.OfflineAudioContext || window.webkitOfflineAudioContext;
        var jobs = names.map(function(n) {
            if (!OAC) return Promise.resolve();
            var bytes = FS.readFile('/app/assets/' + n);
            var ctx = new OAC(1, 1, 44100);
            return new Promise(function(done) {
                ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
                    function(buffer) {
                        // The module names its clips by their WAV files.
                        var clip = 'assets/' + n.replace(/[.]flac$/i, '.wav');
                        Module.zvSounds[clip] = {buffer: buffer, ms: Math.ceil(buffer.duration * 1000)};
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
EM_JS(void, zv_show_race, (int frame, double throttle, double speed, int ghost), {
    Module.zvRace = {frame: frame, throttle: throttle, speed: speed, ghost: ghost};
});

// A retry's frames, for the page's tests: the last frame before the key, and the first
// frames of its countdown and of its race.
EM_JS(void, zv_show_retry, (int stage, int frame), {
    if (stage === 0) Module.zvRetry = {key: frame};
    else if (Module.zvRetry && stage === 1 && !('countdown' in Module.zvRetry)) Module.zvRetry.countdown = frame;
    else if (Module.zvRetry && stage === 2 && !('go' in Module.zvRetry)) Module.zvRetry.go = frame;
});

// The race overlay, premultiplied by nothing: straight RGBA over the game's picture.
EM_JS(void, zv_show_overlay, (const uint8_t* rgba, int width, int height), {
    var canvas = document.getElementById('overlay');
    if (!canvas) return;
    var context = canvas.getContext('2d');
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4).slice();
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
});

EM_JS(void, zv_clear_overlay, (), {
    var canvas = document.getElementById('overlay');
    if (canvas) canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
});

// The tracks the page lists (/app/tracks.json, written by the build): how many, one
// field of one as text or as a number, and one's outline (x, y pairs in metres) as floats.
EM_JS(int, zv_tracks_load, (), {
    try { Module.zvTracks = JSON.parse(FS.readFile('/app/tracks.json', {encoding: 'utf8'})); } catch (e) { Module.zvTracks = []; }
    return Array.isArray(Module.zvTracks) ? Module.zvTracks.length : 0;
});

EM_JS(void, zv_track_field, (int index, const char* field, char* value, int size), {
    var track = Module.zvTracks[index] || {};
    var text = track[UTF8ToString(field)];
    stringToUTF8(text === undefined ? "" : String(text), value, size);
});

EM_JS(double, zv_track_number, (int index, const char* field), {
    var value = Number((Module.zvTracks[index] || {})[UTF8ToString(field)]);
    return isFinite(value) ? value : 0;
});

EM_JS(int, zv_track_outline, (int index, float* out, int max), {
    var outline = (Module.zvTracks[index] || {}).outline;
    if (!Array.isArray(outline)) return 0;
    var count = Math.min(outline.length, max);
    for (var i = 0; i < count; ++i) HEAPF32[(out >> 2) + i] = Number(outline[i]) || 0;
    return count;
});

// The chosen track (the one raced next, whose board the page shows) and the line that
// says what the page shows of the tracks, for readers of the page and its tests.
EM_JS(void, zv_show_track, (const char* name, const char* line, int board), {
    Module.zvTrack = UTF8ToString(name);
    var element = document.getElementById('track');
    if (element) element.textContent = UTF8ToString(line);
    if (board && Module.zvBoardShow) Module.zvBoardShow(Module.zvTrack);
});

// A chosen track's .bar from beside the page, into the app folder; the host hears
// whether it came.
EM_JS(void, zv_fetch_track, (const char* name, int index), {
    var track = UTF8ToString(name);
    fetch('tracks/' + track + '.bar').then(function(response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.arrayBuffer();
    }).then(function(bytes) {
        try { FS.mkdir('/app/tracks'); } catch (e) {}
        FS.writeFile('/app/tracks/' + track + '.bar.part', new Uint8Array(bytes));
        FS.rename('/app/tracks/' + track + '.bar.part', '/app/tracks/' + track + '.bar');
        _zv_web_track_fetched(index, 1);
    }).catch(function(error) {
        Module.zvFetchError = String(error && error.message || error);
        _zv_web_track_fetched(index, 0);
    });
});

EM_JS(void, zv_ghost_name, (char* text, int size), {
    stringToUTF8(Module.zvGhostName || 'ghost', text, size);
});

EM_JS(void, zv_fetch_error, (char* text, int size), {
    stringToUTF8(Module.zvFetchError || 'error', text, size);
});

// The player's record of the chosen track handed to the browser as a file to keep or
// share; false when there is none.
EM_JS(int, zv_offer_file, (const char* path, const char* name), {
    var bytes;
    try { bytes = FS.readFile(UTF8ToString(path)); } catch (e) { return 0; }
    var url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    var link = document.createElement('a');
    link.href = url;
    link.download = UTF8ToString(name);
    Module.zvOffered = {name: link.download, size: bytes.length};
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
    return 1;
});

EM_JS(void, zv_release_controls, (), { if (Module.zvReleaseControls) Module.zvReleaseControls(); });

// The page's board (board.js): whether it has one, and the race just driven handed to it
// as a key script (an empty one when a new race begins).
EM_JS(int, zv_board_set, (), { return Module.zvBoard ? 1 : 0; });

EM_JS(void, zv_board_race, (const char* keys, int track), {
    if (Module.zvBoardRace) Module.zvBoardRace(UTF8ToString(keys), track);
});

namespace {

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 240;
constexpr const char* kAppDir = "/app";
constexpr const char* kRecordName = "track1.tim";
// "5 s after the race finishes": the frames of 5 s at the 33 ms frame timer.
constexpr uint32_t kDemoTailFrames = 152;
// Wall-clock milliseconds of game frames per animation frame in the demo.
constexpr double kDemoBudgetMs = 12.0;
// An expiry this long or longer after the one before is no step of the game (the
// applet's frame timer skips such a gap rather than jump), so no key is seen in it.
constexpr uint32_t kNoStepGapMs = 500;
// The most outline floats a track brings (x, y pairs, a pair every 5 m or so).
constexpr int kMaxOutlineFloats = 16384;
// The menu's foot: a page has no quit key.
constexpr const char* kMenuKeys = "LEFT RIGHT: TRACK   SELECT: RACE";

// kRestart: a fresh applet at its title; kRetry: a fresh one straight into the countdown.
enum class Action { kNone, kPause, kRestart, kMute, kRetry };

const char* StageText(RaceState s) {
    switch (s) {
    case RaceState::kTitle: return "title";
    case RaceState::kCountdown: return "countdown";
    case RaceState::kRacing: return "racing";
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
    {"KeyP", 0, Action::kPause}, {"KeyR", 0, Action::kRetry}, {"Escape", 0, Action::kRestart},
    {"KeyM", 0, Action::kMute},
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

double ToReal(int32_t fixed) { return fixed / 65536.0; }

// A player's page comes to a due time by returning to the browser: the wait is a
// timeout at that time, and the loop runs again when it fires.
class PageTimer : public zvsim::FrameTimer {
public:
    PageTimer(const zvsim::Clock* clock, void (*wake)(void*), void* user)
        : clock_(clock), wake_(wake), user_(user) {}
    bool WaitUntil(uint64_t dueMs) override {
        idle_ = dueMs == UINT64_MAX;
        if (idle_) return false;
        // The real clock counts whole milliseconds down; a wake a little early looks again.
        const uint64_t now = clock_->RealMs();
        if (now >= dueMs) return true;
        if (timeout_ == 0) timeout_ = emscripten_set_timeout(&OnTimeout, static_cast<double>(dueMs - now), this);
        return false;
    }
    bool Waiting() const { return timeout_ != 0 || idle_; }
    void Cancel() {
        if (timeout_ != 0) emscripten_clear_timeout(timeout_);
        timeout_ = 0;
        idle_ = false;
    }

private:
    static void OnTimeout(void* self) {
        PageTimer* timer = static_cast<PageTimer*>(self);
        timer->timeout_ = 0;
        timer->wake_(timer->user_);
    }
    const zvsim::Clock* clock_;
    void (*wake_)(void*);
    void* user_;
    long timeout_ = 0;
    bool idle_ = false;
};

class WebRun {
public:
    WebRun() : graphics_("#canvas"), timer_(&handset_.GetClock(), &WebRun::Wake, this) {}
    void Main();
    void Start();
    void Stored();
    void StoreFailed(const char* reason);
    void Control(int control, bool down, int source);
    void DoAction(Action action);
    void TakeGhost(const char* name);
    void SaveRecordFile();
    void TrackFetched(int index, bool ok);

private:
    static EM_BOOL OnAnimationFrame(double time, void* self);
    static void Wake(void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void* self);
    static EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* event, void* self);
    static EM_BOOL OnBlur(int type, const EmscriptenFocusEvent* event, void* self);

    bool Setup();
    void Restart();
    void DemoTick();
    void RunDue();
    void NewRace(uint32_t firstFrame);
    void RecordKey(const zvsim::KeyEvent& event);
    void OnFrame(uint32_t frame, bool done);
    void Deliver(uint16_t code, bool press);
    void Hold(uint16_t code, int source, bool down);
    void ReleaseAllHeld();
    void ReadBestOnRecord();
    void ShowOverlay(uint32_t frame);
    bool Suspended() const { return paused_ || hidden_; }
    void SetSuspended(bool paused, bool hidden);
    void SetMuted(bool muted);
    void UpdateStage();
    void ShowFrameTimes();
    void ShowStoredRecord(const char* suffix);
    void Say(const std::string& text);
    // The tracks: the first is the preloaded track1.bar with its record where the page
    // has always kept it; every other one's .bar is fetched when chosen and its record
    // kept in tracks/NAME/.
    struct PageTrack {
        std::string name, title, par, problem;
        double lapMetres = 0;
        int32_t parRaw = 0;
        std::vector<float> outline;
    };
    void LoadTracks();
    void ApplyTrack(int index);
    void ShowTrack();
    // The desktop's track menu, before a player's race and from the title (Escape or the
    // title button): drawn opaque on the overlay; no frame of the applet runs under it.
    bool UsesMenu() const { return !demo_ && tracks_.size() > 1; }
    void OpenMenu(const std::string& shownFirst);
    void MenuKey(uint16_t code);
    void DrawMenu();
    void LeaveMenu(int index);
    int32_t BestShown(int index) const;
    // At the title with tracks to choose from: the page's board shows the chosen track's.
    bool AtTitle() const { return !demo_ && started_ && !menuShown_ && shown_ == RaceState::kTitle && tracks_.size() > 1; }
    std::string TrackBar(int index) const {
        return index == 0 ? std::string(kAppDir) + "/track1.bar"
                          : std::string(kAppDir) + "/tracks/" + tracks_[index].name + ".bar";
    }
    std::string TrackDir(int index) const {
        return index == 0 ? baseDir_ : baseDir_ + "/tracks/" + tracks_[index].name;
    }
    // The page's note of the time the finish screen showed for a track's record.
    std::string RecordNote(int index) const { return index == 0 ? "record" : "record." + tracks_[index].name; }
    std::string RecordNote() const { return RecordNote(track_); }
    std::vector<PageTrack> tracks_;
    int track_ = 0;
    int fetching_ = -1;
    bool startWhenFetched_ = false;   // select was pressed again while the chosen track was fetched
    zvsim::TrackMenu menu_;
    bool menuShown_ = false;
    std::vector<uint8_t> menuRgb_;
    // A fresh applet taken from its title: by a retry, or by a select kept for the track
    // fetched meanwhile.
    zvsim::RaceRetry retry_;
    std::string ghostName_;   // the file raced as the ghost, or empty: the player's record
    // With a board, the race just driven goes to it as its key events since the applet
    // last started (a retry begins one), which replay it from a fresh start.
    bool boarded_ = false;
    zvsim::RaceKeys raceKeys_;   // the race being driven, for the board
    std::string baseDir_;
    bool Finished() const { return shown_ == RaceState::kFinished; }

    bool demo_ = false, store_ = false, mute_ = false, ended_ = false, started_ = false;
    bool paused_ = false, hidden_ = false;
    uint64_t suspendedAtMs_ = 0;   // real clock when the run was suspended
    uint32_t holdFrame_ = 0;
    std::string dataDir_;
    uint32_t endFrame_ = 0;

    zvweb::WebAudio audio_;
    zvweb::WebGraphics graphics_;
    zvsim::Handset handset_;
    PageTimer timer_;
    std::unique_ptr<zvsim::Stepper> stepper_;

    RaceStatus status_{};
    RaceState shown_ = RaceState::kTitle;   // what #status says
    bool saved_ = false;       // a record was replaced since the last store
    std::string finishShown_;  // this race's finish as the finish screen shows it
    // The game's keys, held from keyboard keys and touches, a tap latched until a frame
    // has seen it: the desktop window's key holding.
    zvsim::KeyHold keys_;
    zvsim::KeyHold::Send send_;
    // The shell's race overlay over the picture, as the desktop draws it.
    bool overlay_ = true;
    zvsim::RaceFeed feed_;
    zvsim::BestOnRecord best_;
    std::vector<uint8_t> overlayOnBlack_, overlayOnWhite_, overlayRgba_, overlayShown_;
    // Racing frames: their work in milliseconds, and when each started and ended on the
    // page's clock.
    double frameStart_ = 0;
    unsigned drawsBefore_ = 0;
    uint32_t lastExpiryMs_ = 0;   // uptime of the last expiry (or of the start)
    bool stepped_ = false;        // the frame running took a step of the game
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
    overlay_ = zv_page_option("no-overlay", value, sizeof value) == 0;
    boarded_ = zv_board_set() != 0;
    if (zv_page_option("hold", value, sizeof value)) holdFrame_ = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    if (zv_page_option("volume", value, sizeof value)) {
        audio_.SetVolume(static_cast<int>(std::min<unsigned long>(std::strtoul(value, nullptr, 10), 100)));
    }
    // The demo plays in a folder of its own that starts empty, so it is the same race
    // (without a ghost) on every visit and leaves the player's record alone.
    const bool persistent = !demo_ || store_;
    dataDir_ = persistent ? "/data" : "/demo-data";
    baseDir_ = dataDir_;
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
    // The demo plays on the virtual clock and waits for nothing; a player's page waits
    // for each due time on the page's timer.
    stepper_.reset(new zvsim::Stepper(&handset_, demo_ ? nullptr : &timer_));
    send_ = [this](uint16_t code, bool press) { Deliver(code, press); };
    if (demo_) {
        std::vector<uint8_t> data;
        std::string error;
        zvsim::KeyScript script;
        if (!zvsim::ReadInputFile(std::string(kAppDir) + "/demo.keys", zvsim::InputKind::kKeyScript,
                                  &data, &error)) {
            const std::string text = "error: demo.keys: " + error;
            zv_set_text("status", text.c_str());
            return false;
        }
        zvsim::KeyScriptError fault;
        if (!zvsim::ParseKeyScript(reinterpret_cast<const char*>(data.data()), data.size(), &script,
                                   &fault)) {
            const std::string text = "error: demo.keys:" + std::to_string(fault.line) + ": " + fault.reason;
            zv_set_text("status", text.c_str());
            return false;
        }
        endFrame_ = script.endFrame;
        if (endFrame_ == 0) {
            endFrame_ = (script.events.empty() ? 0 : script.events.back().frame) + kDemoTailFrames;
        }
        stepper_->Schedule(script.events);
    }
    mkdir(dataDir_.c_str(), 0755);
    if (!demo_) LoadTracks();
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
        feed_.RecordNotSaved(failure.reason);
        Say("Not saved: " + failure.name + ": " + failure.reason + "; the old record is kept.");
    });

    zvsim::HandsetConfig config;
    config.appDir = kAppDir;
    config.dataDir = dataDir_;
    config.width = kScreenWidth;
    config.height = kScreenHeight;
    config.virtualClock = demo_;
    // With a board a player's race runs on the paced virtual clock, as the desktop's does,
    // so that the board's replay of its keys is the same race.
    config.paced = boarded_ && !demo_;
    std::string error;
    if (!handset_.Init(config, &audio_, &graphics_, &error)) {
        zv_set_text("status", ("error: " + error).c_str());
        return false;
    }
    SetMuted(mute_);
    ShowStoredRecord("");
    if (!handset_.LoadModule(&AEEMod_Load, &error) || !handset_.CreateApplet(&error)) {
        std::printf("zorvane: %s\n", error.c_str());
        zv_set_text("status", "error: the game could not start (see the console)");
        return false;
    }
    stepper_->OnFrame([this](uint32_t frame, bool done) { OnFrame(frame, done); });
    if (boarded_) stepper_->OnKey([this](const zvsim::KeyEvent& event) { RecordKey(event); });
    // Racing again: R at any time and select on a finished race take a fresh applet
    // straight into the countdown, as the desktop's retry does; Escape goes to its title.
    stepper_->OnRestart(
        [this](const zvsim::KeyEvent& event) {
            return event.restart || event.retry || (Finished() && event.press && event.code == AVK_SELECT);
        },
        [this](const zvsim::KeyEvent& event) {
            Restart();
            if (event.retry && !ended_) {
                retry_.Start(true);
                zv_show_retry(0, static_cast<int>(stepper_->Frames()));
            }
        });
    return true;
}

// A fresh applet that reads the record the last race saved, so a race won is the next
// one's ghost.
void WebRun::Restart() {
    std::vector<std::string> leftovers;
    std::string error;
    const bool ok = handset_.Relaunch(&error, &leftovers);
    for (const std::string& line : leftovers) std::printf("zorvane: %s\n", line.c_str());
    if (!ok) {
        std::printf("zorvane: %s\n", error.c_str());
        zv_set_text("status", "error: the game could not start again (see the console)");
        ended_ = true;
        return;
    }
    lastExpiryMs_ = handset_.GetClock().UptimeMs();
    NewRace(stepper_->Frames() + 1);
    retry_.Cancel();
    audio_.SetRaceSound(zvsim::RaceSoundTargets{});
    shown_ = RaceState::kTitle;
    status_ = RaceStatus{};
    feed_.Reset();
    ReadBestOnRecord();
    finishShown_.clear();
    racingFrameMs_.clear();
    racingStarts_.clear();
    racingEnds_.clear();
    racingDraws_ = 0;
    zv_set_text("status", StageText(shown_));
    zv_set_class("choosing", AtTitle());
    ShowTrack();
    // Racing again ends a pause.
    if (paused_) SetSuspended(false, hidden_);
}

void WebRun::Start() {
    if (!Setup()) return;
    zv_set_text("status", StageText(shown_));
    // When the page could first be played, in milliseconds since it was opened.
    EM_ASM({ Module.zvTitleAt = performance.now(); });
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnBlur);
    emscripten_set_visibilitychange_callback(this, true, OnVisibility);
    handset_.SendEvent(EVT_APP_START);
    lastExpiryMs_ = handset_.GetClock().UptimeMs();
    ReadBestOnRecord();
    handset_.Media().Pump();
    started_ = true;
    ShowTrack();
    if (demo_) {
        emscripten_request_animation_frame_loop(OnAnimationFrame, this);
    } else if (UsesMenu()) {
        // A player's page opens at the track menu on the track chosen last.
        char last[64] = {};
        zv_note_get("track", last, sizeof last);
        OpenMenu(last);
    } else {
        RunDue();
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

// The stored record read as the game reads it, against the track the page plays; false
// with the reason when it is no record.
bool ReadStoredRecord(const std::string& path, const std::string& trackBar, zvrecord::Report* report,
                      std::string* error) {
    std::vector<uint8_t> bytes, trackPath;
    zvrecord::TrackFrames track;
    if (!zvsim::ReadInputFile(path, zvsim::InputKind::kRecord, &bytes, error) ||
        !zvrecord::LoadTrackFrames(trackBar, &trackPath, &track, error)) {
        return false;
    }
    *report = zvrecord::ReadRecord(bytes.data(), bytes.size(), track.View());
    *error = report->reason;
    return report->valid;
}

// The best race the fresh applet took as its ghost, for the title: believed only when it
// is the record the game accepted (its finish is the ghost's).
void WebRun::ReadBestOnRecord() {
    best_ = zvsim::BestOnRecord();
    RaceStatus status;
    zvrecord::Report report;
    std::string error;
    if (!handset_.QueryStatus(&status) || !status.ghostRuns) return;
    if (!ReadStoredRecord(dataDir_ + "/" + kRecordName, TrackBar(track_), &report, &error) || report.finish != status.ghostFinish) return;
    best_.known = true;
    best_.finish = report.finish;
    best_.laps = report.lapTimes;
}

// The overlay drawn over black and over white gives each pixel's cover and colour, so the
// page lays it over the game's picture as the desktop draws it into its copy.
void WebRun::ShowOverlay(uint32_t frame) {
    const int w = kScreenWidth, h = kScreenHeight;
    const size_t pixels = static_cast<size_t>(w) * h;
    zvsim::RaceOverlayView view;
    view.feed = &feed_;
    view.frame = frame;
    view.muted = mute_;
    view.againKey = "select";
    view.best = best_;
    overlayOnBlack_.assign(pixels * 3, 0);
    overlayOnWhite_.assign(pixels * 3, 255);
    zvsim::DrawRaceOverlay(overlayOnBlack_.data(), w, h, view);
    zvsim::DrawRaceOverlay(overlayOnWhite_.data(), w, h, view);
    overlayRgba_.resize(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
        int spread = 0;
        for (int c = 0; c < 3; ++c) {
            spread = std::max(spread, overlayOnWhite_[p * 3 + c] - overlayOnBlack_[p * 3 + c]);
        }
        const int alpha = 255 - spread;
        for (int c = 0; c < 3; ++c) {
            overlayRgba_[p * 4 + c] =
                alpha > 0 ? static_cast<uint8_t>(std::min(255, overlayOnBlack_[p * 3 + c] * 255 / alpha)) : 0;
        }
        overlayRgba_[p * 4 + 3] = static_cast<uint8_t>(alpha);
    }
    if (overlayRgba_ == overlayShown_) return;
    overlayShown_ = overlayRgba_;
    zv_show_overlay(overlayRgba_.data(), w, h);
}

// The record as the finish screen showed it when this page saw the race; a record from
// elsewhere shows its line crossing, named so.
void WebRun::ShowStoredRecord(const char* suffix) {
    const std::string path = dataDir_ + "/" + kRecordName;
    if (!FileExists(path)) {
        zv_set_text("record", "no record");
        return;
    }
    zvrecord::Report report;
    std::string error;
    if (!ReadStoredRecord(path, TrackBar(track_), &report, &error)) {
        zv_set_text("record", "no record");
        Say("The stored record was damaged (" + error + "): the next finish replaces it.");
        return;
    }
    const std::string crossing = std::to_string(report.finish);
    char note[64] = {};
    std::string shown;
    if (!finishShown_.empty()) {
        zv_note_set(RecordNote().c_str(), (crossing + " " + finishShown_).c_str());
        shown = finishShown_;
    } else if (zv_note_get(RecordNote().c_str(), note, sizeof note) && std::strncmp(note, (crossing + " ").c_str(),
                                                                        crossing.size() + 1) == 0) {
        shown = note + crossing.size() + 1;
    }
    const std::string text = shown.empty()
                                 ? "record " + zvrecord::FormatTime(report.finish) + " (line crossing)" + suffix
                                 : "record " + shown + suffix;
    zv_set_text("record", text.c_str());
}

// The stage the race status gives; the finish time is the one the finish screen shows.
void WebRun::UpdateStage() {
    if (Finished() || status_.state == shown_) return;
    shown_ = status_.state;
    zv_set_text("status", StageText(shown_));
    zv_set_class("choosing", AtTitle());
    if (shown_ == RaceState::kRacing) racingStartMs_ = emscripten_get_now();
    if (shown_ == RaceState::kCountdown || shown_ == RaceState::kRacing) {
        zv_show_retry(shown_ == RaceState::kCountdown ? 1 : 2, static_cast<int>(stepper_->Frames()));
    }
    if (shown_ == RaceState::kFinished) {
        racingEndMs_ = emscripten_get_now();
        finishShown_ = zvrecord::FormatTime(status_.finishTime);
        const std::string text = "finish " + finishShown_;
        zv_set_text("status", text.c_str());
        ShowFrameTimes();
        if (status_.recordSave == RecordSave::kCannotOpen) Say("Not saved: the record file could not be opened.");
        if (status_.recordSave == RecordSave::kNoFileManager) Say("Not saved: no file manager.");
        if (saved_) ShowStoredRecord("");
        // A race the ghost won is not whole; one the car won may go to the board.
        if (boarded_ && status_.winner == RaceWinner::kCar) {
            const std::string keys = raceKeys_.Script(stepper_->Frames());
            zv_board_race(keys.c_str(), track_);
        }
    }
}

void WebRun::RecordKey(const zvsim::KeyEvent& event) {
    if (raceKeys_.OnKey(event)) zv_board_race("", -1);
}

// A fresh applet whose first frame is firstFrame: the next race begins.
void WebRun::NewRace(uint32_t firstFrame) {
    if (boarded_ && raceKeys_.NewRace(firstFrame)) zv_board_race("", -1);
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

// Around each frame's timer callback: its timing, then the status the applet gives.
void WebRun::OnFrame(uint32_t frame, bool done) {
    if (!done) {
        // A retry's select on the title and its fast fade, before the frame looks at the clock.
        zvsim::Clock& clock = handset_.GetClock();
        const zvsim::RaceRetry::Before before = retry_.BeforeFrame(
            feed_.State(), feed_.Status().raceClock, clock.UptimeMs() - lastExpiryMs_, !clock.IsVirtual());
        if (before.pressSelect) handset_.SendEvent(EVT_KEY_PRESS, AVK_SELECT);
        if (before.skipMs != 0) clock.Skip(before.skipMs);
        frameStart_ = emscripten_get_now();
        drawsBefore_ = zvweb::FixedFunctionDrawCount();
        const uint32_t now = handset_.GetClock().UptimeMs();
        stepped_ = now - lastExpiryMs_ < kNoStepGapMs;
        lastExpiryMs_ = now;
        return;
    }
    const double end = emscripten_get_now();
    if (shown_ == RaceState::kRacing) {
        racingFrameMs_.push_back(end - frameStart_);
        racingStarts_.push_back(frameStart_);
        racingEnds_.push_back(end);
        racingDraws_ += zvweb::FixedFunctionDrawCount() - drawsBefore_;
    }
    if (handset_.QueryStatus(&status_)) {
        feed_.Update(status_, frame);
        if (retry_.AfterFrame(feed_.State(), feed_.Status().raceClock)) {
            handset_.SendEvent(EVT_KEY_RELEASE, AVK_SELECT);
        }
        audio_.SetRaceSound(zvsim::RaceSoundFor(status_));
        if (overlay_) ShowOverlay(frame);
        UpdateStage();
        zv_show_race(static_cast<int>(frame), ToReal(status_.throttle), ToReal(status_.speed),
                     status_.ghostRuns);
    }
    // A tap is let go once a frame that stepped has seen it.
    if (stepped_) keys_.FrameRan(send_);
    if (!demo_ && shown_ == RaceState::kRacing && racingStarts_.size() % 30 == 0) ShowFrameTimes();
    if ((endFrame_ != 0 && demo_ && frame >= endFrame_) || (holdFrame_ != 0 && frame >= holdFrame_)) {
        ended_ = true;
        if (holdFrame_ != 0 && frame >= holdFrame_) {
            const std::string text = "held at frame " + std::to_string(frame);
            zv_set_text("frame", text.c_str());
        }
    }
}

void WebRun::DemoTick() {
    if (ended_ || !handset_.Applet() || Suspended()) return;
    const double start = emscripten_get_now();
    while (!ended_ && emscripten_get_now() - start < kDemoBudgetMs) {
        if (stepper_->Step() == zvsim::StepResult::kNothingDue) {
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

// A player's page: runs what is due now (a frame, a clip's end) until the loop waits for
// a later time. Suspended, nothing runs and nothing is waited for.
void WebRun::RunDue() {
    if (demo_ || !started_ || menuShown_) return;
    // Paced, a page held up for a while (a dialog, a busy tab) goes on from where it
    // stood, as a gap on the real clock is no step: the race does not rush to catch up.
    zvsim::Clock& clock = handset_.GetClock();
    if (clock.IsPaced() && clock.RealMs() > clock.Now() + kNoStepGapMs) clock.Hold(clock.RealMs() - clock.Now());
    for (int pass = 0; pass < 8; ++pass) {
        if (ended_ || !handset_.Applet() || Suspended()) return;
        stepper_->Step();
        if (timer_.Waiting()) return;
    }
    // Behind the paced clock (a busy tab): the frames still due run on the next turn.
    if (!ended_ && handset_.Applet() && !Suspended()) emscripten_set_timeout(&WebRun::Wake, 0, this);
}

void WebRun::Wake(void* self) { static_cast<WebRun*>(self)->RunDue(); }

void WebRun::Deliver(uint16_t code, bool press) {
    if (handset_.Applet()) stepper_->Deliver(zvsim::KeyEvent{stepper_->Frames() + 1, press, code});
}

void WebRun::Hold(uint16_t code, int source, bool down) {
    if (!demo_) keys_.Set(code, source, down, send_);
}

void WebRun::ReleaseAllHeld() {
    keys_.ReleaseAll(send_);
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
    if (was == now || !handset_.Applet()) return;
    zvsim::Clock& clock = handset_.GetClock();
    if (now) {
        timer_.Cancel();
        ReleaseAllHeld();
        suspendedAtMs_ = clock.RealMs();
        handset_.SendEvent(EVT_APP_SUSPEND);
        audio_.SetPaused(true);
    } else {
        if (!demo_) clock.Hold(clock.RealMs() - suspendedAtMs_);
        audio_.SetPaused(false);
        handset_.SendEvent(EVT_APP_RESUME);
    }
    handset_.Media().Pump();
    const std::string text = (now ? "suspended at frame " : "resumed at frame ") + std::to_string(stepper_->Frames());
    zv_set_text("frame", text.c_str());
    if (!now) RunDue();
}

void WebRun::SetMuted(bool muted) {
    mute_ = muted;
    audio_.SetMuted(muted || demo_);
    zv_set_class("muted", muted);
    zv_set_text("sound", muted ? "sound off" : "");
    if (overlay_ && started_ && !menuShown_) ShowOverlay(stepper_->Frames());
    if (!demo_) zv_note_set("mute", muted ? "1" : "0");
}

void WebRun::DoAction(Action action) {
    if (!started_) return;
    // The menu takes only its own keys, and the sound.
    if (menuShown_ && action != Action::kMute) return;
    switch (action) {
    case Action::kPause: SetSuspended(!paused_, hidden_); break;
    case Action::kRestart:
    case Action::kRetry:
        // Escape on the title goes back to the track menu, as on the desktop.
        if (action == Action::kRestart && UsesMenu() && shown_ == RaceState::kTitle && !retry_.Active()) {
            OpenMenu(tracks_[track_].name);
            break;
        }
        if (!demo_) {
            zvsim::KeyEvent restart{stepper_->Frames() + 1, false, 0};
            restart.restart = action == Action::kRestart;
            restart.retry = action == Action::kRetry;
            stepper_->Deliver(restart);
            RunDue();
        }
        break;
    case Action::kMute: SetMuted(!mute_); break;
    case Action::kNone: break;
    }
}

void WebRun::LoadTracks() {
    tracks_.clear();
    const int count = zv_tracks_load();
    for (int i = 0; i < count; ++i) {
        PageTrack track;
        char value[256] = {};
        zv_track_field(i, "name", value, sizeof value);
        track.name = value;
        zv_track_field(i, "title", value, sizeof value);
        track.title = value;
        track.lapMetres = zv_track_number(i, "lap");
        zv_track_field(i, "par", value, sizeof value);
        track.par = value;
        const double par = zv_track_number(i, "par_raw");
        track.parRaw = par >= 1 && par <= INT32_MAX ? static_cast<int32_t>(par) : 0;
        zv_track_field(i, "problem", value, sizeof value);
        track.problem = value;
        track.outline.resize(kMaxOutlineFloats);
        track.outline.resize(static_cast<size_t>(zv_track_outline(i, track.outline.data(), kMaxOutlineFloats)) & ~size_t{1});
        // A name is a folder of the player's data: nothing but its own letters.
        if (track.name.empty() || track.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") !=
                                      std::string::npos) {
            continue;
        }
        tracks_.push_back(track);
    }
    menu_.SetKeysLine(kMenuKeys);
}

// The time the finish screen showed for a track's record, as the page noted it beside
// the record's crossing ("CROSSING M:SS:mmm"); the crossing itself when the note is of
// another record; 0 without a record. The desktop's rule: a note is believed only of
// this record and only up to a second after its crossing.
int32_t WebRun::BestShown(int index) const {
    int32_t crossing = 0;
    if (!zvsim::ReadRecordFinish(TrackDir(index) + "/" + kRecordName, &crossing)) return 0;
    char note[64] = {};
    if (!zv_note_get(RecordNote(index).c_str(), note, sizeof note)) return crossing;
    const std::string text = note;
    const size_t space = text.find(' ');
    if (space == std::string::npos || text.substr(0, space) != std::to_string(crossing)) return crossing;
    const std::string shown = text.substr(space + 1);
    // M:SS:mmm, the finish screen's form: the first 16.16 time it shows as that text.
    const size_t colon = shown.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 4 || shown.size() != colon + 7 ||
        shown[colon + 3] != ':' || shown.find_first_not_of("0123456789:") != std::string::npos) {
        return crossing;
    }
    const int64_t ms = (std::atoll(shown.substr(0, colon).c_str()) * 60 + std::atoll(shown.substr(colon + 1, 2).c_str())) * 1000 +
                       std::atoll(shown.substr(colon + 4).c_str());
    const int64_t raw = (ms * 65536 + 999) / 1000;
    if (raw < crossing || raw - crossing > 65536) return crossing;
    return zvsim::RaceTimeText(static_cast<int32_t>(raw)) == shown ? static_cast<int32_t>(raw) : crossing;
}

// What the page shows of the tracks in words: in the menu the track shown, else the one
// chosen, with the figures the menu draws.
void WebRun::ShowTrack() {
    if (tracks_.empty()) return;
    const int index = menuShown_ ? static_cast<int>(menu_.Shown()) : track_;
    const PageTrack& t = tracks_[index];
    const int32_t best = menuShown_ ? menu_.ShownTrack().bestRaw : BestShown(index);
    char lap[32];
    std::snprintf(lap, sizeof lap, "%.0f", t.lapMetres);
    std::string line = t.title;
    if (!t.problem.empty()) {
        line += " - damaged: " + t.problem;
    } else {
        line += std::string(" - lap ") + lap + " m - par " + (t.par.empty() ? "-" : t.par) + " - best " +
                (best > 0 ? zvsim::RaceTimeText(best) : std::string("none"));
    }
    if (menuShown_) {
        line = "track " + std::to_string(index + 1) + " of " + std::to_string(tracks_.size()) + ": " + line;
    }
    zv_show_track(tracks_[track_].name.c_str(), line.c_str(), !menuShown_);
}

void WebRun::OpenMenu(const std::string& shownFirst) {
    menuShown_ = true;
    // Nothing of the race goes on under the menu: no frame, no held key, no sound.
    timer_.Cancel();
    ReleaseAllHeld();
    retry_.Cancel();
    audio_.SetRaceSound(zvsim::RaceSoundTargets{});
    if (paused_) SetSuspended(false, hidden_);
    std::vector<zvsim::MenuTrack> entries;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const PageTrack& t = tracks_[i];
        zvsim::MenuTrack m;
        m.name = t.name;
        m.title = t.title;
        m.lapMetres = t.lapMetres;
        m.parRaw = t.parRaw;
        m.bestRaw = BestShown(static_cast<int>(i));
        m.problem = t.problem;
        m.outline = t.outline;
        entries.push_back(std::move(m));
    }
    menu_.Set(std::move(entries), shownFirst);
    zv_set_class("choosing", false);
    zv_set_class("menu", true);
    zv_set_text("status", "menu");
    DrawMenu();
}

// The menu's picture over the whole screen, opaque.
void WebRun::DrawMenu() {
    const int w = kScreenWidth, h = kScreenHeight;
    const size_t pixels = static_cast<size_t>(w) * h;
    menuRgb_.assign(pixels * 3, 0);
    menu_.Draw(menuRgb_.data(), w, h);
    overlayRgba_.resize(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < 3; ++c) overlayRgba_[p * 4 + c] = menuRgb_[p * 3 + c];
        overlayRgba_[p * 4 + 3] = 255;
    }
    // The overlay canvas holds the menu now: the race overlay is drawn afresh after it.
    overlayShown_.clear();
    zv_show_overlay(overlayRgba_.data(), w, h);
    ShowTrack();
}

// Left and right go through the tracks; select races the one shown, fetched first when
// the page has not got it (the menu stays up meanwhile; a second select starts the race
// once it is in).
void WebRun::MenuKey(uint16_t code) {
    if (fetching_ >= 0) {
        if (code == AVK_SELECT && !startWhenFetched_) {
            startWhenFetched_ = true;
            Say("fetching " + tracks_[fetching_].title + ": the race starts when it is in");
        }
        return;
    }
    if (!menu_.OnKey(code, true)) {
        DrawMenu();
        return;
    }
    const int index = static_cast<int>(menu_.Shown());
    if (!FileExists(TrackBar(index))) {
        fetching_ = index;
        Say("fetching " + tracks_[index].title);
        zv_fetch_track(tracks_[index].name.c_str(), index);
        return;
    }
    LeaveMenu(index);
}

// The chosen track's fresh applet at its title, the race overlay over it again.
void WebRun::LeaveMenu(int index) {
    menuShown_ = false;
    zv_set_class("menu", false);
    zv_note_set("track", tracks_[index].name.c_str());
    overlayShown_.clear();
    zv_clear_overlay();
    ApplyTrack(index);
    RunDue();
}

void WebRun::TrackFetched(int index, bool ok) {
    fetching_ = -1;
    const bool start = startWhenFetched_;
    startWhenFetched_ = false;
    if (index < 0 || index >= static_cast<int>(tracks_.size())) return;
    if (!ok) {
        char reason[256] = {};
        zv_fetch_error(reason, sizeof reason);
        Say("tracks/" + tracks_[index].name + ".bar could not be fetched (" + reason + ")" +
            (start ? ": the race did not start" : "") + "; select tries again.");
        return;
    }
    zv_set_text("message", "");
    if (!menuShown_) return;
    LeaveMenu(index);
    if (start && !ended_) retry_.Start(false);
}

// The fresh applet races the chosen track's file (served as track1.bar) with its own
// record folder.
void WebRun::ApplyTrack(int index) {
    if (index != track_ && !ghostName_.empty()) {
        zvsim::SetServedGhost("", {});
        Say("ghost " + ghostName_ + " dropped: it was a race of another track.");
        ghostName_.clear();
        EM_ASM({ Module.zvGhost = ""; });
    }
    track_ = index;
    mkdir((baseDir_ + "/tracks").c_str(), 0755);
    dataDir_ = TrackDir(index);
    mkdir(dataDir_.c_str(), 0755);
    handset_.SetTrack(index == 0 ? std::string() : TrackBar(index), dataDir_);
    Restart();
    ShowStoredRecord("");
}

// A record from a file (picker or drop) races as the ghost from the next title on; the
// player's own record stays in their folder and is replaced only by a race that beats it.
void WebRun::TakeGhost(const char* name) {
    const std::string path = "/ghost.tim";
    if (demo_ || !started_) {
        unlink(path.c_str());
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    zvrecord::Report report;
    const std::string shown = std::string(name).substr(0, 80);
    const bool read = zvsim::ReadInputFile(path, zvsim::InputKind::kRecord, &bytes, &error);
    unlink(path.c_str());
    if (read) {
        std::vector<uint8_t> trackPath;
        zvrecord::TrackFrames track;
        if (zvrecord::LoadTrackFrames(TrackBar(track_), &trackPath, &track, &error)) {
            report = zvrecord::ReadRecord(bytes.data(), bytes.size(), track.View());
            error = report.valid ? "" : report.reason;
        }
    }
    const std::string trackTitle = tracks_.empty() ? std::string("this track") : tracks_[track_].title;
    if (!read || !report.valid) {
        Say("ghost " + shown + ": not a record of " + trackTitle + " (" + error + "); no ghost taken.");
        return;
    }
    ghostName_ = shown;
    zvsim::SetServedGhost(kRecordName, std::move(bytes));
    Say("ghost " + shown + " (" + zvrecord::FormatTime(report.finish) + ") races " +
        (shown_ == RaceState::kTitle && !menuShown_ ? "now" : "from the next race"));
    EM_ASM({ Module.zvGhost = UTF8ToString($0); }, ghostName_.c_str());
    if (started_ && shown_ == RaceState::kTitle && !menuShown_) Restart();
}

void WebRun::SaveRecordFile() {
    const std::string name = (tracks_.empty() ? std::string("track1") : tracks_[track_].name) + ".tim";
    if (!zv_offer_file((dataDir_ + "/" + kRecordName).c_str(), name.c_str())) {
        Say("No record to save yet: finish a race first.");
    }
}

void WebRun::Control(int control, bool down, int source) {
    const uint16_t code = ControlKey(control);
    if (!code || !started_ || (down && paused_)) return;
    if (menuShown_) {
        if (down) MenuKey(code);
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
    if (!run->started_ || (down && run->paused_)) return EM_TRUE;
    if (run->menuShown_) {
        if (down) run->MenuKey(map->key);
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
    if (!run->started_) return EM_FALSE;
    run->SetSuspended(run->paused_, event->hidden != 0);
    return EM_TRUE;
}

EM_BOOL WebRun::OnBlur(int, const EmscriptenFocusEvent*, void* self) {
    WebRun* run = static_cast<WebRun*>(self);
    if (run->started_) run->ReleaseAllHeld();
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
                   : action == 3 ? Action::kMute : action == 4 ? Action::kRetry : Action::kNone);
}
EMSCRIPTEN_KEEPALIVE void zv_web_track_fetched(int index, int ok) { g_run.TrackFetched(index, ok != 0); }
EMSCRIPTEN_KEEPALIVE void zv_web_ghost() {
    char name[256] = {};
    zv_ghost_name(name, sizeof name);
    g_run.TakeGhost(name);
}
EMSCRIPTEN_KEEPALIVE void zv_web_save_record() { g_run.SaveRecordFile(); }
EMSCRIPTEN_KEEPALIVE void zv_web_unlock() { zvweb::WebAudio::Unlock(); }
}

int main() {
    g_run.Main();
    return 0;
}
