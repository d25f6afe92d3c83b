#include "burn.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace propulsion {

namespace {

constexpr double ve = kMainExhaustVelocity;
constexpr double kShutdownTime = -kShutdownPeriod;  // [s] 70, as a positive e-folding time

}  // namespace

bool BurnRequested(double mainGroupLevel, EngineState state, double xenonLevel) {
    return mainGroupLevel > 0.0 && state == OFF && xenonLevel <= kXenonRestartLimit;
}

void BeginBurn(Engines& b, double stackMass) {
    b.engineState = ULLAGE_BURN;
    b.ullageTimer = kUllageDuration;
    b.reactorThrust = 0.0;
    b.burnDeltaV = 0.0;
    b.burnStartMass = stackMass;
    b.fuelLowShutdown = false;
}

UllageAction StepUllage(Engines& b, double dt) {
    if (b.engineState != ULLAGE_BURN) return UllageAction::NONE;
    b.ullageTimer = std::max(0.0, b.ullageTimer - dt);
    if (b.ullageTimer > 0.0) return UllageAction::FIRE;
    b.engineState = STARTUP;
    return UllageAction::IGNITE;
}

ShutdownEffect ApplyShutdownRequest(Engines& b) {
    switch (b.engineState) {
    case ULLAGE_BURN:
        b.engineState = OFF;
        b.ullageTimer = 0.0;
        return ShutdownEffect::ABANDON_ULLAGE;
    case STARTUP:
    case NOMINAL:
    case SHUTDOWN:
        b.engineState = SHUTDOWN;
        return ShutdownEffect::RAMP_DOWN;
    default:
        return ShutdownEffect::NONE;
    }
}

namespace {

ShutdownPrediction ShutdownRamp(double T) {
    ShutdownPrediction p;
    // Below the ignition thrust the shutdown completes on its next step; the
    // ramp formula would give a negative duration and propellant there.
    if (!(T > kIgnitionThrust)) return p;
    p.duration = kShutdownPeriod * std::log(kIgnitionThrust / T);
    p.propellant = (kEngineCount * kShutdownTime * T / ve) * (1.0 - std::exp(p.duration / kShutdownPeriod));
    return p;
}

}  // namespace

ShutdownPrediction PredictShutdown(double T) {
    // A burn spends nearly all its steps at full thrust: that ramp is worked out once.
    static const ShutdownPrediction kFromFullThrust = ShutdownRamp(kFullThrust);
    return T == kFullThrust ? kFromFullThrust : ShutdownRamp(T);
}

double BurnVelocityChange(double startMass, double mass) {
    if (!(startMass > 0.0) || !(mass > 0.0)) return 0.0;  // no start recorded: nothing gained yet
    return ve * std::log(startMass / mass);
}

double RebasedStartMass(double startMass, double before, double after) {
    if (!(startMass > 0.0) || !(before > 0.0) || !(after > 0.0)) return startMass;
    // after x e^(dV/ve) with dV = ve ln(startMass / before), without the round trip.
    return after * (startMass / before);
}

double PredictFinalDeltaV(double startMass, double mass, double T) {
    const double remaining = mass - PredictShutdown(T).propellant;
    if (!(startMass > 0.0)) return 0.0;
    if (!(remaining > 0.0)) return std::numeric_limits<double>::infinity();
    return ve * std::log(startMass / remaining);
}

double MonitorBurn(Engines& b, double dt, double stackMass, double mainTankMass) {
    if (!EnginesThrusting(b.engineState)) return 0.0;
    MonitorBurnStep(b, dt, stackMass, mainTankMass);
    // Nothing the step changes enters the prediction but the state.
    return PredictFinalDeltaV(b.burnStartMass, stackMass, b.reactorThrust);
}

void MonitorBurnStep(Engines& b, double dt, double stackMass, double mainTankMass) {
    if (!EnginesThrusting(b.engineState)) return;
    UseLifetime(b.engineState, b.engineLifetime, b.reactorThrust, b.reactorPeriod, dt);
    // A vessel loaded in a running state has no start mass: the burn counts from now.
    if (!(b.burnStartMass > 0.0)) b.burnStartMass = stackMass;
    b.burnDeltaV = BurnVelocityChange(b.burnStartMass, stackMass);
    // Cut-offs only start a shutdown; in SHUTDOWN or MELTDOWN they change nothing,
    // so the latch keeps naming the cause of the shutdown under way.
    if (b.engineState == STARTUP || b.engineState == NOMINAL) {
        if (b.commandedDeltaV > 0.0 && b.commandedDeltaV < PredictFinalDeltaV(b.burnStartMass, stackMass, b.reactorThrust))
            b.engineState = SHUTDOWN;
        // The test runs once a step, so a shutdown it does not start now
        // starts a step later: from the thrust of that step, which the
        // start-up raises first (by 0.3 % at 0.1 s, its shutdown's need by
        // more than the step burns), and with that step's burn gone. Judged
        // at that thrust, the shutdown always finishes on the reserve instead
        // of melting down.
        const double nextThrust =
            b.engineState == STARTUP ? std::min(b.reactorThrust * std::exp(dt / kStartupPeriod), kFullThrust)
                                     : b.reactorThrust;
        const double stepBurn = kEngineCount * nextThrust / ve * dt;
        if (mainTankMass < PredictShutdown(nextThrust).propellant + kShutdownReserve + stepBurn) {
            b.fuelLowShutdown = true;
            b.engineState = SHUTDOWN;
        }
    }
}

double ParseDecimal(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // Accept only a plain decimal number: no hexadecimal, "inf" or "nan".
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) ++q, ++digits;
    if (*q == '.') {
        ++q;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q, ++digits;
    }
    if (digits == 0) return 0.0;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (std::isdigit(static_cast<unsigned char>(*e))) {
            while (std::isdigit(static_cast<unsigned char>(*e))) ++e;
            q = e;
        }
    }
    const std::string number(p, q);
    return std::strtod(number.c_str(), nullptr);  // overflow gives +-HUGE_VAL
}

double ParseCommandedDeltaV(const char* text) {
    const double v = ParseDecimal(text);
    if (v <= 0.0) return 0.0;
    if (v >= kMaxCommandedDeltaV) return kMaxCommandedDeltaV;
    return v;
}

BurnPlan PlanBurnFor(double commandedDeltaV, double M0) {
    BurnPlan plan;
    plan.commandedDeltaV = commandedDeltaV;
    const double rampRatio = kFullThrust / kIgnitionThrust;
    const double tsu = kStartupPeriod * std::log(rampRatio);
    const double msu = (kEngineCount * kStartupPeriod * kIgnitionThrust / ve) * (std::exp(tsu / kStartupPeriod) - 1.0);
    const double tsd = kShutdownTime * std::log(rampRatio);
    const double msd = (1.0 - std::exp(tsd / kShutdownPeriod)) * (kEngineCount * kShutdownTime * kFullThrust / ve);
    const double R = std::exp(commandedDeltaV / ve);
    plan.totalPropellant = (R - 1.0) * M0 / R;
    plan.nominalPropellant = plan.totalPropellant - (msd + msu);
    if (plan.nominalPropellant < 0.0) {
        // Too short to reach full thrust: the thrust rises and falls over the
        // combined ramp time constant.
        const double tau = kStartupPeriod + kShutdownTime;
        plan.plannedBurnTime =
            tau * std::log((ve * plan.totalPropellant / (kEngineCount * tau) + kIgnitionThrust) / kIgnitionThrust);
    } else {
        plan.plannedBurnTime = plan.nominalPropellant / kFullThrustFlow + tsu + tsd;
    }
    return plan;
}

}  // namespace propulsion
