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

// Two path frames the road joins: the road runs from frame `from` to frame `to`.
struct FrameGap {
    int32_t from = 0;
    int32_t to = 0;
};

// Whether two neighbouring frames lie kMaxFrameGap or more apart, and the first such pair
// in *gap: frames k - 1 and k for k from 1 to frames - 1 (the road mesh's segments), then
// frames - 2 and 0, the lap's closing segment as the race runs it (the lookups turn frame
// frames - 1 into frame 0). positions holds frames x, y, z triples of little-endian int32.
inline bool FindFarFrames(const uint8_t* positions, int32_t frames, FrameGap* gap) {
    auto read = [positions](int32_t frame, int axis) {
        const uint8_t* p = positions + 12 * static_cast<int64_t>(frame) + 4 * axis;
        return static_cast<int64_t>(static_cast<int32_t>(
            static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24));
    };
    auto far = [&read](int32_t a, int32_t b) {
        int64_t squared = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const int64_t d = read(b, axis) - read(a, axis);
            if (d >= kMaxFrameGap || -d >= kMaxFrameGap) return true;
            squared += d * d;   // each below 2^47.4: no overflow
        }
        return squared >= kMaxFrameGap * kMaxFrameGap;
    };
    for (int32_t k = 1; k <= frames; ++k) {
        const int32_t from = k < frames ? k - 1 : frames - 2;
        const int32_t to = k < frames ? k : 0;
        if (from < 0 || !far(from, to)) continue;
        gap->from = from;
        gap->to = to;
        return true;
    }
    return false;
}
