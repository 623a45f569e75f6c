// SPDX-License-Identifier: MIT
// Scalars, vectors and the exported helpers: the telling cases as tables, then
// random inputs against the 128-bit references.
#include <gtest/gtest.h>

#include "fxmath/Fixed.h"
#include "tests/unit/fxmath/Reference.h"

namespace {

// Pins down the rounding, wrapping and zero rules of the 16.16 arithmetic, from scalar products up
// to vector normalisation. Each function first meets hand-worked raw values, many of them at the
// limits of int32, and most then run on generated inputs beside an fxref function that computes
// the same result. The vector tests build on the scalar rules, since lengths, dots and quotients
// are expected to round exactly as MulFx, DivFx and the square root do. Comparisons are exact to
// the last bit. F turns a whole number into raw form and fits only -32768 to 32767.
constexpr Fixed F(int whole) { return whole * 65536; }

// One row of the MulFx and DivFx tables. All three fields are raw 16.16 values, so 1 means 1/65536
// and not 1.0.
struct BinaryCase {
    Fixed a;
    Fixed b;
    Fixed expected;
};

// The shift floors, so raw -1 * 1 gives -1 where truncation would give 0. For 300.0 * 300.0 the
// exact 90000.0 loses 65536.0 in the wrap and comes out as 24464.0.
TEST(MulFx, RoundsTowardMinusInfinityAndWraps) {
    const BinaryCase cases[] = {
        {1, 1, 0},
        {-1, 1, -1},
        {1, -1, -1},
        {kFixedOne, kFixedOne, kFixedOne},
        {F(3), -F(2), -F(6)},
        {32768, 32768, 16384},  // 0.5 * 0.5
        // 300.0 * 300.0 = 90000.0 lies outside the range: low 32 bits of the exact shift.
        {F(300), F(300), static_cast<Fixed>(static_cast<uint32_t>(
                             (int64_t{F(300)} * F(300)) >> 16))},
        {INT32_MIN, INT32_MIN, 0},  // 2^62 >> 16 = 2^46, low 32 bits 0
        {INT32_MIN, -1, 32768},
    };
    for (const BinaryCase& c : cases) {
        EXPECT_EQ(MulFx(c.a, c.b), c.expected) << c.a << " * " << c.b;
    }
    EXPECT_NE(MulFx(F(300), F(300)), INT32_MAX) << "products wrap, they never saturate";
}

TEST(MulFx, TimesOneIsIdentity) {
    fxref::Source source(11);
    const Fixed fixedPoints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 12345, -98765};
    for (Fixed x : fixedPoints) EXPECT_EQ(MulFx(x, kFixedOne), x);
    for (int i = 0; i < 10000; ++i) {
        const Fixed x = source.Full();
        // An ASSERT ends the test at the first mismatch, so a broken product does not report
        // thousands of failures.
        ASSERT_EQ(MulFx(x, kFixedOne), x);
        ASSERT_EQ(MulFx(kFixedOne, x), x);
    }
}

// Unlike the product, the quotient drops its fraction: -1.0 / 3.0 is raw -21845, where a floor
// would give -21846. A change to a plain shift or a flooring division shows up in the negative
// rows.
TEST(DivFx, TruncatesTowardZero) {
    const BinaryCase cases[] = {
        {kFixedOne, F(3), 65536 / 3},
        {-kFixedOne, F(3), -(65536 / 3)},
        {kFixedOne, -F(3), -(65536 / 3)},
        {F(3), F(5), 3 * 65536 / 5},
        {F(4), F(5), 4 * 65536 / 5},
        {F(1), 2, static_cast<Fixed>(0x80000000u)},  // 32768.0 wraps to the minimum
        {-1, F(2), 0},
        {INT32_MIN, -1, 0},  // 2^47 wraps to 0, and nothing traps
    };
    for (const BinaryCase& c : cases) {
        EXPECT_EQ(DivFx(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

// The sign of the dividend picks the extreme, and zero counts as positive. DivComponents has to
// follow the same rule for each component on its own.
TEST(DivFx, ZeroDivisorGivesTheDocumentedExtremes) {
    const BinaryCase cases[] = {
        {0, 0, INT32_MAX},
        {kFixedOne, 0, INT32_MAX},
        {INT32_MAX, 0, INT32_MAX},
        {-1, 0, INT32_MIN},
        {INT32_MIN, 0, INT32_MIN},
    };
    for (const BinaryCase& c : cases) EXPECT_EQ(DivFx(c.a, c.b), c.expected) << c.a;
    const Vector3 v(kFixedOne, -kFixedOne, 0);
    EXPECT_EQ(v.DivComponents(Vector3(0, 0, 0)), Vector3(INT32_MAX, INT32_MIN, INT32_MAX));
}

TEST(FixedReference, MulAndDivMatchOnRandomInputs) {
    fxref::Source source(20240601);
    for (int i = 0; i < 200000; ++i) {
        const Fixed a = source.Next();
        const Fixed b = source.Next();
        ASSERT_EQ(MulFx(a, b), fxref::Mul(a, b)) << a << " * " << b;
        // Zero divisors have no quotient to compare; the table test above covers them.
        if (b != 0) {
            ASSERT_EQ(DivFx(a, b), fxref::Div(a, b)) << a << " / " << b;
        }
    }
}

struct SqrtCase {
    Fixed x;
    Fixed root;
};

// The root of raw x is 256 * sqrt(x), with sqrt(x) rounded to the nearest integer first, so
// results are multiples of 256. Raw 2 has root 1.41, which gives 256; raw 3 has 1.73, which rounds
// up to 512. Negative input gives 0.
TEST(XxgluSqrtFx, EdgeCases) {
    const SqrtCase cases[] = {
        {0, 0},
        {1, 256},
        {2, 256},
        {3, 512},
        {kFixedOne, kFixedOne},
        {F(2), 362 * 256},
        {65535, kFixedOne},
        {F(4), F(2)},
        {0x3FFFFFFF, F(128)},
        {0x7FFFFFFF, 46341 * 256},
        {-1, 0},
        {-kFixedOne, 0},
        {INT32_MIN, 0},
    };
    for (const SqrtCase& c : cases) EXPECT_EQ(xxgluSqrtFx(c.x), c.root) << c.x;
}

TEST(XxgluSqrtFx, MatchesReferenceOnRandomInputs) {
    fxref::Source source(7);
    for (int i = 0; i < 200000; ++i) {
        const Fixed x = source.Next();
        ASSERT_EQ(xxgluSqrtFx(x), fxref::Sqrt(x)) << x;
    }
    // Every perfect square and its neighbours, where the rounding decides.
    for (int64_t r = 0; r <= 46340; ++r) {
        for (int64_t d = -1; d <= 1; ++d) {
            const int64_t n = r * r + d;
            // 46340 squared is 2147395600, the last perfect square that fits an int32. Only r = 0
            // with d = -1 is skipped here.
            if (n < 0 || n > INT32_MAX) continue;
            ASSERT_EQ(xxgluSqrtFx(static_cast<Fixed>(n)), fxref::Sqrt(static_cast<Fixed>(n)))
                << n;
        }
    }
}

TEST(XxgluCrossFx, MatchesReferenceOnRandomInputs) {
    const Fixed x[3] = {kFixedOne, 0, 0}, y[3] = {0, kFixedOne, 0};
    Fixed out[3];
    // x cross y must be +z. Swapped operands would give -65536 in the last component.
    xxgluCrossFx(out, x, y);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], kFixedOne);

    fxref::Source source(99);
    for (int i = 0; i < 100000; ++i) {
        const Fixed a[3] = {source.Next(), source.Next(), source.Next()};
        const Fixed b[3] = {source.Next(), source.Next(), source.Next()};
        Fixed expected[3];
        fxref::Cross(expected, a, b);
        xxgluCrossFx(out, a, b);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(out[k], expected[k]) << i << " component " << k;
    }
    // The extremes, where the 64-bit difference is closest to its limits.
    const Fixed lo[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    const Fixed hi[3] = {INT32_MAX, INT32_MIN, INT32_MAX};
    Fixed expected[3];
    // Component 0 is MIN * MAX - MIN * MIN = -2^63 + 2^31 and component 2 is 2^63 - 2^31, so both
    // just fit a signed 64-bit value before the shift.
    fxref::Cross(expected, lo, hi);
    xxgluCrossFx(out, lo, hi);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], expected[k]);
}

TEST(XxgluUnitFx, MatchesReferenceOnRandomInputs) {
    fxref::Source source(31337);
    for (int i = 0; i < 100000; ++i) {
        // Mostly the game's range (|component| < 128.0), some anywhere.
        const bool wide = (i % 8) == 0;
        Fixed in[3];
        // Dividing by 256 keeps the raw value within 2^23, so the three squares add up to at most
        // 3 * 2^46 and cannot wrap. One round in eight takes the full range instead.
        for (Fixed& c : in) c = wide ? source.Full() : source.Next() / 256;
        Fixed out[3], expected[3];
        const Fixed len = xxgluUnitFx(in, out);
        ASSERT_EQ(len, fxref::Unit(in, expected)) << i;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(out[k], expected[k]) << i << " component " << k;
    }
    // All components at the minimum: the 64-bit sum of squares wraps.
    const Fixed in[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    Fixed out[3], expected[3];
    EXPECT_EQ(xxgluUnitFx(in, out), fxref::Unit(in, expected));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], expected[k]);
}

// The return value is the length, and the components are truncated quotients: 0.6 is 39321.6 raw
// and becomes 39321.
TEST(XxgluUnitFx, ThreeFourFive) {
    const Fixed in[3] = {F(3), F(4), 0};
    Fixed out[3];
    EXPECT_EQ(xxgluUnitFx(in, out), F(5));
    EXPECT_EQ(out[0], 3 * 65536 / 5);
    EXPECT_EQ(out[1], 4 * 65536 / 5);
    EXPECT_EQ(out[2], 0);
}

TEST(XxgluUnitFx, InPlaceAndZero) {
    Fixed v[3] = {F(3), F(4), 0};
    // Input and output may be the same array, so the length must be complete before a component is
    // overwritten.
    EXPECT_EQ(xxgluUnitFx(v, v), F(5));
    EXPECT_EQ(v[0], 3 * 65536 / 5);
    EXPECT_EQ(v[1], 4 * 65536 / 5);
    EXPECT_EQ(v[2], 0);

    // Too short to normalise: the square root of the squared length rounds to 0.
    const Fixed tiny[3][3] = {{0, 0, 0}, {1, -1, 1}, {100, 0, 0}};
    for (const auto& in : tiny) {
        // The sevens show that a zero length still writes the output: the input is copied through,
        // not left out or divided by 0.
        Fixed out[3] = {7, 7, 7};
        EXPECT_EQ(xxgluUnitFx(in, out), 0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], in[k]);
    }
}

TEST(Vector3, ConstructionAndArithmetic) {
    const Vector3 zero;
    EXPECT_EQ(zero, Vector3(0, 0, 0));
    Vector3 many[4];
    for (const Vector3& v : many) EXPECT_EQ(v, Vector3(0, 0, 0));

    Vector3 v;
    v.Set(1, 2, 3);
    EXPECT_EQ(v, Vector3(1, 2, 3));

    const Vector3 a(F(1), F(2), F(3)), b(F(4), -F(5), F(6));
    EXPECT_EQ(a + b, Vector3(F(5), -F(3), F(9)));
    EXPECT_EQ(a - b, Vector3(-F(3), F(7), -F(3)));
    EXPECT_EQ(-a, Vector3(-F(1), -F(2), -F(3)));
    EXPECT_EQ(a * F(2), Vector3(F(2), F(4), F(6)));
    EXPECT_EQ(a.Dot(b), F(4 - 10 + 18));
    EXPECT_EQ(a.Cross(b), Vector3(F(2 * 6 + 3 * 5), F(3 * 4 - 1 * 6), F(-1 * 5 - 2 * 4)));
    EXPECT_EQ(a.MulComponents(b), Vector3(F(4), -F(10), F(18)));
    // -5.0 / 2.0 is -2.5, raw -163840.
    EXPECT_EQ(b.DivComponents(a), Vector3(F(4), -163840, F(2)));

    // Sums wrap modulo 2^32.
    const Vector3 top(INT32_MAX, INT32_MIN, 0);
    EXPECT_EQ(top + Vector3(1, -1, 0), Vector3(INT32_MIN, INT32_MAX, 0));
    // INT32_MIN has no positive counterpart, so its negation wraps back to itself.
    EXPECT_EQ(-top, Vector3(-INT32_MAX, INT32_MIN, 0));
}

TEST(Vector3, ProductsRoundEachTermOnItsOwn) {
    // Three products of raw -1 * 1 each round down to -1, so the dot is -3, where
    // one shift of the exact sum would give -1.
    EXPECT_EQ(Vector3(-1, -1, -1).Dot(Vector3(1, 1, 1)), -3);
    // The two families differ in the last bit: 0 - (-1) = 1 against (1 + 1) >> 16 = 0.
    const Vector3 a(0, 1, 1), b(0, -1, 1);
    EXPECT_EQ(a.Cross(b).x, 1);
    Fixed wide[3];
    // The helper reads three Fixed values in a row from each pointer, so x, y and z must stay
    // adjacent and in this order in Vector3.
    xxgluCrossFx(wide, &a.x, &b.x);
    EXPECT_EQ(wide[0], 0);
}

TEST(Vector3, LengthAndNormalize) {
    Vector3 v(F(3), F(4), 0);
    EXPECT_EQ(v.Length(), F(5));
    v.Normalize();
    EXPECT_EQ(v, Vector3(3 * 65536 / 5, 4 * 65536 / 5, 0));

    Vector3 zero;
    zero.Normalize();
    EXPECT_EQ(zero, Vector3(0, 0, 0));

    // Random vectors of the game's range against the definition.
    fxref::Source source(5);
    for (int i = 0; i < 50000; ++i) {
        // Components stay within 64.0, so the squared length is at most 12288.0 and fits 16.16
        // without wrapping.
        const Vector3 in(source.Next() / 512, source.Next() / 512, source.Next() / 512);
        // Each square is shifted before the sum, as in Dot; one shift of the exact sum could
        // differ in the last bits.
        const Fixed sq = AddFx(AddFx(fxref::Mul(in.x, in.x), fxref::Mul(in.y, in.y)),
                               fxref::Mul(in.z, in.z));
        const Fixed len = fxref::Sqrt(sq);
        ASSERT_EQ(in.Length(), len);
        Vector3 n = in;
        n.Normalize();
        // A zero length must leave the vector unchanged, and the reference division is not called
        // with 0.
        if (len == 0) {
            ASSERT_EQ(n, in);
        } else {
            ASSERT_EQ(n, Vector3(fxref::Div(in.x, len), fxref::Div(in.y, len),
                                 fxref::Div(in.z, len)));
        }
    }
}

}  // namespace
