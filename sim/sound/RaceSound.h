// SPDX-License-Identifier: MIT
// The race's own sound, mixed by the shell from the race status: the engine loop played
// faster or slower with the rpm and louder with the throttle, the tyre squeal when the
// car is steered hard at speed, the scrape while a wall pushes it back. What to play
// (RaceSoundFor, RaceSoundRules.h) is plain arithmetic on the status, so every host (the
// desktop's mixer, the offline render, the web page's Web Audio) plays the same;
// RaceSynth mixes it in integers, sample by sample, so the offline render is the same
// bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/RaceStatus.h"
#include "sim/sound/RaceSoundRules.h"

namespace zvsim {

// One loop: mono 16-bit samples at their own rate.
struct SoundLoop {
    int rate = 0;
    std::vector<int16_t> samples;
};

class RaceSynth {
public:
    void SetLoops(const SoundLoop& engine, const SoundLoop& tyres, const SoundLoop& scrape);
    bool HasLoops() const { return !engine_.loop.samples.empty(); }
    void SetTargets(const RaceSoundTargets& targets) { targets_ = targets; }
    // Adds count frames at rate (channels interleaved, the same on each) to out, gains and
    // rate gliding toward the targets so that nothing clicks.
    void Render(int32_t* out, size_t count, int rate, int channels);

private:
    struct Voice {
        SoundLoop loop;
        uint64_t phase = 0;   // 32.32 position in the loop's samples
        int32_t gain = 0;     // current, 0..32768
    };
    int32_t Next(Voice* voice, int32_t rate, int32_t targetGain, int outRate);

    Voice engine_, tyres_, scrape_;
    int32_t engineRate_ = 65536;
    RaceSoundTargets targets_;
};

// Reads the three loops from the app folder; false with *error naming the file that could
// not be read (the race is then silent, as a missing clip is).
bool LoadRaceLoops(const std::string& appDir, RaceSynth* synth, std::string* error);

}  // namespace zvsim
