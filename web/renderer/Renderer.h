// SPDX-License-Identifier: MIT
// OpenGL ES 1.0 Common-Lite drawn with WebGL: the fixed-function pipeline of the handset
// (matrix stacks, per-vertex lighting with materials, one texture unit with its texture
// environment, alpha test, fog, client-side arrays in fixed or floating point) rebuilt
// on WebGL's shaders and buffers. Fixed-point arguments become floats here, as a desktop
// GL does. One context at a time, on the page's one thread.
#pragma once

#include "platform/AEEGL.h"

namespace zvweb {

// The IGL table: the three base entries and the 77 functions in table order.
const AEEGenericFn* FixedFunctionTable(AEEAddRefFn addRef, AEEReleaseFn release,
                                       AEEQueryInterfaceFn query);

// A new WebGL context is current: GL state back to its defaults, shaders and buffers
// made on first use. Released: everything made for the context is forgotten.
void FixedFunctionAttach();
void FixedFunctionDetach();

// Draw calls issued since the context was attached (for the page's statistics).
unsigned FixedFunctionDrawCount();

}  // namespace zvweb
