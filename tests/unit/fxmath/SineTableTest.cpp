// SPDX-License-Identifier: MIT
// Sine table contents, the quadrant reduction of SinFx/CosFx and AxisRotation.
#include <gtest/gtest.h>

#include <cmath>

#include "fxmath/SineTable.h"
#include "tests/unit/fxmath/Reference.h"

namespace {

// Checks the sine table and what is built on it: the filled entries, the lookup of any raw angle
// by quadrant, cosine as a shifted sine, and rotation about an axis. Angles are 16.16 radians;
// where a test starts from degrees it multiplies by raw 1144 first. A lookup picks a table entry
// without interpolating, so many expected values are a whole step away from the true sine and must
// still match exactly.
constexpr Fixed F(int whole) { return whole * 65536; }
// Each of these constants is rounded on its own, so they are not exact multiples: twice 102944 is
// 205888, one more than kPi.
constexpr Fixed kHalfPi = 102944;
constexpr Fixed kPi = 205887;
constexpr Fixed kTwoPi = 411775;
constexpr Fixed kThreeHalvesPi = 308831;  // 3*pi/2 rounded

class SineTableTest : public ::testing::Test {
protected:
    // Lookups read the entries, so the table is filled before each test body runs.
    void SetUp() override { table.Fill(); }
    SineTable table;
};

TEST_F(SineTableTest, FillMatchesRoundedSineAndEndsOnOne) {
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 127; ++k) {
        const Fixed expected = static_cast<Fixed>(std::lround(std::sin(k * pi / 256) * 65536));
        EXPECT_EQ(table.entry[k], expected) << "entry " << k;
    }
    // The rounded sine at this step would be 65531. The entry holds 1.0 instead, so the top of a
    // quadrant reaches exactly one.
    EXPECT_EQ(table.entry[127], kFixedOne);
    // Literal values, independent of the math library used in the loop above.
    const struct { int k; Fixed raw; } rows[] = {
        {0, 0}, {1, 804}, {2, 1608}, {32, 25080}, {64, 46341}, {96, 60547}, {126, 65516},
    };
    for (const auto& row : rows) EXPECT_EQ(table.entry[row.k], row.raw) << row.k;
}

struct AngleCase {
    Fixed angle;
    Fixed sine;
};

TEST_F(SineTableTest, SinEdgeCases) {
    // A step is 102944 / 128 = 804.25 raw, and the position is truncated: 804 still reads entry 0,
    // while 805 reads entry 1. The two extreme angles are compared with the same table at their
    // remainder; for INT32_MIN that is negative, so a full turn is added.
    const AngleCase cases[] = {
        {0, 0},
        {kHalfPi, kFixedOne},
        {kPi, 0},
        {308812, -kFixedOne},
        {kTwoPi, 0},   // not wrapped
        {kTwoPi + 1, 0},
        {-1, 0},
        {-kHalfPi, -kFixedOne},
        {804, 0},
        {805, 804},
        {MulFx(F(30), 1144), 32303},  // 30 degrees, coarse
        {INT32_MAX, table.SinFx(INT32_MAX % kTwoPi)},
        {INT32_MIN, table.SinFx(INT32_MIN % kTwoPi + kTwoPi)},
    };
    for (const AngleCase& c : cases) EXPECT_EQ(table.SinFx(c.angle), c.sine) << c.angle;
}

TEST_F(SineTableTest, AnglesJustBelowEachQuadrantBoundary) {
    // The last 19 raw angles before each boundary already give the boundary's own value.
    for (Fixed a = 102925; a < kHalfPi; ++a) EXPECT_EQ(table.SinFx(a), kFixedOne) << a;
    for (Fixed a = 205868; a < kPi; ++a) EXPECT_EQ(table.SinFx(a), 0) << a;
    for (Fixed a = 308812; a < kThreeHalvesPi; ++a) EXPECT_EQ(table.SinFx(a), -kFixedOne) << a;
}

TEST_F(SineTableTest, CosIsPhaseShiftedSin) {
    EXPECT_EQ(table.CosFx(0), kFixedOne);
    // 60 degrees is raw 68640, and 102944 - 68640 = 34304 falls in step 42, the same entry that 30
    // degrees reads.
    EXPECT_EQ(table.CosFx(MulFx(F(60), 1144)), 32303);
    fxref::Source source(3);
    for (int i = 0; i < 20000; ++i) {
        const Fixed a = source.Next() / 1024;  // within about +-32 radians
        ASSERT_EQ(table.CosFx(a), table.SinFx(SubFx(kHalfPi, a))) << a;
    }
}

TEST_F(SineTableTest, StaysWithinOneStepOfTheTrueSine) {
    // One table step is pi/256 (about 0.0123) and there is no interpolation; the
    // quadrant thresholds sit 20 raw below the boundaries.
    const double tolerance = 0.0124 * 65536;
    // Covers two full turns in both directions. The slope of a sine never exceeds one, so an angle
    // error of one step bounds the error of the value.
    for (Fixed a = -2 * kTwoPi; a <= 2 * kTwoPi; a += 37) {
        const double exact = std::sin(a / 65536.0) * 65536;
        ASSERT_NEAR(table.SinFx(a), exact, tolerance) << a;
    }
}

struct RotationCase {
    Fixed degrees;
    Fixed axis[3];
    Fixed rows[9];
};

TEST_F(SineTableTest, AxisRotationRows) {
    const Fixed one = kFixedOne;
    // At 8 degrees the raw angle 9152 falls in step 11, giving 8820, and its complement in step
    // 116, giving 64827. At zero degrees the sine and 1 - cosine vanish, so even an axis that is
    // not a unit vector yields the identity.
    const RotationCase cases[] = {
        {F(90), {0, 0, one}, {0, -one, 0, one, 0, 0, 0, 0, one}},
        {-F(90), {0, 0, one}, {0, one, 0, -one, 0, 0, 0, 0, one}},
        {F(180), {0, 0, one}, {-one, 0, 0, 0, -one, 0, 0, 0, one}},
        {F(8), {one, 0, 0}, {one, 0, 0, 0, 64827, -8820, 0, 8820, 64827}},
        {0, {one, 0, 0}, {one, 0, 0, 0, one, 0, 0, 0, one}},
        {0, {37000, -41000, 12345}, {one, 0, 0, 0, one, 0, 0, 0, one}},
        {0, {F(3), F(-7), 5}, {one, 0, 0, 0, one, 0, 0, 0, one}},
    };
    for (const RotationCase& c : cases) {
        Matrix3 m;
        Matrix3& r = table.AxisRotation(m, c.degrees, c.axis[0], c.axis[1], c.axis[2]);
        // The returned reference is the caller's own matrix, not a copy.
        EXPECT_EQ(&r, &m);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                EXPECT_EQ(m.At(row, col), c.rows[3 * row + col])
                    << c.degrees << " deg, row " << row << " col " << col;
            }
        }
    }
}

TEST_F(SineTableTest, AxisRotationFollowsTheFormulaTermByTerm) {
    // A general axis, each element against the formula with the reference product.
    const Fixed x = 37837, y = -37837, z = 37837;  // about (1, -1, 1) / sqrt 3
    const Fixed r = MulFx(F(33), 1144);
    const Fixed s = table.SinFx(r), k = table.CosFx(r), t = kFixedOne - k;
    auto M = fxref::Mul;
    // The axis components are multiplied and rounded first, then scaled by t. Another grouping
    // could change the last bit.
    const Fixed expected[9] = {
        k + M(t, M(x, x)),        M(t, M(x, y)) - M(z, s), M(t, M(x, z)) + M(y, s),
        M(t, M(x, y)) + M(z, s),  k + M(t, M(y, y)),       M(t, M(y, z)) - M(x, s),
        M(t, M(x, z)) - M(y, s),  M(t, M(y, z)) + M(x, s), k + M(t, M(z, z)),
    };
    Matrix3 m;
    table.AxisRotation(m, F(33), x, y, z);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.At(i / 3, i % 3), expected[i]) << i;
}

TEST_F(SineTableTest, PositiveAngleAboutZTurnsXTowardY) {
    Matrix3 m;
    table.AxisRotation(m, F(30), 0, 0, kFixedOne);
    const Vector3 v = m.Transform(Vector3(kFixedOne, 0, 0));
    EXPECT_GT(v.x, 0);
    EXPECT_GT(v.y, 0);
    EXPECT_EQ(v.y, 32303);
    EXPECT_EQ(v.z, 0);
}

}  // namespace
