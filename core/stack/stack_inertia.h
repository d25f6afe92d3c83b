// The stack as one rigid body: its centre of mass and inertia tensor in the
// core's frame, and the torque a set of thrusters gives about that centre.
// Plain arithmetic on values read from the host at a stack change.
#pragma once

#include <vector>

#include "hostapi.h"

namespace stack {

// One vessel of the stack, placed in the core's frame.
struct MassElement {
    double mass = 0.0;       // [kg]
    VECTOR3 pmi{0, 0, 0};    // [m^2] principal moments per unit mass, about its own centre
    VECTOR3 pos{0, 0, 0};    // [m] its centre of mass, core frame
    MATRIX3 rot{1, 0, 0, 0, 1, 0, 0, 0, 1};  // its axes in the core frame (core = rot * own)
};

// One thruster at full level, in the core's frame.
struct ForceAt {
    VECTOR3 force{0, 0, 0};  // [N]
    VECTOR3 pos{0, 0, 0};    // [m]
};

// Returns the mass-weighted centre of the elements [m]; the origin when
// their mass is not positive.
VECTOR3 CentreOfMass(const std::vector<MassElement>& elements);

// Returns the inertia tensor [kg m^2] of the elements about centre: each
// one's principal moments turned into the core frame plus the parallel-axis
// term of its offset.
MATRIX3 InertiaAbout(const std::vector<MassElement>& elements, const VECTOR3& centre);

// Returns the torque [N m] of the forces about centre, F x r by the usual
// component formula: the form the host's left-handed frames move by.
VECTOR3 TorqueAbout(const std::vector<ForceAt>& forces, const VECTOR3& centre);

// Returns the inverse of m, or false when it is singular (no inverse written).
bool Invert(const MATRIX3& m, MATRIX3& inverse);

}  // namespace stack
