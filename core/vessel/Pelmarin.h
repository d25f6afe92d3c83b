// The Pelmarin vessel: the whole state of one spacecraft and the host callbacks
// that run its frame cycle. The subsystems (core/<folder>/) are plain logic;
// this class wires them to the host. Its stage methods live in
// core/vessel/*.cpp, one file per subsystem's stages.
//
// Errors: a stage that meets an impossible condition logs it and raises a
// std::exception; each host callback of this class catches at its boundary, so
// the rest of that callback's work is skipped and nothing escapes to the host.
#pragma once

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "attitude/autopilot.h"
#include "attitude/orbital_frame.h"
#include "body.h"
#include "commands/interpreter.h"
#include "commands/timed_queue.h"
#include "enums.h"
#include "guidance/guidance.h"
#include "hostapi.h"
#include "launch_safety.h"
#include "power/celestial_bodies.h"
#include "power/electrical.h"
#include "power/thermal.h"
#include "propulsion/engines.h"
#include "executor_burn.h"
#include "stack/rcs_state.h"
#include "stack/stack_state.h"

// Exported from the module (whose other symbols are hidden) so that tests can
// drive the vessel's operations on a vessel the host created.
class __attribute__((visibility("default"))) Pelmarin : public VESSEL3 {
public:
    Pelmarin(OBJHANDLE hVessel, int flightmodel);
    ~Pelmarin() override;
    Pelmarin(const Pelmarin&) = delete;
    Pelmarin& operator=(const Pelmarin&) = delete;

    // --- host callbacks, in the order of the host's callback table ---
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    void clbkVisualCreated(VISHANDLE vis, int refcount) override;
    void clbkVisualDestroyed(VISHANDLE vis, int refcount) override;
    void clbkDockEvent(int dock, OBJHANDLE mate) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    int clbkGeneric(int msgid, int prm, void* context) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

    // --- pre-step stages, in frame order ---
    void RunDueTimedCommand(double mjd);       // 1: the earliest due timed command
    void UpdateDeployables(double dt);         // 2: deployable motion
    void UpdateLaunchMode(double dt);          // 3: ends the frame while launch mode is on
    void UpdateCheckoutMode();                 // 4: ends the frame while checkout mode is on
    void RecomputeStack();                     // 5: on a flagged stack change
    bool CheckDynamicPressure();               // 6: true when it destroyed the vessel
    void UpdateGlow();                         // 7
    void UpdateMassProperties();               // 8
    void UpdateBurnExecutor(double mjd);       // 9a: a burn set with "BURN AT"
    void StartBurnIfRequested();               // 9
    void UpdateUllage(double dt);              // 10
    void UpdateAttitudeReference();            // 11
    void UpdateAutopilot(double dt);           // 12
    void UpdateReactors(double dt);            // 13

    // What the next pre-step will need of the frame it starts, for a host
    // that asks before sizing it (module.cpp's frame-limits entry): the time
    // acceleration cap that pre-step would set, and the seconds until a moment
    // a stage acts at (a timed command, the executor's turn and ullage). Both
    // only lowered from what they hold.
    void FrameLimits(double& maxAcceleration, double& wakeIn) const;
    // The electrical figures after the last power step [W]: the array's
    // output, the units' draw from the bus, the battery's output (negative
    // while charging). False before the first power step.
    bool PowerFigures(double& arrayW, double& busW, double& batteryW) const;
    // The executor's part of it.
    void ExecutorFrameLimits(double mjd, double& maxAcceleration, double& wakeIn) const;

    // --- post-step stages, in frame order (free flight only) ---
    void UpdateSolarInput();                   // 2
    void UpdatePower(double dt);               // 3
    void UpdateThermal(double dt);             // 4
    void UpdateBurnMonitor(double dt);         // 5, while the engines thrust
    void DrawDownPropellant(double cur, double max);  // 5, while the engines thrust [kg]

    // --- other operations ---
    // Why a shutdown began, as its event line names it.
    enum class ShutdownCause { COMMANDED_DV, FUEL_LOW, CTRL_K, SHUTDOWN_NOW, STACK_CHANGE, MELTDOWN };
    static const char* ShutdownCauseText(ShutdownCause cause);
    // Ctrl-K or "SHUTDOWN NOW"; returns what it did, for the command's log line.
    std::string RequestShutdown(ShutdownCause cause = ShutdownCause::CTRL_K);
    // After a stack rebuild: the running burn's start mass follows the
    // stack's step from massBefore [kg], so that its velocity change holds.
    void RebaseBurnOnStackChange(double massBefore);
    // The orbit's beta angle [rad] and the time in shadow per orbit [s], for the HUD.
    double BetaAngle() const;
    double EclipseDurationEstimate() const;
    // The "DISCHARGE THRESHOLD" command [W, already at least 7]: above the
    // ceiling the ceiling is taken, with a log line.
    void SetDischargeThreshold(double watts);
    bool PlanBurn(const char* text);
    // "BURN FOR DV" and "SHUTDOWN AT DV" with the text after their words;
    // each returns what it was taken as, "refused: <why>" when it changed nothing.
    std::string BurnForDv(const char* text);
    std::string ShutdownAtDv(const char* text);
    void SelfDestruct(const char* reason);
    void BuildStack();
    double GetStackMass();                     // [kg] live masses of the stack
    bool StackHasGroundContact();
    void BuildDrawdownSequence();
    // Rebuilds the stack thruster and tank tables and the centre of mass from
    // the stack list, then solves one RCS string per role at level. A role
    // whose program has no solution keeps no string (logged once per role).
    void RecomputeRcs(double level);
    // Reads one RCS string in its text form and stores it; refusals are
    // logged as "rs1".."rs5" and leave the table as it was.
    // Returns 0 when taken, else the refusal number.
    int ParseRcsString(const char* text);
    // Applies the kept scenario strings to the stack just rebuilt.
    void ApplyPendingRcsStrings();
    // ParseRcsString's work; requireStrings false lets a saved string in
    // before any recomputation has made one.
    int ParseRcsText(const char* text, bool requireStrings);
    void ClearRcsStrings();
    // Fires every entry of one string at entry level x level for this step;
    // entries whose vessel or thruster no longer exists are skipped.
    void FireRcsString(const std::vector<stack::RcsEntry>& entries, double level);
    // Settings, as the commands change them.
    void SetRcsStringsEnabled(bool on);        // "AUTO RCS ENABLE" / "INHIBIT"
    void SetRcsAutoRecompute(bool on);         // "RECOMPUTE RCS AUTO" / "MANUAL"; recomputes nothing now
    // "AUTO RCS LEVEL": 0 means 1000; recomputes at once when recomputation is automatic.
    void SetRcsLevel(double level);
    // Roles 4..15, ascending, that have no string in the table (for the HUD);
    // rcsSolveStatus tells why when the last recomputation failed for them.
    std::vector<int> RcsRolesWithoutString() const;
    // True when the vessels joined to this one are no longer those the last
    // rebuild found: docking and undocking further out in the stack reach
    // only the two vessels involved, not this one. Walks the stack only when
    // the host's stack generation has moved since the last walk.
    bool StackMembershipChanged();

    // --- attitude references, autopilot switch and engine steering (called by
    // the command interpreter and the key handler) ---
    void SetSunTracking(bool on);              // also zeroes the commanded rates
    void ToggleSunTracking();
    void ClearPointTracking();
    // The designated point from Euler angles [deg], a quaternion, or a right
    // ascension and declination [deg]. A number that is not finite or beyond
    // 1e6 in magnitude, or a zero quaternion, is refused: target and flags
    // stay. Each returns what it was taken as, "refused: <why>" when refused.
    std::string TrackEuler(const char* text);
    std::string TrackQuaternion(const char* text);
    std::string TrackRaDec(const char* text);
    // Input-box callbacks (and the "TRACK EULER"/"TRACK QUAT" parsers): the
    // text of the box, this vessel as user data; always true, nothing without a vessel.
    static bool TrackEulerBox(void* id, char* text, void* vessel);
    static bool TrackQuaternionBox(void* id, char* text, void* vessel);
    static bool TrackRaDecBox(void* id, char* text, void* vessel);
    // "TRACK PROGRADE" and the other orbital-frame holds: clears Sun and
    // point tracking.
    void SetOrbitalHold(attitude::OrbitalDirection d);
    // "BURN AT": a burn of deltaV m/s along direction d, half of it delivered
    // at the given MJD. Refused (logged) when its ullage would have to begin
    // already, or while another burn is set or the engines run.
    void SetExecutorBurn(double mjd, double deltaV, attitude::OrbitalDirection d);
    void SetDeferredExecutorBurn();              // a "BURN AT" given before the first step
    // Drops a burn set with "BURN AT" that has not yet begun its ullage.
    void CancelExecutorBurn(const char* why);
    // Burns to an orbit ("BURN AT/IN ... TO APOAPSIS|PERIAPSIS <km>",
    // "CIRCULARIZE AT ..."): the command (returns its log text, "refused:
    // <why>" when it changed nothing), the pre-step stage (plan, turn,
    // ullage), the post-step stage (closed loop, cut-off, "burn done").
    std::string SetTargetBurn(const commands::Command& c);
    void UpdateTargetBurn(double mjd, double dt);
    void MonitorTargetBurn(double dt);
    void EndTargetBurn();
    void CancelTargetBurn(const std::string& why);
    bool TargetBurnHolds() const;
    // The burn attitude's frame and its turning rate [rad/s, global] for the
    // stack at (r, v) at t seconds from the guidance's epoch.
    MATRIX3 TargetBurnFrame(const VECTOR3& r, const VECTOR3& v, double t) const;
    VECTOR3 TargetBurnRate(const VECTOR3& r, const VECTOR3& v, double t) const;
    // "TO APOAPSIS 5349.4 km" and the like.
    std::string TargetText() const;
    // The orbit about the reference body: false without one.
    bool TargetBurnOrbit(VECTOR3& r, VECTOR3& v, double& mu, double& bodyRadius) const;
    // The turn [rad] from the attitude now to the burn's at t.
    double TargetTurnAngle(const VECTOR3& r, const VECTOR3& v, double t) const;
    // The burn's caps on the coming frame (see FrameLimits).
    void TargetFrameLimits(double mjd, double& maxAcceleration, double& wakeIn) const;
    // [kg] what the stack's main engines can still burn.
    double StackPropellant();
    // Its save line ("TARGET_BURN", only while one is set) and the reading of it.
    void SaveTargetBurn(FILEHANDLE scn) const;
    bool LoadTargetBurnLine(const shared::ScenarioLine& line);
    void EndExecutorBurn();
    // Off -> on (then the stack is rebuilt), on -> off (commanded rates zeroed).
    void SwitchAutopilot();
    // Gimbal of engine 0..2 in degrees; refuses beyond 5 deg (engine straightened).
    bool SetEngineGimbal(int engine, double pitchDeg, double yawDeg);
    bool CantEngines(double amplitude, double phaseDeg);
    // "DAP STACK ON"/"OFF": the autopilot's stack mode; switching restarts the
    // RCS controllers, and switching on reads the stack's authority at once.
    void SetStackDap(bool on);
    // Per-axis angular acceleration of the groups or strings the autopilot
    // fires, over the stack's inertia about its centre of mass, from the host
    // now; the mode's gain scales with it.
    void UpdateStackAuthority();
    // Once each burn is over, reads the authority again (the burn drained tanks).
    void FollowBurnForStackAuthority();
    // The RCS string FireRcsGroup fires in place of the core's group, or null.
    const std::vector<stack::RcsEntry>* RcsStringFiredFor(int group);
    // Fires one of the core's rotation or translation groups for this step, or
    // the stack's RCS string that replaces it; any other group type fires nothing.
    void FireRcsGroup(int group, double level);

    // --- commanding ---
    // Where a command line came from: the Alt-C box, a commands file, or
    // generic message 11604.
    enum class CommandSource { BOX, FILE, MESSAGE };
    // Runs one command line and writes its one log line (see command_stages.cpp
    // for its form). nesting: the commands files between the pilot and this
    // line (0 typed or sent). An error the command raises is logged against
    // the command and raised on.
    void RunCommand(char* text, CommandSource source, int nesting = 0, void* id = nullptr);
    // Carries out one parsed command of line; returns what it was taken as
    // (the end of its log line), "" for no command.
    std::string CarryOutCommand(const commands::Command& c, char* line, void* id, int nesting);
    // Smallest attitude deadband a command takes, exclusive [deg]: the width
    // the rate schedule subtracts.
    static constexpr double kMinAttDeadband = 0.0132;
    // The command interpreter in input-box form: runs one command line.
    static bool CommandBox(void* id, char* text, void* vessel);
    // "Enter commanded dV" box: plans the burn from the text.
    static bool PlanBurnBox(void* id, char* text, void* vessel);

    // Work of the key, generic-message and HUD callbacks (the callbacks above
    // keep the error boundary).
    int ConsumeKey(DWORD key, bool down, char* kstate);
    int AnswerGeneric(int msgid, int prm, void* context);
    bool DrawHudPage(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp);

    // Writes "<vessel>: event: <what>" to the log; called only at the moment
    // an event happens, never to look for one.
    void LogEvent(const std::string& what);
    // The burn's numbers in an event line: "dV <x> m/s".
    std::string DeltaVText() const;

    // Switches the active flag of all four beacons.
    void SetBeaconsActive(bool active);

    // The three deployable animations and their rotations, which the host
    // keeps pointers to for the vessel's life; and the main engines' particle
    // stream, made at set-up.
    UINT deployAnimations[3] = {0, 0, 0};
    std::array<MGROUP_ROTATE, 3> deployRotations;
    PARTICLESTREAMSPEC exhaustStream{};

    // --- the vessel's state, one member per subsystem (the numbers of the
    // vessel object's member list in the comments) ---
    pelmarin::Body body;                   // 10, 11, 27-29, 43, 58-60, 62: handles, deployables, beacons, glow
    shared::LaunchState safety;            // 21-25: launch and checkout modes
    propulsion::Engines engines;           // 1-3, 5-7, 12-15, 17, 26, 39: reactors, burn, TVC
    attitude::Autopilot autopilot;         // 4, 16, 30-38: the DAP, its controllers and tracking
    stack::StackState stackState;          // 8, 9, 61: the stack list and drawdown sequence
    stack::Rcs rcs;                        // 18-20, 41: the stack's RCS strings and the core's thrusters
    power::PowerSystem electrical;         // 44-50, 56: array, bus, battery, switched units
    power::Thermal thermal;                // 51-55 with the heat load: surface, tank, boil-off
    // 42, owned; raises "first body is not a star" when body 0 is not a star
    std::unique_ptr<power::CelestialBodySet> celestialBodies = std::make_unique<power::CelestialBodySet>();
    commands::CommandQueue timedCommands;  // 57 min-heap by time
    pelmarin::ExecutorBurn executorBurn;  // a burn set with "BURN AT"
    guidance::GuidanceState targetBurn;   // a burn to an orbit, from its command to engines off
    // A "BURN AT" given before the first step, when the date is not known
    // yet: set at that step.
    struct DeferredBurn {
        double mjd = 0.0;
        double deltaV = 0.0;
        attitude::OrbitalDirection direction = attitude::OrbitalDirection::NONE;  // NONE: none waits
    } deferredBurn;
    // [MJD] the date the host passed to the last step callback; 0 before the
    // first step. Between frames it is the date of the world.
    double stepMjd = 0.0;
    HudPage hudPage = ENGINE_CONTROL;      // 40
};
