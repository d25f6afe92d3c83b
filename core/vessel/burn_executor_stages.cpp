// The burn executor: a burn set with "BURN AT <MJD> FOR DV <m/s> <direction>".
// It plans the burn, works out where the orbital direction will point at the
// given moment (the coast propagated to it), turns there in good time, holds
// that attitude fixed in inertial space, and begins the ullage so that half
// the velocity change is delivered at the given moment; the burn monitor then
// cuts the engines off as in any commanded burn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>

#include "Pelmarin.h"
#include "stages.h"
#include "attitude/autopilot_scenario.h"
#include "attitude/references.h"
#include "executor_burn.h"
#include "scenario_text.h"
#include "attitude/orbital_frame.h"
#include "math/pmath.h"
#include "propulsion/burn.h"
#include "propulsion/burn_timing.h"
#include "propulsion/reactor.h"
#include "vessel_constants.h"

namespace {

// A date farther ahead is a typo (and its coast cannot be propagated) [days].
constexpr double kMaxBurnAheadDays = 36525.0;

using pelmarin::kBurnTimeAcceleration;
using pelmarin::kGravitationalConstant;
using pelmarin::kLateStart;
using pelmarin::kSecondsPerDay;
using pelmarin::kTurnSettleTime;

void Event(const Pelmarin& p, const std::string& words) {
    oapiWriteLog((std::string(p.GetName()) + ": event: " + words).c_str());
}

std::string Fixed(const char* fmt, double x) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, x);
    return text;
}

// The burn attitude for the moment mjd of the burn, from the vessel's state
// now at now: the coast to it, then the orbital frame there. False when the
// coast cannot be propagated (no reference body).
bool BurnTarget(const Pelmarin& p, attitude::OrbitalDirection d, double mjd, double now, VECTOR3& target) {
    const OBJHANDLE ref = p.GetGravityRef();
    if (ref == nullptr) return false;
    VECTOR3 r, v;
    p.GetRelativePos(ref, r);
    oapiGetRelativeVel(p.GetHandle(), ref, &v);
    if (!attitude::PropagateCoast(r, v, oapiGetMass(ref) * kGravitationalConstant, (mjd - now) * kSecondsPerDay)) {
        return false;
    }
    target = attitude::OrbitalTarget(d, r, v);
    return true;
}

// The whole turn [rad] from the present attitude to target, from the trace of
// the relative rotation (clamped: coinciding attitudes give 0, not a fault).
double TurnAngle(const Pelmarin& p, const VECTOR3& target) {
    MATRIX3 R;
    p.GetRotationMatrix(R);
    const MATRIX3 P = pmath::Mul(pmath::Transpose(R), pmath::EulerMatrix(target));
    return std::acos(pmath::ClampUnit((P.m11 + P.m22 + P.m33 - 1.0) * 0.5));
}


// "<MJD> FOR DV <m/s> <direction>" of a saved burn, with the limits of the
// command that sets it. Returns why it was not taken, or null.
const char* BurnAtLine(const char* text, pelmarin::ExecutorBurn& b) {
    static_assert(propulsion::kMaxCommandedDeltaV == 500000.0, "the refusal names the limit");
    const char* p = text;
    if (!shared::StrictNumber(p, INFINITY, b.mjd) || !(b.mjd > 0.0)) return "a finite date above 0 expected";
    while (*p == ' ') ++p;
    if (strncasecmp(p, "FOR DV ", 7) != 0) return "a burn \"<MJD> FOR DV <m/s> <direction>\" expected";
    p += 7;
    if (!shared::StrictNumber(p, propulsion::kMaxCommandedDeltaV, b.deltaV) || !(b.deltaV > 0.0)) {
        return "a velocity change above 0 and at most 500000 m/s expected";
    }
    while (*p == ' ') ++p;
    b.direction = attitude::OrbitalHoldLine(p);
    if (b.direction == attitude::OrbitalDirection::NONE) return "a burn \"<MJD> FOR DV <m/s> <direction>\" expected";
    return nullptr;
}

}  // namespace

namespace pelmarin {

void SaveExecutorBurn(const shared::SaveTo& out, const ExecutorBurn& b) {
    if (b.direction == attitude::OrbitalDirection::NONE) return;
    FILEHANDLE scn = out.scn;
    if (out.Wants("BURN AT")) shared::WriteLine(scn, "  BURN AT " + shared::Exact(b.mjd) + " FOR DV " + shared::Exact(b.deltaV) + " " +
                       attitude::OrbitalDirectionName(b.direction));
    if (b.started && b.retarget) {
        // Still to be worked out: read back as lost again, not as an attitude.
        oapiWriteLine(scn, "  BURN STARTED");
    } else if (b.started) {
        const double target[3] = {b.target.x, b.target.y, b.target.z};
        out.Numbers("BURN STARTED", target, 3);
    } else if (b.turning) {
        oapiWriteLine(scn, "  BURN TURNING");
    }
}

bool LoadExecutorBurnLine(const shared::ScenarioLine& line, ExecutorBurn& b) {
    if (line.Is("BURN AT ", 8)) {
        ExecutorBurn read;
        if (const char* why = BurnAtLine(line.After(8), read)) {
            line.Refuse(why);
        } else {
            b = read;
        }
    } else if (line.Is("BURN TURNING", 12)) {
        b.turning = true;
    } else if (line.Is("BURN STARTED", 12)) {
        // A burn flown toward a wrong attitude ends on a wrong orbit: the
        // line is refused, and the burn left to the executor.
        double v[3];
        const bool taken = shared::StrictNumbers(line.After(12), 3, attitude::kMaxTargetNumber, v);
        if (taken) {
            b.target = _V(v[0], v[1], v[2]);
        } else {
            line.Refuse("three finite angles of at most 1e6 in magnitude expected; the burn's attitude is "
                        "worked out again from the orbit");
        }
        b.started = true;
        b.turning = true;
        b.retarget = !taken;
    } else {
        return false;
    }
    return true;
}

}  // namespace pelmarin

void Pelmarin::SetDeferredExecutorBurn() {
    if (deferredBurn.direction == attitude::OrbitalDirection::NONE) return;
    const DeferredBurn b = deferredBurn;
    deferredBurn = DeferredBurn{};
    SetExecutorBurn(b.mjd, b.deltaV, b.direction);
}

void Pelmarin::SetExecutorBurn(double mjd, double deltaV, attitude::OrbitalDirection d) {
    if (executorBurn.direction != attitude::OrbitalDirection::NONE) {
        Event(*this, "burn refused, another burn is set");
        return;
    }
    if (engines.engineState == MELTDOWN) {
        Event(*this, "burn refused, the engines melted down");
        return;
    }
    if (engines.engineState != OFF) {
        Event(*this, "burn refused, the engines are running");
        return;
    }
    // In these modes the pre-step never reaches the executor: the date would
    // pass without a word.
    if (safety.launchMode || safety.checkoutMode) {
        Event(*this, std::string("burn refused, the reactors are safed in ") +
                         (safety.launchMode ? "launch mode" : "checkout mode"));
        return;
    }
    if (stepMjd == 0.0) {
        deferredBurn = {mjd, deltaV, d};
        return;
    }
    const double now = stepMjd;
    if (!((mjd - now) <= kMaxBurnAheadDays)) {
        Event(*this, "burn refused, its date is more than " + Fixed("%.0f", kMaxBurnAheadDays) + " days ahead");
        return;
    }
    const double dv = deltaV < propulsion::kMaxCommandedDeltaV ? deltaV : propulsion::kMaxCommandedDeltaV;
    // The change the burn will fly, as the command line and the HUD give it.
    const std::string what = std::string(attitude::OrbitalDirectionName(d)) + " " + Fixed("%g", dv) + " m/s";
    const double lead = propulsion::UllageToHalfDeltaV(dv, pelmarin::StackMass(*this, stackState));
    const double ullageIn = (mjd - now) * kSecondsPerDay - lead;
    if (ullageIn < 0.0) {
        Event(*this, "burn refused, its ullage would have begun " + Fixed("%.1f", -ullageIn) + " s ago");
        return;
    }
    pelmarin::ExecutorBurn b;
    b.direction = d;
    b.mjd = mjd;
    b.deltaV = dv;
    b.ullageMjd = mjd - lead / kSecondsPerDay;
    if (!BurnTarget(*this, d, mjd, now, b.target)) {
        Event(*this, "burn refused, no reference body");
        return;
    }
    executorBurn = b;
    // Planned now for the display; planned again from the mass at the ullage.
    pelmarin::PlanBurn(*this, engines, stackState, Fixed("%.17g", dv).c_str());
    Event(*this, "burn pending, " + what + ", half dV at MJD " + Fixed("%.6f", mjd) + ", ullage in " +
                     Fixed("%.1f", ullageIn) + " s");
}

// Ends the executor's hold: the pilot's mode takes the attitude again, or,
// with none, the autopilot holds still rather than the executor's last rates.
void Pelmarin::EndExecutorBurn() {
    const bool held = executorBurn.turning;
    executorBurn = pelmarin::ExecutorBurn{};
    if (held && !autopilot.trackSun && !autopilot.trackPoint && autopilot.orbitalHold == attitude::OrbitalDirection::NONE) {
        autopilot.commandedRates = {0.0, 0.0, 0.0};
    }
}

void Pelmarin::CancelExecutorBurn(const char* why) {
    if (executorBurn.direction == attitude::OrbitalDirection::NONE) return;
    EndExecutorBurn();
    // The planned cut-off belonged to the burn that will not come.
    if (engines.engineState == OFF || engines.engineState == ULLAGE_BURN) engines.commandedDeltaV = 0.0;
    Event(*this, std::string("burn cancelled") + (why && *why ? std::string(", ") + why : std::string()));
}

void Pelmarin::UpdateBurnExecutor(double mjd) {
    pelmarin::ExecutorBurn& b = executorBurn;
    if (b.direction == attitude::OrbitalDirection::NONE) return;
    if (b.started) {
        // From the orbit now, which the burn has changed by little if at all.
        if (b.retarget && BurnTarget(*this, b.direction, b.mjd, mjd, b.target)) b.retarget = false;
        if (engines.engineState == OFF || engines.engineState == MELTDOWN) {
            Event(*this, "burn done, " + Fixed("%.2f", engines.burnDeltaV) + " m/s");
            EndExecutorBurn();
            return;
        }
        if (oapiGetTimeAcceleration() > kBurnTimeAcceleration) oapiSetTimeAcceleration(kBurnTimeAcceleration);
        if (engines.engineState == ULLAGE_BURN && engines.burnStartMass > 0.0) {
            // The burn monitor counts all the mass the stack loses from the
            // ullage's start at the main engines' exhaust velocity, but the
            // ullage burns RCS propellant, at less than half of it: the cut-off
            // is moved by the difference, so that the motion gets the change
            // asked for. Worked from the masses each step, so that it holds
            // whenever the ullage ends (and after a reload).
            const double lost = std::log(engines.burnStartMass / pelmarin::StackMass(*this, stackState));
            engines.commandedDeltaV = b.deltaV + (pelmarin::kMainExhaustVelocity - pelmarin::kRcsExhaustVelocity) * lost;
        }
        return;
    }
    // Where the direction points at the burn, from the orbit as it is now:
    // the coast is propagated anew each step, so the attitude settles on the
    // orbit the vessel really flies.
    BurnTarget(*this, b.direction, b.mjd, mjd, b.target);
    const double lead = propulsion::UllageToHalfDeltaV(b.deltaV, pelmarin::StackMass(*this, stackState));
    b.ullageMjd = b.mjd - lead / kSecondsPerDay;
    const double ullageIn = (b.ullageMjd - mjd) * kSecondsPerDay;
    if (ullageIn <= 0.0) {
        if (ullageIn < -kLateStart) {
            CancelExecutorBurn(("missed by " + Fixed("%.1f", -ullageIn) + " s").c_str());
        } else if (engines.engineState != OFF || engines.xenonLevel > propulsion::kXenonRestartLimit) {
            CancelExecutorBurn(engines.engineState != OFF ? "engines not off" : "xenon too high to restart");
        } else {
            b.started = true;
            b.turning = true;
            if (oapiGetTimeAcceleration() > kBurnTimeAcceleration) oapiSetTimeAcceleration(kBurnTimeAcceleration);
            // As "BURN FOR DV": planned from the present mass, and the trigger
            // that follows in this step sees the main group's level.
            pelmarin::BurnForDv(*this, engines, stackState, Fixed("%.17g", b.deltaV).c_str());
            Event(*this, "burn ullage begun, half dV in " + Fixed("%.1f", lead) + " s");
        }
        return;
    }
    if (b.turning) return;
    const double angle = TurnAngle(*this, b.target);
    const double turnTime = angle * pmath::kDegPerRad / autopilot.slew.steadyRate + kTurnSettleTime;
    if (ullageIn <= turnTime) {
        b.turning = true;
        Event(*this, "burn turn begun, " + Fixed("%.1f", angle * pmath::kDegPerRad) + " deg, ullage in " +
                         Fixed("%.1f", ullageIn) + " s");
    }
}

void Pelmarin::ExecutorFrameLimits(double mjd, double& maxAcceleration, double& wakeIn) const {
    const pelmarin::ExecutorBurn& b = executorBurn;
    if (b.direction == attitude::OrbitalDirection::NONE) return;
    if (b.started) {
        maxAcceleration = std::min(maxAcceleration, kBurnTimeAcceleration);
        return;
    }
    // From the plan of the last step, which the next one refines by little.
    const double ullageIn = (b.ullageMjd - mjd) * kSecondsPerDay;
    if (ullageIn <= 0.0) {
        // The ullage begins in the coming pre-step, which holds it at its cap.
        maxAcceleration = std::min(maxAcceleration, kBurnTimeAcceleration);
        return;
    }
    wakeIn = std::min(wakeIn, ullageIn);
    // The autopilot flies the turn and the hold, from the pre-step the turn begins in.
    const double turnTime = TurnAngle(*this, b.target) * pmath::kDegPerRad / autopilot.slew.steadyRate + kTurnSettleTime;
    if (b.turning || ullageIn <= turnTime) {
        maxAcceleration = std::min(maxAcceleration, pelmarin::kAutopilotTimeAccelerationCap);
    } else {
        wakeIn = std::min(wakeIn, ullageIn - turnTime);
    }
}
