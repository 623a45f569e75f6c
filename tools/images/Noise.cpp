// SPDX-License-Identifier: MIT
// Gradient noise (improved Perlin) over a permutation made from an LCG seed.
#include "tools/images/Noise.h"

#include <cmath>

namespace zvimg {

namespace {

// Quintic ease from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join
// without creases.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Grad(int hash, float x, float y, float z) {
    const int h = hash & 15;
    // The low four bits pick a signed pair of axes: hash 0 gives x + y, hash 1 gives y - x.
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

}  // namespace

Noise::Noise(uint32_t seed) {
    uint8_t p[256];
    for (int i = 0; i < 256; ++i) {
        p[i] = static_cast<uint8_t>(i);
    }
    uint32_t s = seed * 2654435761u + 12345u;
    for (int i = 255; i > 0; --i) {
        s = s * 1664525u + 1013904223u;
        // Fisher-Yates shuffle; the shift skips the generator's low bits, which repeat with short
        // periods.
        const int j = static_cast<int>((s >> 8) % static_cast<uint32_t>(i + 1));
        const uint8_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
    for (int i = 0; i < 512; ++i) {
        // Stored twice, so sums up to 255 + 255 + 1 index it without wrapping.
        perm_[i] = p[i & 255];
    }
}

float Noise::At(float x, float y, float z) const {
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    // The mask also wraps negative cells, -1 to 255, so the pattern repeats every 256 units.
    const int X = static_cast<int>(fx) & 255, Y = static_cast<int>(fy) & 255,
              Z = static_cast<int>(fz) & 255;
    x -= fx;
    y -= fy;
    z -= fz;
    const float u = Fade(x), v = Fade(y), w = Fade(z);
    const int A = perm_[X] + Y, AA = perm_[A] + Z, AB = perm_[A + 1] + Z;
    const int B = perm_[X + 1] + Y, BA = perm_[B] + Z, BB = perm_[B + 1] + Z;
    auto lerp = [](float t, float a, float b) { return a + t * (b - a); };
    // Each corner's gradient is taken with the offset from that corner; at whole coordinates the
    // result is 0.
    return lerp(w,
                lerp(v, lerp(u, Grad(perm_[AA], x, y, z), Grad(perm_[BA], x - 1, y, z)),
                     lerp(u, Grad(perm_[AB], x, y - 1, z), Grad(perm_[BB], x - 1, y - 1, z))),
                lerp(v,
                     lerp(u, Grad(perm_[AA + 1], x, y, z - 1),
                          Grad(perm_[BA + 1], x - 1, y, z - 1)),
                     lerp(u, Grad(perm_[AB + 1], x, y - 1, z - 1),
                          Grad(perm_[BB + 1], x - 1, y - 1, z - 1))));
}

float Noise::Fbm(float x, float y, float z, int octaves, float gain) const {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * At(x, y, z);
        norm += amp;
        amp *= gain;
        // The factor 2.03 and the shifts keep the octaves' zero points from lining up.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 3.7f;
        z = z * 2.03f + 9.3f;
    }
    // Needs at least one octave, as norm is otherwise 0.
    return sum / norm;
}

float Hash01(int32_t a, int32_t b, int32_t c) {
    uint32_t h = static_cast<uint32_t>(a) * 374761393u + static_cast<uint32_t>(b) * 668265263u +
                 static_cast<uint32_t>(c) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, so the result stays below 1.
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

}  // namespace zvimg
