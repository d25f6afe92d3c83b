/*
 * Turns the vessel's state into the coloured text rows of the head-up display pages. Each page
 * function takes what it shows as arguments or shared constants and writes to fixed row numbers
 * through Put for finished text and Print for formatted text, both of which cut a row to its
 * buffer. A page writes just the rows that apply to the present state and does not blank the
 * others. Where two blocks could claim the same row, the order of the tests decides which one
 * shows.
 */
#include "hud_pages.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "deployables.h"
#include "hud_text.h"
#include "launch_safety.h"
#include "stack/rcs_format.h"

namespace crew {

namespace {

constexpr DWORD kGrey = shared::kHudGrey;
constexpr DWORD kYellow = shared::kHudYellow;
constexpr DWORD kRed = shared::kHudRed;
constexpr DWORD kGreen = shared::kHudGreen;

// Indexed by engine, with the same index as the gimbal angles and selection flags of the engine
// page.
constexpr const char* kEngineNames[3] = {"[ALICE]", "[BETTY]", "[CLARA]"};
constexpr double kXenonRestartLimit = 0.05;  // a burn may begin at or below it
constexpr double kUllageSeconds = 20.0;
constexpr double kSecondsPerYear = 365.25 * 86400.0;
// Rows 11 and 12 of the DAP page hold the string status and its help, so the strings start right
// below them.
constexpr int kFirstRcsStringRow = 13;
constexpr int kLongestDrawdownPart = 255;  // characters of one " name"

// The degree sign of the display's single-byte texts.
#define DEG "\xB0"

// A value shown with %d: truncated toward zero, but held within the range of
// int (a NaN shows 0), since a cast beyond that range is undefined. A typed or
// loaded value may be anything a double holds.
int Whole(double x) {
    // NaN is the one value unequal to itself. It has to go first, because it would fail both range
    // tests and reach the cast. Examples: -3.9 gives -3, and 1e12 gives INT_MAX.
    if (!(x == x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

// x in the format fmt (one conversion of a double), or "-" when x is no number.
std::string OrDash(const char* fmt, double x) {
    // Catches infinities as well as NaN, so a row shows a dash where printf would write "inf" or
    // "nan".
    if (!std::isfinite(x)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, fmt, x);
    return text;
}

// The rate channel's mark: "*" when the channel is enabled.
const char* ChannelMark(bool on) { return on ? "*" : "~"; }

}  // namespace

// Copies text as it stands, so a percent sign in it has no meaning here. A null text gives an
// empty row that still counts as shown; a row number out of range is ignored, and a long text is
// cut to leave room for the terminator.
void HudPageText::Put(int row, DWORD colour, const char* text) {
    if (row < 0 || row >= kHudRowCount) return;
    HudRow& r = rows_[row];
    const std::size_t n = text ? strnlen(text, kHudLineSize - 1) : 0;
    if (n) std::memcpy(r.text, text, n);
    r.text[n] = '\0';
    r.length = static_cast<int>(n);
    r.colour = colour;
    r.shown = true;
}

// The arguments must match the conversions of fmt, as with printf. Text that comes from data
// belongs in an argument or in Put, not in fmt.
void HudPageText::Print(int row, DWORD colour, const char* fmt, ...) {
    if (row < 0 || row >= kHudRowCount) return;
    HudRow& r = rows_[row];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(r.text, sizeof r.text, fmt, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, which can exceed the buffer, or
    // a negative value on an error. The stored length is therefore clamped to what the buffer
    // really holds, with 0 for an error.
    r.length = n < 0 ? 0 : n < static_cast<int>(kHudLineSize) ? n : static_cast<int>(kHudLineSize) - 1;
    r.text[r.length] = '\0';
    r.colour = colour;
    r.shown = true;
}

// Launch mode wins over checkout mode when both are set; with neither, the page the pilot chose
// stays.
HudPage ForcedPage(HudPage current, bool launchMode, bool checkoutMode) {
    if (launchMode) return LAUNCH;
    if (checkoutMode) return CHECKOUT;
    return current;
}

void LaunchPage(HudPageText& out) {
    out.Put(0, kGrey, "Reactors are safed. Vehicle is in LAUNCH MODE.");
    // The step counts and, in the next row, the orbit limits come from shared constants, but
    // 0.1kPa and 7g are plain text and must be edited by hand if those criteria change.
    out.Print(1, kGrey,
              "Self-destruct criteria: static dP/dt = + 0.1kPa/second for %d steps OR acc>7g for %d steps",
              shared::kPressurePersistence, shared::kAccelPersistence);
    out.Print(2, kGrey, "Safe parking orbit: PeA>=%d km ApA<=%d km", static_cast<int>(shared::kParkingPerigeeKm),
              static_cast<int>(shared::kParkingApogeeKm));
}

void CheckoutPage(HudPageText& out) { out.Put(0, kGrey, "Reactors are safed. Vehicle is in CHECKOUT MODE."); }

// The rows are not filled in numeric order: row 13, the programmed burn, is written after row 15.
// Rows 1, 7, 8, 9, 13, 16 and 17 stay unwritten when their condition does not hold.
void EngineControlPage(const EngineControlView& v, HudPageText& out) {
    const EngineState s = v.engineState;
    const bool running = EnginesThrusting(s);

    out.Put(0, kYellow, "ENGINE CONTROL [Ctrl-Y]-switch to DAP CONFIG [Ctrl-K]-shutdown [Alt-M]-required dV");
    if (s == ULLAGE_BURN) out.Put(1, kYellow, "Ullage burn");
    if (s == STARTUP) out.Put(1, kYellow, "Startup initiated");
    if (s == SHUTDOWN) {
        if (v.fuelLowShutdown) out.Put(1, kRed, "Shutdown initiated (FUEL LOW)");
        else out.Put(1, kYellow, "Shutdown initiated");
    }

    // Rows 3 to 5 have three forms: live figures while the engines thrust, a meltdown notice, and
    // the xenon level for every remaining state.
    if (running) {
        out.Put(2, kYellow, "Reactor  Thrust:  LH2 flow:   Period: TPA1 TPA2 Pitch   Yaw   TVC");
        for (int i = 0; i < 3; ++i) {
            // Thrust and period are the same figure in all three rows, and the tank's flow is
            // split evenly: 36 kg/s shows as 12.0 for each engine. Only the gimbal angles and the
            // selection flag differ by engine.
            out.Print(3 + i, kYellow, "%s %5d N   %3.1f kg/s   %3.0f s    ok   ok   %+1.1f   %+1.1f    %d",
                      kEngineNames[i], Whole(v.reactorThrust), v.mainTankFlow / 3.0, v.reactorPeriod,
                      v.tvcPitch[i], v.tvcYaw[i], v.tvcSelected[i] ? 1 : 0);
        }
    } else if (s == MELTDOWN) {
        for (int i = 0; i < 3; ++i) out.Print(3 + i, kRed, "%s MELTDOWN", kEngineNames[i]);
    } else {
        // Green means a burn may begin, the limit itself included. The percentage is truncated, so
        // a level of 0.127 shows as 12.
        const DWORD c = v.xenonLevel <= kXenonRestartLimit ? kGreen : kRed;
        const int xe = Whole(v.xenonLevel * 100.0);
        for (int i = 0; i < 3; ++i) out.Print(3 + i, c, "%s Xe-135 %d", kEngineNames[i], xe);
    }

    // Splits the seconds by taking whole hours off first, then whole minutes. With 7384.5 s left,
    // h is 2, min is floor(184.5 / 60) = 3, and the remaining 4.5 s shows as 4.
    const double L = v.engineLifetime;
    const double h = std::floor(L / 3600.0);
    const double min = std::floor((L - h * 3600.0) / 60.0);
    out.Print(6, kRed, "Remaining engine lifetime: %d h %d min %d s", Whole(h), Whole(min),
              Whole(L - h * 3600.0 - min * 60.0));

    if (running) {
        // Without thrust there is no final figure to give, so row 7 carries just the change so far
        // and the velocity row is left out.
        if (v.reactorThrust > 0.0) {
            if (s == SHUTDOWN)
                out.Print(7, kYellow, "dV since burn start: %10.2f final dV: %10.2f", v.burnDeltaV, v.finalDeltaV);
            else
                out.Print(7, kYellow, "dV since burn start: %10.2f final dV if shutdown now: %10.2f", v.burnDeltaV,
                          v.finalDeltaV);
            out.Print(8, kGreen, "VX: %10.2f VY: %10.2f VZ: %10.2f", v.globalVelocity.x, v.globalVelocity.y,
                      v.globalVelocity.z);
        } else {
            out.Print(7, kYellow, "dV since burn start: %10.2f", v.burnDeltaV);
        }
    }
    // A commanded change of 0 or below counts as none, and so does a NaN, which fails the
    // comparison.
    if (v.commandedDeltaV > 0.0) {
        out.Print(9, kYellow, "Commanded dV: %10.2f m/s Ullage burn: %.1f s Burn time: %.1f s", v.commandedDeltaV,
                  kUllageSeconds, v.plannedBurnTime);
    }

    char wings[5];
    shared::DeploymentText(v.deployState[0], v.deployState[1], wings);
    // The angle goes through OrDash, so a value that is not finite shows as a dash. Eclipse
    // minutes are truncated: 119 s shows as ~1 min.
    out.Print(10, kYellow, "Solar array: %s %.1fW Battery: %.1f Wh Beta: %s" DEG " Eclipse: ~%d min", wings,
              v.solarArrayPower, v.batteryCharge, OrDash("%g", v.betaAngleDeg).c_str(), Whole(v.eclipseSeconds / 60.0));
    out.Put(11, kYellow, "Shear at dock: [TBI] Vibration spectrum: [TBI]");
    out.Put(12, kYellow, "FWD gamma: [TBI] beta: [TBI] neutron flux: [TBI]");
    out.Print(14, kGreen, "Torque X: %+10.9f Y: %+10.9f Z: %+10.9f", v.torque.x, v.torque.y, v.torque.z);

    if (v.dapActive) {
        out.Print(15, kGreen,
                  "[Alt-L] - rate DAP ON [PDOT%s %+2.3f" DEG "/s YDOT%s %+2.3f" DEG "/s RDOT%s %+2.3f" DEG
                  "/s] [Ctrl-123]-toggle channels",
                  ChannelMark(v.dapChannels[0]), v.commandedRates.x, ChannelMark(v.dapChannels[1]),
                  v.commandedRates.y, ChannelMark(v.dapChannels[2]), v.commandedRates.z);
    } else {
        out.Put(15, kGreen, "[Alt-L] - ATT FREE; DAP is off ...");
    }

    // Row 13 describes one burn. A burn aimed at an apsis altitude, marked by targetWords, takes
    // precedence over one given as a velocity change along a direction.
    if (v.targetWords != nullptr) {
        // Planning is tested first because the predicted apsides and the ignition time are left
        // out of this form of the row.
        if (v.targetPlanning) {
            out.Print(13, kYellow, "BURN %s %.1f km: planning [Ctrl-K]-cancel", v.targetWords, v.targetKm);
        } else if (v.burnIgnited) {
            out.Print(13, kYellow, "BURN %s %.1f km: burning, predicted apo %.1f km peri %.1f km", v.targetWords,
                      v.targetKm, v.predictedApoapsisKm, v.predictedPeriapsisKm);
        } else {
            out.Print(13, kYellow, "BURN %s %.1f km: ignition in %.0f s, predicted apo %.1f km peri %.1f km%s",
                      v.targetWords, v.targetKm, v.burnIgnitionIn, v.predictedApoapsisKm, v.predictedPeriapsisKm,
                      v.burnHolds ? " {TURNING} [Ctrl-K]-cancel" : " [Ctrl-K]-cancel");
        }
    } else if (v.burnDirection != nullptr) {
        if (v.burnIgnited) {
            out.Print(13, kYellow, "BURN AT MJD %.6f FOR DV %.1f %s: burning, dV to go %.1f m/s", v.burnMjd,
                      v.burnCommandedDeltaV, v.burnDirection, v.burnDeltaVToGo);
        } else if (!std::isfinite(v.burnIgnitionIn)) {
            // The countdown is not a finite number here, so the row says pending and does not
            // print it. This test must precede the countdown form below.
            out.Print(13, kYellow, "BURN AT MJD %.6f FOR DV %.1f %s: ignition pending, dV to go %.1f m/s%s",
                      v.burnMjd, v.burnCommandedDeltaV, v.burnDirection, v.burnDeltaVToGo,
                      v.burnHolds ? " {TURNING} [Ctrl-K]-cancel" : " [Ctrl-K]-cancel");
        } else {
            // The mark at the end depends on two flags: no mark when the burn does not hold the
            // attitude, {HOLDING} once it is held and settled, and {TURNING} while it is held but
            // not yet settled.
            out.Print(13, kYellow, "BURN AT MJD %.6f FOR DV %.1f %s: ignition in %.0f s, dV to go %.1f m/s%s",
                      v.burnMjd, v.burnCommandedDeltaV, v.burnDirection, v.burnIgnitionIn, v.burnDeltaVToGo,
                      !v.burnHolds     ? " [Ctrl-K]-cancel"
                      : v.burnSettled ? " {HOLDING} [Ctrl-K]-cancel"
                                      : " {TURNING} [Ctrl-K]-cancel");
        }
    }

    // At rest the orbit has no plane and the errors are no numbers: a dash.
    const struct {
        // Strings that own their text, so the c_str() pointers passed to Print below stay valid
        // until the function ends.
        std::string pitch, yaw;
    } e{OrDash("%+3.2f", v.pitchErrorDeg), OrDash("%+3.2f", v.yawErrorDeg)};
    // Row 16 shows one attitude mode, tested in order of precedence: the burn's hold, then an
    // orbital hold as long as neither Sun nor point tracking is on, then the Sun, then the point.
    // Without a star the row is not written.
    if (v.starExists && v.burnHolds) {
        out.Print(16, kYellow, "Burn attitude errors P:%s Y:%s {BURN %s}", e.pitch.c_str(), e.yaw.c_str(),
                  v.burnDirection);
    } else if (v.starExists && v.orbitalHold != nullptr && !v.trackSun && !v.trackPoint) {
        out.Print(16, kYellow, "Orbital hold errors P:%s Y:%s [Alt-S]-Sun track {TRACKING %s} [Alt-P]-no hold",
                  e.pitch.c_str(), e.yaw.c_str(), v.orbitalHold);
    } else if (v.starExists) {
        if (v.trackSun)
            out.Print(16, kYellow,
                      "Sunward attitude errors P:%s Y:%s [Alt-S]-no Sun track {TRACKING SUN} [Alt-P]-track "
                      "point",
                      e.pitch.c_str(), e.yaw.c_str());
        else if (v.trackPoint)
            out.Print(16, kYellow,
                      "Designated point errors P:%s Y:%s [Alt-S]-Sun track {POINT TRACKING} [Alt-P]-no "
                      "track point",
                      e.pitch.c_str(), e.yaw.c_str());
        else
            out.Print(16, kYellow, "Sunward attitude errors P:%s Y:%s [Alt-S]-Sun track [Alt-P]-track point",
                      e.pitch.c_str(), e.yaw.c_str());
    }

    // Both tests are needed, since the row reads the time and text through the pointer. A long
    // command is cut at the end of the row by Print.
    if (v.nextCommand != nullptr && v.commandCount > 0) {
        // The command's text is an argument, never the format.
        out.Print(17, kGrey, "Commands: %d Next command at %f: %s", static_cast<int>(v.commandCount),
                  v.nextCommand->time, v.nextCommand->text.c_str());
    }
}

void DapConfigPage(const DapConfigView& v, HudPageText& out) {
    out.Put(0, kYellow, "DAP CONFIG [Ctrl-Y]-switch to POWER CONTROL [Alt-C]-command entry");
    out.Put(1, kYellow, "Sample command to change gain: TVC Pitch Prop 100.0");
    out.Print(2, kGreen, "STEADY RATE: %2.3f" DEG "/s SLOW RATE: %2.3f" DEG "/s", v.steadyRate, v.slowRate);
    out.Put(3, kYellow, "Controller Prop  Int  Deriv MinOut MaxOut");
    // The bound of 5 keeps the controllers in rows 4 to 8, because row 9 holds the deadbands; a
    // sixth would be overwritten there.
    for (int i = 0; i < v.controllerCount && i < 5; ++i) {
        const ControllerRow& c = v.controllers[i];
        out.Print(4 + i, kYellow, "%-9s %-+4.1f %-+2.2f %-+2.2f %-+2.3f %-+2.3f", c.name, c.Kp, c.Ki, c.Kd, c.minOut,
                  c.maxOut);
    }
    out.Print(9, kGreen, " ATT DB PITCH:%.2f   YAW:%.2f   ROLL:%.2f", v.attDeadband[0], v.attDeadband[1],
              v.attDeadband[2]);
    out.Print(10, kGreen, "RATE DB PITCH:%.4f YAW:%.4f ROLL:%.4f", v.rateDeadband[0], v.rateDeadband[1],
              v.rateDeadband[2]);

    // Leaves the page after the deadbands. With no table, or an empty one, the string rows and the
    // list of roles without a string are both skipped.
    if (v.rcsStrings == nullptr || v.rcsStrings->empty()) return;
    const char* use = v.rcsStringsEnabled ? "RCS strings enabled" : "RCS strings disabled";
    const char* recompute = v.rcsAutoRecompute ? "AUTO" : "MANUAL";
    const char* toggle = v.rcsStringsEnabled ? "To disable Alt-C AUTO RCS INHIBIT" : "To enable Alt-C AUTO RCS ENABLE";
    out.Print(11, kYellow, "%s RECOMPUTE RCS %s [level: %.1f] %s", use, recompute, v.rcsLevel, toggle);
    out.Put(12, kYellow, "To set Alt-C AUTO RCS SET [string]; to change level Alt-C AUTO RCS LEVEL [number]");

    // Role order, so the page reads the same whatever the table's hashing.
    int row = kFirstRcsStringRow;
    char text[kHudLineSize];
    // The row advances only when a role has a string, so there are no gaps: strings for roles 4
    // and 7 alone land in rows 13 and 14. Strings beyond the last display row are not shown.
    for (int role = 4; role <= 15 && row < kHudRowCount; ++role) {
        auto it = v.rcsStrings->find(role);
        if (it == v.rcsStrings->end()) continue;
        // A stored string without entries is written as its role's code alone.
        if (!stack::FormatRcsString(role, it->second, text, sizeof text))
            std::snprintf(text, sizeof text, "%s", stack::RcsRoleCode(role));
        // Put, not Print, because the string is data and must not be read as a format.
        out.Put(row++, kYellow, text);
    }

    // The roles left without a string, after the strings, so that the pilot
    // knows which commands the stack's thrusters will not carry out.
    bool missing = false;
    for (bool m : v.rcsRoleMissing) missing = missing || m;
    // The warning needs a row of its own, so it is dropped when the strings have filled the
    // display.
    if (!missing || row >= kHudRowCount) return;
    std::size_t used = static_cast<std::size_t>(std::snprintf(text, sizeof text, "No RCS string for:"));
    for (int i = 0; i < 12; ++i) {
        if (!v.rcsRoleMissing[i]) continue;
        // The role arrays count from 0 while the role numbers start at 4, so index 0 is role 4 and
        // index 11 is role 15.
        const char* code = stack::RcsRoleCode(i + 4);
        const int n = v.rcsRoleStatus[i]
                          ? std::snprintf(text + used, sizeof text - used, " %s (%s)", code, v.rcsRoleStatus[i])
                          : std::snprintf(text + used, sizeof text - used, " %s", code);
        if (n > 0) used += static_cast<std::size_t>(n);
    }
    out.Put(row, kRed, text);
}

void PowerControlPage(const PowerControlView& v, HudPageText& out) {
    out.Put(0, kYellow, "POWER CONTROL [Ctrl-Y]-switch to ENGINE CONTROL [Alt-C]-command entry");
    // A year is 365.25 days, or 31557600 s. A mission time of 40000000 s gives 1 year, and the
    // 8442400 s left over give floor(97.7) = 97 days.
    const double years = std::floor(v.missionTime / kSecondsPerYear);
    const double days = std::floor((v.missionTime - years * kSecondsPerYear) / 86400.0);
    out.Print(1, kYellow, "Mission time: %d years %d days", Whole(years), Whole(days));
    out.Print(2, kYellow, "Solar array output: %.1f W", v.solarArrayPower);
    out.Print(3, kYellow, "Battery charge: %.1f W*h Status: %d DISCHARGE THRESHOLD: %d W # cycles: %d",
              v.batteryCharge, v.batteryState, Whole(v.dischargeThreshold), v.batteryCycles);
    out.Print(4, kYellow, "Net power output: %.1f W", v.netPower);
    out.Print(6, kGreen, "Total heat load: %.1f W", v.heatLoad);
    out.Print(7, kGreen, "External surface T: %d K", Whole(v.surfaceTemperature));
    out.Print(8, kGreen, "LH2 tank T: %.1f K", v.tankTemperature);
    // Both branches write row 9, so the cooler's state always shows; the power figure appears only
    // while it runs.
    if (v.cryocoolerOn) out.Print(9, kGreen, "Cryocooler power: %d W", Whole(v.cryocoolerPower));
    else out.Put(9, kRed, "Cryocooler OFF");
    out.Print(10, kGreen, "Boiloff at current power: %.2f kg/day", v.boiloffRate);
    out.Print(11, kGreen, "Ullage volume: %d%%", Whole(v.ullagePercent));
    if (v.cdhOn) out.Put(12, kGreen, "Command & data handling unit: ON");
    else out.Put(12, kRed, "Command & data handling unit: OFF");

    // Each " name" is cut at 255 characters; a name that no longer fits in
    // the row is left out.
    char names[kHudLineSize];
    // The number of characters in names before its terminator. It stays at or below kHudLineSize -
    // 1, which leaves room for the terminator after every append.
    std::size_t used = 0;
    names[0] = '\0';
    for (const char* name : v.drawdownNames) {
        char part[kLongestDrawdownPart + 1];
        const int n = std::snprintf(part, sizeof part, " %s", name ? name : "");
        // Measured on part itself, since n is the length before the cut and could exceed what part
        // holds. A null name adds a single blank.
        const std::size_t len = n < 0 ? 0 : std::strlen(part);
        // Goes on to the next name and does not stop, so a shorter one later in the sequence can
        // still take the space left.
        if (used + len > kHudLineSize - 1) continue;
        std::memcpy(names + used, part, len);
        used += len;
        names[used] = '\0';
    }
    out.Print(13, kGreen, "DRAWDOWN SEQUENCE: %s", names);
}

}  // namespace crew
