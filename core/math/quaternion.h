// Attitude quaternions: (w, x, y, z), w the scalar part, (x, y, z) =
// sin(θ/2)·axis for a rotation by θ.
#pragma once

#include "hostapi.h"

namespace pmath {

struct Quaternion {
    double w, x, y, z;
};

// Returns q divided by its norm; a norm below 2.220446049250313e-16 throws
// "zero quaternion!" (nothing is logged).
Quaternion NormalizeQuaternion(const Quaternion& q);

// Returns the matrix that rotates vectors by q's angle about its axis:
// [1 − 2(y² + z²), 2(xy − wz), 2(xz + wy); 2(xy + wz), 1 − 2(x² + z²),
// 2(yz − wx); 2(xz − wy), 2(yz + wx), 1 − 2(x² + y²)]. q must have norm 1.
MATRIX3 QuaternionMatrix(const Quaternion& q);

// Returns the Euler triple e with EulerMatrix(e) = QuaternionMatrix(q): e.y in
// [−π/2, π/2], e.x and e.z in (−π, π]; at gimbal lock e.x is 0. q must have
// norm 1.
VECTOR3 QuaternionToEuler(const Quaternion& q);

}  // namespace pmath
