// The vessel's head-up display: the page of the present mode, filled from the
// vessel's members and the host, drawn row by row over the host's display.
#include <cmath>
#include <limits>
#include <vector>

#include "Pelmarin.h"
#include "stages.h"
#include "attitude/orbital_frame.h"
#include "attitude/references.h"
#include "math/angles.h"
#include "power/sunlight.h"
#include "power/thermal.h"
#include "crew/hud_pages.h"
#include "hud_text.h"
#include "math/euler_factor.h"
#include "propulsion/burn.h"

namespace {

// Every row with its exact length, in its colour, the previous colour restored.
void DrawRows(const crew::HudPageText& page, const shared::HudLayout& layout, oapi::Sketchpad* skp) {
    for (int r = 0; r < crew::kHudRowCount; ++r) {
        const crew::HudRow& row = page.Row(r);
        // A hidden row keeps its place: Y(r) depends on the row number, so the rows below it do
        // not move up.
        if (!row.shown) continue;
        // SetTextColor returns the colour it replaces, which is put back after the row so that
        // later drawing is unaffected.
        const DWORD previous = skp->SetTextColor(row.colour);
        skp->Text(layout.X(), layout.Y(r), row.text, row.length);
        skp->SetTextColor(previous);
    }
}

// Gathers the engine page's values. The vessel is not const because the burn's velocity change is
// written back to it. A burn set by direction is filled in first and a burn to an orbit second, so
// the latter replaces the shared fields when both exist.
crew::EngineControlView EngineControlView(Pelmarin& p) {
    crew::EngineControlView v;
    v.engineState = p.engines.engineState;
    v.fuelLowShutdown = p.engines.fuelLowShutdown;
    v.reactorThrust = p.engines.reactorThrust;
    v.reactorPeriod = p.engines.reactorPeriod;
    // Without a tank handle the flow is shown as zero and the host is not asked.
    v.mainTankFlow = p.body.mainTank ? p.GetPropellantFlowrate(p.body.mainTank) : 0.0;
    for (int i = 0; i < 3; ++i) {
        v.tvcPitch[i] = p.engines.tvcPitch[i];
        v.tvcYaw[i] = p.engines.tvcYaw[i];
        v.tvcSelected[i] = p.engines.tvcSelected[i];
    }
    v.xenonLevel = p.engines.xenonLevel;
    v.engineLifetime = p.engines.engineLifetime;
    if (EnginesThrusting(p.engines.engineState)) {
        // The display keeps its own count of the burn, from the present stack.
        const double m = pelmarin::StackMass(p, p.stackState);
        // Stored in the vessel, not only in the view, so the last figure stays on display once the
        // engines stop thrusting.
        p.engines.burnDeltaV = propulsion::BurnVelocityChange(p.engines.burnStartMass, m);
        v.finalDeltaV = propulsion::PredictFinalDeltaV(p.engines.burnStartMass, m, p.engines.reactorThrust);
    }
    // Has to follow the block above, or the page would lag one drawing behind during a burn.
    v.burnDeltaV = p.engines.burnDeltaV;
    p.GetGlobalVel(v.globalVelocity);
    v.commandedDeltaV = p.engines.commandedDeltaV;
    v.plannedBurnTime = p.engines.plannedBurnTime;
    v.deployState[0] = p.body.deployState[0];
    v.deployState[1] = p.body.deployState[1];
    v.solarArrayPower = p.electrical.solarArrayPower;
    v.batteryCharge = p.electrical.batteryCharge;
    // Both the body list and its star can be absent; the angle and the eclipse time are then left
    // at the view's defaults.
    if (p.celestialBodies && p.celestialBodies->GetStar() != nullptr) {
        v.betaAngleDeg = power::BetaAngle(p, p.celestialBodies->GetStar()) * pmath::kDegPerRad;
        v.eclipseSeconds = power::EclipseDurationEstimate(p, p.celestialBodies->GetStar());
    }
    p.GetTorqueVector(v.torque);
    v.dapActive = p.autopilot.dapActive;
    for (int i = 0; i < 3; ++i) v.dapChannels[i] = p.autopilot.dapChannels[i];
    v.commandedRates = p.autopilot.commandedRates;
    v.starExists = p.celestialBodies && p.celestialBodies->GetStar() != nullptr;
    v.trackSun = p.autopilot.trackSun;
    v.trackPoint = p.autopilot.trackPoint;
    using attitude::OrbitalDirection;
    const pelmarin::ExecutorBurn& burn = p.executorBurn;
    if (burn.direction != OrbitalDirection::NONE) {
        v.burnDirection = attitude::OrbitalDirectionName(burn.direction);
        v.burnHolds = burn.turning;
        if (v.burnHolds) {
            // Turning until every axis is within its attitude deadband.
            const VECTOR3 e = attitude::TargetAttitudeErrors(p, burn.target) * pmath::kDegPerRad;
            // These deadbands are in degrees, which is why the errors above are converted first.
            // An error equal to its deadband still counts as settled.
            const double* db = p.autopilot.slew.attDeadband;
            v.burnSettled = std::fabs(e.x) <= db[0] && std::fabs(e.y) <= db[1] && std::fabs(e.z) <= db[2];
        }
        // The burn counts as started from the beginning of the ullage, so ignition also requires
        // that the ullage state has been left.
        v.burnIgnited = burn.started && p.engines.engineState != ULLAGE_BURN;
        v.burnMjd = burn.mjd;
        v.burnCommandedDeltaV = burn.deltaV;
        // Before the first step the date is not known: no countdown yet.
        v.burnIgnitionIn = burn.started       ? p.engines.ullageTimer
                           : p.stepMjd == 0.0 ? std::numeric_limits<double>::quiet_NaN()
                                              : (burn.ullageMjd - p.stepMjd) * 86400.0 + propulsion::kUllageDuration;
        // Before the start, engines.burnDeltaV may still hold an earlier burn's figure, so nothing
        // counts as gained yet.
        const double gained = burn.started ? p.engines.burnDeltaV : 0.0;
        // Never negative: with 100 m/s commanded, 40 gained leaves 60, and 103 gained leaves 0.
        v.burnDeltaVToGo = gained < burn.deltaV ? burn.deltaV - gained : 0.0;
    }
    // A burn to an orbit: its target, the plan's state and the orbit now predicted.
    const guidance::GuidanceState& target = p.targetBurn;
    // Declared out here because the attitude errors further down need it. It is filled only when
    // the target burn holds its attitude, the one case in which it is read.
    VECTOR3 targetEuler{0, 0, 0};
    if (target.stage != guidance::GuidanceStage::NONE) {
        VECTOR3 r, vel;
        double mu = 0.0, radius = 0.0;
        const bool orbit = pelmarin::TargetBurnOrbit(p, r, vel, mu, radius);
        const bool started = target.stage == guidance::GuidanceStage::BURNING;
        v.targetWords = guidance::TargetWords(target.target.kind);
        v.burnDirection = v.targetWords;
        // Radii are measured from the body's centre, so its own radius is taken off to show an
        // altitude: 6,771,000 m over a body of 6,371,000 m gives 400 km.
        v.targetKm = (target.target.radius - radius) / 1000.0;
        v.targetPlanning = target.stage == guidance::GuidanceStage::PLANNING;
        v.predictedApoapsisKm = (target.predicted.apoapsis - radius) / 1000.0;
        v.predictedPeriapsisKm = (target.predicted.periapsis - radius) / 1000.0;
        // The attitude is built from the position and velocity, so without an orbit it cannot be
        // shown as held.
        v.burnHolds = target.turning && orbit;
        v.burnIgnited = started && p.engines.engineState != ULLAGE_BURN;
        // Seconds since the plan's epoch, the scale on which ullageStart is given. With
        // ullageStart at 600 and t at 540, ignition is 60 s plus the ullage duration away.
        const double t = (p.stepMjd - target.epochMjd) * 86400.0;
        v.burnIgnitionIn = started ? p.engines.ullageTimer : target.ullageStart - t + propulsion::kUllageDuration;
        if (v.burnHolds) {
            const pmath::EulerFactors f = pmath::FactorEuler(pelmarin::TargetBurnFrame(p, target, r, vel, t), 0, 1, 2);
            // The factors come out in the order of the axes 0, 1, 2 and go into the triple
            // reversed, so x takes the third angle and z the first.
            targetEuler = {f.angle3, f.angle2, f.angle1};
        }
    }
    if (p.autopilot.orbitalHold != OrbitalDirection::NONE) v.orbitalHold = attitude::OrbitalDirectionName(p.autopilot.orbitalHold);
    if (v.starExists) {
        // The sunward errors are shown whether or not the Sun is tracked.
        VECTOR3 e;
        // The order of these tests sets which attitude the errors refer to: a burn to an orbit,
        // then a burn by direction, then the Sun if tracked, then a tracked point, then an orbital
        // hold. With none of them the errors are sunward.
        if (v.burnHolds && v.targetWords != nullptr) {
            e = attitude::TargetAttitudeErrors(p, targetEuler);
        } else if (v.burnHolds) {
            e = attitude::TargetAttitudeErrors(p, burn.target);
        } else if (p.autopilot.trackPoint && !p.autopilot.trackSun) {
            e = attitude::TargetAttitudeErrors(p, p.autopilot.trackTarget);
        } else if (v.orbitalHold != nullptr && !p.autopilot.trackSun) {
            VESSELSTATUS st;
            p.GetStatus(st);
            // Worked out afresh from the present position and velocity, because the held direction
            // turns as the vessel moves along its orbit.
            e = attitude::TargetAttitudeErrors(p, attitude::OrbitalTarget(p.autopilot.orbitalHold, st.rpos, st.rvel));
        } else {
            e = attitude::TargetAttitudeErrors(p, attitude::SunPointingEuler(p, p.celestialBodies->GetStar()));
        }
        v.pitchErrorDeg = e.x * pmath::kDegPerRad;
        v.yawErrorDeg = e.y * pmath::kDegPerRad;
    }
    if (!p.timedCommands.empty()) {
        // Points into the vessel's own heap, so it holds only until a command is added or removed;
        // the page is built from it at once.
        v.nextCommand = &p.timedCommands.front();  // the heap's top
        v.commandCount = p.timedCommands.size();
    }
    return v;
}

// The view borrows controller names and the string table from the vessel by pointer. It must be
// used before either changes, and not be kept between frames.
crew::DapConfigView DapConfigView(const Pelmarin& p) {
    crew::DapConfigView v;
    v.steadyRate = p.autopilot.slew.steadyRate;
    v.slowRate = p.autopilot.slew.slowRate;
    for (const attitude::PidController& c : p.autopilot.pidControllers) {
        // The view takes at most five controllers; any further ones are not shown.
        if (v.controllerCount == 5) break;
        v.controllers[v.controllerCount++] = {c.name.c_str(), c.Kp, c.Ki, c.Kd, c.minOut, c.maxOut};
    }
    for (int i = 0; i < 3; ++i) {
        v.attDeadband[i] = p.autopilot.slew.attDeadband[i];
        v.rateDeadband[i] = p.autopilot.rateDeadband[i];
    }
    v.rcsStringsEnabled = p.rcs.rcsStringsEnabled;
    v.rcsAutoRecompute = p.rcs.rcsAutoRecompute;
    v.rcsLevel = p.rcs.rcsLevel;
    v.rcsStrings = &p.rcs.rcsStringTable;
    for (int role : stack::RcsRolesWithoutString(p.rcs)) {
        // Roles are numbered from kFirstRcsRole while the view's arrays start at 0, so role
        // kFirstRcsRole + 2 lands in element 2.
        const int i = role - stack::kFirstRcsRole;
        v.rcsRoleMissing[i] = true;
        const int status = p.rcs.rcsSolveStatus[i];
        // A null text sets a role that has not been solved yet apart from one whose solution ended
        // with a status.
        v.rcsRoleStatus[i] = status == stack::kRcsNotSolved ? nullptr : stack::RcsStatusText(status);
    }
    return v;
}

crew::PowerControlView PowerControlView(const Pelmarin& p) {
    crew::PowerControlView v;
    v.missionTime = p.body.missionTime;
    v.solarArrayPower = p.electrical.solarArrayPower;
    v.batteryCharge = p.electrical.batteryCharge;
    v.batteryState = p.electrical.batteryState;
    v.dischargeThreshold = p.electrical.dischargeThreshold;
    v.batteryCycles = p.electrical.batteryCycles;
    v.netPower = p.electrical.netPower;
    v.heatLoad = p.electrical.heatLoad;
    v.surfaceTemperature = p.thermal.surfaceTemperature;
    v.tankTemperature = p.thermal.tankTemperature;
    v.cryocoolerOn = p.electrical.cryocoolerOn;
    v.cryocoolerPower = p.electrical.cryocoolerPower;
    v.boiloffRate = p.thermal.boiloffRate;
    const double m = p.body.mainTank ? p.GetPropellantMass(p.body.mainTank) : 0.0;
    // The share of the tank not filled by liquid, whose volume is mass over density at the present
    // temperature. Liquid filling three quarters of the volume gives 25, and an empty tank gives
    // 100.
    v.ullagePercent = 100.0 * (power::kTankVolume - m / power::Lh2Density(p.thermal.tankTemperature)) / power::kTankVolume;
    v.cdhOn = p.electrical.cdhOn;
    v.drawdownNames.reserve(p.stackState.drawdownSequence.size());
    for (const stack::DrawdownSource& s : p.stackState.drawdownSequence) {
        // The live name while the vessel exists, else the one taken at the rebuild.
        const VESSEL* live = s.handle ? oapiGetVesselInterface(s.handle) : nullptr;
        // The handle must still lead to the same vessel interface as at the rebuild, otherwise the
        // stored name is used. Either way only a pointer is kept, so the names must be drawn
        // before the stack list changes.
        v.drawdownNames.push_back(live && live == s.vessel ? live->GetName() : s.name.c_str());
    }
    return v;
}

}  // namespace

// Draws the host's display first and the page over it. The base call and the two display settings
// come before the null check, so they take effect even when there is nothing to draw on.
bool Pelmarin::DrawHudPage(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    oapiSetDefNavDisplay(1);
    oapiSetDefRCSDisplay(1);
    if (hps == nullptr || skp == nullptr) return true;

    // The result is stored back, so a page forced by launch or checkout mode becomes the current
    // page and not just this frame's.
    hudPage = crew::ForcedPage(hudPage, safety.launchMode, safety.checkoutMode);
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
            // Leaves the host's own display as it is, with no rows drawn over it.
            return true;  // not a page
    }
    // The layout is made anew from the present display size at each drawing, so the rows follow a
    // resized window.
    DrawRows(page, shared::HudLayout(hps->W, hps->H), skp);
    return true;
}

