// Data of the stack-wide RCS allocation: the stack's thrusters and tanks in the
// core's frame, and the RCS strings solved for each role.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hostapi.h"

namespace stack {

// One thruster of an RCS string.
struct RcsEntry {
    std::string vesselName;  // the owner's name when the string was made
    int thrusterIndex = 0;   // in its owner
    int stackIndex = -1;     // in the stack thruster table when the string was made; -1 when none matched
    double level = 0.0;      // 0..1 when the role is commanded at full level
    // The vessel of that name as the host last resolved it, and the host's
    // stack counter then (0: not yet resolved): firing asks for the name
    // again only when the counter has moved. A cache of the name, so kept
    // even in a string that is otherwise read-only.
    mutable OBJHANDLE handle = nullptr;
    mutable unsigned long long resolvedAt = 0;
};

// Role code (4..15) to its string; a role without an entry has no string.
using RcsStringTable = std::unordered_map<int, std::vector<RcsEntry>>;

// One thruster of any vessel of the stack, geometry in the core's frame.
struct StackThruster {
    VESSEL* vessel = nullptr;  // owner, not owned; valid only while handle resolves to it
    OBJHANDLE handle = nullptr;
    int thrusterIndex = 0;
    VECTOR3 position{0, 0, 0};  // [m] reference point, not shifted to the centre of mass
    VECTOR3 direction{0, 0, 0};
    double maxThrustVac = 0.0, maxThrustRef = 0.0;  // [N]
    double ispVac = 0.0, ispRef = 0.0;              // [m/s]
    double massFlowVac = 0.0, massFlowRef = 0.0;    // [kg/s]
    int tank = -1;             // into the stack tank table; -1 without resource
    double costWeight = 1.0;
    std::unordered_set<int> roles;
};

// One propellant resource of any vessel of the stack.
struct StackTank {
    VESSEL* vessel = nullptr;  // not owned; valid only while handle resolves to it
    OBJHANDLE handle = nullptr;
    int tankIndex = 0;         // in that vessel
    double mass = 0.0, maxMass = 0.0, efficiency = 0.0, workValue = 0.0, costWeight = 1.0;
};

}  // namespace stack
