// The vessel's engine stages: burn trigger, ullage, reactor step, burn monitor,
// shutdown requests and burn planning, wired from core/propulsion to the host.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Pelmarin.h"
#include "math/pmath.h"
#include "propulsion/tvc.h"
#include "stages.h"
#include "boundary.h"
#include "log_text.h"
#include "propulsion/burn.h"
#include "propulsion/reactor.h"
#include "vessel_constants.h"

// The configuration and the reactor model must speak of the same engines.
static_assert(pelmarin::kFullThrust == propulsion::kFullThrust);
static_assert(pelmarin::kMainExhaustVelocity == propulsion::kMainExhaustVelocity);
static_assert(pelmarin::kEngineLifetime == propulsion::kDefaultLifetime);

namespace {

// Single-step level for every thruster of one of the vessel's own groups.
void SetGroupSingleStep(VESSEL& v, THGROUP_TYPE group, double level) {
    const UINT n = v.GetGroupThrusterCount(group);
    for (UINT k = 0; k < n; ++k) {
        if (THRUSTER_HANDLE th = v.GetGroupThruster(group, k)) v.SetThrusterLevel_SingleStep(th, level);
    }
}

// True when text, after blanks, starts with a plain decimal number (an
// optional sign, then a digit, or a point and a digit).
bool StartsWithDecimal(const char* text) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+' || *text == '-') ++text;
    if (*text == '.') ++text;
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

std::string XenonText(double level) { return "Xe-135 " + pelmarin::Num(level); }

}  // namespace

namespace pelmarin {

const char* ShutdownCauseText(ShutdownCause cause) {
    switch (cause) {
        case ShutdownCause::COMMANDED_DV: return "commanded dV reached";
        case ShutdownCause::FUEL_LOW: return "fuel low";
        case ShutdownCause::CTRL_K: return "Ctrl-K";
        case ShutdownCause::SHUTDOWN_NOW: return "SHUTDOWN NOW";
        case ShutdownCause::STACK_CHANGE: return "stack change";
        case ShutdownCause::MELTDOWN: return "meltdown";
    }
    return "";
}

void LogEvent(const VESSEL& host, const std::string& what) {
    oapiWriteLog((std::string(host.GetName()) + ": event: " + what).c_str());
}

std::string DeltaVText(const propulsion::Engines& engines) { return "dV " + pelmarin::Fixed(engines.burnDeltaV, 1) + " m/s"; }

void StartBurnIfRequested(VESSEL& host, propulsion::Engines& engines, stack::StackState& stack) {
    // Only engines at rest can be asked for a burn: the pilot's level is read for them alone.
    if (engines.engineState != OFF) return;
    if (!propulsion::BurnRequested(host.GetThrusterGroupLevel(THGROUP_MAIN), engines.engineState, engines.xenonLevel)) return;
    propulsion::BeginBurn(engines, StackMass(host, stack));
    LogEvent(host, "ullage start, commanded dV " + pelmarin::Num(engines.commandedDeltaV) + " m/s, planned burn " +
             pelmarin::Fixed(engines.plannedBurnTime, 1) + " s");
}

void UpdateUllage(VESSEL& host, propulsion::Engines& engines, double dt) {
    if (engines.engineState != ULLAGE_BURN) return;
    const propulsion::UllageAction action = propulsion::StepUllage(engines, dt);
    if (action == propulsion::UllageAction::NONE) return;
    SetGroupSingleStep(host, THGROUP_ATT_FORWARD, 1.0);
    // The ullage ends on this step: the later setting is the one the host applies.
    if (action == propulsion::UllageAction::IGNITE) {
        SetGroupSingleStep(host, THGROUP_ATT_FORWARD, 0.0);
        LogEvent(host, "ignition");
    }
}

namespace {

// The log lines of a step of the reactors that changed the engines' state,
// or in which the poison fell to the restart limit. Kept out of the step,
// which most frames leaves without a line.
[[gnu::noinline]] void LogReactorEvents(VESSEL& host, const propulsion::Engines& engines, EngineState stateBefore) {
    if (engines.engineState == stateBefore) {
        LogEvent(host, "restart possible, " + XenonText(engines.xenonLevel));
        return;
    }
    if (engines.engineState == NOMINAL) LogEvent(host, "full thrust, " + DeltaVText(engines));
    if (engines.engineState == MELTDOWN) {
        LogEvent(host, std::string("shutdown begun: ") + ShutdownCauseText(ShutdownCause::MELTDOWN) + ", " + DeltaVText(engines));
    }
    if (engines.engineState == OFF || engines.engineState == MELTDOWN) LogEvent(host, "engines off, " + DeltaVText(engines) + ", " + XenonText(engines.xenonLevel));
}

}  // namespace

void UpdateReactors(VESSEL& host, propulsion::Engines& engines, double mainTankMass, double dt) {
    const EngineState stateBefore = engines.engineState;
    const double xenonBefore = engines.xenonLevel;
    const propulsion::ReactorOutput out = propulsion::StepReactor(engines, mainTankMass, dt);
    // Single-step levels lapse after one physics step, so the engines are driven every step.
    for (THRUSTER_HANDLE th : engines.engineThrusters) {
        if (th != nullptr) host.SetThrusterLevel_SingleStep(th, out.engineLevel);
    }
    if (out.shutdownCompleted) {
        host.SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
        engines.commandedDeltaV = 0.0;
    }
    // The poison decays while the engines are cold: a restart is possible
    // again from the step it reaches the limit.
    const bool restartPossible = engines.engineState == OFF && xenonBefore > propulsion::kXenonRestartLimit &&
                                 engines.xenonLevel <= propulsion::kXenonRestartLimit;
    if (engines.engineState != stateBefore || restartPossible) LogReactorEvents(host, engines, stateBefore);
}

namespace {

// The log lines of a burn monitor's step that changed the engines' state,
// out of the step, which most frames leaves without a line.
[[gnu::noinline]] void LogBurnMonitorEvents(VESSEL& host, const propulsion::Engines& engines) {
    if (engines.engineState == SHUTDOWN) {
        const ShutdownCause cause = engines.fuelLowShutdown ? ShutdownCause::FUEL_LOW : ShutdownCause::COMMANDED_DV;
        LogEvent(host, std::string("shutdown begun: ") + ShutdownCauseText(cause) + ", " + DeltaVText(engines));
    } else if (engines.engineState == MELTDOWN) {
        // The engine lifetime is spent.
        LogEvent(host, std::string("shutdown begun: ") + ShutdownCauseText(ShutdownCause::MELTDOWN) + ", " + DeltaVText(engines));
        LogEvent(host, "engines off, " + DeltaVText(engines) + ", " + XenonText(engines.xenonLevel));
    }
}

}  // namespace

void UpdateBurnMonitor(VESSEL& host, propulsion::Engines& engines, stack::StackState& stack, double mainTankMass,
                       double dt) {
    if (!EnginesThrusting(engines.engineState)) return;
    if (oapiGetTimeAcceleration() > propulsion::kRunningTimeAccelerationCap) {
        oapiSetTimeAcceleration(propulsion::kRunningTimeAccelerationCap);
    }
    const EngineState stateBefore = engines.engineState;
    propulsion::MonitorBurnStep(engines, dt, StackMass(host, stack), mainTankMass);
    if (engines.engineState != stateBefore) LogBurnMonitorEvents(host, engines);
}

void RebaseBurnOnStackChange(VESSEL& host, propulsion::Engines& engines, stack::StackState& stack,
                             const stack::MassAcrossChange& before) {
    // From the burn trigger on the start mass is taken; only then is there a
    // velocity change to keep.
    if (engines.engineState != ULLAGE_BURN && !EnginesThrusting(engines.engineState)) return;
    engines.burnStartMass = propulsion::RebasedStartMass(engines.burnStartMass, before.atEvent,
                                                         StackMass(host, stack) + before.lostSince);
}

// text: the dV box's answer, or what follows "BURN FOR DV". Always accepted.
bool PlanBurn(VESSEL& host, propulsion::Engines& engines, stack::StackState& stack, const char* text) {
    engines.commandedDeltaV = propulsion::ParseCommandedDeltaV(text);
    engines.plannedBurnTime = propulsion::PlanBurnFor(engines.commandedDeltaV, StackMass(host, stack)).plannedBurnTime;
    return true;
}

// text: what follows the keyword "BURN FOR DV".
std::string BurnForDv(VESSEL& host, propulsion::Engines& engines, stack::StackState& stack, const char* text) {
    // 0 asks for a burn with no cut-off. Text that is no number, a negative or
    // a non-finite one is refused: a typo must not start an open burn.
    const double v = propulsion::ParseDecimal(text);
    if (!StartsWithDecimal(text) || !(v >= 0.0) || !std::isfinite(v)) {
        return "refused: the commanded dV must be a finite number, 0 m/s or above";
    }
    PlanBurn(host, engines, stack, text);
    // The burn trigger reads the main group's level in the next pre-step.
    SetGroupSingleStep(host, THGROUP_MAIN, 1.0);
    std::string out =
        engines.commandedDeltaV == 0.0
            ? std::string("0 m/s: no automatic cut-off; the burn runs until fuel low, Ctrl-K or SHUTDOWN NOW")
            : pelmarin::Num(engines.commandedDeltaV) + " m/s planned, " + pelmarin::Fixed(engines.plannedBurnTime, 1) +
                  " s";
    if (engines.engineState != OFF) {
        out += "; the engines are not OFF: only the cut-off changes";
    } else if (engines.xenonLevel > propulsion::kXenonRestartLimit) {
        out += "; no ignition while " + XenonText(engines.xenonLevel) + " is above " +
               pelmarin::Num(propulsion::kXenonRestartLimit);
    }
    return out;
}

// text: what follows the keyword "SHUTDOWN AT DV". Only a running burn takes it.
std::string ShutdownAtDv(propulsion::Engines& engines, const char* text) {
    if (!EnginesThrusting(engines.engineState)) return "refused: the engines are not running";
    const double v = propulsion::ParseDecimal(text);
    // An infinite cut-off never fires and a save could not hold it; 0 removes
    // the cut-off. "inf" and "nan" read as no number, yet mean one that is not
    // finite.
    if (!std::isfinite(v) || !std::isfinite(std::strtod(text != nullptr ? text : "", nullptr))) {
        return "refused: the cut-off dV must be a finite number";
    }
    engines.commandedDeltaV = v;
    if (!(v > 0.0)) return "cut-off removed; the burn runs until fuel low, Ctrl-K or SHUTDOWN NOW";
    return "cut-off at " + pelmarin::Num(v) + " m/s";
}

bool PlanBurnBox(void*, char* text, void* vessel) {
    if (vessel == nullptr || text == nullptr) return true;
    Pelmarin& v = *static_cast<Pelmarin*>(vessel);
    AtBoundary([&] {
        const std::string typed = pelmarin::Printable(text);
        PlanBurn(v, v.engines, v.stackState, text);
        oapiWriteLog((std::string(v.GetName()) + ": dV box: " + typed + ": " + pelmarin::Num(v.engines.commandedDeltaV) +
                      " m/s planned, " + pelmarin::Fixed(v.engines.plannedBurnTime, 1) + " s")
                         .c_str());
    });
    return true;
}

namespace {

// Gives engines first..last-1 an accepted pair of angles.
void ApplyGimbal(VESSEL& host, propulsion::Engines& engines, int first, int last, double pitchDeg, double yawDeg) {
    for (int i = first; i < last; ++i) {
        if (engines.engineThrusters[i] == nullptr) continue;
        engines.tvcPitch[i] = pitchDeg;
        engines.tvcYaw[i] = yawDeg;
        // The autopilot sets all three engines to one pair of angles, often
        // the pair of the frame before: the direction is worked out once for
        // a pair and given to an engine only when its own changed.
        propulsion::Engines::GimbalApplied& applied = engines.gimbalApplied[i];
        if (applied.valid && applied.pitch == pitchDeg && applied.yaw == yawDeg) continue;
        if (!(engines.gimbalDirectionPitch == pitchDeg && engines.gimbalDirectionYaw == yawDeg)) {
            engines.gimbalDirectionPitch = pitchDeg;
            engines.gimbalDirectionYaw = yawDeg;
            engines.gimbalDirection = propulsion::GimbalDirection(pitchDeg, yawDeg);
        }
        host.SetThrusterDir(engines.engineThrusters[i], engines.gimbalDirection);
        applied = {true, pitchDeg, yawDeg};
    }
}

}  // namespace

bool SetEngineGimbal(VESSEL& host, propulsion::Engines& engines, int engine, double pitchDeg, double yawDeg) {
    if (engine < 0 || engine > 2 || engines.engineThrusters[engine] == nullptr) return false;
    if (!propulsion::GimbalAccepted(pitchDeg, yawDeg)) {
        // Refused: the engine straightens, its stored angles stay the last accepted.
        host.SetThrusterDir(engines.engineThrusters[engine], {0.0, 0.0, 1.0});
        engines.gimbalApplied[engine].valid = false;
        return false;
    }
    ApplyGimbal(host, engines, engine, engine + 1, pitchDeg, yawDeg);
    return true;
}

void SetEngineGimbals(VESSEL& host, propulsion::Engines& engines, double pitchDeg, double yawDeg) {
    if (!propulsion::GimbalAccepted(pitchDeg, yawDeg)) {
        for (int i = 0; i < 3; ++i) SetEngineGimbal(host, engines, i, pitchDeg, yawDeg);
        return;
    }
    ApplyGimbal(host, engines, 0, 3, pitchDeg, yawDeg);
}

bool CantEngines(VESSEL& host, propulsion::Engines& engines, double amplitude, double phaseDeg) {
    if (!propulsion::CantAccepted(amplitude)) return false;
    for (int i = 0; i < 3; ++i) {
        const VECTOR3 d = propulsion::CantDirection(i, amplitude, phaseDeg);
        // The columns then hold the angles in radians, as they come.
        const VECTOR3 angles = pmath::DirectionAngles(d, {0.0, 0.0, 0.0});
        engines.tvcPitch[i] = angles.x;
        engines.tvcYaw[i] = angles.y;
        if (engines.engineThrusters[i] != nullptr) host.SetThrusterDir(engines.engineThrusters[i], d);
        engines.gimbalApplied[i].valid = false;
    }
    return true;
}

}  // namespace pelmarin

std::string Pelmarin::RequestShutdown(pelmarin::ShutdownCause cause) {
    using namespace pelmarin;
    // A burn set with "BURN AT" is cancelled before its engines light; a
    // running one shuts down as any burn does.
    if (!executorBurn.started || engines.engineState == ULLAGE_BURN) CancelExecutorBurn("");
    if (targetBurn.stage != guidance::GuidanceStage::BURNING || engines.engineState == ULLAGE_BURN) CancelTargetBurn("");
    const EngineState stateBefore = engines.engineState;
    const propulsion::ShutdownEffect effect = propulsion::ApplyShutdownRequest(engines);
    const std::string begun = std::string("shutdown begun: ") + ShutdownCauseText(cause) + ", " + DeltaVText(engines);
    switch (effect) {
        case propulsion::ShutdownEffect::ABANDON_ULLAGE:
            SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
            // Before ignition: the engines are off at once, unpoisoned.
            LogEvent(*this, begun);
            LogEvent(*this, "engines off, " + DeltaVText(engines) + ", " + XenonText(engines.xenonLevel));
            return "ullage burn abandoned, engines off";
        case propulsion::ShutdownEffect::RAMP_DOWN:
            if (stateBefore == SHUTDOWN) return "shutdown already under way";
            LogEvent(*this, begun);
            return "shutdown begun";
        case propulsion::ShutdownEffect::NONE:
            break;
    }
    return std::string("nothing to shut down, engines ") + (engines.engineState == MELTDOWN ? "melted down" : "off");
}
