/*
 * Writes the engine record out as keyed lines and rebuilds it one line at a time, so the load does
 * not depend on line order. Values are limited on reading, not on saving. The burn's velocity
 * change is not stored, since the burn monitor recomputes it from INITMASS.
 */
#include "engines_scenario.h"


using shared::Number;

namespace propulsion {


void SaveEngineState(const shared::SaveTo& out, const Engines& e) {
    switch (e.engineState) {
        case ULLAGE_BURN: out.Number("ULLAGE_BURN", e.ullageTimer); break;
        case STARTUP: oapiWriteLine(out.scn, "  STARTUP"); break;
        case NOMINAL: oapiWriteLine(out.scn, "  NOMINAL"); break;
        case SHUTDOWN: oapiWriteLine(out.scn, "  SHUTDOWN"); break;
        case MELTDOWN: oapiWriteLine(out.scn, "  MELTDOWN"); break;
        // OFF leaves no line, so a load keeps whatever state the record already had, OFF by
        // default.
        case OFF: break;
    }
    out.Number("THRUST", e.reactorThrust);
    out.Number("XE135", e.xenonLevel);
    out.Number("INITMASS", e.burnStartMass);
}

void SaveBurnPlan(const shared::SaveTo& out, const Engines& e) {
    out.Number("COMMANDED_DV", e.commandedDeltaV);
    out.Number("NTR_LIFETIME", e.engineLifetime);
}

bool LoadEnginesLine(const shared::ScenarioLine& line, Engines& e) {
    if (line.Is("MELTDOWN", 8)) {
        e.engineState = MELTDOWN;
    } else if (line.Is("ULLAGE_BURN", 11)) {
        e.engineState = ULLAGE_BURN;
        const double t = Number(line.After(11));
        // Held to 0..20 s, the ullage burn's full length: 35 becomes 20, and -3 becomes 0, which
        // ignites on the next ullage step.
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
        // Zero means no start recorded; the monitor then counts from the present mass.
        e.burnStartMass = m >= 0.0 ? m : 0.0;
    } else if (line.Is("COMMANDED_DV", 12)) {
        const double dv = Number(line.After(12));
        e.commandedDeltaV = dv >= 0.0 ? dv : 0.0;
    } else if (line.Is("NTR_LIFETIME", 12)) {
        const double t = Number(line.After(12));
        // A lifetime of 0 melts the reactors down at the first monitored step with engines
        // thrusting.
        e.engineLifetime = t >= 0.0 ? t : 0.0;
    } else {
        return false;
    }
    return true;
}

}  // namespace propulsion
