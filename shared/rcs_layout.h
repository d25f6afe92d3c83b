// The eighteen reaction-control thrusters R1..R18 and their twelve groups,
// common to both vessels (only the thrust and exhaust velocity differ).
#pragma once

#include "hostapi.h"

namespace shared {

struct RcsThrusterSpec {
    VECTOR3 pos;  // vessel frame [m]
    VECTOR3 dir;  // thrust direction
};

constexpr int kRcsThrusterCount = 18;
extern const RcsThrusterSpec kRcsThrusters[kRcsThrusterCount];

struct RcsGroupSpec {
    THGROUP_TYPE type;
    int count;
    int members[4];  // indices 0..17 into kRcsThrusters (R1 is 0)
};

constexpr int kRcsGroupCount = 12;
// In the order the groups are created.
extern const RcsGroupSpec kRcsGroups[kRcsGroupCount];

}  // namespace shared
