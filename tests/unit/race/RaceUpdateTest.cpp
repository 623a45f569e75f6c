// SPDX-License-Identifier: MIT
// The race update: the states, the crossing loop and the lap recorder, the finish
// by car and by ghost, the finish view and the chase camera.
#include <cstring>

#include "RaceFixture.h"
#include "race/Hud.h"
#include "track/Track.h"

namespace racetest {
namespace {

constexpr Fixed kFrame = 2162;  // 33 ms
constexpr uint16_t kSelect = 0xE035;
constexpr uint16_t kUp = 0xE031;

class RaceUpdateTest : public RaceTest {
protected:
    // A straight run of 12 frames 10.0 apart (N = 12, segments 0 to 10).
    void SetUpStraight() {
        PrepareRace(StraightPathPayload(kFrames, 10.0));
        scene->titleShown = 0;
        scene->raceClock = Fx(1.0);
    }
    int Skips() const {
        int n = 0;
        for (const std::string& line : helpers.lines) n += line == "skipping 2 segment or more";
        return n;
    }
    static constexpr int kFrames = 12;
};

TEST_F(RaceUpdateTest, TitleHoldsTheClockUntilSelectAndInTheFrameLeavingIt) {
    PrepareRace(CirclePathPayload(8, 60.0));
    scene->titleTexture = 42;
    for (int i = 0; i < 5; ++i) scene->Update(kFrame);
    EXPECT_EQ(scene->titleShown, 1);
    EXPECT_EQ(scene->raceClock, -458752);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 0);

    scene->SetKey(kSelect);
    scene->Update(kFrame);
    EXPECT_EQ(scene->titleShown, 0);
    EXPECT_EQ(scene->raceClock, -458752) << "the frame leaving the title does not count";
    ASSERT_EQ(gl.Count("glDeleteTextures"), 1);
    EXPECT_EQ(gl.Last("glDeleteTextures")->args[0], 1u);
    EXPECT_EQ(gl.Last("glDeleteTextures")->data, (std::vector<uint8_t>{42, 0, 0, 0}));

    scene->Update(kFrame);  // select still held: nothing more happens to the title
    EXPECT_EQ(scene->raceClock, -458752 + kFrame);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
}

TEST_F(RaceUpdateTest, WithThirtyThreeMillisecondFramesTheTwoHundredThirteenthRaces) {
    PrepareRace(CirclePathPayload(8, 60.0));
    scene->SetKey(kSelect);
    scene->Update(kFrame);
    scene->ClearKey(kSelect);
    scene->SetKey(kUp);  // the throttle only moves in racing frames
    const Vector3 start = scene->car.position;
    for (int frame = 1; frame <= 212; ++frame) {
        scene->Update(kFrame);
        ASSERT_LE(scene->raceClock, 0) << "frame " << frame;
        ASSERT_EQ(scene->car.throttle, 0) << "frame " << frame;
        ASSERT_EQ(scene->cameraTarget, Vector3(196608, 0, 65536)) << "frame " << frame;
    }
    EXPECT_EQ(scene->raceClock, -408);
    EXPECT_EQ(scene->car.position, start);
    scene->Update(kFrame);
    EXPECT_EQ(scene->raceClock, 1754);
    EXPECT_EQ(scene->car.throttle, MulFx(39322, kFrame));
    EXPECT_NE(scene->cameraTarget, Vector3(196608, 0, 65536));
}

TEST_F(RaceUpdateTest, AFrameLandingExactlyOnZeroIsStillCountdown) {
    PrepareRace(CirclePathPayload(8, 60.0));
    scene->titleShown = 0;
    scene->SetKey(kUp);
    scene->Update(458752);  // -7.0 + 7.0
    EXPECT_EQ(scene->raceClock, 0);
    EXPECT_EQ(scene->car.throttle, 0);
}

TEST_F(RaceUpdateTest, TwoPlanesInOneFrameFillTheFirstWithTheMeanAndCopiedOffsets) {
    SetUpStraight();
    scene->splitOffsetX[0] = Fx(0.5);
    scene->splitOffsetY[0] = Fx(1.25);
    scene->car.position = Vector3(Fx(5.0), Fx(2.0), Fx(1.0));
    scene->car.nextPosition = Vector3(Fx(25.0), Fx(2.0), Fx(1.0));
    scene->car.speed = Fx(20.0);
    scene->car.down = Vector3(0, 0, 12345);

    EXPECT_EQ(scene->CrossPlanes(), 2);
    EXPECT_EQ(scene->currentSegment, 2);
    EXPECT_EQ(scene->splitTimes[1], 32768) << "mean of the clock 1.0 and element 0";
    EXPECT_EQ(scene->splitOffsetX[1], Fx(0.5));
    EXPECT_EQ(scene->splitOffsetY[1], Fx(1.25));

    scene->RecordCrossing();
    // 5.0 past plane 2 at 20.0 m/s: crossed 0.25 s ago.
    EXPECT_EQ(scene->splitTimes[2], 65536 - 16384);
    EXPECT_EQ(scene->splitOffsetX[2], Fx(-2.0)) << "2.0 to the left of the centre line";
    EXPECT_EQ(scene->splitOffsetY[2], Fx(1.0));
    EXPECT_EQ(scene->car.down, Vector3(0, 0, -65536));
    EXPECT_EQ(scene->finished, 0);
    EXPECT_EQ(Skips(), 0);
}

TEST_F(RaceUpdateTest, EveryPlaneFromTheThirdOnIsReported) {
    struct Case { double x; int planes; int skips; } cases[] = {
        {15.0, 1, 0}, {25.0, 2, 0}, {35.0, 3, 1}, {45.0, 4, 2}, {75.0, 7, 5},
    };
    for (const Case& c : cases) {
        helpers.lines.clear();
        scene->Release();
        zv::DeleteObject(scene);
        scene = zv::NewObject<RaceScene>();
        scene->shell = shell.Shell();
        SetUpStraight();
        scene->car.position = Vector3(Fx(5.0), 0, Fx(1.0));
        scene->car.nextPosition = Vector3(Fx(c.x), 0, Fx(1.0));
        scene->car.speed = Fx(30.0);
        EXPECT_EQ(scene->CrossPlanes(), c.planes) << "to x " << c.x;
        EXPECT_EQ(Skips(), c.skips) << "to x " << c.x;
        // Each filled-in element halves the distance to the clock.
        Fixed expected = 0;
        for (int i = 1; i < c.planes; ++i) {
            expected = DivFx(AddFx(scene->raceClock, expected), 131072);
            EXPECT_EQ(scene->splitTimes[i], expected) << "element " << i;
        }
    }
}

TEST_F(RaceUpdateTest, FillingInAfterTheStartLineHalvesTheClock) {
    SetUpStraight();
    const int32_t n = kFrames;
    scene->currentLap = 1;
    scene->currentSegment = n - 2;
    scene->raceClock = Fx(40.0);
    scene->car.position = Vector3(Fx(-2.0), 0, Fx(1.0));
    scene->car.nextPosition = Vector3(Fx(15.0), 0, Fx(1.0));  // past frame 0 and frame 1
    scene->car.speed = Fx(25.0);
    EXPECT_EQ(scene->CrossPlanes(), 2);
    EXPECT_EQ(scene->currentLap, 2);
    EXPECT_EQ(scene->currentSegment, 1);
    EXPECT_EQ(scene->splitTimes[2 * n - 1], 0) << "the closing frame is never recorded";
    EXPECT_EQ(scene->splitTimes[2 * n], Fx(20.0));
    scene->RecordCrossing();
    EXPECT_EQ(scene->splitTimes[2 * n + 1], SubFx(Fx(40.0), DivFx(Fx(5.0), Fx(25.0))));
}

TEST_F(RaceUpdateTest, TheCarsFinishRecordsElementLapCountTimesNAndSavesTheRecord) {
    SetUpStraight();
    const int32_t n = kFrames;
    scene->currentLap = 2;
    scene->currentSegment = n - 2;
    scene->raceClock = Fx(95.0);
    scene->car.position = Vector3(Fx(-1.0), Fx(-3.0), Fx(1.0));
    scene->car.nextPosition = Vector3(Fx(5.0), Fx(-3.0), Fx(1.0));
    scene->car.speed = Fx(40.0);
    EXPECT_EQ(scene->CrossPlanes(), 1);
    EXPECT_EQ(scene->finished, 1);
    EXPECT_EQ(scene->currentSegment, 0);
    scene->RecordCrossing();
    EXPECT_EQ(scene->splitTimes[3 * n], SubFx(Fx(95.0), DivFx(Fx(5.0), Fx(40.0))));
    EXPECT_EQ(scene->splitOffsetX[3 * n], Fx(3.0));
    EXPECT_EQ(scene->finishTime, Fx(95.0)) << "the clock of the detecting frame";
    EXPECT_EQ(scene->winnerPosition, &scene->car.position);
    ASSERT_EQ(files.files.count("track1.tim"), 1u);
    const std::vector<uint8_t>& record = files.files["track1.tim"];
    ASSERT_EQ(record.size(), 4u + 12u * (3 * n + 1));
    EXPECT_EQ(zv::ReadLE32(record.data()), 3 * n + 1);
    EXPECT_EQ(zv::ReadLE32(record.data() + 4 + 4 * 3 * n), scene->splitTimes[3 * n]);
}

TEST_F(RaceUpdateTest, AStandingCarPushedOverAPlaneRecordsThePlainClock) {
    SetUpStraight();
    scene->car.position = Vector3(Fx(9.5), 0, Fx(1.0));
    scene->car.nextPosition = Vector3(Fx(10.5), 0, Fx(1.0));
    scene->car.speed = 0;
    EXPECT_EQ(scene->CrossPlanes(), 1);
    scene->RecordCrossing();
    EXPECT_EQ(scene->splitTimes[1], Fx(1.0));
}

TEST_F(RaceUpdateTest, AFrameThatCannotBeInvertedKeepsThePreviousOffsets) {
    SetUpStraight();
    scene->pathUps[1] = Vector3();  // no right and no up axis: singular
    scene->splitOffsetX[0] = Fx(-1.5);
    scene->splitOffsetY[0] = Fx(0.75);
    scene->car.position = Vector3(Fx(9.0), Fx(4.0), Fx(1.0));
    scene->car.nextPosition = Vector3(Fx(11.0), Fx(4.0), Fx(1.0));
    scene->car.speed = Fx(20.0);
    EXPECT_EQ(scene->CrossPlanes(), 1);
    scene->RecordCrossing();
    EXPECT_EQ(scene->splitOffsetX[1], Fx(-1.5));
    EXPECT_EQ(scene->splitOffsetY[1], Fx(0.75));
    EXPECT_EQ(scene->splitTimes[1], SubFx(Fx(1.0), DivFx(Fx(1.0), Fx(20.0))));
}

// However slowly the car crosses, and right after the start line too, a split lies
// between the split recorded before it and the clock of the detecting frame.
TEST_F(RaceUpdateTest, ASplitLiesBetweenThePreviousSplitAndTheClock) {
    const int32_t n = kFrames;
    struct Case {
        const char* what;
        uint8_t lap;
        int32_t segment;     // before the crossing
        double from, to;     // the car's x before and after
        Fixed speed;
        Fixed expected;      // the split recorded
    } cases[] = {
        {"at speed: extrapolated", 0, 2, 29.0, 31.0, Fx(20.0), SubFx(Fx(31.0), DivFx(Fx(1.0), Fx(20.0)))},
        {"crawling: the previous split", 0, 2, 29.0, 31.0, 7, Fx(30.0)},
        {"almost standing: the previous split", 0, 2, 29.9, 30.1, 1, Fx(30.0)},
        {"crawling over the start line: the split before the closing frame", 0, n - 2, -0.5, 0.5, 3, Fx(30.0)},
        {"backwards: the clock", 0, 2, 29.0, 31.0, -Fx(5.0), Fx(31.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->Release();
        zv::DeleteObject(scene);
        scene = zv::NewObject<RaceScene>();
        scene->shell = shell.Shell();
        SetUpStraight();
        scene->raceClock = Fx(31.0);
        scene->currentLap = c.lap;
        scene->currentSegment = c.segment;
        // The split of the segment the car is in.
        scene->splitTimes[c.lap * n + c.segment] = Fx(30.0);
        scene->car.position = Vector3(Fx(c.from), 0, Fx(1.0));
        scene->car.nextPosition = Vector3(Fx(c.to), 0, Fx(1.0));
        scene->car.speed = c.speed;
        ASSERT_EQ(scene->CrossPlanes(), 1);
        scene->RecordCrossing();
        const int32_t i = scene->currentLap * n + scene->currentSegment;
        EXPECT_EQ(scene->splitTimes[i], c.expected) << "element " << i;
    }
}

// Two planes in one frame right after the start line: the filled-in element takes the
// mean of the clock and the split before the closing frame, not of the 0 there.
TEST_F(RaceUpdateTest, AFillInAfterTheStartLineIsNotBeforeTheLapsLastSplit) {
    SetUpStraight();
    const int32_t n = kFrames;
    scene->currentLap = 1;
    scene->currentSegment = n - 2;
    scene->splitTimes[2 * n - 2] = Fx(39.0);
    scene->raceClock = Fx(40.0);
    scene->car.position = Vector3(Fx(-2.0), 0, Fx(1.0));
    scene->car.nextPosition = Vector3(Fx(15.0), 0, Fx(1.0));  // past frame 0 and frame 1
    scene->car.speed = Fx(25.0);
    EXPECT_EQ(scene->CrossPlanes(), 2);
    EXPECT_EQ(scene->splitTimes[2 * n], Fx(39.0));
    scene->RecordCrossing();
    EXPECT_EQ(scene->splitTimes[2 * n + 1], SubFx(Fx(40.0), DivFx(Fx(5.0), Fx(25.0))));
}

// The clock stops at its top: after 9.1 hours it never wraps to a negative time.
TEST_F(RaceUpdateTest, TheClockStopsAtItsTop) {
    PrepareRace(CirclePathPayload(8, 60.0));
    scene->titleShown = 0;
    scene->finished = 1;
    scene->finishTime = Fx(80.0);
    scene->winnerPosition = &scene->car.position;
    scene->raceClock = INT32_MAX - 3000;
    scene->Update(kFrame);
    EXPECT_EQ(scene->raceClock, INT32_MAX - 3000 + kFrame);
    for (int f = 0; f < 3; ++f) {
        scene->Update(kFrame);
        EXPECT_EQ(scene->raceClock, INT32_MAX);
    }
    // The HUD shows that top value: the same text as the clock's last whole second.
    char top[5], before[5];
    FormatRaceClock(scene->raceClock, top);
    FormatRaceClock(INT32_MAX - 65535, before);
    EXPECT_STREQ(top, before);
}

TEST_F(RaceUpdateTest, ARacingFrameStepsTheCarRecordsTheCrossingAndCommits) {
    SetUpStraight();
    Car& car = scene->car;
    car.position = Vector3(Fx(9.9), 0, Fx(1.0));
    car.velocity = Vector3(Fx(10.0), 0, 0);
    car.speed = Fx(10.0);
    scene->Update(kFrame);
    EXPECT_EQ(scene->currentSegment, 1);
    EXPECT_GT(car.position.x, Fx(10.0));
    // Held 1.0 above the road along a normal that is unit to the sqrt's 8 bits.
    EXPECT_NEAR(car.position.z, Fx(1.0), 256);
    // Crossed about 0.02 s before this frame's clock.
    EXPECT_LT(scene->splitTimes[1], scene->raceClock);
    EXPECT_GT(scene->splitTimes[1], SubFx(scene->raceClock, kFrame));
    EXPECT_EQ(scene->splitOffsetY[1], Fx(1.0));
    // The chase camera: 3.0 ahead, and 0.65 of the way to 4.0 behind and 2.5 up.
    EXPECT_EQ(scene->cameraTarget, car.position + car.heading * 196608);
    const Vector3 desired = (car.position - car.heading * 262144) + Vector3(0, 0, 65536) * 163840;
    const Vector3 old(Fx(-4.0), 0, Fx(3.5));
    EXPECT_EQ(scene->cameraPosition, old * (65536 - 42598) + desired * 42598);
}

TEST_F(RaceUpdateTest, AGhostFinishingFirstWinsAndTheCarStandsStill) {
    PrepareRace(CirclePathPayload(8, 60.0));
    GhostCar& ghost = scene->ghost;
    GiveGhostRecord();
    for (int32_t i = 0; i < ghost.recordCount; ++i) ghost.recordOffsetY[i] = Fx(1.0);
    // Every recorded time 0: the ghost is done in the first racing frame.
    shell.AddResource("generic.bar", 5011, SolidPng(0, 255, 0));
    scene->SetKey(kUp);
    StartRacing(kFrame);
    EXPECT_EQ(scene->finished, 1);
    EXPECT_EQ(scene->winnerPosition, &ghost.position);
    EXPECT_EQ(scene->finishTime, scene->raceClock);
    EXPECT_EQ(scene->car.position, Vector3(7, 0, 65536)) << "the car was not moved";
    EXPECT_TRUE(files.files.empty()) << "no record saved";
    // The finish view looks from in front of the ghost back at the start line.
    EXPECT_EQ(scene->cameraTarget, Vector3());
    EXPECT_EQ(scene->cameraPosition, ghost.position + Vector3(524288, 0, 163840));
    EXPECT_NE(scene->resultTexture, 0u);
}

TEST_F(RaceUpdateTest, TheFinishViewHoldsForHalfASecondAndThenStays) {
    PrepareRace(CirclePathPayload(8, 60.0));
    scene->titleShown = 0;
    scene->finished = 1;
    scene->raceClock = Fx(80.0);
    scene->finishTime = Fx(80.0);
    scene->winnerPosition = &scene->car.position;
    scene->car.position = Vector3(Fx(10.0), Fx(-2.0), Fx(1.0));
    // The result image is missing at first: retried every frame of the view.
    scene->Update(kFrame);
    EXPECT_EQ(scene->resultTexture, 0u);
    EXPECT_EQ(scene->cameraPosition, Vector3(Fx(18.0), Fx(-2.0), Fx(3.5)));
    EXPECT_EQ(scene->cameraTarget, Vector3());
    shell.AddResource("generic.bar", 5011, SolidPng(0, 255, 0));
    scene->Update(kFrame);
    const GLuint result = scene->resultTexture;
    EXPECT_NE(result, 0u);
    const int loads = static_cast<int>(shell.resLoads.size());
    scene->Update(kFrame);
    EXPECT_EQ(scene->resultTexture, result);
    EXPECT_EQ(static_cast<int>(shell.resLoads.size()), loads) << "loaded only while 0";

    // After the half second nothing moves the camera any more.
    while (scene->raceClock < Fx(80.5)) scene->Update(kFrame);
    scene->car.position = Vector3(Fx(50.0), 0, 0);
    scene->Update(kFrame);
    EXPECT_EQ(scene->cameraPosition, Vector3(Fx(18.0), Fx(-2.0), Fx(3.5)));
    EXPECT_GT(scene->raceClock, Fx(80.5)) << "the clock keeps running";
}

}  // namespace
}  // namespace racetest
