// SPDX-License-Identifier: MIT
// Small scenes that use the parts of OpenGL ES 1.0 Common-Lite the game itself leaves
// alone (float and byte arrays, colour arrays, materials with specular and emission,
// positional and spot lights, every texture environment and format, alpha test, fog,
// the texture matrix, frustum and rotations, depth writes turned off), drawn through the
// standard entry points.
// The same code runs on the desktop (Mesa behind the simulator's IGL) and in the page
// (the web host's renderer behind its IGL), so the two pictures can be compared.
#pragma once

#include "platform/AEEShell.h"

namespace zvscenes {

constexpr int kSceneCount = 5;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The game's EGL sequence on display and its device bitmap; false when a step fails.
bool CreateContext(IDisplay* display);
// Clears and draws scene n (0 .. kSceneCount - 1), then swaps.
void DrawScene(int n);
void DestroyContext();

}  // namespace zvscenes
