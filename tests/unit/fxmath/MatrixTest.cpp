// SPDX-License-Identifier: MIT
// Matrix layout, transforms, determinants, the inverse and its refusal threshold,
// and the viewing builders.
#include <gtest/gtest.h>

#include <cmath>

#include "fxmath/Matrix.h"
#include "fxmath/SineTable.h"
#include "tests/unit/fxmath/Reference.h"

namespace {

// Checks the fixed-point matrix code by exact raw values: storage order, transforms, determinants,
// the inverse, and the frustum, perspective and look-at builders. Expected matrices are written
// row by row as on paper, while the storage is column-major, so Rows4 and ExpectRows carry values
// across that difference. Most cases are small enough to work out by hand. The random cases repeat
// the arithmetic with the 128-bit fxref helpers, rounding at the same points, because the results
// must agree to the last bit.
constexpr Fixed F(int whole) { return whole * 65536; }
constexpr Fixed kOne = kFixedOne;

// Set takes its arguments in row order, so a literal array reads like the written matrix; r[1],
// row 0 column 1, ends up in m[4].
Matrix4 Rows4(const Fixed (&r)[16]) {
    Matrix4 m;
    m.Set(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12],
          r[13], r[14], r[15]);
    return m;
}

// Row i, column j is read from columnMajor[4 * j + i], so rows[3] is compared with element 12. The
// bare pointer lets it serve both Matrix4::m and the builders' output arrays.
void ExpectRows(const Fixed* columnMajor, const Fixed (&rows)[16], const char* what) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(columnMajor[4 * j + i], rows[4 * i + j])
                << what << ": row " << i << " col " << j;
        }
    }
}

const Fixed kIdentity[16] = {kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne};

TEST(Matrix3, SetStoresColumnMajor) {
    Matrix3 m;
    m.Set(F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9));
    // The same nine numbers read down the columns: m[1] is row 1, column 0, which is 4.
    const Fixed expected[9] = {F(1), F(4), F(7), F(2), F(5), F(8), F(3), F(6), F(9)};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;
    EXPECT_EQ(m.At(0, 1), F(2));
    EXPECT_EQ(m.At(1, 0), F(4));
}

TEST(Matrix3, TransformAndDeterminant) {
    Matrix3 m;
    m.Set(F(2), 0, F(1), 0, F(3), 0, F(1), 0, F(1));
    EXPECT_EQ(m.Determinant(), F(3));  // 2*3*1 - 1*3*1
    Vector3 v(F(1), F(2), F(3));
    v = m.Transform(v);  // by value: the old v is read throughout
    // By rows: 2*1 + 1*3 = 5, 3*2 = 6 and 1*1 + 1*3 = 4.
    EXPECT_EQ(v, Vector3(F(5), F(6), F(4)));

    // Each term rounded on its own: three raw 1 * (-1) products make -3.
    m.Set(1, 1, 1, 0, 0, 0, 0, 0, 0);
    // Each raw product of -1 floors to -1 when divided by 65536. Summing first and rounding once
    // would give floor(-3 / 65536) = -1 instead.
    EXPECT_EQ(m.Transform(Vector3(-1, -1, -1)).x, -3);
}

TEST(Matrix3, DeterminantMatchesTheExpansionOnRandomInputs) {
    fxref::Source source(404);
    auto M = fxref::Mul;
    for (int i = 0; i < 20000; ++i) {
        Fixed a[9];
        // Entries stay within about 512.0, yet a product of two can reach 262144.0, far past the
        // range of a Fixed. Wrapped results are therefore part of what is compared.
        for (Fixed& e : a) e = source.Next() / 64;
        Matrix3 m;
        m.Set(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        // a[3*row + col]; expansion along column 0.
        const uint32_t c0 = static_cast<uint32_t>(M(a[4], a[8])) - static_cast<uint32_t>(M(a[7], a[5]));
        // The minor for row 1 without its sign; the minus is applied in the sum below. Unsigned
        // subtraction makes the wrap modulo 2^32 well defined, where a signed one could overflow.
        const uint32_t c1 = static_cast<uint32_t>(M(a[1], a[8])) - static_cast<uint32_t>(M(a[7], a[2]));
        const uint32_t c2 = static_cast<uint32_t>(M(a[1], a[5])) - static_cast<uint32_t>(M(a[4], a[2]));
        // Every product is rounded before it is added, so the choice of column 0 matters:
        // expanding along another row or column can change the low bits.
        const uint32_t det = static_cast<uint32_t>(M(a[0], static_cast<Fixed>(c0))) -
                             static_cast<uint32_t>(M(a[3], static_cast<Fixed>(c1))) +
                             static_cast<uint32_t>(M(a[6], static_cast<Fixed>(c2)));
        ASSERT_EQ(m.Determinant(), static_cast<Fixed>(det)) << i;
    }
}

TEST(Matrix4, SetTransformsAndMinor) {
    const Fixed rows[16] = {F(1),  F(2),  F(3),  F(4),  F(5),  F(6),  F(7),  F(8),
                            F(9),  F(10), F(11), F(12), F(13), F(14), F(15), F(16)};
    const Matrix4 m = Rows4(rows);
    EXPECT_EQ(m.m[1], F(5));
    EXPECT_EQ(m.m[4], F(2));
    // The translation column occupies elements 12 to 14.
    EXPECT_EQ(m.m[12], F(4));
    ExpectRows(m.m, rows, "Set");

    // A point takes in the fourth column: row 0 gives 1 - 3 + 4 = 2. The bottom row would give 13
    // - 15 + 16 = 14, and the result is not divided by it.
    EXPECT_EQ(m.TransformPoint(Vector3(F(1), 0, F(-1))), Vector3(F(2), F(6), F(10)));
    // A direction leaves the fourth column out, so each row gives the same difference, as in 1 - 3
    // = -2.
    EXPECT_EQ(m.TransformDirection(Vector3(F(1), 0, F(-1))), Vector3(F(-2), F(-2), F(-2)));

    const Matrix3 minor = m.Minor(1, 2);  // drop row 1 and column 2
    const Fixed expected[9] = {F(1), F(2), F(4), F(9), F(10), F(12), F(13), F(14), F(16)};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(minor.At(i / 3, i % 3), expected[i]) << i;
    const Matrix3 corner = m.Minor(3, 3);
    EXPECT_EQ(corner.At(0, 0), F(1));
    EXPECT_EQ(corner.At(2, 2), F(11));
    EXPECT_EQ(m.Minor(0, 0).At(0, 0), F(6));
}

TEST(Matrix4, IdentityDeterminantAndInverse) {
    Matrix4 m = Rows4(kIdentity);
    EXPECT_EQ(m.Determinant(), kOne);
    EXPECT_TRUE(m.Invert());
    ExpectRows(m.m, kIdentity, "inverse of identity");
}

TEST(Matrix4, DeterminantSignsAlternateDownColumnZero) {
    // A permutation with one swap has determinant -1.0; rows 0 and 1 swapped.
    const Fixed rows[16] = {0, kOne, 0, 0, kOne, 0, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne};
    EXPECT_EQ(Rows4(rows).Determinant(), -kOne);
    // The 5 in row 3, column 0 multiplies a minor that is zero, so the determinant is just the
    // diagonal product 2 * 3 * 4.
    const Fixed scaled[16] = {F(2), 0, 0, 0, 0, F(3), 0, 0, 0, 0, F(4), 0, F(5), 0, 0, kOne};
    EXPECT_EQ(Rows4(scaled).Determinant(), F(24));
}

TEST(Matrix4, InvertRefusesBelowRaw33) {
    struct Case {
        Fixed last;
        bool inverts;
    };
    // With an identity above it, the last entry is the determinant itself. The cases therefore sit
    // directly on both sides of the limit: magnitude 32 is refused and 33 accepted, for either
    // sign.
    const Case cases[] = {{32, false}, {-32, false}, {0, false}, {1, false},
                          {33, true},  {-33, true}};
    for (const Case& c : cases) {
        const Fixed rows[16] = {kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, c.last};
        Matrix4 m = Rows4(rows);
        EXPECT_EQ(m.Determinant(), c.last);
        EXPECT_EQ(m.Invert(), c.inverts) << c.last;
        if (c.inverts) {
            // The first three diagonal entries are 33 / 33 and must be exactly 1.0. Multiplying by
            // the truncated reciprocal, raw 130150524, would give 65535, so the order of the
            // operations shows here.
            const Fixed inverse[16] = {kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, 0,
                                       0,    0, 0, DivFx(kOne, c.last)};
            ExpectRows(m.m, inverse, "inverted");
            // A floating-point check of the size, about 1985.9, because the expected row above was
            // itself computed with DivFx.
            EXPECT_NEAR(std::abs(m.At(3, 3)) / 65536.0, 65536.0 / 33, 1.0);
        } else {
            // A refusal must leave all sixteen elements as they were, so the caller still holds
            // its matrix after a false return.
            ExpectRows(m.m, rows, "refused, unchanged");
        }
    }
}

TEST(Matrix4, TranslationInverse) {
    const Fixed rows[16] = {kOne, 0, 0, F(3), 0, kOne, 0, F(-2), 0, 0, kOne, F(5), 0, 0, 0, kOne};
    Matrix4 m = Rows4(rows);
    ASSERT_TRUE(m.Invert());
    const Fixed inverse[16] = {kOne, 0, 0, F(-3), 0, kOne, 0, F(2), 0, 0, kOne, F(-5),
                               0,    0, 0, kOne};
    ExpectRows(m.m, inverse, "translation inverse");
}

TEST(Matrix4, RotationWithTranslationInverse) {
    const Fixed rows[16] = {0, -kOne, 0, F(10), kOne, 0, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne};
    Matrix4 m = Rows4(rows);
    const Vector3 p = m.TransformPoint(Vector3(kOne, 0, 0));
    EXPECT_EQ(p, Vector3(F(10), kOne, 0));
    ASSERT_TRUE(m.Invert());
    // The rotation part is transposed and the offset becomes minus the transposed rotation times
    // (10, 0, 0), which is (0, 10, 0).
    const Fixed inverse[16] = {0, kOne, 0, 0, -kOne, 0, 0, F(10), 0, 0, kOne, 0, 0, 0, 0, kOne};
    ExpectRows(m.m, inverse, "rotation inverse");
    EXPECT_EQ(m.TransformPoint(p), Vector3(kOne, 0, 0));
}

TEST(Matrix4, InverseOfATableRotationUndoesIt) {
    SineTable table;
    // Fill has to come before AxisRotation, which takes its sine and cosine from the table.
    table.Fill();
    Matrix3 r;
    table.AxisRotation(r, F(40), 0, 0, kOne);
    Matrix4 m;
    m.Set(r.At(0, 0), r.At(0, 1), r.At(0, 2), F(2), r.At(1, 0), r.At(1, 1), r.At(1, 2), F(-1),
          r.At(2, 0), r.At(2, 1), r.At(2, 2), F(7), 0, 0, 0, kOne);
    // Invert works in place, so it runs on a copy; m is still needed for the forward transform.
    Matrix4 inverse = m;
    ASSERT_TRUE(inverse.Invert());
    const Vector3 points[] = {{F(1), F(2), F(3)}, {F(-20), F(5), F(0)}, {0, 0, 0}};
    for (const Vector3& p : points) {
        const Vector3 back = inverse.TransformPoint(m.TransformPoint(p));
        // 64 raw units are about 0.001. The table's sine and cosine are coarse, so the rotation
        // need not be exactly orthonormal and only a true inverse, not a transpose, is expected to
        // come this close.
        EXPECT_NEAR(back.x, p.x, 64);
        EXPECT_NEAR(back.y, p.y, 64);
        EXPECT_NEAR(back.z, p.z, 64);
    }
}

TEST(Frustum, ElementsFollowGlFrustum) {
    Fixed out[16];
    // A filler value that no expected element has, so an element the builder failed to write would
    // show.
    for (Fixed& e : out) e = 12345;
    // The top edge is passed before the bottom one, the reverse of glFrustum. Swapping them would
    // turn out[5] from 2 / 2 into -1.
    FrustumMatrixFx(out, F(-2), F(2), F(1), F(-1), F(1), F(9));
    const Fixed expected[16] = {
        DivFx(F(2), F(4)), 0, 0, 0,                       // out[0..3]
        0, DivFx(F(2), F(2)), 0, 0,                       // out[4..7]
        0, 0, -DivFx(F(10), F(8)), -kOne,                 // out[8..11]
        0, 0, -DivFx(MulFx(F(2), F(9)), F(8)), 0,         // out[12..15]
    };
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expected[i]) << i;

    // An off-centre volume, since the symmetric one above makes both edge sums zero: (2 + 0) / (2
    // - 0) = 1 in out[8] and (3 + 1) / (3 - 1) = 2 in out[9].
    FrustumMatrixFx(out, F(0), F(2), F(3), F(1), F(1), F(3));
    EXPECT_EQ(out[8], DivFx(F(2), F(2)));
    EXPECT_EQ(out[9], DivFx(F(4), F(2)));
}

TEST(Perspective, SixtyDegreesSquare) {
    Fixed out[16];
    PerspectiveMatrixFx(out, F(60), kOne, F(2), F(900));
    // 2 * tan(30 degrees) = 1.1547 is raw 75674.45; the builder's degree constant
    // 0.017453888 is a hair above pi/180 (0.017453293), which lands on 75677.58,
    // rounded to 75678.
    const Fixed ymax = 75678;
    EXPECT_NEAR(ymax, 2.0 * std::tan(std::acos(-1.0) / 6) * 65536, 4.0);
    // The scale is twice the near distance over the full height, 4 / (2 * 1.1547), about 1.732.
    // The depth terms are -902 / 898 and -3600 / 898.
    const Fixed expected[16] = {
        DivFx(F(4), 2 * ymax), 0, 0, 0,
        0, DivFx(F(4), 2 * ymax), 0, 0,
        0, 0, NegFx(DivFx(F(902), F(898))), -kOne,
        0, 0, NegFx(DivFx(MulFx(F(2), F(1800)), F(898))), 0,
    };
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_LT(out[10], -kOne);
    EXPECT_GT(out[10], -kOne - 400);  // -902/898 = -1.0045
    EXPECT_LT(out[14], F(-4));
    EXPECT_GT(out[14], F(-4) - 2000);
}

TEST(Perspective, AspectScalesXOnly) {
    Fixed square[16], wide[16];
    PerspectiveMatrixFx(square, F(60), kOne, F(2), F(900));
    PerspectiveMatrixFx(wide, F(60), 87381, F(2), F(900));  // 4:3 = 1.3333
    const Fixed ymax = 75678;
    // The half-width is the aspect times ymax, about 1.54, multiplied and rounded before it is
    // doubled.
    EXPECT_EQ(wide[0], DivFx(F(4), 2 * MulFx(87381, ymax)));
    EXPECT_EQ(wide[5], square[5]);
    EXPECT_EQ(wide[10], square[10]);
}

TEST(LookAt, AlongXWithZUp) {
    Fixed out[16];
    xxgluLookAtMatrixFx(out, 0, 0, 0, kOne, 0, 0, 0, 0, kOne);
    // Forward is (1, 0, 0), so side is forward x up = (0, -1, 0) and the recomputed up is (0, 0,
    // 1). The third row holds forward negated.
    const Fixed rows[16] = {0, -kOne, 0, 0, 0, 0, kOne, 0, -kOne, 0, 0, 0, 0, 0, 0, kOne};
    ExpectRows(out, rows, "look along +x");
    // A point ahead on +x lands on the negative z axis of eye space.
    Matrix4 m;
    // Both arrays are column-major, so a straight copy keeps the layout.
    for (int i = 0; i < 16; ++i) m.m[i] = out[i];
    EXPECT_EQ(m.TransformPoint(Vector3(F(5), 0, 0)), Vector3(0, 0, F(-5)));
}

TEST(LookAt, EyeEqualToCenterGivesZeroRows) {
    Fixed out[16];
    for (Fixed& e : out) e = 777;
    // The forward vector is zero, and so are the side and up vectors crossed from it. Only the
    // constant 1.0 in the corner remains.
    xxgluLookAtMatrixFx(out, F(3), F(4), F(5), F(3), F(4), F(5), 0, 0, kOne);
    const Fixed rows[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOne};
    ExpectRows(out, rows, "degenerate look-at");
}

TEST(LookAt, MatchesTheReferenceSteps) {
    // Steps rebuilt from the 128-bit references, for an offset eye and a tilted up.
    fxref::Source source(2718);
    for (int i = 0; i < 2000; ++i) {
        // Positions stay within 256.0 and up within 1.0, so centre minus eye cannot overflow. A
        // squared length can still pass 32768 and wrap, and the builder has to wrap in the same
        // way.
        const Fixed eye[3] = {source.Next() / 128, source.Next() / 128, source.Next() / 128};
        const Fixed center[3] = {source.Next() / 128, source.Next() / 128, source.Next() / 128};
        const Fixed up[3] = {source.Next() / 32768, source.Next() / 32768, source.Next() / 32768};
        Fixed f[3] = {center[0] - eye[0], center[1] - eye[1], center[2] - eye[2]};
        // Unit may write over its own input, because it computes the length before changing any
        // component.
        fxref::Unit(f, f);
        Fixed s[3], u[3];
        fxref::Cross(s, f, up);
        fxref::Unit(s, s);
        fxref::Cross(u, s, f);
        fxref::Unit(u, u);
        // The three products are summed at full width and floored once, unlike Matrix3::Transform,
        // which rounds each term.
        auto wdot = [](const Fixed* a, const Fixed* b) {
            return fxref::Mod32(fxref::FloorDiv65536(fxref::Wide{a[0]} * b[0] +
                                                     fxref::Wide{a[1]} * b[1] +
                                                     fxref::Wide{a[2]} * b[2]));
        };
        // The dot products are negated after flooring; flooring a negated sum could differ by one
        // raw unit. The last one stays positive because its row is already minus f.
        const Fixed rows[16] = {s[0],  s[1],  s[2],  NegFx(wdot(s, eye)),
                                u[0],  u[1],  u[2],  NegFx(wdot(u, eye)),
                                -f[0], -f[1], -f[2], wdot(f, eye),
                                0,     0,     0,     kOne};
        Fixed out[16];
        xxgluLookAtMatrixFx(out, eye[0], eye[1], eye[2], center[0], center[1], center[2],
                            up[0], up[1], up[2]);
        // k counts in row order, so k / 4 is the row and k % 4 the column of the column-major
        // output.
        for (int k = 0; k < 16; ++k) ASSERT_EQ(out[4 * (k % 4) + k / 4], rows[k]) << i << " " << k;
    }
}

}  // namespace
