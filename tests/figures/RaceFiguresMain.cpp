// SPDX-License-Identifier: MIT
// zv_race_figures LAP_METRES FRAMES RECORD_BYTES: prints tests/support/RaceFigures.h.
// The car's figures are measured here as the physics tests measure them (full throttle
// on 33 ms frames, nothing but the physics step; coasting from 17 m/s in gear 3); the
// track's and the record's come from scripts/rerecord, which read them off the built
// track and the demo's record.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "car/Car.h"
#include "tests/support/FakeHelpers.h"

namespace {

constexpr Fixed kOne = 65536;
constexpr Fixed kFrame = 2162;  // 33 ms

double Real(Fixed raw) { return raw / 65536.0; }

void Drive(Car& car) {
    car.StepPhysics(kFrame);
    car.position = car.nextPosition;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zv_race_figures LAP_METRES FRAMES RECORD_BYTES\n");
        return 2;
    }
    zvtest::FakeHelpers helpers;
    std::vector<double> up, down;
    double top = 0;
    int topGear = 0;
    {
        Car car;
        if (!car.InitCar(nullptr)) return 1;
        car.SetThrottle(kOne);
        for (int i = 0; i < 3000; ++i) {
            const uint8_t gear = car.gear;
            Drive(car);
            if (car.gear != gear) up.push_back(Real(car.speed));
        }
        top = Real(car.speed);
        topGear = car.gear;
        car.FreeCar();
    }
    {
        Car car;
        if (!car.InitCar(nullptr)) return 1;
        car.gear = 3;
        car.velocity = Vector3(17 * kOne, 0, 0);
        car.speed = car.velocity.Length();
        for (int i = 0; i < 3000 && car.gear > 0; ++i) {
            const uint8_t gear = car.gear;
            Drive(car);
            if (car.gear != gear) down.push_back(Real(car.speed));
        }
        car.FreeCar();
    }
    if (up.size() != 3 || down.size() != 3) {
        std::fprintf(stderr, "zv_race_figures: %zu up-shifts and %zu down-shifts, not 3 and 3: the tests "
                     "that count on three need changing with the gearbox\n", up.size(), down.size());
        return 1;
    }
    std::printf(
        "// SPDX-License-Identifier: MIT\n"
        "// Figures that follow from the car's tuning and the shipped race, shared by the tests\n"
        "// that rely on them. Written by scripts/rerecord (tests/figures/zv_race_figures):\n"
        "// after a change to the car or the track, run it rather than editing this file.\n"
        "#pragma once\n\n"
        "namespace zvtest {\n\n"
        "// Full throttle, 33 ms frames, nothing but the physics step acting on the car.\n"
        "constexpr double kTopSpeed = %.1f;                        // m/s, settled in gear %d\n"
        "constexpr int kTopGear = %d;                               // index\n"
        "constexpr double kUpShiftSpeeds[3] = {%.1f, %.1f, %.1f};  // m/s, gear 0 to 1, 1 to 2, 2 to 3\n"
        "constexpr double kDownShiftSpeeds[3] = {%.1f, %.1f, %.2f};  // m/s, coasting: 3 to 2, 2 to 1, 1 to 0\n\n"
        "// The shipped track (track1.bar) and the demo's race on it.\n"
        "constexpr double kLapLength = %s;                     // m along the centre line\n"
        "constexpr int kTrackFrames = %s;                         // path frames of a lap\n"
        "constexpr int kDemoRecordBytes = %s;                   // the record the demo saves\n\n"
        "}  // namespace zvtest\n",
        top, topGear, topGear, up[0], up[1], up[2], down[0], down[1], down[2], argv[1], argv[2], argv[3]);
    return 0;
}
