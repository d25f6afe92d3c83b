#include "engines_scenario.h"


using shared::Exact;
using shared::Number;
using shared::WriteLine;

namespace propulsion {


void SaveEngineState(FILEHANDLE scn, const Engines& e) {
    switch (e.engineState) {
        case ULLAGE_BURN: WriteLine(scn, "  ULLAGE_BURN " + Exact(e.ullageTimer)); break;
        case STARTUP: oapiWriteLine(scn, "  STARTUP"); break;
        case NOMINAL: oapiWriteLine(scn, "  NOMINAL"); break;
        case SHUTDOWN: oapiWriteLine(scn, "  SHUTDOWN"); break;
        case MELTDOWN: oapiWriteLine(scn, "  MELTDOWN"); break;
        case OFF: break;
    }
    WriteLine(scn, "  THRUST " + Exact(e.reactorThrust));
    WriteLine(scn, "  XE135 " + Exact(e.xenonLevel));
    WriteLine(scn, "  INITMASS " + Exact(e.burnStartMass));
}

void SaveBurnPlan(FILEHANDLE scn, const Engines& e) {
    WriteLine(scn, "  COMMANDED_DV " + Exact(e.commandedDeltaV));
    WriteLine(scn, "  NTR_LIFETIME " + Exact(e.engineLifetime));
}

bool LoadEnginesLine(const shared::ScenarioLine& line, Engines& e) {
    if (line.Is("MELTDOWN", 8)) {
        e.engineState = MELTDOWN;
    } else if (line.Is("ULLAGE_BURN", 11)) {
        e.engineState = ULLAGE_BURN;
        const double t = Number(line.After(11));
        e.ullageTimer = t < 0.0 ? 0.0 : (t >= 20.0 ? 20.0 : t);
    } else if (line.Is("STARTUP", 7)) {
        e.engineState = STARTUP;
    } else if (line.Is("SHUTDOWN", 8)) {
        e.engineState = SHUTDOWN;
    } else if (line.Is("NOMINAL", 7)) {
        e.engineState = NOMINAL;
    } else if (line.Is("THRUST", 6)) {
        e.reactorThrust = Number(line.After(6));
    } else if (line.Is("XE135", 5)) {
        e.xenonLevel = Number(line.After(5));
    } else if (line.Is("INITMASS", 8)) {
        const double m = Number(line.After(8));
        e.burnStartMass = m >= 0.0 ? m : 0.0;
    } else if (line.Is("COMMANDED_DV", 12)) {
        const double dv = Number(line.After(12));
        e.commandedDeltaV = dv >= 0.0 ? dv : 0.0;
    } else if (line.Is("NTR_LIFETIME", 12)) {
        const double t = Number(line.After(12));
        e.engineLifetime = t >= 0.0 ? t : 0.0;
    } else {
        return false;
    }
    return true;
}

}  // namespace propulsion
