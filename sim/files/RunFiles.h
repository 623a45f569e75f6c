// SPDX-License-Identifier: MIT
// The files a simulator run writes beside the game's own: the key recording
// (--record-keys) and the frame log (--frame-log). Each names its file in its one-line
// errors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/handset/KeyScript.h"

namespace zvsim {

// A text file written a whole line at a time as the run goes (the key recording, the
// race log): a run that is killed leaves whole lines only; the first write that fails
// is the last, and Close says so.
class LineFile {
public:
    // The run has made sure the file is none of its inputs; false with *error naming it.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return fd_ >= 0; }
    void Line(const std::string& text);
    // False when anything written did not reach the file.
    bool Close(std::string* error);

private:
    int fd_ = -1;
    std::string path_;
    uint64_t written_ = 0;  // bytes of whole lines in the file
    std::string failure_;   // the first write that failed; nothing is written after it
};

// --record-keys: a key script of the run, ended by "F end" at the last frame, so a
// replay of it stops where the run stopped.
class KeyRecorder {
public:
    // Starts the recording (the run has made sure it is none of its inputs); false with
    // *error naming the file.
    bool Open(const std::string& path, std::string* error);
    void Write(const KeyEvent& event);
    // Writes the end marker (after a frame ran) and closes. False when anything written
    // did not reach the file.
    bool Close(uint32_t lastFrame, std::string* error);

private:
    LineFile file_;
};

// --frame-log: the steady clock (microseconds, comparable with other programs' readings
// of it) when the applet was created and at the start and end of every frame.
class FrameLog {
public:
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return file_ != nullptr; }
    void Created();
    void FrameStart() { startUs_ = Now(); }
    void FrameEnd(uint32_t frame);
    bool Close(std::string* error);

    // Microseconds of the steady clock (CLOCK_MONOTONIC).
    static long long Now();

private:
    FILE* file_ = nullptr;
    std::string path_;
    long long startUs_ = 0;
};

}  // namespace zvsim
