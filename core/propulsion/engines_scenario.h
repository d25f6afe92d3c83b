// The engines' lines in the vessel's block of the
// scenario file, written in the order of the save and read back by key.
#pragma once

#include "engines.h"
#include "hostapi.h"
#include "scenario_text.h"

namespace propulsion {

// The engine state ("ULLAGE_BURN <s>", "STARTUP", "NOMINAL", "SHUTDOWN",
// "MELTDOWN"; none while OFF), then THRUST, XE135 and INITMASS.
void SaveEngineState(const shared::SaveTo& out, const Engines& e);
// COMMANDED_DV and NTR_LIFETIME.
void SaveBurnPlan(const shared::SaveTo& out, const Engines& e);
// True when the line is one of the engines'; its value, if taken, is in e.
bool LoadEnginesLine(const shared::ScenarioLine& line, Engines& e);

}  // namespace propulsion
