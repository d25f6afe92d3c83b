// Heat the Earth adds to a Sun-pointed Pelmarin in a 400 km orbit: sunlight
// the day side reflects, and the infrared the planet emits in radiative
// balance, S (1 - a) / 4 from every part of it (about 239 W/m^2 for the
// Earth, which satellites measure as 240), lit or not.
#include <cmath>

#include "power_fixture.h"

namespace {

using powerflight::Norm;
using powerflight::Rel;

constexpr double kPi = 3.141592653589793;
constexpr double kDisk = kPi * 9.02 * 9.02 / 4.0;  // [m^2] end of the body cylinder
constexpr double kSide = 16.63 * 9.02;              // [m^2] its side

struct Place {
    const char* name;
    double angleFromSun;  // [rad] of the position from the subsolar point, in the ecliptic
    double lit;           // share of the Sun's disk seen
    double daySide;       // the day-side factor: 1 over the subsolar point, 0 past the terminator
};

// The outline [m^2] the body cylinder shows toward direction d (global axes),
// its axis along the global axis a: the end disk at the cosine, the side at the sine.
double Outline(const VECTOR3& a, const VECTOR3& d) {
    const double angle = std::atan2(Norm(pmath::Cross(a, d)), pmath::Dot(a, d));
    return std::fabs(std::cos(angle)) * kDisk + std::fabs(std::sin(angle)) * kSide;
}

TEST(PlanetHeat, ReflectedFromTheDaySideInfraredFromAllOfIt) {
    const Place places[] = {
        // The Earth behind the vessel: the end disk faces both.
        {"over the subsolar point", 0.0, 1.0, 1.0},
        // The Earth abeam: the side faces it, and the planet below is dark.
        {"over the terminator", kPi / 2, 1.0, 0.0},
        // In the shadow over midnight: the array faces the Earth, infrared only.
        {"over midnight", kPi, 0.0, 0.0},
    };
    for (const Place& c : places) {
        SCOPED_TRACE(c.name);
        powerflight::World w(1.0);
        const VECTOR3 s = pmath::Unit(Rel(w.sun, w.earth));
        const VECTOR3 across = pmath::Unit(pmath::Cross({0, 1, 0}, s));
        const double r = 6771000.0;
        host::VesselSpawn spawn;
        spawn.name = "Pelmarin-1";
        spawn.className = "Pelmarin";
        spawn.rpos = r * (std::cos(c.angleFromSun) * s + std::sin(c.angleFromSun) * across);
        spawn.rvel = std::sqrt(powerflight::kEarthGM / r) * VECTOR3{0, 1, 0};
        w.vessel = w.world->CreateVessel(spawn);
        Pelmarin* p = static_cast<Pelmarin*>(w.world->Interface(w.vessel));
        ASSERT_NE(p, nullptr);
        // The array faces the Sun as the vessel sees it (the parallax of 6771
        // km turns the side of the body 4.5e-5 rad toward it).
        const VECTOR3 toSun = Rel(w.sun, w.vessel);
        p->SetRotationMatrix(powerflight::PointingZ(toSun));
        const double bodyToSun = Outline(toSun, toSun);
        const double bodyToEarth = Outline(toSun, Rel(w.earth, w.vessel));

        pelmarin::UpdateSolarInput(*p, *p->celestialBodies, p->electrical);
        const double S = 1367.5 / std::pow(Norm(toSun) / powerflight::kAU, 2);
        const double view = std::pow((6371000.0 + 100000.0) / r, 2);
        const double albedo = 0.3;
        const double direct = 0.08 * bodyToSun * S * c.lit;
        const double reflected = 0.08 * albedo * bodyToEarth * view * S * c.lit * c.daySide;
        const double infrared = 0.8 * (S * (1.0 - albedo) / 4.0) * bodyToEarth * view;
        EXPECT_NEAR(p->electrical.heatLoad, direct + reflected + infrared, 1e-6 * S);
    }
}

}  // namespace
