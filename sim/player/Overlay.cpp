// SPDX-License-Identifier: MIT
// The pause overlay and its font. Each glyph is 7 rows of 5 bits, the leftmost pixel in
// bit 4.
#include "sim/player/Overlay.h"

#include <algorithm>

namespace zvsim {
namespace {

// Draws scaled bitmap text and boxes into a caller's picture of w by h pixels, three bytes each,
// with no padding between rows. DrawText passes through DrawGlyphs, which looks up each character
// and paints its set bits as squares with Fill; DarkenBox and FillBox share EachPixel. Both paths
// clip to the picture, so positions may lie partly outside it. DrawPauseOverlay dims the whole
// picture, then centres two lines of text sized to fit. The font is constant and no state is kept
// between calls.
struct Glyph {
    char c;
    uint8_t rows[7];
};

// Order matters only for the last entry: '?' must stay there, because GlyphFor returns the last
// glyph for characters it does not find.
const Glyph kFont[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'/', {0b00000, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b00000}},
    {'+', {0b00000, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0b00000}},
    {'*', {0b00000, 0b10101, 0b01110, 0b11111, 0b01110, 0b10101, 0b00000}},
    {',', {0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b00100, 0b01000}},
    {'!', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00000, 0b00100}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'?', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b00000, 0b00100}},
};

// Small letters share the capitals' glyphs. The search is linear, and a character without a glyph
// gives '?', so the returned reference is valid for any char.
const Glyph& GlyphFor(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& glyph : kFont) {
        if (glyph.c == c) return glyph;
    }
    return kFont[sizeof kFont / sizeof kFont[0] - 1];
}

// Paints one font pixel, a square with the given side, cut to the picture. With x = -2 and side =
// 5, columns 0 to 2 are painted; a square wholly outside leaves the loops empty.
void Fill(uint8_t* rgb, int w, int h, int x, int y, int side, uint8_t r, uint8_t g, uint8_t b) {
    const int x0 = std::max(x, 0), x1 = std::min(x + side, w);
    const int y0 = std::max(y, 0), y1 = std::min(y + side, h);
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            // The cast makes the product size_t before it is multiplied, so the offset of a large
            // picture is not computed in int.
            uint8_t* p = rgb + (static_cast<size_t>(py) * w + px) * 3;
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

void DrawGlyphs(uint8_t* rgb, int w, int h, int x, int y, const std::string& text, int scale,
                uint8_t r, uint8_t g, uint8_t b) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& glyph = GlyphFor(text[i]);
        // A character advances six font pixels, five for the glyph and one blank: at scale 2 the
        // second letter starts 12 pixels right of the first. TextWidth uses the same six.
        const int left = x + static_cast<int>(i) * 6 * scale;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                // 0x10 is bit 4, the leftmost pixel, and shifting it right follows col. The row
                // 0b01110 therefore paints columns 1, 2 and 3.
                if (glyph.rows[row] & (0x10 >> col)) {
                    Fill(rgb, w, h, left + col * scale, y + row * scale, scale, r, g, b);
                }
            }
        }
    }
}

// The largest font scale up to wanted at which text fits in width (at least 1).
int ScaleToFit(const std::string& text, int wanted, int width) {
    // Scale 1 is returned even when the text is still too wide; its ends are then clipped while
    // drawing.
    int scale = std::max(wanted, 1);
    while (scale > 1 && TextWidth(text, scale) > width) --scale;
    return scale;
}

}  // namespace

// The blank after the last character is not counted: "PAUSED" is 6 * 6 - 1 = 35 font pixels, or
// 350 pixels at scale 10.
int TextWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * 6 - 1) * scale;
}

// The black copy, one font pixel down and to the right, has to be drawn first so that the coloured
// text covers it. This shadow reaches scale pixels beyond the width that TextWidth gives.
void DrawText(uint8_t* rgb, int w, int h, int x, int y, const std::string& text, int scale,
              uint8_t r, uint8_t g, uint8_t b) {
    DrawGlyphs(rgb, w, h, x + scale, y + scale, text, scale, 0, 0, 0);
    DrawGlyphs(rgb, w, h, x, y, text, scale, r, g, b);
}

namespace {

// Calls paint on each pixel of the box [x0, x1) x [y0, y1), clipped to the picture.
template <class Paint>
void EachPixel(uint8_t* rgb, int w, int h, int x0, int y0, int x1, int y1, Paint paint) {
    // After clipping, a box that is reversed or has no area leaves nothing to loop over, so paint
    // is not called.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y) {
        uint8_t* p = rgb + (static_cast<size_t>(y) * w + x0) * 3;
        for (int x = x0; x < x1; ++x, p += 3) paint(p);
    }
}

}  // namespace

// Cuts each channel to a third, so 255 becomes 85. The change is made in place and adds up: a
// second call on the same box gives 28.
void DarkenBox(uint8_t* rgb, int w, int h, int x0, int y0, int x1, int y1) {
    EachPixel(rgb, w, h, x0, y0, x1, y1, [](uint8_t* p) {
        p[0] = static_cast<uint8_t>(p[0] / 3);
        p[1] = static_cast<uint8_t>(p[1] / 3);
        p[2] = static_cast<uint8_t>(p[2] / 3);
    });
}

void FillBox(uint8_t* rgb, int w, int h, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g,
             uint8_t b) {
    EachPixel(rgb, w, h, x0, y0, x1, y1, [=](uint8_t* p) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    });
}

// Works in place on a full frame, so it needs a freshly drawn picture each time; running it again
// over its own result would dim the first text too.
void DrawPauseOverlay(uint8_t* rgb, int w, int h, const std::string& resumeKey) {
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    for (size_t i = 0; i < bytes; ++i) rgb[i] = static_cast<uint8_t>(rgb[i] / 3);
    const std::string title = "PAUSED";
    std::string hint = "PRESS " + resumeKey + " TO RESUME";
    for (char& c : hint) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // For 640 by 480 the margin is 40, leaving 560 for text. The title asks for scale 480 / 48 =
    // 10 and needs 350, so it keeps 10. "PRESS P TO RESUME" asks for 5 and needs 505, so it keeps
    // 5.
    const int margin = std::max(w / 16, 2);
    const int big = ScaleToFit(title, h / 48, w - 2 * margin);
    const int small = ScaleToFit(hint, std::max(big / 2, 1), w - 2 * margin);
    const int gap = 7 * small;
    // Centres the block of title, gap and hint, where each line is seven font pixels high. At
    // scales 10 and 5 in 480 rows that is (480 - 140) / 2 = 170, and the hint starts at 170 + 70 +
    // 35 = 275.
    const int top = (h - (7 * big + gap + 7 * small)) / 2;
    DrawText(rgb, w, h, (w - TextWidth(title, big)) / 2, top, title, big, 255, 255, 255);
    DrawText(rgb, w, h, (w - TextWidth(hint, small)) / 2, top + 7 * big + gap, hint, small,
             255, 214, 90);
}

}  // namespace zvsim
