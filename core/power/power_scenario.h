// The battery's lines in the vessel's block of the scenario file.
#pragma once

#include "electrical.h"
#include "hostapi.h"
#include "scenario_text.h"

namespace power {

// BATTERY CHARGE, BATTERY ACTIVATION (the discharge threshold) and BATTERY CYCLES.
void SaveBattery(const shared::SaveTo& out, const PowerSystem& p);
// True when the line is one of the battery's; its value, if taken, is in p.
bool LoadPowerLine(const shared::ScenarioLine& line, PowerSystem& p);

}  // namespace power
