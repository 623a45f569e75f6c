// SPDX-License-Identifier: MIT
// The shaders that stand for the fixed pipeline: one GLSL source of vertex and fragment
// shader, specialised by #defines into a program per variant of the state that changes
// the program (lighting and its lights, texturing and the environment against the
// texture's format, alpha test, fog, points). Lighting is per vertex, as the fixed
// pipeline defines it. Programs are made on first use in the current context and kept
// there with the locations of their uniforms.
#pragma once

#include <cstdint>

#include "web/renderer/Context.h"

namespace zvweb {
namespace renderer {

// What selects a program, packed into one key.
struct Variant {
    bool lighting, colorMaterial, normalize, rescale, texture, alphaTest, fog, points;
    int lights;         // enabled lights, packed in order
    int env;            // 0 modulate, 1 replace, 2 decal, 3 blend, 4 add
    bool texColor;      // the texture has colour (not GL_ALPHA)
    bool texAlpha;      // the texture has alpha (GL_ALPHA, GL_LUMINANCE_ALPHA, GL_RGBA)
    int alphaFunc;      // GL_NEVER + n
    int fogMode;        // 0 linear, 1 exp, 2 exp2

    uint32_t Key() const {
        uint32_t k = 0;
        k |= lighting << 0 | colorMaterial << 1 | normalize << 2 | rescale << 3 | texture << 4 |
             alphaTest << 5 | fog << 6 | points << 7 | texColor << 8 | texAlpha << 9;
        k |= static_cast<uint32_t>(lights) << 10 | static_cast<uint32_t>(env) << 14 |
             static_cast<uint32_t>(alphaFunc) << 17 | static_cast<uint32_t>(fogMode) << 20;
        return k;
    }
};

// The program of variant v in the current context, made and linked on first use; null
// when WebGL refuses it (the reason is in the console).
Program* GetProgram(const Variant& v);

}  // namespace renderer
}  // namespace zvweb
