// SPDX-License-Identifier: MIT
// --race-log FILE: the moments of every race of the run, one JSON object a line, written
// as they happen: "countdown", "go", each "lap" with its time, each "gap" to the ghost
// at the lap line, "finish" with the finish screen's time and the car's crossing,
// "ghost-finish", "record" (saved, or why not), and "restart" between races. Times are
// given three ways: seconds ("time"), the game's raw 16.16 value ("raw") and the finish
// screen's m:ss:mmm ("text"); every line has the frame it happened in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/files/RunFiles.h"
#include "sim/player/RaceFeed.h"

namespace zvsim {

class RaceLog {
public:
    // The run has made sure the file is none of its inputs.
    bool Open(const std::string& path, std::string* error) { return file_.Open(path, error); }
    bool IsOpen() const { return file_.IsOpen(); }
    void Write(const RaceEvent& event);
    // A fresh applet before frame: straight into the countdown (retry) or at its title.
    void Restart(uint32_t frame, bool retry);
    bool Close(std::string* error) { return file_.Close(error); }

    // The line an event is written as, without its newline.
    static std::string Format(const RaceEvent& event);

private:
    LineFile file_;
};

}  // namespace zvsim
