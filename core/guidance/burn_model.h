// The finite burn as the vessel flies it: two-body gravity about the
// reference body, the engines' own profile (the ullage thrusters' push, the
// reactor start-up from 1000 N by e every 35 s to full thrust, full thrust,
// the tail-off by e every 70 s to 1000 N) with the mass they burn, and the
// thrust along a steering law. Times are seconds from an epoch the caller
// chooses; positions and velocities relative to the body, host global axes.
#pragma once

#include <vector>

#include "hostapi.h"
#include "orbit_target.h"

namespace guidance {

// What the vessel's engines give beyond the reactor constants.
struct EngineModel {
    double ullageThrust = 0.0;              // [N] the ullage thrusters together, along the thrust axis
    double ullageExhaustVelocity = 1.0;     // [m/s]
    double ullageDuration = 20.0;           // [s]
    // The frame's step [s]: the host holds the thrust through each step, so
    // a tail-off decays as a smooth one begun half a step earlier would.
    double stepLength = 0.0;
};

enum class BurnPhase { COAST, ULLAGE, STARTUP, NOMINAL, SHUTDOWN, DONE };

// Where a burn stands: the stack's motion and mass and the engines' state.
struct BurnPoint {
    double t = 0.0;            // [s] from the epoch
    VECTOR3 r{0, 0, 0};        // [m]
    VECTOR3 v{0, 0, 0};        // [m/s]
    double mass = 0.0;         // [kg] the whole stack
    BurnPhase phase = BurnPhase::COAST;
    double thrust = 0.0;       // [N] per engine in STARTUP, NOMINAL, SHUTDOWN
    double phaseEnd = 0.0;     // [s] COAST: the ullage's start; ULLAGE: ignition
    double deltaV = 0.0;       // [m/s] accelerometer since the ullage began
};

// Pitch above the local horizontal, in the orbit plane, toward the motion:
// pitch + pitchRate x (t - tRef) + tilt. pitch near pi points back along
// the orbit; the tilt is the tail-off's trim, which gives away the overshoot.
struct SteeringLaw {
    double pitch = 0.0;      // [rad]
    double pitchRate = 0.0;  // [rad/s]
    double tRef = 0.0;       // [s]
    double tilt = 0.0;       // [rad]
};

// Returns the unit thrust direction of the law at time t for the stack at (r, v).
VECTOR3 ThrustDirection(const SteeringLaw& law, const VECTOR3& r, const VECTOR3& v, double t);

// Returns the angular rate [rad/s, global axes] at which the law's direction
// turns at (r, v): the orbit's rate less the pitch rate, about the orbit normal.
VECTOR3 DirectionRate(const SteeringLaw& law, const VECTOR3& r, const VECTOR3& v);

// Flies p forward with the law until time tEnd or engines off, whichever is
// first; a burn in STARTUP or NOMINAL begins its shutdown at shutdownAt (at
// once if that is past). hMax: the longest integration step [s].
void Fly(BurnPoint& p, const SteeringLaw& law, double shutdownAt, double tEnd, double mu, const EngineModel& m,
         double hMax);

// Returns the propellant [kg] a shutdown from thrust T (N per engine) burns.
double ShutdownPropellant(double T);

struct FlightResult {
    bool reached = false;      // a shutdown moment meets the target within the propellant
    double shutdownAt = 0.0;   // [s] when the shutdown begins
    double missRate = 0.0;     // [m/s] how fast the miss after the tail-off grows with shutdownAt; 0: not known
    BurnPoint end;             // engines off
    Apsides apsides;           // of the orbit after engines off
    double propellant = 0.0;   // [kg] burnt from the point flown from
    double ignition = 0.0;     // [s] start of the reactor start-up (or the point's time if past)
};

// Where a flight of a nearby law (or the last solution) found its shutdown:
// the search for the moment begins there.
struct ShutdownHint {
    double afterIgnition = -1.0;  // [s] the shutdown's start after the ignition; below 0: none
    double missRate = 0.0;        // [m/s] FlightResult::missRate; 0: not known
    // Settle at full thrust after one tail-off flown from the hint, with
    // the miss's rate known: FlightResult::shutdownAt and propellant are
    // then carried to where the miss is 0 along their rates, which is
    // closer to it than the search's 1 m; the end state stays the one flown.
    // Not for a circle's target, whose cost also weighs the orbit's shape.
    bool once = false;
};

// The hint a flight gives to the flights of laws near its own.
ShutdownHint HintOf(const FlightResult& f);

// Flies p with the law to the target: the shutdown begins at the moment the
// orbit after the tail-off meets target (its cut-off quantity) exactly.
// propellant: what the stack can burn [kg]. A point already in SHUTDOWN is
// flown to engines off as it is. scratch holds the flight's steps (kept by
// the caller so that a burning frame allocates nothing). The hint only
// speeds the search: the moment found meets the target as closely without it.
FlightResult FlyToTarget(const BurnPoint& p, const SteeringLaw& law, const Target& target, double mu,
                         const EngineModel& m, double propellant, std::vector<BurnPoint>& scratch,
                         const ShutdownHint& hint = {});

// Returns the orbit's cut-off quantity after engines off, less the target's,
// times the target's sense, when the shutdown begins at once from p: above 0
// means it is time to shut down.
double ShutdownMiss(const BurnPoint& p, const SteeringLaw& law, const Target& target, double mu,
                    const EngineModel& m);

}  // namespace guidance
