/*
 * Feeds the core's main tank from the stack's other vessels, one source at a time.
 * BuildDrawdownList fixes the order and puts the core last; DrawDownStep works on the front entry
 * and erases it once dry or gone, so the next source moves up for a later step. A stored vessel
 * pointer is used only after SourceUsable passed it, in this step or at a stack generation that
 * has not moved since.
 */
#include "drawdown.h"

#include <algorithm>

namespace stack {

std::vector<DrawdownSource> BuildDrawdownList(const std::vector<VesselInfo>& list, VESSEL& core) {
    std::vector<DrawdownSource> sequence;
    for (const VesselInfo& info : list) {
        if (info.vessel == nullptr || info.vessel == &core) continue;
        if (info.tanks.empty() || info.tanks[0].mass == 0.0) continue;
        sequence.push_back({info.vessel, 0, info.handle, info.name, 0});
    }
    const char* name = core.GetName();
    sequence.push_back({&core, 0, core.GetHandle(), name != nullptr ? name : "", 0});
    return sequence;
}

bool SourceUsable(const DrawdownSource& source, VESSEL& core, std::vector<OBJHANDLE>& scratch) {
    if (source.vessel == nullptr || source.handle == nullptr) return false;
    // Compares pointers without dereferencing the stored one, which may dangle; the stack walk
    // follows only for a vessel that still exists.
    if (oapiGetVesselInterface(source.handle) != source.vessel) return false;
    return IsJoinedToStack(core, source.handle, scratch);
}

double UsablePropellant(const std::vector<DrawdownSource>& sequence, VESSEL& core, std::vector<OBJHANDLE>& scratch) {
    double kg = 0.0;
    for (const DrawdownSource& s : sequence) {
        if (!SourceUsable(s, core, scratch)) continue;
        kg += s.vessel->GetPropellantMass(s.vessel->GetPropellantHandleByIndex(s.propellantIndex));
    }
    return kg;
}

double DrawDownStep(std::vector<DrawdownSource>& sequence, VESSEL& core, PROPELLANT_HANDLE mainTank, double cur,
                    double max, const StackGeneration& generation, std::vector<OBJHANDLE>& scratch,
                    DrawdownDrop* dropped) {
    // Clears the reason of an earlier step, as the caller may reuse the struct; name keeps its old
    // text.
    if (dropped != nullptr) dropped->why = DrawdownDrop::NONE;
    // Takes the first source out, telling the caller why.
    auto drop = [&](DrawdownDrop::Why why) {
        if (dropped != nullptr) {
            dropped->why = why;
            dropped->name = std::move(sequence.front().name);
        }
        sequence.erase(sequence.begin());
    };
    // Negated so that a NaN mass also ends the step here.
    if (!(cur < max)) return 0.0;
    const double need = std::min(max - cur, kDrawdownLimit);
    // The core as front entry means no sources remain; it must not feed itself.
    if (sequence.size() <= 1 || sequence.front().vessel == &core) return 0.0;

    DrawdownSource& source = sequence.front();
    if (!generation.Unchanged(source.usableAt)) {
        if (!SourceUsable(source, core, scratch)) {
            drop(DrawdownDrop::GONE);
            return 0.0;
        }
        source.usableAt = generation.Now();
    }
    VESSEL& v = *source.vessel;
    PROPELLANT_HANDLE ph = v.GetPropellantHandleByIndex(static_cast<UINT>(source.propellantIndex));
    if (ph == nullptr) {
        drop(DrawdownDrop::GONE);
        return 0.0;
    }
    const double m = v.GetPropellantMass(ph);
    if (m == 0.0) {
        drop(DrawdownDrop::DRY);
        return 0.0;
    }
    // With 100 kg of room need is 48: a source of 60 kg keeps 12, while one of 30 kg gives all 30
    // below and is dropped.
    if (m > need) {
        v.SetPropellantMass(ph, m - need);
        core.SetPropellantMass(mainTank, cur + need);
        return need;
    }
    v.SetPropellantMass(ph, 0.0);
    core.SetPropellantMass(mainTank, cur + m);
    drop(DrawdownDrop::DRY);
    return m;
}

}  // namespace stack
