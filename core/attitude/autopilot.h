// The state of the rate autopilot and of what it points at: its switch and
// channels, deadbands and rates, the five controllers, the tracking mode and
// its target, the commanded rates, and the stack mode with its authority.
#pragma once

#include <vector>

#include "hostapi.h"
#include "math/rotations.h"
#include "orbital_frame.h"
#include "pid.h"
#include "rate_command.h"
#include "stack_dap.h"

namespace attitude {

// The five rate controllers with their gains and limits at construction:
// "TVC Pitch", "TVC Yaw" (output -5..5 deg), "RCS Pitch", "RCS Yaw", "RCS Roll" (-1..1).
std::vector<PidController> DefaultControllers();

// Indices into Autopilot::pidControllers, in the order the HUD lists them.
enum Controller { TVC_PITCH = 0, TVC_YAW = 1, RCS_PITCH = 2, RCS_YAW = 3, RCS_ROLL = 4 };

struct Autopilot {
    // The DAP switch, its channels and deadbands.
    bool dapActive = false;
    bool dapChannels[3] = {true, true, true};     // pitch, yaw, roll
    double rateDeadband[3] = {1e-7, 1e-7, 1e-7};  // [deg/s]
    // The slew's steady and slow rates and the attitude deadbands.
    SlewSettings slew;
    std::vector<PidController> pidControllers = DefaultControllers();
    VECTOR3 commandedRates{0, 0, 0};              // [deg/s] pitch, yaw, roll

    // Tracking: the Sun, a designated point (an Euler triple [rad]) or an
    // orbital-frame direction (NONE: no hold).
    bool trackSun = false;
    bool trackPoint = false;
    VECTOR3 trackTarget{0, 0, 0};
    OrbitalDirection orbitalHold = OrbitalDirection::NONE;
    pmath::EulerMatrixCache targetFrame;          // the matrix of the tracked point's or burn's triple

    // The stack mode (saved as "DAP STACK" while on) and what it knows of the stack.
    bool dapStack = false;
    StackAuthority stackAuthority;                // read when the stack or its strings change
    bool stackAuthorityAfterBurn = false;         // a burn ran since it was read
};

// Tracking selection. Sun tracking on ends point tracking and any orbital
// hold; on or off, the commanded rates go to 0.
void SetSunTracking(Autopilot& a, bool on);
// Alt-P: ends point tracking, and an orbital-frame hold, a designated direction too.
void ClearPointTracking(Autopilot& a);
// "TRACK PROGRADE" and the other orbital-frame holds: Sun and point tracking end.
void SetOrbitalHold(Autopilot& a, OrbitalDirection d);
// A designated point (an Euler triple [rad]) in place of any other mode.
void TrackPoint(Autopilot& a, const VECTOR3& target);

}  // namespace attitude
