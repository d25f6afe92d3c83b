// The vessel's attitude references, autopilot and engine steering, wired from
// core/attitude and core/propulsion/tvc to the host.
#include <cmath>
#include <string>

#include "Pelmarin.h"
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


// Indices into autopilot.pidControllers, in the order the HUD lists them.
enum Controller { TVC_PITCH = 0, TVC_YAW = 1, RCS_PITCH = 2, RCS_YAW = 3, RCS_ROLL = 4 };

VECTOR3 MeasuredRates(const VESSEL& v) {
    VECTOR3 w;
    v.GetAngularVel(w);
    return pmath::Scale(pmath::kDegPerRad, w);  // [deg/s]
}

// The attitude layer's rates toward the target frame T from the present
// attitude R: the stack mode's when it flies with a model of the stack, else
// the plain law's.
void RateCommand(Pelmarin& p, const MATRIX3& R, const MATRIX3& T, const VECTOR3& errors) {
    const VECTOR3 omega = MeasuredRates(p);
    if (p.autopilot.dapStack && p.autopilot.stackAuthority.valid) {
        p.autopilot.commandedRates = attitude::StackRates(errors.x * pmath::kDegPerRad, errors.y * pmath::kDegPerRad, omega.z,
                                                p.autopilot.slew, p.autopilot.stackAuthority);
    } else {
        attitude::AttitudeRateCommand(R, T, errors, omega, p.autopilot.slew, p.autopilot.commandedRates);
    }
}

// The rates of a hold of the target frame T, which turns at feedForward
// [deg/s, body axes]: the stack mode's when it flies with a model of the stack.
void HoldCommand(Pelmarin& p, const MATRIX3& R, const MATRIX3& T, const VECTOR3& feedForward) {
    const VECTOR3 errors = attitude::FrameErrors(R, T);
    if (p.autopilot.dapStack && p.autopilot.stackAuthority.valid) {
        p.autopilot.commandedRates = attitude::StackHoldRates(errors.x * pmath::kDegPerRad, errors.y * pmath::kDegPerRad,
                                                    errors.z * pmath::kDegPerRad, feedForward, p.autopilot.slew,
                                                    p.autopilot.stackAuthority);
    } else {
        attitude::HoldRateCommand(R, T, errors, feedForward, p.autopilot.slew, p.autopilot.commandedRates);
    }
}

// One RCS channel: the level u fires the positive group, -u the negative one,
// unless the channel is off or the error lies inside the rate deadband.
void FireChannel(Pelmarin& p, bool enabled, double error, double deadband, double u, int positive, int negative) {
    if (!enabled || std::fabs(error) <= deadband) return;
    if (u > 0.0) {
        p.FireRcsGroup(positive, u);
    } else {
        p.FireRcsGroup(negative, -u);
    }
}

}  // namespace

// --- tracking selection ---

void Pelmarin::SetSunTracking(bool on) {
    autopilot.trackSun = on;
    if (on) {
        autopilot.trackPoint = false;
        autopilot.orbitalHold = attitude::OrbitalDirection::NONE;
    }
    autopilot.commandedRates = {0.0, 0.0, 0.0};
}

void Pelmarin::ToggleSunTracking() { SetSunTracking(!autopilot.trackSun); }

// An orbital-frame hold is a designated direction too: the same key ends it.
void Pelmarin::ClearPointTracking() {
    autopilot.trackPoint = false;
    autopilot.orbitalHold = attitude::OrbitalDirection::NONE;
}

void Pelmarin::SetOrbitalHold(attitude::OrbitalDirection d) {
    autopilot.orbitalHold = d;
    autopilot.trackSun = false;
    autopilot.trackPoint = false;
}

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
std::string TakeTrackTarget(Pelmarin& v, const VECTOR3& target, attitude::TargetRefusal r) {
    if (r == attitude::TargetRefusal::NONE) {
        v.autopilot.trackSun = false;
        v.autopilot.trackTarget = target;
        v.autopilot.trackPoint = true;
        v.autopilot.orbitalHold = attitude::OrbitalDirection::NONE;
    }
    return TrackResult(target, r);
}

}  // namespace

std::string Pelmarin::TrackEuler(const char* text) {
    VECTOR3 target;
    return TakeTrackTarget(*this, target, attitude::ParseEulerTarget(text, target));
}

std::string Pelmarin::TrackQuaternion(const char* text) {
    VECTOR3 target;
    return TakeTrackTarget(*this, target, attitude::ParseQuaternionTarget(text, target));
}

std::string Pelmarin::TrackRaDec(const char* text) {
    VECTOR3 target;
    return TakeTrackTarget(*this, target, attitude::ParseRaDecTarget(text, target));
}

bool Pelmarin::TrackEulerBox(void*, char* text, void* vessel) {
    if (vessel != nullptr) pelmarin::AtBoundary([&] { static_cast<Pelmarin*>(vessel)->TrackEuler(text); });
    return true;
}

bool Pelmarin::TrackQuaternionBox(void*, char* text, void* vessel) {
    if (vessel != nullptr) pelmarin::AtBoundary([&] { static_cast<Pelmarin*>(vessel)->TrackQuaternion(text); });
    return true;
}

// The Alt-P box: one log line with what the answer was taken as.
bool Pelmarin::TrackRaDecBox(void*, char* text, void* vessel) {
    if (vessel == nullptr) return true;
    Pelmarin& p = *static_cast<Pelmarin*>(vessel);
    pelmarin::AtBoundary([&] {
        const std::string typed = pelmarin::Printable(text);
        const std::string result = p.TrackRaDec(text);
        oapiWriteLog((std::string(p.GetName()) + ": RA/Dec box: " + typed + ": " + result).c_str());
    });
    return true;
}

// --- autopilot ---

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

// A step whose eigen-axis cannot be computed commands nothing new: the rates
// commanded last stay in force.
void Pelmarin::UpdateAttitudeReference() {
    // A burn set with "BURN AT" owns the attitude from its turn to engines
    // off; the pilot's mode resumes after it.
    const bool burnHolds = executorBurn.direction != attitude::OrbitalDirection::NONE && executorBurn.turning;
    const bool orbital = autopilot.orbitalHold != attitude::OrbitalDirection::NONE;
    const bool targetHolds = TargetBurnHolds();
    if (!autopilot.trackSun && !autopilot.trackPoint && !orbital && !burnHolds && !targetHolds) return;
    autopilot.dapActive = true;
    // The attitude as the host keeps it, asked once; every target is a frame
    // compared with it.
    MATRIX3 R;
    GetRotationMatrix(R);
    if (targetHolds) {
        // The guidance's law: its direction and, fed forward, its rate.
        VECTOR3 r, v;
        double mu = 0.0, radius = 0.0;
        if (!TargetBurnOrbit(r, v, mu, radius)) return;
        const double t = (stepMjd - targetBurn.epochMjd) * 86400.0;
        const VECTOR3 feedForward = pmath::Scale(pmath::kDegPerRad, pmath::TransposeMul(R, TargetBurnRate(r, v, t)));
        HoldCommand(*this, R, TargetBurnFrame(r, v, t), feedForward);
    } else if (burnHolds) {
        // Fixed in inertial space: nothing to feed forward.
        HoldCommand(*this, R, autopilot.targetFrame.Of(executorBurn.target), {0.0, 0.0, 0.0});
    } else if (orbital) {
        // The orbit about the reference body, without the Euler angles a
        // status would work out too.
        const OBJHANDLE ref = GetGravityRef();
        VECTOR3 rpos, rvel;
        GetRelativePos(ref, rpos);
        oapiGetRelativeVel(GetHandle(), ref, &rvel);
        // The frame turns at the orbital rate; fed forward in body axes.
        const VECTOR3 feedForward =
            pmath::Scale(pmath::kDegPerRad, pmath::TransposeMul(R, attitude::OrbitalFrameRate(rpos, rvel)));
        HoldCommand(*this, R, attitude::OrbitalFrame(autopilot.orbitalHold, rpos, rvel), feedForward);
    } else if (autopilot.trackSun) {
        // Without a star the rates commanded last stay in force.
        const OBJHANDLE sun = celestialBodies ? celestialBodies->GetStar() : nullptr;
        if (sun == nullptr) return;
        const attitude::PointingTarget ref = attitude::SunPointingTarget(*this, sun, R);
        RateCommand(*this, R, ref.frame, ref.errors);
    } else {
        const MATRIX3& T = autopilot.targetFrame.Of(autopilot.trackTarget);
        RateCommand(*this, R, T, attitude::NoseErrors(R, pmath::Column(T, 2)));
    }
}

void Pelmarin::UpdateAutopilot(double dt) {
    if (autopilot.dapStack) FollowBurnForStackAuthority();
    if (!autopilot.dapActive) return;
    if (oapiGetTimeAcceleration() > pelmarin::kAutopilotTimeAccelerationCap) {
        oapiSetTimeAcceleration(pelmarin::kAutopilotTimeAccelerationCap);
    }
    const VECTOR3 omega = MeasuredRates(*this);
    const double eP = autopilot.commandedRates.x - omega.x;
    const double eY = autopilot.commandedRates.y - omega.y;
    const double eR = autopilot.commandedRates.z - omega.z;
    // The stack mode scales what the RCS controllers see by the stack's inertia.
    const bool scaled = autopilot.dapStack && autopilot.stackAuthority.valid;
    const double* k = autopilot.stackAuthority.gainScale;

    const double uR = autopilot.pidControllers[RCS_ROLL].Update(scaled ? k[2] * eR : eR, dt);
    FireChannel(*this, autopilot.dapChannels[2], eR, autopilot.rateDeadband[2], uR, THGROUP_ATT_BANKRIGHT, THGROUP_ATT_BANKLEFT);

    if (!EnginesThrusting(engines.engineState)) {
        const double uP = autopilot.pidControllers[RCS_PITCH].Update(scaled ? k[0] * eP : eP, dt);
        const double uY = autopilot.pidControllers[RCS_YAW].Update(scaled ? k[1] * eY : eY, dt);
        FireChannel(*this, autopilot.dapChannels[0], eP, autopilot.rateDeadband[0], uP, THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN);
        FireChannel(*this, autopilot.dapChannels[1], eY, autopilot.rateDeadband[1], uY, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT);
        return;
    }
    // Main thrust: all three engines take the controller outputs, whatever
    // their manual selection.
    const double uP = autopilot.dapChannels[0] ? autopilot.pidControllers[TVC_PITCH].Update(eP, dt) : 0.0;
    const double uY = autopilot.dapChannels[1] ? autopilot.pidControllers[TVC_YAW].Update(eY, dt) : 0.0;
    for (int i = 0; i < 3; ++i) SetEngineGimbal(i, uP, uY);
}

// --- thrust vector control ---

bool Pelmarin::SetEngineGimbal(int engine, double pitchDeg, double yawDeg) {
    if (engine < 0 || engine > 2 || engines.engineThrusters[engine] == nullptr) return false;
    if (!propulsion::GimbalAccepted(pitchDeg, yawDeg)) {
        // Refused: the engine straightens, its stored angles stay the last accepted.
        SetThrusterDir(engines.engineThrusters[engine], {0.0, 0.0, 1.0});
        engines.gimbalApplied[engine].valid = false;
        return false;
    }
    engines.tvcPitch[engine] = pitchDeg;
    engines.tvcYaw[engine] = yawDeg;
    // The autopilot sets all three engines to one pair of angles, often the
    // pair of the frame before: the direction is worked out once for a pair
    // and given to an engine only when its own changed.
    propulsion::Engines::GimbalApplied& last = engines.gimbalApplied[engine];
    if (last.valid && last.pitch == pitchDeg && last.yaw == yawDeg) return true;
    if (!(engines.gimbalDirectionPitch == pitchDeg && engines.gimbalDirectionYaw == yawDeg)) {
        engines.gimbalDirectionPitch = pitchDeg;
        engines.gimbalDirectionYaw = yawDeg;
        engines.gimbalDirection = propulsion::GimbalDirection(pitchDeg, yawDeg);
    }
    SetThrusterDir(engines.engineThrusters[engine], engines.gimbalDirection);
    last = {true, pitchDeg, yawDeg};
    return true;
}

bool Pelmarin::CantEngines(double amplitude, double phaseDeg) {
    if (!propulsion::CantAccepted(amplitude)) return false;
    for (int i = 0; i < 3; ++i) {
        const VECTOR3 d = propulsion::CantDirection(i, amplitude, phaseDeg);
        // The columns then hold the angles in radians, as they come.
        const VECTOR3 angles = pmath::DirectionAngles(d, {0.0, 0.0, 0.0});
        engines.tvcPitch[i] = angles.x;
        engines.tvcYaw[i] = angles.y;
        if (engines.engineThrusters[i] != nullptr) SetThrusterDir(engines.engineThrusters[i], d);
        engines.gimbalApplied[i].valid = false;
    }
    return true;
}
