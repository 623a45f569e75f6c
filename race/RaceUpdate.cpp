// SPDX-License-Identifier: MIT
// One step of the race: title, countdown, racing and finished follow from
// titleShown, finished and raceClock alone. In a racing frame the ghost moves
// before the car, so when both would finish in the same frame the ghost wins. The
// lap recorder writes element currentLap * N + currentSegment of the split arrays
// with the counters as they are after the crossing.
#include "ghost/RecordCheck.h"
#include "host/ModuleHeap.h"
#include "platform/AEETypes.h"
#include "race/RaceScene.h"
#include "track/Track.h"

namespace {

constexpr Fixed kTwo = 131072;            // 2.0
constexpr Fixed kFinishViewTime = 32768;  // 0.5 s looking back at the start line
constexpr Fixed kCameraFollow = 42598;    // 0.65 of the desired point per frame
constexpr uint16_t kResultImage = 5011;

// A split lies between the split recorded before it and the clock of the frame that
// saw it: a car crawling over a plane, or a fill-in right after the start line (whose
// element before is the never-recorded closing one, 0), would otherwise give a time
// far back, even before the start.
Fixed ClampSplit(const RaceScene& scene, int32_t i, int64_t time) {
    int32_t k = i - 1;
    if (k > 0 && k % scene.segmentCount == scene.segmentCount - 1) --k;
    const int64_t earliest = k > 0 ? scene.splitTimes[k] : 0;
    if (time < earliest) time = earliest;
    if (time > scene.raceClock) time = scene.raceClock;
    return static_cast<Fixed>(time);
}

}  // namespace

void RaceScene::Update(Fixed dt) {
    wallContact = 0;
    if (titleShown) {
        // The clock stands still in every title frame, the one leaving it included.
        if (IsKeyDown(AVK_SELECT)) {
            glDeleteTextures(1, &titleTexture);
            titleTexture = 0;
            titleShown = 0;
        }
        return;
    }

    // The clock stops at its top instead of wrapping to a negative time (after about
    // 9.1 hours in one race); a record is never saved from it (SaveLapRecord).
    raceClock = raceClock > SubFx(kRaceClockTop, dt) ? kRaceClockTop : AddFx(raceClock, dt);

    if (raceClock > 0 && !finished) {
        HandleInput(dt);
        if (ghost.UpdateGhost()) {
            finishTime = raceClock;
            finished = 1;
            winnerPosition = &ghost.position;
        }
        if (!finished) {
            car.StepPhysics(dt);
            if (CrossPlanes() >= 1) RecordCrossing();
            CollideWithTrack();
            FollowCar();
        }
    }

    if (finished && raceClock < AddFx(finishTime, kFinishViewTime)) {
        // Look back from in front of the winner at the start line.
        cameraTarget = Vector3();
        cameraPosition = *winnerPosition + Vector3(MulFx(kTwo, cameraBack), 0, cameraHeight);
        // Retried every frame of the finish view while the load fails.
        if (resultTexture == 0) resultTexture = LoadTexture("generic.bar", kResultImage);
    }
}

int RaceScene::CrossPlanes() {
    int count = 0;
    while (!finished && PlaneDistance(currentSegment + 1, car.nextPosition) > 0) {
        ++count;
        if (count >= 2) {
            // The segment the car is in was entered in this same frame and has no
            // element yet: fill it in from the clock and the element before it.
            const int32_t i = currentLap * segmentCount + currentSegment;
            if (count >= 3) zv::DebugPrint("skipping 2 segment or more");
            splitTimes[i] = ClampSplit(*this, i, (int64_t{raceClock} + splitTimes[i - 1]) / 2);
            splitOffsetY[i] = splitOffsetY[i - 1];
            splitOffsetX[i] = splitOffsetX[i - 1];
        }
        AdvanceSegment(static_cast<uint32_t>(currentSegment + 1));
    }
    return count;
}

void RaceScene::RecordCrossing() {
    const int32_t s = currentSegment;
    const int32_t i = currentLap * segmentCount + s;
    const Vector3& up = GetPathUp(s);
    car.down = -up;

    // Where the car stood across the track, in the frame it has entered; the
    // position is still last frame's, nextPosition is not committed yet.
    Matrix4 frame = FrameMatrix(GetPathPosition(s), up, GetPathForward(s));
    if (frame.Invert()) {
        const Vector3 local = frame.TransformPoint(car.position);
        splitOffsetY[i] = local.y;
        splitOffsetX[i] = local.x;
    } else if (i > 0) {
        // A degenerate frame has no inverse: keep the last known place instead.
        splitOffsetY[i] = splitOffsetY[i - 1];
        splitOffsetX[i] = splitOffsetX[i - 1];
    }

    // The moment of crossing: back from this frame's clock by the time the car
    // needed, at its speed, for the distance it is already past the plane. A car
    // standing still (pushed over a plane by the collision) crossed just now.
    if (car.speed == 0) {
        splitTimes[i] = raceClock;
    } else {
        const int64_t back = int64_t{PlaneDistance(s, car.nextPosition)} * 65536 / car.speed;
        splitTimes[i] = ClampSplit(*this, i, int64_t{raceClock} - back);
    }

    if (finished) {
        finishTime = raceClock;
        winnerPosition = &car.position;
        SaveLapRecord();
    }
}

void RaceScene::FollowCar() {
    cameraTarget = car.position + car.heading * cameraLookAhead;
    const Vector3 desired =
        (car.position - car.heading * cameraBack) + GetPathUp(currentSegment) * cameraHeight;
    // Per-frame smoothing, independent of dt.
    cameraPosition =
        cameraPosition * (kFixedOne - kCameraFollow) + desired * kCameraFollow;
}
