// Attitude references: the designated target parsed from the pilot's text,
// the Sun-pointing target, and the pointing errors of the vessel toward a
// target. Angles in radians; Euler triples in the vessel's one convention
// (EulerMatrix = FrameRotX·FrameRotY·FrameRotZ), in the host's global frame.
#pragma once

#include "hostapi.h"

namespace attitude {

// Target from "%g %g %g" Euler angles in degrees, each converted in single
// precision. Numbers missing from the text count as 0.
VECTOR3 ParseEulerTarget(const char* text);

// Target from a "%g %g %g %g" quaternion w x y z (single precision, missing
// numbers 0), normalised. Returns false, writing nothing, for a quaternion of
// zero norm ("zero quaternion!").
bool ParseQuaternionTarget(const char* text, VECTOR3& target);

// Target from "%g %g" right ascension and declination in degrees (missing
// numbers 0): its z axis points at that sky point.
VECTOR3 ParseRaDecTarget(const char* text);

// Pitch, yaw and roll errors of the vessel against the target triple B: the
// error angles of B's z and x axes seen in the vessel frame. Pitch and yaw are
// zero when the vessel's +z lies along B's z axis.
VECTOR3 TargetAttitudeErrors(const VESSEL& v, const VECTOR3& B);

struct PointingTarget {
    VECTOR3 target;  // Euler triple, global frame
    VECTOR3 errors;  // TargetAttitudeErrors toward it
};

// Target with z toward body and x perpendicular to the body direction and
// the orbital velocity (or the radius vector, when the body lies within about
// 5.7 deg of the velocity line), with the vessel's errors toward it.
PointingTarget SunPointingTarget(const VESSEL& v, OBJHANDLE body);

}  // namespace attitude
