// Self-destruct criteria during ascent and the safe parking orbit, shared by
// both vessels (each keeps its own counters).
#pragma once

#include "hostapi.h"

namespace shared {

constexpr double kG0 = 9.81;                     // [m/s^2] per g
constexpr double kAccelLimitG = 7.0;             // strictly above counts
constexpr int kAccelPersistence = 5;             // counted steps that destroy
constexpr double kPressureRiseLimit = 100.0;     // [Pa/s], strictly above counts
constexpr int kPressurePersistence = 3;
constexpr double kParkingPerigeeKm = 280.0;      // at least
constexpr double kParkingApogeeKm = 420.0;       // at most
constexpr double kDynPressureLimit = 1000.0;     // [Pa], reaching it destroys

// Proper acceleration of one vessel in g: |force - weight| / own mass / 9.81.
double ProperAccelerationG(const VESSEL& v);

// Counts a step above the acceleration limit (else restarts the count).
// Returns true when the count reaches the persistence.
bool CountAccelerationStep(int& gLimitCount, double accelG);

// Counts a step whose static-pressure rise (p - lastP) / dt is above the limit
// (else restarts the count) and replaces lastP by p. Returns true when the
// count reaches the persistence. A step with dt <= 0 changes nothing.
bool CountPressureRiseStep(int& pressureRiseCount, double& lastStaticPressure, double p, double dt);

// Perigee altitude >= 280 km and apogee altitude <= 420 km above a body of
// radius R (distances from its centre, in metres). An open orbit (apoapsis
// distance not above 0) is never a parking orbit.
bool IsSafeParkingOrbit(double periDist, double apoDist, double R);

// Writes "<name> self-destructed because <reason>" to the host log and asks
// the host to delete the vessel.
void SelfDestruct(VESSEL& v, const char* reason);

}  // namespace shared
