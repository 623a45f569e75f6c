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

// (a << 16) / b in 64 bits, truncated toward zero, low 32 bits kept.
// A zero divisor is outside the contract; it gives 0x7FFFFFFF for a >= 0 and
// 0x80000000 for a < 0 instead of trapping.
constexpr Fixed DivFx(Fixed a, Fixed b) {
    if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(
        (static_cast<int64_t>(a) * 65536) / static_cast<int64_t>(b))));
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
    // Divides by Length(); a zero vector stays zero. Unit to about 1/256.
    void Normalize() {
        const Fixed len = Length();
        if (len == 0) return;
        x = DivFx(x, len);
        y = DivFx(y, len);
        z = DivFx(z, len);
    }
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
