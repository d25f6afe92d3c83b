#include "electrical.h"

#include <algorithm>

namespace power {

void StepPower(PowerState& s, bool arraysDeployed, double dt) {
    if (!arraysDeployed) s.solarArrayPower = 0.0;
    const double available = kConditioningEfficiency * s.solarArrayPower;
    s.netPower = available;

    if (available < s.dischargeThreshold) {
        s.batteryState = DISCHARGING;
        if (s.batteryCharge > 0.0) {
            // The battery tops the bus up to the threshold, through the conditioner.
            const double drain = (s.dischargeThreshold - available) / kConditioningEfficiency;
            s.batteryCharge = std::max(0.0, s.batteryCharge - drain * dt / 3600.0);
            s.netPower = s.dischargeThreshold;
        }
    } else if (s.batteryCharge < s.batteryCapacity) {
        if (s.batteryState != CHARGING) ++s.batteryCycles;
        s.batteryState = CHARGING;
        s.batteryCharge = std::min(s.batteryCapacity, s.batteryCharge + kChargePower * dt / 3600.0);
        s.netPower = available - kChargeDraw;
        s.heatLoad += kChargeHeat;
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
