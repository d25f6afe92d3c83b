// Small vector, matrix and quaternion helpers of the simulator core.
// Cross products use the usual component formula; the left-handed meaning of
// the frames lives in the physics, not here.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "hostapi.h"

namespace host {

inline double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Len(const VECTOR3& a) { return std::sqrt(Dot(a, a)); }
inline VECTOR3 Unit(const VECTOR3& a) {
    double l = Len(a);
    return l > 0 ? a / l : VECTOR3{0, 0, 0};
}
inline VECTOR3 Hadamard(const VECTOR3& a, const VECTOR3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline bool Finite(const VECTOR3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

inline MATRIX3 Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
inline MATRIX3 Zero3() { return {0, 0, 0, 0, 0, 0, 0, 0, 0}; }
inline VECTOR3 Mul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
            m.m31 * v.x + m.m32 * v.y + m.m33 * v.z};
}
// Transpose of m times v.
inline VECTOR3 TMul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m21 * v.y + m.m31 * v.z, m.m12 * v.x + m.m22 * v.y + m.m32 * v.z,
            m.m13 * v.x + m.m23 * v.y + m.m33 * v.z};
}
inline MATRIX3 Transpose(const MATRIX3& m) { return {m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33}; }
inline MATRIX3 MatMul(const MATRIX3& a, const MATRIX3& b) {
    return {a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31, a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
            a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33, a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31,
            a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32, a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
            a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31, a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
            a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33};
}
inline MATRIX3 MatAdd(const MATRIX3& a, const MATRIX3& b) {
    return {a.m11 + b.m11, a.m12 + b.m12, a.m13 + b.m13, a.m21 + b.m21, a.m22 + b.m22,
            a.m23 + b.m23, a.m31 + b.m31, a.m32 + b.m32, a.m33 + b.m33};
}
inline MATRIX3 MatScale(const MATRIX3& a, double s) {
    return {a.m11 * s, a.m12 * s, a.m13 * s, a.m21 * s, a.m22 * s, a.m23 * s, a.m31 * s, a.m32 * s, a.m33 * s};
}
inline MATRIX3 Columns(const VECTOR3& c1, const VECTOR3& c2, const VECTOR3& c3) {
    return {c1.x, c2.x, c3.x, c1.y, c2.y, c3.y, c1.z, c2.z, c3.z};
}
inline MATRIX3 Diag(const VECTOR3& d) { return {d.x, 0, 0, 0, d.y, 0, 0, 0, d.z}; }
inline double Det(const MATRIX3& m) {
    return m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) - m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
           m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
}
// Inverse of a symmetric positive-definite inertia; a singular matrix gives
// the zero matrix, so a body without inertia simply does not turn.
inline MATRIX3 Inverse(const MATRIX3& m) {
    double d = Det(m);
    if (!(std::fabs(d) > 1e-300)) return Zero3();
    double i = 1.0 / d;
    return {(m.m22 * m.m33 - m.m23 * m.m32) * i, (m.m13 * m.m32 - m.m12 * m.m33) * i,
            (m.m12 * m.m23 - m.m13 * m.m22) * i, (m.m23 * m.m31 - m.m21 * m.m33) * i,
            (m.m11 * m.m33 - m.m13 * m.m31) * i, (m.m13 * m.m21 - m.m11 * m.m23) * i,
            (m.m21 * m.m32 - m.m22 * m.m31) * i, (m.m12 * m.m31 - m.m11 * m.m32) * i,
            (m.m11 * m.m22 - m.m12 * m.m21) * i};
}
// True when m is the identity bit for bit (its zeros +0): products with it
// may then be skipped, since they give back their operand exactly.
inline bool IsIdentity(const MATRIX3& m) {
    std::uint64_t b[9];
    std::memcpy(b, &m, sizeof b);
    constexpr std::uint64_t one = 0x3ff0000000000000ULL;
    return b[0] == one && b[4] == one && b[8] == one && (b[1] | b[2] | b[3] | b[5] | b[6] | b[7]) == 0;
}
// Q diag(d) Q^T, each element rounded as the two full products would give it
// (the terms with a zero factor drop out exactly).
inline MATRIX3 RotatedDiag(const MATRIX3& Q, const VECTOR3& d) {
    const double a11 = Q.m11 * d.x, a12 = Q.m12 * d.y, a13 = Q.m13 * d.z;
    const double a21 = Q.m21 * d.x, a22 = Q.m22 * d.y, a23 = Q.m23 * d.z;
    const double a31 = Q.m31 * d.x, a32 = Q.m32 * d.y, a33 = Q.m33 * d.z;
    return {a11 * Q.m11 + a12 * Q.m12 + a13 * Q.m13, a11 * Q.m21 + a12 * Q.m22 + a13 * Q.m23,
            a11 * Q.m31 + a12 * Q.m32 + a13 * Q.m33, a21 * Q.m11 + a22 * Q.m12 + a23 * Q.m13,
            a21 * Q.m21 + a22 * Q.m22 + a23 * Q.m23, a21 * Q.m31 + a22 * Q.m32 + a23 * Q.m33,
            a31 * Q.m11 + a32 * Q.m12 + a33 * Q.m13, a31 * Q.m21 + a32 * Q.m22 + a33 * Q.m23,
            a31 * Q.m31 + a32 * Q.m32 + a33 * Q.m33};
}
// Inertia of a point mass at offset d: m (|d|^2 I - d d^T).
inline MATRIX3 PointInertia(double m, const VECTOR3& d) {
    double dd = Dot(d, d);
    return {m * (dd - d.x * d.x), -m * d.x * d.y, -m * d.x * d.z, -m * d.y * d.x, m * (dd - d.y * d.y),
            -m * d.y * d.z, -m * d.z * d.x, -m * d.z * d.y, m * (dd - d.z * d.z)};
}

// The frame rotations and Euler convention the modules use:
// EulerMatrix(a, b, g) = FrameRotX(a) FrameRotY(b) FrameRotZ(g).
inline MATRIX3 EulerMatrix(const VECTOR3& e) {
    double ca = std::cos(e.x), sa = std::sin(e.x), cb = std::cos(e.y), sb = std::sin(e.y), cg = std::cos(e.z),
           sg = std::sin(e.z);
    return {cb * cg,
            cb * sg,
            -sb,
            -ca * sg + sa * sb * cg,
            ca * cg + sa * sb * sg,
            sa * cb,
            sa * sg + ca * sb * cg,
            -sa * cg + ca * sb * sg,
            ca * cb};
}
inline VECTOR3 EulerFromMatrix(const MATRIX3& m) {
    double s = -m.m13;
    if (s > 1) s = 1;
    if (s < -1) s = -1;
    double b = std::asin(s);
    if (std::fabs(m.m13) < 1.0 - 1e-12) return {std::atan2(m.m23, m.m33), b, std::atan2(m.m12, m.m11)};
    // Gimbal lock: put the whole turn about x.
    return {std::atan2(-m.m32, m.m22), b, 0.0};
}

struct Quat {
    double w, x, y, z;
};
inline Quat QMul(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Quat QNormalize(const Quat& q) {
    double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(n > 0)) return {1, 0, 0, 0};
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}
inline MATRIX3 QuatToMatrix(const Quat& q) {
    double w = q.w, x = q.x, y = q.y, z = q.z;
    return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}
inline Quat MatrixToQuat(const MATRIX3& m) {
    double tr = m.m11 + m.m22 + m.m33;
    Quat q;
    if (tr > 0) {
        double s = std::sqrt(tr + 1.0) * 2;
        q = {0.25 * s, (m.m32 - m.m23) / s, (m.m13 - m.m31) / s, (m.m21 - m.m12) / s};
    } else if (m.m11 > m.m22 && m.m11 > m.m33) {
        double s = std::sqrt(1.0 + m.m11 - m.m22 - m.m33) * 2;
        q = {(m.m32 - m.m23) / s, 0.25 * s, (m.m12 + m.m21) / s, (m.m13 + m.m31) / s};
    } else if (m.m22 > m.m33) {
        double s = std::sqrt(1.0 + m.m22 - m.m11 - m.m33) * 2;
        q = {(m.m13 - m.m31) / s, (m.m12 + m.m21) / s, 0.25 * s, (m.m23 + m.m32) / s};
    } else {
        double s = std::sqrt(1.0 + m.m33 - m.m11 - m.m22) * 2;
        q = {(m.m21 - m.m12) / s, (m.m13 + m.m31) / s, (m.m23 + m.m32) / s, 0.25 * s};
    }
    return QNormalize(q);
}
// Nearest rotation to m (removes rounding drift of composed matrices).
inline MATRIX3 Orthonormalize(const MATRIX3& m) { return QuatToMatrix(MatrixToQuat(m)); }

// Orthonormal frame with first axis along d and second toward r (columns).
inline MATRIX3 FrameOf(const VECTOR3& d, const VECTOR3& r) {
    VECTOR3 e1 = Unit(d);
    if (Len(e1) == 0) e1 = {0, 0, 1};
    VECTOR3 e2 = r - e1 * Dot(r, e1);
    if (Len(e2) < 1e-12) {
        // r is missing or parallel to d: any perpendicular serves.
        e2 = std::fabs(e1.x) < 0.9 ? Cross(e1, VECTOR3{1, 0, 0}) : Cross(e1, VECTOR3{0, 1, 0});
    }
    e2 = Unit(e2);
    return Columns(e1, e2, Cross(e1, e2));
}

}  // namespace host
