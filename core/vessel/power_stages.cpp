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
    const power::SolarInput in = power::ComputeSolarInput(*this, celestialBodies->GetStar(), electrical.sunlightBodies);
    electrical.solarArrayPower = in.arrayPower;
    electrical.heatLoad = in.heatLoad;
}

void Pelmarin::UpdatePower(double dt) {
    power::PowerSystem& s = electrical;
    const double chargeBefore = s.batteryCharge;
    power::StepPower(s, body.deployState[0] == DEPLOYED && body.deployState[1] == DEPLOYED, dt);

    s.batteryPower = dt > 0.0 ? (chargeBefore - s.batteryCharge) * 3600.0 / dt : 0.0;
    s.stepped = true;
    if (chargeBefore > 0.0 && s.batteryCharge <= 0.0) LogEvent("battery empty");
    if (chargeBefore < s.batteryCapacity && s.batteryCharge >= s.batteryCapacity) {
        LogEvent("battery recharged, " + pelmarin::Fixed(s.batteryCharge, 1) + " W h");
    }
    // Its first step only sets the switch: nothing has changed yet.
    const int cryoOn = s.cryocoolerOn ? 1 : 0;
    if (electrical.cryocoolerWasOn >= 0 && cryoOn != electrical.cryocoolerWasOn) {
        LogEvent(cryoOn ? "cryocooler on, " + pelmarin::Fixed(electrical.cryocoolerPower, 1) + " W"
                        : "cryocooler off, net power " + pelmarin::Fixed(electrical.netPower, 1) + " W");
    }
    electrical.cryocoolerWasOn = cryoOn;
}

void Pelmarin::UpdateThermal(double dt) {
    thermal.surfaceTemperature = power::SurfaceTemperature(electrical.heatLoad);
    const double rate = power::BoiloffRate(thermal.surfaceTemperature, thermal.tankTemperature, electrical.cryocoolerPower);  // [kg/s]
    thermal.boiloffRate = rate * power::kSecondsPerDay;
    // A step that would boil off more than is left empties the tank, no more.
    const double mass = GetPropellantMass(body.mainTank);
    SetPropellantMass(body.mainTank, std::max(0.0, mass - rate * dt));
}

void Pelmarin::SetDischargeThreshold(double watts) {
    electrical.dischargeThreshold = power::LimitedThreshold(watts);
    if (electrical.dischargeThreshold == watts) return;
    char line[160];
    std::snprintf(line, sizeof line, "%s: discharge threshold %g W is above the ceiling; %g W taken", GetName(), watts,
                  electrical.dischargeThreshold);
    oapiWriteLog(line);
}

double Pelmarin::BetaAngle() const { return power::BetaAngle(*this, celestialBodies->GetStar()); }

double Pelmarin::EclipseDurationEstimate() const {
    return power::EclipseDurationEstimate(*this, celestialBodies->GetStar());
}

bool Pelmarin::PowerFigures(double& arrayW, double& busW, double& batteryW) const {
    const power::PowerSystem& s = electrical;
    if (!s.stepped) return false;
    arrayW = s.solarArrayPower;
    busW = (s.cdhOn ? power::kCdhPower : 0.0) + (s.cryocoolerOn ? s.cryocoolerPower : 0.0);
    batteryW = s.batteryPower;
    return true;
}
