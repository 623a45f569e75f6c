// SPDX-License-Identifier: MIT
// The car's set-up, throttle and physics step: field values after InitCar, the
// gearbox under full throttle, coasting down through the gears, the brake that stops
// dead and never rolls back, and the 22 ms granularity of DivFx(dt, mass).
#include <gtest/gtest.h>

#include <vector>

#include "car/Car.h"
#include "host/ModuleHeap.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/RaceFigures.h"

namespace {

constexpr Fixed kOne = 65536;
constexpr Fixed kFrame = 2162;  // 33 ms

double Real(Fixed raw) { return raw / 65536.0; }

// Where the expected figures come from, for a failure after a change to the car.
constexpr const char* kRerecord = " (the figure of tests/support/RaceFigures.h, which scripts/rerecord writes)";

// 64-bit reference of MulFx: exact product, floor shift, low 32 bits.
Fixed RefMul(int64_t a, int64_t b) {
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>((a * b) >> 16)));
}

class CarPhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(car_.InitCar(nullptr)); }
    void TearDown() override {
        car_.FreeCar();
        EXPECT_EQ(heap_.LiveBlocks(), 0);
    }
    // One race frame of the physics alone: step, then commit what it proposed.
    void Drive(Fixed dt) {
        car_.StepPhysics(dt);
        car_.position = car_.nextPosition;
    }

    zvtest::FakeHelpers heap_;
    Car car_;
};

TEST_F(CarPhysicsTest, InitCarSetsTheTableValues) {
    EXPECT_EQ(car_.heading, Vector3(kOne, 0, 0));
    EXPECT_EQ(car_.position, Vector3(7, 0, kOne));
    EXPECT_EQ(car_.down, Vector3(0, 0, -kOne));
    EXPECT_EQ(car_.mass, 94306304);
    EXPECT_EQ(car_.frontalArea, 98304);
    EXPECT_EQ(car_.dragCoefficient, 19005);
    const Fixed drag = RefMul(RefMul(RefMul(32768, 19005), 98304), 84541);
    EXPECT_EQ(car_.dragConstant, drag);
    EXPECT_NEAR(Real(car_.dragConstant), 0.28, 0.005);
    EXPECT_EQ(car_.rollingResistance, RefMul(1966080, drag));
    EXPECT_NEAR(Real(car_.rollingResistance), 8.4, 0.05);
    EXPECT_EQ(car_.wheelRadius, 22282);
    EXPECT_EQ(car_.differentialRatio, 224133);
    EXPECT_EQ(car_.gear, 0);
    EXPECT_EQ(car_.gearCount, 6);
    const Fixed ratios[6] = {174326, 116654, 85197, 65536, 48497, 32768};
    ASSERT_NE(car_.gearRatios, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(car_.gearRatios[i], ratios[i]);
    EXPECT_EQ(car_.bodyMesh.positions, nullptr);
    EXPECT_EQ(car_.throttleMesh.triangleCount, 0);
}

TEST(CarInit, FailsOnlyWhenTheGearTableCannotBeAllocated) {
    zvtest::FakeHelpers heap;
    Car car;
    heap.FailAllocation(1);
    EXPECT_FALSE(car.InitCar(nullptr));
    EXPECT_EQ(car.gearRatios, nullptr);
    EXPECT_EQ(car.mass, 94306304);  // the other fields are set all the same
    EXPECT_EQ(car.heading, Vector3(kOne, 0, 0));
    car.FreeCar();
    EXPECT_EQ(heap.LiveBlocks(), 0);
}

TEST_F(CarPhysicsTest, FreeCarReleasesMeshesAndGearsAndIsSafeTwice) {
    car_.bodyMesh.positions = zv::NewArray<Vector3>(3);
    car_.bodyMesh.indices = zv::NewArray<uint16_t>(3);
    car_.throttleMesh.normals = zv::NewArray<Vector3>(3);
    car_.throttleMesh.texCoords = zv::NewArray<Fixed>(6);
    car_.FreeCar();
    EXPECT_EQ(heap_.LiveBlocks(), 0);
    EXPECT_EQ(car_.gearRatios, nullptr);
    EXPECT_EQ(car_.bodyMesh.positions, nullptr);
    EXPECT_EQ(car_.throttleMesh.texCoords, nullptr);
    car_.FreeCar();
    EXPECT_EQ(heap_.LiveBlocks(), 0);
}

TEST_F(CarPhysicsTest, SetThrottleClampsToZeroToOne) {
    const struct { Fixed in, out; } cases[] = {
        {-6554, 0}, {0, 0}, {32768, 32768}, {kOne, kOne}, {kOne + 1, kOne}, {98304, kOne},
        {INT32_MIN, 0}, {INT32_MAX, kOne},
    };
    for (const auto& c : cases) {
        car_.SetThrottle(c.in);
        EXPECT_EQ(car_.throttle, c.out) << c.in;
    }
}

TEST_F(CarPhysicsTest, AccelerateForTwoSecondsReachesFullThrottleAndStays) {
    for (int i = 0; i < 61; ++i) car_.Accelerate(kFrame);  // 2.01 s
    EXPECT_EQ(car_.throttle, kOne);
    car_.Accelerate(kFrame);
    EXPECT_EQ(car_.throttle, kOne);
    car_.Brake(kFrame);
    EXPECT_EQ(car_.throttle, kOne - RefMul(39322, kFrame));
    EXPECT_EQ(car_.brakeForce, 1966080000);
}

// 0.3 s of accelerating: the throttle grows by MulFx(0.6, dt) a frame.
TEST_F(CarPhysicsTest, AccelerateAddsPointSixPerSecond) {
    for (int i = 0; i < 10; ++i) car_.Accelerate(kFrame);
    EXPECT_EQ(car_.throttle, 10 * RefMul(39322, kFrame));
}

TEST_F(CarPhysicsTest, OneFullThrottleFrameFromRest) {
    car_.SetThrottle(kOne);
    car_.StepPhysics(kFrame);
    // drive = 1.0 * 400 * 2.66 * 3.42 * (0.7 / 0.34), about 7.5 kN; F = 2.5 * drive.
    const Fixed wheel = static_cast<Fixed>((int64_t{45875} << 16) / 22282);
    const Fixed drive =
        RefMul(kOne, RefMul(26214400, RefMul(174326, RefMul(224133, wheel))));
    EXPECT_NEAR(Real(drive), 7500, 50);
    const Fixed dv = RefMul(RefMul(drive, 163840), 1);  // DivFx(dt, mass) is raw 1
    EXPECT_EQ(car_.velocity, Vector3(dv, 0, 0));
    EXPECT_NEAR(Real(car_.velocity.x), 0.29, 0.005);
    EXPECT_EQ(car_.nextPosition, Vector3(7 + RefMul(dv, kFrame), 0, kOne));
    EXPECT_EQ(car_.gear, 0);
}

// DivFx(dt, 1439.0) is 0 below raw dt 1439 (about 22 ms) and 1 up to raw 2877.
TEST_F(CarPhysicsTest, ShortFramesChangeNoVelocity) {
    car_.SetThrottle(kOne);
    car_.StepPhysics(1438);
    EXPECT_EQ(car_.velocity, Vector3());
    EXPECT_EQ(car_.nextPosition, car_.position);
    car_.StepPhysics(1439);
    const Fixed oneStep = car_.velocity.x;
    EXPECT_GT(oneStep, 0);
    car_.velocity = Vector3();
    car_.speed = 0;
    car_.StepPhysics(2877);
    EXPECT_EQ(car_.velocity.x, oneStep);  // the same raw 1 of dt / mass
}

// Full throttle, 33 ms frames, nothing but the step: three up-shifts, then the top
// speed in gear 3, far below the next shift.
TEST_F(CarPhysicsTest, FullThrottleShiftsThroughThreeGearsAndSettles) {
    car_.SetThrottle(kOne);
    std::vector<double> shifts;
    for (int i = 0; i < 3000; ++i) {
        const uint8_t gear = car_.gear;
        Drive(kFrame);
        if (car_.gear != gear) {
            EXPECT_EQ(car_.gear, gear + 1);
            shifts.push_back(Real(car_.speed));
        }
    }
    ASSERT_EQ(shifts.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(shifts[k], zvtest::kUpShiftSpeeds[k], 0.1) << k << kRerecord;
    EXPECT_EQ(car_.gear, zvtest::kTopGear) << kRerecord;
    EXPECT_NEAR(Real(car_.speed), zvtest::kTopSpeed, 0.1) << kRerecord;
    EXPECT_LT(car_.rpm, 380108800);
    const Fixed settled = car_.speed;
    for (int i = 0; i < 100; ++i) Drive(kFrame);
    EXPECT_EQ(car_.speed, settled);
}

// Coasting from 17 m/s in gear 3: three down-shifts.
TEST_F(CarPhysicsTest, CoastingShiftsDownThroughTheGears) {
    car_.gear = 3;
    car_.velocity = Vector3(17 * kOne, 0, 0);
    car_.speed = car_.velocity.Length();
    std::vector<double> shifts;
    for (int i = 0; i < 3000 && car_.gear > 0; ++i) {
        const uint8_t gear = car_.gear;
        Drive(kFrame);
        if (car_.gear != gear) {
            EXPECT_EQ(car_.gear, gear - 1);
            shifts.push_back(Real(car_.speed));
        }
    }
    ASSERT_EQ(shifts.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(shifts[k], zvtest::kDownShiftSpeeds[k], 0.1) << k << kRerecord;
}

// The last gear has no next one: above the up-shift speed the car stays in it, and in
// the gear below it shifts up.
TEST_F(CarPhysicsTest, LastGearStaysAboveTheShiftSpeed) {
    struct Case {
        uint8_t gear;
        uint8_t after;
    };
    for (const Case c : {Case{5, 5}, Case{4, 5}}) {
        SCOPED_TRACE(static_cast<int>(c.gear));
        car_.gear = c.gear;
        // 130 m/s with no force on the car (drag at that speed would not fit 16.16):
        // about 6240 rpm in gear 5 (ratio 0.50) and 9240 rpm in gear 4 (0.74).
        car_.dragConstant = 0;
        car_.rollingResistance = 0;
        car_.velocity = Vector3(130 * kOne, 0, 0);
        car_.speed = car_.velocity.Length();
        car_.StepPhysics(kFrame);
        EXPECT_EQ(car_.speed, 130 * kOne);
        EXPECT_GT(car_.rpm, 380108800);  // above 5800 rpm
        EXPECT_EQ(car_.gear, c.after);
    }
}

TEST_F(CarPhysicsTest, BrakeStopsDeadAndNeverRollsBack) {
    car_.velocity = Vector3(2 * kOne, 0, 0);
    car_.speed = car_.velocity.Length();
    car_.gear = 2;
    car_.Brake(kFrame);
    Drive(kFrame);
    // 30000 N for raw 1 of dt / mass: about 0.46 m/s off, with a little drag.
    EXPECT_NEAR(Real(car_.velocity.x), 2.0 - 30000.0 / 65536.0, 0.01);
    EXPECT_EQ(car_.brakeForce, 0);
    int steps = 1;
    while (car_.speed != 0 && steps < 20) {
        car_.Brake(kFrame);
        Drive(kFrame);
        ++steps;
        EXPECT_GE(car_.velocity.x, 0);
    }
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(car_.velocity, Vector3());
    const Vector3 stopped = car_.position;
    const uint8_t gear = car_.gear;
    const Fixed rpm = car_.rpm;
    // Braking a standing car: still zero, nothing proposed, no gear change.
    for (int i = 0; i < 5; ++i) {
        car_.Brake(kFrame);
        car_.StepPhysics(kFrame);
        EXPECT_EQ(car_.velocity, Vector3());
        EXPECT_EQ(car_.speed, 0);
        EXPECT_EQ(car_.nextPosition, stopped);
        EXPECT_EQ(car_.gear, gear);
        EXPECT_EQ(car_.rpm, rpm);
    }
}

// The brake pushes against the heading: a car sliding sideways stops dead too.
TEST_F(CarPhysicsTest, BrakeActsAlongTheHeadingNotTheVelocity) {
    car_.velocity = Vector3(kOne / 8, 5 * kOne, 0);
    car_.speed = car_.velocity.Length();
    car_.Brake(kFrame);
    car_.StepPhysics(kFrame);
    EXPECT_EQ(car_.velocity, Vector3());
    EXPECT_EQ(car_.speed, 0);
}

TEST_F(CarPhysicsTest, StandingCarShiftsDownOneGearPerStep) {
    car_.gear = 3;
    const uint8_t expected[] = {2, 1, 0, 0};
    for (uint8_t gear : expected) {
        car_.StepPhysics(kFrame);
        EXPECT_EQ(car_.gear, gear);
        EXPECT_EQ(car_.rpm, 0);
        EXPECT_EQ(car_.velocity, Vector3());
    }
}

TEST_F(CarPhysicsTest, StepNormalisesTheHeading) {
    car_.heading = Vector3(2 * kOne, 0, 0);
    car_.StepPhysics(kFrame);
    EXPECT_EQ(car_.heading, Vector3(kOne, 0, 0));
}

}  // namespace
