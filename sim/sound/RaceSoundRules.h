// SPDX-License-Identifier: MIT
// What the race sounds like, from the race status alone: plain integer arithmetic with no
// device behind it, so the desktop's mixer, its offline render and the web page's Web
// Audio all play the same engine note, squeal and scrape for the same frame.
#pragma once

#include <cstdint>

#include "platform/RaceStatus.h"

namespace zvsim {

// The loops, as the content pipeline names them in the app folder.
constexpr const char* kEngineLoop = "assets/engine.wav";
constexpr const char* kTyresLoop = "assets/tyres.wav";
constexpr const char* kScrapeLoop = "assets/scrape.wav";
// The rpm the engine loop's note is (a four-cylinder firing at 110 Hz).
constexpr int32_t kEngineLoopRpm = 3300;
// Gains are out of this (1.0); the engine's rate is 16.16 (65536 is the loop's own speed).
constexpr int32_t kRaceSoundOne = 32768;

// What the race sounds like now; gains 0 to 32768 (1.0), the engine's rate as a 16.16
// ratio of the loop's own speed.
struct RaceSoundTargets {
    int32_t engineRate = 65536;
    int32_t engineGain = 0;
    int32_t tyresGain = 0;
    int32_t scrapeGain = 0;
};

// Silent but for the racing: the engine from GO to the finish, then gone.
RaceSoundTargets RaceSoundFor(const RaceStatus& status);

}  // namespace zvsim
