// Factoring a rotation matrix into three frame rotations about a given axis
// sequence.
#pragma once

#include "hostapi.h"

namespace pmath {

// The three angles of a factorisation, named after the axis each turns about.
struct EulerFactors {
    double angle3;  // leftmost factor [rad]
    double angle2;  // middle factor [rad]
    double angle1;  // rightmost factor [rad]
};

// Returns angles with r = FrameRot(axis3, angle3)·FrameRot(axis2, angle2)·
// FrameRot(axis1, angle1); r must be a rotation matrix. Axes are 0, 1, 2 and
// axis2 must differ from both others. Ranges: angle3 and angle1 in (−π, π];
// angle2 in [−π/2, π/2] when the three axes differ, in [0, π] when
// axis3 == axis1. At gimbal lock (angle2 at an end of its range the outer
// two axes coincide) angle3 is 0 and angle1 carries the whole turn.
// A bad axis logs and throws "No such axis"; a middle axis equal to a
// neighbour logs and throws "Euler axis sequence needs a middle axis unlike
// its neighbours".
EulerFactors FactorEuler(const MATRIX3& r, int axis3, int axis2, int axis1);

}  // namespace pmath
