// SPDX-License-Identifier: MIT
// The simulator's command line. ParseOptions never exits and never prints: it fills
// Options or returns the one-line reason for a usage error (exit code 2), so tests can
// run it over tables of command lines. The options themselves are declared once, in
// sim/app/OptionTable.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "sim/handset/Graphics.h"

namespace zvsim {

struct ScreenshotRequest {
    uint32_t frame = 0;    // 1-based frame after which the shot is taken
    bool last = false;     // after the run's final frame instead
    std::string file;
};

struct Options {
    bool headless = false;
    bool realtime = false;            // real clock even when headless
    bool frameLimitSet = false;
    uint32_t frames = 0;              // quit after this many frames (with frameLimitSet)
    uint16_t width = 0;               // width, height, scale and gl: DefaultOptions()
    uint16_t height = 0;
    int scale = 0;
    int screenshotScale = 1;          // F12 shots enlarged this many times each way
    std::vector<ScreenshotRequest> screenshots;
    std::string appDir;               // empty: app/ beside the executable
    std::string dataDir;              // empty: the user's data folder
    std::string modulePath;           // empty: libzorvane.so beside the executable
    GlBackend gl = GlBackend::kMesa;
    uint32_t failAlloc = 0;           // 0: never; K: the K-th allocate fails
    bool mute = false;
    int volume = 100;                 // per cent
    bool fullscreen = false;
    bool noOverlay = false;           // the picture as the module draws it
    bool verbose = false;
    std::string keysFile;
    std::string recordKeysFile;
    std::string videoFile;
    std::string audioOutFile;         // offline mix of every clip played, as WAV
    std::string frameLogFile;         // wall-clock start and end of every frame
    std::string raceLogFile;          // the moments of every race, as JSON lines
    std::string glDigestFile;         // a hash of each frame's GL and EGL calls
    bool demo = false;
    std::string ghost;                // a record file or URL/RUN_ID raced instead of one's own
    std::string boardUrl;             // a zorvane-board
    bool boardTop = false;            // print the board's top times and exit
    bool boardSend = false;           // send finished races without asking
    std::string playerName;           // the name races are sent with
    std::string track;                // --track NAME: race it, no menu; empty: none chosen
    bool listTracks = false;          // print the tracks with their best times and exit
    bool json = false;                // --list-tracks as one JSON array
    bool help = false;
    bool version = false;
    // The options the command line gave (long names), which win over the settings file.
    std::set<std::string> given;
};

// argv as main receives it. False with *error set ("--scale: ...") on a usage error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The options as they stand when none is given (the option table's defaults).
Options DefaultOptions();

// The text --help prints.
std::string UsageText();

// The option list of the man page as roff: one ".TP" paragraph per option, in table
// order, with the name in bold and the argument in italics.
void WriteManOptions(std::ostream& out);

}  // namespace zvsim
