// Firing a rotation or translation group of the core for one step, or the
// stack's RCS string that replaces it.
#include <array>

#include "rcs_layout.h"
#include "stages.h"

namespace {

// The vessel an entry's name means now, looked up only when the counter moved
// (or, without a counter, when the vessel last found no longer lives under
// that name).
VESSEL* EntryVessel(const stack::RcsEntry& e, unsigned long long epoch) {
    VESSEL* v = e.handle != nullptr ? oapiGetVesselInterface(e.handle) : nullptr;
    if (epoch != 0 && e.resolvedAt == epoch) return v;
    if (epoch == 0 && v != nullptr && e.vesselName == v->GetName()) return v;
    e.handle = oapiGetObjectByName(e.vesselName.c_str());
    e.resolvedAt = epoch;
    return e.handle != nullptr ? oapiGetVesselInterface(e.handle) : nullptr;
}

// The layout's group of each type it has, found once rather than searched
// for every firing.
using GroupTable = std::array<const shared::RcsGroupSpec*, THGROUP_ATT_BACK + 1>;
const GroupTable kGroupOfType = [] {
    GroupTable t{};
    for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
        if (g.type >= 0 && g.type < static_cast<int>(t.size()) && t[g.type] == nullptr) t[g.type] = &g;
    }
    return t;
}();

}  // namespace

namespace pelmarin {

const std::vector<stack::RcsEntry>* RcsStringFiredFor(const VESSEL& host, const stack::Rcs& r, int group) {
    // Strings replace only the rotation groups, and only over a docked stack
    // (the host is asked last, when the vessel's own settings allow a string).
    if (!r.rcsStringsEnabled || r.rcsStringTable.empty() || group < THGROUP_ATT_PITCHUP ||
        group > THGROUP_ATT_BANKRIGHT || host.DockingStatus(0) != 1) {
        return nullptr;
    }
    auto it = r.rcsStringTable.find(group + 7);
    return it != r.rcsStringTable.end() ? &it->second : nullptr;
}

void FireRcsGroup(VESSEL& host, const stack::StackState& s, const stack::Rcs& r, int group, double level) {
    if (const std::vector<stack::RcsEntry>* string = RcsStringFiredFor(host, r, group)) {
        FireRcsString(s, *string, level);
        return;
    }
    // The core's groups are the layout's, made of these thrusters once at
    // the class caps and never changed: fired from the table rather than
    // asking the host for each member every step.
    if (group < 0 || group >= static_cast<int>(kGroupOfType.size()) || kGroupOfType[group] == nullptr) return;
    const shared::RcsGroupSpec& g = *kGroupOfType[group];
    for (int k = 0; k < g.count; ++k) {
        if (THRUSTER_HANDLE th = r.rcsThrusters[g.members[k]]) host.SetThrusterLevel_SingleStep(th, level);
    }
}

void FireRcsString(const stack::StackState& s, const std::vector<stack::RcsEntry>& entries, double level) {
    // An entry acts on whatever vessel now has its name.
    // Handles stand while the host's stack counter stands: it moves on every
    // dock, undock, attach, detach, vessel made and vessel deleted anywhere,
    // so no name can come to mean another vessel meanwhile (0: no counter).
    const unsigned long long epoch = s.stackGeneration.Now();
    for (const stack::RcsEntry& e : entries) {
        if (e.thrusterIndex < 0) continue;
        VESSEL* v = EntryVessel(e, epoch);
        if (v == nullptr) continue;
        THRUSTER_HANDLE th = v->GetThrusterHandleByIndex(static_cast<UINT>(e.thrusterIndex));
        if (th == nullptr) continue;
        v->SetThrusterLevel_SingleStep(th, e.level * level);
    }
}

}  // namespace pelmarin
