// Firing of the attitude and translation groups by the autopilot: the one
// place where the core's own groups and the stack's RCS strings meet.
#include "Pelmarin.h"

void Pelmarin::FireRcsGroup(int group, double level) {
    // The core's own group, for this step only.
    const auto type = static_cast<THGROUP_TYPE>(group);
    const UINT n = GetGroupThrusterCount(type);
    for (UINT k = 0; k < n; ++k) {
        if (THRUSTER_HANDLE th = GetGroupThruster(type, k)) SetThrusterLevel_SingleStep(th, level);
    }
}
