// The vessel's block of the scenario file: its own lines after the host's
// standard ones, read back by key; every other line goes to the host.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Pelmarin.h"
#include "guidance/guidance_save.h"
#include "attitude/references.h"
#include "boundary.h"
#include "commands/saved_command.h"
#include "commands/timed_queue.h"
#include "scenario_keys.h"
#include "power/electrical.h"
#include "propulsion/burn.h"
#include "stack/rcs_format.h"

namespace {

// A value in the fewest digits that read back as the same double, so that a
// mission resumed from a save flies on exactly as it would have.
std::string Exact(double x) {
    char text[32];
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, x);
        if (!std::isfinite(x) || std::strtod(text, nullptr) == x) break;
    }
    return text;
}

// A number read the way the scenario is written: from the character after
// the key, either form of notation. Text that is no number, and "nan" or
// "inf", reads as 0; end (if given) is where the number stopped.
double Number(const char* text, const char** end = nullptr) {
    char* stop = nullptr;
    const double x = std::strtod(text, &stop);
    if (end != nullptr) *end = stop;
    return std::isfinite(x) ? x : 0.0;
}

// Reads n numbers one after the other (missing ones read as 0).
void Numbers(const char* text, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = Number(text, &text);
}

bool AllPositive(const double* v) { return v[0] > 0.0 && v[1] > 0.0 && v[2] > 0.0; }

// An integer as the scenario writes it: 0 when the text holds none. False
// when it holds one outside the range of int, which would otherwise wrap.
bool Integer(const char* text, int& out, const char** end = nullptr) {
    char* stop = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &stop, 10);
    if (end != nullptr) *end = stop;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// The direction of an orbital-frame hold line, the whole rest of the line
// (trailing blanks aside); NONE for anything else.
attitude::OrbitalDirection OrbitalHoldLine(const char* text) {
    std::size_t n = 0;
    const attitude::OrbitalDirection d = attitude::ParseOrbitalDirection(text, n);
    for (const char* p = text + (d == attitude::OrbitalDirection::NONE ? 0 : n); *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) return attitude::OrbitalDirection::NONE;
    }
    return d;
}

// A number of a line that is read as strictly as the command that sets it:
// there, finite and at most limit in magnitude. p moves past it.
bool StrictNumber(const char*& p, double limit, double& out) {
    char* stop = nullptr;
    const double x = std::strtod(p, &stop);
    if (stop == p || !std::isfinite(x) || std::fabs(x) > limit) return false;
    // "nan" and "inf" are refused above; a hexadecimal number, which no save
    // writes, is refused here.
    for (const char* q = p; q < stop; ++q) {
        if (*q == 'x' || *q == 'X') return false;
    }
    out = x;
    p = stop;
    return true;
}

// Only blanks from p on.
bool OnlyBlanks(const char* p) {
    for (; *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// Exactly n strict numbers and nothing after them; out is untouched unless
// all are taken.
bool StrictNumbers(const char* text, int n, double limit, double* out) {
    double v[3];
    for (int i = 0; i < n; ++i) {
        if (!StrictNumber(text, limit, v[i])) return false;
    }
    if (!OnlyBlanks(text)) return false;
    for (int i = 0; i < n; ++i) out[i] = v[i];
    return true;
}

// "<MJD> FOR DV <m/s> <direction>" of a saved burn, with the limits of the
// command that sets it. Returns why it was not taken, or null.
const char* BurnAtLine(const char* text, Pelmarin::ExecutorBurn& b) {
    static_assert(propulsion::kMaxCommandedDeltaV == 500000.0, "the refusal names the limit");
    const char* p = text;
    if (!StrictNumber(p, INFINITY, b.mjd) || !(b.mjd > 0.0)) return "a finite date above 0 expected";
    while (*p == ' ') ++p;
    if (strncasecmp(p, "FOR DV ", 7) != 0) return "a burn \"<MJD> FOR DV <m/s> <direction>\" expected";
    p += 7;
    if (!StrictNumber(p, propulsion::kMaxCommandedDeltaV, b.deltaV) || !(b.deltaV > 0.0)) {
        return "a velocity change above 0 and at most 500000 m/s expected";
    }
    while (*p == ' ') ++p;
    b.direction = OrbitalHoldLine(p);
    if (b.direction == attitude::OrbitalDirection::NONE) return "a burn \"<MJD> FOR DV <m/s> <direction>\" expected";
    return nullptr;
}

void WriteLine(FILEHANDLE scn, const std::string& line) { oapiWriteLine(scn, line.c_str()); }

// Names of the five controllers in a save, in the vessel's controller order.
constexpr const char* kControllerKeys[5] = {"TVC_PITCH", "TVC_YAW", "RCS_PITCH", "RCS_YAW", "RCS_ROLL"};

// The three numbers of a tracked point, each finite and at most 1e6 in
// magnitude (a larger angle is a typo, and converting it loses the angle).
bool TargetNumbers(const char* text, double* out) {
    for (int i = 0; i < 3; ++i) {
        char* stop = nullptr;
        const double x = std::strtod(text, &stop);
        if (stop == text) {
            out[i] = 0.0;  // missing numbers read as 0
            continue;
        }
        if (!std::isfinite(x) || std::fabs(x) > attitude::kMaxTargetNumber) return false;
        out[i] = x;
        text = stop;
    }
    return true;
}

// "<name> Kp Ki Kd previous-error integral first-update": false, nothing
// changed, unless the name is known and all six numbers are there and finite.
bool LoadController(const char* text, std::vector<attitude::PidController>& controllers) {
    while (*text == ' ') ++text;
    int index = -1;
    std::size_t n = 0;
    for (int i = 0; i < 5; ++i) {
        n = std::strlen(kControllerKeys[i]);
        if (strncasecmp(text, kControllerKeys[i], n) == 0 && (text[n] == ' ' || text[n] == '\0')) {
            index = i;
            break;
        }
    }
    if (index < 0 || static_cast<std::size_t>(index) >= controllers.size()) return false;
    const char* p = text + n;
    double v[6];
    for (double& x : v) {
        char* stop = nullptr;
        x = std::strtod(p, &stop);
        if (stop == p || !std::isfinite(x)) return false;
        p = stop;
    }
    attitude::PidController& c = controllers[static_cast<std::size_t>(index)];
    c.Kp = v[0];
    c.Ki = v[1];
    c.Kd = v[2];
    c.previousError = v[3];
    c.integral = v[4];
    c.firstUpdate = v[5] != 0.0;
    return true;
}

static_assert(commands::kMaxLoadNesting == 8, "the refusal text below names the limit");

// "<mjd> <nesting> <text>" appended to the queue as it stands (a save lists
// the heap in its order). Returns why it was not taken, or null.
const char* LoadQueuedCommand(const char* text, commands::CommandQueue& queue) {
    char* stop = nullptr;
    const double time = std::strtod(text, &stop);
    if (stop == text || !std::isfinite(time)) return "a date, a nesting and a command expected";
    const char* p = stop;
    int nesting = 0;
    // A whole number: "1.5" is no nesting of 1 before a command ".5 ...".
    if (!Integer(p, nesting, &p) || nesting < 1 || nesting > commands::kMaxLoadNesting || (*p != ' ' && *p != '\0')) {
        return "a nesting of 1 to 8 expected";
    }
    if (*p == ' ') ++p;
    std::string command = commands::DecodeSavedCommand(p);
    if (command.empty() || command.size() > commands::kMaxCommandLength) {
        return "a command of 1 to 1022 characters expected";
    }
    if (queue.size() >= commands::kMaxQueuedCommands) return "the queue is full";
    commands::TimedCommand c;
    c.time = time;
    c.nesting = nesting;
    c.text = std::move(command);
    commands::PushCommand(queue, std::move(c));
    return nullptr;
}

}  // namespace

void Pelmarin::clbkSaveState(FILEHANDLE scn) {
    pelmarin::AtBoundary([&] {
        VESSEL3::clbkSaveState(scn);
        if (launchMode) oapiWriteLine(scn, "  LAUNCH_MODE");
        if (checkoutMode) oapiWriteLine(scn, "  CHECKOUT_MODE");
        if (dapActive) oapiWriteLine(scn, "  RATE_DAP");
        if (rcsStringsEnabled) oapiWriteLine(scn, "  AUTORCS ON");
        oapiWriteLine(scn, rcsAutoRecompute ? "  RECOMPUTE RCS AUTO" : "  RECOMPUTE RCS MANUAL");
        switch (engineState) {
            case ULLAGE_BURN: WriteLine(scn, "  ULLAGE_BURN " + Exact(ullageTimer)); break;
            case STARTUP: oapiWriteLine(scn, "  STARTUP"); break;
            case NOMINAL: oapiWriteLine(scn, "  NOMINAL"); break;
            case SHUTDOWN: oapiWriteLine(scn, "  SHUTDOWN"); break;
            case MELTDOWN: oapiWriteLine(scn, "  MELTDOWN"); break;
            case OFF: break;
        }
        WriteLine(scn, "  THRUST " + Exact(reactorThrust));
        WriteLine(scn, "  XE135 " + Exact(xenonLevel));
        WriteLine(scn, "  INITMASS " + Exact(burnStartMass));
        WriteLine(scn, "  AUTORCS LEVEL " + Exact(rcsLevel));
        WriteLine(scn, "  DEADBANDS " + Exact(attDeadband[0]) + " " + Exact(attDeadband[1]) + " " +
                           Exact(attDeadband[2]) + " " + Exact(rateDeadband[0]) + " " + Exact(rateDeadband[1]) +
                           " " + Exact(rateDeadband[2]));
        char channels[32];
        std::snprintf(channels, sizeof channels, "  DAP CHANNELS %c %c %c", dapChannels[0] ? '+' : '-',
                      dapChannels[1] ? '+' : '-', dapChannels[2] ? '+' : '-');
        oapiWriteLine(scn, channels);
        WriteLine(scn, "  STEADY RATE " + Exact(steadyRate));
        WriteLine(scn, "  SLOW RATE " + Exact(slowRate));
        WriteLine(scn, "  COMMANDED_DV " + Exact(commandedDeltaV));
        WriteLine(scn, "  NTR_LIFETIME " + Exact(engineLifetime));
        WriteLine(scn, "  MISSION TIME " + Exact(missionTime));
        WriteLine(scn, "  BATTERY CHARGE " + Exact(batteryCharge));
        WriteLine(scn, "  BATTERY ACTIVATION " + Exact(dischargeThreshold));
        WriteLine(scn, "  BATTERY CYCLES " + std::to_string(batteryCycles));
        for (int i = 0; i < 3; ++i) {
            WriteLine(scn, "  ANIMATION " + std::to_string(i) + " " + std::to_string(static_cast<int>(deployState[i])) +
                               " " + Exact(deployPosition[i]));
        }
        // In role order, so that a saved file does not depend on the table's
        // hashing; built whole, so that a long string is never cut; levels
        // exact, so that a resumed flight fires what it fired before.
        for (int role = 4; role <= 15; ++role) {
            auto it = rcsStringTable.find(role);
            std::string text;
            if (it == rcsStringTable.end() || !stack::FormatRcsString(role, it->second, text, true)) continue;
            WriteLine(scn, "  AUTORCS SET " + text);
        }
        // Strings loaded but not yet applied (they wait for the first stack
        // rebuild): written back as they came, so a save made before that
        // step loses none; without trailing blanks, which a reader drops.
        for (std::string text : pendingRcsStrings) {
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
            WriteLine(scn, "  AUTORCS SET " + text);
        }
        if (trackPoint) {
            WriteLine(scn, "  TRACK POINT " + Exact(trackTarget.x) + " " + Exact(trackTarget.y) + " " +
                               Exact(trackTarget.z));
        } else if (trackSun) {
            oapiWriteLine(scn, "  TRACK SUN");
        } else if (orbitalHold != attitude::OrbitalDirection::NONE) {
            WriteLine(scn, std::string("  TRACK ") + attitude::OrbitalDirectionName(orbitalHold));
        }
        // A burn set with "BURN AT", in the command's own words, then how far
        // it has gone: turning to its attitude, or begun with that attitude.
        const ExecutorBurn& b = executorBurn;
        if (b.direction != attitude::OrbitalDirection::NONE) {
            WriteLine(scn, "  BURN AT " + Exact(b.mjd) + " FOR DV " + Exact(b.deltaV) + " " +
                               attitude::OrbitalDirectionName(b.direction));
            if (b.started && b.retarget) {
                // Still to be worked out: read back as lost again, not as an attitude.
                oapiWriteLine(scn, "  BURN STARTED");
            } else if (b.started) {
                WriteLine(scn, "  BURN STARTED " + Exact(b.target.x) + " " + Exact(b.target.y) + " " +
                                   Exact(b.target.z));
            } else if (b.turning) {
                oapiWriteLine(scn, "  BURN TURNING");
            }
        }
        // A burn to an orbit, its plan and how far it has gone, exactly.
        if (targetBurn.stage != guidance::GuidanceStage::NONE) {
            WriteLine(scn, "  TARGET_BURN " + guidance::SaveText(targetBurn));
        }
        if (dapStack) oapiWriteLine(scn, "  DAP STACK");
        // What a resumed flight needs beyond the lines above, each written only
        // when it differs from a new vessel's, so an ordinary save stays as it was.
        // Rates a tracking mode commands are worked out again every step.
        if (!trackSun && !trackPoint && (commandedRates.x != 0.0 || commandedRates.y != 0.0 || commandedRates.z != 0.0)) {
            WriteLine(scn, "  COMMANDED_RATES " + Exact(commandedRates.x) + " " + Exact(commandedRates.y) + " " +
                               Exact(commandedRates.z));
        }
        const std::vector<attitude::PidController> defaults = DefaultControllers();
        for (std::size_t i = 0; i < pidControllers.size() && i < defaults.size(); ++i) {
            const attitude::PidController& c = pidControllers[i];
            const attitude::PidController& d = defaults[i];
            if (c.Kp == d.Kp && c.Ki == d.Ki && c.Kd == d.Kd) continue;
            // With other gains the controller's memory acts too.
            WriteLine(scn, std::string("  PID_CONTROLLER ") + kControllerKeys[i] + " " + Exact(c.Kp) + " " +
                               Exact(c.Ki) + " " + Exact(c.Kd) + " " + Exact(c.previousError) + " " +
                               Exact(c.integral) + " " + (c.firstUpdate ? "1" : "0"));
        }
        // In the heap's own order, which reading appends as it stands: equal
        // times then run in the order they would have.
        for (const commands::TimedCommand& c : timedCommands) {
            WriteLine(scn, "  QUEUED COMMAND " + Exact(c.time) + " " + std::to_string(c.nesting) + " " +
                               commands::EncodeSavedCommand(c.text));
        }
    });
}

void Pelmarin::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    pelmarin::AtBoundary([&] {
        engineState = OFF;
        dapActive = false;
        rcsStringsEnabled = false;
        char* line = nullptr;
        // One log line for a line whose value is not taken, naming the vessel
        // and the line (cut to a readable length).
        auto note = [&](const std::string& what) {
            std::string text(line, std::min<std::size_t>(std::strlen(line), 200));
            if (text.size() < std::strlen(line)) text += "...";
            oapiWriteLog((std::string(GetName()) + ": scenario line \"" + text + "\" " + what).c_str());
        };
        auto refuse = [&](const char* why) { note(std::string("ignored: ") + why); };
        while (oapiReadScenario_nextline(scn, line)) {
            if (line == nullptr) continue;
            using shared::MatchesScenarioKey;
            // The text right after a key of length n.
            auto after = [&](std::size_t n) { return std::strlen(line) >= n ? line + n : line + std::strlen(line); };
            if (MatchesScenarioKey(line, "LAUNCH_MODE", 11)) {
                launchMode = true;
                checkoutMode = false;
            } else if (MatchesScenarioKey(line, "CHECKOUT_MODE", 13)) {
                launchMode = false;
                checkoutMode = true;
            } else if (MatchesScenarioKey(line, "MELTDOWN", 8)) {
                engineState = MELTDOWN;
            } else if (MatchesScenarioKey(line, "ULLAGE_BURN", 11)) {
                engineState = ULLAGE_BURN;
                const double t = Number(after(11));
                ullageTimer = t < 0.0 ? 0.0 : (t >= 20.0 ? 20.0 : t);
            } else if (MatchesScenarioKey(line, "STARTUP", 7)) {
                engineState = STARTUP;
            } else if (MatchesScenarioKey(line, "SHUTDOWN", 8)) {
                engineState = SHUTDOWN;
            } else if (MatchesScenarioKey(line, "NOMINAL", 7)) {
                engineState = NOMINAL;
            } else if (MatchesScenarioKey(line, "RATE_DAP", 8)) {
                dapActive = true;
            } else if (MatchesScenarioKey(line, "AUTORCS ON", 10)) {
                rcsStringsEnabled = true;
            } else if (MatchesScenarioKey(line, "RECOMPUTE RCS AUTO", 18)) {
                rcsAutoRecompute = true;
            } else if (MatchesScenarioKey(line, "RECOMPUTE RCS MANUAL", 20)) {
                rcsAutoRecompute = false;
            } else if (MatchesScenarioKey(line, "MISSION TIME", 12)) {
                const double t = Number(after(12));
                missionTime = t > 0.0 ? t : 0.0;
            } else if (MatchesScenarioKey(line, "BATTERY CHARGE", 14)) {
                const double c = Number(after(14));
                batteryCharge = c <= 0.0 ? 0.0 : (c >= 3200.0 ? 3200.0 : c);
            } else if (MatchesScenarioKey(line, "BATTERY ACTIVATION", 18)) {
                const double a = Number(after(18));
                dischargeThreshold = power::LimitedThreshold(a > 0.0 ? a : 0.0);
                if (dischargeThreshold != (a > 0.0 ? a : 0.0)) {
                    note("limited: the discharge threshold is at most " + Exact(power::kMaximumThreshold) + " W");
                }
            } else if (MatchesScenarioKey(line, "BATTERY CYCLES", 14)) {
                int n = 0;
                if (Integer(after(14), n)) {
                    batteryCycles = n >= 0 ? n : 0;
                } else {
                    refuse("number of cycles out of range");
                }
            } else if (MatchesScenarioKey(line, "AUTORCS LEVEL", 13)) {
                const double l = Number(after(13));
                rcsLevel = l > 0.0 ? l : 1000.0;
            } else if (MatchesScenarioKey(line, "AUTORCS SET", 11)) {
                LoadRcsString(after(12));
            } else if (MatchesScenarioKey(line, "THRUST", 6)) {
                reactorThrust = Number(after(6));
            } else if (MatchesScenarioKey(line, "XE135", 5)) {
                xenonLevel = Number(after(5));
            } else if (MatchesScenarioKey(line, "INITMASS", 8)) {
                const double m = Number(after(8));
                burnStartMass = m >= 0.0 ? m : 0.0;
            } else if (MatchesScenarioKey(line, "COMMANDED_DV", 12)) {
                const double dv = Number(after(12));
                commandedDeltaV = dv >= 0.0 ? dv : 0.0;
            } else if (MatchesScenarioKey(line, "NTR_LIFETIME", 12)) {
                const double t = Number(after(12));
                engineLifetime = t >= 0.0 ? t : 0.0;
            } else if (MatchesScenarioKey(line, "DEADBANDS", 9)) {
                double v[6];
                Numbers(after(9), v, 6);
                if (AllPositive(v)) {
                    for (int i = 0; i < 3; ++i) attDeadband[i] = v[i];
                }
                if (AllPositive(v + 3)) {
                    for (int i = 0; i < 3; ++i) rateDeadband[i] = v[3 + i];
                }
                if (!AllPositive(v) || !AllPositive(v + 3)) {
                    refuse(AllPositive(v + 3)   ? "attitude deadbands kept (a value not above 0)"
                           : AllPositive(v)     ? "rate deadbands kept (a value not above 0)"
                                                : "deadbands kept (a value not above 0)");
                }
            } else if (MatchesScenarioKey(line, "STEADY RATE", 11)) {
                const double r = Number(after(11));
                steadyRate = r > 0.0 ? r : 0.2;
            } else if (MatchesScenarioKey(line, "SLOW RATE", 9)) {
                const double r = Number(after(9));
                slowRate = r > 0.0 ? r : 0.05;
            } else if (MatchesScenarioKey(line, "TRACK SUN", 9)) {
                trackSun = true;
                trackPoint = false;
            } else if (MatchesScenarioKey(line, "TRACK POINT", 11)) {
                double v[3];
                if (!TargetNumbers(after(11), v)) {
                    refuse("a number that is not finite or larger than 1e6 in magnitude");
                } else {
                    trackTarget = _V(v[0], v[1], v[2]);
                    trackPoint = true;
                    trackSun = false;
                }
            } else if (MatchesScenarioKey(line, "DAP CHANNELS", 12)) {
                const std::size_t len = std::strlen(line);
                const std::size_t at[3] = {13, 15, 17};
                for (int i = 0; i < 3; ++i) dapChannels[i] = at[i] < len && line[at[i]] == '+';
            } else if (MatchesScenarioKey(line, "DAP STACK", 9)) {
                // Its authority is read at the first stack rebuild.
                dapStack = true;
            } else if (MatchesScenarioKey(line, "ANIMATION", 9)) {
                // All three numbers must be there; an integer too large for
                // int is out of range, never wrapped into it.
                const char* p = after(9);
                const char* start = p;
                int index = 0, state = 0;
                bool inRange = Integer(p, index, &p);
                bool present = p != start;
                start = p;
                inRange = Integer(p, state, &p) && inRange;
                present = present && p != start;
                char* stop = nullptr;
                const double position = std::strtod(p, &stop);
                present = present && stop != p;
                if (!present) {
                    refuse("an index, a state and a position expected");
                } else if (!inRange || index < 0 || index > 2) {
                    refuse("deployable index out of range");
                } else if (state < 0 || state > 3) {
                    refuse("deployable state out of range");
                } else if (!(position >= 0.0 && position <= 1.0)) {
                    refuse("deployable position not within 0 to 1");
                } else {
                    deployState[index] = static_cast<DeployState>(state);
                    deployPosition[index] = position;
                }
            } else if (MatchesScenarioKey(line, "TRACK ", 6) && OrbitalHoldLine(after(6)) != attitude::OrbitalDirection::NONE) {
                orbitalHold = OrbitalHoldLine(after(6));
                trackSun = false;
                trackPoint = false;
            } else if (MatchesScenarioKey(line, "BURN AT ", 8)) {
                ExecutorBurn b;
                if (const char* why = BurnAtLine(after(8), b)) {
                    refuse(why);
                } else {
                    executorBurn = b;
                }
            } else if (MatchesScenarioKey(line, "TARGET_BURN ", 12)) {
                if (!guidance::LoadText(after(12), targetBurn)) refuse("a burn to an orbit as the save writes it expected");
            } else if (MatchesScenarioKey(line, "BURN TURNING", 12)) {
                executorBurn.turning = true;
            } else if (MatchesScenarioKey(line, "BURN STARTED", 12)) {
                // A burn flown toward a wrong attitude ends on a wrong orbit:
                // the line is refused, and the burn left to the executor.
                double v[3];
                const bool taken = StrictNumbers(after(12), 3, attitude::kMaxTargetNumber, v);
                if (taken) {
                    executorBurn.target = _V(v[0], v[1], v[2]);
                } else {
                    refuse("three finite angles of at most 1e6 in magnitude expected; the burn's attitude is "
                           "worked out again from the orbit");
                }
                executorBurn.started = true;
                executorBurn.turning = true;
                executorBurn.retarget = !taken;
            } else if (MatchesScenarioKey(line, "COMMANDED_RATES", 15)) {
                double v[3];
                if (StrictNumbers(after(15), 3, attitude::kMaxRateNumber, v)) {
                    commandedRates = _V(v[0], v[1], v[2]);
                } else {
                    refuse("three finite rates of at most 1e6 deg/s in magnitude expected");
                }
            } else if (MatchesScenarioKey(line, "PID_CONTROLLER", 14)) {
                if (!LoadController(after(14), pidControllers)) refuse("a controller name and six numbers expected");
            } else if (MatchesScenarioKey(line, "QUEUED COMMAND", 14)) {
                if (const char* why = LoadQueuedCommand(after(14), timedCommands)) refuse(why);
            } else {
                ParseScenarioLineEx(line, status);
            }
        }
    });
}
