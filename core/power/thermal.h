// The cryogenic heat balance: the body radiates the step's heat load away at
// its surface temperature, heat leaks through the multilayer insulation into
// the hydrogen tank, the cryocooler lifts part of it and the rest boils
// hydrogen off.
#pragma once

namespace power {

constexpr double kEmissivity = 0.85;
constexpr double kRadiationFactor = 0.8;
constexpr double kStefanBoltzmann = 5.6704e-08;   // [W/(m^2 K^4)]
constexpr double kInsulationLayers = 220.0;
constexpr double kCryocoolerLift = 1.0 / 275.0;   // [W of heat per W electrical]
constexpr double kLatentHeat = 497.0e3;           // [J/kg] at the tank temperature
constexpr double kSecondsPerDay = 86400.0;
constexpr double kTankTemperature = 13.8;         // [K] of the liquid; nothing changes it

// The cryogenic state: the body's surface, the liquid in the main tank and
// what boils off it.
struct Thermal {
    double surfaceTemperature = 273.15;  // [K]
    double tankTemperature = kTankTemperature;  // [K]
    double boiloffRate = 0.0;            // [kg/day]
};

// Geometry of the body and the tank, computed once at start-up.
extern const double kRadiatingArea;   // [m^2] the body cylinder's whole surface, 599.05
extern const double kTankArea;        // [m^2] heat-leak area of the tank, 640.14
extern const double kTankVolume;      // [m^3] 944.36

// Heat flux [W/m^2] through n insulation layers between Th and Tc [K], and
// the same with the conduction of the layers' spacers added.
double MliHeatFlux(double n, double Th, double Tc);
double TankHeatFlux(double n, double Th, double Tc);

// Density of liquid hydrogen [kg/m^3] at T [K].
double Lh2Density(double T);

// Surface temperature [K] that radiates heatLoad [W] away.
double SurfaceTemperature(double heatLoad);

// Hydrogen boiled off [kg/s] with the surface at surfaceT, the liquid at tankT
// [K] and the cryocooler given cryocoolerPower [W]; never negative.
double BoiloffRate(double surfaceT, double tankT, double cryocoolerPower);

// Part of the tank [%] not filled by mass [kg] of liquid at tankT [K].
double UllagePercent(double mass, double tankT);

}  // namespace power
