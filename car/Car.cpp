// The car's physics: set-up and release, throttle and brake, and the Euler step.
// Every product is MulFx and every quotient DivFx, in the order written, so a race
// replays bit for bit. The step never moves the car: it proposes nextPosition.
#include "car/Car.h"

#include "host/ModuleHeap.h"

namespace {

constexpr Fixed kStartX = 7;                    // 0.000107 m, not 7.0
constexpr Fixed kStartZ = 65536;                // 1.0 m above the road
constexpr Fixed kMass = 94306304;               // 1439.0 kg
constexpr Fixed kFrontalArea = 98304;           // 1.5 m^2
constexpr Fixed kDragCoefficient = 19005;       // 0.29
constexpr Fixed kHalf = 32768;                  // 0.5
constexpr Fixed kAirDensity = 84541;            // 1.29 kg/m^3
constexpr Fixed kRollingPerDrag = 1966080;      // 30.0: rolling resistance per drag constant
constexpr Fixed kWheelRadius = 22282;           // 0.34 m
constexpr Fixed kDifferentialRatio = 224133;    // 3.42
constexpr uint8_t kGearCount = 6;
constexpr Fixed kGearRatios[kGearCount] = {
    174326,  // 2.66
    116654,  // 1.78
    85197,   // 1.30
    65536,   // 1.00
    48497,   // 0.74
    32768,   // 0.50
};
constexpr Fixed kEfficiency = 45875;            // 0.7, divided by the wheel radius
constexpr Fixed kEngineTorque = 26214400;       // 400.0 N m at every rpm
constexpr Fixed kTractionFactor = 163840;       // 2.5
constexpr Fixed kDragFactor = 655360;           // 10.0
constexpr Fixed kRadPerSecToRpm = 625801;       // 9.54897 (60 / 2 pi)
constexpr Fixed kShiftUpRpm = 380108800;        // 5800.0 rpm
constexpr Fixed kShiftDownRpm = 98304000;       // 1500.0 rpm
constexpr Fixed kThrottleRate = 39322;          // 0.6 per second
constexpr Fixed kBrakeForce = 1966080000;       // 30000.0 N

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
    bodyMesh.FreeArrays();
    throttleMesh.FreeArrays();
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
