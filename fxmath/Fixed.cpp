// SPDX-License-Identifier: MIT
// The exported fixed-point helpers on plain arrays of three Fixed: full 64-bit
// products, one shift at the end. Sums of several 64-bit products are formed in
// uint64_t: only bits 16..47 survive the shift and the cut to 32 bits, and those
// do not depend on whether the 64-bit sum wrapped.
#include "fxmath/Fixed.h"

namespace {

Fixed Low32(int64_t value) {
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

uint64_t Product(Fixed a, Fixed b) {
    return static_cast<uint64_t>(int64_t{a} * int64_t{b});
}

// (sum of 64-bit words) shifted right arithmetically by 16, low 32 bits kept.
Fixed ShiftedLow32(uint64_t sum) {
    return static_cast<Fixed>(static_cast<uint32_t>(sum >> 16));
}

}  // namespace

// The low word of floor((hi 2^32 + lo) / d) is that of ((hi mod d) 2^32 + lo) / d.
Fixed fxdivide::DivideLarge(Fixed a, Fixed b) {
    if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    const uint32_t n = Magnitude(a);
    uint32_t d = Magnitude(b);
    const uint32_t hi = (n >> 16) % d;
    const uint32_t shift = static_cast<uint32_t>(__builtin_clz(d));
    d <<= shift;
    const uint64_t u = ((uint64_t{hi} << 32) | (n << 16)) << shift;
    const uint32_t q = DivideNormalised(u, d, Reciprocal(d));
    return static_cast<Fixed>((a < 0) != (b < 0) ? 0u - q : q);
}

Fixed DivFxNarrow(Fixed a, Fixed b) { return NarrowDivisor(b).Divide(a); }

#if defined(__arm__)
// One divisor for the three quotients, its reciprocal worked out once; a length of
// xxgluSqrtFx (every length here) divides in 32 bits.
void Vector3::Normalize() {
    const Fixed len = Length();
    if (len == 0) return;
    if (LengthDivisor::Takes(len)) {
        const LengthDivisor byLength(len);
        x = byLength.Divide(x);
        y = byLength.Divide(y);
        z = byLength.Divide(z);
        return;
    }
    const FxDivisor byLength(len);
    x = byLength.Divide(x);
    y = byLength.Divide(y);
    z = byLength.Divide(z);
}
#endif

extern "C" Fixed xxgluSqrtFx(Fixed x) {
    // Digit by digit, two bits a step, on the raw value; then rounded to nearest.
    // The test of each step becomes a mask instead of a branch: its outcome
    // follows the input's bits and would defeat the branch predictor. A negative
    // x fails every test (rem < 0 < root + bit), so it gives 0.
    // On 32-bit ARM every instruction can be conditional, so the plain test is already
    // free of branches there, and costs fewer instructions than the mask.
    int32_t root = 0;
    int32_t rem = x;
    for (int32_t bit = 0x40000000; bit != 0; bit >>= 2) {
        const int32_t trial = root + bit;  // below 2^31 for every input
#if defined(__arm__)
        root >>= 1;
        if (trial <= rem) {
            rem -= trial;
            root |= bit;
        }
#else
        const int32_t take = -static_cast<int32_t>(trial <= rem);
        rem -= trial & take;
        root = (root >> 1) | (bit & take);
#endif
    }
    root += static_cast<int32_t>(root < rem);
    return root << 8;
}

extern "C" void xxgluCrossFx(Fixed out[3], const Fixed a[3], const Fixed b[3]) {
    // Each difference of two products fits in int64_t; shifting before the cut
    // keeps bits 16..47 of the exact value.
    out[0] = Low32((int64_t{a[1]} * b[2] - int64_t{a[2]} * b[1]) >> 16);
    out[1] = Low32((int64_t{a[2]} * b[0] - int64_t{a[0]} * b[2]) >> 16);
    out[2] = Low32((int64_t{a[0]} * b[1] - int64_t{a[1]} * b[0]) >> 16);
}

extern "C" Fixed xxgluUnitFx(const Fixed in[3], Fixed out[3]) {
    const Fixed x = in[0], y = in[1], z = in[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    const Fixed sq = ShiftedLow32(Product(x, x) + Product(y, y) + Product(z, z));
    const Fixed len = xxgluSqrtFx(sq);
    if (len == 0) return 0;
    const Fixed inv = DivFx(kFixedOne, len);  // 2^32 / len: len is positive here
    out[0] = Low32((int64_t{x} * inv) >> 16);
    out[1] = Low32((int64_t{y} * inv) >> 16);
    out[2] = Low32((int64_t{z} * inv) >> 16);
    return len;
}
