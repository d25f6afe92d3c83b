/*
 * Writes the battery's charge, discharge threshold and cycle count as keyed text lines and reads
 * them back into a PowerSystem, whose battery state and capacity keep the values they already had.
 */
#include "power_scenario.h"

#include <cmath>
#include <cstdlib>
#include <string>

using shared::Exact;
using shared::Number;
using shared::WriteLine;

namespace power {

void SaveBattery(const shared::SaveTo& out, const PowerSystem& p) {
    out.Number("BATTERY CHARGE", p.batteryCharge);
    out.Number("BATTERY ACTIVATION", p.dischargeThreshold);
    if (out.Wants("BATTERY CYCLES")) WriteLine(out.scn, "  BATTERY CYCLES " + std::to_string(p.batteryCycles));
}

bool LoadPowerLine(const shared::ScenarioLine& line, PowerSystem& p) {
    // The number is the key's length, so After(14) starts just past the key.
    if (line.Is("BATTERY CHARGE", 14)) {
        const double c = Number(line.After(14));
        p.batteryCharge = c <= 0.0 ? 0.0 : (c >= 3200.0 ? 3200.0 : c);
    } else if (line.Is("BATTERY ACTIVATION", 18)) {
        // Any finite figure: the battery gives no more than it holds.
        const double a = std::strtod(line.After(18), nullptr);
        // strtod also accepts "inf" and "nan", and turns an overflowing figure into infinity.
        if (std::isfinite(a)) {
            p.dischargeThreshold = a > 0.0 ? a : 0.0;
        } else {
            line.Refuse("the discharge threshold is not a finite number");
        }
    } else if (line.Is("BATTERY CYCLES", 14)) {
        int n = 0;
        if (shared::Integer(line.After(14), n)) {
            // A negative count loads as 0, so -3 becomes 0.
            p.batteryCycles = n >= 0 ? n : 0;
        } else {
            line.Refuse("number of cycles out of range");
        }
    } else {
        return false;
    }
    // A refused value also ends here: the line was the battery's, though p is unchanged.
    return true;
}

}  // namespace power
