// The vessel's commanding: the interpreter's effects, the timed command queue
// at the start of the pre-step, and the generic messages of other modules.
//
// Every command line, whatever its source, goes through RunCommand, which
// writes its one log line:
//   "<vessel>: command (<source>): <text as typed>: <what it was taken as>"
// The last part is the string CarryOutCommand returns for the command: a short
// account of the effect, "refused: <reason>" when the command was unsafe and
// changed nothing, and a line that matches no command is logged as
// "<vessel>: command (<source>): unknown command '<text>'". A new command adds
// its case to the switch in CarryOutCommand and returns its own text there;
// nothing else is needed for its log line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Pelmarin.h"
#include "stages.h"
#include "attitude/orbital_frame.h"
#include "attitude/rate_command.h"
#include "attitude/references.h"
#include "boundary.h"
#include "commands/interpreter.h"
#include "commands/timed_queue.h"
#include "log_text.h"
#include "propulsion/burn.h"

namespace {

const char* SourceName(Pelmarin::CommandSource s) {
    switch (s) {
        case Pelmarin::CommandSource::BOX: return "box";
        case Pelmarin::CommandSource::FILE: return "file";
        case Pelmarin::CommandSource::MESSAGE: return "message";
    }
    return "box";
}

const char* AxisName(int axis) { return axis == 0 ? "pitch" : axis == 1 ? "yaw" : "roll"; }

// Sets one gain of the named controller and restarts it.
std::string SetGain(Pelmarin& v, const commands::Command& c) {
    const std::string name = commands::kControllerNames[c.controller];
    const char* gain = "Kp";
    for (attitude::PidController& pid : v.autopilot.pidControllers) {
        if (pid.name != name) continue;
        switch (c.gain) {
            case commands::Gain::KP: pid.Kp = c.value; gain = "Kp"; break;
            case commands::Gain::KI: pid.Ki = c.value; gain = "Ki"; break;
            case commands::Gain::KD: pid.Kd = c.value; gain = "Kd"; break;
        }
        pid.Reset();
    }
    return name + " " + gain + " " + pelmarin::Num(c.value) + ", controller reset";
}

// "LOAD COMMANDS": the file's commands join the queue one level deeper than
// the command that loads them.
std::string LoadCommands(Pelmarin& v, const char* path, int nesting) {
    const std::string file = pelmarin::Printable(path != nullptr ? path : "");
    if (nesting + 1 > commands::kMaxLoadNesting) {
        return "refused: LOAD COMMANDS nested deeper than " + std::to_string(commands::kMaxLoadNesting) +
               " files, " + file + " not read";
    }
    std::vector<std::string> problems;
    commands::ReadResult r;
    const bool opened = commands::LoadCommandsFile(path != nullptr ? path : "", v.timedCommands, problems,
                                                   nesting + 1, &r);
    // The file's own lines; one that could not be read first gets the fixed
    // line, then its name and the reason on a line of their own.
    if (!opened) oapiWriteLog("failed to open commands file");
    for (const std::string& p : problems) oapiWriteLog(p.c_str());
    if (!opened) return "nothing queued: cannot open " + file;
    std::string out = std::to_string(r.added) + " commands queued from " + file;
    if (r.dropped > 0) {
        out += ", " + std::to_string(r.dropped) + " dropped: the queue is full at " +
               std::to_string(commands::kMaxQueuedCommands) + " commands";
    }
    return out;
}

// Rates and slew rates are bounded as angles are.
bool RateTaken(double rate) { return std::fabs(rate) <= attitude::kMaxRateNumber; }
const char* const kRateRefused = "refused: a rate larger than 1e6 deg/s in magnitude";
static_assert(attitude::kMaxRateNumber == 1e6, "the refusal names the limit");

std::string RateText(const char* axis, double rate, bool autopilotOn) {
    return std::string("commanded ") + axis + " rate " + pelmarin::Num(rate) + " deg/s" +
           (autopilotOn ? "" : " (autopilot off)");
}

// The interpreter numbers the orbital directions as the attitude reference does.
attitude::OrbitalDirection OrbitalDirectionOf(int word) {
    static_assert(static_cast<int>(attitude::OrbitalDirection::RADIAL_IN) == 6);
    return word >= 1 && word <= 6 ? static_cast<attitude::OrbitalDirection>(word) : attitude::OrbitalDirection::NONE;
}

}  // namespace

std::string Pelmarin::CarryOutCommand(const commands::Command& c, char* line, void* /*id*/, int nesting) {
    // Arguments point into line; the box parsers take them writable.
    char* arg = c.text ? line + (c.text - line) : nullptr;
    using commands::Action;
    using pelmarin::Num;
    switch (c.action) {
        case Action::NONE:
            return std::string();
        case Action::LOAD_COMMANDS:
            return LoadCommands(*this, arg, nesting);
        case Action::PITCH_RATE:
            if (!RateTaken(c.value)) return kRateRefused;
            autopilot.commandedRates.x = c.value;
            return RateText("pitch", c.value, autopilot.dapActive);
        case Action::YAW_RATE:
            if (!RateTaken(c.value)) return kRateRefused;
            autopilot.commandedRates.y = c.value;
            return RateText("yaw", c.value, autopilot.dapActive);
        case Action::ROLL_RATE:
            if (!RateTaken(c.value)) return kRateRefused;
            autopilot.commandedRates.z = c.value;
            return RateText("roll", c.value, autopilot.dapActive);
        case Action::BURN_FOR_DV:
            return pelmarin::BurnForDv(*this, engines, stackState, arg);
        case Action::SHUTDOWN_NOW:
            return RequestShutdown(pelmarin::ShutdownCause::SHUTDOWN_NOW);
        case Action::SHUTDOWN_AT_DV:
            return pelmarin::ShutdownAtDv(engines, arg);
        case Action::DISCHARGE_THRESHOLD:
            // Any finite figure: the battery gives no more than it holds. "inf"
            // and "nan" read as no number, yet are not one to take.
            if (!std::isfinite(std::strtod(arg != nullptr ? arg : "", nullptr))) {
                return "refused: the discharge threshold must be a finite number of W";
            }
            electrical.dischargeThreshold = c.value;
            return "discharge threshold " + Num(electrical.dischargeThreshold) + " W";
        case Action::RECOMPUTE_RCS_AUTO:
            rcs.rcsAutoRecompute = true;
            return "RCS strings recomputed on stack changes";
        case Action::RECOMPUTE_RCS_MANUAL:
            rcs.rcsAutoRecompute = false;
            return "RCS strings kept on stack changes";
        case Action::BEACONS_ON:
            pelmarin::SetBeaconsActive(body, true);
            return "beacons on";
        case Action::BEACONS_OFF:
            pelmarin::SetBeaconsActive(body, false);
            return "beacons off";
        case Action::RCS_ENABLE:
            pelmarin::SetRcsStringsEnabled(*this, stackState, rcs, autopilot, true);
            return "RCS strings enabled";
        case Action::RCS_INHIBIT:
            pelmarin::SetRcsStringsEnabled(*this, stackState, rcs, autopilot, false);
            return "RCS strings inhibited";
        case Action::RCS_LEVEL:
            pelmarin::SetRcsLevel(*this, stackState, rcs, autopilot, c.value);  // recomputes when automatic
            return "RCS level " + Num(rcs.rcsLevel) + (rcs.rcsAutoRecompute ? ", strings recomputed" : "");
        case Action::RCS_SET: {
            const int refusal = pelmarin::ParseRcsString(*this, stackState, rcs, autopilot, arg);
            return refusal == 0 ? std::string("RCS string set") : "refused: rs" + std::to_string(refusal);
        }
        case Action::SET_GAIN:
            return SetGain(*this, c);
        case Action::STEADY_RATE:
            if (!RateTaken(c.value)) return kRateRefused;
            autopilot.slew.steadyRate = c.value;
            return "steady rate " + Num(autopilot.slew.steadyRate) + " deg/s";
        case Action::SLOW_RATE:
            if (!RateTaken(c.value)) return kRateRefused;
            if (!(autopilot.slew.attDeadband[2] > attitude::SmallestRollDeadband(c.value))) {
                return "refused: at a slow rate of " + Num(c.value) + " deg/s the roll attitude deadband of " +
                       Num(autopilot.slew.attDeadband[2]) + " deg would never stop the roll; it must be above " +
                       Num(attitude::SmallestRollDeadband(c.value)) + " deg";
            }
            autopilot.slew.slowRate = c.value;
            return "slow rate " + Num(autopilot.slew.slowRate) + " deg/s";
        case Action::TRACK_QUAT:
            return pelmarin::TrackQuaternion(autopilot, arg);
        case Action::TRACK_EULER:
            return pelmarin::TrackEuler(autopilot, arg);
        case Action::TRACK_SUN_ON:
            attitude::SetSunTracking(autopilot, true);
            return "Sun tracking on";
        case Action::TRACK_SUN_OFF:
            attitude::SetSunTracking(autopilot, false);  // commanded rates to 0 too
            return "Sun tracking off, commanded rates 0";
        case Action::ATT_DEADBAND:
            // Roll is held on its rate, which a band this narrow never brings to 0.
            if (c.axis == 2 && !(c.value > attitude::SmallestRollDeadband(autopilot.slew.slowRate))) {
                return "refused: at the slow rate of " + Num(autopilot.slew.slowRate) +
                       " deg/s a roll attitude deadband must be above " +
                       Num(attitude::SmallestRollDeadband(autopilot.slew.slowRate)) + " deg";
            }
            autopilot.slew.attDeadband[c.axis] = c.value;
            return std::string(AxisName(c.axis)) + " attitude deadband " + Num(c.value) + " deg";
        case Action::RATE_DEADBAND:
            autopilot.rateDeadband[c.axis] = c.value;
            return std::string(AxisName(c.axis)) + " rate deadband " + Num(c.value) + " deg/s";
        case Action::TRACK_ORBITAL: {
            const attitude::OrbitalDirection d = OrbitalDirectionOf(c.direction);
            attitude::SetOrbitalHold(autopilot, d);
            // The pre-step flies no attitude in these modes: the hold waits for free flight.
            return std::string("holding ") + attitude::OrbitalDirectionName(d) +
                   (safety.launchMode ? " from the end of launch mode" : safety.checkoutMode ? " from the end of checkout mode" : "");
        }
        case Action::BURN_AT: {
            if (!c.finite) return "refused: a number of the command is not finite";
            if (targetBurn.stage != guidance::GuidanceStage::NONE) return "refused: another burn is set";
            // The burn's own event line says what was set or why not.
            const attitude::OrbitalDirection d = OrbitalDirectionOf(c.direction);
            const bool anotherSet = executorBurn.direction != attitude::OrbitalDirection::NONE;
            if (c.relative && stepMjd == 0.0) return "refused: the date is not known before the first step";
            const double mjd = c.relative ? stepMjd + c.value / 86400.0 : c.value;
            SetExecutorBurn(mjd, c.deltaV, d);
            if (!anotherSet && executorBurn.direction == d && d != attitude::OrbitalDirection::NONE) {
                return std::string("burn set, ") + attitude::OrbitalDirectionName(d) + " " + Num(executorBurn.deltaV) +
                       " m/s, half dV at MJD " + pelmarin::Fixed(mjd, 6);
            }
            if (deferredBurn.direction == d && d != attitude::OrbitalDirection::NONE) {
                return std::string("burn to be set at the first step, ") + attitude::OrbitalDirectionName(d) + " " +
                       Num(c.deltaV) + " m/s, half dV at MJD " + pelmarin::Fixed(c.value, 6);
            }
            return "refused: see the burn's event line";
        }
        case Action::BURN_TO:
        case Action::CIRCULARIZE:
            return SetTargetBurn(c);
        case Action::DAP_STACK_ON:
            pelmarin::SetStackDap(*this, autopilot, stackState, rcs, true);
            if (!autopilot.stackAuthority.valid) return "autopilot stack mode on, no model of the stack: the plain law flies";
            return "autopilot stack mode on: pitch " + Num(autopilot.stackAuthority.accel[0]) + ", yaw " +
                   Num(autopilot.stackAuthority.accel[1]) + ", roll " + Num(autopilot.stackAuthority.accel[2]) + " deg/s^2";
        case Action::DAP_STACK_OFF:
            pelmarin::SetStackDap(*this, autopilot, stackState, rcs, false);
            return "autopilot stack mode off";
    }
    return std::string();
}

void Pelmarin::RunCommand(char* text, CommandSource source, int nesting, void* id) {
    if (text == nullptr) return;
    const commands::Command c = commands::ParseCommand(text);
    // Kept before the command runs: a parser may write into the line.
    const std::string typed = pelmarin::Printable(text);
    const std::string head = std::string(GetName()) + ": command (" + SourceName(source) + "): ";
    if (c.action == commands::Action::NONE) {
        oapiWriteLog((head + "unknown command '" + typed + "'").c_str());
        return;
    }
    std::string result;
    try {
        result = CarryOutCommand(c, text, id, nesting);
    } catch (const std::exception& e) {
        // Already in the log where it was raised; this line ties it to the command.
        oapiWriteLog((head + typed + ": failed: " + pelmarin::Printable(e.what())).c_str());
        throw;
    }
    oapiWriteLog((head + typed + ": " + result).c_str());
}

bool Pelmarin::CommandBox(void* id, char* text, void* vessel) {
    if (vessel == nullptr || text == nullptr) return true;
    Pelmarin& v = *static_cast<Pelmarin*>(vessel);
    pelmarin::AtBoundary([&] { v.RunCommand(text, CommandSource::BOX, 0, id); });
    return true;
}

void Pelmarin::RunDueTimedCommand(double mjd) {
    // Looked at first: most frames have nothing due, and a command to take
    // out into is then never made.
    if (!commands::CommandDue(timedCommands, mjd)) return;
    commands::TimedCommand due;
    if (!commands::PopDueCommand(timedCommands, mjd, due)) return;
    // Taken out before it runs, so a "LOAD COMMANDS" it holds extends a
    // queue in order; run from a copy the parsers may write to.
    std::vector<char> text(due.text.begin(), due.text.end());
    text.push_back('\0');
    RunCommand(text.data(), CommandSource::FILE, due.nesting);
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
                // An error of the command is logged; the answer is still 1.
                pelmarin::AtBoundary([&] { RunCommand(text.data(), CommandSource::MESSAGE); });
            }
            return 1;
        }
        default: return -1;
    }
}
