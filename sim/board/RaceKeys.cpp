// SPDX-License-Identifier: MIT
#include "sim/board/RaceKeys.h"

namespace zvsim {

// A restart only empties the list, whereas a retry is also stored as the new race's first event.
// The retry is pushed after NewRace, which would otherwise clear it.
bool RaceKeys::OnKey(const KeyEvent& event) {
    if (event.restart || event.retry) {
        const bool began = NewRace(event.frame);
        // A retried race is replayed as one: its script begins with the retry.
        if (event.retry) race_.push_back(event);
        return began;
    }
    race_.push_back(event);
    return false;
}

bool RaceKeys::NewRace(uint32_t firstFrame) {
    // After a retry at frame 500, NewRace(500) for the fresh applet finds that retry in front and
    // keeps it.
    if (firstFrame == start_ && !race_.empty() && race_.front().frame == firstFrame &&
        (race_.front().restart || race_.front().retry)) {
        return false;
    }
    race_.clear();
    start_ = firstFrame;
    return true;
}

std::string RaceKeys::Script(uint32_t lastFrame) const {
    std::string text;
    for (const KeyEvent& e : race_) {
        KeyEvent moved = e;
        // With start_ at 500, an event at frame 530 becomes 31.
        moved.frame = e.frame - start_ + 1;
        text += FormatKeyEvent(moved) + "\n";
    }
    text += std::to_string(lastFrame - start_ + 1) + " end\n";
    return text;
}

}  // namespace zvsim
