// The Pelmarin vessel: one member per subsystem, and the host callbacks that
// run its frame as a list of stages. The subsystems' logic and state live in
// core/<folder>/; their stages, functions of that state and of the host's
// view of this vessel, in core/vessel/*_stages.cpp (declared in stages.h).
//
// Errors: a stage that meets an impossible condition logs it and raises a
// std::exception; each host callback of this class catches at its boundary, so
// the rest of that callback's work is skipped and nothing escapes to the host.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "attitude/autopilot.h"
#include "body.h"
#include "commands/interpreter.h"
#include "commands/timed_queue.h"
#include "enums.h"
#include "executor_burn.h"
#include "guidance/guidance.h"
#include "hostapi.h"
#include "launch_safety.h"
#include "power/celestial_bodies.h"
#include "power/electrical.h"
#include "power/thermal.h"
#include "scenario_text.h"
#include "propulsion/engines.h"
#include "stack/rcs_state.h"
#include "stack/stack_state.h"
#include "stages.h"

// Exported from the module (whose other symbols are hidden) so that tests can
// drive the vessel's operations on a vessel the host created.
class __attribute__((visibility("default"))) Pelmarin : public VESSEL3 {
public:
    Pelmarin(OBJHANDLE hVessel, int flightmodel);
    Pelmarin(const Pelmarin&) = delete;
    Pelmarin& operator=(const Pelmarin&) = delete;

    // --- host callbacks, in the order of the host's callback table ---
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    // The frame: the pre-step's and the post-step's stages, in order.
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    void clbkVisualCreated(VISHANDLE vis, int refcount) override;
    void clbkVisualDestroyed(VISHANDLE vis, int refcount) override;
    void clbkDockEvent(int dock, OBJHANDLE mate) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    int clbkGeneric(int msgid, int prm, void* context) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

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

    // --- operations that reach across subsystems ---
    // On a flagged stack change: the stack, its drawdown and RCS strings
    // rebuilt, the burn rebased, the stack mode's authority read again.
    void RecomputeStack();
    // Off -> on (then the stack is rebuilt), on -> off (commanded rates zeroed).
    void SwitchAutopilot();
    // Ctrl-K or "SHUTDOWN NOW"; returns what it did, for the command's log line.
    std::string RequestShutdown(pelmarin::ShutdownCause cause = pelmarin::ShutdownCause::CTRL_K);
    // "BURN AT": a burn of deltaV m/s along direction d, half of it delivered
    // at the given MJD. Refused (logged) when its ullage would have to begin
    // already, or while another burn is set or the engines run.
    void SetExecutorBurn(double mjd, double deltaV, attitude::OrbitalDirection d);
    void SetDeferredExecutorBurn();  // a "BURN AT" given before the first step
    // Drops a burn set with "BURN AT" that has not yet begun its ullage.
    void CancelExecutorBurn(const char* why);
    // Pre-step: a burn set with "BURN AT" turned to, begun and ended.
    void UpdateBurnExecutor(double mjd);
    // Burns to an orbit ("BURN AT/IN ... TO APOAPSIS|PERIAPSIS <km>",
    // "CIRCULARIZE AT ..."): the command (returns its log text, "refused:
    // <why>" when it changed nothing), the pre-step stage (plan, turn,
    // ullage), the attitude it holds (false when it holds none), the
    // post-step stage (closed loop, cut-off, "burn done").
    std::string SetTargetBurn(const commands::Command& c);
    void UpdateTargetBurn(double mjd, double dt);
    bool HoldTargetBurnAttitude();
    void MonitorTargetBurn(double dt);
    void CancelTargetBurn(const std::string& why);
    // Whether a target burn is under way, asked by the frame before the
    // target burn's stages: most frames have none, and skip their calls.
    bool TargetBurnUnderway() const { return targetBurn.stage != guidance::GuidanceStage::NONE; }
    // "TO APOAPSIS 5349.4 km" and the like.
    std::string TargetText() const;

    // Where a command line came from: the Alt-C box, a commands file, or
    // generic message 11604.
    enum class CommandSource { BOX, FILE, MESSAGE };
    // Runs one command line and writes its one log line (see command_stages.cpp
    // for its form). nesting: the commands files between the pilot and this
    // line (0 typed or sent). An error the command raises is logged against
    // the command and raised on.
    void RunCommand(char* text, CommandSource source, int nesting = 0, void* id = nullptr);
    // The command interpreter in input-box form: runs one command line.
    static bool CommandBox(void* id, char* text, void* vessel);

    // --- the vessel's state, one member per subsystem (the numbers of the
    // vessel object's member list in the comments) ---
    pelmarin::Body body;                    // 10, 11, 27-29, 43, 58-60, 62: handles, deployables, beacons, glow
    shared::LaunchState safety;             // 21-25: launch and checkout modes
    propulsion::Engines engines;            // 1-3, 5-7, 12-15, 17, 26, 39: reactors, burn, TVC
    attitude::Autopilot autopilot;          // 4, 16, 30-38: the DAP, its controllers and tracking
    stack::StackState stackState;           // 8, 9, 61: the stack list and drawdown sequence
    stack::Rcs rcs;                         // 18-20, 41: the stack's RCS strings and the core's thrusters
    power::PowerSystem electrical;          // 44-50, 56: array, bus, battery, switched units
    power::Thermal thermal;                 // 51-55 with the heat load: surface, tank, boil-off
    // 42, owned; raises "first body is not a star" when body 0 is not a star
    std::unique_ptr<power::CelestialBodySet> celestialBodies = std::make_unique<power::CelestialBodySet>();
    commands::CommandQueue timedCommands;   // 57 min-heap by time
    pelmarin::ExecutorBurn executorBurn;    // a burn set with "BURN AT"
    guidance::GuidanceState targetBurn;     // a burn to an orbit, from its command to engines off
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
    HudPage hudPage = ENGINE_CONTROL;       // 40
    // The deployables' rotations, which the host keeps pointers to for the vessel's life.
    std::array<MGROUP_ROTATE, 3> deployRotations;
    // Which lines a save writes (the host's optional filter, looked up once).
    const shared::SaveFilter saveFilter;

private:
    // The work of the key, generic-message and HUD callbacks, which keep
    // the error boundary, and of the executor.
    int ConsumeKey(DWORD key, bool down, char* kstate);
    int AnswerGeneric(int msgid, int prm, void* context);
    bool DrawHudPage(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp);
    void RunDueTimedCommand(double mjd);
    std::string CarryOutCommand(const commands::Command& c, char* line, void* id, int nesting);
    void EndExecutorBurn();
    void ExecutorFrameLimits(double mjd, double& maxAcceleration, double& wakeIn) const;
    // The burn to an orbit's end, caps on the coming frame, save line
    // ("TARGET_BURN", only while one is set) and the reading of it.
    void EndTargetBurn();
    void TargetFrameLimits(double mjd, double& maxAcceleration, double& wakeIn) const;
    void SaveTargetBurn(const shared::SaveTo& out) const;
    bool LoadTargetBurnLine(const shared::ScenarioLine& line);
};
