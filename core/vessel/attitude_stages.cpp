// The vessel's attitude references, autopilot and engine steering, wired from
// core/attitude and core/propulsion/tvc to the host.
#include <cmath>
#include <string>

#include "Pelmarin.h"
#include "stages.h"
#include "vessel_constants.h"
#include "attitude/hold_command.h"
#include "attitude/orbital_frame.h"
#include "boundary.h"
#include "log_text.h"
#include "attitude/rate_command.h"
#include "attitude/stack_dap.h"
#include "attitude/references.h"
#include "math/pmath.h"
#include "propulsion/tvc.h"

namespace {

using attitude::RCS_PITCH;
using attitude::RCS_ROLL;
using attitude::RCS_YAW;
using attitude::TVC_PITCH;
using attitude::TVC_YAW;

// The attitude layer's rates toward the target frame T's z axis from the
// present attitude R and rates omega [deg/s]: the stack mode's when it flies
// with a model of the stack, else the plain law's.
void RateCommand(attitude::Autopilot& a, const MATRIX3& R, const MATRIX3& T, const VECTOR3& omega) {
    if (a.dapStack && a.stackAuthority.valid) {
        const VECTOR3 errors = attitude::NoseErrors(R, pmath::Column(T, 2));
        a.commandedRates = attitude::StackRates(errors.x * pmath::kDegPerRad, errors.y * pmath::kDegPerRad, omega.z,
                                                a.slew, a.stackAuthority);
    } else {
        attitude::TrackRateCommand(R, T, omega, a.slew, a.commandedRates);
    }
}

// One RCS channel: the level u fires the positive group, -u the negative one,
// unless the channel is off or the error lies inside the rate deadband.
void FireChannel(VESSEL& host, const stack::StackState& s, const stack::Rcs& r, bool enabled, double error, double deadband, double u,
                 int positive, int negative) {
    if (!enabled || std::fabs(error) <= deadband) return;
    if (u > 0.0) {
        pelmarin::FireRcsGroup(host, s, r, positive, u);
    } else {
        pelmarin::FireRcsGroup(host, s, r, negative, -u);
    }
}

}  // namespace

namespace {

// What a designated-point command was taken as, for its log line.
std::string TrackResult(const VECTOR3& target, attitude::TargetRefusal r) {
    if (r != attitude::TargetRefusal::NONE) return std::string("refused: ") + attitude::TargetRefusalText(r);
    return "tracking the point (" + pelmarin::Num(target.x * pmath::kDegPerRad) + ", " +
           pelmarin::Num(target.y * pmath::kDegPerRad) + ", " + pelmarin::Num(target.z * pmath::kDegPerRad) +
           ") deg";
}

// Takes a parsed designated attitude in place of any other mode; a refused
// one leaves the target and the flags as they were.
std::string TakeTrackTarget(attitude::Autopilot& a, const VECTOR3& target, attitude::TargetRefusal r) {
    if (r == attitude::TargetRefusal::NONE) attitude::TrackPoint(a, target);
    return TrackResult(target, r);
}

}  // namespace

namespace pelmarin {

void HoldCommand(attitude::Autopilot& a, const MATRIX3& R, const MATRIX3& T, const VECTOR3& feedForward) {
    const VECTOR3 errors = attitude::FrameErrors(R, T);
    if (a.dapStack && a.stackAuthority.valid) {
        a.commandedRates = attitude::StackHoldRates(errors.x * pmath::kDegPerRad, errors.y * pmath::kDegPerRad,
                                                    errors.z * pmath::kDegPerRad, feedForward, a.slew,
                                                    a.stackAuthority);
    } else {
        attitude::HoldRateCommand(R, T, errors, feedForward, a.slew, a.commandedRates);
    }
}

std::string TrackEuler(attitude::Autopilot& a, const char* text) {
    VECTOR3 target;
    return TakeTrackTarget(a, target, attitude::ParseEulerTarget(text, target));
}

std::string TrackQuaternion(attitude::Autopilot& a, const char* text) {
    VECTOR3 target;
    return TakeTrackTarget(a, target, attitude::ParseQuaternionTarget(text, target));
}

std::string TrackRaDec(attitude::Autopilot& a, const char* text) {
    VECTOR3 target;
    return TakeTrackTarget(a, target, attitude::ParseRaDecTarget(text, target));
}

bool TrackEulerBox(void*, char* text, void* vessel) {
    if (vessel != nullptr) AtBoundary([&] { TrackEuler(static_cast<Pelmarin*>(vessel)->autopilot, text); });
    return true;
}

bool TrackQuaternionBox(void*, char* text, void* vessel) {
    if (vessel != nullptr) AtBoundary([&] { TrackQuaternion(static_cast<Pelmarin*>(vessel)->autopilot, text); });
    return true;
}

// The Alt-P box: one log line with what the answer was taken as.
bool TrackRaDecBox(void*, char* text, void* vessel) {
    if (vessel == nullptr) return true;
    Pelmarin& p = *static_cast<Pelmarin*>(vessel);
    pelmarin::AtBoundary([&] {
        const std::string typed = pelmarin::Printable(text);
        const std::string result = TrackRaDec(p.autopilot, text);
        oapiWriteLog((std::string(p.GetName()) + ": RA/Dec box: " + typed + ": " + result).c_str());
    });
    return true;
}

const VECTOR3& FrameRates::Of(const VESSEL& host) {
    if (!read_) {
        VECTOR3 w;
        host.GetAngularVel(w);
        rates_ = pmath::Scale(pmath::kDegPerRad, w);
        read_ = true;
    }
    return rates_;
}

// --- autopilot ---

// A step whose eigen-axis cannot be computed commands nothing new: the rates
// commanded last stay in force.
void UpdateAttitudeReference(const VESSEL& host, const ExecutorBurn& burn, const power::CelestialBodySet* bodies,
                             attitude::Autopilot& a, FrameRates* rates) {
    FrameRates own;
    FrameRates& omega = rates != nullptr ? *rates : own;
    // A burn set with "BURN AT" owns the attitude from its turn to engines
    // off; the pilot's mode resumes after it.
    const bool burnHolds = burn.direction != attitude::OrbitalDirection::NONE && burn.turning;
    const bool orbital = a.orbitalHold != attitude::OrbitalDirection::NONE;
    if (!a.trackSun && !a.trackPoint && !orbital && !burnHolds) return;
    a.dapActive = true;
    // The attitude as the host keeps it, asked once; every target is a frame
    // compared with it.
    MATRIX3 R;
    host.GetRotationMatrix(R);
    if (burnHolds) {
        // Fixed in inertial space: nothing to feed forward.
        HoldCommand(a, R, a.targetFrame.Of(burn.target), {0.0, 0.0, 0.0});
    } else if (orbital) {
        // The orbit about the reference body, without the Euler angles a
        // status would work out too.
        const OBJHANDLE ref = host.GetGravityRef();
        VECTOR3 rpos, rvel;
        host.GetRelativePos(ref, rpos);
        oapiGetRelativeVel(host.GetHandle(), ref, &rvel);
        // The frame turns at the orbital rate; fed forward in body axes.
        const VECTOR3 feedForward =
            pmath::Scale(pmath::kDegPerRad, pmath::TransposeMul(R, attitude::OrbitalFrameRate(rpos, rvel)));
        HoldCommand(a, R, attitude::OrbitalFrame(a.orbitalHold, rpos, rvel), feedForward);
    } else if (a.trackSun) {
        // Without a star the rates commanded last stay in force.
        const OBJHANDLE sun = bodies ? bodies->GetStar() : nullptr;
        if (sun == nullptr) return;
        RateCommand(a, R, attitude::SunTargetFrame(host, sun), omega.Of(host));
    } else {
        RateCommand(a, R, a.targetFrame.Of(a.trackTarget), omega.Of(host));
    }
}

void UpdateAutopilot(VESSEL& host, attitude::Autopilot& a, propulsion::Engines& e, const stack::StackState& s,
                     const stack::Rcs& r, double dt, FrameRates* rates) {
    if (a.dapStack) FollowBurnForStackAuthority(host, a, e, s, r);
    if (!a.dapActive) return;
    if (oapiGetTimeAcceleration() > pelmarin::kAutopilotTimeAccelerationCap) {
        oapiSetTimeAcceleration(pelmarin::kAutopilotTimeAccelerationCap);
    }
    FrameRates own;
    const VECTOR3 omega = (rates != nullptr ? *rates : own).Of(host);
    const double eP = a.commandedRates.x - omega.x;
    const double eY = a.commandedRates.y - omega.y;
    const double eR = a.commandedRates.z - omega.z;
    // The stack mode scales what the RCS controllers see by the stack's inertia.
    const bool scaled = a.dapStack && a.stackAuthority.valid;
    const double* k = a.stackAuthority.gainScale;

    const double uR = a.pidControllers[RCS_ROLL].Update(scaled ? k[2] * eR : eR, dt);
    FireChannel(host, s, r, a.dapChannels[2], eR, a.rateDeadband[2], uR, THGROUP_ATT_BANKRIGHT, THGROUP_ATT_BANKLEFT);

    if (!EnginesThrusting(e.engineState)) {
        const double uP = a.pidControllers[RCS_PITCH].Update(scaled ? k[0] * eP : eP, dt);
        const double uY = a.pidControllers[RCS_YAW].Update(scaled ? k[1] * eY : eY, dt);
        FireChannel(host, s, r, a.dapChannels[0], eP, a.rateDeadband[0], uP, THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN);
        FireChannel(host, s, r, a.dapChannels[1], eY, a.rateDeadband[1], uY, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT);
        return;
    }
    // Main thrust: all three engines take the controller outputs, whatever
    // their manual selection.
    const double uP = a.dapChannels[0] ? a.pidControllers[TVC_PITCH].Update(eP, dt) : 0.0;
    const double uY = a.dapChannels[1] ? a.pidControllers[TVC_YAW].Update(eY, dt) : 0.0;
    SetEngineGimbals(host, e, uP, uY);
}

}  // namespace pelmarin

void Pelmarin::SwitchAutopilot() {
    if (!autopilot.dapActive) {
        autopilot.dapActive = true;
        // The controllers' memory carries over, unless it is no longer a
        // number: then only switching again can bring that channel back.
        for (attitude::PidController& c : autopilot.pidControllers) {
            if (!std::isfinite(c.previousError) || !std::isfinite(c.integral)) c.Reset();
        }
        RecomputeStack();
    } else {
        autopilot.dapActive = false;
        autopilot.commandedRates = {0.0, 0.0, 0.0};
    }
}
