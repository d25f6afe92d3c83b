// The orbit a target burn aims at: apsides of a two-body orbit, the kinds of
// target ("TO APOAPSIS", "TO PERIAPSIS", circular at an apsis), the quantity
// each one's cut-off is timed on, and the impulsive manoeuvre it is compared
// with. Positions and velocities are relative to the reference body, in host
// global axes [m, m/s]; mu is the body's GM [m^3/s^2].
#pragma once

#include "hostapi.h"

namespace guidance {

struct Apsides {
    double periapsis = 0.0;      // [m] from the body's centre
    double apoapsis = 0.0;       // [m]; +infinity on an open orbit
    double semiMajorAxis = 0.0;  // [m]; negative on a hyperbola
    bool closed = false;         // an ellipse
};

// Returns the apsides of the two-body orbit through (r, v).
Apsides ApsidesOf(const VECTOR3& r, const VECTOR3& v, double mu);

enum class TargetKind { NONE, APOAPSIS, PERIAPSIS, CIRCULAR };

struct Target {
    TargetKind kind = TargetKind::NONE;
    double radius = 0.0;  // [m] from the body's centre: the apsis wanted, or the circle's
    int sense = 1;        // +1: the burn raises the cut-off quantity, -1: it lowers it
};

// The target's words in log lines and saves: "TO APOAPSIS", "TO PERIAPSIS",
// "CIRCULAR"; "" for NONE.
const char* TargetWords(TargetKind kind);

// Returns the quantity whose crossing of target.radius times the cut-off:
// the apoapsis, the periapsis, or for a circle the semi-major axis [m].
double CutoffQuantity(TargetKind kind, const Apsides& a);

// Returns how far an orbit misses the target in what the cut-off does not
// fix: for a circle apoapsis minus periapsis [m], else 0.
double ShapeMiss(TargetKind kind, const Apsides& a);

// Returns the seconds of coast from (r, v) to the next apoapsis (apoapsis
// true) or periapsis of the closed orbit through them; NaN on an open one.
double TimeToApsis(const VECTOR3& r, const VECTOR3& v, double mu, bool apoapsis);

// Returns the impulsive velocity change [m/s] along the velocity (forward or
// back) at (r, v) that meets the target, or NaN when none does (an apsis
// target on the wrong side of the radius r, an orbit not closed).
double ImpulsiveDeltaV(const Target& target, const VECTOR3& r, const VECTOR3& v, double mu);

}  // namespace guidance
