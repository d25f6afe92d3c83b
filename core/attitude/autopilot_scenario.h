// The autopilot's lines in the vessel's block of the scenario file, written
// in the order of the save and read back by key.
#pragma once

#include "autopilot.h"
#include "hostapi.h"
#include "orbital_frame.h"
#include "scenario_text.h"

namespace attitude {

// "RATE_DAP" while the autopilot is on.
void SaveDapSwitch(const shared::SaveTo& out, const Autopilot& a);
// DEADBANDS, DAP CHANNELS, STEADY RATE and SLOW RATE.
void SaveDapSettings(const shared::SaveTo& out, const Autopilot& a);
// What is tracked: "TRACK POINT <triple>", "TRACK SUN" or "TRACK <direction>".
void SaveTracking(const shared::SaveTo& out, const Autopilot& a);
// "DAP STACK" while on, then what a resumed flight needs beyond the lines
// above, each written only when it differs from a new vessel's: the
// commanded rates, and the controllers whose gains were changed.
void SaveStackModeAndMemory(const shared::SaveTo& out, const Autopilot& a);
// True when the line is one of the autopilot's; its value, if taken, is in a.
bool LoadAutopilotLine(const shared::ScenarioLine& line, Autopilot& a);
// After the last line, when the slow rate is known whatever the lines' order:
// attitude deadbands whose roll band would never stop the roll at that rate
// are not taken (a new vessel's are kept), with a log line for the vessel.
void SettleLoadedDeadbands(Autopilot& a, const char* vessel);

// The direction of an orbital-frame hold line, the whole rest of the line
// (trailing blanks aside); NONE for anything else.
OrbitalDirection OrbitalHoldLine(const char* text);

}  // namespace attitude
