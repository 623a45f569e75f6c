// SPDX-License-Identifier: MIT
// The race sound: what the status makes heard (the engine only while racing, its note
// with the rpm, the squeal when steered hard at speed, the scrape at a wall), and the
// synth playing the app folder's loops at the rate asked, gliding instead of jumping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sim/sound/RaceSound.h"

namespace {

using zvsim::RaceSoundFor;
using zvsim::RaceSoundTargets;

RaceStatus Racing(int32_t rpm, int32_t speed, int8_t steering = 0, uint8_t wall = 0) {
    RaceStatus s{};
    s.size = sizeof s;
    s.state = RaceState::kRacing;
    s.rpm = rpm;
    s.speed = speed;
    s.steering = steering;
    s.wallContact = wall;
    s.throttle = 65536;
    return s;
}

TEST(RaceSound, TheStatusSaysWhatIsHeard) {
    const int32_t kRpm = 65536, kMs = 65536;
    struct Case {
        const char* what;
        RaceStatus status;
        int32_t rate;       // 16.16 of the loop's speed
        bool engine, tyres, scrape;
    };
    RaceStatus countdown = Racing(0, 0);
    countdown.state = RaceState::kCountdown;
    RaceStatus finished = Racing(5000 * kRpm, 40 * kMs, 1, 1);
    finished.state = RaceState::kFinished;
    const Case cases[] = {
        {"the loop's own rpm", Racing(3300 * kRpm, 30 * kMs), 65536, true, false, false},
        {"twice that", Racing(6600 * kRpm, 30 * kMs), 131072, true, false, false},
        {"standing: idle", Racing(0, 0), 19661, true, false, false},
        {"beyond the top", Racing(9000 * kRpm, 30 * kMs), 144179, true, false, false},
        {"steered slowly", Racing(3300 * kRpm, 15 * kMs, -1), 65536, true, false, false},
        {"steered fast", Racing(3300 * kRpm, 35 * kMs, 1), 65536, true, true, false},
        {"at the wall", Racing(3300 * kRpm, 20 * kMs, 0, 1), 65536, true, false, true},
        {"countdown", countdown, 65536, false, false, false},
        {"finished", finished, 65536, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RaceSoundTargets t = RaceSoundFor(c.status);
        EXPECT_EQ(t.engineRate, c.rate);
        EXPECT_EQ(t.engineGain > 0, c.engine);
        EXPECT_EQ(t.tyresGain > 0, c.tyres);
        EXPECT_EQ(t.scrapeGain > 0, c.scrape);
    }
    // Faster is more squeal, up to all of it at 40 m/s; a closed throttle is quieter.
    EXPECT_LT(RaceSoundFor(Racing(3300 * kRpm, 25 * kMs, 1)).tyresGain,
              RaceSoundFor(Racing(3300 * kRpm, 35 * kMs, 1)).tyresGain);
    EXPECT_EQ(RaceSoundFor(Racing(3300 * kRpm, 40 * kMs, 1)).tyresGain,
              RaceSoundFor(Racing(3300 * kRpm, 60 * kMs, 1)).tyresGain);
    RaceStatus closed = Racing(3300 * kRpm, 30 * kMs);
    closed.throttle = 0;
    EXPECT_LT(RaceSoundFor(closed).engineGain, RaceSoundFor(Racing(3300 * kRpm, 30 * kMs)).engineGain);
}

// Zero crossings of count samples of the synth's engine at a rate, once it has settled.
int Crossings(int32_t rate) {
    zvsim::RaceSynth synth;
    std::string error;
    EXPECT_TRUE(zvsim::LoadRaceLoops(ZV_APP_DIR, &synth, &error)) << error;
    RaceSoundTargets t;
    t.engineRate = rate;
    t.engineGain = 32768;
    synth.SetTargets(t);
    std::vector<int32_t> out(44100 * 2, 0);
    synth.Render(out.data(), out.size(), 44100, 1);
    int crossings = 0;
    for (size_t i = 44100 + 1; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    return crossings;
}

TEST(RaceSound, TheEngineLoopPlaysAtTheRateAskedAndSilenceIsSilence) {
    const int base = Crossings(65536);
    EXPECT_GT(base, 200);
    EXPECT_NEAR(Crossings(131072), 2 * base, base / 10);
    EXPECT_NEAR(Crossings(32768), base / 2, base / 10);

    zvsim::RaceSynth synth;
    std::string error;
    ASSERT_TRUE(zvsim::LoadRaceLoops(ZV_APP_DIR, &synth, &error)) << error;
    std::vector<int32_t> out(4410 * 2, 0);
    synth.Render(out.data(), 4410, 44100, 2);
    for (int32_t v : out) ASSERT_EQ(v, 0) << "no targets, no sound";
    // Sound comes in gliding: its first samples are quiet, and both channels alike.
    RaceSoundTargets t;
    t.engineGain = 32768;
    t.scrapeGain = 32768;
    synth.SetTargets(t);
    synth.Render(out.data(), 4410, 44100, 2);
    int first = 0, later = 0;
    for (size_t i = 0; i < 40; ++i) first = std::max(first, std::abs(out[2 * i]));
    for (size_t i = 2000; i < 4410; ++i) later = std::max(later, std::abs(out[2 * i]));
    EXPECT_LT(first, later / 4);
    for (size_t i = 0; i < 4410; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]);

    EXPECT_FALSE(zvsim::LoadRaceLoops("/nonexistent", &synth, &error));
    EXPECT_NE(error.find("/nonexistent/assets/engine.wav: "), std::string::npos) << error;
}

}  // namespace
