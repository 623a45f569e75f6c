// SPDX-License-Identifier: MIT
// The car's controls: the key mapping, steering about the car's and the path's up
// axes, and the body roll with its decay in DrawCar.
#include <gtest/gtest.h>

#include <cmath>

#include "race/RaceScene.h"
#include "host/ModuleHeap.h"
#include "tests/support/FakeHelpers.h"

namespace {

constexpr Fixed kOne = 65536;
constexpr Fixed kFrame = 2162;  // 33 ms
constexpr uint16_t kUp = 0xE031, kDown = 0xE032, kLeft = 0xE033, kRight = 0xE034;

class CarControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ = zv::NewObject<RaceScene>();
        ASSERT_NE(scene_, nullptr);
        scene_->sineTable.Fill();
        ASSERT_TRUE(scene_->car.InitCar(scene_));
        scene_->segmentCount = 3;
        scene_->pathPositions = zv::NewArray<Vector3>(3);
        scene_->pathUps = zv::NewArray<Vector3>(3);
        scene_->pathForwards = zv::NewArray<Vector3>(3);
        for (int i = 0; i < 3; ++i) scene_->pathUps[i] = Vector3(0, 0, kOne);
    }
    void TearDown() override {
        scene_->car.FreeCar();
        scene_->FreeTrack();
        zv::DeleteObject(scene_);
        EXPECT_EQ(heap_.LiveBlocks(), 0);
    }
    Car& car() { return scene_->car; }

    zvtest::FakeHelpers heap_;
    RaceScene* scene_ = nullptr;
};

// 60 degrees a second for 33 ms: just under 2 degrees, sine raw 1608, cosine 65492.
TEST_F(CarControlsTest, OneFrameOfLeftTurnsTheHeading) {
    car().SteerLeft(kFrame);
    EXPECT_EQ(car().heading, Vector3(65492, 1608, 0));
    EXPECT_EQ(car().roll, -8);
    EXPECT_EQ(car().steered, 1);
}

TEST_F(CarControlsTest, OneFrameOfRightTurnsTheOtherWay) {
    car().SteerRight(kFrame);
    EXPECT_EQ(car().heading, Vector3(65492, -1608, 0));
    EXPECT_EQ(car().roll, 8);
}

// Left turns about -down, right about the path's up of the current segment.
TEST_F(CarControlsTest, LeftUsesTheCarsUpAndRightThePathsUp) {
    scene_->currentSegment = 1;
    scene_->pathUps[1] = Vector3(0, 0, -kOne);  // only segment 1's frame is upside down
    car().SteerRight(kFrame);
    EXPECT_EQ(car().heading, Vector3(65492, 1608, 0));
    car().heading = Vector3(kOne, 0, 0);
    car().down = Vector3(0, 0, kOne);
    car().SteerLeft(kFrame);
    EXPECT_EQ(car().heading, Vector3(65492, -1608, 0));
}

TEST_F(CarControlsTest, SteeringTurnsTheVelocityTooAndAStandingCarInPlace) {
    car().SteerLeft(kFrame);
    EXPECT_EQ(car().velocity, Vector3());
    car().heading = Vector3(kOne, 0, 0);
    car().velocity = Vector3(10 * kOne, 0, 0);
    car().SteerLeft(kFrame);
    const Vector3 v = car().velocity;
    EXPECT_NEAR(v.x / 65536.0, 10 * 65492 / 65536.0, 0.01);
    EXPECT_NEAR(v.y / 65536.0, 10 * 1608 / 65536.0, 0.01);
}

// Steering turns by 60 degrees a second of frame time, however long the frames: one frame
// of 33 ms, 0.1 s, 0.25 s or 0.499 s (the longest that runs) turns heading and velocity by
// 60 dt degrees, and a second of such frames by 60 degrees, each frame within the sine
// table's step (pi/256, 0.703 degrees) of it.
TEST_F(CarControlsTest, SteeringFollowsTheFrameTimeAtLongFrames) {
    const double kStepDegrees = 180.0 / 256;
    const struct { Fixed dt; int framesInASecond; } cases[] = {
        {2162, 30}, {6553, 10}, {16384, 4}, {32702, 2},
    };
    auto degrees = [](const Vector3& v) { return std::atan2(v.y, v.x) * 180.0 / std::acos(-1.0); };
    for (const auto& c : cases) {
        const double seconds = c.dt / 65536.0;
        for (const bool left : {true, false}) {
            car().heading = Vector3(kOne, 0, 0);
            car().velocity = Vector3(20 * kOne, 0, 0);
            car().down = Vector3(0, 0, -kOne);
            car().roll = 0;
            if (left) car().SteerLeft(c.dt); else car().SteerRight(c.dt);
            const double want = (left ? 60.0 : -60.0) * seconds;
            EXPECT_NEAR(degrees(car().heading), want, kStepDegrees) << seconds << " s, left " << left;
            EXPECT_NEAR(degrees(car().velocity), degrees(car().heading), 0.01) << seconds << " s";
            EXPECT_EQ(car().heading.z, 0) << seconds << " s";
        }
        // A second of left held, drawn every frame (which keeps the heading whole).
        car().heading = Vector3(kOne, 0, 0);
        car().roll = 0;
        scene_->keys.ClearAll();
        scene_->SetKey(kLeft);
        for (int i = 0; i < c.framesInASecond; ++i) {
            scene_->HandleInput(c.dt);
            car().DrawCar();
        }
        const double held = seconds * c.framesInASecond;
        EXPECT_NEAR(degrees(car().heading), 60.0 * held, kStepDegrees * c.framesInASecond) << seconds << " s";
        const Vector3& h = car().heading;
        EXPECT_NEAR(std::hypot(static_cast<double>(h.x), static_cast<double>(h.y)) / kOne, 1.0, 1.0 / 256) << seconds << " s";
    }
}

TEST_F(CarControlsTest, RollStepsStopAtTwentyFour) {
    const struct { int8_t before; bool left; int8_t after; } cases[] = {
        {0, true, -8}, {-16, true, -24}, {-24, true, -24}, {16, true, 8},
        {0, false, 8}, {16, false, 24}, {24, false, 24}, {-24, false, -16},
    };
    for (const auto& c : cases) {
        car().roll = c.before;
        if (c.left) car().SteerLeft(kFrame); else car().SteerRight(kFrame);
        EXPECT_EQ(car().roll, c.after) << int{c.before} << (c.left ? " left" : " right");
    }
}

// Left held for four frames, then released for four; DrawCar once per frame.
TEST_F(CarControlsTest, RollSequenceOfHoldingAndReleasingLeft) {
    const int8_t expected[] = {-8, -16, -24, -24, -16, -8, 0, 0};
    for (int frame = 0; frame < 8; ++frame) {
        if (frame < 4) {
            scene_->SetKey(kLeft);
        } else {
            scene_->ClearKey(kLeft);
        }
        scene_->HandleInput(kFrame);
        car().DrawCar();
        EXPECT_EQ(car().roll, expected[frame]) << frame;
    }
    EXPECT_EQ(car().steered, 0);
}

TEST_F(CarControlsTest, RollSequenceOfHoldingRight) {
    scene_->SetKey(kRight);
    const int8_t expected[] = {8, 16, 24, 24};
    for (int8_t roll : expected) {
        scene_->HandleInput(kFrame);
        car().DrawCar();
        EXPECT_EQ(car().roll, roll);
    }
}

// Both held: the two steps cancel, steered stays set, and the heading comes back.
TEST_F(CarControlsTest, LeftAndRightTogetherCancel) {
    car().roll = -16;
    scene_->SetKey(kLeft);
    scene_->SetKey(kRight);
    scene_->HandleInput(kFrame);
    EXPECT_EQ(car().roll, -16);
    EXPECT_EQ(car().steered, 1);
    // Back where it was, shortened a little by rounding (not renormalised here).
    EXPECT_NEAR(car().heading.x, kOne, 64);
    EXPECT_NEAR(car().heading.y, 0, 64);
}

// A frame that cancels leaves steered set, so the next draw skips one decay step.
TEST_F(CarControlsTest, DrawCarDecaysOnlyWithoutSteering) {
    car().roll = 16;
    car().steered = 1;
    car().DrawCar();
    EXPECT_EQ(car().roll, 16);
    EXPECT_EQ(car().steered, 0);
    car().DrawCar();
    EXPECT_EQ(car().roll, 8);
    car().roll = 0;
    car().steered = 1;
    car().DrawCar();
    EXPECT_EQ(car().roll, 0);
    EXPECT_EQ(car().steered, 1);  // a zero roll leaves the flag alone
}

TEST_F(CarControlsTest, DrawCarNormalisesTheHeading) {
    car().heading = Vector3(0, 3 * kOne, 0);
    car().DrawCar();
    EXPECT_EQ(car().heading, Vector3(0, kOne, 0));
}

TEST_F(CarControlsTest, KeyMapping) {
    struct Case {
        bool up, down;
        Fixed throttleBefore, throttleAfter, brake;
    };
    const Fixed step = MulFx(39322, kFrame);
    const Case cases[] = {
        {true, false, 0, step, 0},
        {false, true, kOne, kOne - step, 1966080000},
        {true, true, 0, step, 0},                   // up wins, no brake
        {false, false, 32768, 32768, 0},            // nothing lowers the throttle
    };
    for (const Case& c : cases) {
        scene_->keys.ClearAll();
        if (c.up) scene_->SetKey(kUp);
        if (c.down) scene_->SetKey(kDown);
        car().throttle = c.throttleBefore;
        car().brakeForce = 0;
        scene_->HandleInput(kFrame);
        EXPECT_EQ(car().throttle, c.throttleAfter) << c.up << c.down;
        EXPECT_EQ(car().brakeForce, c.brake) << c.up << c.down;
        EXPECT_EQ(car().heading, Vector3(kOne, 0, 0));
    }
}

// A racing frame of the car allocates nothing: controls, step and drawing.
TEST_F(CarControlsTest, AFrameAllocatesNothing) {
    scene_->SetKey(kUp);
    scene_->SetKey(kRight);
    const uint32_t before = heap_.allocCalls;
    for (int i = 0; i < 30; ++i) {
        scene_->HandleInput(kFrame);
        car().StepPhysics(kFrame);
        car().DrawCar();
    }
    EXPECT_EQ(heap_.allocCalls, before);
}

}  // namespace
