#include "relative_rotation.h"

#include <algorithm>
#include <cmath>

#include "angles.h"
#include "math_error.h"
#include "rotations.h"
#include "vector_ops.h"

namespace pmath {
namespace {

// The cosine (trace − 1)/2 of AᵀB for two orthonormal matrices overshoots ±1
// by a few 1e-16 when the attitudes coincide (or are half a turn apart); such
// an overshoot is rounding, not a failure. Anything larger means the inputs are
// not rotations.
constexpr double kCosineRounding = 1e-12;

// Above this angle the skew part of AᵀB is too small to give the axis.
constexpr double kSkewBranchLimitDeg = 170.0;  // [deg]

}  // namespace

AxisAngle RelativeRotation(const MATRIX3& a, const MATRIX3& b) {
    const MATRIX3 p = Mul(Transpose(a), b);
    double c = (p.m11 + p.m22 + p.m33 - 1.0) * 0.5;
    // Written so that NaN fails too.
    if (!(std::fabs(c) <= 1.0 + kCosineRounding)) LogAndThrow("arccos argument modulus greater than unity");
    c = ClampUnit(c);
    AxisAngle out{};
    out.angle = std::acos(c);

    if (out.angle * kDegPerRad <= kSkewBranchLimitDeg) {
        // (−K23, K13, −K12) with K = (P − Pᵀ)/2: sin θ times the axis.
        out.axis = {(p.m32 - p.m23) * 0.5, (p.m13 - p.m31) * 0.5, (p.m21 - p.m12) * 0.5};
        return out;
    }

    // Q = (P + Pᵀ)/2 = k·kᵀ·(1 − c) + c·I gives the axis components' sizes;
    // rounding may leave a radicand a hair below zero for a component that
    // is really zero.
    const double q11 = p.m11, q22 = p.m22, q33 = p.m33;
    const double q12 = (p.m12 + p.m21) * 0.5, q13 = (p.m13 + p.m31) * 0.5, q23 = (p.m23 + p.m32) * 0.5;
    const double oneMinusC = 1.0 - c;
    double kx = std::sqrt(std::max(0.0, (q11 - c) / oneMinusC));
    double ky = std::sqrt(std::max(0.0, (q22 - c) / oneMinusC));
    double kz = std::sqrt(std::max(0.0, (q33 - c) / oneMinusC));
    const double skewX = (p.m32 - p.m23) * 0.5;  // −K23 = sin θ·kx
    const double skewY = (p.m13 - p.m31) * 0.5;  // K13 = sin θ·ky
    const double skewZ = (p.m21 - p.m12) * 0.5;  // −K12 = sin θ·kz

    // The largest component as reference: its skew term fixes the overall
    // sign and its products with the others (Q's off-diagonals) fix theirs, so
    // it must be clearly non-zero; the largest is at least 1/√3.
    if (kx >= ky && kx >= kz) {
        if (skewX < 0) kx = -kx, ky = -ky, kz = -kz;
        if (q12 < 0) ky = -ky;
        if (q13 < 0) kz = -kz;
    } else if (ky >= kz) {
        if (skewY < 0) kx = -kx, ky = -ky, kz = -kz;
        if (q12 < 0) kx = -kx;
        if (q23 < 0) kz = -kz;
    } else {
        if (skewZ < 0) kx = -kx, ky = -ky, kz = -kz;
        if (q13 < 0) kx = -kx;
        if (q23 < 0) ky = -ky;
    }
    out.axis = {kx, ky, kz};
    return out;
}

AxisAngle RelativeRotationEuler(const VECTOR3& e1, const VECTOR3& e2) {
    return RelativeRotation(EulerMatrix(e1), EulerMatrix(e2));
}

}  // namespace pmath
