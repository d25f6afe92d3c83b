// Firing a rotation or translation group of the core for one step, or the
// stack's RCS string that replaces it.
#include "Pelmarin.h"
#include "rcs_layout.h"

void Pelmarin::FireRcsGroup(int group, double level) {
    // Strings replace only the rotation groups, and only over a docked stack
    // (the host is asked last, when the vessel's own settings allow a string).
    if (rcs.rcsStringsEnabled && !rcs.rcsStringTable.empty() && group >= THGROUP_ATT_PITCHUP &&
        group <= THGROUP_ATT_BANKRIGHT && DockingStatus(0) == 1) {
        auto it = rcs.rcsStringTable.find(group + 7);
        if (it != rcs.rcsStringTable.end()) {
            FireRcsString(it->second, level);
            return;
        }
    }
    // The core's groups are the layout's, made of these thrusters once at
    // the class caps and never changed: fired from the table rather than
    // asking the host for each member every step.
    for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
        if (g.type != group) continue;
        for (int k = 0; k < g.count; ++k) {
            if (THRUSTER_HANDLE th = rcs.rcsThrusters[g.members[k]]) SetThrusterLevel_SingleStep(th, level);
        }
        return;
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
