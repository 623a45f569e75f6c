// SPDX-License-Identifier: MIT
// The skybox: one colour function of the view direction (world +z up), sampled on each
// cube face exactly where the game's face corners and texture coordinates put it. Edge
// texels sit ON the cube's edges (texel i at s = i / (size - 1)), so the two faces that
// meet at an edge carry the same colours there and clamp-to-edge sampling shows no seam.
// The sun stands low toward +x, where the race's light comes from (a warm late afternoon);
// a theme (tools/images/Theme.h) moves it and recolours the sky, clouds and land.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tools/images/Images.h"
#include "tools/images/Noise.h"
#include "tools/images/Theme.h"

namespace zvimg {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

struct Vec3 {
    float x, y, z;
};

Vec3 Normalised(Vec3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3{v.x / l, v.y / l, v.z / l};
}

float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Corner signs of each face in the order the game gives its texture coordinates
// (0,0), (1,0), (1,1), (0,1).
struct FaceCorners {
    Vec3 c0, c1, c2, c3;
};

FaceCorners Corners(SkyFace face) {
    switch (face) {
        case SkyFace::kPosY: return {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}};
        case SkyFace::kNegY: return {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}};
        case SkyFace::kPosZ: return {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
        case SkyFace::kNegZ: return {{1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}};
        case SkyFace::kPosX: return {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}};
        case SkyFace::kNegX: return {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}};
    }
    return {};
}

Vec3 FacePoint(const FaceCorners& f, float s, float t) {
    return Vec3{f.c0.x + s * (f.c1.x - f.c0.x) + t * (f.c3.x - f.c0.x),
                f.c0.y + s * (f.c1.y - f.c0.y) + t * (f.c3.y - f.c0.y),
                f.c0.z + s * (f.c1.z - f.c0.z) + t * (f.c3.z - f.c0.z)};
}

class SkyModel {
public:
    explicit SkyModel(const SkyTheme& theme)
        : t_(theme), clouds_(7 + theme.seed), hills_(11 + theme.seed), ground_(23 + theme.seed) {
        const float az = t_.sunAzimuthDeg * kDeg, el = t_.sunElevationDeg * kDeg;
        sun_ = Normalised(Vec3{std::cos(az) * std::cos(el), std::sin(az) * std::cos(el),
                               std::sin(el)});
        // Silhouettes depend on azimuth only: tabulate them once, periodic by construction
        // (the noise is read on a circle).
        far_.resize(kTable + 1);
        near_.resize(kTable + 1);
        for (int i = 0; i <= kTable; ++i) {
            const float az = 2.0f * kPi * static_cast<float>(i) / kTable;
            const float cx = std::cos(az), cy = std::sin(az);
            float ridge = 0.0f, amp = 1.0f, norm = 0.0f, freq = 2.2f;
            for (int o = 0; o < 6; ++o) {
                const float n = hills_.At(cx * freq + 5.3f, cy * freq + 1.1f, 0.37f * o);
                ridge += amp * (1.0f - std::fabs(n) * 1.6f);
                norm += amp;
                amp *= 0.5f;
                freq *= 2.1f;
            }
            ridge /= norm;
            // Mountains rise more toward the sun side and behind the start, lower elsewhere.
            const float massif = 0.55f + 0.45f * hills_.Fbm(cx * 0.9f, cy * 0.9f, 4.2f, 2);
            far_[i] = massif * std::max(0.0f, ridge);
            const float rolling = hills_.Fbm(cx * 3.0f + 9.0f, cy * 3.0f, 8.8f, 5, 0.55f);
            const float trees = 0.12f * hills_.At(cx * 60.0f, cy * 60.0f, 2.5f) +
                                0.06f * hills_.At(cx * 140.0f, cy * 140.0f, 6.5f);
            near_[i] = (0.5f + 0.5f * rolling) + trees;
        }
        // Stretch both silhouettes to their ranges of elevation: peaks up to 12 degrees,
        // passes down to about 1.5; wooded hills from 0.8 to 3.5 degrees.
        Normalise(far_, t_.farLowDeg * kDeg, t_.farHighDeg * kDeg, 1.6f);
        Normalise(near_, t_.nearLowDeg * kDeg, t_.nearHighDeg * kDeg, 1.0f);
    }

    Color At(Vec3 d) const {
        d = Normalised(d);
        const float elev = std::asin(std::max(-1.0f, std::min(1.0f, d.z)));
        float az = std::atan2(d.y, d.x);
        if (az < 0.0f) {
            az += 2.0f * kPi;
        }
        const float sunCos = Dot(d, sun_);
        const float sunAngle = std::acos(std::max(-1.0f, std::min(1.0f, sunCos)));
        // Warmth toward the sun's side of the horizon.
        const float sunSide = 0.5f + 0.5f * Dot(Normalised(Vec3{d.x, d.y, 0.0001f}),
                                                Normalised(Vec3{sun_.x, sun_.y, 0.0f}));

        Color c = SkyGradient(elev, sunSide);
        if (d.z > 0.0f) {
            if (t_.stars > 0.0f) c = AddStars(c, d, elev);
            c = AddClouds(c, d, elev, sunSide);
        }
        c = AddSun(c, sunAngle, elev);
        c = AddTerrain(c, elev, az, sunSide, d);
        return c;
    }

private:
    static constexpr int kTable = 16384;

    static void Normalise(std::vector<float>& table, float lo, float hi, float power) {
        const float mn = *std::min_element(table.begin(), table.end());
        const float mx = *std::max_element(table.begin(), table.end());
        for (float& v : table) {
            v = lo + (hi - lo) * std::pow((v - mn) / (mx - mn), power);
        }
    }

    float Sample(const std::vector<float>& table, float az) const {
        // Wrap round the circle: the silhouettes run on without a seam at azimuth 0.
        float turn = az / (2.0f * kPi);
        turn -= std::floor(turn);
        const float f = turn * kTable;
        const int i = std::max(0, std::min(kTable - 1, static_cast<int>(f)));
        const float t = f - static_cast<float>(i);
        return table[i] + (table[i + 1] - table[i]) * t;
    }

    Color SkyGradient(float elev, float sunSide) const {
        const Color zenith = Hex(t_.zenith);
        const Color high = Hex(t_.high);
        const Color horizonCool = Hex(t_.horizonCool);
        const Color horizonWarm = Hex(t_.horizonWarm);
        const Color horizon = Mix(horizonCool, horizonWarm, std::pow(sunSide, 3.0f));
        const float e = std::max(0.0f, elev) / (0.5f * kPi);
        Color c = Mix(horizon, high, SmoothStep(0.0f, 0.35f, std::pow(e, 0.7f)));
        c = Mix(c, zenith, SmoothStep(0.3f, 1.0f, e));
        return c;
    }

    Color AddClouds(Color c, Vec3 d, float elev, float sunSide) const {
        // Project onto a cloud layer; the small bias keeps the horizon finite.
        const float k = 1.0f / (d.z + 0.08f);
        const float px = d.x * k * 1.3f, py = d.y * k * 1.3f;
        const float base = clouds_.Fbm(px, py, 0.5f, 6, 0.52f);
        const float cover = SmoothStep(t_.cloudFrom, t_.cloudTo, base + 0.1f * clouds_.At(px * 0.3f, py * 0.3f, 3.0f));
        if (cover <= 0.0f) {
            return c;
        }
        // Density a little toward the sun: where it is thinner the cloud's edge is lit.
        const float sx = sun_.x * 0.12f, sy = sun_.y * 0.12f;
        const float toward = clouds_.Fbm(px + sx, py + sy, 0.5f, 6, 0.52f);
        const float lit = Clamp01((base - toward) * 6.0f + 0.5f);
        const Color shadow = Mix(Hex(t_.cloudShadowCool), Hex(t_.cloudShadowWarm), sunSide);
        const Color light = Mix(Hex(t_.cloudLightCool), Hex(t_.cloudLightWarm), std::pow(sunSide, 2.0f));
        Color cloud = Mix(shadow, light, lit);
        // Far clouds melt into the haze of the horizon.
        const float fade = SmoothStep(0.0f, 0.25f, elev);
        cloud = Mix(c, cloud, 0.25f + 0.75f * fade);
        return Mix(c, cloud, cover * (0.35f + 0.6f * fade));
    }

    Color AddSun(Color c, float angle, float elev) const {
        const float deg = angle / kDeg;
        const float glow = (0.55f * std::exp(-deg / 9.0f) + 0.35f * std::exp(-deg / 2.2f)) * t_.glow;
        Color warm = Hex(t_.glowColour);
        c.r = std::min(1.0f, c.r + warm.r * glow);
        c.g = std::min(1.0f, c.g + warm.g * glow * 0.9f);
        c.b = std::min(1.0f, c.b + warm.b * glow * 0.6f);
        const float disc = 1.0f - SmoothStep(t_.discFromDeg, t_.discToDeg, deg);
        if (disc > 0.0f && elev > -0.01f) {
            c = Mix(c, Hex(t_.discColour), disc);
        }
        return c;
    }

    Color AddTerrain(Color c, float elev, float az, float sunSide, Vec3 d) const {
        const float soft = 0.09f * kDeg;
        const float haze = Clamp01(0.0f);
        (void)haze;
        const Color horizonHaze = Mix(Hex(t_.hazeCool), Hex(t_.hazeWarm), std::pow(sunSide, 3.0f));
        // Far mountains: blue with distance, snow on the high peaks.
        const float hFar = Sample(far_, az);
        const float farCover = 1.0f - SmoothStep(hFar - soft, hFar + soft, elev);
        if (farCover > 0.0f) {
            Color rock = Mix(Hex(t_.rockCool), Hex(t_.rockWarm), sunSide);
            const float grain = hills_.Fbm(az / kDeg * 0.3f, elev / kDeg * 0.3f, 3.3f, 3);
            // Snow on the high peaks only, in streaks down the gullies.
            // The snow line follows the range's smoothed height, not every jag of the ridge.
            float hSmooth = 0.0f;
            for (int k = -4; k <= 4; ++k) hSmooth += Sample(far_, az + 0.012f * k);
            hSmooth /= 9.0f;
            const float snow = SmoothStep(hSmooth - 2.4f * kDeg, hSmooth - 1.2f * kDeg,
                                          elev + grain * 1.2f * kDeg) *
                               SmoothStep(t_.snowFromDeg * kDeg, t_.snowFullDeg * kDeg, hSmooth);
            rock = Mix(rock, Mix(Hex(t_.snowCool), Hex(t_.snowWarm), sunSide), snow * 0.85f);
            // Haze thickens toward the mountains' feet.
            const float mist = 1.0f - SmoothStep(0.0f, 3.5f * kDeg, elev);
            rock = Mix(rock, horizonHaze, 0.25f + 0.5f * mist);
            c = Mix(c, rock, farCover);
        }
        // Near hills: wooded, darker, with a tree-line edge.
        const float hNear = Sample(near_, az);
        const float nearCover = 1.0f - SmoothStep(hNear - soft, hNear + soft, elev);
        if (nearCover > 0.0f) {
            const float shade = 0.5f + 0.5f * hills_.At(az * 40.0f, elev / kDeg * 0.8f, 5.0f);
            Color wood = Mix(Hex(t_.woodDark), Hex(t_.woodLight), shade);
            wood = Mix(wood, Hex(t_.woodSun), 0.25f * std::pow(sunSide, 2.0f));
            const float mist = 1.0f - SmoothStep(-0.5f * kDeg, 2.0f * kDeg, elev);
            wood = Mix(wood, horizonHaze, 0.28f + 0.3f * mist);
            c = Mix(c, wood, nearCover);
        }
        // Ground below the horizon: fields seen from a driver's height, hazier with distance.
        if (elev < 0.0f) {
            const float height = 2.5f;
            const float k = height / std::max(1e-4f, -d.z);
            const float gx = d.x * k, gy = d.y * k;
            const float dist = std::sqrt(gx * gx + gy * gy);
            const float fx = gx / 70.0f, fy = gy / 70.0f;
            const float big = ground_.Fbm(fx * 0.2f, fy * 0.2f, 1.0f, 3);
            const float mid = ground_.Fbm(fx * 1.3f, fy * 1.3f, 2.0f, 3);
            const float detail = ground_.Fbm(gx / 8.0f, gy / 8.0f, 3.0f, 4);
            Color grass = Mix(Hex(t_.groundA), Hex(t_.groundB), Clamp01(0.5f + big * 1.6f));
            grass = Mix(grass, Hex(t_.groundDark), Clamp01(mid * 2.2f));
            grass = Scale(grass, 0.9f + 0.2f * detail);
            const float fog = 1.0f - std::exp(-dist / t_.groundFog);
            Color g = Mix(grass, horizonHaze, 0.15f + 0.85f * fog);
            const float blend = 1.0f - SmoothStep(-soft * 2.0f, 0.0f, elev);
            c = Mix(c, g, blend);
        }
        return c;
    }

    // Stars on a grid of directions: a cell of about a third of a degree holds at most
    // one, kept off the cell's border so no star is cut in two.
    Color AddStars(Color c, Vec3 d, float elev) const {
        constexpr float kCells = 180.0f;
        const float gx = d.x * kCells, gy = d.y * kCells, gz = d.z * kCells;
        const int32_t ix = static_cast<int32_t>(std::floor(gx));
        const int32_t iy = static_cast<int32_t>(std::floor(gy));
        const int32_t iz = static_cast<int32_t>(std::floor(gz));
        if (Hash01(ix, iy, iz + 7919) >= t_.stars) return c;
        const float sx = ix + 0.3f + 0.4f * Hash01(ix, iy, iz + 1);
        const float sy = iy + 0.3f + 0.4f * Hash01(ix, iy, iz + 2);
        const float sz = iz + 0.3f + 0.4f * Hash01(ix, iy, iz + 3);
        const float r2 = (gx - sx) * (gx - sx) + (gy - sy) * (gy - sy) + (gz - sz) * (gz - sz);
        const float bright = (0.35f + 0.65f * Hash01(ix, iy, iz + 4)) * std::exp(-r2 / 0.03f) *
                             SmoothStep(0.0f, 8.0f * kDeg, elev);
        const Color tint = Mix(Hex(0xbcd0ff), Hex(0xfff1d8), Hash01(ix, iy, iz + 5));
        c.r = std::min(1.0f, c.r + tint.r * bright);
        c.g = std::min(1.0f, c.g + tint.g * bright);
        c.b = std::min(1.0f, c.b + tint.b * bright);
        return c;
    }

    SkyTheme t_;
    Noise clouds_;
    Noise hills_;
    Noise ground_;
    Vec3 sun_{};
    std::vector<float> far_;
    std::vector<float> near_;
};

const SkyModel& Model(const SkyTheme& theme) {
    // Six faces of one theme are drawn in a row: keep the last model's tables.
    static std::unique_ptr<SkyModel> model;
    static const SkyTheme* of = nullptr;
    if (!model || of != &theme) {
        model = std::make_unique<SkyModel>(theme);
        of = &theme;
    }
    return *model;
}

}  // namespace

Image MakeSkyFace(SkyFace face, int size, const SkyTheme& theme) {
    const FaceCorners corners = Corners(face);
    const SkyModel& sky = Model(theme);
    Image img(size, size);
    const float last = static_cast<float>(size - 1);
    // Each texel is the mean over its own square of directions: a ridge or tree line
    // point-sampled once a texel (a third of a degree at 256) steps from column to
    // column, and the game's magnification draws the steps as vertical streaks. The
    // square is centred on the texel's point, so edge texels still match across edges.
    constexpr int kSub = 3;
    for (int y = 0; y < size; ++y) {
        // Picture row 0 is the top, t = 1.
        const float t = 1.0f - static_cast<float>(y) / last;
        for (int x = 0; x < size; ++x) {
            const float s = static_cast<float>(x) / last;
            Color sum = Rgb(0, 0, 0, 0);
            for (int j = 0; j < kSub; ++j) {
                for (int i = 0; i < kSub; ++i) {
                    const float ds = ((i + 0.5f) / kSub - 0.5f) / last;
                    const float dt = ((j + 0.5f) / kSub - 0.5f) / last;
                    const Color c = sky.At(FacePoint(corners, s + ds, t + dt));
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    sum.a += c.a;
                }
            }
            const float k = 1.0f / (kSub * kSub);
            img.At(x, y) = Rgb(sum.r * k, sum.g * k, sum.b * k, sum.a * k);
        }
    }
    return img;
}

Image MakeSkyPreview(const Image faces[6], int width, int height) {
    const SkyFace order[6] = {SkyFace::kPosY, SkyFace::kPosX, SkyFace::kNegY,
                              SkyFace::kNegX, SkyFace::kNegZ, SkyFace::kPosZ};
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        const float elev = (0.5f - (static_cast<float>(y) + 0.5f) / height) * kPi;
        for (int x = 0; x < width; ++x) {
            const float az = (static_cast<float>(x) + 0.5f) / width * 2.0f * kPi;
            const Vec3 d{std::cos(elev) * std::cos(az), std::cos(elev) * std::sin(az),
                         std::sin(elev)};
            const float ax = std::fabs(d.x), ay = std::fabs(d.y), azz = std::fabs(d.z);
            SkyFace face;
            float m;
            if (ax >= ay && ax >= azz) {
                face = d.x > 0 ? SkyFace::kPosX : SkyFace::kNegX;
                m = ax;
            } else if (ay >= azz) {
                face = d.y > 0 ? SkyFace::kPosY : SkyFace::kNegY;
                m = ay;
            } else {
                face = d.z > 0 ? SkyFace::kPosZ : SkyFace::kNegZ;
                m = azz;
            }
            const Vec3 p{d.x / m, d.y / m, d.z / m};
            const FaceCorners f = Corners(face);
            const Vec3 e1{f.c1.x - f.c0.x, f.c1.y - f.c0.y, f.c1.z - f.c0.z};
            const Vec3 e3{f.c3.x - f.c0.x, f.c3.y - f.c0.y, f.c3.z - f.c0.z};
            const Vec3 r{p.x - f.c0.x, p.y - f.c0.y, p.z - f.c0.z};
            const float s = Clamp01(Dot(r, e1) / Dot(e1, e1));
            const float t = Clamp01(Dot(r, e3) / Dot(e3, e3));
            int index = 0;
            for (int i = 0; i < 6; ++i) {
                if (order[i] == face) index = i;
            }
            const Image& img = faces[index];
            // Bilinear, clamp to edge, the way GL samples with linear filtering; texel
            // centres as GL puts them (s * size - 0.5).
            const float fx = s * img.Width() - 0.5f;
            const float fy = (1.0f - t) * img.Height() - 0.5f;
            const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
            const float tx = fx - x0, ty = fy - y0;
            auto texel = [&img](int xx, int yy) {
                xx = std::max(0, std::min(img.Width() - 1, xx));
                yy = std::max(0, std::min(img.Height() - 1, yy));
                return img.At(xx, yy);
            };
            const Color top = Mix(texel(x0, y0), texel(x0 + 1, y0), tx);
            const Color bottom = Mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), tx);
            out.At(x, y) = Mix(top, bottom, ty);
        }
    }
    return out;
}

}  // namespace zvimg
