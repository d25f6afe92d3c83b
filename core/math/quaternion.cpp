#include "quaternion.h"

#include <cmath>

#include "euler_factor.h"
#include "math_error.h"

namespace pmath {

Quaternion NormalizeQuaternion(const Quaternion& q) {
    constexpr double kMinNorm = 2.220446049250313e-16;  // double epsilon
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // Written so that a NaN norm fails too rather than spreading.
    if (!(std::fabs(n) >= kMinNorm)) throw MathError("zero quaternion!");
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

MATRIX3 QuaternionMatrix(const Quaternion& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return MATRIX3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                   2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                   2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

// Factored in the order of EulerMatrix (x, then y, then z from the left) so
// that the triple, read as the vessel's Euler convention, gives back the
// quaternion's own matrix.
VECTOR3 QuaternionToEuler(const Quaternion& q) {
    const EulerFactors f = FactorEuler(QuaternionMatrix(q), 0, 1, 2);
    return {f.angle3, f.angle2, f.angle1};
}

}  // namespace pmath
