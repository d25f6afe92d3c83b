// The core vessel's head-up display pages as rows of text: which rows a page
// shows, in which colour, with which values. Plain logic over a record of the
// values each page reads; the vessel fills the record from its members and the
// host, then draws the rows (core/vessel/hud_stages.cpp).
#pragma once

#include <cstddef>
#include <vector>

#include "commands/timed_command.h"
#include "enums.h"
#include "hostapi.h"
#include "stack/rcs_types.h"

namespace crew {

constexpr int kHudRowCount = 28;            // rows 0..27
constexpr std::size_t kHudLineSize = 1024;  // at most 1023 characters a row

// One row of a page. Text is single-byte (the degree sign is 0xB0).
struct HudRow {
    bool shown = false;
    DWORD colour = 0;   // 0x00BBGGRR
    int length = 0;     // characters in text, without the terminator
    char text[kHudLineSize] = {};
};

// The rows of one page; a row never set stays empty. Fixed storage: filling a
// page allocates nothing.
class HudPageText {
public:
    // Stores text as it stands (never read as a format), cut at 1023 characters.
    void Put(int row, DWORD colour, const char* text);
    // Formats into the row; the format is always one of the program's literals.
    void Print(int row, DWORD colour, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    const HudRow& Row(int row) const { return rows_[row]; }
    bool Shown(int row) const { return rows_[row].shown; }

private:
    HudRow rows_[kHudRowCount];
};

// The page drawn: LAUNCH in launch mode, else CHECKOUT in checkout mode, else
// the pilot's page.
HudPage ForcedPage(HudPage current, bool launchMode, bool checkoutMode);

void LaunchPage(HudPageText& out);
void CheckoutPage(HudPageText& out);

// Everything the ENGINE CONTROL page reads.
struct EngineControlView {
    EngineState engineState = OFF;
    bool fuelLowShutdown = false;
    double reactorThrust = 0.0;      // [N] each engine
    double reactorPeriod = 0.0;      // [s]
    double mainTankFlow = 0.0;       // [kg/s] of the three engines together
    double tvcPitch[3] = {0, 0, 0};  // [deg]
    double tvcYaw[3] = {0, 0, 0};    // [deg]
    bool tvcSelected[3] = {false, false, false};
    double xenonLevel = 0.0;         // 0..1
    double engineLifetime = 0.0;     // [s]
    double burnDeltaV = 0.0;         // [m/s]
    double finalDeltaV = 0.0;        // [m/s] if shut down now
    VECTOR3 globalVelocity{0, 0, 0};  // [m/s]
    double commandedDeltaV = 0.0;    // [m/s]
    double plannedBurnTime = 0.0;    // [s]
    DeployState deployState[2] = {DEPLOYED, DEPLOYED};
    double solarArrayPower = 0.0;    // [W]
    double batteryCharge = 0.0;      // [W h]
    double betaAngleDeg = 0.0;       // [deg]
    double eclipseSeconds = 0.0;     // [s] estimated shadow time per orbit
    VECTOR3 torque{0, 0, 0};         // [N m]
    bool dapActive = false;
    bool dapChannels[3] = {true, true, true};  // pitch, yaw, roll
    VECTOR3 commandedRates{0, 0, 0};  // [deg/s] pitch, yaw, roll
    bool starExists = false;
    bool trackSun = false;
    bool trackPoint = false;
    double pitchErrorDeg = 0.0;      // toward the Sun, or the designated point while it is tracked
    double yawErrorDeg = 0.0;
    const commands::TimedCommand* nextCommand = nullptr;  // top of the queue; null when empty
    std::size_t commandCount = 0;
    // Orbital-frame hold ("PROGRADE", ...); null when none. The errors above
    // are then toward it.
    const char* orbitalHold = nullptr;
    // A burn set with "BURN AT"; null when none.
    const char* burnDirection = nullptr;
    bool burnHolds = false;          // it holds the attitude: the errors above are toward it
    bool burnSettled = false;        // ... and sits on it within the attitude deadbands
    bool burnIgnited = false;        // the reactors have started
    double burnMjd = 0.0;            // moment of half the velocity change
    double burnCommandedDeltaV = 0.0;  // [m/s] of the burn set
    double burnIgnitionIn = 0.0;     // [s] until the reactor start-up
    double burnDeltaVToGo = 0.0;     // [m/s]
    // A burn to an orbit ("TO APOAPSIS", "TO PERIAPSIS", "CIRCULAR"); null
    // when none. The burn rows above then show it instead.
    const char* targetWords = nullptr;
    double targetKm = 0.0;           // [km] the altitude aimed at
    bool targetPlanning = false;     // the plan is still being worked out
    double predictedApoapsisKm = 0.0;   // [km] after engines off, as now predicted
    double predictedPeriapsisKm = 0.0;  // [km]
};

void EngineControlPage(const EngineControlView& v, HudPageText& out);

// One controller row of the DAP CONFIG page.
struct ControllerRow {
    const char* name = "";
    double Kp = 0.0, Ki = 0.0, Kd = 0.0, minOut = 0.0, maxOut = 0.0;
};

struct DapConfigView {
    double steadyRate = 0.0, slowRate = 0.0;  // [deg/s]
    ControllerRow controllers[5];
    int controllerCount = 0;
    double attDeadband[3] = {0, 0, 0};   // [deg]
    double rateDeadband[3] = {0, 0, 0};  // [deg/s]
    bool rcsStringsEnabled = false;
    bool rcsAutoRecompute = true;
    double rcsLevel = 0.0;
    const stack::RcsStringTable* rcsStrings = nullptr;  // null: none stored
    // Per role 4..15 (index role - 4): true when it has no string, and why:
    // the solver's status of its last program, null when none was solved.
    bool rcsRoleMissing[12] = {};
    const char* rcsRoleStatus[12] = {};
};

void DapConfigPage(const DapConfigView& v, HudPageText& out);

struct PowerControlView {
    double missionTime = 0.0;        // [s]
    double solarArrayPower = 0.0;    // [W]
    double batteryCharge = 0.0;      // [W h]
    int batteryState = 0;
    double dischargeThreshold = 0.0;  // [W]
    int batteryCycles = 0;
    double netPower = 0.0;           // [W]
    double heatLoad = 0.0;           // [W]
    double surfaceTemperature = 0.0;  // [K]
    double tankTemperature = 0.0;    // [K]
    bool cryocoolerOn = false;       // unit 16
    double cryocoolerPower = 0.0;    // [W]
    double boiloffRate = 0.0;        // [kg/day]
    double ullagePercent = 0.0;      // of the main tank's volume
    bool cdhOn = false;              // unit 0
    std::vector<const char*> drawdownNames;  // vessel names of the drawdown sequence, in order
};

void PowerControlPage(const PowerControlView& v, HudPageText& out);

}  // namespace crew
