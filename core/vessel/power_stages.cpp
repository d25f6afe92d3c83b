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
#include "stages.h"

namespace pelmarin {

void UpdateSolarInput(const VESSEL& host, const power::CelestialBodySet& bodies, power::PowerSystem& p) {
    const power::SolarInput in = power::ComputeSolarInput(host, bodies.GetStar(), p.sunlightBodies);
    p.solarArrayPower = in.arrayPower;
    p.heatLoad = in.heatLoad;
}

namespace {

// The log lines of a power step, in their order, out of the step, which
// most frames leaves without a line.
[[gnu::noinline]] void LogPowerEvents(const VESSEL& host, const power::PowerSystem& p, bool emptied, bool recharged,
                                      bool cryoSwitched) {
    if (emptied) LogEvent(host, "battery empty");
    if (recharged) LogEvent(host, "battery recharged, " + Fixed(p.batteryCharge, 1) + " W h");
    if (cryoSwitched) {
        LogEvent(host, p.cryocoolerOn ? "cryocooler on, " + Fixed(p.cryocoolerPower, 1) + " W"
                                      : "cryocooler off, net power " + Fixed(p.netPower, 1) + " W");
    }
}

}  // namespace

void UpdatePower(const VESSEL& host, const Body& body, power::PowerSystem& p, double dt) {
    const double chargeBefore = p.batteryCharge;
    power::StepPower(p, body.deployState[0] == DEPLOYED && body.deployState[1] == DEPLOYED, dt);

    p.batteryPower = dt > 0.0 ? (chargeBefore - p.batteryCharge) * 3600.0 / dt : 0.0;
    p.stepped = true;
    const bool emptied = chargeBefore > 0.0 && p.batteryCharge <= 0.0;
    const bool recharged = chargeBefore < p.batteryCapacity && p.batteryCharge >= p.batteryCapacity;
    // Its first step only sets the switch: nothing has changed yet.
    const int cryoOn = p.cryocoolerOn ? 1 : 0;
    const bool cryoSwitched = p.cryocoolerWasOn >= 0 && cryoOn != p.cryocoolerWasOn;
    if (emptied || recharged || cryoSwitched) LogPowerEvents(host, p, emptied, recharged, cryoSwitched);
    p.cryocoolerWasOn = cryoOn;
}

void UpdateThermal(VESSEL& host, const Body& body, const power::PowerSystem& p, power::Thermal& t, double dt) {
    t.surfaceTemperature = power::SurfaceTemperature(p.heatLoad);
    const double rate = power::BoiloffRate(t.surfaceTemperature, t.tankTemperature, p.cryocoolerPower);  // [kg/s]
    t.boiloffRate = rate * power::kSecondsPerDay;
    // A step that would boil off more than is left empties the tank, no more.
    const double mass = host.GetPropellantMass(body.mainTank);
    host.SetPropellantMass(body.mainTank, std::max(0.0, mass - rate * dt));
}

}  // namespace pelmarin

bool Pelmarin::PowerFigures(double& arrayW, double& busW, double& batteryW) const {
    const power::PowerSystem& s = electrical;
    if (!s.stepped) return false;
    arrayW = s.solarArrayPower;
    busW = (s.cdhOn ? power::kCdhPower : 0.0) + (s.cryocoolerOn ? s.cryocoolerPower : 0.0);
    batteryW = s.batteryPower;
    return true;
}
