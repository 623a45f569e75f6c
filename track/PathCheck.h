// SPDX-License-Identifier: MIT
// How far apart neighbouring path frames may lie: one rule for the track loader and the
// packer's path check. Pure arithmetic on the resource's bytes, nothing else.
// Between two frames the road's edges must stay below 181.0 m: a longer vector's squared
// length no longer fits 16.16 (32768.0), and the normals of the road's planes, and with
// them the car's collision, come out wrong (it is thrown up kilometres). The road's points
// lie within 8.1 m of a frame's centre, so centres must be closer than 164.0 m.
#pragma once

#include <cstdint>

constexpr int64_t kMaxFrameGap = 10747904;  // 164.0 m

// The first frame k (1 to frames - 1) whose position lies kMaxFrameGap or more from
// frame k - 1, or 0 when none does. positions holds frames x, y, z triples of
// little-endian int32.
inline int32_t FirstFarFrame(const uint8_t* positions, int32_t frames) {
    auto read = [positions](int32_t frame, int axis) {
        const uint8_t* p = positions + 12 * static_cast<int64_t>(frame) + 4 * axis;
        return static_cast<int64_t>(static_cast<int32_t>(
            static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24));
    };
    for (int32_t k = 1; k < frames; ++k) {
        int64_t squared = 0;
        bool far = false;
        for (int axis = 0; axis < 3; ++axis) {
            const int64_t d = read(k, axis) - read(k - 1, axis);
            far = far || d >= kMaxFrameGap || -d >= kMaxFrameGap;
            if (!far) squared += d * d;   // each below 2^47.4: no overflow
        }
        if (far || squared >= kMaxFrameGap * kMaxFrameGap) return k;
    }
    return 0;
}
