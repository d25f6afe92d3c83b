// The vessel's stages and operations, by subsystem: each takes the host's
// view of this vessel (VESSEL&) and the subsystem state it changes (&), and
// reads other subsystems' state only through const&. The frame's order is
// Pelmarin::clbkPreStep and clbkPostStep's.
#pragma once

#include <string>
#include <vector>

#include "attitude/autopilot.h"
#include "body.h"
#include "enums.h"
#include "executor_burn.h"
#include "guidance/guidance.h"
#include "hostapi.h"
#include "launch_safety.h"
#include "power/celestial_bodies.h"
#include "power/electrical.h"
#include "power/thermal.h"
#include "propulsion/engines.h"
#include "stack/rcs_state.h"
#include "stack/stack_state.h"

// Exported from the module, as the vessel class is, so that tests can drive
// a stage on a vessel the host created.
#pragma GCC visibility push(default)

namespace pelmarin {

// Writes "<vessel>: event: <what>" to the log; called only at the moment an
// event happens, never to look for one.
void LogEvent(const VESSEL& host, const std::string& what);

// --- the body: deployables, launch and checkout modes, glow, mass ---
void UpdateDeployables(VESSEL& host, Body& body, double dt);
// Ends the frame while launch mode is on; true when it ended launch mode.
void UpdateLaunchMode(VESSEL& host, shared::LaunchState& s, Body& body, double dt);
void UpdateCheckoutMode(shared::LaunchState& s, Body& body, HudPage& page);
// True when the dynamic pressure destroyed the vessel.
bool CheckDynamicPressure(VESSEL& host);
void SetBeaconsActive(Body& body, bool active);
void UpdateGlow(VESSEL& host, Body& body, const propulsion::Engines& e);
void UpdateMassProperties(VESSEL& host, const Body& body, double mainTankMass);

// --- the stack ---
void BuildStack(VESSEL& host, stack::StackState& s);
// True when the vessels joined to this one are no longer those the last
// rebuild found: docking and undocking further out in the stack reach only
// the two vessels involved, not this one. Walks the stack only when the
// host's stack generation has moved since the last walk.
bool StackMembershipChanged(VESSEL& host, stack::StackState& s);
// [kg] live masses of the stack (the list built first if there is none).
double StackMass(VESSEL& host, stack::StackState& s);
bool StackHasGroundContact(VESSEL& host, stack::StackState& s);
// The drawdown sequence from the stack list; a running burn's source that is
// no longer in it is named with the next.
void BuildDrawdownSequence(VESSEL& host, const propulsion::Engines& e, stack::StackState& s);
// Post-step, while the engines thrust: the main tank drawn from the sequence.
void DrawDownPropellant(VESSEL& host, stack::StackState& s, PROPELLANT_HANDLE mainTank, double cur, double max);

// --- the stack's RCS strings ---
// Rebuilds the stack thruster and tank tables and the centre of mass from
// the stack list, then solves one RCS string per role at level. A role
// whose program has no solution keeps no string (logged once per role).
void RecomputeRcs(const stack::StackState& s, stack::Rcs& r, double level);
// Reads one RCS string in its text form and stores it; refusals are logged
// as "rs1".."rs5" and leave the table as it was. requireStrings false lets a
// saved string in before any recomputation has made one. Returns 0 when
// taken, else the refusal number.
int ParseRcsText(const VESSEL& host, const stack::StackState& s, stack::Rcs& r, const char* text,
                 bool requireStrings);
// Applies the kept scenario strings to the stack just rebuilt.
void ApplyPendingRcsStrings(const VESSEL& host, const stack::StackState& s, stack::Rcs& r);
// The string FireRcsGroup fires in place of the core's group, or null.
const std::vector<stack::RcsEntry>* RcsStringFiredFor(const VESSEL& host, const stack::Rcs& r, int group);
// Fires one of the core's rotation or translation groups for this step, or
// the stack's RCS string that replaces it; any other group type fires nothing.
void FireRcsGroup(VESSEL& host, const stack::StackState& s, const stack::Rcs& r, int group, double level);
// Fires every entry of one string at entry level x level for this step;
// entries whose vessel or thruster no longer exists are skipped.
void FireRcsString(const stack::StackState& s, const std::vector<stack::RcsEntry>& entries, double level);

// --- the autopilot's stack mode ---
// "DAP STACK ON"/"OFF": switching restarts the RCS controllers, and switching
// on reads the stack's authority at once.
void SetStackDap(VESSEL& host, attitude::Autopilot& a, const stack::StackState& s, const stack::Rcs& r, bool on);
// Per-axis angular acceleration of the groups or strings the autopilot
// fires, over the stack's inertia about its centre of mass, from the host
// now; the mode's gain scales with it.
void UpdateStackAuthority(VESSEL& host, attitude::Autopilot& a, const stack::StackState& s, const stack::Rcs& r);
// Once each burn is over, reads the authority again (the burn drained tanks).
void FollowBurnForStackAuthority(VESSEL& host, attitude::Autopilot& a, const propulsion::Engines& e,
                                 const stack::StackState& s, const stack::Rcs& r);
// RCS commands that change what the stack mode knows: "AUTORCS SET",
// "AUTO RCS ENABLE"/"INHIBIT" and "AUTO RCS LEVEL" (0 means 1000; recomputes
// at once when recomputation is automatic).
int ParseRcsString(VESSEL& host, const stack::StackState& s, stack::Rcs& r, attitude::Autopilot& a, const char* text);
void SetRcsStringsEnabled(VESSEL& host, const stack::StackState& s, stack::Rcs& r, attitude::Autopilot& a, bool on);
void SetRcsLevel(VESSEL& host, const stack::StackState& s, stack::Rcs& r, attitude::Autopilot& a, double level);

// --- attitude references and the autopilot ---
// The designated point from Euler angles [deg], a quaternion, or a right
// ascension and declination [deg]. A number that is not finite or beyond 1e6
// in magnitude, or a zero quaternion, is refused: target and flags stay.
// Each returns what it was taken as, "refused: <why>" when refused.
std::string TrackEuler(attitude::Autopilot& a, const char* text);
std::string TrackQuaternion(attitude::Autopilot& a, const char* text);
std::string TrackRaDec(attitude::Autopilot& a, const char* text);
// Input-box callbacks: the text of the box, the Pelmarin as user data;
// always true, nothing without a vessel.
bool TrackEulerBox(void* id, char* text, void* vessel);
bool TrackQuaternionBox(void* id, char* text, void* vessel);
bool TrackRaDecBox(void* id, char* text, void* vessel);
// Pre-step: the rates the tracking mode or the executor's burn commands. A
// step whose eigen-axis cannot be computed commands nothing new.
// The body rates [deg/s] of one frame, asked of the host the first time a
// stage needs them: the attitude reference and the autopilot read the same.
class FrameRates {
public:
    const VECTOR3& Of(const VESSEL& host);

private:
    bool read_ = false;
    VECTOR3 rates_{0.0, 0.0, 0.0};
};
void UpdateAttitudeReference(const VESSEL& host, const ExecutorBurn& burn, const power::CelestialBodySet* bodies,
                             attitude::Autopilot& a, FrameRates* rates = nullptr);
// The rates of a hold of the target frame T, which turns at feedForward
// [deg/s, body axes], from the attitude R: the stack mode's when it flies
// with a model of the stack.
void HoldCommand(attitude::Autopilot& a, const MATRIX3& R, const MATRIX3& T, const VECTOR3& feedForward);
// Pre-step: the rate autopilot fires the RCS channels, or steers the engines
// while they thrust.
void UpdateAutopilot(VESSEL& host, attitude::Autopilot& a, propulsion::Engines& e, const stack::StackState& s,
                     const stack::Rcs& r, double dt, FrameRates* rates = nullptr);

// --- burns to an orbit ---
// The stack's orbit about its reference body: false without one.
bool TargetBurnOrbit(const VESSEL& host, VECTOR3& r, VECTOR3& v, double& mu, double& bodyRadius);
// The burn attitude's frame for the stack at (r, v) at t seconds from the
// guidance's epoch: thrust along the law (before the ullage, the law's
// direction where the ullage begins), up along the orbit normal.
MATRIX3 TargetBurnFrame(const VESSEL& host, const guidance::GuidanceState& s, const VECTOR3& r, const VECTOR3& v,
                        double t);

// --- the engines ---
// Why a shutdown began, as its event line names it.
enum class ShutdownCause { COMMANDED_DV, FUEL_LOW, CTRL_K, SHUTDOWN_NOW, STACK_CHANGE, MELTDOWN };
const char* ShutdownCauseText(ShutdownCause cause);
// The burn's numbers in an event line: "dV <x> m/s".
std::string DeltaVText(const propulsion::Engines& e);
void StartBurnIfRequested(VESSEL& host, propulsion::Engines& e, stack::StackState& s);
void UpdateUllage(VESSEL& host, propulsion::Engines& e, double dt);
void UpdateReactors(VESSEL& host, propulsion::Engines& e, double mainTankMass, double dt);
// Post-step, while the engines thrust.
void UpdateBurnMonitor(VESSEL& host, propulsion::Engines& e, stack::StackState& s, double mainTankMass, double dt);
// After a stack rebuild: the running burn's start mass follows the stack's
// step at the change's event, from the old list's mass then to the new
// stack's (its mass now and what was burned since), so that the velocity
// change made so far holds.
void RebaseBurnOnStackChange(VESSEL& host, propulsion::Engines& e, stack::StackState& s,
                             const stack::MassAcrossChange& before);
// The dV box and "BURN FOR DV": the commanded dV and planned time; always taken.
bool PlanBurn(VESSEL& host, propulsion::Engines& e, stack::StackState& s, const char* text);
// "BURN FOR DV" and "SHUTDOWN AT DV" with the text after their words; each
// returns what it was taken as, "refused: <why>" when it changed nothing.
std::string BurnForDv(VESSEL& host, propulsion::Engines& e, stack::StackState& s, const char* text);
std::string ShutdownAtDv(propulsion::Engines& e, const char* text);
// "Enter commanded dV" box: plans the burn from the text.
bool PlanBurnBox(void* id, char* text, void* vessel);
// Gimbal of engine 0..2 in degrees; refuses beyond 5 deg (engine straightened).
bool SetEngineGimbal(VESSEL& host, propulsion::Engines& e, int engine, double pitchDeg, double yawDeg);
// The same pair for all three engines, as the autopilot steers them.
void SetEngineGimbals(VESSEL& host, propulsion::Engines& e, double pitchDeg, double yawDeg);
bool CantEngines(VESSEL& host, propulsion::Engines& e, double amplitude, double phaseDeg);

// --- power and thermal (post-step) ---
void UpdateSolarInput(const VESSEL& host, const power::CelestialBodySet& bodies, power::PowerSystem& p);
void UpdatePower(const VESSEL& host, const Body& body, power::PowerSystem& p, double dt);
void UpdateThermal(VESSEL& host, const Body& body, const power::PowerSystem& p, power::Thermal& t, double dt);

}  // namespace pelmarin

#pragma GCC visibility pop
