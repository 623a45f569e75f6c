// SPDX-License-Identifier: MIT
// The player's car: a point mass with a heading, a constant-torque engine, an
// automatic six-speed gearbox, drag, rolling resistance and a brake, one explicit
// Euler step per frame. StepPhysics only proposes nextPosition; the race's collision
// corrects it and commits position. Units: m, s, kg, N, rpm; angles in degrees.
#pragma once

#include <GLES/gl.h>

#include "assets/Mesh.h"
#include "fxmath/Fixed.h"

class RaceScene;

struct Car {
    Vector3 down;                 // unit vector toward the ground
    Mesh bodyMesh;                // owned arrays
    Mesh throttleMesh;            // owned arrays, drawn blended with opacity = throttle
    GLuint bodyTexture = 0;       // the race scene loads and deletes it
    GLuint throttleTexture = 0;   // the race scene loads and deletes it
    Vector3 position;
    Vector3 nextPosition;
    Vector3 velocity;
    Fixed speed = 0;              // length of velocity
    Vector3 heading;              // unit; the model's x axis
    Fixed brakeForce = 0;
    Fixed throttle = 0;           // 0 to 1.0
    Fixed rpm = 0;
    uint8_t gear = 0;
    int8_t roll = 0;              // degrees, steps of 8
    uint8_t steered = 0;
    Fixed mass = 0;
    Fixed frontalArea = 0;
    Fixed dragCoefficient = 0;
    Fixed dragConstant = 0;
    Fixed rollingResistance = 0;
    Fixed wheelRadius = 0;
    Fixed differentialRatio = 0;
    uint8_t gearCount = 0;
    Fixed* gearRatios = nullptr;  // owned, gearCount entries
    RaceScene* raceScene = nullptr;  // not owned

    ~Car() { FreeCar(); }

    bool InitCar(RaceScene* scene);  // false only when the gear table cannot be allocated
    void FreeCar();                  // meshes and gear table; any number of times
    void SetThrottle(Fixed value);   // clamped to 0..1.0
    void Accelerate(Fixed dt);
    void Brake(Fixed dt);
    void StepPhysics(Fixed dt);
    void SteerLeft(Fixed dt);
    void SteerRight(Fixed dt);
    void DrawCar();
};
