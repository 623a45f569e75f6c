// SPDX-License-Identifier: MIT
// The key events of the race being driven, since its applet started, kept so that the
// race can be sent to a board as a script that replays it from a fresh start. The
// desktop's sender and the web page keep their races with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/handset/KeyScript.h"

namespace zvsim {

class RaceKeys {
public:
    // Every key event as delivered; a restart or retry begins the next race. True when
    // it began one.
    bool OnKey(const KeyEvent& event);
    // A fresh applet whose first frame is firstFrame: true when that is a new race (the
    // restart or retry already seen for it begins none).
    bool NewRace(uint32_t firstFrame);
    // The race as a script from frame 1, ending after lastFrame (the handset's count).
    std::string Script(uint32_t lastFrame) const;

private:
    std::vector<KeyEvent> race_;
    uint32_t start_ = 1;   // the frame the race's applet saw first
};

}  // namespace zvsim
