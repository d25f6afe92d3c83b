// The autopilot's attitude layer: commanded body rates from a target attitude
// and the pointing errors toward it. Rates in degrees per second, attitude
// deadbands in degrees, attitudes as rotation matrices.
#pragma once

#include "hostapi.h"
#include "math/relative_rotation.h"

namespace attitude {

// The slew settings the attitude layer reads from the vessel.
struct SlewSettings {
    double steadyRate = 0.2;                     // [deg/s] slew rate
    double slowRate = 0.05;                      // [deg/s] approach rate
    double attDeadband[3] = {0.05, 0.05, 0.05};  // [deg] pitch, yaw, roll
};

// Width the rate schedule subtracts from a deadband [deg]: a deadband at or
// below it leaves no band in which the schedule commands 0.
constexpr double kScheduleDeadbandWidth = 0.044 * 0.3;

// Commanded rate for one axis from its error e and deadband db (degrees, or
// degrees per second for roll): 0 inside db - 0.0132, the steady rate beyond
// 20 db, the slow rate beyond 5 db, else a line through the deadband band
// whose offset does not change sign with e (so the band is not symmetric).
// The rate always opposes a large error.
double RateSchedule(double e, double db, double steadyRate, double slowRate);

// Roll attitude deadband [deg] at or below which the roll channel never comes
// to rest at the given slow rate [deg/s]. That channel's schedule is fed the
// measured roll rate w, so the rate loop settles where RateSchedule(w) = w.
// On the line through the band this is w = b / (1 - k), not 0, since the
// line's offset b keeps its sign; unless that rate lies inside the part of
// the band that commands 0 (|w| < db - 0.0132) the vessel rolls on at it.
// That holds above the larger root of
//   4 db^2 + (s - 0.001 - 4 (0.0132 + |b|)) db - 0.0132 (s - 0.001) = 0,
// about 0.016976 deg at the default 0.05 deg/s, rising toward 0.0275 deg as
// s grows. Pitch and yaw are fed their attitude errors and come to rest at
// the line's zero, inside the band, whatever the deadband.
double SmallestRollDeadband(double slowRate);

// Commanded rates toward the target frame T from the present attitude A (both
// rotation matrices, vessel or target axes to global axes: A as
// GetRotationMatrix gives it), with err the pointing errors of the reference
// stage (radians; the roll error is not used) and omega the measured rates
// [deg/s]. An eigen-axis slew at the steady rate while Slews; else the
// per-axis schedule on the pitch and yaw errors and, for roll, on the
// roll rate alone. Returns false, writing nothing, when the eigen-axis of the
// turn cannot be computed (the failure is already in the host log).
bool AttitudeRateCommand(const MATRIX3& A, const MATRIX3& T, const VECTOR3& err, const VECTOR3& omega,
                         const SlewSettings& s, VECTOR3& rates);
// AttitudeRateCommand with err = NoseErrors(A, T's z axis), worked out only
// when the schedule needs them (not while it slews).
bool TrackRateCommand(const MATRIX3& A, const MATRIX3& T, const VECTOR3& omega, const SlewSettings& s,
                      VECTOR3& rates);

// Angle [deg] that both the whole turn and the nose's error must exceed for
// the commands to slew about the eigen-axis.
constexpr double kSlewThresholdDeg = 5.0;

// Whether the turn of turnAngle [rad] from frame A to frame T calls for the
// eigen-axis slew: it and the angle between the two z axes both beyond
// kSlewThresholdDeg. The z axes' angle is AngleBetween's (a nose more than
// 90 deg off folds back below 90), compared by its cosine or its sine rather
// than worked out.
bool Slews(double turnAngle, const MATRIX3& A, const MATRIX3& T);

// Slews(turn.angle, A, T) for turn = RelativeRotation(A, T), with axis set to
// turn.axis when it slews. The arc cosine is taken only when the turn's
// cosine lies within rounding of the slew threshold or of the skew branch's
// limit. Throws as RelativeRotation does.
bool SlewTurn(const MATRIX3& A, const MATRIX3& T, VECTOR3& axis);

}  // namespace attitude
