#include "electrical.h"

#include <algorithm>
#include <limits>

namespace power {

void StepPower(PowerSystem& s, bool arraysDeployed, double dt) {
    if (!arraysDeployed) s.solarArrayPower = 0.0;
    const double available = kConditioningEfficiency * s.solarArrayPower;
    s.netPower = available;

    if (available < s.dischargeThreshold) {
        s.batteryState = DISCHARGING;
        if (s.batteryCharge > 0.0) {
            // The battery tops the bus up to the threshold, through the
            // conditioner, with no more than it holds: a nearly empty one
            // gives its last watt-hours over this step and no more.
            const double drain = (s.dischargeThreshold - available) / kConditioningEfficiency;  // [W]
            const double held = dt > 0.0 ? s.batteryCharge * 3600.0 / dt : drain;           // [W] over the step
            if (drain <= held) {
                s.batteryCharge = std::max(0.0, s.batteryCharge - drain * dt / 3600.0);
                s.netPower = s.dischargeThreshold;
            } else {
                s.batteryCharge = 0.0;
                s.netPower = available + kConditioningEfficiency * held;
            }
        }
    } else if (s.batteryCharge < s.batteryCapacity) {
        if (s.batteryState != CHARGING && s.batteryCycles < std::numeric_limits<int>::max()) ++s.batteryCycles;
        s.batteryState = CHARGING;
        // The charger takes its full draw, or what the bus has if that is
        // less: it stores a share of what it takes and never more.
        const double share = std::min(1.0, available / kChargeDraw);
        s.batteryCharge = std::min(s.batteryCapacity, s.batteryCharge + share * kChargePower * dt / 3600.0);
        s.netPower = available - share * kChargeDraw;
        s.heatLoad += share * kChargeHeat;
    } else {
        s.batteryState = IDLE;
    }

    s.heatLoad += kBusLoss * s.netPower;

    if (s.netPower >= kCdhPower) {
        s.netPower -= kCdhPower;
        s.cdhOn = true;
    } else {
        s.netPower = 0.0;
        s.cdhOn = false;
    }

    if (s.netPower >= kCryocoolerMin) {
        s.cryocoolerOn = true;
        s.cryocoolerPower = std::min(s.netPower, kCryocoolerMax);
        s.netPower -= s.cryocoolerPower;
    } else {
        s.cryocoolerOn = false;
        s.cryocoolerPower = 0.0;
    }
    s.heatLoad += s.cryocoolerPower;
}

}  // namespace power
