// The tank's own scenario lines, after the host's standard ones.
#include <cstdio>
#include <string>

#include "brantovelmisar.h"
#include "scenario_keys.h"

namespace tank {

// Writes the tank's modes and wing positions into a scenario and reads them back. Saving puts the
// host's standard lines first, then a line for a mode that is on, then one line per wing; loading
// picks out the keys it knows and hands lines it has no branch for to the host's parser. Both work
// on the mode flags and wing arrays that the pre-step acts on.
void Brantovelmisar::clbkSaveState(FILEHANDLE scn) {
    VESSEL3::clbkSaveState(scn);
    if (launchMode) oapiWriteLine(scn, "  LAUNCH_MODE");
    if (checkoutMode) oapiWriteLine(scn, "  CHECKOUT_MODE");
    if (!saveFilter.Wants(scn, "ANIMATION")) return;
    for (int i = 0; i < kDeployableCount; ++i) {
        char line[1024];
        std::snprintf(line, sizeof line, "  ANIMATION %d %d %g", i, static_cast<int>(deployState[i]),
                      deployPosition[i]);
        oapiWriteLine(scn, line);
    }
}

void Brantovelmisar::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (shared::MatchesScenarioKey(line, "LAUNCH_MODE", 11)) {
            launchMode = true;
            // Each mode key clears the other flag, so of two mode lines the last one read wins.
            checkoutMode = false;
        } else if (shared::MatchesScenarioKey(line, "CHECKOUT_MODE", 13)) {
            launchMode = false;
            checkoutMode = true;
        } else if (shared::MatchesScenarioKey(line, "RATE_DAP", 8)) {
            // The core vessel's autopilot key: a tank has no autopilot.
        } else if (shared::MatchesScenarioKey(line, "ANIMATION", 9)) {
            AnimationLine a;
            // The 9 steps over "ANIMATION" itself; strtol then skips the blank before the index.
            if (ParseAnimationLine(line + 9, a)) {
                deployState[a.index] = a.state;
                deployPosition[a.index] = a.position;
            } else {
                // The wings keep their state; the log tells which line was refused.
                oapiWriteLog((std::string(GetName()) + ": scenario line \"" + line +
                              "\" ignored: an index of 0 or 1, a state of 0 to 3 and a position of 0 to 1 expected")
                                 .c_str());
            }
        } else {
            ParseScenarioLineEx(line, status);
        }
    }
}

}  // namespace tank
