// SPDX-License-Identifier: MIT
// The car's physics: set-up and release, throttle and brake, and the Euler step.
// Every product is MulFx and every quotient DivFx, in the order written, so a race
// replays bit for bit. The step never moves the car: it proposes nextPosition.
#include "car/Car.h"

#include "host/ModuleHeap.h"

namespace {

// Tuning in real units; FixedFromReal rounds each to its raw 16.16 value, and the
// assertions below pin those raw values to the ones the car's behaviour was tuned with.
constexpr Fixed kStartX = 7;                                   // raw 7 (0.000107 m), not 7.0
constexpr Fixed kStartZ = FixedFromReal(1.0);                  // m above the road
constexpr Fixed kMass = FixedFromReal(1439.0);                 // kg
constexpr Fixed kFrontalArea = FixedFromReal(1.5);             // m^2
constexpr Fixed kDragCoefficient = FixedFromReal(0.29);
constexpr Fixed kHalf = FixedFromReal(0.5);
constexpr Fixed kAirDensity = FixedFromReal(1.29);             // kg/m^3
constexpr Fixed kRollingPerDrag = FixedFromReal(30.0);         // rolling resistance per drag constant
constexpr Fixed kWheelRadius = FixedFromReal(0.34);            // m
constexpr Fixed kDifferentialRatio = FixedFromReal(3.42);
// Six gears, but at full throttle the car settles near 48.6 m/s in gear 3 (index 3,
// ratio 1.00), below the next up-shift: gears 4 and 5 (0.74, 0.50) are never reached.
constexpr uint8_t kGearCount = 6;
constexpr Fixed kGearRatios[kGearCount] = {
    FixedFromReal(2.66), FixedFromReal(1.78), FixedFromReal(1.30),
    FixedFromReal(1.00), FixedFromReal(0.74), FixedFromReal(0.50),
};
constexpr Fixed kEfficiency = FixedFromReal(0.7);              // divided by the wheel radius
constexpr Fixed kEngineTorque = FixedFromReal(400.0);          // N m at every rpm
constexpr Fixed kTractionFactor = FixedFromReal(2.5);
constexpr Fixed kDragFactor = FixedFromReal(10.0);
constexpr Fixed kRadPerSecToRpm = FixedFromReal(9.54897);      // about 60 / 2 pi
constexpr Fixed kShiftUpRpm = FixedFromReal(5800.0);           // rpm
constexpr Fixed kShiftDownRpm = FixedFromReal(1500.0);         // rpm
constexpr Fixed kThrottleRate = FixedFromReal(0.6);            // per second
constexpr Fixed kBrakeForce = FixedFromReal(30000.0);          // N

static_assert(kStartZ == 65536 && kMass == 94306304 && kFrontalArea == 98304, "raw values");
static_assert(kDragCoefficient == 19005 && kHalf == 32768 && kAirDensity == 84541, "raw values");
static_assert(kRollingPerDrag == 1966080 && kWheelRadius == 22282, "raw values");
static_assert(kDifferentialRatio == 224133, "raw values");
static_assert(kGearRatios[0] == 174326 && kGearRatios[1] == 116654 && kGearRatios[2] == 85197 &&
                  kGearRatios[3] == 65536 && kGearRatios[4] == 48497 && kGearRatios[5] == 32768,
              "raw gear ratios");
static_assert(kEfficiency == 45875 && kEngineTorque == 26214400, "raw values");
static_assert(kTractionFactor == 163840 && kDragFactor == 655360, "raw values");
static_assert(kRadPerSecToRpm == 625801, "raw values");
static_assert(kShiftUpRpm == 380108800 && kShiftDownRpm == 98304000, "raw values");
static_assert(kThrottleRate == 39322 && kBrakeForce == 1966080000, "raw values");

}  // namespace

bool Car::InitCar(RaceScene* scene) {
    raceScene = scene;
    heading = Vector3(kFixedOne, 0, 0);
    position = Vector3(kStartX, 0, kStartZ);
    velocity = Vector3();
    speed = 0;
    throttle = 0;
    rpm = 0;
    roll = 0;
    steered = 0;
    mass = kMass;
    frontalArea = kFrontalArea;
    dragCoefficient = kDragCoefficient;
    dragConstant = MulFx(MulFx(MulFx(kHalf, dragCoefficient), frontalArea), kAirDensity);
    rollingResistance = MulFx(kRollingPerDrag, dragConstant);
    wheelRadius = kWheelRadius;
    differentialRatio = kDifferentialRatio;
    gear = 0;
    gearCount = kGearCount;
    brakeForce = 0;
    bodyMesh = Mesh();
    throttleMesh = Mesh();
    down = Vector3(0, 0, -kFixedOne);
    gearRatios = zv::NewArray<Fixed>(kGearCount);
    if (!gearRatios) return false;
    for (int i = 0; i < kGearCount; ++i) gearRatios[i] = kGearRatios[i];
    return true;
}

void Car::FreeCar() {
    bodyMesh.Free();
    throttleMesh.Free();
    zv::DeleteArray(gearRatios);
}

void Car::SetThrottle(Fixed value) {
    if (value > kFixedOne) {
        throttle = kFixedOne;
    } else if (value < 0) {
        throttle = 0;
    } else {
        throttle = value;
    }
}

void Car::Accelerate(Fixed dt) { SetThrottle(AddFx(throttle, MulFx(kThrottleRate, dt))); }

void Car::Brake(Fixed dt) {
    SetThrottle(SubFx(throttle, MulFx(kThrottleRate, dt)));
    brakeForce = kBrakeForce;
}

void Car::StepPhysics(Fixed dt) {
    heading.Normalize();

    // speed is still the previous step's.
    const Vector3 drag = (-velocity) * MulFx(MulFx(speed, dragConstant), kDragFactor);
    const Vector3 rolling = (-velocity) * rollingResistance;
    const Fixed ratio = gearRatios[gear];
    const Fixed drive = MulFx(
        throttle,
        MulFx(kEngineTorque,
              MulFx(ratio, MulFx(differentialRatio, DivFx(kEfficiency, wheelRadius)))));
    const Vector3 traction = heading * drive;
    const Vector3 braking = (-heading) * brakeForce;
    brakeForce = 0;

    const Vector3 force = traction * kTractionFactor + drag + rolling + braking;
    velocity = velocity + force * DivFx(dt, mass);
    speed = velocity.Length();

    // The car never rolls backwards: a step against the heading stops it dead.
    if (velocity.Dot(heading) < 0) {
        velocity = Vector3();
        speed = 0;
        return;
    }

    nextPosition = position + velocity * dt;
    rpm = MulFx(MulFx(MulFx(DivFx(speed, wheelRadius), ratio), differentialRatio), kRadPerSecToRpm);

    if (rpm > kShiftUpRpm && gear + 1 < gearCount) {
        ++gear;
    } else if (rpm < kShiftDownRpm && gear > 0) {
        --gear;
    }
}
