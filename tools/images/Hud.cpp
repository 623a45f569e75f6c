// SPDX-License-Identifier: MIT
// Heads-up display pictures: the speed bar gradient, the glyph sheet and the countdown
// atlas. Glyph cells are 16 x 16 texels and are sampled with an inset of 1.6 texels on
// every side, so each glyph and its outline stay inside the 12 x 12 texels in the middle.
#include <algorithm>
#include <cmath>

#include "tools/images/Images.h"

namespace zvimg {

namespace {

// Three stroke layers behind a fill: soft drop shadow, dark outline, light rim.
struct Stroked {
    Mask fill, rim, outline, shadow;
};

Stroked Stroke(const Mask& m, float rim, float outline, int blur) {
    Stroked s;
    s.fill = m;
    s.rim = Dilate(m, rim);
    s.outline = Dilate(m, outline);
    s.shadow = Blur(s.outline, blur);
    return s;
}

}  // namespace

Image MakeSpeedBar() {
    const int w = 32, h = 256;
    Image img(w, h);
    const Color green = Hex(0x2fe04a), yellow = Hex(0xffd21f), orange = Hex(0xff7a1a),
                red = Hex(0xff1e2d);
    const int segments = 16;
    for (int y = 0; y < h; ++y) {
        // Row 0 is the top of the picture, the bar's fast end (t = 1).
        const float t = 1.0f - (static_cast<float>(y) + 0.5f) / h;
        Color c = t < 0.45f ? Mix(green, yellow, SmoothStep(0.0f, 0.45f, t))
                  : t < 0.75f ? Mix(yellow, orange, SmoothStep(0.45f, 0.75f, t))
                              : Mix(orange, red, SmoothStep(0.75f, 1.0f, t));
        // Segments: a thin dark gap every 1/16 of the bar, the top of each segment a
        // little brighter, like lit cells.
        const float seg = t * segments - std::floor(t * segments);
        const float gap = (seg < 0.09f || seg > 0.97f) ? 0.45f : 1.0f;
        const float glint = 1.0f + 0.12f * SmoothStep(0.6f, 0.95f, seg);
        for (int x = 0; x < w; ++x) {
            const float s = (static_cast<float>(x) + 0.5f) / w;
            // Rounded, tube-like shading across, the highlight left of centre.
            const float across = 0.72f + 0.45f * std::exp(-std::pow((s - 0.38f) / 0.26f, 2.0f));
            Color p = Scale(c, across * gap * glint);
            p.r = std::min(1.0f, p.r);
            p.g = std::min(1.0f, p.g);
            p.b = std::min(1.0f, p.b);
            if (x == 0 || x == w - 1) {
                p = Scale(p, 0.35f);
            }
            p.a = 1.0f;
            img.At(x, y) = p;
        }
    }
    return img;
}

Image MakeGlyphSheet(const Fonts& fonts) {
    // Drawn 4 times larger and filtered down: the edges keep their exact antialiasing.
    const int k = 4;
    const int cell = 16 * k;
    Image big(256 * k, 256 * k);
    const float lo = 2.0f * k, hi = 14.0f * k;  // the sampled inner area, with margin
    const float outline = 0.85f * k;
    const float baseline = 13.2f * k;  // digits and capitals centred in the cell
    for (int c = 33; c <= 126; ++c) {
        const int a = c - 32;
        const int col = a % 16, row = a / 16;
        const int cx0 = col * cell;
        const int cy0 = 128 * k + row * cell;
        float size = 14.0f * k;
        float xScale = 1.22f;
        Mask m;
        for (int attempt = 0; attempt < 12; ++attempt) {
            m = fonts.mono.Render(std::u32string(1, static_cast<char32_t>(c)), size, xScale, 0.0f,
                                  8 * k);
            const float inkW = static_cast<float>(m.inkX1 - m.inkX0) + 2.0f * outline;
            const float inkH = static_cast<float>(m.inkY1 - m.inkY0) + 2.0f * outline;
            bool fits = true;
            if (inkW > hi - lo) {
                xScale *= (hi - lo) / inkW * 0.98f;
                fits = false;
            }
            if (inkH > hi - lo) {
                size *= (hi - lo) / inkH * 0.98f;
                fits = false;
            }
            if (fits) {
                break;
            }
        }
        const Mask o = Dilate(m, outline);
        // Horizontal: ink centred. Vertical: shared baseline, moved only as far as needed
        // to keep descenders and tall marks inside the inner area.
        int x, y;
        CentreInk(m, static_cast<float>(cx0) + 8.0f * k, 0.0f, &x, &y);
        y = static_cast<int>(std::lround(cy0 + baseline)) - m.baseline;
        const float top = static_cast<float>(y + m.inkY0) - outline;
        const float bottom = static_cast<float>(y + m.inkY1) + outline;
        if (bottom > cy0 + hi) {
            y -= static_cast<int>(std::ceil(bottom - (cy0 + hi)));
        } else if (top < cy0 + lo) {
            y += static_cast<int>(std::ceil((cy0 + lo) - top));
        }
        DrawMask(big, o, x, y, Rgb(0.02f, 0.03f, 0.08f, 0.8f));
        DrawMask(big, m, x, y, Rgb(1.0f, 1.0f, 1.0f, 1.0f));
    }
    Image img = Downsample(big, 256, 256);
    // Transparent texels take the outline's dark colour, except far from any glyph, which
    // stay white as the sheet's neutral colour.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            Color& p = img.At(x, y);
            if (p.a <= 0.002f) {
                p = Rgb(1.0f, 1.0f, 1.0f, 0.0f);
            }
        }
    }
    return img;
}

Image MakeCountdown(const Fonts& fonts) {
    // Each quadrant shows as 100 x 100 overlay units on a 4:3 screen, about 8:9 wide:
    // draw it at that shape with square pixels, then filter down to 256 x 256.
    const int cw = 456, ch = 512;
    struct Item {
        const char* text;
        uint32_t top, bottom, rim;
        float size, xScale, tracking;
    };
    const Item items[4] = {
        {"3", 0xffb36b, 0xe3162b, 0xfff1e0, 470.0f, 1.0f, 0.0f},
        {"2", 0xfff27a, 0xff8a00, 0xfffbe6, 470.0f, 1.0f, 0.0f},
        {"1", 0xeaff7a, 0x47c81e, 0xf6ffe6, 470.0f, 1.0f, 0.0f},
        {"GO", 0x9dffb0, 0x00b34a, 0xeafff0, 300.0f, 0.86f, -6.0f},
    };
    // 256 square keeps the decode buffer small (the module heap's peak is set by the
    // largest image decoded at start); each numeral still has 128 texels for ~110 pixels.
    constexpr int kCell = 128;
    Image atlas(2 * kCell, 2 * kCell);
    for (int q = 0; q < 4; ++q) {
        const Item& it = items[q];
        Image cell(cw, ch);
        float size = it.size;
        Mask m;
        for (int attempt = 0; attempt < 8; ++attempt) {
            m = fonts.sans.Render(U32(it.text), size, it.xScale, it.tracking, 60, false, 0.12f);
            const float wide = static_cast<float>(m.inkX1 - m.inkX0) + 2.0f * 22.0f + 10.0f;
            const float tall = static_cast<float>(m.inkY1 - m.inkY0) + 2.0f * 22.0f + 16.0f;
            const float fit = std::min(0.84f * cw / wide, 0.84f * ch / tall);
            if (fit >= 1.0f) {
                break;
            }
            size *= fit * 0.99f;
        }
        const Stroked s = Stroke(m, 7.0f, 22.0f, 9);
        int x, y;
        CentreInk(m, cw * 0.5f, ch * 0.5f, &x, &y);
        const float inkTop = static_cast<float>(y + m.inkY0);
        const float inkH = static_cast<float>(m.inkY1 - m.inkY0);
        DrawMask(cell, s.shadow, x + 10, y + 16, Rgb(0.0f, 0.0f, 0.05f, 0.55f));
        DrawMask(cell, s.outline, x, y, Hex(0x0d1020));
        DrawMask(cell, s.rim, x, y, Hex(it.rim));
        const Color top = Hex(it.top), bottom = Hex(it.bottom);
        DrawMask(cell, s.fill, x, y, [&](float px, float py) {
            const float f = Clamp01((py - inkTop) / inkH);
            Color c = Mix(top, bottom, SmoothStep(0.0f, 1.0f, f));
            // Gloss: the upper part lighter, its lower edge a gentle curve.
            const float curve = 0.46f + 0.05f * std::sin((px / cw) * 3.1f);
            if (f < curve) {
                c = Mix(c, Rgb(1.0f, 1.0f, 1.0f), 0.22f * (1.0f - f / curve));
            } else {
                c = Scale(c, 0.9f + 0.1f * (1.0f - f));
            }
            c.a = 1.0f;
            return c;
        });
        Image small = Downsample(cell, kCell, kCell);
        const int ox = (q % 2) * kCell, oy = (q / 2) * kCell;
        for (int yy = 0; yy < kCell; ++yy) {
            for (int xx = 0; xx < kCell; ++xx) {
                atlas.At(ox + xx, oy + yy) = small.At(xx, yy);
            }
        }
    }
    BleedTransparent(atlas, 3);
    return atlas;
}

}  // namespace zvimg
