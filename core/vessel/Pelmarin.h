// The Pelmarin vessel: the whole state of one spacecraft and the host callbacks
// that run its frame cycle. The subsystems (core/<folder>/) are plain logic;
// this class wires them to the host. Its stage methods live in
// core/vessel/*.cpp, one file per subsystem's stages.
//
// Errors: a stage that meets an impossible condition logs it and raises a
// std::exception; each host callback of this class catches at its boundary, so
// the rest of that callback's work is skipped and nothing escapes to the host.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "attitude/orbital_frame.h"
#include "attitude/pid.h"
#include "commands/interpreter.h"
#include "attitude/stack_dap.h"
#include "commands/timed_command.h"
#include "enums.h"
#include "guidance/guidance.h"
#include "hostapi.h"
#include "launch_safety.h"
#include "math/rotations.h"
#include "power/celestial_bodies.h"
#include "power/sunlight.h"
#include "propulsion/glow.h"
#include "stack/drawdown.h"
#include "stack/rcs_allocation.h"
#include "stack/rcs_types.h"
#include "stack/stack_model.h"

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
    // A scenario "AUTORCS SET" line: kept until the first RecomputeStack,
    // which applies it once the stack exists.
    void LoadRcsString(const char* text);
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
    // Drops a burn set with "BURN AT" that has not yet begun its ullage.
    void CancelExecutorBurn(const char* why);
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
    // The five rate controllers with their gains and limits at construction.
    static std::vector<attitude::PidController> DefaultControllers();

    // --- propulsion and safety (engine sequencing, reactors, launch modes) ---
    // Launch-mode configuration error written last: a lasting error is logged once.
    shared::ErrorLogOnce launchErrorLog;

    // --- end of propulsion and safety ---

    // Module-wide identifiers of the three deployable animations; every
    // constructor rewrites them with what the host returns.
    static UINT deployAnimations[3];

    // --- the vessel object, members in order with their initial values ---
    double reactorThrust = 0.0;                // 1  [N] each main engine, 0..111000
    double reactorPeriod = 0.0;                // 2  [s]
    EngineState engineState = OFF;             // 3
    bool dapActive = false;                    // 4
    double burnDeltaV = 0.0;                   // 5  [m/s] since burn start
    double burnStartMass = 0.0;                // 6  [kg] stack mass at burn start
    double xenonLevel = 0.0;                   // 7  0..1
    std::vector<stack::VesselInfo> stackList;  // 8  the core first
    std::vector<stack::DrawdownSource> drawdownSequence;  // 9
    THRUSTER_HANDLE engineThrusters[3] = {nullptr, nullptr, nullptr};  // 10 ALICE, BETTY, CLARA
    PROPELLANT_HANDLE mainTank = nullptr;      // 11
    PROPELLANT_HANDLE secondTank = nullptr;    // 11
    double commandedDeltaV = 0.0;              // 12 [m/s]
    double plannedBurnTime = 0.0;              // 13 [s]
    double tvcPitch[3] = {0.0, 0.0, 0.0};      // 14 [deg] per engine
    double tvcYaw[3] = {0.0, 0.0, 0.0};        // 14 [deg]
    // The gimbal angles each engine's thruster direction was last set from
    // (valid false: set otherwise since), and the direction of the last pair
    // worked out.
    struct GimbalApplied {
        bool valid = false;
        double pitch = 0.0, yaw = 0.0;  // [deg]
    } gimbalApplied[3];
    double gimbalDirectionPitch = std::numeric_limits<double>::quiet_NaN();  // [deg]
    double gimbalDirectionYaw = std::numeric_limits<double>::quiet_NaN();    // [deg]
    VECTOR3 gimbalDirection{0, 0, 1};
    bool tvcSelected[3] = {false, false, false};  // 15
    // 16: "TVC Pitch", "TVC Yaw" (output -5..5 deg), "RCS Pitch", "RCS Yaw", "RCS Roll" (-1..1)
    std::vector<attitude::PidController> pidControllers = DefaultControllers();
    bool fuelLowShutdown = false;              // 17
    bool rcsStringsEnabled = false;            // 18
    bool rcsAutoRecompute = true;              // 19
    double rcsLevel = 1000.0;                  // 20 [N m] rotation, [N] translation
    bool launchMode = false;                   // 21
    bool checkoutMode = false;                 // 22
    int pressureRiseCount = 0;                 // 23
    int gLimitCount = 0;                       // 24
    double lastStaticPressure = std::numeric_limits<double>::infinity();  // 25 [Pa]
    double engineLifetime = 5.0 * 3600.0;      // 26 [s] of full-thrust running
    double missionTime = 0.0;                  // 27 [s]
    DeployState deployState[3] = {DEPLOYED, DEPLOYED, DEPLOYED};  // 28
    double deployPosition[3] = {1.0, 1.0, 1.0};                   // 29 0..1
    VECTOR3 commandedRates{0, 0, 0};           // 30 [deg/s] pitch, yaw, roll
    double attDeadband[3] = {0.05, 0.05, 0.05};   // 31 [deg]
    double rateDeadband[3] = {1e-7, 1e-7, 1e-7};  // 32 [deg/s]
    double steadyRate = 0.2;                   // 33 [deg/s]
    double slowRate = 0.05;                    // 34 [deg/s]
    bool dapChannels[3] = {true, true, true};  // 35 pitch, yaw, roll
    bool trackSun = false;                     // 36
    bool trackPoint = false;                   // 37
    VECTOR3 trackTarget{0, 0, 0};              // 38 Euler triple [rad]
    pmath::EulerMatrixCache targetFrame;       // the matrix of the tracked point's or burn's triple
    double ullageTimer = 0.0;                  // 39 [s]
    HudPage hudPage = ENGINE_CONTROL;          // 40
    stack::RcsStringTable rcsStringTable;      // 41 with the tables it was solved from:
    std::vector<stack::StackThruster> stackThrusters;  // 41
    std::vector<stack::StackTank> stackTanks;          // 41
    VECTOR3 stackCentreOfMass{0, 0, 0};                // 41 [m] core frame
    // lp_solve's status of each role's last program, by role - 4
    // (stack::kRcsNotSolved before the first); text by stack::RcsStatusText.
    int rcsSolveStatus[12] = {stack::kRcsNotSolved, stack::kRcsNotSolved, stack::kRcsNotSolved,
                              stack::kRcsNotSolved, stack::kRcsNotSolved, stack::kRcsNotSolved,
                              stack::kRcsNotSolved, stack::kRcsNotSolved, stack::kRcsNotSolved,
                              stack::kRcsNotSolved, stack::kRcsNotSolved, stack::kRcsNotSolved};
    stack::RcsPrograms rcsPrograms;            // the roles' programs, kept between recomputations
    // Scenario "AUTORCS SET" texts waiting for the first RecomputeStack.
    std::vector<std::string> pendingRcsStrings;
    // 42, owned; raises "first body is not a star" when body 0 is not a star
    std::unique_ptr<power::CelestialBodySet> celestialBodies = std::make_unique<power::CelestialBodySet>();
    BEACONLIGHTSPEC beacons[4];                // 43 filled by clbkSetClassCaps
    double solarArrayPower = 0.0;              // 44 [W]
    power::SunlightBodies sunlightBodies;      // the star and reference body, as last seen
    double netPower = 0.0;                     // 45 [W]
    int batteryState = 0;                      // 46 0 idle, 1 discharging, 2 charging
    double batteryCharge = 3200.0;             // 47 [W h]
    double batteryCapacity = 3200.0;           // 48 [W h]
    double dischargeThreshold = 2600.0;        // 49 [W]
    int batteryCycles = 0;                     // 50
    double heatLoad = 0.0;                     // 51 [W]
    double surfaceTemperature = 273.15;        // 52 [K]
    double tankTemperature = 13.8;             // 53 [K]
    double cryocoolerPower = 2600.0;           // 54 [W]
    double boiloffRate = 0.0;                  // 55 [kg/day]
    std::unordered_map<int, bool> unitSwitches;        // 56 unit number -> on
    std::vector<commands::TimedCommand> timedCommands;  // 57 min-heap by time
    VISHANDLE visualHandle = nullptr;          // 58
    double cogFull = GetCOG_elev();            // 59 [m] as the host reports it at construction
    double cogEmpty = 2.0;                     // 60 [m]
    bool stackChanged = false;                 // 61
    float coldGlowColour[3] = {0.0f, 0.0f, 0.0f};  // 62 set by clbkPostCreation

    // --- orbital-frame holds and the burn executor ---
    attitude::OrbitalDirection orbitalHold = attitude::OrbitalDirection::NONE;  // NONE: no hold
    // A burn set with "BURN AT", from its command to engines off.
    struct ExecutorBurn {
        attitude::OrbitalDirection direction = attitude::OrbitalDirection::NONE;  // NONE: none set
        double mjd = 0.0;        // [MJD] moment of half the velocity change
        double deltaV = 0.0;     // [m/s]
        bool turning = false;    // the executor holds the burn attitude
        bool started = false;    // ullage begun: the target is frozen
        VECTOR3 target{0, 0, 0};  // Euler triple of the burn attitude, global frame [rad]
        double ullageMjd = 0.0;  // [MJD] start of the ullage, from the latest plan
        bool retarget = false;   // begun, but the target is to be worked out again (a save lost it)
    } executorBurn;
    // A burn to an orbit, from its command to engines off.
    guidance::GuidanceState targetBurn;

    // --- host handles and storage kept beside the table ---
    THRUSTER_HANDLE dummyThruster = nullptr;   // the main group's only, thrustless member
    THRUSTER_HANDLE rcsThrusters[18] = {};     // R1..R18
    DOCKHANDLE dockHandle = nullptr;
    std::vector<OBJHANDLE> stackMembers;       // joined vessels at the last rebuild, sorted
    std::vector<OBJHANDLE> joinedNow;          // this frame's joined vessels, kept for its capacity
    // oapiStackGeneration when stackMembers were last found to be the joined vessels; 0: never
    unsigned long long stackGeneration = 0;
    double stackMassAtChange = 0.0;            // [kg] live stack mass at the first dock event since the
                                               // last rebuild, taken while the old list resolves; 0: none
    propulsion::BlackbodyColourCache glowColour;  // a steady burn computes its colour once
    MATERIAL* glowMaterial = nullptr;          // the glow group's material in the visual; null: not found yet
    VECTOR3 beaconPos[4] = {};                 // storage the beacon descriptions point at
    VECTOR3 beaconCol[4] = {};
    // The cryocooler's switch after the last power step (-1 before the first),
    // so that its switching is logged once, when it happens.
    int cryocoolerWasOn = -1;

    // --- the autopilot's stack mode (saved as "DAP STACK" while on) ---
    bool dapStack = false;
    attitude::StackAuthority stackAuthority;   // read when the stack or its strings change
    bool stackAuthorityAfterBurn = false;      // a burn ran since it was read
};
