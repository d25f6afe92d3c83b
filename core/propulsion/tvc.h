// Thrust vector control: gimbal angles of the main engines as thrust
// directions in the vessel frame. Angles in degrees unless named otherwise.
#pragma once

#include "hostapi.h"

namespace propulsion {

constexpr double kGimbalLimit = 5.0;  // [deg] in pitch and in yaw, inclusive

// True when both angles lie inside the gimbal box.
bool GimbalAccepted(double pitchDeg, double yawDeg);

// Returns (0, 0, 1) turned about x by -pitch, then about y by -yaw:
// (sin yaw cos pitch, -sin pitch, cos yaw cos pitch). A positive pitch tilts
// the thrust toward -y, a positive yaw toward +x.
VECTOR3 GimbalDirection(double pitchDeg, double yawDeg);

// Whether a cant amplitude (the sine of the cant angle) is small enough:
// strictly below sin 5 deg.
bool CantAccepted(double amplitude);

// Thrust direction of engine 0..2 canted tangentially: with
// theta = phase - 120 i, (a sin theta, a cos theta, sqrt(1 - x^2 - y^2)).
// The engines sit 120 deg apart going from +x toward +y (ALICE at -y, BETTY
// at +x+y, CLARA at -x+y), and (sin theta, cos theta) turns the other way as
// theta grows, so the step runs against the engine index: each engine is
// tilted across its own radius and the three give one roll torque (phase
// -90 raises the roll rate, +90 lowers it).
VECTOR3 CantDirection(int engine, double amplitude, double phaseDeg);

}  // namespace propulsion
