// The stack RCS's lines in the vessel's block of the scenario file, written
// in the order of the save and read back by key.
#pragma once

#include "hostapi.h"
#include "rcs_state.h"
#include "scenario_text.h"

namespace stack {

// "AUTORCS ON" while the strings are enabled, and how they are recomputed.
void SaveRcsSwitches(const shared::SaveTo& out, const Rcs& r);
// "AUTORCS LEVEL".
void SaveRcsLevel(const shared::SaveTo& out, const Rcs& r);
// One "AUTORCS SET" line per string, then the loaded strings not yet applied.
void SaveRcsStrings(const shared::SaveTo& out, const Rcs& r);
// True when the line is one of the RCS's. A saved string is kept in
// pendingRcsStrings until the first stack rebuild applies it.
bool LoadRcsLine(const shared::ScenarioLine& line, Rcs& r);

}  // namespace stack
