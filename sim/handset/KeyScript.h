// SPDX-License-Identifier: MIT
// Scripted input: lines "FRAME press|release KEY", "FRAME restart" (the applet is ended
// and a fresh one started at its title, as the title key does), "FRAME retry" (the same,
// taken straight into the countdown, as the retry key and select on the finish do) or
// "FRAME end"; '#' starts a
// comment, blank lines are skipped. Frames count timer expiries from 1 and never go
// backwards; the events of frame F reach the applet just before its F-th expiry.
// The parser takes bytes, not a file, so fuzz targets and tests can feed it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

// The game's frame timer: a frame every 33 ms, so script frames are 33 ms apart.
constexpr uint32_t kFrameMs = 33;
// A demo runs on for 5 s after its race: the frames of 5 s, rounded up. A demo script
// without an end marker ends that long after its last key event; the autopilot ends the
// scripts it writes that long after the finish.
constexpr uint32_t kDemoTailFrames = (5000 + kFrameMs - 1) / kFrameMs;
static_assert(kDemoTailFrames == 152, "the shipped demo's tail");

struct KeyEvent {
    uint32_t frame;   // 1-based timer expiry the event precedes
    bool press;       // true: EVT_KEY_PRESS, false: EVT_KEY_RELEASE
    uint16_t code;    // 0xE031 up ... 0xE035 select, or any 16-bit code
    bool restart = false;   // not a key: a fresh applet, before the frame's later events
    bool retry = false;     // not a key: a fresh applet, straight into the countdown
};

struct KeyScript {
    std::vector<KeyEvent> events;  // in file order, frames non-decreasing
    uint32_t endFrame = 0;         // "F end": the run stops after frame F; 0 when absent
};

struct KeyScriptError {
    size_t line = 0;      // 1-based line of the fault
    std::string reason;   // without file or line
};

// Parses a whole script. On failure returns false and fills error (the first fault).
bool ParseKeyScript(const char* data, size_t size, KeyScript* script, KeyScriptError* error);

// "up", "down", "left", "right", "select" (any case) or a number: 0x hex or decimal,
// at most 0xFFFF. False for anything else.
bool ParseKeyName(const std::string& text, uint16_t* code);

// The name a recording uses: the five game keys by name, any other code as 0xE0NN.
std::string KeyName(uint16_t code);

// One line of a recording, without the newline: "12 press up".
std::string FormatKeyEvent(const KeyEvent& event);

}  // namespace zvsim
