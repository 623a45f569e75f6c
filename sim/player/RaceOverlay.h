// SPDX-License-Identifier: MIT
// The race overlay the shell draws over the presented picture (a copy of the device
// bitmap; the module's own frame, and so its GL digest, never sees it): the gap to the
// ghost at the last plane crossed (green ahead, red behind), each lap's time as it ends
// and the laps so far with the best marked, the results panel after the finish, the
// best time on record on the title, and a small mark while the sound is off. RGB
// pixels, 8 bits a sample, top row first, as the pause overlay; laid out for the
// screen's size in units of a 320 x 240 screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/player/RaceFeed.h"

namespace zvsim {

// The best race on record, as the title shows it.
struct BestOnRecord {
    bool known = false;
    int32_t finish = 0;             // raw 16.16 seconds
    bool finishScreen = false;      // the finish screen's time; else the line crossing
    std::vector<int32_t> laps;
};

struct RaceOverlayView {
    const RaceFeed* feed = nullptr;
    uint32_t frame = 0;             // frames run, to show a lap's end for a while
    bool muted = false;
    std::string againKey;           // the key that races again, as the player names it
    BestOnRecord best;
};

// A lap's end stays in the middle of the top this many frames (3 s).
constexpr uint32_t kLapShownFrames = 91;

void DrawRaceOverlay(uint8_t* rgb, int w, int h, const RaceOverlayView& view);

}  // namespace zvsim
