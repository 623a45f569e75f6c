// SPDX-License-Identifier: MIT
// Figures that follow from the car's tuning and the shipped race, shared by the tests
// that rely on them. Written by scripts/rerecord (tests/figures/zv_race_figures):
// after a change to the car or the track, run it rather than editing this file.
#pragma once

namespace zvtest {

// Full throttle, 33 ms frames, nothing but the physics step acting on the car.
constexpr double kTopSpeed = 48.6;                        // m/s, settled in gear 3
constexpr int kTopGear = 3;                               // index
constexpr double kUpShiftSpeeds[3] = {22.7, 34.0, 46.5};  // m/s, gear 0 to 1, 1 to 2, 2 to 3
constexpr double kDownShiftSpeeds[3] = {15.6, 12.0, 8.77};  // m/s, coasting: 3 to 2, 2 to 1, 1 to 0

// The shipped track (track1.bar) and the demo's race on it.
constexpr double kLapLength = 1658.5;                     // m along the centre line
constexpr int kTrackFrames = 333;                         // path frames of a lap
constexpr int kDemoRecordBytes = 12004;                   // the record the demo saves

}  // namespace zvtest
