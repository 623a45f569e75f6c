// SPDX-License-Identifier: MIT
// Full pictures of the overlay: the result image (win above, lose below) and the title
// screen. Both are drawn at the shape they have on a 4:3 screen, with square pixels,
// then filtered down to their power-of-two texture sizes.
#include <algorithm>
#include <cmath>

#include "tools/images/Images.h"
#include "tools/images/Noise.h"

namespace zvimg {

namespace {

constexpr float kPi = 3.14159265358979f;

// The largest size up to `size` at which the text's ink is at most maxWidth wide.
float Fit(const Font& font, const std::string& text, float size, float maxWidth, float xScale = 1.0f,
          float tracking = 0.0f, float slant = 0.0f) {
    // Measures the ink and shrinks in proportion, then measures again, because the new ink width
    // need not follow the size exactly. At size 104, ink 450 wide against a limit of 360 gives 104
    // * 0.8 * 0.99, about 82.4. Text that already fits keeps its size.
    for (int i = 0; i < 8; ++i) {
        const Mask m = font.Render(U32(text), size, xScale, tracking, 0, false, slant);
        const float wide = static_cast<float>(m.inkX1 - m.inkX0);
        if (wide <= maxWidth) break;
        size *= maxWidth / wide * 0.99f;
    }
    return size;
}

// Text with a soft shadow, a dark outline and a vertical gradient fill; centred on (cx, cy).
void FancyText(Image& img, const Font& font, const std::string& text, float size, float cx,
               float cy, Color top, Color bottom, Color outline, float outlineR, float xScale = 1.0f,
               float tracking = 0.0f, float slant = 0.0f, float shadowOffset = 0.0f,
               float glowR = 0.0f, Color glow = Color{}) {
    // Room in the mask for what is grown out of the ink: the outline, the glow with its blur, and
    // the shadow. With an outline of 8, a glow of 14 and a shadow of 8 the pad is 8 + 28 + 8 + 8 =
    // 52. Raise it together with those effects, or their edges are cut off straight.
    const int pad = static_cast<int>(outlineR + glowR * 2.0f + shadowOffset + 8.0f);
    const Mask m = font.Render(U32(text), size, xScale, tracking, pad, false, slant);
    int x, y;
    CentreInk(m, cx, cy, &x, &y);
    const Mask o = Dilate(m, outlineR);
    // The layers go down back to front: glow, shadow, outline, fill. A radius or offset of 0 skips
    // the glow or the shadow.
    if (glowR > 0.0f) {
        DrawMask(img, Blur(Dilate(m, outlineR + glowR * 0.5f), static_cast<int>(glowR)), x, y, glow);
    }
    if (shadowOffset > 0.0f) {
        // The shadow falls twice as far down as to the right: an offset of 8 moves it 4 across and
        // 8 down, blurred by 4. The max keeps the blur radius at 1 or more for small offsets.
        const int so = static_cast<int>(shadowOffset);
        DrawMask(img, Blur(o, std::max(1, so / 2)), x + so / 2, y + so, Rgb(0, 0, 0.04f, 0.6f));
    }
    DrawMask(img, o, x, y, outline);
    // The gradient runs over the ink's own rows, not the padded mask, so the top and bottom
    // colours are reached at the letters' edges whatever the pad is.
    const float y0 = static_cast<float>(y + m.inkY0), h = static_cast<float>(m.inkY1 - m.inkY0);
    DrawMask(img, m, x, y, [=](float, float py) {
        Color c = Mix(top, bottom, Clamp01((py - y0) / h));
        c.a = 1.0f;
        return c;
    });
}

// Chrome: light sky above a hard horizon line, warm ground below, as on 80s logos.
void ChromeText(Image& img, const Font& font, const std::string& text, float size, float cx,
                float cy, float xScale, float tracking, float slant) {
    // Fixed, because the radii below are fixed: the widest layer grows the ink by 22 and then
    // blurs it by 14.
    const int pad = 60;
    const Mask m = font.Render(U32(text), size, xScale, tracking, pad, false, slant);
    int x, y;
    CentreInk(m, cx, cy, &x, &y);
    const Mask outer = Dilate(m, 14.0f);
    const Mask rim = Dilate(m, 5.0f);
    DrawMask(img, Blur(Dilate(m, 22.0f), 14), x, y, Rgb(1.0f, 0.35f, 0.55f, 0.55f));
    DrawMask(img, Blur(outer, 6), x + 8, y + 14, Rgb(0, 0, 0.05f, 0.7f));
    DrawMask(img, outer, x, y, Hex(0x120a26));
    // The rim has its own gradient, white to orange over the ink's height. It reaches 5 pixels
    // beyond the ink, and the clamp holds the end colours there.
    DrawMask(img, rim, x, y, [&](float, float py) {
        const float f = Clamp01((py - (y + m.inkY0)) / static_cast<float>(m.inkY1 - m.inkY0));
        Color c = Mix(Hex(0xffffff), Hex(0xffb36b), f);
        c.a = 1.0f;
        return c;
    });
    const float y0 = static_cast<float>(y + m.inkY0), h = static_cast<float>(m.inkY1 - m.inkY0);
    DrawMask(img, m, x, y, [=](float px, float py) {
        const float f = Clamp01((py - y0) / h);
        // The horizon sits at 0.54 of the ink height and waves by 0.025 either way, one wave in
        // about 628 pixels. It stays between 0.515 and 0.565, so neither division below can meet a
        // zero.
        const float horizon = 0.54f + 0.025f * std::sin(px * 0.01f);
        Color c;
        if (f < horizon) {
            // The exponent above 1 holds the pale sky longer before the blue: halfway to the
            // horizon the mix is 0.38, not 0.5.
            c = Mix(Hex(0xf4fbff), Hex(0x4a86d8), std::pow(f / horizon, 1.4f));
        } else {
            // Restarts at 0 just below the horizon and reaches 1 at the foot of the letters. The
            // jump from blue to dark purple here makes the hard chrome edge.
            const float g = (f - horizon) / (1.0f - horizon);
            c = Mix(Hex(0x2a0f3a), Hex(0xffa24a), std::pow(g, 0.8f));
            // The last fifth of the ground brightens towards cream, by at most 60 percent.
            c = Mix(c, Hex(0xfff0c0), SmoothStep(0.8f, 1.0f, g) * 0.6f);
        }
        // A thin light line right under the horizon.
        if (f > horizon && f < horizon + 0.025f) c = Mix(c, Hex(0xffe6f0), 0.7f);
        c.a = 1.0f;
        return c;
    });
}

// Coordinates are the outer edges of the border, which lies wholly inside them. The radius has to
// exceed borderW, since both inner shapes subtract from it to keep the corners concentric and the
// ring evenly wide.
void Panel(Image& img, float x0, float y0, float x1, float y1, float radius, Color fillTop,
           Color fillBottom, Color border, float borderW) {
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float hx = 0.5f * (x1 - x0), hy = 0.5f * (y1 - y0);
    // Fill first, then the border as a ring, so a translucent fill never shows the border
    // colour through it.
    FillShape(img, x0, y0, x1, y1,
              [=](float x, float y) {
                  // The fill stops under the middle of the ring. With a border of 7 it is inset by
                  // 3.5, so the two soft edges never meet and leave a see-through seam.
                  return SdRoundBox(x, y, cx, cy, hx - borderW * 0.5f, hy - borderW * 0.5f,
                                    radius - borderW * 0.5f);
              },
              [=](float, float y) { return Mix(fillTop, fillBottom, Clamp01((y - y0) / (y1 - y0))); });
    FillShape(img, x0, y0, x1, y1,
              [=](float x, float y) {
                  const float outer = SdRoundBox(x, y, cx, cy, hx, hy, radius);
                  const float inner =
                      SdRoundBox(x, y, cx, cy, hx - borderW, hy - borderW, radius - borderW);
                  // Cuts the inner box out of the outer one. With a border of 7, a point 3 pixels
                  // in has outer -3 and inner 4, giving -3, inside the ring; a point 10 pixels in
                  // has -10 and -3, giving 3, outside it.
                  return std::max(outer, -inner);
              },
              border);
}

void Checker(Image& img, float x0, float y0, float x1, float y1, float cell, float alpha) {
    img.Paint(x0, y0, x1, y1, [=](float x, float y) {
        // Cells are counted from the top left corner of the rectangle, and the parity of column
        // plus row picks the colour. The rectangle should be a whole number of cells each way, or
        // the last ones come out cut.
        const int cx = static_cast<int>(std::floor((x - x0) / cell));
        const int cy = static_cast<int>(std::floor((y - y0) / cell));
        return ((cx + cy) & 1) ? Rgb(1, 1, 1, alpha) : Rgb(0.05f, 0.05f, 0.08f, alpha);
    });
}

// The parts are placed in multiples of s around (cx, cy), from 0.95 s above the centre at the
// cup's lip to 0.98 s below it at the foot. The dark rim alone is a fixed 4 pixels and does not
// scale.
void Trophy(Image& img, float cx, float cy, float s) {
    const Color gold = Hex(0xffcc33), deep = Hex(0xc98a12), dark = Hex(0x3a2506);
    auto shade = [=](float x, float) {
        // Light comes from the left: the position across the whole trophy, not across each part,
        // sets the shade, so cup, stem and base look like one piece of metal.
        const float f = Clamp01((x - (cx - s)) / (2 * s));
        Color c = Mix(Hex(0xfff2b0), deep, SmoothStep(0.2f, 1.0f, f));
        c = Mix(c, gold, 0.35f);
        return c;
    };
    // Handles, then cup, stem and base, each with a dark rim drawn first.
    for (int pass = 0; pass < 2; ++pass) {
        // Taking 4 from a signed distance moves the edge out by 4 pixels. The first pass lays the
        // dark version of the whole trophy, the second the gold one, so no part's rim shows across
        // its join with another.
        const float grow = pass == 0 ? 4.0f : 0.0f;
        auto fill = [&](std::function<float(float, float)> sd) {
            if (pass == 0) {
                FillShape(img, cx - 2 * s, cy - 2 * s, cx + 2 * s, cy + 2 * s,
                          [=](float x, float y) { return sd(x, y) - grow; }, dark);
            } else {
                FillShape(img, cx - 2 * s, cy - 2 * s, cx + 2 * s, cy + 2 * s, sd, shade);
            }
        };
        for (float side : {-1.0f, 1.0f}) {
            fill([=](float x, float y) {
                return std::fabs(SdCircle(x, y, cx + side * 0.62f * s, cy - 0.55f * s, 0.32f * s)) -
                       0.08f * s;
            });
        }
        const std::vector<Vec2> cup = {{cx - 0.72f * s, cy - 0.95f * s}, {cx + 0.72f * s, cy - 0.95f * s},
                                       {cx + 0.55f * s, cy - 0.2f * s},  {cx + 0.18f * s, cy + 0.15f * s},
                                       {cx - 0.18f * s, cy + 0.15f * s}, {cx - 0.55f * s, cy - 0.2f * s}};
        fill([=](float x, float y) { return SdPolygon(x, y, cup); });
        // The stem spans 0.1 s to 0.6 s below the centre. It overlaps the cup, which ends at 0.15
        // s, and the base, which starts at 0.58 s, so the pieces join without gaps.
        fill([=](float x, float y) { return SdRoundBox(x, y, cx, cy + 0.35f * s, 0.09f * s, 0.25f * s, 0); });
        fill([=](float x, float y) { return SdRoundBox(x, y, cx, cy + 0.7f * s, 0.45f * s, 0.12f * s, 0.05f * s); });
        fill([=](float x, float y) { return SdRoundBox(x, y, cx, cy + 0.88f * s, 0.6f * s, 0.1f * s, 0.05f * s); });
    }
    // Star on the cup and a glint.
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, alternating between the long and the short radius. Rows
        // grow downward, so starting at -90 degrees puts the first point at the top.
        const float ang = -kPi / 2 + i * kPi / 5;
        const float rr = (i % 2 == 0 ? 0.24f : 0.1f) * s;
        star.push_back({cx + std::cos(ang) * rr, cy - 0.52f * s + std::sin(ang) * rr});
    }
    FillShape(img, cx - s, cy - s, cx + s, cy, [&](float x, float y) { return SdPolygon(x, y, star); },
              Hex(0xfff8dc));
    FillShape(img, cx - s, cy - s, cx, cy,
              [=](float x, float y) {
                  return SdSegment(x, y, cx - 0.5f * s, cy - 0.85f * s, cx - 0.38f * s, cy - 0.3f * s) -
                         0.04f * s;
              },
              Rgb(1, 1, 1, 0.7f));
}

void GhostIcon(Image& img, float cx, float cy, float s) {
    auto body = [=](float x, float y) {
        // Round head over a skirt with three scallops.
        float d = SdCircle(x, y, cx, cy - 0.25f * s, 0.62f * s);
        // The smaller of two distances joins the shapes. The skirt's half width equals the head's
        // radius, 0.62 s, so the sides run straight down from the head without a step.
        d = std::min(d, SdRoundBox(x, y, cx, cy + 0.25f * s, 0.62f * s, 0.5f * s, 0.0f));
        const float bottom = cy + 0.75f * s;
        for (int i = 0; i < 3; ++i) {
            const float bx = cx - 0.42f * s + i * 0.42f * s;
            d = std::max(d, -SdCircle(x, y, bx + 0.21f * s, bottom + 0.06f * s, 0.16f * s));
        }
        return d;
    };
    // One outline is used three times, back to front: grown by 16 pixels as a translucent glow, by
    // 4 as a dark rim, then at its own size with the gradient.
    FillShape(img, cx - 2 * s, cy - 2 * s, cx + 2 * s, cy + 2 * s,
              [=](float x, float y) { return body(x, y) - 16.0f; }, Rgb(0.3f, 0.9f, 1.0f, 0.25f), 14.0f);
    FillShape(img, cx - 2 * s, cy - 2 * s, cx + 2 * s, cy + 2 * s,
              [=](float x, float y) { return body(x, y) - 4.0f; }, Hex(0x06202c));
    FillShape(img, cx - 2 * s, cy - 2 * s, cx + 2 * s, cy + 2 * s, body, [=](float, float y) {
        Color c = Mix(Hex(0xf2feff), Hex(0x7fdcf2), Clamp01((y - (cy - 0.9f * s)) / (1.7f * s)));
        return c;
    });
    for (float side : {-1.0f, 1.0f}) {
        // The eyes mirror around cx, but the white glints in them are both shifted right and up,
        // as a single light would place them.
        const float ex = cx + side * 0.24f * s, ey = cy - 0.28f * s;
        FillShape(img, ex - s, ey - s, ex + s, ey + s,
                  [=](float x, float y) { return SdEllipse(x, y, ex, ey, 0.12f * s, 0.17f * s); },
                  Hex(0x0b2a3a));
        FillShape(img, ex - s, ey - s, ex + s, ey + s,
                  [=](float x, float y) { return SdCircle(x, y, ex + 0.03f * s, ey - 0.06f * s, 0.045f * s); },
                  Rgb(1, 1, 1));
    }
}

}  // namespace

// Draws both outcomes on separate canvases and stacks them: the win picture fills rows 0 to 127 of
// the texture, the lose picture rows 128 to 255. Positions below are in canvas pixels of one half.
Image MakeResult(const Fonts& fonts) {
    // Each half shows as 128 x 64 overlay units, about 16:9 on a 4:3 screen.
    const int hw = 640, hh = 360;
    Image out(256, 256);
    for (int half = 0; half < 2; ++half) {
        const bool win = half == 0;
        Image img(hw, hh);
        const float m = 10.0f;
        Panel(img, m, m, hw - m, hh - m, 38.0f,
              win ? Rgb(0.07f, 0.09f, 0.22f, 0.9f) : Rgb(0.05f, 0.1f, 0.16f, 0.9f),
              win ? Rgb(0.02f, 0.03f, 0.09f, 0.92f) : Rgb(0.01f, 0.03f, 0.06f, 0.92f),
              win ? Hex(0xffc93a) : Hex(0x5fe3ff), 7.0f);
        // Inner highlight line.
        Panel(img, m + 14, m + 14, hw - m - 14, hh - m - 14, 26.0f, Rgb(0, 0, 0, 0), Rgb(0, 0, 0, 0),
              win ? Rgb(1.0f, 0.85f, 0.4f, 0.35f) : Rgb(0.5f, 0.9f, 1.0f, 0.3f), 2.0f);
        if (win) {
            Checker(img, 268, 262, 568, 292, 15.0f, 0.95f);
            Trophy(img, 140, 170, 110);
            // Fit gets the same scale, tracking and slant as FancyText, else it would measure
            // other ink than is drawn. A limit of 360 around 418 keeps the ink between 238 and
            // 598, inside the panel's edge at 630.
            FancyText(img, fonts.sans, "YOU WIN", Fit(fonts.sans, "YOU WIN", 104, 360, 1.0f, 2.0f, 0.1f), 418, 140, Hex(0xfff6c8), Hex(0xffa718),
                      Hex(0x2a1600), 8.0f, 1.0f, 2.0f, 0.1f, 8.0f, 14.0f, Rgb(1.0f, 0.7f, 0.2f, 0.55f));
            FancyText(img, fonts.sans, "GHOST BEATEN", Fit(fonts.sans, "GHOST BEATEN", 46, 330, 1.0f, 5.0f, 0.1f), 418, 225, Hex(0xffffff), Hex(0xd8e6ff),
                      Hex(0x0a0f2a), 5.0f, 1.0f, 5.0f, 0.1f, 4.0f);
        } else {
            GhostIcon(img, 135, 168, 105);
            FancyText(img, fonts.sans, "GHOST", 96, 410, 115, Hex(0xf0feff), Hex(0x58d6f5),
                      Hex(0x03141e), 8.0f, 1.0f, 4.0f, 0.1f, 8.0f, 14.0f, Rgb(0.3f, 0.85f, 1.0f, 0.5f));
            FancyText(img, fonts.sans, "WINS", 96, 410, 205, Hex(0xf0feff), Hex(0x58d6f5),
                      Hex(0x03141e), 8.0f, 1.0f, 4.0f, 0.1f, 8.0f, 14.0f, Rgb(0.3f, 0.85f, 1.0f, 0.5f));
            // The button is centred on (410, 281), the point the text after it is centred on; move
            // them together.
            Panel(img, 300, 256, 520, 306, 25.0f, Hex(0xff4a5a), Hex(0xc01a33), Hex(0x2a0008), 4.0f);
            FancyText(img, fonts.sans, "TRY AGAIN", 34, 410, 281, Hex(0xffffff), Hex(0xffe0e4),
                      Hex(0x3a0010), 3.0f, 1.0f, 4.0f);
        }
        // The two directions shrink by different factors, 2.5 across and 2.8125 down, so the
        // stored picture is squeezed sideways or stretched only as data; showing it at the
        // overlay's shape restores the proportions.
        Image small = Downsample(img, 256, 128);
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 256; ++x) out.At(x, half * 128 + y) = small.At(x, y);
        }
    }
    BleedTransparent(out, 6);
    return out;
}

// Paints back to front on one canvas: sky, sun, hills, grid, road, speed lines, car, text. Each
// layer covers those before it, so the order of the blocks matters. The result is 512 x 256, which
// shrinks the canvas by 2 across and 3 down.
Image MakeTitle(const Fonts& fonts) {
    // Full screen: 4:3 with square pixels, filtered down to 512 x 512.
    const int w = 1024, h = 768;
    // The row of the horizon and the column of the vanishing point. Sky, sun, hills, grid, road
    // and speed lines are all built on them, while the car and the text have rows of their own.
    const float horizon = 455.0f, vx = 512.0f;
    Image img(w, h);
    const Noise n(99);
    // Dusk sky with a banded sun sinking behind the hills.
    img.PaintAll([&](float x, float y) {
        Color c;
        if (y < horizon) {
            const float f = y / horizon;
            // Each ramp starts a little before the one above it ends, 0.5 against 0.55 and 0.86
            // against 0.88, so no flat stripe of one colour appears between them.
            c = Mix(Hex(0x070a24), Hex(0x2b1650), SmoothStep(0.0f, 0.55f, f));
            c = Mix(c, Hex(0xb8345e), SmoothStep(0.5f, 0.88f, f));
            c = Mix(c, Hex(0xffa04a), SmoothStep(0.86f, 1.0f, f));
            // Stars high up.
            const float st = Hash01(static_cast<int>(x / 3), static_cast<int>(y / 3), 7);
            // The hash is taken per block of 3 x 3 pixels, so a star is a whole block. About one
            // block in 200 passes 0.995, and stars fade to nothing halfway down the sky.
            if (st > 0.995f && f < 0.5f) c = Mix(c, Rgb(1, 1, 1), (1.0f - f * 2.0f) * 0.8f);
        } else {
            const float f = (y - horizon) / (h - horizon);
            // The square root darkens the ground fast at first: a quarter of the way down the mix
            // is already at one half.
            c = Mix(Hex(0x2a1030), Hex(0x07050e), std::pow(f, 0.5f));
        }
        c.a = 1.0f;
        return c;
    });
    // The centre is 40 pixels above the horizon and the radius is 175, so the disc would reach
    // well below it. The painted box ends at the horizon, which is what makes the sun look half
    // sunk.
    const float sunR = 175.0f, sunY = horizon - 40.0f;
    img.Paint(vx - sunR - 120, sunY - sunR - 120, vx + sunR + 120, horizon, [&](float x, float y) {
        const float d = std::hypot(x - vx, y - sunY);
        const float f = Clamp01((y - (sunY - sunR)) / (2 * sunR));
        Color c = Mix(Hex(0xfff27a), Hex(0xff3d7a), SmoothStep(0.1f, 0.9f, f));
        // Bands cut out of the lower half, widening downward.
        const float band = std::fmod(y - sunY, 26.0f);
        // Height of the gap at the top of each 26 pixel band. At row 450, f is 0.6 and the gap 2.6
        // pixels. Above the centre, f is below 0.5 and nothing is cut.
        const float cut = f > 0.5f ? (f - 0.5f) * 26.0f : 0.0f;
        float cov = Cover(d - sunR, 1.5f);
        if (f > 0.5f && band >= 0.0f && band < cut) cov = 0.0f;
        // Constant 0.45 over the disc, then fading with distance outside it. A gap has no cover
        // but keeps this glow, so the sky seen through it is tinted.
        const float glow = 0.45f * std::exp(-std::max(0.0f, d - sunR) / 60.0f);
        Color g = Hex(0xff6a5a);
        Color out = WithAlpha(g, glow * (1.0f - cov));
        if (cov > 0.0f) {
            out = Mix(WithAlpha(g, glow), WithAlpha(c, 1.0f), cov);
        }
        return out;
    });
    // Two ranges of hills on the horizon.
    for (int layer = 0; layer < 2; ++layer) {
        // The far range comes first in a lighter purple, the near one over it, darker and lower.
        const Color col = layer == 0 ? Hex(0x4a1f5e) : Hex(0x1d0c2c);
        img.Paint(0, horizon - 160, w, horizon + 1, [&](float x, float y) {
            const float a = x / w;
            // Rows grow downward, so taking away raises the crest. Each range reads its own line
            // through the noise, and the max keeps low stretches flat. For the far range, noise of
            // 0.15 gives 40 + 80 * 0.5 = 80 pixels above the horizon.
            float top = layer == 0
                            ? horizon - 40 - 80 * std::max(0.0f, n.Fbm(a * 4.0f, 0.3f, 1.0f, 5) + 0.35f)
                            : horizon - 12 - 50 * std::max(0.0f, n.Fbm(a * 6.0f + 3.0f, 0.8f, 2.0f, 4) + 0.2f);
            // Leave a valley where the road meets the horizon.
            const float valley = std::exp(-std::pow((x - vx) / 110.0f, 2.0f));
            // Pulls the crest towards the horizon by up to 85 percent: an 80 pixel hill keeps 12
            // pixels at the vanishing point, and more than half its height 110 pixels to the side.
            top = top + (horizon - top) * valley * 0.85f;
            return WithAlpha(col, Cover(top - y, 1.2f));
        });
    }
    // Ground grid.
    img.Paint(0, horizon, w, h, [&](float x, float y) {
        const float depth = (y - horizon);
        // Perspective: distance is the inverse of the rows below the horizon, 300 at 10 rows and
        // 30 at 100. The max avoids dividing by zero on the horizon itself.
        const float z = 3000.0f / std::max(1.0f, depth);  // distance along the ground
        const float gx = (x - vx) * z / 600.0f;
        // Distance to the nearest whole number, so a line lies at each integer of gx. At 100 rows
        // down they are 20 pixels apart, at 300 rows 60.
        const float lineX = std::fabs(gx - std::floor(gx + 0.5f));
        const float lineZ = std::fabs(z / 6.0f - std::floor(z / 6.0f + 0.5f));
        const float px = z / 600.0f;  // ground units per pixel across
        // Each distance is divided by what about one pixel covers there, so lines keep a steady
        // width on screen. For the cross lines that is the slope of z, z * z / 3000 per row: at z
        // = 30 it is 0.3 units, or 0.05 of the 6 unit spacing.
        const float a = std::max(Clamp01(1.0f - lineX / (px * 1.2f)),
                                 Clamp01(1.0f - lineZ / (z * z / 3000.0f / 6.0f * 1.2f)));
        // Hides the grid near the horizon, where its lines crowd closer than the pixels can show.
        const float fade = SmoothStep(0.0f, 120.0f, depth);
        return Rgb(0.95f, 0.3f, 0.75f, a * 0.55f * fade);
    });
    // Road in perspective: asphalt, kerbs, edge lines, centre dashes.
    const float roadHalf = 440.0f;  // half width at the bottom of the picture
    auto roadX = [&](float y, float u) {  // u = -1 left edge, 1 right edge
        const float k = (y - horizon) / (h - horizon);
        return vx + u * roadHalf * k;
    };
    img.Paint(0, horizon, w, h, [&](float x, float y) {
        const float k = (y - horizon) / (h - horizon);
        // On the horizon the road has no width, and the divisions by k below would fail.
        if (k <= 0.0f) return Color{};
        // Position across the road in half widths, so the edges are at -1 and 1 in each row. pxU
        // is one pixel in that measure, and dividing by it turns widths back into pixels for soft
        // edges.
        const float u = (x - vx) / (roadHalf * k);
        const float pxU = 1.0f / (roadHalf * k);
        const float z = 1.0f / k;  // distance
        const float au = std::fabs(u);
        // The kerb reaches from 1 to 1.08, so the cover ends there and not at the asphalt's edge.
        const float cov = Cover((au - 1.08f) / pxU, 1.0f);
        if (cov <= 0.0f) return Color{};
        Color c = Mix(Hex(0x2c2a36), Hex(0x15141c), 1.0f - k);
        if (au > 1.0f) {
            // Stripes of equal length in distance, which crowd together towards the horizon. At
            // the bottom z is 1 and floor(2.5) = 2 gives red; at k = 0.8 z is 1.25 and
            // floor(3.125) = 3 gives white.
            const bool red = static_cast<int>(std::floor(z * 2.5f)) % 2 == 0;
            c = red ? Hex(0xe0203a) : Hex(0xf2f2f2);
        } else {
            const float edge = Clamp01(1.0f - std::fabs(au - 0.93f) / 0.025f / 1.0f) *
                               Clamp01(0.025f / pxU);
            // Dashes follow distance in the same way: off at the bottom, where floor(1.6) is 1,
            // then on from z = 1.25 to 1.875, which is k from 0.8 down to 0.53.
            const float dash = (static_cast<int>(std::floor(z * 1.6f)) % 2 == 0) ? 1.0f : 0.0f;
            const float centre = Clamp01((0.018f - au) / pxU + 0.5f) * dash;
            // The max lets the edge line at 0.93 and the centre dash share one blend, as they
            // never overlap.
            c = Mix(c, Hex(0xf5f5f0), std::max(Cover((std::fabs(au - 0.93f) - 0.02f) / pxU), centre));
            (void)edge;
        }
        // Fade into the dusk near the horizon.
        c = Mix(Hex(0x5a2050), c, SmoothStep(0.0f, 0.25f, k));
        return WithAlpha(c, cov);
    });
    (void)roadX;
    // Speed lines streaming out of the vanishing point.
    for (int i = 0; i < 46; ++i) {
        // A spread of 1.45 radians either side of level, with odd lines turned to the left half,
        // so none runs straight up or down. The second hash argument differs for angle, start,
        // length and width, which keeps them independent.
        const float ang = (Hash01(i, 1) * 2.0f - 1.0f) * 1.45f + (i % 2 ? kPi : 0.0f);
        const float r0 = 160.0f + 300.0f * Hash01(i, 2);
        const float len = 120.0f + 260.0f * Hash01(i, 3);
        const float ax = vx + std::cos(ang) * r0, ay = horizon - 60 + std::sin(ang) * r0 * 0.6f;
        const float bx = vx + std::cos(ang) * (r0 + len), by = horizon - 60 + std::sin(ang) * (r0 + len) * 0.6f;
        const float width = 1.0f + 2.5f * Hash01(i, 4);
        FillShape(img, std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by),
                  [=](float x, float y) {
                      return SdSegment(x, y, ax, ay, bx, by) - width * 0.5f;
                  },
                  [=](float x, float y) {
                      // Position along the line, reaching 1 before its end. A level line is dark
                      // at its start, brightest at 35 percent of its length and gone again at 70.
                      const float t = Clamp01(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) /
                                              (len * len * 0.7f));
                      return Rgb(1.0f, 0.9f, 0.95f, 0.5f * std::sin(t * kPi));
                  });
    }
    // The car from behind, on the road.
    {
        // The car is placed by its centre column and its ground row; heights are subtracted from
        // base. Its parts are drawn from the ground up and from back to front.
        const float cx = vx, base = 690.0f, s = 1.0f;
        const Color body = Hex(0x14101c), edge = Hex(0xff4a7a);
        // Shadow.
        FillShape(img, cx - 260, base - 30, cx + 260, base + 30,
                  [=](float x, float y) { return SdEllipse(x, y, cx, base + 6, 230 * s, 18 * s); },
                  Rgb(0, 0, 0, 0.6f), 12.0f);
        // Tyres.
        for (float side : {-1.0f, 1.0f}) {
            // The tyres come before the shell, which ends 30 pixels above base and covers their
            // upper part.
            FillShape(img, cx + side * 190 - 40, base - 80, cx + side * 190 + 40, base + 5,
                      [=](float x, float y) {
                          return SdRoundBox(x, y, cx + side * 178, base - 35, 32, 38, 10);
                      },
                      Hex(0x050407));
        }
        // The outline in order around the car, mirrored about cx. It is filled twice, first grown
        // by 3 pixels in pink and then in the dark body colour, which leaves a thin bright rim.
        const std::vector<Vec2> shell = {
            {cx - 215, base - 30}, {cx + 215, base - 30}, {cx + 222, base - 95}, {cx + 190, base - 128},
            {cx + 120, base - 140}, {cx + 85, base - 205}, {cx - 85, base - 205}, {cx - 120, base - 140},
            {cx - 190, base - 128}, {cx - 222, base - 95}};
        FillShape(img, cx - 240, base - 230, cx + 240, base,
                  [&](float x, float y) { return SdPolygon(x, y, shell) - 3.0f; }, edge);
        FillShape(img, cx - 240, base - 230, cx + 240, base,
                  [&](float x, float y) { return SdPolygon(x, y, shell); },
                  [=](float, float y) {
                      Color c = Mix(Hex(0x3a2a4e), body, Clamp01((y - (base - 205)) / 120.0f));
                      return c;
                  });
        const std::vector<Vec2> window = {{cx - 108, base - 140}, {cx + 108, base - 140},
                                          {cx + 78, base - 195}, {cx - 78, base - 195}};
        FillShape(img, cx - 120, base - 200, cx + 120, base - 135,
                  [&](float x, float y) { return SdPolygon(x, y, window); },
                  [=](float, float y) {
                      // The gradient's 55 pixels are the height of the window, from 195 to 140
                      // above base. Keep them in step with the polygon.
                      return Mix(Hex(0xff8a6a), Hex(0x2a1440), Clamp01((y - (base - 195)) / 55.0f));
                  });
        // Wing.
        FillShape(img, cx - 240, base - 160, cx + 240, base - 120,
                  [=](float x, float y) { return SdRoundBox(x, y, cx, base - 142, 210, 7, 3); },
                  Hex(0x0c0a12));
        // Tail-light bar with its glow.
        FillShape(img, cx - 260, base - 140, cx + 260, base - 40,
                  [=](float x, float y) { return SdRoundBox(x, y, cx, base - 92, 190, 10, 6) - 18.0f; },
                  Rgb(1.0f, 0.1f, 0.25f, 0.35f), 22.0f);
        for (float side : {-1.0f, 1.0f}) {
            FillShape(img, cx + side * 150 - 60, base - 110, cx + side * 150 + 60, base - 75,
                      [=](float x, float y) { return SdRoundBox(x, y, cx + side * 150, base - 92, 50, 9, 5); },
                      [=](float x, float) {
                          // Distance from the lamp's own centre sets the colour, pale in the
                          // middle and full red at its ends 50 pixels away.
                          return Mix(Hex(0xffe0e8), Hex(0xff1f4a), Clamp01(std::fabs(x - (cx + side * 150)) / 50.0f));
                      });
        }
        // A thin strip between the two lamps. It ends 95 pixels from the centre, just short of
        // where the lamps begin at 100.
        FillShape(img, cx - 100, base - 100, cx + 100, base - 84,
                  [=](float x, float y) { return SdRoundBox(x, y, cx, base - 92, 95, 3, 2); },
                  Hex(0xff3a5f));
        // Exhaust glow.
        for (float side : {-1.0f, 1.0f}) {
            // A wider translucent disc goes under the solid one, so the exhaust seems to light the
            // air around it.
            FillShape(img, cx + side * 55 - 30, base - 75, cx + side * 55 + 30, base - 25,
                      [=](float x, float y) { return SdCircle(x, y, cx + side * 55, base - 48, 11) - 10.0f; },
                      Rgb(1.0f, 0.6f, 0.2f, 0.45f), 14.0f);
            FillShape(img, cx + side * 55 - 30, base - 75, cx + side * 55 + 30, base - 25,
                      [=](float x, float y) { return SdCircle(x, y, cx + side * 55, base - 48, 11); },
                      Hex(0xffd08a));
        }
    }
    // Name, strapline, prompt and controls.
    ChromeText(img, fonts.sans, "ZORVANE", Fit(fonts.sans, "ZORVANE", 230.0f, 860.0f, 1.05f, 4.0f, 0.22f), vx, 175.0f, 1.05f, 4.0f, 0.22f);
    FancyText(img, fonts.sans, "TIME  TRIAL", 42.0f, vx, 305.0f, Hex(0xffffff), Hex(0xffc2e0),
              Hex(0x1a0826), 5.0f, 1.0f, 16.0f, 0.22f, 4.0f, 10.0f, Rgb(1.0f, 0.3f, 0.6f, 0.5f));
    Panel(img, vx - 175, 352, vx + 175, 408, 28.0f, Hex(0xffe25a), Hex(0xff9a1a), Hex(0x1a0826), 5.0f);
    // An outline of radius 0 and alpha 0 leaves just the dark fill, which stands out on the yellow
    // button by itself.
    FancyText(img, fonts.sans, "PRESS SELECT", 34.0f, vx, 380.0f, Hex(0x2a0c2e), Hex(0x1a0620),
              Rgb(1, 1, 1, 0.0f), 0.0f, 1.0f, 4.0f);
    Panel(img, 40, 708, w - 40, 758, 22.0f, Rgb(0.03f, 0.02f, 0.08f, 0.78f),
          Rgb(0.03f, 0.02f, 0.08f, 0.78f), Rgb(1.0f, 0.4f, 0.7f, 0.8f), 2.5f);
    // Both calls need the same string, scale and tracking for the fit to hold. The limit of 900
    // leaves 22 pixels to either side within the panel, which is 944 wide.
    FancyText(img, fonts.sans, u8"\u2191 THROTTLE     \u2193 BRAKE     \u2190 \u2192 STEER     ENTER / SPACE  SELECT",
              Fit(fonts.sans, u8"\u2191 THROTTLE     \u2193 BRAKE     \u2190 \u2192 STEER     ENTER / SPACE  SELECT", 25.0f, 900.0f, 1.0f, 1.5f), vx, 733.0f, Hex(0xffffff), Hex(0xe6dcff), Hex(0x05020c), 2.0f, 1.0f, 1.5f);
    // 512 x 256 RGB: enough for the 320 x 240 screen, and a decode the module heap can afford.
    return Downsample(img, 512, 256);
}

namespace {

// The icon at 16 and 24 pixels, where the full picture blurs into a smudge: a plain
// rounded square of dusk sky over a dark road, and a bold yellow Z with a dark rim, its
// bars on whole pixels. Drawn at 32 times the size and filtered down.
Image MakeSmallIcon(int size) {
    // For a size of 16 this is 32, one icon pixel; for 24 it is 48, one and a half. Corners scale
    // with it, while the Z below is measured in whole icon pixels.
    const float k = 32.0f * static_cast<float>(size) / 16.0f;  // canvas units per 1/16 of the icon
    const int w = size * 32;
    const float px = static_cast<float>(w) / static_cast<float>(size);  // one icon pixel
    Image img(w, w);
    const float half = w / 2.0f;
    auto square = [=](float x, float y) {
        return SdRoundBox(x, y, half, half, half - 0.25f * px, half - 0.25f * px, 3.0f * k);
    };
    FillShape(img, 0, 0, w, w, square, [=](float, float y) {
        const float f = y / w;
        Color c = Mix(Hex(0x0c0c30), Hex(0x6a2470), SmoothStep(0.1f, 0.62f, f));
        // Replaces the sky outright at 62 percent of the height: the row turns orange there and
        // darkens to the road colour by 72 percent.
        if (f > 0.62f) c = Mix(Hex(0xff8a3a), Hex(0x1c1424), SmoothStep(0.62f, 0.72f, f));
        return c;
    }, px * 0.5f);
    // The Z with its bars and rim on whole pixels: 3 px in (4 at 24), bars 2 px tall (3),
    // the diagonal about a fifth of the icon across, a rim of one pixel.
    const float m = (size >= 24 ? 4.0f : 3.0f) * px, bar = size / 8.0f * px;
    const float lo = m, hi = w - m, stroke = 0.22f * w;
    // Ten corners clockwise from the top left. The second row holds the foot of the diagonal on
    // the left, the third its top on the left side; stroke is its width measured along a row.
    const std::vector<Vec2> z = {
        {lo, lo}, {hi, lo}, {hi, lo + bar}, {lo + stroke, hi - bar}, {hi, hi - bar},
        {hi, hi}, {lo, hi}, {lo, hi - bar}, {hi - stroke, lo + bar}, {lo, lo + bar}};
    // Growing the shape by px, one icon pixel, gives the rim. The margins of 3 or 4 pixels leave
    // room for it.
    FillShape(img, 0, 0, w, w, [&](float x, float y) { return SdPolygon(x, y, z) - px; },
              Hex(0x120a1c), px * 0.5f);
    FillShape(img, 0, 0, w, w, [&](float x, float y) { return SdPolygon(x, y, z); },
              [=](float, float y) { return Mix(Hex(0xfff6b0), Hex(0xffc21a), y / w); }, px * 0.5f);
    return Downsample(img, size, size);
}

}  // namespace

Image MakeIcon(const Fonts& fonts, int size) {
    // Small sizes take the simpler drawing; from 25 up the full scene below is used.
    if (size <= 24) return MakeSmallIcon(size);
    // The title screen in a rounded square: dusk sky, the banded sun on the horizon, the
    // road and grid running to it, and the chrome Z of the name in front. Drawn at 512 and
    // filtered down, so each size is the same picture.
    const int w = 512;
    // The canvas is square, so vx is its middle both ways, and the cut at the end uses it for the
    // row as well.
    const float horizon = 318.0f, vx = 256.0f, corner = 92.0f;
    Image img(w, w);
    img.PaintAll([&](float, float y) {
        Color c;
        if (y < horizon) {
            const float f = y / horizon;
            c = Mix(Hex(0x070a24), Hex(0x2b1650), SmoothStep(0.0f, 0.5f, f));
            c = Mix(c, Hex(0xb8345e), SmoothStep(0.45f, 0.85f, f));
            c = Mix(c, Hex(0xffa04a), SmoothStep(0.85f, 1.0f, f));
        } else {
            c = Mix(Hex(0x2a1030), Hex(0x07050e), std::pow((y - horizon) / (w - horizon), 0.5f));
        }
        c.a = 1.0f;
        return c;
    });
    const float sunR = 150.0f, sunY = horizon - 20.0f;
    img.Paint(vx - sunR - 60, sunY - sunR - 60, vx + sunR + 60, horizon, [&](float x, float y) {
        const float d = std::hypot(x - vx, y - sunY);
        const float f = Clamp01((y - (sunY - sunR)) / (2 * sunR));
        const Color c = Mix(Hex(0xfff27a), Hex(0xff3d7a), SmoothStep(0.1f, 0.9f, f));
        // Adding 200 keeps the argument positive over the whole disc, where y - sunY goes down to
        // -150. The gaps start above the centre here, and fmod of a negative number would be
        // negative and count as a gap.
        const float band = std::fmod(y - sunY + 200.0f, 30.0f);
        // Height of the gap in each 30 pixel band, zero until 35 percent of the way down. At the
        // centre, f = 0.5, it is 4.5 pixels.
        const float cut = f > 0.35f ? (f - 0.35f) * 30.0f : 0.0f;
        float cov = Cover(d - sunR, 1.5f);
        if (band < cut) cov = 0.0f;
        const float glow = 0.5f * std::exp(-std::max(0.0f, d - sunR) / 40.0f);
        const Color g = Hex(0xff6a5a);
        return cov > 0.0f ? Mix(WithAlpha(g, glow), WithAlpha(c, 1.0f), cov)
                          : WithAlpha(g, glow * (1.0f - cov));
    });
    // The road to the vanishing point, kerbs red and white, then the ground grid beside it.
    img.Paint(0, horizon, w, w, [&](float x, float y) {
        const float k = (y - horizon) / (w - horizon);
        // Distance from the middle in half widths of the road, 230 pixels at the bottom. The small
        // addend avoids a division by zero on the horizon.
        const float u = std::fabs(x - vx) / (230.0f * k + 0.001f);
        const float z = 1.0f / std::max(k, 0.001f);
        // Past the kerb's outer edge lies the grid, which is translucent over the ground; inside
        // it the road is painted opaque.
        if (u > 1.12f) {
            const float gx = (x - vx) * z / 90.0f;
            const float line = std::fabs(gx - std::floor(gx + 0.5f));
            const float lineZ = std::fabs(z * 0.8f - std::floor(z * 0.8f + 0.5f));
            // One spacing covers 90 / z pixels in a row, so the product is the distance to the
            // line in pixels, and the line fades out 3 pixels to each side of it.
            const float a = std::max(Clamp01(1.0f - line * 90.0f / z / 3.0f),
                                     Clamp01(1.0f - lineZ / (z * z * 0.02f)));
            return Rgb(0.95f, 0.3f, 0.75f, a * 0.7f * SmoothStep(0.0f, 0.2f, k));
        }
        Color c = Mix(Hex(0x3a3646), Hex(0x15141c), 1.0f - k);
        if (u > 1.0f) {
            c = static_cast<int>(std::floor(z * 2.0f)) % 2 == 0 ? Hex(0xe0203a) : Hex(0xf2f2f2);
        } else if (u < 0.05f && static_cast<int>(std::floor(z * 1.3f)) % 2 == 0) {
            c = Hex(0xf5f5f0);
        }
        return WithAlpha(Mix(Hex(0x5a2050), c, SmoothStep(0.0f, 0.3f, k)), 1.0f);
    });
    ChromeText(img, fonts.sans, "Z", Fit(fonts.sans, "Z", 400.0f, 300.0f, 1.05f, 0.0f, 0.22f), vx,
               232.0f, 1.05f, 0.0f, 0.22f);
    // Cut to the rounded square, with a thin light rim so it stands out on dark panels.
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixel centres lie half a pixel in from their indexes. The shape stops 4 pixels short
            // of the canvas, which leaves room for its soft edge.
            const float d = SdRoundBox(x + 0.5f, y + 0.5f, vx, vx, vx - 4.0f, vx - 4.0f, corner);
            Color& c = img.At(x, y);
            // The distance is negative inside. The rim builds up from 8 to 5 pixels inside the
            // edge and stays at half strength out to it.
            c = Mix(c, Hex(0xff9ad0), 0.5f * SmoothStep(-8.0f, -5.0f, d));
            // Scales the alpha to zero outside the shape. This has to follow the drawing, since
            // the sky is opaque into the corners and the glow of the Z is drawn over it.
            c.a *= Cover(d, 1.5f);
        }
    }
    return Downsample(img, size, size);
}

}  // namespace zvimg
