// SPDX-License-Identifier: MIT
// 16.16 fixed point: Fixed is a raw signed 32-bit integer, 1.0 = 65536, and nothing
// more (no float conversions). Products round toward minus infinity, quotients
// truncate toward zero, sums and differences wrap modulo 2^32 and nothing saturates.
// Vector3 products round each term on its own; the exported xxglu functions keep
// full 64-bit products and shift once, so the two families may differ in the last bits.
#pragma once

#include <cstdint>

#include "platform/ModuleExport.h"

typedef int32_t Fixed;

constexpr Fixed kFixedOne = 65536;  // 1.0

// A real constant as Fixed, rounded to the nearest raw value (halves away from zero).
// For constant initialisers only, so that the conversion happens in the compiler:
// `constexpr Fixed kMass = FixedFromReal(1439.0);`. The game computes no floating point.
constexpr Fixed FixedFromReal(double value) {
    return static_cast<Fixed>(static_cast<int64_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5)));
}

// Wrapping 32-bit arithmetic, written through uint32_t so that it is defined.
constexpr Fixed AddFx(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr Fixed SubFx(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr Fixed NegFx(Fixed a) { return static_cast<Fixed>(0u - static_cast<uint32_t>(a)); }

// Exact 64-bit product shifted right by 16 (toward minus infinity), low 32 bits kept.
constexpr Fixed MulFx(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(
        static_cast<uint64_t>((static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> 16)));
}

// (a << 16) / b in 64 bits, truncated toward zero, low 32 bits kept, with the 64-bit
// division; DivFx below, whichever way it divides, gives exactly this.
constexpr Fixed DivFxWide(Fixed a, Fixed b) {
    if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(
        (static_cast<int64_t>(a) * 65536) / static_cast<int64_t>(b))));
}

namespace fxdivide {

// The fraction of 512 / (257 + i) in 2^-16 units, rounded down: for a divisor whose
// top bit is set and whose next 8 bits are i, read as D = d / 2^32 in [1/2, 1), it
// is 1/D of the top of D's interval, so never more than 1/D and within 2^-8 of it.
struct ReciprocalTable {
    uint16_t entry[256];
};
constexpr ReciprocalTable MakeReciprocalTable() {
    ReciprocalTable table{};
    for (uint32_t i = 0; i < 256; ++i) {
        table.entry[i] = static_cast<uint16_t>((uint32_t{512} << 16) / (257 + i) - 65536);
    }
    return table;
}
inline constexpr ReciprocalTable kReciprocals = MakeReciprocalTable();

inline uint32_t MulHigh(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>((uint64_t{a} * b) >> 32);
}

inline uint32_t Magnitude(Fixed a) {
    return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
}

// For d with its top bit set: v with 1 + v / 2^32 at most 2^32 / d and at most 4 below
// floor(2^64 / d) - 2^32 (the tests check every such d). Two Newton steps
// x += x (1 - D x) from the table's estimate, each from below; their rounding can
// overshoot by 2, which the margin takes back.
inline uint32_t Reciprocal(uint32_t d) {
    uint32_t v = uint32_t{kReciprocals.entry[(d >> 23) & 0xFF]} << 16;
    for (int step = 0; step < 2; ++step) {
        const uint32_t e = 0u - (d + MulHigh(d, v));  // 1 - D (1 + v), in 2^-32 units
        v += e + MulHigh(v, e);
    }
    return v > 2 ? v - 2 : 0;
}

// floor(u / d) for d with its top bit set, v its Reciprocal and u < d 2^32, so that the
// quotient fits 32 bits. (1 + v / 2^32) is at most 2^32 / d, so the estimate is at most
// the quotient, and a few below it at worst; the remainder is counted down below d.
inline uint32_t DivideNormalised(uint64_t u, uint32_t d, uint32_t v) {
    const uint32_t hi = static_cast<uint32_t>(u >> 32);
    uint32_t q = static_cast<uint32_t>((uint64_t{v} * hi + u) >> 32);
    uint64_t r = u - uint64_t{q} * d;
    while (r >= d) {
        ++q;
        r -= d;
    }
    return q;
}

// The quotients whose 64-bit value does not fit 32 bits (|a / b| of 65536.0 or more,
// far outside the Fixed range), and the zero divisor.
Fixed DivideLarge(Fixed a, Fixed b);

}  // namespace fxdivide

// DivFx with 32-bit words only, bit for bit DivFxWide: a 64-by-32 division of our own
// that normalises the divisor, estimates the quotient from the divisor's reciprocal and
// corrects it. 32-bit ARM has no 64-bit divide (nor, before ARMv7VE, a 32-bit one), and
// the compiler's routine for one costs about 250 instructions there.
// A NarrowDivisor works out the normalisation and reciprocal once for several quotients
// by the same divisor (the three of a normalisation, the sixteen of an inverse).
class NarrowDivisor {
public:
    explicit NarrowDivisor(Fixed b)
        : divisor_(b), magnitude_(fxdivide::Magnitude(b)),
          shift_(magnitude_ == 0 ? 0 : static_cast<uint32_t>(__builtin_clz(magnitude_))),
          normalised_(magnitude_ << shift_),
          reciprocal_(magnitude_ == 0 ? 0 : fxdivide::Reciprocal(normalised_)) {}

    Fixed Divide(Fixed a) const {
        const uint32_t n = fxdivide::Magnitude(a);
        // A zero divisor takes the large path too.
        if ((n >> 16) >= magnitude_) return fxdivide::DivideLarge(a, divisor_);
        const uint64_t u = uint64_t{n} << (16 + shift_);  // below normalised_ 2^32
        const uint32_t q = fxdivide::DivideNormalised(u, normalised_, reciprocal_);
        return static_cast<Fixed>((a ^ divisor_) < 0 ? 0u - q : q);
    }

private:
    Fixed divisor_;
    uint32_t magnitude_;   // |b|
    uint32_t shift_;       // |b| << shift_ has its top bit set
    uint32_t normalised_;  // |b| << shift_
    uint32_t reciprocal_;  // Reciprocal(normalised_)
};
Fixed DivFxNarrow(Fixed a, Fixed b);

// DivFx(c, len) for a length as xxgluSqrtFx gives one: positive, k 2^8 (its low 8 bits
// 0), so that DivFx(c, len) = sign(c) floor(|c| 2^8 / k). For |c| below 256.0 that is a
// 32-bit quotient, estimated from k's reciprocal (never above 2^32 / k) by one multiply
// and corrected; larger components take the general narrow division. Bit for bit
// DivFxWide; the three quotients of a normalisation on 32-bit ARM.
class LengthDivisor {
public:
    explicit LengthDivisor(Fixed len)
        : length_(len), k_(static_cast<uint32_t>(len) >> 8),
          shift_(static_cast<uint32_t>(__builtin_clz(k_))),
          reciprocal_((1u << shift_) + (fxdivide::Reciprocal(k_ << shift_) >> (32 - shift_))) {}

    __attribute__((always_inline)) Fixed Divide(Fixed c) const {
        const uint32_t n = fxdivide::Magnitude(c);
        if (n >= (1u << 24)) return DivFxNarrow(c, length_);
        const uint32_t scaled = n << 8;
        uint32_t q = fxdivide::MulHigh(scaled, reciprocal_);  // at most the quotient
        uint32_t r = scaled - q * k_;
        while (r >= k_) {
            ++q;
            r -= k_;
        }
        return static_cast<Fixed>(c < 0 ? 0u - q : q);
    }

    // Whether len is a length this division takes: positive, its low 8 bits 0.
    static bool Takes(Fixed len) { return len > 0 && (len & 0xFF) == 0; }

private:
    Fixed length_;
    uint32_t k_;           // len / 2^8, 1 to 2^23
    uint32_t shift_;       // k_ << shift_ has its top bit set; 9 or more
    uint32_t reciprocal_;  // at most 2^32 / k_, a few below it at worst
};

// The 64-bit division behind the same interface, for cores that have one.
class WideDivisor {
public:
    constexpr explicit WideDivisor(Fixed b) : divisor_(b) {}
    constexpr Fixed Divide(Fixed a) const { return DivFxWide(a, divisor_); }

private:
    Fixed divisor_;
};

#if defined(__arm__)
typedef NarrowDivisor FxDivisor;
#else
typedef WideDivisor FxDivisor;
#endif

// (a << 16) / b in 64 bits, truncated toward zero, low 32 bits kept.
// A zero divisor is outside the contract; it gives 0x7FFFFFFF for a >= 0 and
// 0x80000000 for a < 0 instead of trapping.
constexpr Fixed DivFx(Fixed a, Fixed b) {
#if defined(__arm__)
    if (!__builtin_is_constant_evaluated()) return DivFxNarrow(a, b);
#endif
    return DivFxWide(a, b);
}

extern "C" {
// Square root of x; the result has 8 fractional bits (its low 8 bits are 0).
// A negative x gives 0.
ZV_EXPORT Fixed xxgluSqrtFx(Fixed x);
// out = a x b from exact 64-bit products; out must be distinct from a and b.
ZV_EXPORT void xxgluCrossFx(Fixed out[3], const Fixed a[3], const Fixed b[3]);
// Copies in to out (they may be the same array), normalises out and returns the
// length it had before, or 0 (out left a copy of in) when it is too short.
ZV_EXPORT Fixed xxgluUnitFx(const Fixed in[3], Fixed out[3]);
}

// A value type of three Fixed and nothing else; arrays of it are contiguous x, y, z
// triples that resource loaders fill from raw little-endian int32s.
struct Vector3 {
    Fixed x = 0;
    Fixed y = 0;
    Fixed z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(Fixed x_, Fixed y_, Fixed z_) : x(x_), y(y_), z(z_) {}

    void Set(Fixed x_, Fixed y_, Fixed z_) { x = x_; y = y_; z = z_; }

    constexpr Vector3 operator+(const Vector3& w) const {
        return Vector3(AddFx(x, w.x), AddFx(y, w.y), AddFx(z, w.z));
    }
    constexpr Vector3 operator-(const Vector3& w) const {
        return Vector3(SubFx(x, w.x), SubFx(y, w.y), SubFx(z, w.z));
    }
    constexpr Vector3 operator*(Fixed s) const {
        return Vector3(MulFx(x, s), MulFx(y, s), MulFx(z, s));
    }
    constexpr Vector3 operator-() const { return Vector3(NegFx(x), NegFx(y), NegFx(z)); }

    // Each product rounded on its own, 32-bit wrapping sum.
    constexpr Fixed Dot(const Vector3& w) const {
        return AddFx(AddFx(MulFx(x, w.x), MulFx(y, w.y)), MulFx(z, w.z));
    }
    constexpr Vector3 Cross(const Vector3& w) const {
        return Vector3(SubFx(MulFx(y, w.z), MulFx(z, w.y)), SubFx(MulFx(z, w.x), MulFx(x, w.z)),
                       SubFx(MulFx(x, w.y), MulFx(y, w.x)));
    }
    // 8 fractional bits of precision (xxgluSqrtFx); wrong once a component reaches
    // about 181 or the squared length 32768.0.
    Fixed Length() const { return xxgluSqrtFx(Dot(*this)); }
    // Divides each component by Length() with DivFx; a zero vector stays zero. Unit to
    // about 1/256.
#if defined(__arm__)
    void Normalize();  // one copy of the inlined narrow division, in Fixed.cpp
#else
    void Normalize() {
        const Fixed len = Length();
        if (len == 0) return;
        x = DivFx(x, len);
        y = DivFx(y, len);
        z = DivFx(z, len);
    }
#endif
    constexpr Vector3 MulComponents(const Vector3& w) const {
        return Vector3(MulFx(x, w.x), MulFx(y, w.y), MulFx(z, w.z));
    }
    constexpr Vector3 DivComponents(const Vector3& w) const {
        return Vector3(DivFx(x, w.x), DivFx(y, w.y), DivFx(z, w.z));
    }

    constexpr bool operator==(const Vector3& w) const { return x == w.x && y == w.y && z == w.z; }
    constexpr bool operator!=(const Vector3& w) const { return !(*this == w); }
};
static_assert(sizeof(Vector3) == 12, "Vector3 is exactly three Fixed");
