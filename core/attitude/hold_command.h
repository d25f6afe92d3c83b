// Commanded rates for holding a target attitude that may itself be turning
// (the orbital-frame holds) or is fixed (a burn's attitude): the same slew and
// per-axis schedule as the other tracking modes, with the roll angle held as
// well, plus the target's own rate fed forward so that a frame turning at the
// orbital rate is followed without a standing error.
#pragma once

#include "hostapi.h"
#include "rate_command.h"

namespace attitude {

// Rates [deg/s, body axes] toward the target frame T from the present
// attitude A (rotation matrices, as AttitudeRateCommand takes them), with err
// the pitch, yaw and roll errors toward T (radians, FrameErrors) and
// feedForward the target frame's angular velocity in body axes [deg/s]. An
// eigen-axis slew at the steady rate while Slews; else RateSchedule on each of
// the three errors. Returns false, writing nothing, when the
// eigen-axis cannot be computed (already logged).
bool HoldRateCommand(const MATRIX3& A, const MATRIX3& T, const VECTOR3& err, const VECTOR3& feedForward,
                     const SlewSettings& s, VECTOR3& rates);

}  // namespace attitude
