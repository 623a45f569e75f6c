// SPDX-License-Identifier: MIT
// Deterministic 3D gradient noise for the generated art: the same seed gives the same
// picture on every machine (no library random numbers). Values lie roughly in [-1, 1].
#pragma once

#include <cstdint>

namespace zvimg {

class Noise {
public:
    explicit Noise(uint32_t seed);

    float At(float x, float y, float z) const;
    // Sum of octaves, each twice the frequency and `gain` times the amplitude of the last,
    // normalised back to about [-1, 1].
    float Fbm(float x, float y, float z, int octaves, float gain = 0.5f) const;

private:
    uint8_t perm_[512];
};

// Small reproducible hash of integers to [0, 1), for per-cell random choices.
float Hash01(int32_t a, int32_t b = 0, int32_t c = 0);

}  // namespace zvimg
