// SPDX-License-Identifier: MIT
// What the simulator itself draws over the device picture (never into the module's
// frame): the pause overlay, a dimmed frame with "PAUSED" and the key that resumes, in
// a small built-in 5 x 7 pixel font. Works on RGB pixels (8 bits a sample, top row
// first), so it needs no window and can be tested headless.
#pragma once

#include <cstdint>
#include <string>

namespace zvsim {

// Text width in pixels at the given scale (5 pixels a glyph and 1 between, per scale).
int TextWidth(const std::string& text, int scale);

// Draws text with its top-left corner at (x, y), each font pixel scale x scale, in the
// colour (r, g, b), with a dark shadow one font pixel down and right. Lower-case letters
// are drawn as capitals; a character the font lacks as '?'. Clipped to the picture.
void DrawText(uint8_t* rgb, int w, int h, int x, int y, const std::string& text, int scale,
              uint8_t r, uint8_t g, uint8_t b);

// Dims the box [x0, x1) x [y0, y1) of the picture to a third (clipped to it).
void DarkenBox(uint8_t* rgb, int w, int h, int x0, int y0, int x1, int y1);

// Fills the box [x0, x1) x [y0, y1) with one colour (clipped to the picture).
void FillBox(uint8_t* rgb, int w, int h, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g,
             uint8_t b);

// Dims the picture to a third and writes "PAUSED" and "PRESS <resumeKey> TO RESUME"
// across the middle, as large as the picture allows.
void DrawPauseOverlay(uint8_t* rgb, int w, int h, const std::string& resumeKey);

}  // namespace zvsim
