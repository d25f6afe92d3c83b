// Burns to an orbit: "BURN AT <MJD> TO APOAPSIS <km>" (or PERIAPSIS),
// "BURN IN <s> ..." and "CIRCULARIZE AT APOAPSIS" (or PERIAPSIS). The
// command checks the target and begins the plan; the plan's search runs a
// few evaluations a frame; the burn turns to the law's direction in good
// time, begins its ullage when the plan says, re-solves its law from the
// stack's state while it burns, begins the shutdown when the orbit after
// the tail-off meets the target and trims the tail-off; "burn done" gives
// target against achieved. The guidance's logic is core/guidance/.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Pelmarin.h"
#include "attitude/orbital_frame.h"
#include "guidance/burn_model.h"
#include "guidance/guidance.h"
#include "guidance/guidance_save.h"
#include "guidance/orbit_target.h"
#include "log_text.h"
#include "scenario_text.h"
#include "math/pmath.h"
#include "propulsion/burn.h"
#include "propulsion/burn_timing.h"
#include "propulsion/reactor.h"
#include "vessel_constants.h"

namespace {

using pelmarin::kBurnTimeAcceleration;
using pelmarin::kGravitationalConstant;
using pelmarin::kLateStart;
using pelmarin::kSecondsPerDay;
using pelmarin::kTurnSettleTime;

// The plan's search takes a few seconds of flight; its ullage is not put
// earlier than this after the command [s].
constexpr double kPlanningTime = 30.0;
// A circle already: apoapsis and periapsis within this of each other [m].
constexpr double kCircleAlready = 100.0;

using pelmarin::Fixed;

double Km(double radius, double bodyRadius) { return (radius - bodyRadius) / 1000.0; }

// The ullage thrusters as the guidance models them: the core's forward group.
guidance::EngineModel Engines(Pelmarin& p, double dt) {
    guidance::EngineModel m;
    m.ullageThrust = p.GetGroupThrusterCount(THGROUP_ATT_FORWARD) * pelmarin::kRcsThrust;
    m.ullageExhaustVelocity = pelmarin::kRcsExhaustVelocity;
    m.ullageDuration = propulsion::kUllageDuration;
    m.stepLength = dt;
    return m;
}

// [kg] what the stack's main engines can still burn.
double StackPropellant(Pelmarin& p) {
    stack::StackState& st = p.stackState;
    if (st.drawdownSequence.empty()) pelmarin::BuildDrawdownSequence(p, p.engines, st);
    return stack::UsablePropellant(st.drawdownSequence, p, st.joinedNow);
}

// Its turning rate [rad/s, global]: none before the ullage.
VECTOR3 TargetBurnRate(const guidance::GuidanceState& s, const VECTOR3& r, const VECTOR3& v, double t) {
    if (s.stage != guidance::GuidanceStage::BURNING && t < s.ullageStart) return {0.0, 0.0, 0.0};
    return guidance::DirectionRate(s.law, r, v);
}

// The turn [rad] from the attitude now to the burn's at t.
double TargetTurnAngle(const VESSEL& host, const guidance::GuidanceState& s, const VECTOR3& r, const VECTOR3& v,
                       double t) {
    MATRIX3 R;
    host.GetRotationMatrix(R);
    const VECTOR3 aim = pmath::Column(pelmarin::TargetBurnFrame(host, s, r, v, t), 2);
    return std::acos(pmath::ClampUnit(pmath::Dot(pmath::Column(R, 2), aim)));
}

}  // namespace

namespace pelmarin {

bool TargetBurnOrbit(const VESSEL& host, VECTOR3& r, VECTOR3& v, double& mu, double& bodyRadius) {
    const OBJHANDLE ref = host.GetGravityRef();
    if (ref == nullptr) return false;
    host.GetRelativePos(ref, r);
    oapiGetRelativeVel(host.GetHandle(), ref, &v);
    mu = oapiGetMass(ref) * kGravitationalConstant;
    bodyRadius = oapiGetSize(ref);
    return mu > 0.0;
}

MATRIX3 TargetBurnFrame(const VESSEL& host, const guidance::GuidanceState& s, const VECTOR3& r, const VECTOR3& v,
                        double t) {
    VECTOR3 rr = r, vv = v;
    double at = t;
    if (s.stage != guidance::GuidanceStage::BURNING && t < s.ullageStart) {
        // Before the ullage: the law's direction where the ullage begins.
        OBJHANDLE ref = host.GetGravityRef();
        attitude::PropagateCoast(rr, vv, oapiGetMass(ref) * kGravitationalConstant, s.ullageStart - t);
        at = s.ullageStart;
    }
    const VECTOR3 z = guidance::ThrustDirection(s.law, rr, vv, at);
    // Up along the orbit normal, made perpendicular to the thrust.
    const VECTOR3 n = pmath::Unit(pmath::Cross(vv, rr));
    const VECTOR3 y = pmath::Unit(n - pmath::Scale(pmath::Dot(n, z), z));
    return pmath::FromColumns(pmath::Cross(y, z), y, z);
}

}  // namespace pelmarin

std::string Pelmarin::SetTargetBurn(const commands::Command& c) {
    using commands::Action;
    if (!c.finite) return "refused: a number of the command is not finite";
    if (targetBurn.stage != guidance::GuidanceStage::NONE ||
        executorBurn.direction != attitude::OrbitalDirection::NONE) {
        return "refused: another burn is set";
    }
    if (engines.engineState != OFF) return "refused: the engines are running";
    if (stepMjd == 0.0) return "refused: the date is not known before the first step";
    VECTOR3 r, v;
    double mu = 0.0, bodyRadius = 0.0;
    if (!pelmarin::TargetBurnOrbit(*this, r, v, mu, bodyRadius)) return "refused: no reference body";
    const guidance::Apsides now = guidance::ApsidesOf(r, v, mu);
    if (!now.closed) return "refused: the orbit is open";
    const double mjdNow = stepMjd;
    guidance::Target target;
    double moment = 0.0;  // [s] from now
    std::string words;
    if (c.action == Action::CIRCULARIZE) {
        const bool apo = c.apsis == 1;
        moment = guidance::TimeToApsis(r, v, mu, apo);
        target.kind = guidance::TargetKind::CIRCULAR;
        target.radius = apo ? now.apoapsis : now.periapsis;
        if (now.apoapsis - now.periapsis < kCircleAlready) return "refused: the orbit is a circle already";
        words = std::string("CIRCULARIZE AT ") + (apo ? "APOAPSIS" : "PERIAPSIS");
    } else {
        moment = c.relative ? c.value : (c.value - mjdNow) * kSecondsPerDay;
        target.kind = c.apsis == 1 ? guidance::TargetKind::APOAPSIS : guidance::TargetKind::PERIAPSIS;
        target.radius = bodyRadius + c.targetKm * 1000.0;
        words = std::string(guidance::TargetWords(target.kind)) + " " + Fixed(c.targetKm, 1) + " km";
    }
    if (target.radius < bodyRadius) {
        return "refused: the target lies " + Fixed((bodyRadius - target.radius) / 1000.0, 1) + " km below the surface";
    }
    // The orbit at the moment, from the coast to it.
    VECTOR3 rm = r, vm = v;
    if (!(moment >= 0.0) || !attitude::PropagateCoast(rm, vm, mu, moment)) {
        return "refused: the moment has passed";
    }
    const guidance::Apsides there = guidance::ApsidesOf(rm, vm, mu);
    const double radiusThere = pmath::Length(rm);
    target.sense = target.radius >= guidance::CutoffQuantity(target.kind, there) ? 1 : -1;
    if (target.kind == guidance::TargetKind::APOAPSIS && target.radius < radiusThere) {
        return "refused: an apoapsis of " + Fixed(c.targetKm, 1) + " km lies below the orbit there (" +
               Fixed(Km(radiusThere, bodyRadius), 1) + " km)";
    }
    if (target.kind == guidance::TargetKind::PERIAPSIS && target.radius > radiusThere) {
        return "refused: a periapsis of " + Fixed(c.targetKm, 1) + " km lies above the orbit there (" +
               Fixed(Km(radiusThere, bodyRadius), 1) + " km)";
    }
    const double impulsive = guidance::ImpulsiveDeltaV(target, rm, vm, mu);
    const double mass = pelmarin::StackMass(*this, stackState);
    const double propellant = StackPropellant(*this);
    const double available = pelmarin::kMainExhaustVelocity *
                             std::log(mass / std::fmax(mass - propellant + propulsion::kShutdownReserve, 1.0));
    if (!std::isfinite(impulsive) || impulsive > available) {
        return "refused: the target needs " +
               (std::isfinite(impulsive) ? Fixed(impulsive, 1) + " m/s" : std::string("an open orbit")) +
               " and the stack has " + Fixed(available, 1) + " m/s";
    }
    const double lead = propulsion::UllageToHalfDeltaV(impulsive, mass);
    if (moment - lead < kPlanningTime) {
        return "refused: its ullage would have begun " + Fixed(kPlanningTime - (moment - lead), 1) + " s ago";
    }
    guidance::BurnPoint p;
    p.r = r;
    p.v = v;
    p.mass = mass;
    guidance::BeginPlanning(targetBurn, target, mjdNow, p, moment, kPlanningTime, propellant, impulsive, mu,
                            Engines(*this, 0.0));
    return "burn set, " + words + " about MJD " + Fixed(mjdNow + moment / kSecondsPerDay, 6) + ", impulsive " +
           Fixed(impulsive, 1) + " m/s, planning";
}

void Pelmarin::EndTargetBurn() {
    const bool held = targetBurn.turning;
    targetBurn = guidance::GuidanceState{};
    if (held && !autopilot.trackSun && !autopilot.trackPoint &&
        autopilot.orbitalHold == attitude::OrbitalDirection::NONE) {
        autopilot.commandedRates = {0.0, 0.0, 0.0};
    }
}

void Pelmarin::CancelTargetBurn(const std::string& why) {
    if (targetBurn.stage == guidance::GuidanceStage::NONE) return;
    EndTargetBurn();
    pelmarin::LogEvent(*this, "burn cancelled" + (why.empty() ? std::string() : ", " + why));
}

std::string Pelmarin::TargetText() const {
    const guidance::GuidanceState& s = targetBurn;
    double bodyRadius = 0.0;
    if (OBJHANDLE ref = GetGravityRef()) bodyRadius = oapiGetSize(ref);
    return std::string(guidance::TargetWords(s.target.kind)) + " " + Fixed(Km(s.target.radius, bodyRadius), 1) + " km";
}

void Pelmarin::UpdateTargetBurn(double mjd, double dt) {
    guidance::GuidanceState& s = targetBurn;
    if (s.stage == guidance::GuidanceStage::NONE) return;
    if (s.stage == guidance::GuidanceStage::BURNING) {
        // The closed loop runs after the step; before it, only the time
        // acceleration is held, while there is a body to burn about.
        const OBJHANDLE ref = GetGravityRef();
        if (ref != nullptr && oapiGetMass(ref) * kGravitationalConstant > 0.0 &&
            oapiGetTimeAcceleration() > kBurnTimeAcceleration) {
            oapiSetTimeAcceleration(kBurnTimeAcceleration);
        }
        return;
    }
    VECTOR3 r, v;
    double mu = 0.0, bodyRadius = 0.0;
    if (!pelmarin::TargetBurnOrbit(*this, r, v, mu, bodyRadius)) {
        CancelTargetBurn("no reference body");
        return;
    }
    const double t = (mjd - s.epochMjd) * kSecondsPerDay;
    if (s.stage == guidance::GuidanceStage::PLANNING) {
        if (!guidance::StepPlanning(s, guidance::kPlanEvaluationsPerFrame, mu, Engines(*this, dt))) return;
        if (s.stage == guidance::GuidanceStage::NONE) {
            targetBurn = guidance::GuidanceState{};
            pelmarin::LogEvent(*this, "burn cancelled, no plan reaches the target with the stack's propellant");
            return;
        }
        pelmarin::LogEvent(*this, "burn planned, " + TargetText() + ", dV " + Fixed(s.plannedDeltaV, 1) + " m/s, impulsive " +
                 Fixed(s.impulsiveDeltaV, 1) + " m/s, ullage at MJD " +
                 Fixed(s.epochMjd + s.ullageStart / kSecondsPerDay, 6) + " (in " + Fixed(s.ullageStart - t, 1) +
                 " s), burn " + Fixed(s.burnTime, 1) + " s, predicted apoapsis " +
                 Fixed(Km(s.predicted.apoapsis, bodyRadius), 1) + " km periapsis " +
                 Fixed(Km(s.predicted.periapsis, bodyRadius), 1) + " km");
        engines.plannedBurnTime = s.burnTime;
    }
    if (s.stage != guidance::GuidanceStage::PLANNED) {
        // Planning (a few seconds) and burning fly at one base step a frame.
        if (oapiGetTimeAcceleration() > kBurnTimeAcceleration) oapiSetTimeAcceleration(kBurnTimeAcceleration);
        return;
    }
    // PLANNED: turn in good time, then begin the ullage.
    const double ullageIn = s.ullageStart - t;
    if (ullageIn <= guidance::kTimeSlack) {
        if (ullageIn < -kLateStart) {
            CancelTargetBurn("missed by " + Fixed(-ullageIn, 1) + " s");
        } else if (engines.engineState != OFF || engines.xenonLevel > propulsion::kXenonRestartLimit) {
            CancelTargetBurn(engines.engineState != OFF ? "engines not off" : "xenon too high to restart");
        } else {
            s.stage = guidance::GuidanceStage::BURNING;
            s.turning = true;
            s.nextSolve = t;
            s.measuredDeltaV = 0.0;
            if (oapiGetTimeAcceleration() > kBurnTimeAcceleration) oapiSetTimeAcceleration(kBurnTimeAcceleration);
            // No cut-off on the velocity change: the guidance cuts off on the orbit.
            engines.commandedDeltaV = 0.0;
            engines.plannedBurnTime = s.burnTime;
            const UINT n = GetGroupThrusterCount(THGROUP_MAIN);
            for (UINT k = 0; k < n; ++k) {
                if (THRUSTER_HANDLE th = GetGroupThruster(THGROUP_MAIN, k)) SetThrusterLevel_SingleStep(th, 1.0);
            }
            pelmarin::LogEvent(*this, "burn ullage begun, " + TargetText());
        }
        return;
    }
    if (s.turning) return;
    const double angle = TargetTurnAngle(*this, targetBurn, r, v, t);
    const double turnTime = angle * pmath::kDegPerRad / autopilot.slew.steadyRate + kTurnSettleTime;
    if (ullageIn <= turnTime) {
        s.turning = true;
        pelmarin::LogEvent(*this, "burn turn begun, " + Fixed(angle * pmath::kDegPerRad, 1) + " deg, ullage in " + Fixed(ullageIn, 1) +
                 " s");
    }
}

void Pelmarin::TargetFrameLimits(double mjd, double& maxAcceleration, double& wakeIn) const {
    const guidance::GuidanceState& s = targetBurn;
    if (s.stage == guidance::GuidanceStage::NONE) return;
    if (s.stage != guidance::GuidanceStage::PLANNED) {
        maxAcceleration = std::min(maxAcceleration, kBurnTimeAcceleration);
        return;
    }
    const double t = (mjd - s.epochMjd) * kSecondsPerDay;
    const double ullageIn = s.ullageStart - t;
    if (ullageIn <= guidance::kTimeSlack) {
        maxAcceleration = std::min(maxAcceleration, kBurnTimeAcceleration);
        return;
    }
    wakeIn = std::min(wakeIn, ullageIn);
    VECTOR3 r, v;
    double mu = 0.0, radius = 0.0;
    if (!pelmarin::TargetBurnOrbit(*this, r, v, mu, radius)) return;
    const double turnTime = TargetTurnAngle(*this, targetBurn, r, v, t) * pmath::kDegPerRad / autopilot.slew.steadyRate + kTurnSettleTime;
    if (s.turning || ullageIn <= turnTime) {
        maxAcceleration = std::min(maxAcceleration, pelmarin::kAutopilotTimeAccelerationCap);
    } else {
        wakeIn = std::min(wakeIn, ullageIn - turnTime);
    }
}

bool Pelmarin::HoldTargetBurnAttitude() {
    const guidance::GuidanceState& s = targetBurn;
    if (s.stage == guidance::GuidanceStage::NONE || !s.turning) return false;
    // The burn owns the attitude from its turn to engines off; the pilot's
    // mode resumes after it.
    autopilot.dapActive = true;
    VECTOR3 r, v;
    double mu = 0.0, radius = 0.0;
    if (!pelmarin::TargetBurnOrbit(*this, r, v, mu, radius)) return true;
    MATRIX3 R;
    GetRotationMatrix(R);
    const double t = (stepMjd - s.epochMjd) * kSecondsPerDay;
    // The law's direction and, fed forward in body axes, its rate.
    const VECTOR3 feedForward = pmath::Scale(pmath::kDegPerRad, pmath::TransposeMul(R, TargetBurnRate(s, r, v, t)));
    pelmarin::HoldCommand(autopilot, R, pelmarin::TargetBurnFrame(*this, s, r, v, t), feedForward);
    return true;
}

void Pelmarin::MonitorTargetBurn(double dt) {
    guidance::GuidanceState& s = targetBurn;
    if (s.stage != guidance::GuidanceStage::BURNING) return;
    VECTOR3 r, v;
    double mu = 0.0, bodyRadius = 0.0;
    if (!pelmarin::TargetBurnOrbit(*this, r, v, mu, bodyRadius)) return;
    // The accelerometer: what the stack felt beyond gravity this step.
    VECTOR3 F, W;
    GetForceVector(F);
    GetWeightVector(W);
    const double m = GetMass();
    if (m > 0.0) s.measuredDeltaV += pmath::Length(F - W) / m * dt;
    const EngineState e = engines.engineState;
    if (e == OFF || e == MELTDOWN) {
        const guidance::Apsides a = guidance::ApsidesOf(r, v, mu);
        pelmarin::LogEvent(*this, "burn done, " + TargetText() + ", achieved apoapsis " + Fixed(Km(a.apoapsis, bodyRadius), 1) +
                 " km periapsis " + Fixed(Km(a.periapsis, bodyRadius), 1) + " km, dV " + Fixed(s.measuredDeltaV, 2) +
                 " m/s, planned " + Fixed(s.plannedDeltaV, 2) + " m/s, impulsive " + Fixed(s.impulsiveDeltaV, 2) +
                 " m/s, steering loss " + Fixed(s.measuredDeltaV - s.impulsiveDeltaV, 2) + " m/s");
        EndTargetBurn();
        return;
    }
    guidance::BurnPoint p;
    p.t = (stepMjd - s.epochMjd) * kSecondsPerDay;
    p.r = r;
    p.v = v;
    p.mass = pelmarin::StackMass(*this, stackState);
    p.thrust = engines.reactorThrust;
    switch (e) {
        case ULLAGE_BURN:
            p.phase = guidance::BurnPhase::ULLAGE;
            p.phaseEnd = p.t + engines.ullageTimer;
            break;
        case STARTUP: p.phase = guidance::BurnPhase::STARTUP; break;
        case NOMINAL: p.phase = guidance::BurnPhase::NOMINAL; break;
        default: p.phase = guidance::BurnPhase::SHUTDOWN; break;
    }
    const guidance::EngineModel model = Engines(*this, dt);
    // The propellant walks the stack: asked only when the law is re-solved.
    if (guidance::ResolveDue(s, p.t)) guidance::Resolve(s, p, StackPropellant(*this), mu, model);
    if (!s.shutdownCommanded && guidance::ShutdownDue(s, p, mu, model)) {
        s.shutdownCommanded = true;
        s.nextSolve = p.t;
        engines.engineState = SHUTDOWN;
        pelmarin::LogEvent(*this, "shutdown begun: target orbit reached, " + pelmarin::DeltaVText(engines));
    }
}

void Pelmarin::SaveTargetBurn(const shared::SaveTo& out) const {
    // A burn to an orbit, its plan and how far it has gone, exactly.
    if (targetBurn.stage == guidance::GuidanceStage::NONE || !out.Wants("TARGET_BURN")) return;
    // Formatted in place: telemetry saves this line with every sample of the burn.
    char text[guidance::kSaveTextSize];
    const std::size_t n = guidance::SaveTextTo(targetBurn, text);
    char line[16 + guidance::kSaveTextSize] = "  TARGET_BURN ";
    std::memcpy(line + 14, text, n + 1);
    oapiWriteLine(out.scn, line);
}

bool Pelmarin::LoadTargetBurnLine(const shared::ScenarioLine& line) {
    if (!line.Is("TARGET_BURN ", 12)) return false;
    if (!guidance::LoadText(line.After(12), targetBurn)) line.Refuse("a burn to an orbit as the save writes it expected");
    return true;
}
