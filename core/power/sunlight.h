// Sunlight at the vessel: how far the star is, how much of its disk the planet
// hides, and how much light and heat reach the array and the body.
#pragma once

#include "hostapi.h"

namespace power {

constexpr double kAstronomicalUnit = 499.004783806 * 299792458.0;  // [m] light time x speed of light
constexpr double kSolarConstant = 1367.5;       // [W/m^2] at 1 AU
constexpr double kBodyLength = 16.63;           // [m] the body cylinder, along z
constexpr double kBodyDiameter = 9.02;          // [m]
constexpr double kArrayArea = 22.6;             // [m^2] flat panel facing +z
constexpr double kArrayEfficiency = 0.22;
constexpr double kBackFaceFactor = 0.3;         // light on the back of the array
constexpr double kSolarAbsorptance = 0.08;      // direct and reflected sunlight on the body
constexpr double kInfraredAbsorptance = 0.8;    // planetary infrared on the body
constexpr double kAtmosphereAllowance = 100000.0;  // [m] added to the planet radius
constexpr double kQuarterTurn = 1.5707963267949;   // the value of pi/2 used below

// The area [m^2] a cylinder of length L and diameter D shows to a viewer whose
// line of sight makes `angle` [rad] with its axis: end disk plus side.
double ProjectedArea(double angle, double L, double D);

// The same from the cosine c of that angle: sunlight gives the cosine, and
// the angle would cost an acos and two cos every step.
double ProjectedAreaAtCosine(double c, double L, double D);

// Infrared [W/m^2] a planet of the given albedo emits in radiative balance
// with the solar flux S [W/m^2] at it: what it absorbs on its disk spread over
// its whole sphere (the Earth's about 239 W/m^2).
double PlanetInfraredFlux(double S, double albedo);

// Albedo of a planet by the start of its name, ignoring case; 0.1 if unknown.
double PlanetAlbedo(const char* name);

// Part of the star's disk (0..1) left visible by the planet, from the vessel:
// Rs, Rp the radii [m]; starFromVessel and planetFromVessel the positions of
// star and planet relative to the vessel; planetStarDistance [m].
double IlluminationFromGeometry(double Rs, double Rp, const VECTOR3& starFromVessel,
                                const VECTOR3& planetFromVessel, double planetStarDistance);

// The same for three host objects, with their positions and sizes from the host.
double IlluminationFraction(OBJHANDLE vessel, OBJHANDLE planet, OBJHANDLE star);

// Fraction of a circular orbit of altitude h [m] about a planet of radius R
// [m] spent in its (cylindrical) shadow at beta angle beta [rad].
double EclipseFraction(double R, double h, double beta);

// The orbit's beta angle [rad]: the star's elevation above the orbit plane,
// positive on the side of the angular momentum; 0 about the star itself.
double BetaAngle(const VESSEL& v, OBJHANDLE star);

// Time in shadow per orbit [s] from the osculating elements; 0 about the star
// and for eccentricities of 0.5 or more.
double EclipseDurationEstimate(const VESSEL& v, OBJHANDLE star);

// What the sunlight of one step gives the vessel.
struct SolarInput {
    double arrayPower = 0.0;    // [W] converted by the array, before any gating
    double heatLoad = 0.0;      // [W] absorbed by the body from outside
};

// What the sunlight needs of the star and of the vessel's reference body,
// kept between steps while both stay the same.
struct SunlightBodies {
    OBJHANDLE star = nullptr;
    OBJHANDLE ref = nullptr;
    double starRadius = 0.0;  // [m]
    double refRadius = 0.0;   // [m]
    double refAlbedo = 0.0;
};

// Sunlight on the vessel v now, with the star of its solar system; bodies
// holds the two bodies' figures from the last call and is refreshed when the
// star or the reference body changed.
SolarInput ComputeSolarInput(const VESSEL& v, OBJHANDLE star, SunlightBodies& bodies);

}  // namespace power
