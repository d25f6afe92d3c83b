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
#include "attitude/references.h"
#include "boundary.h"
#include "commands/timed_queue.h"
#include "scenario_keys.h"
#include "power/electrical.h"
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

// "<MJD> FOR DV <m/s> <direction>" of a saved burn.
bool BurnAtLine(const char* text, propulsion::ExecutorBurn& b) {
    const char* p = text;
    b.mjd = Number(p, &p);
    while (*p == ' ') ++p;
    if (strncasecmp(p, "FOR DV ", 7) != 0) return false;
    b.deltaV = Number(p + 7, &p);
    while (*p == ' ') ++p;
    b.direction = OrbitalHoldLine(p);
    return b.direction != attitude::OrbitalDirection::NONE && b.deltaV > 0.0 && b.mjd > 0.0;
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
    if (!Integer(p, nesting, &p) || nesting < 1 || nesting > commands::kMaxLoadNesting) {
        return "a nesting of 1 to 8 expected";
    }
    if (*p == ' ') ++p;
    const std::size_t length = std::strlen(p);
    if (length == 0 || length > commands::kMaxCommandLength) return "a command of 1 to 1022 characters expected";
    if (queue.size() >= commands::kMaxQueuedCommands) return "the queue is full";
    commands::TimedCommand c;
    c.time = time;
    c.nesting = nesting;
    c.text.assign(p, length);
    commands::PushCommand(queue, std::move(c));
    return nullptr;
}

}  // namespace

void Pelmarin::clbkSaveState(FILEHANDLE scn) {
    pelmarin::AtBoundary([&] {
        VESSEL3::clbkSaveState(scn);
        if (safety.launchMode) oapiWriteLine(scn, "  LAUNCH_MODE");
        if (safety.checkoutMode) oapiWriteLine(scn, "  CHECKOUT_MODE");
        if (autopilot.dapActive) oapiWriteLine(scn, "  RATE_DAP");
        if (rcs.rcsStringsEnabled) oapiWriteLine(scn, "  AUTORCS ON");
        oapiWriteLine(scn, rcs.rcsAutoRecompute ? "  RECOMPUTE RCS AUTO" : "  RECOMPUTE RCS MANUAL");
        switch (engines.engineState) {
            case ULLAGE_BURN: WriteLine(scn, "  ULLAGE_BURN " + Exact(engines.ullageTimer)); break;
            case STARTUP: oapiWriteLine(scn, "  STARTUP"); break;
            case NOMINAL: oapiWriteLine(scn, "  NOMINAL"); break;
            case SHUTDOWN: oapiWriteLine(scn, "  SHUTDOWN"); break;
            case MELTDOWN: oapiWriteLine(scn, "  MELTDOWN"); break;
            case OFF: break;
        }
        WriteLine(scn, "  THRUST " + Exact(engines.reactorThrust));
        WriteLine(scn, "  XE135 " + Exact(engines.xenonLevel));
        WriteLine(scn, "  INITMASS " + Exact(engines.burnStartMass));
        WriteLine(scn, "  AUTORCS LEVEL " + Exact(rcs.rcsLevel));
        WriteLine(scn, "  DEADBANDS " + Exact(autopilot.slew.attDeadband[0]) + " " + Exact(autopilot.slew.attDeadband[1]) + " " +
                           Exact(autopilot.slew.attDeadband[2]) + " " + Exact(autopilot.rateDeadband[0]) + " " + Exact(autopilot.rateDeadband[1]) +
                           " " + Exact(autopilot.rateDeadband[2]));
        char channels[32];
        std::snprintf(channels, sizeof channels, "  DAP CHANNELS %c %c %c", autopilot.dapChannels[0] ? '+' : '-',
                      autopilot.dapChannels[1] ? '+' : '-', autopilot.dapChannels[2] ? '+' : '-');
        oapiWriteLine(scn, channels);
        WriteLine(scn, "  STEADY RATE " + Exact(autopilot.slew.steadyRate));
        WriteLine(scn, "  SLOW RATE " + Exact(autopilot.slew.slowRate));
        WriteLine(scn, "  COMMANDED_DV " + Exact(engines.commandedDeltaV));
        WriteLine(scn, "  NTR_LIFETIME " + Exact(engines.engineLifetime));
        WriteLine(scn, "  MISSION TIME " + Exact(body.missionTime));
        WriteLine(scn, "  BATTERY CHARGE " + Exact(electrical.batteryCharge));
        WriteLine(scn, "  BATTERY ACTIVATION " + Exact(electrical.dischargeThreshold));
        WriteLine(scn, "  BATTERY CYCLES " + std::to_string(electrical.batteryCycles));
        for (int i = 0; i < 3; ++i) {
            WriteLine(scn, "  ANIMATION " + std::to_string(i) + " " + std::to_string(static_cast<int>(body.deployState[i])) +
                               " " + Exact(body.deployPosition[i]));
        }
        // In role order, so that a saved file does not depend on the table's
        // hashing; built whole, so that a long string is never cut; levels
        // exact, so that a resumed flight fires what it fired before.
        for (int role = 4; role <= 15; ++role) {
            auto it = rcs.rcsStringTable.find(role);
            std::string text;
            if (it == rcs.rcsStringTable.end() || !stack::FormatRcsString(role, it->second, text, true)) continue;
            WriteLine(scn, "  AUTORCS SET " + text);
        }
        // Strings loaded but not yet applied (they wait for the first stack
        // rebuild): written back as they came, so a save made before that
        // step loses none; without trailing blanks, which a reader drops.
        for (std::string text : rcs.pendingRcsStrings) {
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
            WriteLine(scn, "  AUTORCS SET " + text);
        }
        if (autopilot.trackPoint) {
            WriteLine(scn, "  TRACK POINT " + Exact(autopilot.trackTarget.x) + " " + Exact(autopilot.trackTarget.y) + " " +
                               Exact(autopilot.trackTarget.z));
        } else if (autopilot.trackSun) {
            oapiWriteLine(scn, "  TRACK SUN");
        } else if (autopilot.orbitalHold != attitude::OrbitalDirection::NONE) {
            WriteLine(scn, std::string("  TRACK ") + attitude::OrbitalDirectionName(autopilot.orbitalHold));
        }
        // A burn set with "BURN AT", in the command's own words, then how far
        // it has gone: turning to its attitude, or begun with that attitude.
        const propulsion::ExecutorBurn& b = executorBurn;
        if (b.direction != attitude::OrbitalDirection::NONE) {
            WriteLine(scn, "  BURN AT " + Exact(b.mjd) + " FOR DV " + Exact(b.deltaV) + " " +
                               attitude::OrbitalDirectionName(b.direction));
            if (b.started) {
                WriteLine(scn, "  BURN STARTED " + Exact(b.target.x) + " " + Exact(b.target.y) + " " +
                                   Exact(b.target.z));
            } else if (b.turning) {
                oapiWriteLine(scn, "  BURN TURNING");
            }
        }
        if (autopilot.dapStack) oapiWriteLine(scn, "  DAP STACK");
        // What a resumed flight needs beyond the lines above, each written only
        // when it differs from a new vessel's, so an ordinary save stays as it was.
        // Rates a tracking mode commands are worked out again every step.
        if (!autopilot.trackSun && !autopilot.trackPoint && (autopilot.commandedRates.x != 0.0 || autopilot.commandedRates.y != 0.0 || autopilot.commandedRates.z != 0.0)) {
            WriteLine(scn, "  COMMANDED_RATES " + Exact(autopilot.commandedRates.x) + " " + Exact(autopilot.commandedRates.y) + " " +
                               Exact(autopilot.commandedRates.z));
        }
        const std::vector<attitude::PidController> defaults = attitude::DefaultControllers();
        for (std::size_t i = 0; i < autopilot.pidControllers.size() && i < defaults.size(); ++i) {
            const attitude::PidController& c = autopilot.pidControllers[i];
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
            WriteLine(scn, "  QUEUED COMMAND " + Exact(c.time) + " " + std::to_string(c.nesting) + " " + c.text);
        }
    });
}

void Pelmarin::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    pelmarin::AtBoundary([&] {
        engines.engineState = OFF;
        autopilot.dapActive = false;
        rcs.rcsStringsEnabled = false;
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
                safety.launchMode = true;
                safety.checkoutMode = false;
            } else if (MatchesScenarioKey(line, "CHECKOUT_MODE", 13)) {
                safety.launchMode = false;
                safety.checkoutMode = true;
            } else if (MatchesScenarioKey(line, "MELTDOWN", 8)) {
                engines.engineState = MELTDOWN;
            } else if (MatchesScenarioKey(line, "ULLAGE_BURN", 11)) {
                engines.engineState = ULLAGE_BURN;
                const double t = Number(after(11));
                engines.ullageTimer = t < 0.0 ? 0.0 : (t >= 20.0 ? 20.0 : t);
            } else if (MatchesScenarioKey(line, "STARTUP", 7)) {
                engines.engineState = STARTUP;
            } else if (MatchesScenarioKey(line, "SHUTDOWN", 8)) {
                engines.engineState = SHUTDOWN;
            } else if (MatchesScenarioKey(line, "NOMINAL", 7)) {
                engines.engineState = NOMINAL;
            } else if (MatchesScenarioKey(line, "RATE_DAP", 8)) {
                autopilot.dapActive = true;
            } else if (MatchesScenarioKey(line, "AUTORCS ON", 10)) {
                rcs.rcsStringsEnabled = true;
            } else if (MatchesScenarioKey(line, "RECOMPUTE RCS AUTO", 18)) {
                rcs.rcsAutoRecompute = true;
            } else if (MatchesScenarioKey(line, "RECOMPUTE RCS MANUAL", 20)) {
                rcs.rcsAutoRecompute = false;
            } else if (MatchesScenarioKey(line, "MISSION TIME", 12)) {
                const double t = Number(after(12));
                body.missionTime = t > 0.0 ? t : 0.0;
            } else if (MatchesScenarioKey(line, "BATTERY CHARGE", 14)) {
                const double c = Number(after(14));
                electrical.batteryCharge = c <= 0.0 ? 0.0 : (c >= 3200.0 ? 3200.0 : c);
            } else if (MatchesScenarioKey(line, "BATTERY ACTIVATION", 18)) {
                const double a = Number(after(18));
                electrical.dischargeThreshold = power::LimitedThreshold(a > 0.0 ? a : 0.0);
                if (electrical.dischargeThreshold != (a > 0.0 ? a : 0.0)) {
                    note("limited: the discharge threshold is at most " + Exact(power::kMaximumThreshold) + " W");
                }
            } else if (MatchesScenarioKey(line, "BATTERY CYCLES", 14)) {
                int n = 0;
                if (Integer(after(14), n)) {
                    electrical.batteryCycles = n >= 0 ? n : 0;
                } else {
                    refuse("number of cycles out of range");
                }
            } else if (MatchesScenarioKey(line, "AUTORCS LEVEL", 13)) {
                const double l = Number(after(13));
                rcs.rcsLevel = l > 0.0 ? l : 1000.0;
            } else if (MatchesScenarioKey(line, "AUTORCS SET", 11)) {
                LoadRcsString(after(12));
            } else if (MatchesScenarioKey(line, "THRUST", 6)) {
                engines.reactorThrust = Number(after(6));
            } else if (MatchesScenarioKey(line, "XE135", 5)) {
                engines.xenonLevel = Number(after(5));
            } else if (MatchesScenarioKey(line, "INITMASS", 8)) {
                const double m = Number(after(8));
                engines.burnStartMass = m >= 0.0 ? m : 0.0;
            } else if (MatchesScenarioKey(line, "COMMANDED_DV", 12)) {
                const double dv = Number(after(12));
                engines.commandedDeltaV = dv >= 0.0 ? dv : 0.0;
            } else if (MatchesScenarioKey(line, "NTR_LIFETIME", 12)) {
                const double t = Number(after(12));
                engines.engineLifetime = t >= 0.0 ? t : 0.0;
            } else if (MatchesScenarioKey(line, "DEADBANDS", 9)) {
                double v[6];
                Numbers(after(9), v, 6);
                if (AllPositive(v)) {
                    for (int i = 0; i < 3; ++i) autopilot.slew.attDeadband[i] = v[i];
                }
                if (AllPositive(v + 3)) {
                    for (int i = 0; i < 3; ++i) autopilot.rateDeadband[i] = v[3 + i];
                }
                if (!AllPositive(v) || !AllPositive(v + 3)) {
                    refuse(AllPositive(v + 3)   ? "attitude deadbands kept (a value not above 0)"
                           : AllPositive(v)     ? "rate deadbands kept (a value not above 0)"
                                                : "deadbands kept (a value not above 0)");
                }
            } else if (MatchesScenarioKey(line, "STEADY RATE", 11)) {
                const double r = Number(after(11));
                autopilot.slew.steadyRate = r > 0.0 ? r : 0.2;
            } else if (MatchesScenarioKey(line, "SLOW RATE", 9)) {
                const double r = Number(after(9));
                autopilot.slew.slowRate = r > 0.0 ? r : 0.05;
            } else if (MatchesScenarioKey(line, "TRACK SUN", 9)) {
                autopilot.trackSun = true;
                autopilot.trackPoint = false;
            } else if (MatchesScenarioKey(line, "TRACK POINT", 11)) {
                double v[3];
                if (!TargetNumbers(after(11), v)) {
                    refuse("a number that is not finite or larger than 1e6 in magnitude");
                } else {
                    autopilot.trackTarget = _V(v[0], v[1], v[2]);
                    autopilot.trackPoint = true;
                    autopilot.trackSun = false;
                }
            } else if (MatchesScenarioKey(line, "DAP CHANNELS", 12)) {
                const std::size_t len = std::strlen(line);
                const std::size_t at[3] = {13, 15, 17};
                for (int i = 0; i < 3; ++i) autopilot.dapChannels[i] = at[i] < len && line[at[i]] == '+';
            } else if (MatchesScenarioKey(line, "DAP STACK", 9)) {
                // Its authority is read at the first stack rebuild.
                autopilot.dapStack = true;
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
                    body.deployState[index] = static_cast<DeployState>(state);
                    body.deployPosition[index] = position;
                }
            } else if (MatchesScenarioKey(line, "TRACK ", 6) && OrbitalHoldLine(after(6)) != attitude::OrbitalDirection::NONE) {
                autopilot.orbitalHold = OrbitalHoldLine(after(6));
                autopilot.trackSun = false;
                autopilot.trackPoint = false;
            } else if (MatchesScenarioKey(line, "BURN AT ", 8)) {
                propulsion::ExecutorBurn b;
                if (BurnAtLine(after(8), b)) {
                    executorBurn = b;
                } else {
                    refuse("a burn \"<MJD> FOR DV <m/s> <direction>\" expected");
                }
            } else if (MatchesScenarioKey(line, "BURN TURNING", 12)) {
                executorBurn.turning = true;
            } else if (MatchesScenarioKey(line, "BURN STARTED", 12)) {
                double v[3];
                Numbers(after(12), v, 3);
                executorBurn.target = _V(v[0], v[1], v[2]);
                executorBurn.started = true;
                executorBurn.turning = true;
            } else if (MatchesScenarioKey(line, "COMMANDED_RATES", 15)) {
                double v[3];
                Numbers(after(15), v, 3);
                autopilot.commandedRates = _V(v[0], v[1], v[2]);
            } else if (MatchesScenarioKey(line, "PID_CONTROLLER", 14)) {
                if (!LoadController(after(14), autopilot.pidControllers)) refuse("a controller name and six numbers expected");
            } else if (MatchesScenarioKey(line, "QUEUED COMMAND", 14)) {
                if (const char* why = LoadQueuedCommand(after(14), timedCommands)) refuse(why);
            } else {
                ParseScenarioLineEx(line, status);
            }
        }
    });
}
