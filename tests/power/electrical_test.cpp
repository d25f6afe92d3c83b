// The bus, step by step: the array gate, the battery around its threshold and
// the two units fed by what is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "power/electrical.h"

namespace {

using power::PowerSystem;

struct BusCase {
    const char* name;
    double array;          // [W] raw array output
    bool deployed;
    double charge;         // [W h] before the step
    double threshold;      // [W]
    int stateBefore;
    double dt;             // [s]
    // expected after the step
    int state;
    int cycles;            // from 0
    double chargeAfter;    // [W h]
    double netPower;       // [W]
    double heat;           // [W] added to the heat load, cryocooler included
    double cryocooler;     // [W]
    bool cdh;
};

// Drain of a full battery holding the bus at 2600 W with no array: 2600/0.95.
constexpr double kStowedDrain = 2736.842105263158;  // [W]

const BusCase kCases[] = {
    // Arrays stowed: the battery holds the bus at 2600 W, 2593 W after the
    // 7 W unit is too little for the cryocooler.
    {"stowed_battery_carries_bus", 5000, false, 3200, 2600, power::IDLE, 60,
     power::DISCHARGING, 0, 3200 - kStowedDrain * 60 / 3600, 2593, 0.05 * 2600, 0, true},
    // 4750 W after conditioning, battery full: idle; 4743 W to the cryocooler.
    {"full_battery_idle", 5000, true, 3200, 2600, power::IDLE, 1,
     power::IDLE, 0, 3200, 0, 237.5 + 4743, 4743, true},
    // 9500 W charging a battery at 1000 W h: 7848.235 W before the units, the
    // cryocooler capped at 7000 W.
    {"charging_caps_cryocooler", 10000, true, 1000, 2600, power::IDLE, 3600,
     power::CHARGING, 1, 2404, 841.235294117647, 210.6 + 0.05 * 7848.235294117647 + 7000, 7000, true},
    // Already charging: no new cycle.
    {"charging_continues", 10000, true, 1000, 2600, power::CHARGING, 1,
     power::CHARGING, 0, 1000 + 1404.0 / 3600, 841.235294117647, 210.6 + 0.05 * 7848.235294117647 + 7000, 7000,
     true},
    // Threshold 7 W, 950 W available, less than the charger's full 1651.76 W:
    // it takes the 950 W, stores 0.85 of it (807.5 W) and heats by 0.15 of
    // that; nothing is left for the units.
    {"charging_takes_what_the_bus_has", 1000, true, 3000, 7, power::IDLE, 1,
     power::CHARGING, 1, 3000 + 807.5 / 3600, 0, 0.15 * 807.5, 0, false},
    // Exactly the full draw available: the full 1404 W stored, nothing left.
    {"charging_at_the_full_draw", 1651.764705882353 / 0.95, true, 3000, 7, power::IDLE, 1,
     power::CHARGING, 1, 3000 + 1404.0 / 3600, 0, 210.6, 0, false},
    // Threshold 0 (a scenario may set it) and no array: nothing to charge from.
    {"charging_from_nothing_stores_nothing", 0, true, 3000, 0, power::IDLE, 1,
     power::CHARGING, 1, 3000, 0, 0, 0, false},
    // Charging stops at the capacity.
    {"charge_capped", 10000, true, 3199.9, 2600, power::CHARGING, 3600,
     power::CHARGING, 0, 3200, 841.235294117647, 210.6 + 0.05 * 7848.235294117647 + 7000, 7000, true},
    // An empty battery leaves the bus with what the array gives.
    {"empty_battery", 2000, true, 0, 2600, power::DISCHARGING, 1,
     power::DISCHARGING, 0, 0, 1900 - 7, 0.05 * 1900, 0, true},
    // A long step drains the battery to 0, not below, and the bus gets what
    // the battery held: 10 W h over an hour is 10 W, 9.5 W after the
    // conditioner, 2.5 W after the unit.
    {"drain_limited_to_the_charge", 0, true, 10, 2600, power::DISCHARGING, 3600,
     power::DISCHARGING, 0, 0, 2.5, 0.05 * 9.5, 0, true},
    // A 100 kW threshold: a full battery gives the whole 105263 W shortfall
    // for a second (29.2 W h).
    {"hundred_kilowatt_threshold_held", 0, true, 3200, 100000, power::IDLE, 1,
     power::DISCHARGING, 0, 3200 - 100000 / 0.95 / 3600, 100000 - 7 - 7000, 0.05 * 100000 + 7000, 7000, true},
    // Far above what it holds, as a command or a scenario may set it: a full
    // 3200 W h battery over 0.1 s is 1.152e8 W, 1.0944e8 W on the bus. At the
    // largest double the shortfall itself overflows to infinity, to the same end.
    {"petawatt_threshold_gets_the_charge_only", 0, true, 3200, 1e15, power::IDLE, 0.1,
     power::DISCHARGING, 0, 0, 1.0944e8 - 7 - 7000, 0.05 * 1.0944e8 + 7000, 7000, true},
    {"largest_double_threshold_gets_the_charge_only", 0, true, 3200, 1.7976931348623157e308, power::IDLE, 0.1,
     power::DISCHARGING, 0, 0, 1.0944e8 - 7 - 7000, 0.05 * 1.0944e8 + 7000, 7000, true},
    // Threshold 7 W: 8 W of array (7.6 W on the bus) keeps off the battery.
    {"low_threshold_no_discharge", 8, true, 3200, 7, power::IDLE, 1,
     power::IDLE, 0, 3200, 0.6, 0.05 * 7.6, 0, true},
};

class BusStep : public testing::TestWithParam<BusCase> {};

TEST_P(BusStep, FollowsTheBatteryAndUnitRules) {
    const BusCase& c = GetParam();
    PowerSystem s;
    s.solarArrayPower = c.array;
    s.batteryCharge = c.charge;
    s.dischargeThreshold = c.threshold;
    s.batteryState = c.stateBefore;
    s.heatLoad = 100.0;
    power::StepPower(s, c.deployed, c.dt);
    EXPECT_EQ(s.batteryState, c.state);
    EXPECT_EQ(s.batteryCycles, c.cycles);
    EXPECT_NEAR(s.batteryCharge, c.chargeAfter, 1e-9);
    EXPECT_NEAR(s.netPower, c.netPower, 1e-9 * std::max(1.0, c.netPower));
    EXPECT_NEAR(s.heatLoad - 100.0, c.heat, 1e-9 * std::max(1.0, c.heat));
    EXPECT_NEAR(s.cryocoolerPower, c.cryocooler, 1e-9);
    EXPECT_EQ(s.cryocoolerOn, c.cryocooler > 0);
    EXPECT_EQ(s.cdhOn, c.cdh);
    if (!c.deployed) {
        EXPECT_EQ(s.solarArrayPower, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BusStep, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BusCase>& i) { return i.param.name; });

// A full battery carrying the default 2600 W bus alone lasts 3200/2736.84 h,
// about 70 minutes, and switches to discharging once, without new cycles.
TEST(Battery, FullBatteryCarriesTheBusAboutSeventyMinutes) {
    PowerSystem s;
    const double life = 3200.0 / kStowedDrain * 3600.0;  // [s] 4209.2
    EXPECT_NEAR(life / 60.0, 70.15, 0.01);
    double t = 0.0;
    while (s.batteryCharge > 0.0 && t < 2 * life) {
        power::StepPower(s, false, 1.0);
        t += 1.0;
    }
    EXPECT_NEAR(t, life, 1.0);
    EXPECT_EQ(s.batteryCycles, 0);
    power::StepPower(s, false, 1.0);
    EXPECT_EQ(s.netPower, 0.0);  // nothing left for the bus: the unit is off too
    EXPECT_FALSE(s.cdhOn);
}

// Cycles count entries into charging: sunlight, shadow, sunlight gives two.
TEST(Battery, CyclesCountChargingPeriodsBegun) {
    PowerSystem s;
    s.batteryCharge = 1000.0;
    for (double array : {8000.0, 8000.0, 0.0, 8000.0, 8000.0}) {
        s.solarArrayPower = array;
        power::StepPower(s, true, 1.0);
    }
    EXPECT_EQ(s.batteryCycles, 2);
    EXPECT_EQ(s.batteryState, power::CHARGING);
}

// The count of charging periods stops at the largest int instead of wrapping
// to a negative number (which a save would write and a load refuse).
TEST(Battery, CyclesSaturate) {
    PowerSystem s;
    s.batteryCharge = 1000.0;
    s.batteryCycles = INT_MAX - 1;
    for (double array : {8000.0, 0.0, 8000.0, 0.0, 8000.0}) {
        s.solarArrayPower = array;
        power::StepPower(s, true, 1.0);
    }
    EXPECT_EQ(s.batteryCycles, INT_MAX);
    EXPECT_EQ(s.batteryState, power::CHARGING);
}

}  // namespace
