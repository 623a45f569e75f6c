// SPDX-License-Identifier: MIT
// FreeType text rendering and mask operations of the image generator.
#include "tools/images/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zvimg {

namespace {

// Turns a line of code points into a coverage mask, then widens, softens and blends such masks.
// Font::Load must succeed before Font::Render, which hands the stored face straight to FreeType.
// Render merges the glyph bitmaps into one Mask that also records the pen origin, baseline and ink
// box, and CentreInk and callers of DrawMask position the result from those. Dilate and Blur
// return new masks of the same size, so the padding given to Render is the only room an outline or
// shadow has.
FT_Face AsFace(void* p) { return static_cast<FT_Face>(p); }

// One-dimensional squared distance transform (lower envelope of parabolas).
void Edt1d(const std::vector<double>& f, std::vector<double>& d, int n, std::vector<int>& v,
           std::vector<double>& z) {
    // v[0..k] lists the parabolas on the lower envelope, and v[k] is the lowest between z[k] and
    // z[k + 1]. The closing bound is why z needs n + 1 entries.
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        // Crossing point of the parabolas rooted at p and q. p is left of q, so the divisor is
        // positive. With f zero at 0 and 3 this gives 9 / 6 = 1.5: pixels 0 and 1 go to the first,
        // 2 and 3 to the second.
        auto meet = [&](int p) {
            return ((f[q] + static_cast<double>(q) * q) - (f[p] + static_cast<double>(p) * p)) /
                   (2.0 * static_cast<double>(q - p));
        };
        double s = meet(v[k]);
        // z[0] is minus infinity, so k never drops below 0.
        while (s <= z[k]) {
            // The new parabola is lower over the whole range v[k] held, so v[k] leaves the
            // envelope.
            --k;
            s = meet(v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    // q only rises, so k only moves forward and the sweep stays linear; the infinite last bound
    // stops it.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<double>(q)) {
            ++k;
        }
        const double dq = static_cast<double>(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

// Squared distance of every pixel to the nearest pixel with coverage >= 0.5.
std::vector<double> DistanceSquared(const Mask& m) {
    // Finite on purpose: infinity minus infinity in meet would give NaN. If no pixel reaches 0.5,
    // distances stay near this value and Dilate adds no ring.
    const double big = 1e20;
    const int w = m.width, h = m.height;
    std::vector<double> grid(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < grid.size(); ++i) {
        grid[i] = m.a[i] >= 0.5f ? 0.0f : big;
    }
    const int n = std::max(w, h);
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    // Columns first, then rows over their result, which adds the horizontal square to the vertical
    // one. A pixel 3 across and 4 down from the shape gets 16, then 9 + 16 = 25.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[y] = grid[static_cast<size_t>(y) * w + x];
        Edt1d(f, d, h, v, z);
        for (int y = 0; y < h; ++y) grid[static_cast<size_t>(y) * w + x] = d[y];
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) f[x] = grid[static_cast<size_t>(y) * w + x];
        Edt1d(f, d, w, v, z);
        for (int x = 0; x < w; ++x) grid[static_cast<size_t>(y) * w + x] = d[x];
    }
    return grid;
}

}  // namespace

Font::~Font() {
    // The face belongs to the library, so it has to be released first.
    if (face_ != nullptr) {
        FT_Done_Face(AsFace(face_));
    }
    if (library_ != nullptr) {
        FT_Done_FreeType(static_cast<FT_Library>(library_));
    }
}

bool Font::Load(const std::string& path) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error_ = "FreeType could not start";
        return false;
    }
    // Stored before the face is opened, so the destructor frees the library even when the font
    // file fails.
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        // The pictures are drawn with DejaVu, which is its own package.
        error_ = path + ": cannot open the font (install fonts-dejavu-core)";
        return false;
    }
    face_ = face;
    return true;
}

// Works in two steps, because the mask's size is known only after every glyph is placed: copy the
// bitmaps and gather their bounds, then allocate and merge. Size and shear are set on the shared
// face at each call, so nothing carries over from an earlier one, but a Font can't render from two
// threads at once despite the const.
Mask Font::Render(const std::u32string& text, float sizePx, float xScale, float tracking, int pad,
                  bool hinted, float slant) const {
    const FT_Face face = AsFace(face_);
    // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel: 14 px becomes 896.
    FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(sizePx * xScale * 64.0f)),
                     static_cast<FT_F26Dot6>(std::lround(sizePx * 64.0f)), 72, 72);
    FT_Matrix shear;
    shear.xx = 0x10000;
    // 16.16 fixed point: x grows by slant times y, so a slant of 0.2 is stored as 13107.
    shear.xy = static_cast<FT_Fixed>(std::lround(slant * 65536.0f));
    shear.yx = 0;
    shear.yy = 0x10000;
    FT_Set_Transform(face, &shear, nullptr);
    struct Placed {
        int x, y, w, h;
        std::vector<uint8_t> bits;
    };
    std::vector<Placed> glyphs;
    const FT_Int32 flags = FT_LOAD_RENDER | (hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING);
    // Kept fractional and rounded only when a glyph is placed, so rounding errors don't add up
    // along the line.
    double pen = 0.0;
    FT_UInt previous = 0;
    int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = std::numeric_limits<int>::min(),
        y1 = x1;
    for (char32_t ch : text) {
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
            FT_Vector k;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &k) == 0) {
                pen += static_cast<double>(k.x) / 64.0;
            }
        }
        if (FT_Load_Glyph(face, index, flags) != 0) {
            continue;
        }
        // The next FT_Load_Glyph reuses this slot, so the bitmap is copied out now.
        const FT_GlyphSlot slot = face->glyph;
        Placed p;
        p.x = static_cast<int>(std::lround(pen)) + slot->bitmap_left;
        // bitmap_top counts up from the baseline while mask rows run down.
        p.y = -slot->bitmap_top;
        p.w = static_cast<int>(slot->bitmap.width);
        p.h = static_cast<int>(slot->bitmap.rows);
        p.bits.resize(static_cast<size_t>(p.w) * p.h);
        for (int r = 0; r < p.h; ++r) {
            for (int c = 0; c < p.w; ++c) {
                p.bits[static_cast<size_t>(r) * p.w + c] =
                    slot->bitmap.buffer[r * slot->bitmap.pitch + c];
            }
        }
        // Blank glyphs such as spaces move the pen but leave the ink bounds alone.
        if (p.w > 0 && p.h > 0) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x + p.w);
            y1 = std::max(y1, p.y + p.h);
        }
        pen += static_cast<double>(slot->advance.x) / 64.0 + tracking;
        previous = index;
        glyphs.push_back(std::move(p));
    }
    Mask m;
    // Without ink the bounds still hold their extreme start values, which would overflow below;
    // zeroing them leaves a mask of padding only.
    if (x0 > x1) {
        x0 = x1 = 0;
        y0 = y1 = 0;
    }
    // With ink from 1 to 41 and pad 2, the width is 44, originX is 1 and the ink box runs from 2
    // to 42.
    m.width = x1 - x0 + 2 * pad;
    m.height = y1 - y0 + 2 * pad;
    m.a.assign(static_cast<size_t>(m.width) * m.height, 0.0f);
    m.originX = pad - x0;
    m.baseline = pad - y0;
    m.inkX0 = pad;
    m.inkY0 = pad;
    m.inkX1 = pad + x1 - x0;
    m.inkY1 = pad + y1 - y0;
    for (const Placed& p : glyphs) {
        for (int r = 0; r < p.h; ++r) {
            for (int c = 0; c < p.w; ++c) {
                const int mx = p.x - x0 + pad + c;
                const int my = p.y - y0 + pad + r;
                float& dst = m.a[static_cast<size_t>(my) * m.width + mx];
                // The maximum, not the sum, keeps overlapping glyphs from exceeding full coverage.
                dst = std::max(dst, static_cast<float>(p.bits[static_cast<size_t>(r) * p.w + c]) /
                                        255.0f);
            }
        }
    }
    return m;
}

Mask Dilate(const Mask& m, float r) {
    Mask out = m;
    if (m.width == 0 || m.height == 0) {
        return out;
    }
    const std::vector<double> d2 = DistanceSquared(m);
    for (size_t i = 0; i < out.a.size(); ++i) {
        // One pixel of ramp centred on r: for r = 2, a distance of 1.5 gives 1, 2 gives 0.5 and
        // 2.5 gives 0.
        const float ring = Clamp01(r + 0.5f - static_cast<float>(std::sqrt(d2[i])));
        out.a[i] = std::max(m.a[i], ring);
    }
    return out;
}

Mask Blur(const Mask& m, int r) {
    Mask out = m;
    if (r <= 0) {
        return out;
    }
    // Each direction reads one buffer and writes the other, so a sum never picks up values already
    // blurred in that direction.
    std::vector<float> tmp(out.a.size());
    const int w = m.width, h = m.height;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float s = 0.0f;
                for (int k = -r; k <= r; ++k) {
                    const int xx = x + k;
                    if (xx >= 0 && xx < w) s += out.a[static_cast<size_t>(y) * w + xx];
                }
                // Divides by the full window even at the border, so outside pixels count as empty.
                // With r = 2 a lone 1 spreads to 0.2 over five pixels.
                tmp[static_cast<size_t>(y) * w + x] = s / static_cast<float>(2 * r + 1);
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float s = 0.0f;
                for (int k = -r; k <= r; ++k) {
                    const int yy = y + k;
                    if (yy >= 0 && yy < h) s += tmp[static_cast<size_t>(yy) * w + x];
                }
                out.a[static_cast<size_t>(y) * w + x] = s / static_cast<float>(2 * r + 1);
            }
        }
    }
    return out;
}

void DrawMask(Image& img, const Mask& m, int x, int y,
              const std::function<Color(float, float)>& shade, float opacity) {
    for (int my = 0; my < m.height; ++my) {
        for (int mx = 0; mx < m.width; ++mx) {
            const float cov = m.a[static_cast<size_t>(my) * m.width + mx] * opacity;
            if (cov <= 0.0f) {
                continue;
            }
            const int ix = x + mx, iy = y + my;
            // Clipping here lets x and y be negative or run past the image.
            if (ix < 0 || iy < 0 || ix >= img.Width() || iy >= img.Height()) {
                continue;
            }
            img.Blend(ix, iy, shade(static_cast<float>(ix) + 0.5f, static_cast<float>(iy) + 0.5f),
                      cov);
        }
    }
}

void DrawMask(Image& img, const Mask& m, int x, int y, const Color& c, float opacity) {
    DrawMask(img, m, x, y, [&c](float, float) { return c; }, opacity);
}

// Uses the ink box rather than the mask size, so padding doesn't matter: ink from 2 to 42 centred
// on 100 puts the corner at 78.
void CentreInk(const Mask& m, float cx, float cy, int* x, int* y) {
    *x = static_cast<int>(std::lround(cx - 0.5f * static_cast<float>(m.inkX0 + m.inkX1)));
    *y = static_cast<int>(std::lround(cy - 0.5f * static_cast<float>(m.inkY0 + m.inkY1)));
}

std::u32string U32(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            extra = 2;
        } else {
            cp = c & 0x07;
            extra = 3;
        }
        ++i;
        // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 41 = 233. The size check
        // stops a sequence cut off by the end of the string from reading past it.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        }
        out.push_back(cp);
    }
    return out;
}

}  // namespace zvimg

