// Attitude targets in the orbital frame of the vessel about its reference
// body: prograde, retrograde, normal, antinormal, radial out and radial in,
// and the coast that carries the orbit to a later moment. Pure functions of
// the position and velocity relative to the body (host global axes, so
// left-handed: the orbit's angular momentum lies along v x r with the usual
// component formula).
#pragma once

#include <cstddef>

#include "hostapi.h"

namespace attitude {

enum class OrbitalDirection { NONE, PROGRADE, RETROGRADE, ORBIT_NORMAL, ORBIT_ANTINORMAL, RADIAL_OUT, RADIAL_IN };

// The direction's word as the commands and the scenario spell it
// ("PROGRADE", "RADIAL OUT"); "" for NONE.
const char* OrbitalDirectionName(OrbitalDirection d);

// The direction whose word starts text (case-insensitive), with the length
// of the word in length; NONE, length untouched, when none does.
OrbitalDirection ParseOrbitalDirection(const char* text, std::size_t& length);

// Unit vector of the direction, global axes, for the vessel at rpos with
// velocity rvel relative to the body [m, m/s]. Normal is along the orbit's
// angular momentum, radial out away from the body.
VECTOR3 OrbitalDirectionVector(OrbitalDirection d, const VECTOR3& rpos, const VECTOR3& rvel);

// The target frame of a hold in direction d, its axes as columns in global
// axes: +z along the direction; the stated roll puts +y (the vessel's up)
// along the orbit normal, or, for the normal and antinormal holds, away from
// the body.
MATRIX3 OrbitalFrame(OrbitalDirection d, const VECTOR3& rpos, const VECTOR3& rvel);

// OrbitalFrame as an Euler triple (global frame), as a burn keeps its attitude.
VECTOR3 OrbitalTarget(OrbitalDirection d, const VECTOR3& rpos, const VECTOR3& rvel);

// Angular velocity [rad/s, global axes] at which the orbital frame turns:
// (v x r) / r^2, the rate of the radius vector, about the orbit normal. A
// vector u fixed in that frame moves as du/dt = u x omega, as the host's
// vessel axes do.
VECTOR3 OrbitalFrameRate(const VECTOR3& rpos, const VECTOR3& rvel);

// Two-body coast of dt seconds (either sign) under gravitational parameter
// mu [m^3/s^2], by universal variables: any conic. rpos, rvel are replaced by
// the state at the end. Returns false, leaving them as they were, when the
// state is degenerate (zero radius) or Kepler's equation does not converge.
bool PropagateCoast(VECTOR3& rpos, VECTOR3& rvel, double mu, double dt);

}  // namespace attitude
