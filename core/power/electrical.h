// The electrical bus: the solar array, the battery around its discharge
// threshold, and the two switched units (command and data handling, and the
// cryocooler that keeps the hydrogen cold).
#pragma once

#include "sunlight.h"

namespace power {

constexpr double kConditioningEfficiency = 0.95;
constexpr double kChargePower = 1404.0;                       // [W] stored while charging
constexpr double kChargeEfficiency = 0.85;
constexpr double kChargeDraw = kChargePower / kChargeEfficiency;  // [W] taken from the bus, 1651.76
constexpr double kChargeHeat = kChargePower * (1.0 - kChargeEfficiency);  // [W] 210.6
constexpr double kBusLoss = 1.0 - kConditioningEfficiency;    // part of the bus power turned to heat
constexpr double kCdhPower = 7.0;                             // [W]
constexpr double kCryocoolerMin = 2600.0;                     // [W]
constexpr double kCryocoolerMax = 7000.0;                     // [W]
constexpr double kDefaultCapacity = 3200.0;                   // [W h]
constexpr double kMinimumThreshold = 7.0;                     // [W] lowest commanded threshold
constexpr int kCdhUnit = 0;                                   // unit numbers of the switch table
constexpr int kCryocoolerUnit = 16;

enum BatteryState { IDLE = 0, DISCHARGING = 1, CHARGING = 2 };

// The electrical system: the array's output, the bus, the battery and the
// two switched units, with the cryocooler's switch as last logged.
struct PowerSystem {
    double solarArrayPower = 0.0;     // [W] array output, in: raw, out: after the gate
    double netPower = 0.0;            // [W] left on the bus after battery and units
    int batteryState = IDLE;
    double batteryCharge = kDefaultCapacity;     // [W h]
    double batteryCapacity = kDefaultCapacity;   // [W h]
    double dischargeThreshold = 2600.0;          // [W]
    int batteryCycles = 0;            // charging periods begun; stops at INT_MAX
    double heatLoad = 0.0;            // [W] the step's heat load, added to here
    double cryocoolerPower = kCryocoolerMin;     // [W]
    // The unit switches: command and data handling (unit 0) and the cryocooler (unit 16).
    bool cdhOn = false;
    bool cryocoolerOn = false;
    // The cryocooler's switch after the last power step (-1 before the first),
    // so that its switching is logged once, when it happens.
    int cryocoolerWasOn = -1;
    SunlightBodies sunlightBodies;    // the star and reference body, as last seen
    // What the battery gave over the last step (negative while charging), for
    // a host's telemetry; not saved.
    double batteryPower = 0.0;        // [W]
    bool stepped = false;             // a power step has run since the vessel was made
};

// One power step of dt seconds: gates the array (arraysDeployed false gives
// no output), conditions it, charges or discharges the battery, feeds the
// two units and adds the losses and the cryocooler power to the heat load.
// The charger draws at most the available power, and the battery gives at
// most what it holds over the step.
void StepPower(PowerSystem& s, bool arraysDeployed, double dt);

}  // namespace power
