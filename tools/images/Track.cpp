// SPDX-License-Identifier: MIT
// Road and start line textures. The road image runs across the road in s: the left wall
// from its top (s = 0) down to the road edge (1/18), 16 m of road, the right wall from the
// road edge (17/18) up to its top (1); in t it repeats every 4 m of track, so everything
// along t (dashes, kerb blocks, grain) is periodic with one period per picture height.
// The road is drawn lit by a low, warm light, so the asphalt is painted light. A theme
// recolours asphalt, paint and walls, and may light the road's edges or drift snow or
// sand against the walls; the layout across and along stays the same.
#include <cmath>

#include "tools/images/Images.h"
#include "tools/images/Noise.h"

namespace zvimg {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kWidthM = 18.0f;  // across the texture: wall 1 + road 16 + wall 1
constexpr float kRepeatM = 4.0f;  // along the texture

// Noise read on a cylinder round the t axis: metric scale, periodic in t with kRepeatM.
float TiledNoise(const Noise& n, float xm, float ym, float scale, int octaves) {
    const float r = kRepeatM / (2.0f * kPi);
    const float a = ym / kRepeatM * 2.0f * kPi;
    // Octave frequencies must keep the period: integer multiples only.
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        const float f = scale * static_cast<float>(1 << o);
        sum += amp * n.At(xm * f + 13.0f * o, std::cos(a) * r * f, std::sin(a) * r * f);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

Color WallColour(float xm, float ym, float height, const Noise& n, const RoadTheme& theme) {
    // Concrete barrier with red and white blocks of 1 m, a light cap and grime at its foot.
    const int block = static_cast<int>(std::floor(ym / 1.0f)) & 1;
    Color paint = block ? Hex(theme.blockB) : Hex(theme.blockA);
    const float grime = TiledNoise(n, xm * 2.0f, ym, 3.0f, 3);
    paint = Scale(paint, 0.93f + 0.07f * grime);
    // Seams between blocks.
    const float pos = ym - std::floor(ym);
    const float seam = std::fmin(pos, 1.0f - pos);
    paint = Scale(paint, 0.65f + 0.35f * SmoothStep(0.0f, 0.03f, seam));
    // height: 1 at the top of the wall, 0 at the road.
    if (height > 0.88f) {
        Color cap = Hex(theme.cap);
        cap = Scale(cap, 0.95f + 0.05f * grime);
        paint = Mix(paint, cap, SmoothStep(0.88f, 0.9f, height));
    }
    paint = Scale(paint, 0.72f + 0.28f * SmoothStep(0.0f, 0.45f, height));
    if (theme.edgeLight != 0) {
        // A strip of lamps low on the wall, one every metre, and their glow on the wall.
        const float lamp = std::exp(-std::pow((pos - 0.5f) / 0.22f, 2.0f));
        const float strip = SmoothStep(0.12f, 0.16f, height) * (1.0f - SmoothStep(0.26f, 0.30f, height));
        const float glow = std::exp(-std::fabs(height - 0.21f) / 0.12f) * (0.35f + 0.65f * lamp);
        paint = Mix(paint, Hex(theme.edgeLight), Clamp01(0.85f * strip * (0.6f + 0.4f * lamp) + 0.35f * glow));
    }
    return paint;
}

}  // namespace

Image MakeRoad(const RoadTheme& theme) {
    const int w = 512, h = 256;
    const int ss = 3;
    Image big(w * ss, h * ss);
    const Noise grain(31);
    const Noise wear(47);
    for (int py = 0; py < big.Height(); ++py) {
        // t = 0 at the picture's bottom; the track runs toward t = 1.
        const float t = 1.0f - (static_cast<float>(py) + 0.5f) / big.Height();
        const float ym = t * kRepeatM;
        for (int px = 0; px < big.Width(); ++px) {
            const float s = (static_cast<float>(px) + 0.5f) / big.Width();
            const float xm = s * kWidthM;
            Color c;
            if (xm < 1.0f) {
                c = WallColour(xm, ym, 1.0f - xm, wear, theme);
            } else if (xm > 17.0f) {
                c = WallColour(xm, ym, xm - 17.0f, wear, theme);
            } else {
                const float r = xm - 1.0f;  // metres from the left road edge
                const float fine = TiledNoise(grain, xm, ym, 9.0f, 3);
                const float coarse = TiledNoise(wear, xm, ym, 0.6f, 3);
                Color asphalt = Mix(Hex(theme.asphaltA), Hex(theme.asphaltB), 0.5f + 0.5f * coarse);
                asphalt = Scale(asphalt, 0.95f + 0.06f * fine);
                // Rubbered-in racing lines, darker and smoother.
                const float lane1 = std::exp(-std::pow((r - 4.3f) / 1.1f, 2.0f));
                const float lane2 = std::exp(-std::pow((r - 11.7f) / 1.1f, 2.0f));
                asphalt = Scale(asphalt, 1.0f - theme.rubber * (lane1 + lane2) * (0.8f + 0.2f * coarse));
                // Darker gutter where the road meets the walls.
                const float edge = std::fmin(r, 16.0f - r);
                asphalt = Scale(asphalt, 0.78f + 0.22f * SmoothStep(0.0f, 0.45f, edge));
                Color paint = Hex(theme.paint);
                paint = Scale(paint, 0.94f + 0.06f * fine);
                float line = 0.0f;
                // Solid edge lines 0.25 m wide, 0.45 m from each wall.
                const float aa = kWidthM / big.Width();
                line = std::fmax(line, Clamp01((0.125f - std::fabs(r - 0.575f)) / aa + 0.5f));
                line = std::fmax(line, Clamp01((0.125f - std::fabs(r - 15.425f)) / aa + 0.5f));
                // Dashed centre line: 2 m dash, 2 m gap, centred in the repeat.
                const float dashAa = kRepeatM / big.Height();
                const float along = std::fmin(Clamp01((ym - 1.0f) / dashAa + 0.5f),
                                              Clamp01((3.0f - ym) / dashAa + 0.5f));
                if (theme.centreDashes) {
                    line = std::fmax(line, std::fmin(along,
                                                     Clamp01((0.09f - std::fabs(r - 8.0f)) / aa + 0.5f)));
                }
                // Worn paint: a few specks of asphalt show through.
                const float worn = Clamp01((fine - 0.35f) * 4.0f);
                c = Mix(asphalt, paint, line * (1.0f - 0.5f * worn));
                if (theme.edgeLight != 0) {
                    // The wall lamps' light pooled on the road's edges.
                    const float pool = std::exp(-edge / 0.9f);
                    c = Mix(c, Hex(theme.edgeLight), 0.55f * pool);
                }
                if (theme.drift != 0) {
                    // Drifts against the walls, ragged along the road.
                    const float reach = theme.driftWidth * (0.55f + 0.45f * (0.5f + 0.5f * coarse)) +
                                        0.25f * fine;
                    const float cover = 1.0f - SmoothStep(reach * 0.6f, reach, edge);
                    Color drift = Scale(Hex(theme.drift), 0.92f + 0.08f * fine);
                    c = Mix(c, drift, cover);
                }
            }
            c.a = 1.0f;
            big.At(px, py) = c;
        }
    }
    return Downsample(big, w, h);
}

Image MakeStartLine() {
    // s runs across the road (16 m), t along it (1 m): 32 x 2 squares of 0.5 m.
    const int w = 512, h = 32;
    const Noise n(5);
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int col = x / 16;
            const int row = y / 16;
            const bool white = ((col + row) & 1) == 0;
            Color c = white ? Hex(0xf6f6f2) : Hex(0x15161a);
            // Tyre-worn paint: slightly darker blotches on the white.
            const float wearNoise = n.Fbm(x * 0.05f, y * 0.05f, 0.3f, 3);
            c = white ? Scale(c, 0.93f + 0.07f * wearNoise) : Scale(c, 1.0f + 0.25f * wearNoise);
            img.At(x, y) = c;
        }
    }
    return img;
}

}  // namespace zvimg
