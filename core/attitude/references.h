// Attitude references: the designated target parsed from the pilot's text,
// the Sun-pointing target, and the pointing errors of the vessel toward a
// target. Angles in radians; Euler triples in the vessel's one convention
// (EulerMatrix = FrameRotX·FrameRotY·FrameRotZ), in the host's global frame.
// The frame cycle compares attitudes as rotation matrices: the host keeps one,
// and a matrix needs no sines and cosines to turn a vector.
#pragma once

#include "hostapi.h"

namespace attitude {

// Largest magnitude taken for an angle in degrees: a larger one is a typo,
// and converting it overflows single precision or loses the angle.
constexpr double kMaxTargetNumber = 1e6;
// Largest magnitude taken for a commanded or slew rate [deg/s], for the same
// reason: the controllers' arithmetic overflows on a larger one.
constexpr double kMaxRateNumber = 1e6;

// Why a target text was refused.
enum class TargetRefusal {
    NONE,
    NOT_FINITE,     // a number that is no finite value (nan, inf, overflow)
    TOO_LARGE,      // a number beyond kMaxTargetNumber in magnitude
    ZERO_QUATERNION,
};

// Reason text for the log ("" for NONE).
const char* TargetRefusalText(TargetRefusal r);

// Reads up to n numbers from text as "%g %g ..." reads them: the first that
// is missing ends the reading and it and the rest count as 0. Each number
// must be finite and, when bounded, at most kMaxTargetNumber in magnitude;
// otherwise the refusal, and out is left as it was. Numbers within that bound
// are rounded to single precision.
TargetRefusal ReadTargetNumbers(const char* text, double* out, int n, bool bounded = true);

// Target from "%g %g %g" Euler angles in degrees, each converted in single
// precision. Numbers missing from the text count as 0. Returns the refusal,
// writing nothing, for a number ReadTargetNumbers refuses.
TargetRefusal ParseEulerTarget(const char* text, VECTOR3& target);

// Target from a "%g %g %g %g" quaternion w x y z (single precision, missing
// numbers 0), normalised: any finite one that is not zero, scaled by its
// largest component first when that is far from 1 so that no square
// overflows or vanishes. Refuses, writing nothing, a number that is not
// finite and a quaternion of zero norm ("zero quaternion!").
TargetRefusal ParseQuaternionTarget(const char* text, VECTOR3& target);

// Target from "%g %g" right ascension and declination in degrees (missing
// numbers 0): its z axis points at that sky point. Refuses as
// ReadTargetNumbers does.
TargetRefusal ParseRaDecTarget(const char* text, VECTOR3& target);

// Pitch, yaw and roll errors of a vessel whose rotation matrix is R
// (GetRotationMatrix: vessel axes to global ones) against the target frame B
// (its axes as columns, in global axes): the error angles of B's z and x axes
// seen in the vessel frame. Pitch and yaw are zero when the vessel's +z lies
// along B's z axis.
VECTOR3 FrameErrors(const MATRIX3& R, const MATRIX3& B);

// The pitch and yaw of FrameErrors toward the global direction z alone, with
// 0 for the roll: all that the Sun and point tracking steer by (they leave
// the roll to the roll rate).
VECTOR3 NoseErrors(const MATRIX3& R, const VECTOR3& z);

// FrameErrors of the vessel against the target triple B.
VECTOR3 TargetAttitudeErrors(const VESSEL& v, const VECTOR3& B);

struct PointingTarget {
    MATRIX3 frame;   // the target's axes as columns, global axes
    VECTOR3 errors;  // NoseErrors toward its z axis
};

// Target with z toward body and x perpendicular to the body direction and
// the orbital velocity (or the radius vector, when the body lies within about
// 5.7 deg of the velocity line), with the pitch and yaw errors toward it of
// the vessel, whose rotation matrix is R.
PointingTarget SunPointingTarget(const VESSEL& v, OBJHANDLE body, const MATRIX3& R);
// That target's frame alone.
MATRIX3 SunTargetFrame(const VESSEL& v, OBJHANDLE body);
// That target's frame as an Euler triple, as the display takes its targets.
VECTOR3 SunPointingEuler(const VESSEL& v, OBJHANDLE body);

}  // namespace attitude
