// SPDX-License-Identifier: MIT
// 3x3 and 4x4 Fixed matrices in GL's column-major layout (row i, column j at
// index n*j + i), so a Matrix4 goes straight to glLoadMatrixx / glMultMatrixx.
// Set takes the elements row by row as written on paper. A new matrix is all zeros;
// fill it with Set, a builder or a copy. Products are MulFx,
// quotients DivFx, sums wrap. Angles of the viewing builders are degrees.
#pragma once

#include "fxmath/Fixed.h"

struct Matrix3 {
    Fixed m[9] = {};

    void Set(Fixed a11, Fixed a12, Fixed a13, Fixed a21, Fixed a22, Fixed a23, Fixed a31,
             Fixed a32, Fixed a33);
    Fixed At(int row, int col) const { return m[3 * col + row]; }
    Vector3 Transform(Vector3 v) const;  // M * v; v by value, so v = M.Transform(v) is safe
    Fixed Determinant() const;           // expansion along column 0
};

struct Matrix4 {
    Fixed m[16] = {};

    void Set(Fixed a11, Fixed a12, Fixed a13, Fixed a14, Fixed a21, Fixed a22, Fixed a23,
             Fixed a24, Fixed a31, Fixed a32, Fixed a33, Fixed a34, Fixed a41, Fixed a42,
             Fixed a43, Fixed a44);
    Fixed At(int row, int col) const { return m[4 * col + row]; }
    Vector3 TransformPoint(Vector3 p) const;      // upper three rows on (p, 1); no divide by w
    Vector3 TransformDirection(Vector3 d) const;  // upper-left 3x3 block on d
    Matrix3 Minor(uint8_t row, uint8_t col) const;
    Fixed Determinant() const;
    // Replaces the matrix by its inverse; refuses (false, unchanged) when the raw
    // determinant lies strictly between -33 and 33.
    bool Invert();
};

// glFrustum's matrix; note top before bottom. Needs right != left, top != bottom, far != near.
void FrustumMatrixFx(Fixed out[16], Fixed left, Fixed right, Fixed top, Fixed bottom,
                     Fixed near, Fixed far);
// The only floating point of fxmath: tangent of half the field of view, run once.
void PerspectiveMatrixFx(Fixed out[16], Fixed fovyDegrees, Fixed aspect, Fixed near,
                         Fixed far);

extern "C" ZV_EXPORT void xxgluLookAtMatrixFx(Fixed out[16], Fixed eyeX, Fixed eyeY,
                                              Fixed eyeZ, Fixed centerX, Fixed centerY,
                                              Fixed centerZ, Fixed upX, Fixed upY, Fixed upZ);
