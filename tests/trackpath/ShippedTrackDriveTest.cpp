// SPDX-License-Identifier: MIT
// A lap of the shipped track with the module's own car and collision, driven by a
// simple autopilot holding the arrow keys as a player would: it must get round
// without being stopped by a wall, crossing one plane a frame at most, at a pace
// that makes the track fast for the car's top speed.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/RaceFigures.h"
#include "tests/support/TrackSetup.h"
#include "tests/trackpath/ShippedTrack.h"
#include "track/Track.h"

namespace {

constexpr Fixed kOne = 65536;
constexpr Fixed kFrame = 2162;  // 33 ms
constexpr uint16_t kUp = 0xE031, kLeft = 0xE033, kRight = 0xE034;

TEST(ShippedTrackDrive, AnAutopilotLapIsCleanAndFast) {
    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    shell.AddResource("track1.bar", 5008, zvtest::ShippedPathPayload());
    RaceScene* scene = zv::NewObject<RaceScene>();
    ASSERT_NE(scene, nullptr);
    scene->shell = shell.Shell();
    ASSERT_TRUE(zvtest::PrepareTrackBlock(scene));
    scene->sineTable.Fill();
    ASSERT_TRUE(scene->car.InitCar(scene));
    ASSERT_TRUE(scene->LoadTrack("track1.bar"));
    Car& car = scene->car;

    int frames = 0;
    int wallFrames = 0;
    double slowest = 1e9;
    while (scene->currentLap == 0 && frames < 3000) {
        ++frames;
        // Aim at the centre line 15 m ahead; hold the throttle.
        const Vector3 target = scene->GetPathPosition(scene->currentSegment + 4);
        const Vector3 toTarget = target - car.position;
        const Fixed side = car.heading.Cross(toTarget).Dot(scene->GetPathUp(scene->currentSegment));
        scene->keys.ClearAll();
        scene->SetKey(kUp);
        if (side > kOne / 4) scene->SetKey(kLeft);
        if (side < -kOne / 4) scene->SetKey(kRight);

        // The racing part of the race update.
        scene->HandleInput(kFrame);
        car.StepPhysics(kFrame);
        int crossed = 0;
        while (scene->PlaneDistance(scene->currentSegment + 1, car.nextPosition) > 0 &&
               !scene->finished) {
            ++crossed;
            scene->AdvanceSegment(static_cast<uint32_t>(scene->currentSegment + 1));
        }
        ASSERT_LE(crossed, 1) << "frame " << frames;
        if (crossed) car.down = -scene->GetPathUp(scene->currentSegment);
        scene->CollideWithTrack();

        // Where the car is in its segment's frame: across the road and above it.
        Matrix4 frame = FrameMatrix(scene->GetPathPosition(scene->currentSegment),
                                    scene->GetPathUp(scene->currentSegment),
                                    scene->GetPathForward(scene->currentSegment));
        ASSERT_TRUE(frame.Invert());
        const Vector3 local = frame.TransformPoint(car.position);
        ASSERT_LE(std::abs(local.x), 7 * kOne + kOne / 2) << "frame " << frames;
        ASSERT_NEAR(local.y / 65536.0, 1.0, 0.3) << "frame " << frames;
        if (std::abs(local.x) > 7 * kOne - kOne / 16) ++wallFrames;  // held off a wall
        if (frames > 300) slowest = std::min(slowest, car.speed / 65536.0);
    }
    const double seconds = frames * 0.033;
    EXPECT_EQ(scene->currentLap, 1) << "no lap after " << seconds << " s";
    EXPECT_LT(seconds, 50.0);
    EXPECT_GT(seconds, zvtest::kLapLength / zvtest::kTopSpeed);  // never above top speed
    EXPECT_GT(slowest, 25.0);      // no corner brings the car near a stop
    EXPECT_LT(wallFrames, 10);     // and it hardly ever touches a wall

    car.FreeCar();
    scene->FreeTrack();
    zv::DeleteObject(scene);
    EXPECT_EQ(helpers.LiveBlocks(), 0);
}

}  // namespace
