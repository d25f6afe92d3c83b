// Propellant drawdown: the main tank is topped up from the other vessels of the
// stack, nearest first, a bounded amount per step.
#pragma once

#include <string>
#include <vector>

#include "hostapi.h"
#include "stack_generation.h"
#include "stack_model.h"

namespace stack {

constexpr double kDrawdownLimit = 48.0;  // [kg] per post-step, whatever its length

// One source tank. The last entry of a fresh sequence is the core itself and
// marks the end of the sources.
struct DrawdownSource {
    VESSEL* vessel = nullptr;    // host's, not owned; valid only while handle resolves to it
    int propellantIndex = 0;     // always 0
    OBJHANDLE handle = nullptr;  // checked before the interface is touched
    std::string name;            // taken at the rebuild, for display without the interface
    // The stack generation when it was last found usable (0: not yet): until
    // that moves it stays usable.
    unsigned long long usableAt = 0;
};

// The sources of list in list order: every vessel but core whose first tank
// held propellant at the rebuild, then core itself.
std::vector<DrawdownSource> BuildDrawdownList(const std::vector<VesselInfo>& list, VESSEL& core);

// True while the source's vessel still exists (its handle resolves to the
// stored interface) and is still joined to core's stack; scratch is the
// walk's list (see IsJoinedToStack).
bool SourceUsable(const DrawdownSource& source, VESSEL& core, std::vector<OBJHANDLE>& scratch);

// [kg] the propellant of the sequence's usable sources: what the main
// engines can still burn.
double UsablePropellant(const std::vector<DrawdownSource>& sequence, VESSEL& core, std::vector<OBJHANDLE>& scratch);

// The source a drawdown step took out of the sequence, if any.
struct DrawdownDrop {
    enum Why { NONE, DRY, GONE } why = NONE;  // DRY: emptied or found empty; GONE: left the stack
    std::string name;                         // the source's name at the rebuild
};

// One transfer step into core's main tank, whose mass is cur and capacity max:
// at most min(max - cur, 48 kg) from the first source. A source that is empty,
// gone, or no longer joined is dropped; nothing moves in that step. Whether it
// is usable is asked again only after the stack generation moved (every step
// without one). Returns the mass moved [kg]; dropped (if given) tells which
// source left the sequence. scratch is the membership walk's list, kept by the
// caller.
double DrawDownStep(std::vector<DrawdownSource>& sequence, VESSEL& core, PROPELLANT_HANDLE mainTank, double cur,
                    double max, const StackGeneration& generation, std::vector<OBJHANDLE>& scratch,
                    DrawdownDrop* dropped = nullptr);

}  // namespace stack
