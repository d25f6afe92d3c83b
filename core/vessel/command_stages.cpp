// The vessel's commanding: the interpreter's effects, the timed command queue
// at the start of the pre-step, and the generic messages of other modules.
#include <cstring>
#include <string>
#include <vector>

#include "Pelmarin.h"
#include "commands/interpreter.h"
#include "commands/timed_queue.h"

namespace {

// Sets one gain of the named controller and restarts it.
void SetGain(Pelmarin& v, const commands::Command& c) {
    const std::string name = commands::kControllerNames[c.controller];
    for (attitude::PidController& pid : v.pidControllers) {
        if (pid.name != name) continue;
        switch (c.gain) {
            case commands::Gain::KP: pid.Kp = c.value; break;
            case commands::Gain::KI: pid.Ki = c.value; break;
            case commands::Gain::KD: pid.Kd = c.value; break;
        }
        pid.Reset();
    }
}

void LoadCommands(Pelmarin& v, const char* path) {
    std::vector<std::string> problems;
    if (!commands::LoadCommandsFile(path, v.timedCommands, problems)) oapiWriteLog("failed to open commands file");
    for (const std::string& p : problems) oapiWriteLog(p.c_str());
}

// The interpreter numbers the orbital directions as the attitude reference does.
attitude::OrbitalDirection OrbitalDirectionOf(int word) {
    static_assert(static_cast<int>(attitude::OrbitalDirection::RADIAL_IN) == 6);
    return word >= 1 && word <= 6 ? static_cast<attitude::OrbitalDirection>(word) : attitude::OrbitalDirection::NONE;
}

}  // namespace

bool Pelmarin::CommandBox(void* id, char* text, void* vessel) {
    if (vessel == nullptr || text == nullptr) return true;
    Pelmarin& v = *static_cast<Pelmarin*>(vessel);
    const commands::Command c = commands::ParseCommand(text);
    // Arguments point into text; the box parsers take them writable.
    char* arg = c.text ? text + (c.text - text) : nullptr;
    using commands::Action;
    switch (c.action) {
        case Action::NONE: break;
        case Action::LOAD_COMMANDS: LoadCommands(v, arg); break;
        case Action::PITCH_RATE: v.commandedRates.x = c.value; break;
        case Action::YAW_RATE: v.commandedRates.y = c.value; break;
        case Action::ROLL_RATE: v.commandedRates.z = c.value; break;
        case Action::BURN_FOR_DV: v.BurnForDv(arg); break;
        case Action::SHUTDOWN_NOW: v.RequestShutdown(); break;
        case Action::SHUTDOWN_AT_DV: v.ShutdownAtDv(arg); break;
        case Action::DISCHARGE_THRESHOLD: v.SetDischargeThreshold(c.value); break;
        case Action::RECOMPUTE_RCS_AUTO: v.SetRcsAutoRecompute(true); break;
        case Action::RECOMPUTE_RCS_MANUAL: v.SetRcsAutoRecompute(false); break;
        case Action::BEACONS_ON: v.SetBeaconsActive(true); break;
        case Action::BEACONS_OFF: v.SetBeaconsActive(false); break;
        case Action::RCS_ENABLE: v.SetRcsStringsEnabled(true); break;
        case Action::RCS_INHIBIT: v.SetRcsStringsEnabled(false); break;
        case Action::RCS_LEVEL: v.SetRcsLevel(c.value); break;  // recomputes when automatic
        case Action::RCS_SET: v.ParseRcsString(arg); break;
        case Action::SET_GAIN: SetGain(v, c); break;
        case Action::STEADY_RATE: v.steadyRate = c.value; break;
        case Action::SLOW_RATE: v.slowRate = c.value; break;
        case Action::TRACK_QUAT: TrackQuaternionBox(id, arg, vessel); break;
        case Action::TRACK_EULER: TrackEulerBox(id, arg, vessel); break;
        case Action::TRACK_SUN_ON: v.SetSunTracking(true); break;
        case Action::TRACK_SUN_OFF: v.SetSunTracking(false); break;  // commanded rates to 0 too
        case Action::ATT_DEADBAND: v.attDeadband[c.axis] = c.value; break;
        case Action::RATE_DEADBAND: v.rateDeadband[c.axis] = c.value; break;
        case Action::TRACK_ORBITAL: v.SetOrbitalHold(OrbitalDirectionOf(c.direction)); break;
        case Action::BURN_AT: v.SetExecutorBurn(c.value, c.deltaV, OrbitalDirectionOf(c.direction)); break;
        case Action::DAP_STACK_ON: v.SetStackDap(true); break;
        case Action::DAP_STACK_OFF: v.SetStackDap(false); break;
    }
    return true;
}

void Pelmarin::RunDueTimedCommand(double mjd) {
    commands::TimedCommand due;
    if (!commands::PopDueCommand(timedCommands, mjd, due)) return;
    // Taken out before it runs, so a "LOAD COMMANDS" it holds extends a
    // queue in order; run from a copy the parsers may write to.
    std::vector<char> text(due.text.begin(), due.text.end());
    text.push_back('\0');
    CommandBox(nullptr, text.data(), this);
}

int Pelmarin::AnswerGeneric(int msgid, int prm, void* context) {
    switch (msgid) {
        case 11597: return prm == 0 ? 2 : prm == 1 ? 5 : -1;
        case 11598: return prm == 0 ? 2 : prm == 1 ? 8 : -1;
        case 11599: return prm == 1 ? 6 : -1;
        case 11602: return 0;
        case 11603: return prm == 0 ? 3 : -1;
        case 11604: {
            if (context != nullptr) {
                // The sender's text is only read: the command runs from a copy.
                const char* sent = static_cast<const char*>(context);
                std::vector<char> text(sent, sent + std::strlen(sent) + 1);
                CommandBox(nullptr, text.data(), this);
            }
            return 1;
        }
        default: return -1;
    }
}
