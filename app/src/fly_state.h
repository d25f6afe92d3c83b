// What hostsim fly tells the pilot about a vessel's own modes: read from the
// lines its module saves (the module's own record of its state), so that fly
// needs nothing of the module beyond the host's interface.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct ModuleModes {
    bool enginesRunning = false;  // STARTUP, NOMINAL or SHUTDOWN
    bool ullage = false;          // ULLAGE_BURN
    bool autopilot = false;       // RATE_DAP
    bool burnSet = false;         // a "BURN AT" burn, pending or flying
    bool burnStarted = false;     // ... whose ullage has begun
    double commandedDv = 0.0;     // COMMANDED_DV [m/s]; 0 when none is set
};

ModuleModes ReadModuleModes(const std::vector<std::string>& savedLines);

// Why a vessel with these modes holds the time acceleration at x `held`,
// or "" when none of its modes caps it there. The caps are the Pelmarin's:
// x1 while its burn executor flies a burn, x10 while its engines run or its
// autopilot is on.
std::string HeldReason(const ModuleModes& m, double held);

// The refusal of the pilot's main-engine keys while a "BURN AT" burn is set
// (it flies itself: a throttle step would start it early, in whatever
// attitude the ship has), or "" when the keys may act.
std::string ThrottleRefusal(const ModuleModes& m);

}  // namespace hostsim
