#include "reactor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace propulsion {

double DecayXenon(double xenonLevel, double dt) {
    if (xenonLevel <= 0.0) return xenonLevel;
    return xenonLevel * std::exp(-kLn2 * dt / kXenonHalfLife);
}

ReactorOutput StepReactor(Engines& s, double mainTankMass, double dt) {
    ReactorOutput out;
    if (!EnginesThrusting(s.engineState)) {
        // Cold (or destroyed) reactors: engines held at 0, the poison decays.
        s.xenonLevel = DecayXenon(s.xenonLevel, dt);
        return out;
    }
    if (mainTankMass <= 0.0) {
        // No hydrogen flowing through the core: nothing carries the heat away.
        s.engineState = MELTDOWN;
        s.reactorPeriod = kShutdownPeriod;
        s.reactorThrust = 0.0;
        return out;
    }
    // A thrust read from outside that is not a number counts as a cold core.
    if (!(s.reactorThrust >= 0.0)) s.reactorThrust = 0.0;
    switch (s.engineState) {
    case SHUTDOWN:
        s.reactorPeriod = kShutdownPeriod;
        s.reactorThrust = std::clamp(s.reactorThrust * std::exp(dt / kShutdownPeriod), 0.0, kFullThrust);
        if (s.reactorThrust <= kIgnitionThrust) {
            s.reactorThrust = 0.0;
            s.engineState = OFF;
            s.xenonLevel = 1.0;
            out.shutdownCompleted = true;
        }
        break;
    case STARTUP:
        s.reactorPeriod = kStartupPeriod;
        // The first start-up step lights the core at the ignition thrust.
        s.reactorThrust = s.reactorThrust == 0.0 ? kIgnitionThrust : s.reactorThrust * std::exp(dt / kStartupPeriod);
        s.reactorThrust = std::clamp(s.reactorThrust, 0.0, kFullThrust);
        if (s.reactorThrust >= kFullThrust) s.engineState = NOMINAL;
        break;
    case NOMINAL:
        s.reactorThrust = kFullThrust;
        s.reactorPeriod = std::numeric_limits<double>::infinity();
        break;
    default:
        s.reactorThrust = 0.0;
        break;
    }
    out.engineLevel = s.reactorThrust / kFullThrust;
    return out;
}

void UseLifetime(EngineState& state, double& engineLifetime, double& reactorThrust, double& reactorPeriod, double dt) {
    if (!EnginesThrusting(state)) return;
    engineLifetime -= reactorThrust / kFullThrust * dt;
    if (engineLifetime <= 0.0) {
        engineLifetime = 0.0;
        // A destroyed core makes no thrust: nothing may show or glow as if it did.
        state = MELTDOWN;
        reactorThrust = 0.0;
        reactorPeriod = kShutdownPeriod;
    }
}

}  // namespace propulsion
