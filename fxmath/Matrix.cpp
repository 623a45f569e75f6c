// SPDX-License-Identifier: MIT
// Matrix3/Matrix4 operations and the viewing builders. Elements are read and
// written through column-major indexes (row i, column j at n*j + i); every product
// is MulFx, every quotient DivFx, every sum wraps. The perspective builder is the
// one place in fxmath that uses floating point, and only to find the near plane's
// half-height once.
#include "fxmath/Matrix.h"

#include <cmath>

namespace {

// Implements fixed-point matrix algebra and builds the projection and view matrices for OpenGL's
// column-major layout. Inversion rests on a chain: Minor cuts a 3x3 out of the 4x4, its
// determinant gives a cofactor, and the cofactors give both the 4x4 determinant and the inverse.
// The perspective builder only works out symmetric edges and leaves the matrix to the frustum
// builder. The look-at builder relies on the exported vector helpers instead and sums its
// translation in 64 bits, so its rounding differs from that of the matrix products.
constexpr Fixed kTwo = 131072;  // 2.0
constexpr Fixed kMinDeterminant = 33;  // 0.000504: below this the inverse is noise

// +1.0 or -1.0 by the parity of row + column; multiplying by it is exact.
constexpr Fixed CofactorSign(int row, int col) {
    return ((row + col) & 1) == 0 ? kFixedOne : -kFixedOne;
}

Fixed Sum3(Fixed a, Fixed b, Fixed c) { return AddFx(AddFx(a, b), c); }

// a*b + c*d + e*f summed from exact 64-bit products, shifted once.
Fixed WideDot(const Fixed a[3], const Fixed b[3]) {
    // Unsigned, so that a wrapping sum is defined. Shifting once keeps fractions that separate
    // products lose: three raw products of 32768 sum to 98304 and give 1, where three MulFx
    // results would each be 0.
    uint64_t sum = 0;
    for (int i = 0; i < 3; ++i) sum += static_cast<uint64_t>(int64_t{a[i]} * int64_t{b[i]});
    return static_cast<Fixed>(static_cast<uint32_t>(sum >> 16));
}

}  // namespace

void Matrix3::Set(Fixed a11, Fixed a12, Fixed a13, Fixed a21, Fixed a22, Fixed a23, Fixed a31,
                  Fixed a32, Fixed a33) {
    // Arguments come row by row but storage is by column, so a12 (row 0, column 1) lands at index
    // 3.
    m[0] = a11; m[3] = a12; m[6] = a13;
    m[1] = a21; m[4] = a22; m[7] = a23;
    m[2] = a31; m[5] = a32; m[8] = a33;
}

Vector3 Matrix3::Transform(Vector3 v) const {
    Vector3 r;
    r.x = Sum3(MulFx(m[0], v.x), MulFx(m[3], v.y), MulFx(m[6], v.z));
    r.y = Sum3(MulFx(m[1], v.x), MulFx(m[4], v.y), MulFx(m[7], v.z));
    r.z = Sum3(MulFx(m[2], v.x), MulFx(m[5], v.y), MulFx(m[8], v.z));
    return r;
}

Fixed Matrix3::Determinant() const {
    const Fixed m00 = At(0, 0), m01 = At(0, 1), m02 = At(0, 2);
    const Fixed m10 = At(1, 0), m11 = At(1, 1), m12 = At(1, 2);
    const Fixed m20 = At(2, 0), m21 = At(2, 1), m22 = At(2, 2);
    // Expands along column 0: c0, c1 and c2 are the 2x2 determinants left after removing rows 0, 1
    // and 2, and the middle one is subtracted.
    const Fixed c0 = SubFx(MulFx(m11, m22), MulFx(m21, m12));
    const Fixed c1 = SubFx(MulFx(m01, m22), MulFx(m21, m02));
    const Fixed c2 = SubFx(MulFx(m01, m12), MulFx(m11, m02));
    return AddFx(SubFx(MulFx(m00, c0), MulFx(m10, c1)), MulFx(m20, c2));
}

void Matrix4::Set(Fixed a11, Fixed a12, Fixed a13, Fixed a14, Fixed a21, Fixed a22, Fixed a23,
                  Fixed a24, Fixed a31, Fixed a32, Fixed a33, Fixed a34, Fixed a41, Fixed a42,
                  Fixed a43, Fixed a44) {
    m[0] = a11; m[4] = a12; m[8] = a13;  m[12] = a14;
    m[1] = a21; m[5] = a22; m[9] = a23;  m[13] = a24;
    m[2] = a31; m[6] = a32; m[10] = a33; m[14] = a34;
    m[3] = a41; m[7] = a42; m[11] = a43; m[15] = a44;
}

Vector3 Matrix4::TransformPoint(Vector3 p) const {
    Vector3 r;
    // The translation in elements 12 to 14 is added unscaled, as for a point with w = 1. The
    // bottom row is not read and there is no division by w.
    r.x = AddFx(Sum3(MulFx(m[0], p.x), MulFx(m[4], p.y), MulFx(m[8], p.z)), m[12]);
    r.y = AddFx(Sum3(MulFx(m[1], p.x), MulFx(m[5], p.y), MulFx(m[9], p.z)), m[13]);
    r.z = AddFx(Sum3(MulFx(m[2], p.x), MulFx(m[6], p.y), MulFx(m[10], p.z)), m[14]);
    return r;
}

// Leaves out the translation, so a direction turns and scales with the matrix but does not move.
Vector3 Matrix4::TransformDirection(Vector3 d) const {
    Vector3 r;
    r.x = Sum3(MulFx(m[0], d.x), MulFx(m[4], d.y), MulFx(m[8], d.z));
    r.y = Sum3(MulFx(m[1], d.x), MulFx(m[5], d.y), MulFx(m[9], d.z));
    r.z = Sum3(MulFx(m[2], d.x), MulFx(m[6], d.y), MulFx(m[10], d.z));
    return r;
}

Matrix3 Matrix4::Minor(uint8_t row, uint8_t col) const {
    // Gathered first and then made into the result whole, so that it is not zero-filled
    // (a library call on 32-bit cores) only to be overwritten.
    Fixed e[9];
    int j3 = 0;
    for (int j = 0; j < 4; ++j) {
        if (j == col) continue;
        int i3 = 0;
        for (int i = 0; i < 4; ++i) {
            if (i == row) continue;
            e[3 * j3 + i3] = At(i, j);
            ++i3;
        }
        ++j3;
    }
    return Matrix3{{e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]}};
}

Fixed Matrix4::Determinant() const {
    Fixed det = 0;
    for (uint8_t i = 0; i < 4; ++i) {
        // Expansion along column 0, with signs +, -, +, - going down the rows.
        const Fixed term = MulFx(At(i, 0), Minor(i, 0).Determinant());
        det = AddFx(det, MulFx(term, CofactorSign(i, 0)));
    }
    return det;
}

bool Matrix4::Invert() {
    const Fixed det = Determinant();
    if (det > -kMinDeterminant && det < kMinDeterminant) return false;
    Fixed inverse[16];
    const FxDivisor byDet(det);  // DivFx(cofactor, det), the divisor worked out once
    for (uint8_t s = 0; s < 4; ++s) {
        for (uint8_t p = 0; p < 4; ++p) {
            const Fixed cofactor = MulFx(Minor(s, p).Determinant(), CofactorSign(s, p));
            inverse[4 * s + p] = byDet.Divide(cofactor);  // row p, column s: the transpose
        }
    }
    for (int i = 0; i < 16; ++i) m[i] = inverse[i];
    return true;
}

// Top comes before bottom here, unlike in glFrustum. Opposite edges must differ, and so must near
// and far, since their differences are divisors.
void FrustumMatrixFx(Fixed out[16], Fixed left, Fixed right, Fixed top, Fixed bottom,
                     Fixed near, Fixed far) {
    for (int i = 0; i < 16; ++i) out[i] = 0;
    const Fixed width = SubFx(right, left);
    const Fixed height = SubFx(top, bottom);
    const Fixed depth = SubFx(far, near);
    out[0] = DivFx(MulFx(kTwo, near), width);
    out[5] = DivFx(MulFx(kTwo, near), height);
    out[8] = DivFx(AddFx(right, left), width);
    out[9] = DivFx(AddFx(top, bottom), height);
    out[10] = NegFx(DivFx(AddFx(far, near), depth));
    // Copies -z into w, so the later perspective divide is by the distance in front of the eye.
    out[11] = -kFixedOne;
    // The product wraps in 32 bits, so 2 * far * near has to stay below 32768.0: near 1.0 with far
    // 1000.0 gives 2000.0 and fits.
    out[14] = NegFx(DivFx(MulFx(kTwo, MulFx(far, near)), depth));
}

void PerspectiveMatrixFx(Fixed out[16], Fixed fovyDegrees, Fixed aspect, Fixed near,
                         Fixed far) {
    // The float and double steps are kept exactly as they are, so the projection
    // comes out the same bits on every build.
    const float nearF = static_cast<float>(near) / 65536.0f;
    const float half =
        static_cast<float>(static_cast<double>(fovyDegrees) / 65536.0 * 0.017453888f / 2.0);
    // Half the view angle spans from the axis to the top edge, so its tangent times near is the
    // half-height: 90 degrees with near 1.0 gives about 1.0.
    const double y = std::tan(static_cast<double>(half)) * static_cast<double>(nearF);
    // The cast truncates toward zero, so adding a half with the sign of y rounds to nearest: 10.6
    // becomes 11 and -10.6 becomes -11.
    const Fixed ymax = static_cast<Fixed>(y * 65536.0 + (y > 0 ? 0.5 : -0.5));
    const Fixed xmax = MulFx(aspect, ymax);
    FrustumMatrixFx(out, NegFx(xmax), xmax, ymax, NegFx(ymax), near, far);
}

extern "C" void xxgluLookAtMatrixFx(Fixed out[16], Fixed eyeX, Fixed eyeY, Fixed eyeZ,
                                    Fixed centerX, Fixed centerY, Fixed centerZ, Fixed upX,
                                    Fixed upY, Fixed upZ) {
    const Fixed eye[3] = {eyeX, eyeY, eyeZ};
    const Fixed up[3] = {upX, upY, upZ};
    Fixed f[3] = {SubFx(centerX, eyeX), SubFx(centerY, eyeY), SubFx(centerZ, eyeZ)};
    // The squared length must fit in 16.16, so the centre has to lie less than about 181 units
    // from the eye. If the two coincide, f stays zero, and so do s and u.
    xxgluUnitFx(f, f);
    Fixed s[3];
    // The side vector comes from the view direction and up, which must not be parallel: their
    // cross product would be zero and stay zero when normalised.
    xxgluCrossFx(s, f, up);
    xxgluUnitFx(s, s);
    Fixed u[3];
    // Up is rebuilt from the two unit vectors, so the up passed in need not be perpendicular to
    // the view direction.
    xxgluCrossFx(u, s, f);
    xxgluUnitFx(u, u);

    out[0] = s[0]; out[4] = s[1]; out[8] = s[2];  out[12] = NegFx(WideDot(s, eye));
    out[1] = u[0]; out[5] = u[1]; out[9] = u[2];  out[13] = NegFx(WideDot(u, eye));
    out[2] = NegFx(f[0]); out[6] = NegFx(f[1]); out[10] = NegFx(f[2]);
    // Positive, unlike the other two translations: the third row holds -f, and negating its dot
    // product with the eye cancels the sign.
    out[14] = WideDot(f, eye);
    out[3] = 0; out[7] = 0; out[11] = 0; out[15] = kFixedOne;
}
