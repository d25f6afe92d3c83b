#include "burn_timing.h"

#include <cmath>

#include "burn.h"
#include "reactor.h"

namespace propulsion {

namespace {

constexpr double ve = kMainExhaustVelocity;
constexpr double kDecay = -kShutdownPeriod;                 // [s] 70
constexpr double kRampFlow = kEngineCount / ve;             // [kg/s per N] of one engine's thrust

}  // namespace

double TimeToDeltaVFraction(double commandedDeltaV, double M0, double fraction) {
    if (!(commandedDeltaV > 0.0) || !(M0 > 0.0)) return 0.0;
    const double mtot = M0 * (1.0 - std::exp(-commandedDeltaV / ve));
    const double wanted = M0 * (1.0 - std::exp(-fraction * commandedDeltaV / ve));
    // In the start-up at thrust T the engines have burnt 3 x 35 (T - 1000) / ve
    // and a shutdown from T would burn 3 x 70 (T - 1000) / ve more: the
    // cut-off comes at the thrust where the two make mtot, or at full thrust.
    const double cutoffThrust = kIgnitionThrust + mtot / (kRampFlow * (kStartupPeriod + kDecay));
    const double shutdownThrust = std::fmin(cutoffThrust, kFullThrust);
    const double startupBurnt = kRampFlow * kStartupPeriod * (shutdownThrust - kIgnitionThrust);
    const double startupTime = kStartupPeriod * std::log(shutdownThrust / kIgnitionThrust);
    double fullBurnt = 0.0, fullTime = 0.0;
    if (cutoffThrust > kFullThrust) {
        fullBurnt = mtot - startupBurnt - kRampFlow * kDecay * (kFullThrust - kIgnitionThrust);
        fullTime = fullBurnt / kFullThrustFlow;
    }
    if (wanted <= startupBurnt) {
        return kStartupPeriod * std::log(1.0 + wanted / (kRampFlow * kStartupPeriod * kIgnitionThrust));
    }
    if (wanted <= startupBurnt + fullBurnt) return startupTime + (wanted - startupBurnt) / kFullThrustFlow;
    // In the shutdown: 3 x 70 Ts / ve (1 - e^(-t / 70)) burnt t seconds into it.
    const double left = 1.0 - (wanted - startupBurnt - fullBurnt) / (kRampFlow * kDecay * shutdownThrust);
    return startupTime + fullTime - kDecay * std::log(std::fmax(left, 1e-300));
}

double UllageToHalfDeltaV(double commandedDeltaV, double M0) {
    return kUllageDuration + TimeToDeltaVFraction(commandedDeltaV, M0, 0.5);
}

}  // namespace propulsion
