// SPDX-License-Identifier: MIT
// What the player's shell adds to each frame beside the game's own work: the race overlay
// drawn over a copy of the 320 x 240 picture (racing with a gap and laps, and the
// results panel), the race status asked of the applet's record, and 33 ms of race sound
// mixed at 44.1 kHz (the offline mix's rate; the device mixes the same on its thread).
// Compare with a headless frame of the demo (scripts/bench: some 1.3 ms on Mesa).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sim/player/RaceFeed.h"
#include "sim/player/RaceOverlay.h"
#include "sim/sound/RaceSound.h"

namespace {

RaceStatus Racing() {
    RaceStatus s{};
    s.size = sizeof s;
    s.state = RaceState::kRacing;
    s.lapCount = 3;
    s.segmentCount = 333;
    s.ghostRuns = 1;
    s.lap = 2;
    s.lapLineTime = 85 * 65536;
    s.ghostLapLineTime = 86 * 65536;
    s.splitIndex = 700;
    s.splitTime = 90 * 65536;
    s.ghostSplitTime = 92 * 65536;
    s.rpm = 5000 * 65536;
    s.throttle = 65536;
    s.speed = 40 * 65536;
    s.steering = 1;
    return s;
}

// The overlay drawn over a copy of a plain picture, as the shell draws it each frame.
void TimeOverlay(benchmark::State& state, const zvsim::RaceOverlayView& view) {
    const std::vector<uint8_t> picture(320 * 240 * 3, 90);
    std::vector<uint8_t> presented;
    for (auto _ : state) {
        presented = picture;   // the copy the overlay is drawn on, as the shell makes it
        zvsim::DrawRaceOverlay(presented.data(), 320, 240, view);
        benchmark::DoNotOptimize(presented.data());
    }
}

void BM_OverlayRacing(benchmark::State& state) {
    zvsim::RaceFeed feed;
    RaceStatus s = Racing();
    s.lap = 0;
    feed.Update(s, 1);
    s.lap = 1;
    s.lapLineTime = 44 * 65536;
    feed.Update(s, 2);
    s.lap = 2;
    s.lapLineTime = 85 * 65536;
    feed.Update(s, 3);
    zvsim::RaceOverlayView view;
    view.feed = &feed;
    view.frame = 4;
    TimeOverlay(state, view);
}
BENCHMARK(BM_OverlayRacing);

void BM_OverlayResults(benchmark::State& state) {
    zvsim::RaceFeed feed;
    RaceStatus s = Racing();
    for (uint8_t lap = 0; lap <= 3; ++lap) {
        s.lap = lap;
        s.lapLineTime = lap * 42 * 65536;
        feed.Update(s, lap + 1u);
    }
    s.state = RaceState::kFinished;
    s.winner = RaceWinner::kCar;
    s.recordSave = RecordSave::kWritten;
    s.finishTime = 126 * 65536;
    feed.Update(s, 9);
    zvsim::RaceOverlayView view;
    view.feed = &feed;
    view.againKey = "Return";
    TimeOverlay(state, view);
}
BENCHMARK(BM_OverlayResults);

void BM_RaceSoundFrame(benchmark::State& state) {
    zvsim::RaceSynth synth;
    std::string error;
    if (!zvsim::LoadRaceLoops(ZV_APP_DIR, &synth, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    synth.SetTargets(zvsim::RaceSoundFor(Racing()));
    std::vector<int32_t> mix(1455, 0);   // 33 ms at 44.1 kHz
    for (auto _ : state) {
        synth.Render(mix.data(), mix.size(), 44100, 1);
        benchmark::DoNotOptimize(mix.data());
    }
}
BENCHMARK(BM_RaceSoundFrame);

}  // namespace

BENCHMARK_MAIN();
