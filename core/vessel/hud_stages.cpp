// The vessel's head-up display: the page of the present mode, filled from the
// vessel's members and the host, drawn row by row over the host's display.
#include <vector>

#include "Pelmarin.h"
#include "attitude/orbital_frame.h"
#include "attitude/references.h"
#include "math/angles.h"
#include "power/thermal.h"
#include "crew/hud_pages.h"
#include "hud_text.h"
#include "math/euler_factor.h"
#include "propulsion/burn.h"

namespace {

bool UnitOn(const std::unordered_map<int, bool>& switches, int unit) {
    auto it = switches.find(unit);
    return it != switches.end() && it->second;
}

// Every row with its exact length, in its colour, the previous colour restored.
void DrawRows(const crew::HudPageText& page, const shared::HudLayout& layout, oapi::Sketchpad* skp) {
    for (int r = 0; r < crew::kHudRowCount; ++r) {
        const crew::HudRow& row = page.Row(r);
        if (!row.shown) continue;
        const DWORD previous = skp->SetTextColor(row.colour);
        skp->Text(layout.X(), layout.Y(r), row.text, row.length);
        skp->SetTextColor(previous);
    }
}

crew::EngineControlView EngineControlView(Pelmarin& p) {
    crew::EngineControlView v;
    v.engineState = p.engineState;
    v.fuelLowShutdown = p.fuelLowShutdown;
    v.reactorThrust = p.reactorThrust;
    v.reactorPeriod = p.reactorPeriod;
    v.mainTankFlow = p.mainTank ? p.GetPropellantFlowrate(p.mainTank) : 0.0;
    for (int i = 0; i < 3; ++i) {
        v.tvcPitch[i] = p.tvcPitch[i];
        v.tvcYaw[i] = p.tvcYaw[i];
        v.tvcSelected[i] = p.tvcSelected[i];
    }
    v.xenonLevel = p.xenonLevel;
    v.engineLifetime = p.engineLifetime;
    if (EnginesThrusting(p.engineState)) {
        // The display keeps its own count of the burn, from the present stack.
        const double m = p.GetStackMass();
        p.burnDeltaV = propulsion::BurnVelocityChange(p.burnStartMass, m);
        v.finalDeltaV = propulsion::PredictFinalDeltaV(p.burnStartMass, m, p.reactorThrust);
    }
    v.burnDeltaV = p.burnDeltaV;
    p.GetGlobalVel(v.globalVelocity);
    v.commandedDeltaV = p.commandedDeltaV;
    v.plannedBurnTime = p.plannedBurnTime;
    v.deployState[0] = p.deployState[0];
    v.deployState[1] = p.deployState[1];
    v.solarArrayPower = p.solarArrayPower;
    v.batteryCharge = p.batteryCharge;
    if (p.celestialBodies && p.celestialBodies->GetStar() != nullptr) {
        v.betaAngleDeg = p.BetaAngle() * pmath::kDegPerRad;
        v.eclipseSeconds = p.EclipseDurationEstimate();
    }
    p.GetTorqueVector(v.torque);
    v.dapActive = p.dapActive;
    for (int i = 0; i < 3; ++i) v.dapChannels[i] = p.dapChannels[i];
    v.commandedRates = p.commandedRates;
    v.starExists = p.celestialBodies && p.celestialBodies->GetStar() != nullptr;
    v.trackSun = p.trackSun;
    v.trackPoint = p.trackPoint;
    using attitude::OrbitalDirection;
    const Pelmarin::ExecutorBurn& burn = p.executorBurn;
    if (burn.direction != OrbitalDirection::NONE) {
        v.burnDirection = attitude::OrbitalDirectionName(burn.direction);
        v.burnHolds = burn.turning;
        v.burnIgnited = burn.started && p.engineState != ULLAGE_BURN;
        v.burnMjd = burn.mjd;
        v.burnCommandedDeltaV = burn.deltaV;
        v.burnIgnitionIn = burn.started ? p.ullageTimer
                                        : (burn.ullageMjd - oapiGetSimMJD()) * 86400.0 + propulsion::kUllageDuration;
        const double gained = burn.started ? p.burnDeltaV : 0.0;
        v.burnDeltaVToGo = gained < burn.deltaV ? burn.deltaV - gained : 0.0;
    }
    // A burn to an orbit: its target, the plan's state and the orbit now predicted.
    const guidance::GuidanceState& target = p.targetBurn;
    VECTOR3 targetEuler{0, 0, 0};
    if (target.stage != guidance::GuidanceStage::NONE) {
        VECTOR3 r, vel;
        double mu = 0.0, radius = 0.0;
        const bool orbit = p.TargetBurnOrbit(r, vel, mu, radius);
        const bool started = target.stage == guidance::GuidanceStage::BURNING;
        v.targetWords = guidance::TargetWords(target.target.kind);
        v.burnDirection = v.targetWords;
        v.targetKm = (target.target.radius - radius) / 1000.0;
        v.targetPlanning = target.stage == guidance::GuidanceStage::PLANNING;
        v.predictedApoapsisKm = (target.predicted.apoapsis - radius) / 1000.0;
        v.predictedPeriapsisKm = (target.predicted.periapsis - radius) / 1000.0;
        v.burnHolds = target.turning && orbit;
        v.burnIgnited = started && p.engineState != ULLAGE_BURN;
        const double t = (oapiGetSimMJD() - target.epochMjd) * 86400.0;
        v.burnIgnitionIn = started ? p.ullageTimer : target.ullageStart - t + propulsion::kUllageDuration;
        if (v.burnHolds) {
            const pmath::EulerFactors f = pmath::FactorEuler(p.TargetBurnFrame(r, vel, t), 0, 1, 2);
            targetEuler = {f.angle3, f.angle2, f.angle1};
        }
    }
    if (p.orbitalHold != OrbitalDirection::NONE) v.orbitalHold = attitude::OrbitalDirectionName(p.orbitalHold);
    if (v.starExists) {
        // The sunward errors are shown whether or not the Sun is tracked.
        VECTOR3 e;
        if (v.burnHolds && v.targetWords != nullptr) {
            e = attitude::TargetAttitudeErrors(p, targetEuler);
        } else if (v.burnHolds) {
            e = attitude::TargetAttitudeErrors(p, burn.target);
        } else if (p.trackPoint && !p.trackSun) {
            e = attitude::TargetAttitudeErrors(p, p.trackTarget);
        } else if (v.orbitalHold != nullptr && !p.trackSun) {
            VESSELSTATUS st;
            p.GetStatus(st);
            e = attitude::TargetAttitudeErrors(p, attitude::OrbitalTarget(p.orbitalHold, st.rpos, st.rvel));
        } else {
            e = attitude::TargetAttitudeErrors(p, attitude::SunPointingEuler(p, p.celestialBodies->GetStar()));
        }
        v.pitchErrorDeg = e.x * pmath::kDegPerRad;
        v.yawErrorDeg = e.y * pmath::kDegPerRad;
    }
    if (!p.timedCommands.empty()) {
        v.nextCommand = &p.timedCommands.front();  // the heap's top
        v.commandCount = p.timedCommands.size();
    }
    return v;
}

crew::DapConfigView DapConfigView(const Pelmarin& p) {
    crew::DapConfigView v;
    v.steadyRate = p.steadyRate;
    v.slowRate = p.slowRate;
    for (const attitude::PidController& c : p.pidControllers) {
        if (v.controllerCount == 5) break;
        v.controllers[v.controllerCount++] = {c.name.c_str(), c.Kp, c.Ki, c.Kd, c.minOut, c.maxOut};
    }
    for (int i = 0; i < 3; ++i) {
        v.attDeadband[i] = p.attDeadband[i];
        v.rateDeadband[i] = p.rateDeadband[i];
    }
    v.rcsStringsEnabled = p.rcsStringsEnabled;
    v.rcsAutoRecompute = p.rcsAutoRecompute;
    v.rcsLevel = p.rcsLevel;
    v.rcsStrings = &p.rcsStringTable;
    for (int role : p.RcsRolesWithoutString()) {
        const int i = role - stack::kFirstRcsRole;
        v.rcsRoleMissing[i] = true;
        const int status = p.rcsSolveStatus[i];
        v.rcsRoleStatus[i] = status == stack::kRcsNotSolved ? nullptr : stack::RcsStatusText(status);
    }
    return v;
}

crew::PowerControlView PowerControlView(const Pelmarin& p) {
    crew::PowerControlView v;
    v.missionTime = p.missionTime;
    v.solarArrayPower = p.solarArrayPower;
    v.batteryCharge = p.batteryCharge;
    v.batteryState = p.batteryState;
    v.dischargeThreshold = p.dischargeThreshold;
    v.batteryCycles = p.batteryCycles;
    v.netPower = p.netPower;
    v.heatLoad = p.heatLoad;
    v.surfaceTemperature = p.surfaceTemperature;
    v.tankTemperature = p.tankTemperature;
    v.cryocoolerOn = UnitOn(p.unitSwitches, 16);
    v.cryocoolerPower = p.cryocoolerPower;
    v.boiloffRate = p.boiloffRate;
    const double m = p.mainTank ? p.GetPropellantMass(p.mainTank) : 0.0;
    v.ullagePercent = 100.0 * (power::kTankVolume - m / power::Lh2Density(p.tankTemperature)) / power::kTankVolume;
    v.cdhOn = UnitOn(p.unitSwitches, 0);
    v.drawdownNames.reserve(p.drawdownSequence.size());
    for (const stack::DrawdownSource& s : p.drawdownSequence) {
        // The live name while the vessel exists, else the one taken at the rebuild.
        const VESSEL* live = s.handle ? oapiGetVesselInterface(s.handle) : nullptr;
        v.drawdownNames.push_back(live && live == s.vessel ? live->GetName() : s.name.c_str());
    }
    return v;
}

}  // namespace

bool Pelmarin::DrawHudPage(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    oapiSetDefNavDisplay(1);
    oapiSetDefRCSDisplay(1);
    if (hps == nullptr || skp == nullptr) return true;

    hudPage = crew::ForcedPage(hudPage, launchMode, checkoutMode);
    crew::HudPageText page;
    switch (hudPage) {
        case LAUNCH:
            crew::LaunchPage(page);
            break;
        case CHECKOUT:
            crew::CheckoutPage(page);
            break;
        case ENGINE_CONTROL:
            crew::EngineControlPage(EngineControlView(*this), page);
            break;
        case DAP_CONFIG:
            crew::DapConfigPage(DapConfigView(*this), page);
            break;
        case POWER_CONTROL:
            crew::PowerControlPage(PowerControlView(*this), page);
            break;
        default:
            return true;  // not a page
    }
    DrawRows(page, shared::HudLayout(hps->W, hps->H), skp);
    return true;
}

