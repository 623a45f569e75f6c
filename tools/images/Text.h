// SPDX-License-Identifier: MIT
// Text for the generated art: FreeType renders a line of text into a coverage mask, and
// the mask operations build outlines (dilation by a true Euclidean distance) and soft
// shadows (blur) from it. Masks keep row 0 at the top, like Image.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/images/Canvas.h"

namespace zvimg {

struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> a;
    // Pen origin of the first character and the baseline, in mask pixels.
    int originX = 0;
    int baseline = 0;
    // Ink box inside the mask (pixels), for centring.
    int inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;

    float At(int x, int y) const {
        return (x < 0 || y < 0 || x >= width || y >= height)
                   ? 0.0f
                   : a[static_cast<size_t>(y) * width + x];
    }
};

class Font {
public:
    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Opens the face; false when the file is missing or unreadable, with Error() saying
    // why and which package has the font.
    bool Load(const std::string& path);
    const std::string& Error() const { return error_; }

    // Renders text at an em of sizePx pixels tall; xScale widens or narrows the glyphs,
    // tracking adds pixels between characters. pad leaves room for outlines and shadows.
    // hinted = true snaps small glyphs to the pixel grid; slant shears the glyphs to the
    // right by that many pixels per pixel of height (an oblique style from an upright face).
    Mask Render(const std::u32string& text, float sizePx, float xScale = 1.0f,
                float tracking = 0.0f, int pad = 0, bool hinted = false,
                float slant = 0.0f) const;

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
    std::string error_;
};

// Every pixel within r pixels of the shape (coverage >= 0.5) becomes covered, with an
// antialiased rim; the shape itself is kept.
Mask Dilate(const Mask& m, float r);
// Three box passes of radius r: close to a Gaussian of sigma about r.
Mask Blur(const Mask& m, int r);

// Blends the mask into img with its top-left corner at (x, y), each pixel coloured by
// shade(image x, image y) and its alpha multiplied by the mask's coverage and opacity.
void DrawMask(Image& img, const Mask& m, int x, int y,
              const std::function<Color(float, float)>& shade, float opacity = 1.0f);
void DrawMask(Image& img, const Mask& m, int x, int y, const Color& c, float opacity = 1.0f);

// Top-left corner that centres the mask's ink on (cx, cy).
void CentreInk(const Mask& m, float cx, float cy, int* x, int* y);

// Decodes UTF-8 (the sources are UTF-8) to code points.
std::u32string U32(const std::string& utf8);

}  // namespace zvimg
