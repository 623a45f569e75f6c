// Command-line parsing with getopt_long. Every value is checked here, so the rest of
// the simulator can trust Options.
#include "sim/Options.h"

#include <getopt.h>

#include <cstdlib>

namespace zvsim {
namespace {

enum OptionId {
    kHeadless = 256, kFrames, kScreen, kScale, kScreenshot, kAppDir, kDataDir, kGl,
    kFailAlloc, kMute, kVerbose, kHelp, kVersion, kModule, kKeys, kRecordKeys, kRealtime,
    kVideo, kDemo, kAudioOut, kFrameLog, kGlDigest,
};

const option kLongOptions[] = {
    {"headless", no_argument, nullptr, kHeadless},
    {"frames", required_argument, nullptr, kFrames},
    {"screen", required_argument, nullptr, kScreen},
    {"scale", required_argument, nullptr, kScale},
    {"screenshot", required_argument, nullptr, kScreenshot},
    {"app-dir", required_argument, nullptr, kAppDir},
    {"data-dir", required_argument, nullptr, kDataDir},
    {"gl", required_argument, nullptr, kGl},
    {"fail-alloc", required_argument, nullptr, kFailAlloc},
    {"mute", no_argument, nullptr, kMute},
    {"verbose", no_argument, nullptr, kVerbose},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"module", required_argument, nullptr, kModule},
    {"keys", required_argument, nullptr, kKeys},
    {"record-keys", required_argument, nullptr, kRecordKeys},
    {"realtime", no_argument, nullptr, kRealtime},
    {"video", required_argument, nullptr, kVideo},
    {"demo", no_argument, nullptr, kDemo},
    {"audio-out", required_argument, nullptr, kAudioOut},
    {"frame-log", required_argument, nullptr, kFrameLog},
    {"gl-digest", required_argument, nullptr, kGlDigest},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number in [min, max]; no sign, no blanks, no trailing text.
bool ParseNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v < min || v > max) return false;
    *value = v;
    return true;
}

std::string Quote(const char* text) { return std::string("'") + text + "'"; }

}  // namespace

std::string UsageText() {
    return
        "Usage: zorvane [OPTION]...\n"
        "Runs the Zorvane racing game in a simulated handset.\n"
        "\n"
        "  --headless             run without a window (virtual clock, nothing sleeps)\n"
        "  --frames N             quit after N frames\n"
        "  --screen WxH           device screen size (default 320x240)\n"
        "  --scale N              window pixels per device pixel (default 3)\n"
        "  --screenshot F:FILE    write a PNG of the screen after frame F (or 'last');\n"
        "                         may be given more than once\n"
        "  --app-dir DIR          game data folder (default: app/ beside the program)\n"
        "  --data-dir DIR         saved files and screenshots (default:\n"
        "                         $XDG_DATA_HOME/zorvane or ~/.local/share/zorvane)\n"
        "  --gl mesa|null         graphics: Mesa (default) or none at all\n"
        "  --keys FILE            play key presses from FILE ('FRAME press|release KEY')\n"
        "  --record-keys FILE     write the key presses of this run to FILE\n"
        "  --realtime             use the real clock even when headless\n"
        "  --video FILE           headless: encode every frame into FILE with ffmpeg,\n"
        "                         enlarged by --scale\n"
        "  --demo                 play the bundled demo race (headless without a display)\n"
        "  --mute                 no sound\n"
        "  --audio-out FILE       also mix every sound played into FILE (WAV)\n"
        "  --fail-alloc K         make the game's K-th memory allocation fail\n"
        "  --module PATH          game module (default: libzorvane.so beside the program)\n"
        "  --verbose              print heap and frame figures at exit\n"
        "  --frame-log FILE       write the wall-clock start and end of every frame\n"
        "                         (steady clock, microseconds) to FILE\n"
        "  --gl-digest FILE       write a hash of every GL and EGL call of each frame,\n"
        "                         with the data they read, to FILE (one line a frame)\n"
        "  --help                 print this help and exit\n"
        "  --version              print the version and exit\n"
        "\n"
        "Keys: arrows or WASD steer and drive, Enter or Space select, P pauses,\n"
        "F11 toggles fullscreen, F12 saves a screenshot, Escape quits.\n";
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    *options = Options();
    opterr = 0;   // the messages below name the option and the reason instead
    optind = 0;   // full re-initialisation, so the parser can run more than once
    for (;;) {
        int index = 0;
        const int id = getopt_long(argc, argv, ":h", kLongOptions, &index);
        if (id == -1) break;
        const char* arg = optarg;
        uint64_t value = 0;
        switch (id) {
        case kHeadless: options->headless = true; break;
        case kRealtime: options->realtime = true; break;
        case kMute: options->mute = true; break;
        case kVerbose: options->verbose = true; break;
        case 'h':
        case kHelp: options->help = true; break;
        case kVersion: options->version = true; break;
        case kDemo: options->demo = true; break;
        case kFrames:
            if (!ParseNumber(arg, 0, 1000000000, &value)) {
                *error = "--frames: expected a whole number of frames, got " + Quote(arg);
                return false;
            }
            options->frameLimitSet = true;
            options->frames = static_cast<uint32_t>(value);
            break;
        case kScreen: {
            const std::string text = arg;
            const size_t x = text.find('x');
            uint64_t w = 0, h = 0;
            if (x == std::string::npos || !ParseNumber(text.substr(0, x), 1, 4096, &w) ||
                !ParseNumber(text.substr(x + 1), 1, 4096, &h)) {
                *error = "--screen: expected WIDTHxHEIGHT with sides from 1 to 4096, such as "
                         "320x240, got " + Quote(arg);
                return false;
            }
            options->width = static_cast<uint16_t>(w);
            options->height = static_cast<uint16_t>(h);
            break;
        }
        case kScale:
            if (!ParseNumber(arg, 1, 16, &value)) {
                *error = "--scale: expected a whole number from 1 to 16, got " + Quote(arg);
                return false;
            }
            options->scale = static_cast<int>(value);
            break;
        case kScreenshot: {
            const std::string text = arg;
            const size_t colon = text.find(':');
            ScreenshotRequest shot;
            if (colon == std::string::npos || colon + 1 == text.size()) {
                *error = "--screenshot: expected FRAME:FILE, such as 30:shot.png, got " +
                         Quote(arg);
                return false;
            }
            const std::string frame = text.substr(0, colon);
            if (frame == "last") {
                shot.last = true;
            } else if (ParseNumber(frame, 1, 1000000000, &value)) {
                shot.frame = static_cast<uint32_t>(value);
            } else {
                *error = "--screenshot: the frame must be a number from 1 or 'last', got " +
                         Quote(frame.c_str());
                return false;
            }
            shot.file = text.substr(colon + 1);
            options->screenshots.push_back(shot);
            break;
        }
        case kAppDir:
        case kDataDir:
        case kModule:
        case kKeys:
        case kRecordKeys:
        case kVideo:
        case kAudioOut:
        case kFrameLog:
        case kGlDigest: {
            // "--keys=" hands over an empty value; a path is never empty.
            if (*arg == '\0') {
                *error = std::string("--") + kLongOptions[index].name + ": expected a path";
                return false;
            }
            std::string* target = id == kAppDir ? &options->appDir
                                : id == kDataDir ? &options->dataDir
                                : id == kModule ? &options->modulePath
                                : id == kKeys ? &options->keysFile
                                : id == kRecordKeys ? &options->recordKeysFile
                                : id == kAudioOut ? &options->audioOutFile
                                : id == kFrameLog ? &options->frameLogFile
                                : id == kGlDigest ? &options->glDigestFile
                                : &options->videoFile;
            *target = arg;
            break;
        }
        case kGl:
            if (std::string(arg) == "mesa") {
                options->gl = GlBackend::kMesa;
            } else if (std::string(arg) == "null") {
                options->gl = GlBackend::kNull;
            } else {
                *error = "--gl: expected 'mesa' or 'null', got " + Quote(arg);
                return false;
            }
            break;
        case kFailAlloc:
            if (!ParseNumber(arg, 1, 4000000000u, &value)) {
                *error = "--fail-alloc: expected the number of an allocation, from 1, got " +
                         Quote(arg);
                return false;
            }
            options->failAlloc = static_cast<uint32_t>(value);
            break;
        case ':':
            *error = std::string(argv[optind - 1]) + ": missing value (see --help)";
            return false;
        default:
            *error = "unknown option " + Quote(argv[optind - 1]) + " (see --help)";
            return false;
        }
    }
    if (optind < argc) {
        *error = "unexpected argument " + Quote(argv[optind]) + " (see --help)";
        return false;
    }
    if (options->keysFile.size() && options->keysFile == options->recordKeysFile) {
        *error = "--record-keys: would overwrite the --keys script " +
                 Quote(options->keysFile.c_str());
        return false;
    }
    if (options->demo && !options->keysFile.empty()) {
        *error = "--demo plays its own key script; leave out --keys";
        return false;
    }
    if (!options->videoFile.empty() && !options->headless && !options->demo) {
        *error = "--video: only for headless runs (add --headless)";
        return false;
    }
    return true;
}

}  // namespace zvsim
