// The vessel's power and thermal stages: sunlight on the array and the body,
// the electrical bus, and the heat balance that boils hydrogen off the main
// tank, wired from core/power to the host.
#include <algorithm>
#include <cstdio>

#include "Pelmarin.h"
#include "log_text.h"
#include "power/electrical.h"
#include "power/sunlight.h"
#include "power/thermal.h"

void Pelmarin::UpdateSolarInput() {
    const power::SolarInput in = power::ComputeSolarInput(*this, celestialBodies->GetStar(), sunlightBodies);
    solarArrayPower = in.arrayPower;
    heatLoad = in.heatLoad;
}

void Pelmarin::UpdatePower(double dt) {
    const double chargeBefore = batteryCharge;
    power::PowerState s;
    s.solarArrayPower = solarArrayPower;
    s.netPower = netPower;
    s.batteryState = batteryState;
    s.batteryCharge = batteryCharge;
    s.batteryCapacity = batteryCapacity;
    s.dischargeThreshold = dischargeThreshold;
    s.batteryCycles = batteryCycles;
    s.heatLoad = heatLoad;
    s.cryocoolerPower = cryocoolerPower;
    power::StepPower(s, deployState[0] == DEPLOYED && deployState[1] == DEPLOYED, dt);
    solarArrayPower = s.solarArrayPower;
    netPower = s.netPower;
    batteryState = s.batteryState;
    batteryCharge = s.batteryCharge;
    batteryCycles = s.batteryCycles;
    heatLoad = s.heatLoad;
    cryocoolerPower = s.cryocoolerPower;
    // The two entries are made on the first step and only assigned after.
    unitSwitches[power::kCdhUnit] = s.cdhOn;
    unitSwitches[power::kCryocoolerUnit] = s.cryocoolerOn;

    batteryPower = dt > 0.0 ? (chargeBefore - batteryCharge) * 3600.0 / dt : 0.0;
    powerStepped = true;
    if (chargeBefore > 0.0 && batteryCharge <= 0.0) LogEvent("battery empty");
    if (chargeBefore < batteryCapacity && batteryCharge >= batteryCapacity) {
        LogEvent("battery recharged, " + pelmarin::Fixed(batteryCharge, 1) + " W h");
    }
    // Its first step only sets the switch: nothing has changed yet.
    const int cryoOn = s.cryocoolerOn ? 1 : 0;
    if (cryocoolerWasOn >= 0 && cryoOn != cryocoolerWasOn) {
        LogEvent(cryoOn ? "cryocooler on, " + pelmarin::Fixed(cryocoolerPower, 1) + " W"
                        : "cryocooler off, net power " + pelmarin::Fixed(netPower, 1) + " W");
    }
    cryocoolerWasOn = cryoOn;
}

void Pelmarin::UpdateThermal(double dt) {
    surfaceTemperature = power::SurfaceTemperature(heatLoad);
    const double rate = power::BoiloffRate(surfaceTemperature, tankTemperature, cryocoolerPower);  // [kg/s]
    boiloffRate = rate * power::kSecondsPerDay;
    // A step that would boil off more than is left empties the tank, no more.
    const double mass = GetPropellantMass(mainTank);
    SetPropellantMass(mainTank, std::max(0.0, mass - rate * dt));
}

void Pelmarin::SetDischargeThreshold(double watts) {
    dischargeThreshold = power::LimitedThreshold(watts);
    if (dischargeThreshold == watts) return;
    char line[160];
    std::snprintf(line, sizeof line, "%s: discharge threshold %g W is above the ceiling; %g W taken", GetName(), watts,
                  dischargeThreshold);
    oapiWriteLog(line);
}

double Pelmarin::BetaAngle() const { return power::BetaAngle(*this, celestialBodies->GetStar()); }

double Pelmarin::EclipseDurationEstimate() const {
    return power::EclipseDurationEstimate(*this, celestialBodies->GetStar());
}

bool Pelmarin::PowerFigures(double& arrayW, double& busW, double& batteryW) const {
    if (!powerStepped) return false;
    arrayW = solarArrayPower;
    busW = (unitSwitches.count(power::kCdhUnit) && unitSwitches.at(power::kCdhUnit) ? power::kCdhPower : 0.0) +
           cryocoolerPower;
    batteryW = batteryPower;
    return true;
}
