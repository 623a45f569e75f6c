// SPDX-License-Identifier: MIT
// The 32-bit cores' division against the 64-bit one and the 128-bit reference. It is
// right for every divisor when its reciprocal is never above 2^32 / d and a few units
// below it at most (the estimate is then never above the quotient and the correction
// ends): the first test checks that, the rest the arithmetic around it on the cases
// that matter and on the divisors the game uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fxmath/Fixed.h"
#include "tests/unit/fxmath/Reference.h"

namespace {

typedef unsigned __int128 Wide;

constexpr Fixed F(int whole) { return whole * 65536; }

// zv_divide_exhaustive (a test of the normal build) checks every one of the 2^31; here
// the divisors around each edge of the table's intervals, where its estimate is worst,
// and a stride through all of them.
TEST(NarrowDivide, ReciprocalIsNeverAboveAndAtMostFourBelow) {
    // (2^32 + v) d <= 2^64 < (2^32 + v + 5) d.
    const Wide limit = Wide{1} << 64;
    std::vector<uint32_t> divisors;
    for (uint64_t edge = 0x80000000u; edge <= 0x100000000u; edge += 0x800000u) {
        for (uint64_t d = edge - 2048; d < edge + 2048; ++d) {
            if (d >= 0x80000000u && d <= 0xFFFFFFFFu) divisors.push_back(static_cast<uint32_t>(d));
        }
    }
    for (uint64_t d = 0x80000000u; d <= 0xFFFFFFFFu; d += 1021) divisors.push_back(static_cast<uint32_t>(d));
    for (uint32_t d : divisors) {
        const Wide v = fxdivide::Reciprocal(d);
        const Wide low = ((Wide{1} << 32) + v) * d;
        ASSERT_LE(low, limit) << "the reciprocal of " << d << " is too large";
        ASSERT_GT(low + 5 * Wide{d}, limit) << "the reciprocal of " << d << " is too small";
    }
}

struct Case {
    Fixed a;
    Fixed b;
};

// Signs, truncation, the ends of the range, quotients that wrap or need the large
// path, divisors at the edges of the reciprocal table's intervals.
const Case kCases[] = {
    {kFixedOne, F(3)},      {-kFixedOne, F(3)},       {kFixedOne, -F(3)},
    {-kFixedOne, -F(3)},    {F(3), F(5)},             {F(4), F(5)},
    {-1, F(2)},             {1, INT32_MAX},           {-1, INT32_MIN},
    {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN},   {INT32_MIN, INT32_MAX},
    {INT32_MAX, INT32_MIN}, {INT32_MAX, 1},           {INT32_MIN, 1},
    {INT32_MIN, -1},        {F(1), 2},                {F(1), 1},
    {F(32767), F(1)},       {0x7FFF0000, 0x7FFF},     {0x7FFF0000, 0x8000},
    {0x7FFEFFFF, 0x7FFF},   {-0x7FFF0000, 0x7FFF},    {F(5), 0x00800000},
    {F(5), 0x007FFFFF},     {F(5), 0x00FFFFFF},       {F(5), 0x00FF8000},
    {F(5), 0x00808000},     {0, 7},                   {0, INT32_MIN},
    {12345, 65536 * 3 + 1}, {-98765, 100},            {F(181), 46341 * 256},
};

TEST(NarrowDivide, MatchesTheWideDivisionOnTheTellingCases) {
    for (const Case& c : kCases) {
        const Fixed expected = fxref::Div(c.a, c.b);
        EXPECT_EQ(DivFxWide(c.a, c.b), expected) << c.a << " / " << c.b;
        EXPECT_EQ(DivFxNarrow(c.a, c.b), expected) << c.a << " / " << c.b;
        EXPECT_EQ(NarrowDivisor(c.b).Divide(c.a), expected) << c.a << " / " << c.b;
    }
}

TEST(NarrowDivide, ZeroDivisorGivesTheExtremesLikeTheWideDivision) {
    for (Fixed a : {0, 1, kFixedOne, INT32_MAX, -1, INT32_MIN}) {
        EXPECT_EQ(DivFxNarrow(a, 0), DivFxWide(a, 0)) << a;
        EXPECT_EQ(NarrowDivisor(0).Divide(a), DivFxWide(a, 0)) << a;
    }
}

TEST(NarrowDivide, MatchesTheReferenceOnRandomInputs) {
    fxref::Source source(20270101);
    for (int i = 0; i < 1000000; ++i) {
        const Fixed a = i % 4 == 0 ? source.Full() : source.Next();
        const Fixed b = i % 8 == 0 ? source.Full() : source.Next();
        if (b == 0) continue;
        ASSERT_EQ(DivFxNarrow(a, b), fxref::Div(a, b)) << a << " / " << b;
    }
    // One divisor, many dividends: what a normalisation and an inverse do.
    for (int i = 0; i < 2000; ++i) {
        const Fixed b = source.Next();
        if (b == 0) continue;
        const NarrowDivisor divisor(b);
        for (int k = 0; k < 100; ++k) {
            const Fixed a = source.Next();
            ASSERT_EQ(divisor.Divide(a), fxref::Div(a, b)) << a << " / " << b;
        }
    }
}

// Every divisor a normalisation can meet (a length: xxgluSqrtFx's results, k * 256 up
// to 181.02), each with the dividends that matter there: components from 0 to the
// length itself, either sign, and the few past it.
TEST(NarrowDivide, EveryLengthANormalisationDividesBy) {
    for (int32_t k = 1; k <= 46341; ++k) {
        const Fixed len = k * 256;
        const NarrowDivisor divisor(len);
        const Fixed dividends[] = {0,       1,       -1,      len,     -len,    len - 1,
                                   1 - len, len + 1, len / 2, -len / 2, len / 3, len / 7 * 5};
        for (Fixed a : dividends) {
            ASSERT_EQ(divisor.Divide(a), DivFxWide(a, len)) << a << " / " << len;
        }
        // A sweep of the whole component range at this length, 64 steps.
        for (int64_t a = -int64_t{len}; a <= len; a += len / 32 + 1) {
            const Fixed x = static_cast<Fixed>(a);
            ASSERT_EQ(divisor.Divide(x), DivFxWide(x, len)) << x << " / " << len;
        }
    }
}

// The division of a normalisation on 32-bit ARM, by every length xxgluSqrtFx gives
// (k 2^8 up to 181.02) and, more sparsely, by every length a Fixed can hold, with the
// dividends above, the edge of its 32-bit path (256.0) and the ends of the range.
TEST(NarrowDivide, LengthDivisorMatchesOnEveryLength) {
    auto check = [](int32_t k) {
        const Fixed len = k * 256;
        ASSERT_TRUE(LengthDivisor::Takes(len)) << len;
        const LengthDivisor divisor(len);
        const Fixed dividends[] = {0,          1,           -1,          len,        -len,       len - 1,
                                   1 - len,    len + 1,     len / 2,     -len / 2,   len / 3,    len / 7 * 5,
                                   0xFFFFFF,   -0xFFFFFF,   0x1000000,   -0x1000000, INT32_MAX,  INT32_MIN,
                                   INT32_MAX - 255, 0x00FFFF00};
        for (Fixed a : dividends) {
            ASSERT_EQ(divisor.Divide(a), DivFxWide(a, len)) << a << " / " << len;
        }
        for (int64_t a = -int64_t{len}; a <= len; a += len / 32 + 1) {
            const Fixed x = static_cast<Fixed>(a);
            ASSERT_EQ(divisor.Divide(x), DivFxWide(x, len)) << x << " / " << len;
        }
    };
    for (int32_t k = 1; k <= 46341; ++k) check(k);
    for (int32_t k = 46342; k < (1 << 23); k += 997) check(k);
    check((1 << 23) - 1);
    EXPECT_FALSE(LengthDivisor::Takes(0));
    EXPECT_FALSE(LengthDivisor::Takes(257));
    EXPECT_FALSE(LengthDivisor::Takes(-256));
}

// The angles the sine table divides by a quarter turn: every raw value of a quadrant.
TEST(NarrowDivide, EveryAngleOfAQuadrant) {
    constexpr Fixed kHalfPi = 102944;
    const NarrowDivisor divisor(kHalfPi);
    for (Fixed d = -kHalfPi; d <= kHalfPi; ++d) {
        ASSERT_EQ(divisor.Divide(d), DivFxWide(d, kHalfPi)) << d;
        ASSERT_EQ(DivFxNarrow(d, kHalfPi), DivFxWide(d, kHalfPi)) << d;
    }
}

}  // namespace
