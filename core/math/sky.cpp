#include "sky.h"

#include <cmath>

#include "angles.h"
#include "rotations.h"
#include "vector_ops.h"

namespace pmath {

VECTOR3 RaDecToEuler(float raDeg, float decDeg) {
    // Products in single precision, as the pilot's angles are entered.
    const float eps = kObliquityDegSingle * kRadPerDegSingle;
    const float ra = raDeg * kRadPerDegSingle;
    const float dec = decDeg * kRadPerDegSingle;
    // Declination about x, right ascension about y (the equatorial pole in
    // the host's y-up layout), then the tilt by ε about the equinox axis x
    // that carries the equatorial pole to the ecliptic one.
    const MATRIX3 m = AxisSequenceMatrix(0, 1, 0, -static_cast<double>(dec), kPi / 2 - static_cast<double>(ra),
                                         static_cast<double>(eps));
    const VECTOR3 d = Mul(m, VECTOR3{0, 0, 1});
    return {std::atan2(d.y, d.z), -std::asin(ClampUnit(d.x)), 0.0};
}

}  // namespace pmath
