// SPDX-License-Identifier: MIT
// The car's controls and drawing: arrow keys to throttle, brake and steering, the
// body roll that shows the steering, and the two meshes drawn along heading, side
// and up. DrawCar leaves the GL state exactly as it found it: lighting and culling
// on, blending off, depth writes on, white colour, model-view matrix restored.
#include <GLES/gl.h>

#include "car/Car.h"
#include "platform/AEETypes.h"
#include "race/RaceScene.h"

namespace {

constexpr Fixed kSteerRate = 3932160;  // 60.0 degrees per second
constexpr int8_t kRollStep = 8;        // degrees
constexpr int8_t kRollLimit = 20;      // no further step once |roll| exceeds this
constexpr Fixed kWholeDegree = 65536;  // 1.0 degree

}  // namespace

void RaceScene::HandleInput(Fixed dt) {
    if (IsKeyDown(AVK_UP)) {
        car.Accelerate(dt);
    } else if (IsKeyDown(AVK_DOWN)) {
        car.Brake(dt);
    }
    if (IsKeyDown(AVK_LEFT)) car.SteerLeft(dt);
    if (IsKeyDown(AVK_RIGHT)) car.SteerRight(dt);
}

// Left turns about the car's own up axis, right about the path's up of the current
// segment; the two agree once the car has entered its first new segment.
void Car::SteerLeft(Fixed dt) {
    const Fixed angle = MulFx(kSteerRate, dt);
    const Vector3 axis = -down;
    Matrix3 rotation;
    raceScene->sineTable.AxisRotation(rotation, angle, axis.x, axis.y, axis.z);
    heading = rotation.Transform(heading);
    velocity = rotation.Transform(velocity);
    if (roll > -kRollLimit) roll = static_cast<int8_t>(roll - kRollStep);
    steered = 1;
}

void Car::SteerRight(Fixed dt) {
    const Fixed angle = NegFx(MulFx(kSteerRate, dt));
    const Vector3& axis = raceScene->GetPathUp(raceScene->currentSegment);
    Matrix3 rotation;
    raceScene->sineTable.AxisRotation(rotation, angle, axis.x, axis.y, axis.z);
    heading = rotation.Transform(heading);
    velocity = rotation.Transform(velocity);
    if (roll < kRollLimit) roll = static_cast<int8_t>(roll + kRollStep);
    steered = 1;
}

void Car::DrawCar() {
    glPushMatrix();
    heading.Normalize();
    Vector3 up = -down;
    Vector3 side = up.Cross(heading);
    side.Normalize();
    if (roll != 0) {
        // Positive roll lifts the car's left side; it decays only in a frame without steering.
        Matrix3 rotation;
        raceScene->sineTable.AxisRotation(rotation, static_cast<Fixed>(roll) * kWholeDegree,
                                          heading.x, heading.y, heading.z);
        up = rotation.Transform(up);
        side = rotation.Transform(side);
        if (steered == 0) roll = static_cast<int8_t>(roll > 0 ? roll - kRollStep : roll + kRollStep);
        steered = 0;
    }

    Matrix4 model;
    model.Set(heading.x, side.x, up.x, position.x,
              heading.y, side.y, up.y, position.y,
              heading.z, side.z, up.z, position.z,
              0, 0, 0, kFixedOne);
    glMultMatrixx(model.m);

    glDisable(GL_LIGHTING);
    DrawMesh(bodyMesh, bodyTexture);

    // The throttle overlay: blended with opacity = throttle, never writing depth.
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glColor4x(kFixedOne, kFixedOne, kFixedOne, MulFx(throttle, kFixedOne));
    DrawMesh(throttleMesh, throttleTexture);

    glColor4x(kFixedOne, kFixedOne, kFixedOne, kFixedOne);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glDepthMask(GL_TRUE);
    glPopMatrix();
}
