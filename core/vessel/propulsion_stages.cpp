// The vessel's engine stages: burn trigger, ullage, reactor step, burn monitor,
// shutdown requests and burn planning, wired from core/propulsion to the host.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Pelmarin.h"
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
void SetGroupSingleStep(Pelmarin& v, THGROUP_TYPE group, double level) {
    const UINT n = v.GetGroupThrusterCount(group);
    for (UINT k = 0; k < n; ++k) {
        if (THRUSTER_HANDLE th = v.GetGroupThruster(group, k)) v.SetThrusterLevel_SingleStep(th, level);
    }
}

std::string XenonText(double level) { return "Xe-135 " + pelmarin::Num(level); }

}  // namespace

const char* Pelmarin::ShutdownCauseText(ShutdownCause cause) {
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

void Pelmarin::LogEvent(const std::string& what) {
    oapiWriteLog((std::string(GetName()) + ": event: " + what).c_str());
}

std::string Pelmarin::DeltaVText() const { return "dV " + pelmarin::Fixed(engines.burnDeltaV, 1) + " m/s"; }

void Pelmarin::StartBurnIfRequested() {
    // Only engines at rest can be asked for a burn: the pilot's level is read for them alone.
    if (engines.engineState != OFF) return;
    if (!propulsion::BurnRequested(GetThrusterGroupLevel(THGROUP_MAIN), engines.engineState, engines.xenonLevel)) return;
    propulsion::BeginBurn(engines, GetStackMass());
    LogEvent("ullage start, commanded dV " + pelmarin::Num(engines.commandedDeltaV) + " m/s, planned burn " +
             pelmarin::Fixed(engines.plannedBurnTime, 1) + " s");
}

void Pelmarin::UpdateUllage(double dt) {
    if (engines.engineState != ULLAGE_BURN) return;
    const propulsion::UllageAction action = propulsion::StepUllage(engines, dt);
    if (action == propulsion::UllageAction::NONE) return;
    SetGroupSingleStep(*this, THGROUP_ATT_FORWARD, 1.0);
    // The ullage ends on this step: the later setting is the one the host applies.
    if (action == propulsion::UllageAction::IGNITE) {
        SetGroupSingleStep(*this, THGROUP_ATT_FORWARD, 0.0);
        LogEvent("ignition");
    }
}

void Pelmarin::UpdateReactors(double dt) {
    const EngineState stateBefore = engines.engineState;
    const double xenonBefore = engines.xenonLevel;
    const propulsion::ReactorOutput out = propulsion::StepReactor(engines, GetPropellantMass(body.mainTank), dt);
    // Single-step levels lapse after one physics step, so the engines are driven every step.
    for (THRUSTER_HANDLE th : engines.engineThrusters) {
        if (th != nullptr) SetThrusterLevel_SingleStep(th, out.engineLevel);
    }
    if (out.shutdownCompleted) {
        SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
        engines.commandedDeltaV = 0.0;
    }
    if (engines.engineState == stateBefore) {
        // The poison decays while the engines are cold: a restart is possible
        // again from the step it reaches the limit.
        if (engines.engineState == OFF && xenonBefore > propulsion::kXenonRestartLimit &&
            engines.xenonLevel <= propulsion::kXenonRestartLimit) {
            LogEvent("restart possible, " + XenonText(engines.xenonLevel));
        }
        return;
    }
    if (engines.engineState == NOMINAL) LogEvent("full thrust, " + DeltaVText());
    if (engines.engineState == MELTDOWN) {
        LogEvent(std::string("shutdown begun: ") + ShutdownCauseText(ShutdownCause::MELTDOWN) + ", " + DeltaVText());
    }
    if (engines.engineState == OFF || engines.engineState == MELTDOWN) LogEvent("engines off, " + DeltaVText() + ", " + XenonText(engines.xenonLevel));
}

void Pelmarin::UpdateBurnMonitor(double dt) {
    if (!EnginesThrusting(engines.engineState)) return;
    if (oapiGetTimeAcceleration() > propulsion::kRunningTimeAccelerationCap) {
        oapiSetTimeAcceleration(propulsion::kRunningTimeAccelerationCap);
    }
    const EngineState stateBefore = engines.engineState;
    propulsion::MonitorBurn(engines, dt, GetStackMass(), GetPropellantMass(body.mainTank));
    if (engines.engineState == stateBefore) return;
    if (engines.engineState == SHUTDOWN) {
        const ShutdownCause cause = engines.fuelLowShutdown ? ShutdownCause::FUEL_LOW : ShutdownCause::COMMANDED_DV;
        LogEvent(std::string("shutdown begun: ") + ShutdownCauseText(cause) + ", " + DeltaVText());
    } else if (engines.engineState == MELTDOWN) {
        // The engine lifetime is spent.
        LogEvent(std::string("shutdown begun: ") + ShutdownCauseText(ShutdownCause::MELTDOWN) + ", " + DeltaVText());
        LogEvent("engines off, " + DeltaVText() + ", " + XenonText(engines.xenonLevel));
    }
}

void Pelmarin::RebaseBurnOnStackChange(double massBefore) {
    // From the burn trigger on the start mass is taken; only then is there a
    // velocity change to keep.
    if (engines.engineState != ULLAGE_BURN && !EnginesThrusting(engines.engineState)) return;
    engines.burnStartMass = propulsion::RebasedStartMass(engines.burnStartMass, massBefore, GetStackMass());
}

std::string Pelmarin::RequestShutdown(ShutdownCause cause) {
    // A burn set with "BURN AT" is cancelled before its engines light; a
    // running one shuts down as any burn does.
    if (!executorBurn.started || engines.engineState == ULLAGE_BURN) CancelExecutorBurn("");
    if (targetBurn.stage != guidance::GuidanceStage::BURNING || engines.engineState == ULLAGE_BURN) CancelTargetBurn("");
    const EngineState stateBefore = engines.engineState;
    const propulsion::ShutdownEffect effect = propulsion::ApplyShutdownRequest(engines);
    const std::string begun = std::string("shutdown begun: ") + ShutdownCauseText(cause) + ", " + DeltaVText();
    switch (effect) {
        case propulsion::ShutdownEffect::ABANDON_ULLAGE:
            SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
            // Before ignition: the engines are off at once, unpoisoned.
            LogEvent(begun);
            LogEvent("engines off, " + DeltaVText() + ", " + XenonText(engines.xenonLevel));
            return "ullage burn abandoned, engines off";
        case propulsion::ShutdownEffect::RAMP_DOWN:
            if (stateBefore == SHUTDOWN) return "shutdown already under way";
            LogEvent(begun);
            return "shutdown begun";
        case propulsion::ShutdownEffect::NONE:
            break;
    }
    return std::string("nothing to shut down, engines ") + (engines.engineState == MELTDOWN ? "melted down" : "off");
}

// text: the dV box's answer, or what follows "BURN FOR DV". Always accepted.
bool Pelmarin::PlanBurn(const char* text) {
    engines.commandedDeltaV = propulsion::ParseCommandedDeltaV(text);
    engines.plannedBurnTime = propulsion::PlanBurnFor(engines.commandedDeltaV, GetStackMass()).plannedBurnTime;
    return true;
}

// text: what follows the keyword "BURN FOR DV".
namespace {

// True when text, after blanks, starts with a plain decimal number (an
// optional sign, then a digit, or a point and a digit).
bool StartsWithDecimal(const char* text) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+' || *text == '-') ++text;
    if (*text == '.') ++text;
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

}  // namespace

std::string Pelmarin::BurnForDv(const char* text) {
    // 0 asks for a burn with no cut-off. Text that is no number, a negative or
    // a non-finite one is refused: a typo must not start an open burn.
    const double v = propulsion::ParseDecimal(text);
    if (!StartsWithDecimal(text) || !(v >= 0.0) || !std::isfinite(v)) {
        return "refused: the commanded dV must be a finite number, 0 m/s or above";
    }
    PlanBurn(text);
    // The burn trigger reads the main group's level in the next pre-step.
    SetGroupSingleStep(*this, THGROUP_MAIN, 1.0);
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
std::string Pelmarin::ShutdownAtDv(const char* text) {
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

bool Pelmarin::PlanBurnBox(void*, char* text, void* vessel) {
    if (vessel == nullptr || text == nullptr) return true;
    Pelmarin& v = *static_cast<Pelmarin*>(vessel);
    pelmarin::AtBoundary([&] {
        const std::string typed = pelmarin::Printable(text);
        v.PlanBurn(text);
        oapiWriteLog((std::string(v.GetName()) + ": dV box: " + typed + ": " + pelmarin::Num(v.engines.commandedDeltaV) +
                      " m/s planned, " + pelmarin::Fixed(v.engines.plannedBurnTime, 1) + " s")
                         .c_str());
    });
    return true;
}
