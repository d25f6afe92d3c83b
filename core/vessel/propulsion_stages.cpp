// The vessel's engine stages: burn trigger, ullage, reactor step, burn monitor,
// shutdown requests and burn planning, wired from core/propulsion to the host.
#include "Pelmarin.h"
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

}  // namespace

void Pelmarin::StartBurnIfRequested() {
    if (!propulsion::BurnRequested(GetThrusterGroupLevel(THGROUP_MAIN), engineState, xenonLevel)) return;
    propulsion::BurnState b = ReadBurn(*this);
    propulsion::BeginBurn(b, GetStackMass());
    WriteBurn(*this, b);
}

void Pelmarin::UpdateUllage(double dt) {
    propulsion::BurnState b = ReadBurn(*this);
    const propulsion::UllageAction action = propulsion::StepUllage(b, dt);
    WriteBurn(*this, b);
    if (action == propulsion::UllageAction::NONE) return;
    SetGroupSingleStep(*this, THGROUP_ATT_FORWARD, 1.0);
    // The ullage ends on this step: the later setting is the one the host applies.
    if (action == propulsion::UllageAction::IGNITE) SetGroupSingleStep(*this, THGROUP_ATT_FORWARD, 0.0);
}

void Pelmarin::UpdateReactors(double dt) {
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
}

void Pelmarin::UpdateBurnMonitor(double dt) {
    if (!EnginesThrusting(engineState)) return;
    if (oapiGetTimeAcceleration() > propulsion::kRunningTimeAccelerationCap) {
        oapiSetTimeAcceleration(propulsion::kRunningTimeAccelerationCap);
    }
    propulsion::BurnState b = ReadBurn(*this);
    propulsion::MonitorBurn(b, engineLifetime, dt, GetStackMass(), GetPropellantMass(mainTank));
    WriteBurn(*this, b);
}

void Pelmarin::RebaseBurnOnStackChange(double massBefore) {
    // From the burn trigger on the start mass is taken; only then is there a
    // velocity change to keep.
    if (engineState != ULLAGE_BURN && !EnginesThrusting(engineState)) return;
    burnStartMass = propulsion::RebasedStartMass(burnStartMass, massBefore, GetStackMass());
}

void Pelmarin::RequestShutdown() {
    // A burn set with "BURN AT" is cancelled before its engines light; a
    // running one shuts down as any burn does.
    if (!executorBurn.started || engineState == ULLAGE_BURN) CancelExecutorBurn("");
    propulsion::BurnState b = ReadBurn(*this);
    const propulsion::ShutdownEffect effect = propulsion::ApplyShutdownRequest(b);
    WriteBurn(*this, b);
    if (effect == propulsion::ShutdownEffect::ABANDON_ULLAGE) SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
}

// text: the dV box's answer, or what follows "BURN FOR DV". Always accepted.
bool Pelmarin::PlanBurn(const char* text) {
    commandedDeltaV = propulsion::ParseCommandedDeltaV(text);
    plannedBurnTime = propulsion::PlanBurnFor(commandedDeltaV, GetStackMass()).plannedBurnTime;
    return true;
}

// text: what follows the keyword "BURN FOR DV".
void Pelmarin::BurnForDv(const char* text) {
    PlanBurn(text);
    // The burn trigger reads the main group's level in the next pre-step.
    SetGroupSingleStep(*this, THGROUP_MAIN, 1.0);
}

// text: what follows the keyword "SHUTDOWN AT DV". Only a running burn takes it.
void Pelmarin::ShutdownAtDv(const char* text) {
    if (!EnginesThrusting(engineState)) return;
    commandedDeltaV = propulsion::ParseDecimal(text);
}

bool Pelmarin::PlanBurnBox(void*, char* text, void* vessel) {
    if (vessel && text) static_cast<Pelmarin*>(vessel)->PlanBurn(text);
    return true;
}
