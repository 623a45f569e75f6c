// Path frames: FrameMatrix maps frame coordinates (x right, y up, z forward) to world
// coordinates (+z up). The track block itself lives in RaceScene.
#pragma once

#include "fxmath/Matrix.h"

// Columns -Normalize(U x F), U, F, P and the last row (0, 0, 0, 1).
Matrix4 FrameMatrix(const Vector3& position, const Vector3& up, const Vector3& forward);
