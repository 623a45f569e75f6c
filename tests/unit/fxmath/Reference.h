// SPDX-License-Identifier: MIT
// Independent references for the fixed-point tests: exact 128-bit arithmetic and
// floor/trunc division written out, reduced modulo 2^32 at the end, so they share
// no code path with the module's 64-bit shifts.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace fxref {

typedef __int128 Wide;

inline int32_t Mod32(Wide v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned __int128>(v)));
}

// floor(v / 65536) without relying on the shift of a negative number.
inline Wide FloorDiv65536(Wide v) {
    Wide q = v / 65536;
    if (v % 65536 < 0) q -= 1;
    return q;
}

inline int32_t Mul(int32_t a, int32_t b) { return Mod32(FloorDiv65536(Wide{a} * b)); }

inline int32_t Div(int32_t a, int32_t b) { return Mod32((Wide{a} * 65536) / b); }

// Nearest integer root of the raw value (floor + 1 when n - floor^2 > floor), as a
// Fixed with 8 fractional bits; 0 for negative raw values.
inline int32_t Sqrt(int32_t x) {
    if (x < 0) return 0;
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(x)));
    while (r * r > x) --r;
    while ((r + 1) * (r + 1) <= x) ++r;
    if (x - r * r > r) ++r;
    return static_cast<int32_t>(r * 256);
}

inline void Cross(int32_t out[3], const int32_t a[3], const int32_t b[3]) {
    out[0] = Mod32(FloorDiv65536(Wide{a[1]} * b[2] - Wide{a[2]} * b[1]));
    out[1] = Mod32(FloorDiv65536(Wide{a[2]} * b[0] - Wide{a[0]} * b[2]));
    out[2] = Mod32(FloorDiv65536(Wide{a[0]} * b[1] - Wide{a[1]} * b[0]));
}

inline int32_t Unit(const int32_t in[3], int32_t out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = in[i];
    const Wide sum = Wide{in[0]} * in[0] + Wide{in[1]} * in[1] + Wide{in[2]} * in[2];
    const int32_t len = Sqrt(Mod32(FloorDiv65536(sum)));
    if (len == 0) return 0;
    const int32_t inv = Mod32((Wide{1} << 32) / len);
    for (int i = 0; i < 3; ++i) out[i] = Mod32(FloorDiv65536(Wide{in[i]} * inv));
    return len;
}

// Random raw values spread over every magnitude: a uniform 32-bit word shifted
// right by a random amount and given a random sign, so small and large inputs
// are both common.
class Source {
public:
    explicit Source(uint32_t seed) : engine_(seed) {}
    int32_t Next() {
        const uint32_t word = static_cast<uint32_t>(engine_());
        const uint32_t shift = static_cast<uint32_t>(engine_()) % 32;
        const uint32_t magnitude = word >> shift;
        return (engine_() & 1) ? static_cast<int32_t>(0u - magnitude)
                               : static_cast<int32_t>(magnitude);
    }
    int32_t Full() { return static_cast<int32_t>(static_cast<uint32_t>(engine_())); }

private:
    std::mt19937 engine_;
};

}  // namespace fxref
