// SPDX-License-Identifier: MIT
// The renderer: OpenGL ES 1.0 Common-Lite drawn with WebGL, the fixed-function pipeline
// of the handset (matrix stacks, per-vertex lighting with materials, one texture unit
// with its texture environment, alpha test, fog, client-side arrays in fixed or floating
// point) rebuilt on WebGL's shaders and buffers. Its rooms: Context (the state of one
// WebGL context), Shaders (the programs that stand for the fixed pipeline), Draws (arrays
// to buffers, uniforms, the draw calls) and Entries (the 77 GL functions); Egl.h is the
// EGL on the canvas that makes and drops the contexts. One thread, the page's.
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
