// A burn set with "BURN AT", from its command to engines off: what the burn
// executor (core/vessel/burn_executor_stages.cpp) keeps between frames.
#pragma once

#include "attitude/orbital_frame.h"
#include "hostapi.h"
#include "scenario_text.h"

namespace pelmarin {

struct ExecutorBurn {
    attitude::OrbitalDirection direction = attitude::OrbitalDirection::NONE;  // NONE: none set
    double mjd = 0.0;        // [MJD] moment of half the velocity change
    double deltaV = 0.0;     // [m/s]
    bool turning = false;    // the executor holds the burn attitude
    bool started = false;    // ullage begun: the target is frozen
    VECTOR3 target{0, 0, 0};  // Euler triple of the burn attitude, global frame [rad]
    double ullageMjd = 0.0;  // [MJD] start of the ullage, from the latest plan
    bool retarget = false;   // begun, but the target is to be worked out again (a save lost it)
};

// A burn set with "BURN AT", in the command's own words, then how far it has
// gone: turning to its attitude, or begun with that attitude. Nothing when
// none is set.
void SaveExecutorBurn(const shared::SaveTo& out, const ExecutorBurn& b);
bool LoadExecutorBurnLine(const shared::ScenarioLine& line, ExecutorBurn& b);

}  // namespace pelmarin
