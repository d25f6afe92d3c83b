// Configuration constants of the Pelmarin vessel, named once and shared by the
// parts of the module that use them.
#pragma once

#include "hostapi.h"
#include "launch_safety.h"

namespace pelmarin {

constexpr double kG0 = shared::kG0;                      // [m/s^2]
constexpr double kMainExhaustVelocity = kG0 * 819.0;     // [m/s] 8034.39
constexpr double kRcsExhaustVelocity = kG0 * 320.0;      // [m/s] 3139.2
constexpr double kFullThrust = 111000.0;                 // [N] one main engine
constexpr double kRcsThrust = 200.0;                     // [N] one RCS thruster
constexpr double kMainTankCapacity = 59400.0;            // [kg] hydrogen for the reactors
constexpr double kSecondTankCapacity = 3600.0;           // [kg] RCS
constexpr double kTankCapacity = kMainTankCapacity + kSecondTankCapacity;  // [kg]
// The smallest centre-of-mass shift handed to the host: any shift that moves
// a position at all (a burn's are about 1e-10 m a frame).
constexpr double kMinCentreOfMassShift = 0.0;  // [m]
constexpr double kEngineLifetime = 5.0 * 3600.0;         // [s] of full-thrust running
constexpr double kLaunchAltitude = 300.0;                // [m] created below it: launch mode

// Body.
constexpr double kSize = 6.7;                            // [m]
constexpr double kEmptyMass = 33700.0;                   // [kg]
constexpr VECTOR3 kCrossSections{199.2, 199.2, 62.39};   // [m^2]
constexpr VECTOR3 kRotDrag{0.025, 0.025, 0.02};
constexpr VECTOR3 kTouchdown[3] = {{0, -1.5, 0}, {-1, -1.5, 0}, {1, -1.5, 0}};
constexpr double kClipRadius = 16.0;                     // [m]
constexpr DWORD kTransponderChannel = 515;
constexpr VECTOR3 kDockPos{0, 0, 14.05};
constexpr VECTOR3 kDockDir{0, 0, 1};
constexpr VECTOR3 kDockRot{0, 1, 0};
constexpr DWORD kIdsChannel = 520;
constexpr VECTOR3 kCameraOffset{0, 0, 14.05};
constexpr const char* kMeshName = "Pelmarin";
constexpr int kMeshVisibility = 1;                       // external views

// Main engines ALICE, BETTY, CLARA and the main-group dummy.
constexpr VECTOR3 kDummyThrusterPos{0, 0, -4.35};
constexpr VECTOR3 kEnginePos[3] = {
    {0, -1.484836, -15.35}, {1.283126, 0.742418, -15.35}, {-1.283126, 0.742418, -15.35}};
constexpr VECTOR3 kForward{0, 0, 1};
constexpr VECTOR3 kAft{0, 0, -1};
constexpr double kMainExhaustLength = 10.0, kMainExhaustWidth = 1.0;  // [m]
constexpr double kRcsExhaustLength = 1.0, kRcsExhaustWidth = 0.2;     // [m]

// Beacons.
constexpr double kBeaconOffset = 2.36086;  // [m] from the axis, in the dock's plane

// Time acceleration the autopilot holds while it is on.
constexpr double kAutopilotTimeAccelerationCap = 10.0;

// Burns set for a moment ("BURN AT", the burns to an orbit).
constexpr double kSecondsPerDay = 86400.0;
constexpr double kGravitationalConstant = 6.67430e-11;  // [m^3/(kg s^2)], the host's
// Time allowed beyond the slew itself for the stack to come to rest on the
// burn attitude [s]; a heavy stack needs minutes to stop a 0.2 deg/s turn.
constexpr double kTurnSettleTime = 600.0;
// An ullage start found later than this past its moment (a save loaded late,
// a long frame) would put the burn's middle off the given time: missed [s].
constexpr double kLateStart = 5.0;
// Time acceleration from the ullage (or the plan) to engines off: one base
// step a frame, so that the cut-off falls within a step of its condition.
constexpr double kBurnTimeAcceleration = 1.0;

// Glowing part of the mesh.
constexpr UINT kGlowMeshGroup = 7;

}  // namespace pelmarin
