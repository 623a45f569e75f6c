// SPDX-License-Identifier: MIT
// Table trigonometry: a quarter wave of 128 Fixed sines. SinFx and CosFx take
// radians and step every 1/128 of a quadrant (about 0.7 degrees) without
// interpolation; AxisRotation takes degrees.
#pragma once

#include "fxmath/Matrix.h"

struct SineTable {
    Fixed entry[128] = {};

    void Fill();  // entry k = round(sin(k*pi/256) * 65536), entry 127 = 1.0
    Fixed SinFx(Fixed angle) const;
    Fixed CosFx(Fixed angle) const;  // SinFx(pi/2 - angle)
    // Rotation by angleDegrees about the unit axis (x, y, z), counter-clockwise seen
    // from the axis tip; the axis is not normalised here.
    Matrix3& AxisRotation(Matrix3& out, Fixed angleDegrees, Fixed x, Fixed y, Fixed z) const;
};
static_assert(sizeof(SineTable) == 128 * sizeof(Fixed), "SineTable is the table alone");
