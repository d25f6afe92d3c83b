// Sky coordinates as attitude targets.
#pragma once

#include "hostapi.h"

namespace pmath {

// Obliquity of the ecliptic, single precision as the sky targets use it.
constexpr float kObliquityDegSingle = 23.439291f;  // [deg]

// Returns the Euler triple of a frame whose z axis points at right ascension
// raDeg and declination decDeg (both in degrees, right ascension not in hours)
// in the host's global axes (x to the vernal equinox, y to the ecliptic north
// pole, z to ecliptic longitude 90°), with zero third angle. Degrees become
// radians by the single-precision factor.
VECTOR3 RaDecToEuler(float raDeg, float decDeg);

}  // namespace pmath
