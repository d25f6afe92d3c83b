// The vessel's engine stages: burn trigger, ullage, reactor step, burn monitor,
// shutdown requests and burn planning, wired from core/propulsion to the host.
#include <cmath>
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

propulsion::BurnState ReadBurn(const Pelmarin& v) {
    propulsion::BurnState b;
    b.engineState = v.engineState;
    b.ullageTimer = v.ullageTimer;
    b.reactorThrust = v.reactorThrust;
    b.reactorPeriod = v.reactorPeriod;
    b.burnDeltaV = v.burnDeltaV;
    b.burnStartMass = v.burnStartMass;
    b.commandedDeltaV = v.commandedDeltaV;
    b.fuelLowShutdown = v.fuelLowShutdown;
    return b;
}

void WriteBurn(Pelmarin& v, const propulsion::BurnState& b) {
    v.engineState = b.engineState;
    v.ullageTimer = b.ullageTimer;
    v.reactorThrust = b.reactorThrust;
    v.reactorPeriod = b.reactorPeriod;
    v.burnDeltaV = b.burnDeltaV;
    v.burnStartMass = b.burnStartMass;
    v.commandedDeltaV = b.commandedDeltaV;
    v.fuelLowShutdown = b.fuelLowShutdown;
}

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

std::string Pelmarin::DeltaVText() const { return "dV " + pelmarin::Fixed(burnDeltaV, 1) + " m/s"; }

void Pelmarin::StartBurnIfRequested() {
    // Only engines at rest can be asked for a burn: the pilot's level is read for them alone.
    if (engineState != OFF) return;
    if (!propulsion::BurnRequested(GetThrusterGroupLevel(THGROUP_MAIN), engineState, xenonLevel)) return;
    propulsion::BurnState b = ReadBurn(*this);
    propulsion::BeginBurn(b, GetStackMass());
    WriteBurn(*this, b);
    LogEvent("ullage start, commanded dV " + pelmarin::Num(commandedDeltaV) + " m/s, planned burn " +
             pelmarin::Fixed(plannedBurnTime, 1) + " s");
}

void Pelmarin::UpdateUllage(double dt) {
    if (engineState != ULLAGE_BURN) return;
    propulsion::BurnState b = ReadBurn(*this);
    const propulsion::UllageAction action = propulsion::StepUllage(b, dt);
    WriteBurn(*this, b);
    if (action == propulsion::UllageAction::NONE) return;
    SetGroupSingleStep(*this, THGROUP_ATT_FORWARD, 1.0);
    // The ullage ends on this step: the later setting is the one the host applies.
    if (action == propulsion::UllageAction::IGNITE) {
        SetGroupSingleStep(*this, THGROUP_ATT_FORWARD, 0.0);
        LogEvent("ignition");
    }
}

void Pelmarin::UpdateReactors(double dt) {
    const EngineState stateBefore = engineState;
    const double xenonBefore = xenonLevel;
    propulsion::ReactorState r{engineState, reactorThrust, reactorPeriod, xenonLevel};
    const propulsion::ReactorOutput out = propulsion::StepReactor(r, GetPropellantMass(mainTank), dt);
    engineState = r.engineState;
    reactorThrust = r.reactorThrust;
    reactorPeriod = r.reactorPeriod;
    xenonLevel = r.xenonLevel;
    // Single-step levels lapse after one physics step, so the engines are driven every step.
    for (THRUSTER_HANDLE th : engineThrusters) {
        if (th != nullptr) SetThrusterLevel_SingleStep(th, out.engineLevel);
    }
    if (out.shutdownCompleted) {
        SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
        commandedDeltaV = 0.0;
    }
    if (engineState == stateBefore) {
        // The poison decays while the engines are cold: a restart is possible
        // again from the step it reaches the limit.
        if (engineState == OFF && xenonBefore > propulsion::kXenonRestartLimit &&
            xenonLevel <= propulsion::kXenonRestartLimit) {
            LogEvent("restart possible, " + XenonText(xenonLevel));
        }
        return;
    }
    if (engineState == NOMINAL) LogEvent("full thrust, " + DeltaVText());
    if (engineState == MELTDOWN) {
        LogEvent(std::string("shutdown begun: ") + ShutdownCauseText(ShutdownCause::MELTDOWN) + ", " + DeltaVText());
    }
    if (engineState == OFF || engineState == MELTDOWN) LogEvent("engines off, " + DeltaVText() + ", " + XenonText(xenonLevel));
}

void Pelmarin::UpdateBurnMonitor(double dt) {
    if (!EnginesThrusting(engineState)) return;
    if (oapiGetTimeAcceleration() > propulsion::kRunningTimeAccelerationCap) {
        oapiSetTimeAcceleration(propulsion::kRunningTimeAccelerationCap);
    }
    const EngineState stateBefore = engineState;
    propulsion::BurnState b = ReadBurn(*this);
    propulsion::MonitorBurn(b, engineLifetime, dt, GetStackMass(), GetPropellantMass(mainTank));
    WriteBurn(*this, b);
    if (engineState == stateBefore) return;
    if (engineState == SHUTDOWN) {
        const ShutdownCause cause = fuelLowShutdown ? ShutdownCause::FUEL_LOW : ShutdownCause::COMMANDED_DV;
        LogEvent(std::string("shutdown begun: ") + ShutdownCauseText(cause) + ", " + DeltaVText());
    } else if (engineState == MELTDOWN) {
        // The engine lifetime is spent.
        LogEvent(std::string("shutdown begun: ") + ShutdownCauseText(ShutdownCause::MELTDOWN) + ", " + DeltaVText());
        LogEvent("engines off, " + DeltaVText() + ", " + XenonText(xenonLevel));
    }
}

void Pelmarin::RebaseBurnOnStackChange(double massBefore) {
    // From the burn trigger on the start mass is taken; only then is there a
    // velocity change to keep.
    if (engineState != ULLAGE_BURN && !EnginesThrusting(engineState)) return;
    burnStartMass = propulsion::RebasedStartMass(burnStartMass, massBefore, GetStackMass());
}

std::string Pelmarin::RequestShutdown(ShutdownCause cause) {
    // A burn set with "BURN AT" is cancelled before its engines light; a
    // running one shuts down as any burn does.
    if (!executorBurn.started || engineState == ULLAGE_BURN) CancelExecutorBurn("");
    if (targetBurn.stage != guidance::GuidanceStage::BURNING || engineState == ULLAGE_BURN) CancelTargetBurn("");
    const EngineState stateBefore = engineState;
    propulsion::BurnState b = ReadBurn(*this);
    const propulsion::ShutdownEffect effect = propulsion::ApplyShutdownRequest(b);
    WriteBurn(*this, b);
    const std::string begun = std::string("shutdown begun: ") + ShutdownCauseText(cause) + ", " + DeltaVText();
    switch (effect) {
        case propulsion::ShutdownEffect::ABANDON_ULLAGE:
            SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
            // Before ignition: the engines are off at once, unpoisoned.
            LogEvent(begun);
            LogEvent("engines off, " + DeltaVText() + ", " + XenonText(xenonLevel));
            return "ullage burn abandoned, engines off";
        case propulsion::ShutdownEffect::RAMP_DOWN:
            if (stateBefore == SHUTDOWN) return "shutdown already under way";
            LogEvent(begun);
            return "shutdown begun";
        case propulsion::ShutdownEffect::NONE:
            break;
    }
    return std::string("nothing to shut down, engines ") + (engineState == MELTDOWN ? "melted down" : "off");
}

// text: the dV box's answer, or what follows "BURN FOR DV". Always accepted.
bool Pelmarin::PlanBurn(const char* text) {
    commandedDeltaV = propulsion::ParseCommandedDeltaV(text);
    plannedBurnTime = propulsion::PlanBurnFor(commandedDeltaV, GetStackMass()).plannedBurnTime;
    return true;
}

// text: what follows the keyword "BURN FOR DV".
std::string Pelmarin::BurnForDv(const char* text) {
    // Without a commanded dV the burn would have no cut-off and run the main
    // tank dry: such a command plans nothing and starts nothing.
    const double v = propulsion::ParseDecimal(text);
    if (!(v > 0.0) || !std::isfinite(v)) return "refused: the commanded dV must be a finite number above 0 m/s";
    PlanBurn(text);
    // The burn trigger reads the main group's level in the next pre-step.
    SetGroupSingleStep(*this, THGROUP_MAIN, 1.0);
    std::string out = pelmarin::Num(commandedDeltaV) + " m/s planned, " + pelmarin::Fixed(plannedBurnTime, 1) + " s";
    if (engineState != OFF) {
        out += "; the engines are not OFF: only the cut-off changes";
    } else if (xenonLevel > propulsion::kXenonRestartLimit) {
        out += "; no ignition while " + XenonText(xenonLevel) + " is above " +
               pelmarin::Num(propulsion::kXenonRestartLimit);
    }
    return out;
}

// text: what follows the keyword "SHUTDOWN AT DV". Only a running burn takes it.
std::string Pelmarin::ShutdownAtDv(const char* text) {
    if (!EnginesThrusting(engineState)) return "refused: the engines are not running";
    const double v = propulsion::ParseDecimal(text);
    // An infinite cut-off never fires and a save could not hold it.
    if (!(v > 0.0) || !std::isfinite(v)) return "refused: the cut-off dV must be a finite number above 0 m/s";
    commandedDeltaV = v;
    return "cut-off at " + pelmarin::Num(v) + " m/s";
}

bool Pelmarin::PlanBurnBox(void*, char* text, void* vessel) {
    if (vessel == nullptr || text == nullptr) return true;
    Pelmarin& v = *static_cast<Pelmarin*>(vessel);
    pelmarin::AtBoundary([&] {
        const std::string typed = pelmarin::Printable(text);
        v.PlanBurn(text);
        oapiWriteLog((std::string(v.GetName()) + ": dV box: " + typed + ": " + pelmarin::Num(v.commandedDeltaV) +
                      " m/s planned, " + pelmarin::Fixed(v.plannedBurnTime, 1) + " s")
                         .c_str());
    });
    return true;
}
