// The vessel's block of the scenario file: its own lines after the host's
// standard ones, read back by key; every other line goes to the host.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Pelmarin.h"
#include "boundary.h"
#include "scenario_keys.h"
#include "stack/rcs_format.h"

namespace {

// A number read the way the scenario is written: atof from the character after
// the key. Text that is no number, and "nan" or "inf", reads as 0.
double Number(const char* text) {
    const double x = std::atof(text);
    return std::isfinite(x) ? x : 0.0;
}

int Integer(const char* text) { return std::atoi(text); }

// Reads up to n floats into out (single precision, as the values are kept);
// missing or non-finite ones read as 0.
void Floats(const char* text, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = 0.0f;
    if (n == 3) {
        std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
    } else if (n == 6) {
        std::sscanf(text, "%f %f %f %f %f %f", &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(out[i])) out[i] = 0.0f;
    }
}

bool AllPositive(const float* v) { return v[0] > 0.0f && v[1] > 0.0f && v[2] > 0.0f; }

void WriteLine(FILEHANDLE scn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(FILEHANDLE scn, const char* fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    oapiWriteLine(scn, line);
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
            case ULLAGE_BURN: WriteLine(scn, "  ULLAGE_BURN %g", ullageTimer); break;
            case STARTUP: oapiWriteLine(scn, "  STARTUP"); break;
            case NOMINAL: oapiWriteLine(scn, "  NOMINAL"); break;
            case SHUTDOWN: oapiWriteLine(scn, "  SHUTDOWN"); break;
            case MELTDOWN: oapiWriteLine(scn, "  MELTDOWN"); break;
            case OFF: break;
        }
        WriteLine(scn, "  THRUST %g", reactorThrust);
        WriteLine(scn, "  XE135 %g", xenonLevel);
        WriteLine(scn, "  INITMASS %g", burnStartMass);
        WriteLine(scn, "  AUTORCS LEVEL %g", rcsLevel);
        WriteLine(scn, "  DEADBANDS %g %g %g %g %g %g", attDeadband[0], attDeadband[1], attDeadband[2],
                  rateDeadband[0], rateDeadband[1], rateDeadband[2]);
        WriteLine(scn, "  DAP CHANNELS %c %c %c", dapChannels[0] ? '+' : '-', dapChannels[1] ? '+' : '-',
                  dapChannels[2] ? '+' : '-');
        WriteLine(scn, "  STEADY RATE %g", steadyRate);
        WriteLine(scn, "  SLOW RATE %g", slowRate);
        WriteLine(scn, "  COMMANDED_DV %g", commandedDeltaV);
        WriteLine(scn, "  NTR_LIFETIME %g", engineLifetime);
        WriteLine(scn, "  MISSION TIME %g", missionTime);
        WriteLine(scn, "  BATTERY CHARGE %g", batteryCharge);
        WriteLine(scn, "  BATTERY ACTIVATION %g", dischargeThreshold);
        WriteLine(scn, "  BATTERY CYCLES %d", batteryCycles);
        for (int i = 0; i < 3; ++i) {
            WriteLine(scn, "  ANIMATION %d %d %g", i, static_cast<int>(deployState[i]), deployPosition[i]);
        }
        // In role order, so that a saved file does not depend on the table's
        // hashing; built whole, so that a long string is never cut.
        for (int role = 4; role <= 15; ++role) {
            auto it = rcsStringTable.find(role);
            std::string text;
            if (it == rcsStringTable.end() || !stack::FormatRcsString(role, it->second, text)) continue;
            oapiWriteLine(scn, ("  AUTORCS SET " + text).c_str());
        }
        if (trackPoint) {
            WriteLine(scn, "  TRACK POINT %g %g %g", trackTarget.x, trackTarget.y, trackTarget.z);
        } else if (trackSun) {
            oapiWriteLine(scn, "  TRACK SUN");
        }
    });
}

void Pelmarin::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    pelmarin::AtBoundary([&] {
        engineState = OFF;
        dapActive = false;
        rcsStringsEnabled = false;
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            if (line == nullptr) continue;
            using shared::MatchesKey;
            // The text right after a key of length n.
            auto after = [&](std::size_t n) { return std::strlen(line) >= n ? line + n : line + std::strlen(line); };
            if (MatchesKey(line, "LAUNCH_MODE", 11)) {
                launchMode = true;
                checkoutMode = false;
            } else if (MatchesKey(line, "CHECKOUT_MODE", 13)) {
                launchMode = false;
                checkoutMode = true;
            } else if (MatchesKey(line, "MELTDOWN", 8)) {
                engineState = MELTDOWN;
            } else if (MatchesKey(line, "ULLAGE_BURN", 11)) {
                engineState = ULLAGE_BURN;
                const double t = Number(after(11));
                ullageTimer = t < 0.0 ? 0.0 : (t >= 20.0 ? 20.0 : t);
            } else if (MatchesKey(line, "STARTUP", 7)) {
                engineState = STARTUP;
            } else if (MatchesKey(line, "SHUTDOWN", 8)) {
                engineState = SHUTDOWN;
            } else if (MatchesKey(line, "NOMINAL", 7)) {
                engineState = NOMINAL;
            } else if (MatchesKey(line, "RATE_DAP", 8)) {
                dapActive = true;
            } else if (MatchesKey(line, "AUTORCS ON", 10)) {
                rcsStringsEnabled = true;
            } else if (MatchesKey(line, "RECOMPUTE RCS AUTO", 18)) {
                rcsAutoRecompute = true;
            } else if (MatchesKey(line, "RECOMPUTE RCS MANUAL", 20)) {
                rcsAutoRecompute = false;
            } else if (MatchesKey(line, "MISSION TIME", 12)) {
                const double t = Number(after(12));
                missionTime = t > 0.0 ? t : 0.0;
            } else if (MatchesKey(line, "BATTERY CHARGE", 14)) {
                const double c = Number(after(14));
                batteryCharge = c <= 0.0 ? 0.0 : (c >= 3200.0 ? 3200.0 : c);
            } else if (MatchesKey(line, "BATTERY ACTIVATION", 18)) {
                const double a = Number(after(18));
                dischargeThreshold = a > 0.0 ? a : 0.0;
            } else if (MatchesKey(line, "BATTERY CYCLES", 14)) {
                const int n = Integer(after(14));
                batteryCycles = n >= 0 ? n : 0;
            } else if (MatchesKey(line, "AUTORCS LEVEL", 13)) {
                const double l = Number(after(13));
                rcsLevel = l > 0.0 ? l : 1000.0;
            } else if (MatchesKey(line, "AUTORCS SET", 11)) {
                LoadRcsString(after(12));
            } else if (MatchesKey(line, "THRUST", 6)) {
                reactorThrust = Number(after(6));
            } else if (MatchesKey(line, "XE135", 5)) {
                xenonLevel = Number(after(5));
            } else if (MatchesKey(line, "INITMASS", 8)) {
                const double m = Number(after(8));
                burnStartMass = m >= 0.0 ? m : 0.0;
            } else if (MatchesKey(line, "COMMANDED_DV", 12)) {
                const double dv = Number(after(12));
                commandedDeltaV = dv >= 0.0 ? dv : 0.0;
            } else if (MatchesKey(line, "NTR_LIFETIME", 12)) {
                const double t = Number(after(12));
                engineLifetime = t >= 0.0 ? t : 0.0;
            } else if (MatchesKey(line, "DEADBANDS", 9)) {
                float v[6];
                Floats(after(9), v, 6);
                if (AllPositive(v)) {
                    for (int i = 0; i < 3; ++i) attDeadband[i] = v[i];
                }
                if (AllPositive(v + 3)) {
                    for (int i = 0; i < 3; ++i) rateDeadband[i] = v[3 + i];
                }
            } else if (MatchesKey(line, "STEADY RATE", 11)) {
                const double r = Number(after(11));
                steadyRate = r > 0.0 ? r : 0.2;
            } else if (MatchesKey(line, "SLOW RATE", 9)) {
                const double r = Number(after(9));
                slowRate = r > 0.0 ? r : 0.05;
            } else if (MatchesKey(line, "TRACK SUN", 9)) {
                trackSun = true;
                trackPoint = false;
            } else if (MatchesKey(line, "TRACK POINT", 11)) {
                float v[3];
                Floats(after(11), v, 3);
                trackTarget = _V(v[0], v[1], v[2]);
                trackPoint = true;
                trackSun = false;
            } else if (MatchesKey(line, "DAP CHANNELS", 12)) {
                const std::size_t len = std::strlen(line);
                const std::size_t at[3] = {13, 15, 17};
                for (int i = 0; i < 3; ++i) dapChannels[i] = at[i] < len && line[at[i]] == '+';
            } else if (MatchesKey(line, "ANIMATION", 9)) {
                int index = -1, state = -1;
                float position = -1.0f;
                if (std::sscanf(after(9), "%d %d %f", &index, &state, &position) == 3 && index >= 0 &&
                    index <= 2 && state >= 0 && state <= 3 && position >= 0.0f && position <= 1.0f) {
                    deployState[index] = static_cast<DeployState>(state);
                    deployPosition[index] = position;
                }
            } else {
                ParseScenarioLineEx(line, status);
            }
        }
    });
}
