// SPDX-License-Identifier: MIT
// The ghost car: replays the stored best race in step with the race clock.
// Each record element is a crossing of a path plane; its key position is the
// recorded lateral offset placed in the frame it was recorded in.
#include "ghost/GhostCar.h"

#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "track/Track.h"

namespace {

constexpr Fixed kHalf = 32768;  // 0.5: the heading turns halfway toward each new direction
constexpr Fixed kGhostAlpha = 32768;  // 0.5: how much of the ghost covers what lies behind it

}  // namespace

bool GhostCar::InitGhost(RaceScene* scene) {
    recordTimes = nullptr;
    recordOffsetX = nullptr;
    recordOffsetY = nullptr;
    raceScene = scene;
    prevIndex = 0;
    nextIndex = 0;
    position = Vector3(0, 0, kFixedOne);
    heading = Vector3(kFixedOne, 0, 0);
    mesh.positions = nullptr;
    mesh.normals = nullptr;
    mesh.texCoords = nullptr;
    mesh.indices = nullptr;
    mesh.triangleCount = 0;
    return true;
}

void GhostCar::FreeGhost() {
    zv::DeleteArray(mesh.indices);
    zv::DeleteArray(mesh.positions);
    zv::DeleteArray(mesh.normals);
    zv::DeleteArray(mesh.texCoords);
    zv::DeleteArray(recordTimes);
    zv::DeleteArray(recordOffsetX);
    zv::DeleteArray(recordOffsetY);
}

Vector3 GhostCar::KeyPosition(int32_t element) const {
    const int32_t frame = element % raceScene->segmentCount;
    const Matrix4 m = FrameMatrix(raceScene->GetPathPosition(frame), raceScene->GetPathUp(frame),
                                  raceScene->GetPathForward(frame));
    return m.TransformPoint(Vector3(recordOffsetX[element], recordOffsetY[element], 0));
}

bool GhostCar::UpdateGhost() {
    if (!HasRecord()) return false;
    const Fixed clock = raceScene->raceClock;
    const int32_t n = raceScene->segmentCount;

    bool passed = false;
    for (;;) {
        if (nextIndex == recordCount) {
            prevIndex += 1;
            heading = Vector3(kFixedOne, 0, 0);
            return true;
        }
        if (recordTimes[nextIndex] > clock) break;
        prevIndex = nextIndex;
        nextIndex += 1;
        // The closing frame of each lap is never recorded (its crossing is the next
        // lap's element 0 of the lap); blend straight over it instead of standing at
        // the start line until the next key.
        if (nextIndex < recordCount && nextIndex % n == n - 1) nextIndex += 1;
        passed = true;
    }

    if (passed) {
        prevKey = KeyPosition(prevIndex);
        nextKey = KeyPosition(nextIndex);
        Vector3 direction = nextKey - prevKey;
        direction.Normalize();
        heading = direction * kHalf + heading * (kFixedOne - kHalf);
    }

    const Fixed t = DivFx(SubFx(clock, recordTimes[prevIndex]),
                          SubFx(recordTimes[nextIndex], recordTimes[prevIndex]));
    position = nextKey * t + prevKey * (kFixedOne - t);
    return false;
}

void GhostCar::DrawGhost() {
    if (!HasRecord()) return;
    glPushMatrix();
    const Vector3& up = raceScene->GetPathUp(prevIndex % raceScene->segmentCount);
    Vector3 side = up.Cross(heading);
    side.Normalize();
    Vector3 top = heading.Cross(side);
    top.Normalize();
    Matrix4 model;
    model.Set(heading.x, side.x, top.x, position.x,
              heading.y, side.y, top.y, position.y,
              heading.z, side.z, top.z, position.z,
              0, 0, 0, kFixedOne);
    glMultMatrixx(model.m);
    // Unlit and translucent, drawn over everything opaque (the sky included): blended
    // without writing depth, so the player's car shows through it wherever the two
    // meet, in the countdown on the start line as in the race.
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glColor4x(kFixedOne, kFixedOne, kFixedOne, kGhostAlpha);
    DrawMesh(mesh, texture);
    glColor4x(kFixedOne, kFixedOne, kFixedOne, kFixedOne);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glPopMatrix();
}
