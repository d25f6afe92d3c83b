/*
 * Writes the autopilot's state as scenario lines and reads it back one line at a time.
 * LoadAutopilotLine picks a branch by the line's key, parses into local values and copies them
 * into the autopilot once they pass their checks. The roll deadband's limit depends on the slow
 * rate, which may come on a later line, so SettleLoadedDeadbands has to run after the last one.
 * Saving and loading share kControllerKeys, whose order ties each name to its place in the
 * controller vector.
 */
#include "autopilot_scenario.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "references.h"

using shared::Exact;
using shared::Number;
using shared::Numbers;
using shared::WriteLine;

namespace attitude {

namespace {

// A NaN fails these comparisons too, so it is refused along with zero and negative values.
bool AllPositive(const double* v) { return v[0] > 0.0 && v[1] > 0.0 && v[2] > 0.0; }

// Names of the five controllers in a save, in the autopilot's controller order.
constexpr const char* kControllerKeys[5] = {"TVC_PITCH", "TVC_YAW", "RCS_PITCH", "RCS_YAW", "RCS_ROLL"};

// The three numbers of a tracked point, each finite and at most 1e6 in
// magnitude (a larger angle is a typo, and converting it loses the angle).
bool TargetNumbers(const char* text, double* out) {
    for (int i = 0; i < 3; ++i) {
        char* stop = nullptr;
        const double x = std::strtod(text, &stop);
        // Nothing was parsed, and text stays where it is, so the remaining numbers read as 0 too:
        // "30 45" gives 30, 45, 0, and "30 x 45" gives 30, 0, 0.
        if (stop == text) {
            out[i] = 0.0;  // missing numbers read as 0
            continue;
        }
        // Earlier elements of out may already be written at this point, so the caller must use
        // them only when the result is true.
        if (!std::isfinite(x) || std::fabs(x) > kMaxTargetNumber) return false;
        out[i] = x;
        text = stop;
    }
    return true;
}

// "<name> Kp Ki Kd previous-error integral first-update": false, nothing
// changed, unless the name is known and all six numbers are there and finite.
bool LoadController(const char* text, std::vector<PidController>& controllers) {
    while (*text == ' ') ++text;
    int index = -1;
    std::size_t n = 0;
    for (int i = 0; i < 5; ++i) {
        n = std::strlen(kControllerKeys[i]);
        // The name is matched without regard to case, and a blank or the end of the text must
        // follow it, so a longer word that merely begins with a known name is not taken.
        if (strncasecmp(text, kControllerKeys[i], n) == 0 && (text[n] == ' ' || text[n] == '\0')) {
            index = i;
            break;
        }
    }
    if (index < 0 || static_cast<std::size_t>(index) >= controllers.size()) return false;
    const char* p = text + n;
    // All six numbers are collected here before the controller is touched; a bad sixth one would
    // otherwise leave the first five applied.
    double v[6];
    for (double& x : v) {
        char* stop = nullptr;
        x = std::strtod(p, &stop);
        if (stop == p || !std::isfinite(x)) return false;
        p = stop;
    }
    PidController& c = controllers[static_cast<std::size_t>(index)];
    c.Kp = v[0];
    c.Ki = v[1];
    c.Kd = v[2];
    c.previousError = v[3];
    c.integral = v[4];
    c.firstUpdate = v[5] != 0.0;
    return true;
}

}  // namespace

void SettleLoadedDeadbands(Autopilot& a, const char* vessel) {
    const double least = SmallestRollDeadband(a.slew.slowRate);
    // A roll band exactly equal to the limit is replaced as well.
    if (a.slew.attDeadband[2] > least) return;
    char why[200];
    // Formatted before the bands are overwritten, so that the log shows the roll value that was
    // turned down.
    std::snprintf(why, sizeof why,
                  ": scenario: attitude deadbands kept (at the slow rate of %g deg/s the roll attitude deadband of "
                  "%g deg must be above %g deg)",
                  a.slew.slowRate, a.slew.attDeadband[2], least);
    const SlewSettings fresh;
    // Pitch and yaw go back to the defaults together with roll, even though the roll band alone
    // was tested.
    for (int i = 0; i < 3; ++i) a.slew.attDeadband[i] = fresh.attDeadband[i];
    oapiWriteLog((std::string(vessel != nullptr ? vessel : "") + why).c_str());
}

OrbitalDirection OrbitalHoldLine(const char* text) {
    std::size_t n = 0;
    const OrbitalDirection d = ParseOrbitalDirection(text, n);
    // After a recognised name only white space may follow, so "PROGRADE" with trailing blanks is a
    // hold and "PROGRADE 5" is not. The cast is needed because isspace is undefined for negative
    // char values.
    for (const char* p = text + (d == OrbitalDirection::NONE ? 0 : n); *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) return OrbitalDirection::NONE;
    }
    return d;
}

void SaveDapSwitch(const shared::SaveTo& out, const Autopilot& a) {
    if (a.dapActive) oapiWriteLine(out.scn, "  RATE_DAP");
}

void SaveDapSettings(const shared::SaveTo& out, const Autopilot& a) {
    const double* att = a.slew.attDeadband;
    const double* rate = a.rateDeadband;
    // Attitude bands first, then rate bands, each as pitch, yaw, roll; the loader splits the six
    // at the same place.
    const double deadbands[6] = {att[0], att[1], att[2], rate[0], rate[1], rate[2]};
    out.Numbers("DEADBANDS", deadbands, 6);
    if (out.Wants("DAP CHANNELS")) {
        // The layout is fixed: counted from the D of DAP, the signs fall at offsets 13, 15 and 17,
        // where the loader looks for them.
        char channels[32];
        std::snprintf(channels, sizeof channels, "  DAP CHANNELS %c %c %c", a.dapChannels[0] ? '+' : '-',
                      a.dapChannels[1] ? '+' : '-', a.dapChannels[2] ? '+' : '-');
        oapiWriteLine(out.scn, channels);
    }
    out.Number("STEADY RATE", a.slew.steadyRate);
    out.Number("SLOW RATE", a.slew.slowRate);
}

void SaveTracking(const shared::SaveTo& out, const Autopilot& a) {
    // One tracking line at most is written, with a point taking precedence over the Sun and the
    // Sun over an orbital hold.
    if (a.trackPoint) {
        const double target[3] = {a.trackTarget.x, a.trackTarget.y, a.trackTarget.z};
        out.Numbers("TRACK POINT", target, 3);
    } else if (a.trackSun) {
        oapiWriteLine(out.scn, "  TRACK SUN");
    } else if (a.orbitalHold != OrbitalDirection::NONE) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %s", OrbitalDirectionName(a.orbitalHold));
        oapiWriteLine(out.scn, line);
    }
}

void SaveStackModeAndMemory(const shared::SaveTo& out, const Autopilot& a) {
    FILEHANDLE scn = out.scn;
    if (a.dapStack) oapiWriteLine(scn, "  DAP STACK");
    // Rates a tracking mode commands are worked out again every step.
    const VECTOR3& r = a.commandedRates;
    if (!a.trackSun && !a.trackPoint && a.orbitalHold == OrbitalDirection::NONE &&
        (r.x != 0.0 || r.y != 0.0 || r.z != 0.0)) {
        const double rates[3] = {r.x, r.y, r.z};
        out.Numbers("COMMANDED_RATES", rates, 3);
    }
    if (!out.Wants("PID_CONTROLLER")) return;
    const std::vector<PidController> defaults = DefaultControllers();
    // Stopping at the defaults' size also keeps i within the five entries of kControllerKeys.
    for (std::size_t i = 0; i < a.pidControllers.size() && i < defaults.size(); ++i) {
        const PidController& c = a.pidControllers[i];
        const PidController& d = defaults[i];
        // One changed gain is enough to write the whole line; with all three at their defaults,
        // the controller's error, integral and first-update flag are not saved.
        if (c.Kp == d.Kp && c.Ki == d.Ki && c.Kd == d.Kd) continue;
        // With other gains the controller's memory acts too.
        WriteLine(scn, std::string("  PID_CONTROLLER ") + kControllerKeys[i] + " " + Exact(c.Kp) + " " +
                           Exact(c.Ki) + " " + Exact(c.Kd) + " " + Exact(c.previousError) + " " +
                           Exact(c.integral) + " " + (c.firstUpdate ? "1" : "0"));
    }
}

// A refused value still returns true, because the key was recognised; false means that no branch
// matched.
bool LoadAutopilotLine(const shared::ScenarioLine& line, Autopilot& a) {
    if (line.Is("RATE_DAP", 8)) {
        a.dapActive = true;
    } else if (line.Is("DEADBANDS", 9)) {
        double v[6];
        Numbers(line.After(9), v, 6);
        // The two halves are judged separately: with "1 1 0 0.1 0.1 0.1" the attitude bands stay
        // as they were and the rate bands become 0.1.
        if (AllPositive(v)) {
            for (int i = 0; i < 3; ++i) a.slew.attDeadband[i] = v[i];
        }
        if (AllPositive(v + 3)) {
            for (int i = 0; i < 3; ++i) a.rateDeadband[i] = v[3 + i];
        }
        if (!AllPositive(v) || !AllPositive(v + 3)) {
            // At least one half has failed here, so if the rate half passes, the attitude half is
            // the one refused, and the other way round.
            line.Refuse(AllPositive(v + 3) ? "attitude deadbands kept (a value not above 0)"
                        : AllPositive(v)   ? "rate deadbands kept (a value not above 0)"
                                           : "deadbands kept (a value not above 0)");
        }
    } else if (line.Is("STEADY RATE", 11)) {
        const double r = Number(line.After(11));
        // A value not above 0 sets 0.2 rather than keeping the current rate, and no refusal is
        // reported; the slow rate below does the same with 0.05.
        a.slew.steadyRate = r > 0.0 ? r : 0.2;
    } else if (line.Is("SLOW RATE", 9)) {
        const double r = Number(line.After(9));
        a.slew.slowRate = r > 0.0 ? r : 0.05;
    } else if (line.Is("TRACK SUN", 9)) {
        // Each tracking key replaces the one before it, as the commands do.
        a.trackSun = true;
        a.trackPoint = false;
        a.orbitalHold = OrbitalDirection::NONE;
    } else if (line.Is("TRACK POINT", 11)) {
        double v[3];
        if (!TargetNumbers(line.After(11), v)) {
            line.Refuse("a number that is not finite or larger than 1e6 in magnitude");
        } else {
            a.trackTarget = _V(v[0], v[1], v[2]);
            a.trackPoint = true;
            a.trackSun = false;
            a.orbitalHold = OrbitalDirection::NONE;
        }
    } else if (line.Is("DAP CHANNELS", 12)) {
        const char* text = line.Text();
        const std::size_t len = std::strlen(text);
        const std::size_t at[3] = {13, 15, 17};
        // The length test keeps a short line from being read past its end. Anything but '+' turns
        // a channel off, so "DAP CHANNELS +" leaves pitch on and yaw and roll off.
        for (int i = 0; i < 3; ++i) a.dapChannels[i] = at[i] < len && text[at[i]] == '+';
    } else if (line.Is("DAP STACK", 9)) {
        // Its authority is read at the first stack rebuild.
        a.dapStack = true;
    } else if (line.Is("TRACK ", 6) && OrbitalHoldLine(line.After(6)) != OrbitalDirection::NONE) {
        // The condition has already ruled out NONE, so the other modes are cleared only for a real
        // direction; a TRACK line with an unknown one falls through to false.
        a.orbitalHold = OrbitalHoldLine(line.After(6));
        a.trackSun = false;
        a.trackPoint = false;
    } else if (line.Is("COMMANDED_RATES", 15)) {
        double v[3];
        if (shared::StrictNumbers(line.After(15), 3, kMaxRateNumber, v)) {
            a.commandedRates = _V(v[0], v[1], v[2]);
        } else {
            line.Refuse("three finite rates of at most 1e6 deg/s in magnitude expected");
        }
    } else if (line.Is("PID_CONTROLLER", 14)) {
        if (!LoadController(line.After(14), a.pidControllers)) {
            line.Refuse("a controller name and six numbers expected");
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace attitude
