// SPDX-License-Identifier: MIT
// Figures that follow from the car's tuning and the shipped track, measured once and
// shared by the tests that rely on them. A change to the car or the track that moves
// one of them is made here, in one place.
#pragma once

namespace zvtest {

// Full throttle, 33 ms frames, nothing but the physics step acting on the car.
constexpr double kTopSpeed = 48.6;                        // m/s, settled in gear 3
constexpr int kTopGear = 3;                               // index; gears 4 and 5 are never reached
constexpr double kUpShiftSpeeds[3] = {22.7, 34.0, 46.5};  // m/s, gear 0 to 1, 1 to 2, 2 to 3
constexpr double kDownShiftSpeeds[3] = {15.6, 12.0, 8.77};  // m/s, coasting: 3 to 2, 2 to 1, 1 to 0

// The first shipped track (content/tracks/ring.txt).
constexpr double kLapLength = 1658.0;                     // m along the centre line

}  // namespace zvtest
