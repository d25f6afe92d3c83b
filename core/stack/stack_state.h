// The state of the stack the vessel is part of: its members as the last
// rebuild found them, the drawdown sequence, and what tells a rebuild is due.
#pragma once

#include <vector>

#include "drawdown.h"
#include "stack_generation.h"
#include "hostapi.h"
#include "stack_model.h"

namespace stack {

struct StackState {
    std::vector<VesselInfo> stackList;             // the stack list, the core first
    std::vector<DrawdownSource> drawdownSequence;  // where the main tank draws from, in order
    bool stackChanged = false;                     // a dock event or creation flagged a rebuild
    std::vector<OBJHANDLE> stackMembers;           // joined vessels at the last rebuild, sorted
    std::vector<OBJHANDLE> joinedNow;              // scratch of the membership walks, kept for its capacity
    // The host's stack generation (none in some hosts: then the members are
    // walked every frame), and its value when stackMembers were last found to
    // be the joined vessels; 0: never.
    StackGeneration stackGeneration = StackGeneration::FromHost();
    unsigned long long membersAt = 0;
    // [kg] each record's live mass at the first dock event since the last
    // rebuild (0 for one that no longer resolved then); empty: none
    std::vector<double> massesAtChange;
};

}  // namespace stack
