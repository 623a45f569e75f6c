// SPDX-License-Identifier: MIT
// The option table and the parse rule of each option. Every value is checked here, so
// the rest of the simulator can trust Options.
#include "sim/app/OptionTable.h"

#include <iterator>

namespace zvsim {
namespace {

// A whole decimal number in [min, max]; no sign, no blanks, no trailing text.
bool ParseNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t* value) {
    // Ten digits are enough for the largest limit used here, 4000000000, and keep the sum far
    // below 64-bit overflow. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // The range is checked before *value is written, so a refused number leaves the caller's
    // variable as it was.
    if (v < min || v > max) return false;
    *value = v;
    return true;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// "--keys=" hands over an empty value; a path is never empty.
bool Path(const char* arg, std::string* field, std::string* reason) {
    // Only emptiness is refused; whether the file or folder exists is not looked at here. arg must
    // not be null, which holds because the entries using this rule all declare an argument.
    if (*arg == '\0') {
        *reason = "expected a path";
        return false;
    }
    *field = arg;
    return true;
}

bool Frames(const char* arg, Options* o, std::string* reason) {
    uint64_t value = 0;
    if (!ParseNumber(arg, 0, 1000000000, &value)) {
        *reason = "expected a whole number of frames, got " + Quote(arg);
        return false;
    }
    // The flag tells a limit of 0 frames from no limit at all. The table gives this option no
    // default, so the flag is set here only when the user asks for a limit.
    o->frameLimitSet = true;
    o->frames = static_cast<uint32_t>(value);
    return true;
}

// Splits at the first 'x': "320x240" gives 320 and 240. "x240" fails on its empty width, and
// "320x240x2" fails because "240x2" is not a number. Both sides are parsed before either field is
// stored, so a bad height does not leave a new width behind. The limit of 4096 fits the 16-bit
// fields.
bool Screen(const char* arg, Options* o, std::string* reason) {
    const std::string text = arg;
    const size_t x = text.find('x');
    uint64_t w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), 1, 4096, &w) ||
        !ParseNumber(text.substr(x + 1), 1, 4096, &h)) {
        *reason = "expected WIDTHxHEIGHT with sides from 1 to 4096, such as 320x240, got " +
                  Quote(arg);
        return false;
    }
    o->width = static_cast<uint16_t>(w);
    o->height = static_cast<uint16_t>(h);
    return true;
}

// The table's default of 3 also comes through here, so the field alone cannot show whether the
// user chose it. ParseOptions adds the names it met on the command line to options->given for
// that.
bool Scale(const char* arg, Options* o, std::string* reason) {
    uint64_t value = 0;
    if (!ParseNumber(arg, 1, 16, &value)) {
        *reason = "expected a whole number from 1 to 16, got " + Quote(arg);
        return false;
    }
    o->scale = static_cast<int>(value);
    return true;
}

bool ScreenshotScale(const char* arg, Options* o, std::string* reason) {
    uint64_t value = 0;
    if (!ParseNumber(arg, 1, 16, &value)) {
        *reason = "expected a whole number from 1 to 16, got " + Quote(arg);
        return false;
    }
    o->screenshotScale = static_cast<int>(value);
    return true;
}

// Splits at the first colon, so the file name may hold more of them: "30:a:b.png" is frame 30 and
// file "a:b.png". A missing colon or an empty file name is refused before the frame is looked at.
bool Screenshot(const char* arg, Options* o, std::string* reason) {
    const std::string text = arg;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size()) {
        *reason = "expected FRAME:FILE, such as 30:shot.png, got " + Quote(arg);
        return false;
    }
    ScreenshotRequest shot;
    const std::string frame = text.substr(0, colon);
    uint64_t value = 0;
    // Frames count from 1, so "0:shot.png" is refused. The word must be exactly "last".
    if (frame == "last") {
        shot.last = true;
    } else if (ParseNumber(frame, 1, 1000000000, &value)) {
        shot.frame = static_cast<uint32_t>(value);
    } else {
        *reason = "the frame must be a number from 1 or 'last', got " + Quote(frame);
        return false;
    }
    shot.file = text.substr(colon + 1);
    // Requests add up in the order given, unlike the single-valued options, where a later use
    // replaces the earlier one.
    o->screenshots.push_back(shot);
    return true;
}

// The match is exact and case-sensitive. The default "mesa" is applied through this same function,
// so renaming a choice here means changing the table's default too.
bool Gl(const char* arg, Options* o, std::string* reason) {
    const std::string text = arg;
    if (text == "mesa") {
        o->gl = GlBackend::kMesa;
    } else if (text == "null") {
        o->gl = GlBackend::kNull;
    } else {
        *reason = "expected 'mesa' or 'null', got " + Quote(arg);
        return false;
    }
    return true;
}

bool Volume(const char* arg, Options* o, std::string* reason) {
    uint64_t value = 0;
    if (!ParseNumber(arg, 0, 100, &value)) {
        *reason = "expected a whole number of per cent from 0 to 100, got " + Quote(arg);
        return false;
    }
    o->volume = static_cast<int>(value);
    return true;
}

bool FailAlloc(const char* arg, Options* o, std::string* reason) {
    uint64_t value = 0;
    // Counting starts at 1, so 0 is refused. The upper limit lies below 4294967296, so the cast to
    // 32 bits loses nothing.
    if (!ParseNumber(arg, 1, 4000000000u, &value)) {
        *reason = "expected the number of an allocation, from 1, got " + Quote(arg);
        return false;
    }
    o->failAlloc = static_cast<uint32_t>(value);
    return true;
}

bool TrackName(const char* arg, Options* o, std::string* reason) {
    const std::string name = arg;
    // Up to 27 characters pass and 28 are refused. The ranges are spelled out so that the result
    // does not depend on the locale. Leaving out '/' and '.' matters because the name serves as a
    // folder under tracks/: it cannot name a parent or a nested folder. Whether such a track
    // exists is not checked here.
    bool ok = !name.empty() && name.size() <= 27;
    for (char c : name) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_');
    }
    if (!ok) {
        *reason = "expected a track's name (letters, digits, '-' and '_'; zorvane --list-tracks "
                  "lists them), got " + Quote(arg);
        return false;
    }
    o->track = name;
    return true;
}

// These lambdas capture nothing, which is what lets them convert to the plain function pointer in
// OptionEntry::apply. A flag can only be switched on, and its arg is null, so it must not be read.
#define ZV_FLAG(field) [](const char*, Options* o, std::string*) { o->field = true; return true; }
#define ZV_PATH(field) \
    [](const char* arg, Options* o, std::string* reason) { return Path(arg, &o->field, reason); }

// The order is that of the help text. ParseOptions numbers long options 256 plus their index here,
// so entries can be added or moved without keeping ids by hand. DefaultOptions runs each default
// through the entry's own rule and ignores the result, so a default must satisfy that rule.
// getopt_long also accepts unambiguous abbreviations, such as --vol for --volume, and a new name
// can make one ambiguous. The ZV_PATH entries that take a URL or a name get just the check for an
// empty value.
const OptionEntry kTable[] = {
    {"headless", 0, nullptr, "run without a window (virtual clock, nothing sleeps)", nullptr,
     nullptr, ZV_FLAG(headless)},
    {"frames", 0, "N", "quit after N frames", nullptr, nullptr, Frames},
    {"screen", 0, "WxH", "device screen size", "320x240", nullptr, Screen},
    {"scale", 0, "N",
     "window pixels per device pixel; smaller when the desktop has no room for it (the "
     "window's default: the largest that fits; a video's: 3)", "3",
     nullptr, Scale},
    {"fullscreen", 0, nullptr, "start in full screen (F11 toggles it)", nullptr, nullptr,
     ZV_FLAG(fullscreen)},
    {"screenshot", 0, "F:FILE",
     "write a PNG of the screen after frame F (or 'last'); may be given more than once",
     nullptr, nullptr, Screenshot},
    {"screenshot-scale", 0, "N",
     "F12 screenshots N device pixels to a pixel each way (the window's scale for a "
     "full-window shot)",
     "1", nullptr, ScreenshotScale},
    {"app-dir", 0, "DIR", "game data folder", nullptr, "app/ beside the program, else ../share/zorvane",
     ZV_PATH(appDir)},
    {"data-dir", 0, "DIR", "saved files and screenshots", nullptr,
     "$XDG_DATA_HOME/zorvane or ~/.local/share/zorvane", ZV_PATH(dataDir)},
    {"gl", 0, "mesa|null", "graphics: Mesa or none at all", "mesa", nullptr, Gl},
    {"keys", 0, "FILE",
     "play key presses from FILE ('FRAME press|release KEY', 'FRAME restart', "
     "'FRAME retry', 'FRAME end')",
     nullptr,
     nullptr, ZV_PATH(keysFile)},
    {"record-keys", 0, "FILE", "write the key presses of this run to FILE", nullptr, nullptr,
     ZV_PATH(recordKeysFile)},
    {"realtime", 0, nullptr, "use the real clock even when headless", nullptr, nullptr,
     ZV_FLAG(realtime)},
    {"video", 0, "FILE",
     "headless: encode every frame and the game's sound into FILE with ffmpeg, enlarged by "
     "--scale",
     nullptr, nullptr, ZV_PATH(videoFile)},
    {"demo", 0, nullptr,
     "play the bundled demo race (headless without a display; without --data-dir its "
     "record is kept in demo/ of the data folder)",
     nullptr, nullptr, ZV_FLAG(demo)},
    {"no-overlay", 0, nullptr,
     "show the picture exactly as the game draws it: no gap, lap times, results, best time "
     "or muted mark over it",
     nullptr, nullptr, ZV_FLAG(noOverlay)},
    {"track", 0, "NAME",
     "race track NAME (no menu); its record is kept in tracks/NAME/ of the data folder; "
     "with --demo, play its own shipped race",
     nullptr, nullptr, TrackName},
    {"list-tracks", 0, nullptr,
     "print the tracks (shipped, then the data folder's tracks/*.bar) with their length, par, "
     "best time and SHA-256, and exit",
     nullptr, nullptr, ZV_FLAG(listTracks)},
    {"json", 0, nullptr,
     "with --list-tracks: print them as one JSON array (name, title, lap in metres, par, best, "
     "sha256, shipped, problem, and outline: the centre line from above as x, y pairs in "
     "metres to 0.1 m), as the web page's build keeps them",
     nullptr, nullptr, ZV_FLAG(json)},
    {"mute", 0, nullptr, "no sound", nullptr, nullptr, ZV_FLAG(mute)},
    {"volume", 0, "N", "sound volume in per cent", "100", nullptr, Volume},
    {"audio-out", 0, "FILE", "also mix every sound played into FILE (WAV)", nullptr, nullptr,
     ZV_PATH(audioOutFile)},
    {"fail-alloc", 0, "K", "make the game's K-th memory allocation fail", nullptr, nullptr,
     FailAlloc},
    {"module", 0, "PATH", "game module", nullptr, "libzorvane.so beside the program, else ../lib/zorvane/",
     ZV_PATH(modulePath)},
    {"verbose", 0, nullptr,
     "print the game's own diagnostics, every sound started, how the window was fitted, "
     "the frame rate in the window's title, and heap and frame figures at exit",
     nullptr, nullptr, ZV_FLAG(verbose)},
    {"race-log", 0, "FILE",
     "write the moments of every race (countdown, GO, laps, gaps at the lap line, the "
     "finish with both times, the record saved or why not) to FILE, one JSON line each",
     nullptr, nullptr, ZV_PATH(raceLogFile)},
    {"frame-log", 0, "FILE",
     "write the wall-clock start and end of every frame (steady clock, microseconds) to FILE",
     nullptr, nullptr, ZV_PATH(frameLogFile)},
    {"gl-digest", 0, "FILE",
     "write a hash of every GL and EGL call of each frame, with the data they read, to FILE "
     "(one line a frame)",
     nullptr, nullptr, ZV_PATH(glDigestFile)},
    {"ghost", 0, "FILE|URL",
     "race against this ghost: a record file, or a board's run as URL/RUN_ID; your own "
     "record stays yours and is replaced only by a race faster than it",
     nullptr, nullptr, ZV_PATH(ghost)},
    {"board", 0, "URL",
     "a board (zorvane-board) to send finished races to, when you ask for it on the finish "
     "screen (B), and for --board-top; the settings' [board] url otherwise",
     nullptr, nullptr, ZV_PATH(boardUrl)},
    {"board-top", 0, nullptr, "print the board's fastest times on this track and exit", nullptr,
     nullptr, ZV_FLAG(boardTop)},
    {"board-send", 0, nullptr,
     "send each race finished in this run to the board without asking (for headless runs)",
     nullptr, nullptr, ZV_FLAG(boardSend)},
    {"name", 0, "NAME", "your name on the board", nullptr, "the settings' [board] name",
     ZV_PATH(playerName)},
    {"help", 'h', nullptr, "print this help and exit", nullptr, nullptr, ZV_FLAG(help)},
    {"version", 0, nullptr, "print the version and exit", nullptr, nullptr, ZV_FLAG(version)},
};

#undef ZV_FLAG
#undef ZV_PATH

}  // namespace

// UsageText appends this as it stands, without Wrap, so lines must be broken by hand and end in a
// newline. The declaration in the header gives the array external linkage; a const at namespace
// scope would otherwise be local to its file.
const char kKeysHelp[] =
    "Keys: arrows or WASD steer and drive. Up opens the throttle gradually while\n"
    "it is held (about 1.7 s to full) and the throttle stays where up leaves it,\n"
    "also with no key held (the title says 'throttle held'); down brakes and closes\n"
    "it, gradually, and is the only thing that does. Enter or Space select, P\n"
    "pauses (so does leaving the window), R races again at once (straight into\n"
    "the countdown), T goes back to the title, M mutes, F11 toggles full screen,\n"
    "F12 saves a screenshot, Escape quits. After the finish, select races again\n"
    "against the new ghost, straight into the countdown, and with a board B sends\n"
    "the race to it. A controller: d-pad or left stick, A or Start select, Back\n"
    "pauses.\n"
    "In a window the game starts at the track menu: left and right go through the\n"
    "tracks, select races the one shown; Escape on the title goes back to it.\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/zorvane/settings.ini (or ~/.config/zorvane/\n"
    "settings.ini) maps the keys and controller buttons of each action (up, down,\n"
    "left, right, select, pause, restart, title, mute, fullscreen, screenshot,\n"
    "quit, send) and sets the volume, mute, scale, full screen, the race overlay\n"
    "and the board; the command line wins over it:\n"
    "  [keys]\n"
    "  select = Return, Space\n"
    "  pause = P, F1\n"
    "  [controller]\n"
    "  select = a, start\n"
    "  [sound]\n"
    "  volume = 80\n"
    "  mute = no\n"
    "  [window]\n"
    "  scale = 3\n"
    "  fullscreen = no\n"
    "  overlay = yes      ; the gap, lap times, results and best time over the game\n"
    "  [board]\n"
    "  url = http://board.example:8080\n"
    "  name = Ann\n";

// Returns a view, not a copy. The table is static, so pointers to its entries stay valid for the
// whole run, and ParseOptions can subtract begin() from an entry's address to get its index.
OptionList AllOptions() { return OptionList{kTable, std::size(kTable)}; }

// Takes the full name without dashes. Abbreviations and one-letter aliases, which the command line
// accepts, are not found here and give null.
const OptionEntry* FindOption(const std::string& name) {
    for (const OptionEntry& entry : AllOptions()) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// The one-letter alias is left out: the help entry reads "--help" with no mention of -h. UsageText
// measures this text to decide whether the description fits on the same line.
std::string OptionSynopsis(const OptionEntry& entry) {
    std::string text = std::string("--") + entry.name;
    if (entry.argument) text += std::string(" ") + entry.argument;
    return text;
}

// A default value is shown as typed, "sound volume in per cent (default 100)", while a note gets a
// colon, "game data folder (default: app/ beside the program, ...)". An entry with both would show
// two brackets. No full stop is added, because WriteManOptions appends its own.
std::string OptionDescription(const OptionEntry& entry) {
    std::string text = entry.help;
    if (entry.defaultValue) text += std::string(" (default ") + entry.defaultValue + ")";
    if (entry.defaultNote) text += std::string(" (default: ") + entry.defaultNote + ")";
    return text;
}

}  // namespace zvsim
