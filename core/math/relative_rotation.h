// The eigen-axis and angle of the turn between two attitudes.
#pragma once

#include "hostapi.h"

namespace pmath {

struct AxisAngle {
    VECTOR3 axis;  // not normalised up to 170°: its length is sin(angle)
    double angle;  // [rad], in [0, π]
};

// Returns (v, θ) with A·R(unit(v), θ) = B, where R(k, θ) is the active rotation
// k·kᵀ·(1 − cos θ) + cos θ·I + sin θ·[k]ₓ and A, B are rotation matrices. Up
// to 170° v is the skew part of AᵀB (length sin θ, zero for equal matrices);
// above 170° v is the unit axis. A cosine of AᵀB outside [−1, 1] beyond
// rounding (the matrices are not rotations, or hold NaN) logs and throws
// "arccos argument modulus greater than unity".
AxisAngle RelativeRotation(const MATRIX3& a, const MATRIX3& b);

// The parts of RelativeRotation a caller can often decide from without the
// arc cosine, each worked out as RelativeRotation does: the cosine
// (trace(AᵀB) − 1)/2, not yet checked or clamped, and the skew part of AᵀB,
// sin θ times the axis (RelativeRotation's axis up to kSkewBranchLimitDeg).
double TurnCosine(const MATRIX3& a, const MATRIX3& b);
VECTOR3 SkewAxis(const MATRIX3& a, const MATRIX3& b);
// RelativeRotation's bound on the cosine: beyond ±(1 + this), or NaN, it fails.
constexpr double kTurnCosineRounding = 1e-12;
// The angle up to which RelativeRotation gives SkewAxis [deg].
constexpr double kSkewBranchLimitDeg = 170.0;

// Returns RelativeRotation(EulerMatrix(e1), EulerMatrix(e2)).
AxisAngle RelativeRotationEuler(const VECTOR3& e1, const VECTOR3& e2);

}  // namespace pmath
