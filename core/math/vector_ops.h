// Plain vector and matrix operations on the host's VECTOR3 and MATRIX3.
// +, -, and scalar * and / on VECTOR3 come from hostapi.h. Everything here
// takes values and returns new values; nothing allocates.
#pragma once

#include <algorithm>
#include <cmath>

#include "hostapi.h"

namespace pmath {

// Returns a · b.
inline double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Returns a × b by the usual component formula (no handedness correction).
inline VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Returns the Euclidean length of v.
inline double Length(const VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Returns v divided by its length; v must not be the zero vector.
inline VECTOR3 Unit(const VECTOR3& v) {
    const double len = Length(v);
    return {v.x / len, v.y / len, v.z / len};
}

// Returns s·v.
inline VECTOR3 Scale(double s, const VECTOR3& v) { return {s * v.x, s * v.y, s * v.z}; }

// Returns the matrix whose rows are (m11, m12, m13), (m21, …), (m31, …).
inline MATRIX3 MakeMatrix(double m11, double m12, double m13, double m21, double m22, double m23, double m31,
                          double m32, double m33) {
    return MATRIX3{m11, m12, m13, m21, m22, m23, m31, m32, m33};
}

// Returns the matrix whose columns are x, y and z.
inline MATRIX3 FromColumns(const VECTOR3& x, const VECTOR3& y, const VECTOR3& z) {
    return MakeMatrix(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

// Column 0, 1 or 2 of m: for a rotation matrix, where it carries the x, y or
// z axis.
inline VECTOR3 Column(const MATRIX3& m, int col) {
    switch (col) {
        case 0: return {m.m11, m.m21, m.m31};
        case 1: return {m.m12, m.m22, m.m32};
        default: return {m.m13, m.m23, m.m33};
    }
}

// Returns the 3×3 identity.
inline MATRIX3 Identity() { return MakeMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// Returns M·v: the rows of M dotted with v.
inline VECTOR3 Mul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
            m.m31 * v.x + m.m32 * v.y + m.m33 * v.z};
}

// Returns Mᵀ·v: the columns of M dotted with v.
inline VECTOR3 TransposeMul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m21 * v.y + m.m31 * v.z, m.m12 * v.x + m.m22 * v.y + m.m32 * v.z,
            m.m13 * v.x + m.m23 * v.y + m.m33 * v.z};
}

// Returns the row-by-column product A·B.
inline MATRIX3 Mul(const MATRIX3& a, const MATRIX3& b) {
    return MakeMatrix(a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31, a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
                      a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33,
                      a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31, a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32,
                      a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
                      a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31, a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
                      a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33);
}

// Returns Aᵀ.
inline MATRIX3 Transpose(const MATRIX3& a) {
    return MakeMatrix(a.m11, a.m21, a.m31, a.m12, a.m22, a.m32, a.m13, a.m23, a.m33);
}

// Returns the elementwise sum A + B.
inline MATRIX3 Add(const MATRIX3& a, const MATRIX3& b) {
    return MakeMatrix(a.m11 + b.m11, a.m12 + b.m12, a.m13 + b.m13, a.m21 + b.m21, a.m22 + b.m22, a.m23 + b.m23,
                      a.m31 + b.m31, a.m32 + b.m32, a.m33 + b.m33);
}

// Returns s·M.
inline MATRIX3 Scale(double s, const MATRIX3& m) {
    return MakeMatrix(s * m.m11, s * m.m12, s * m.m13, s * m.m21, s * m.m22, s * m.m23, s * m.m31, s * m.m32,
                      s * m.m33);
}

// Element (row, col) of m, both 0-based; indices must be 0, 1 or 2.
inline double At(const MATRIX3& m, int row, int col) {
    const double e[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
    return e[3 * row + col];
}

// Clamps a cosine or sine that rounding pushed just past ±1 back onto the
// interval, so acos and asin of a unit-vector product never give NaN. NaN
// stays NaN.
inline double ClampUnit(double x) { return std::clamp(x, -1.0, 1.0); }

}  // namespace pmath
