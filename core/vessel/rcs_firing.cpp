// Firing a rotation or translation group of the core for one step, or the
// stack's RCS string that replaces it.
#include "Pelmarin.h"

void Pelmarin::FireRcsGroup(int group, double level) {
    // Strings replace only the rotation groups, and only over a docked stack
    // (the host is asked last, when the vessel's own settings allow a string).
    if (rcsStringsEnabled && !rcsStringTable.empty() && group >= THGROUP_ATT_PITCHUP &&
        group <= THGROUP_ATT_BANKRIGHT && DockingStatus(0) == 1) {
        auto it = rcsStringTable.find(group + 7);
        if (it != rcsStringTable.end()) {
            FireRcsString(it->second, level);
            return;
        }
    }
    // The group looked up once, not once for each of its thrusters.
    const THGROUP_HANDLE g = GetThrusterGroupHandle(static_cast<THGROUP_TYPE>(group));
    if (g == nullptr) return;
    const UINT n = GetGroupThrusterCount(g);
    for (UINT k = 0; k < n; ++k) {
        THRUSTER_HANDLE th = GetGroupThruster(g, k);
        if (th != nullptr) SetThrusterLevel_SingleStep(th, level);
    }
}

void Pelmarin::FireRcsString(const std::vector<stack::RcsEntry>& entries, double level) {
    // Looked up by name every step: an entry acts on whatever vessel now has that name.
    for (const stack::RcsEntry& e : entries) {
        if (e.thrusterIndex < 0) continue;
        OBJHANDLE h = oapiGetObjectByName(e.vesselName.c_str());
        VESSEL* v = h != nullptr ? oapiGetVesselInterface(h) : nullptr;
        if (v == nullptr) continue;
        THRUSTER_HANDLE th = v->GetThrusterHandleByIndex(static_cast<UINT>(e.thrusterIndex));
        if (th == nullptr) continue;
        v->SetThrusterLevel_SingleStep(th, e.level * level);
    }
}
