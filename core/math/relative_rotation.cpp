#include "relative_rotation.h"

#include <cmath>

#include "angles.h"
#include "math_error.h"
#include "rotations.h"
#include "vector_ops.h"

namespace pmath {

namespace {

// Element (i, j) of AᵀB, as Mul(Transpose(a), b) works it out.
double ProductElement(const MATRIX3& a, int i, const MATRIX3& b, int j) { return Dot(Column(a, i), Column(b, j)); }

}  // namespace

double TurnCosine(const MATRIX3& a, const MATRIX3& b) {
    return (ProductElement(a, 0, b, 0) + ProductElement(a, 1, b, 1) + ProductElement(a, 2, b, 2) - 1.0) * 0.5;
}

// (−K23, K13, −K12) with K = (P − Pᵀ)/2.
VECTOR3 SkewAxis(const MATRIX3& a, const MATRIX3& b) {
    return {(ProductElement(a, 2, b, 1) - ProductElement(a, 1, b, 2)) * 0.5,
            (ProductElement(a, 0, b, 2) - ProductElement(a, 2, b, 0)) * 0.5,
            (ProductElement(a, 1, b, 0) - ProductElement(a, 0, b, 1)) * 0.5};
}

AxisAngle RelativeRotation(const MATRIX3& a, const MATRIX3& b) {
    const double cosine = TurnCosine(a, b);
    // For two orthonormal matrices the cosine overshoots ±1 by a few 1e-16
    // when the attitudes coincide (or are half a turn apart); such an
    // overshoot is rounding, not a failure. Anything larger means the inputs
    // are not rotations. Written so that NaN fails too.
    if (!(std::fabs(cosine) <= 1.0 + kTurnCosineRounding)) LogAndThrow("arccos argument modulus greater than unity");
    const double c = ClampUnit(cosine);
    AxisAngle out{};
    out.angle = std::acos(c);

    // Above the limit the skew part is too small to give the axis.
    if (out.angle * kDegPerRad <= kSkewBranchLimitDeg) {
        out.axis = SkewAxis(a, b);
        return out;
    }

    const MATRIX3 p = Mul(Transpose(a), b);

    // Q = (P + Pᵀ)/2 = k·kᵀ·(1 − c) + c·I. Its diagonal gives the size of
    // each axis component, k_i = √((Q_ii − c)/(1 − c)), and its off-diagonals
    // the products k_i·k_j·(1 − c).
    const double q[3][3] = {{p.m11, (p.m12 + p.m21) * 0.5, (p.m13 + p.m31) * 0.5},
                            {(p.m12 + p.m21) * 0.5, p.m22, (p.m23 + p.m32) * 0.5},
                            {(p.m13 + p.m31) * 0.5, (p.m23 + p.m32) * 0.5, p.m33}};
    // sin θ·k: the skew terms −K23, K13, −K12.
    const double skew[3] = {(p.m32 - p.m23) * 0.5, (p.m13 - p.m31) * 0.5, (p.m21 - p.m12) * 0.5};
    const double oneMinusC = 1.0 - c;
    double size[3];
    for (int i = 0; i < 3; ++i) size[i] = (q[i][i] - c) / oneMinusC;

    // The largest component is the reference: it is at least 1/√3, so its
    // skew term fixes the overall sign and its products fix the others'
    // signs reliably.
    const int r = size[0] >= size[1] && size[0] >= size[2] ? 0 : size[1] >= size[2] ? 1 : 2;
    double k[3];
    k[r] = std::sqrt(size[r]);
    // The other two from their products with the reference: the same values
    // as the square roots of their diagonal terms, but a square root of a
    // difference near zero keeps only half the digits (a component that is
    // really 0 would come out near 1e-8).
    for (int j = 0; j < 3; ++j) {
        if (j != r) k[j] = std::fabs(q[r][j]) / (k[r] * oneMinusC);
    }
    if (skew[r] < 0) {
        for (double& kj : k) kj = -kj;
    }
    for (int j = 0; j < 3; ++j) {
        if (j != r && q[r][j] < 0) k[j] = -k[j];
    }
    out.axis = {k[0], k[1], k[2]};
    return out;
}

AxisAngle RelativeRotationEuler(const VECTOR3& e1, const VECTOR3& e2) {
    return RelativeRotation(EulerMatrix(e1), EulerMatrix(e2));
}

}  // namespace pmath
