#include "thermal.h"

#include <algorithm>
#include <cmath>

namespace power {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBodyLength = 16.63;      // [m]
constexpr double kBodyDiameter = 9.02;     // [m]
constexpr double kTankRadius = 8.8 * 0.5;  // [m]
constexpr double kTankCylinder = 13.6;     // [m]
constexpr double kSpacerConductance = 1e-5;
constexpr double kLayerThickness = 0.025 / 110.0;

// End domes are caps of a sphere of radius sqrt(2) R over the tank's circle.
double DomeHeight() {
    const double sphere = std::sqrt(2.0) * kTankRadius;
    return sphere - std::sqrt(sphere * sphere - kTankRadius * kTankRadius);
}

}  // namespace

const double kRadiatingArea = kPi * kBodyDiameter * (kBodyLength + kBodyDiameter / 2.0);
const double kTankArea = 2.0 * kPi * (2.0 * kTankRadius * kTankRadius + DomeHeight() * DomeHeight()) +
                         2.0 * kPi * kTankRadius * kTankCylinder;
const double kTankVolume =
    2.0 * kPi * DomeHeight() * DomeHeight() * (3.0 * std::sqrt(2.0) * kTankRadius - DomeHeight()) / 3.0 +
    kPi * kTankRadius * kTankRadius * kTankCylinder;

namespace {

// The cold side is the liquid, whose temperature stays put: its power is
// worked out once rather than every step.
const double kTankTemperaturePower = std::pow(kTankTemperature, 4.67);

double Power467(double T) { return T == kTankTemperature ? kTankTemperaturePower : std::pow(T, 4.67); }

}  // namespace

double MliHeatFlux(double n, double Th, double Tc) {
    return (1.67e-11 * (std::pow(Th, 4.67) - Power467(Tc)) + 1.022e-4 * ((Th + Tc) / 2.0) * (Th - Tc)) * 1.8 / n;
}

double TankHeatFlux(double n, double Th, double Tc) {
    return MliHeatFlux(n, Th, Tc) + (Th - Tc) * kSpacerConductance / (n * kLayerThickness);
}

double Lh2Density(double T) {
    return 3e-6 * std::pow(T, 6) - 0.0004 * std::pow(T, 5) + 0.0211 * std::pow(T, 4) - 0.6299 * std::pow(T, 3) +
           10.326 * T * T - 88.895 * T + 394.12;
}

double SurfaceTemperature(double heatLoad) {
    // The fourth root as two square roots: a pow every step costs four times as much.
    return std::sqrt(std::sqrt(heatLoad / (kRadiationFactor * kEmissivity * kRadiatingArea * kStefanBoltzmann)));
}

double BoiloffRate(double surfaceT, double tankT, double cryocoolerPower) {
    const double leak = TankHeatFlux(kInsulationLayers, surfaceT, tankT) * kTankArea - cryocoolerPower * kCryocoolerLift;
    return std::max(0.0, leak) / kLatentHeat;
}

double UllagePercent(double mass, double tankT) {
    return 100.0 * (kTankVolume - mass / Lh2Density(tankT)) / kTankVolume;
}

}  // namespace power
