// SPDX-License-Identifier: MIT
// Bitmap text: a 16x16-cell glyph sheet (characters 32 to 159 in its lower half)
// and one shared 15x15 glyph quad, drawn as a row of textured quads in the current
// model-view space. DrawString changes no GL state but the two array pointers.
#pragma once

#include <GLES/gl.h>

#include <cstdint>

struct BitmapFont {
    GLuint texture = 0;     // glyph sheet, set and loaded by the scene; deleted by ReleaseFont
    int16_t quad[12] = {};  // (0,0,0) (15,0,0) (15,15,0) (0,15,0)

    bool InitFont();
    void DrawString(const char* text);
    void ReleaseFont();
};
