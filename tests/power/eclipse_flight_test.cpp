// A lone Pelmarin flown through two orbits of 400 km in the ecliptic, its
// array facing the Sun: sunlight, penumbra, shadow and back once per orbit,
// the battery carrying the bus through the shadow and recharging after, the
// cryocooler off while the battery carries the bus, and the time in shadow
// against the estimate and against the geometry of the orbit.
#include <cmath>
#include <cstdio>
#include <vector>

#include "power/sunlight.h"
#include "power_fixture.h"

namespace {

using powerflight::Norm;
using powerflight::Rel;

constexpr double kPi = 3.141592653589793;
constexpr double kArrayGain = 22.6 * 0.22;  // [m^2] area x efficiency

struct Sample {
    double t;            // [s] since the start
    double f;            // illumination
    double array;        // [W] solar array output
    double charge;       // [W h]
    int state;           // battery
    bool cryoOn;
    double cryoPower;    // [W]
    double netPower;     // [W]
};

char Phase(double f) { return f == 1.0 ? 'L' : (f == 0.0 ? 'D' : 'p'); }

TEST(EclipseFlight, TwoOrbitsThroughTheShadow) {
    const double step = 1.0;
    powerflight::World w(step);
    Pelmarin* p = w.SunPointedOrbit(400000.0);
    ASSERT_NE(p, nullptr);

    // Orbit and shadow geometry from the host's positions at the start.
    const double r = Norm(Rel(w.vessel, w.earth));
    const double period = 2 * kPi * std::sqrt(r * r * r / powerflight::kEarthGM);
    const double Rp = oapiGetSize(w.earth), Rs = oapiGetSize(w.sun);
    const double sunDistance = Norm(Rel(w.sun, w.earth));
    const double S = 1367.5 / std::pow(sunDistance / powerflight::kAU, 2);
    // A circular orbit at beta 0 is in (partial) shadow while the angle between
    // the directions to the Earth's and the Sun's centres is under the sum of
    // their apparent radii; that angle is the orbit angle from the anti-sun
    // point, so the shadow spans 2 (ap + as) of each turn.
    const double ap = std::asin(Rp / r), as = std::asin(Rs / sunDistance);
    const double geometric = period * (ap + as) / kPi;
    const double estimate = power::EclipseDurationEstimate(*p, p->celestialBodies->GetStar());
    EXPECT_NEAR(power::BetaAngle(*p, p->celestialBodies->GetStar()), 0.0, 1e-6);

    std::vector<Sample> samples;
    while (w.world->SimTime() < 2 * period) {
        w.world->Frame();
        samples.push_back({w.world->SimTime(), power::IlluminationFraction(w.vessel, w.earth, w.sun),
                           p->electrical.solarArrayPower, p->electrical.batteryCharge, p->electrical.batteryState, p->electrical.cryocoolerOn,
                           p->electrical.cryocoolerPower, p->electrical.netPower});
    }
    EXPECT_NEAR(p->body.missionTime, w.world->SimTime(), 1e-6);

    // Over the subsolar point, between the Sun and the Earth: fully lit, the
    // array face-on and the day side below shining on its back at 0.3.
    const Sample& first = samples.front();
    EXPECT_EQ(first.f, 1.0);
    const double view = std::pow((Rp + 100000.0) / r, 2);
    EXPECT_NEAR(first.array, kArrayGain * S * (1.0 + 0.3 * view * 0.3), 2.0);

    // Phases once per orbit: lit, partial, dark, partial, lit.
    std::string phases;
    for (const Sample& s : samples) {
        if (phases.empty() || phases.back() != Phase(s.f)) phases += Phase(s.f);
    }
    EXPECT_EQ(phases, "LpDpLpDpL");

    // Time in shadow (any part of the Sun hidden), per eclipse.
    std::vector<double> shadows;
    bool inShadow = false;
    for (const Sample& s : samples) {
        if (s.f < 1.0 && !inShadow) shadows.push_back(0.0);
        inShadow = s.f < 1.0;
        if (inShadow) shadows.back() += step;
    }
    ASSERT_EQ(shadows.size(), 2u);
    for (double measured : shadows) {
        std::printf("shadow per orbit: measured %.1f s, estimate %.1f s (%+.3f %%), geometry %.1f s (%+.3f %%)\n",
                    measured, estimate, 100 * (measured / estimate - 1), geometric,
                    100 * (measured / geometric - 1));
        EXPECT_NEAR(measured / estimate, 1.0, 0.01);
        EXPECT_NEAR(measured, geometric, 2 * step + 0.0005 * geometric);
    }

    // The bus through the shadow and after it.
    double shadowDrain = 0.0, litCharge = 0.0;
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const Sample& prev = samples[i - 1];
        SCOPED_TRACE(testing::Message() << "t = " << s.t);
        if (s.f == 0.0) {
            // The battery holds the bus at 2600 W; 2593 W after the 7 W unit
            // is too little for the cryocooler.
            ASSERT_EQ(s.array, 0.0);
            ASSERT_EQ(s.state, 1);
            ASSERT_LT(s.charge, prev.charge);
            shadowDrain += prev.charge - s.charge;
            ASSERT_FALSE(s.cryoOn);
            ASSERT_EQ(s.cryoPower, 0.0);
            ASSERT_NEAR(s.netPower, 2593.0, 1e-9);
        } else if (s.f == 1.0 && prev.f == 1.0) {
            ASSERT_TRUE(s.cryoOn);
            ASSERT_GE(s.cryoPower, 2600.0);
            if (s.charge < 3200.0 && s.t > shadows[0]) {
                // Recharging at 1404 W; what is left after the charger and the
                // unit runs the cryocooler.
                ASSERT_EQ(s.state, 2);
                ASSERT_NEAR(s.charge - prev.charge, 1404.0 * step / 3600.0, 1e-9);
                litCharge += s.charge - prev.charge;
                ASSERT_NEAR(s.cryoPower, std::min(7000.0, 0.95 * s.array - 1404.0 / 0.85 - 7.0), 1e-6);
            }
        }
    }
    // Dark time x 2736.84 W (2600 W through the 0.95 conditioner).
    int darkFrames = 0;
    for (const Sample& s : samples) darkFrames += s.f == 0.0;
    EXPECT_NEAR(shadowDrain, darkFrames * step * 2600.0 / 0.95 / 3600.0, 1e-6);
    EXPECT_GT(litCharge, 0.0);
    EXPECT_EQ(p->electrical.batteryCycles, 2);  // one charging period begun after each shadow
    std::printf("battery: %.1f W h drained in shadow, %.1f W h recharged, %.1f W h at the end\n", shadowDrain,
                litCharge, p->electrical.batteryCharge);
}

}  // namespace

namespace {

// Orbits whose shadow the estimate leaves out: one seen face-on from the Sun
// (beta 90 degrees, above asin(R / (R + h)) = 70.2 degrees) and one of
// eccentricity 0.5625 (1.25 times the circular speed at 400 km).
TEST(EclipseEstimate, NoneFaceOnToTheSunNorForEccentricOrbits) {
    powerflight::World w(1.0);
    const VECTOR3 s = pmath::Unit(Rel(w.sun, w.earth));
    const double r = 6771000.0, vc = std::sqrt(powerflight::kEarthGM / r);
    const VECTOR3 across = pmath::Unit(pmath::Cross({0, 1, 0}, s));  // in the ecliptic, square to the Sun
    const struct {
        const char* name;
        VECTOR3 rpos, rvel;
        double betaDeg;
    } cases[] = {
        {"face-on", r * across, vc * VECTOR3{0, 1, 0}, 90.0},  // the plane square to the Sun's direction
        {"eccentric", r * s, 1.25 * vc * across, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::VesselSpawn spawn;
        spawn.name = c.name;
        spawn.className = "Pelmarin";
        spawn.rpos = c.rpos;
        spawn.rvel = c.rvel;
        Pelmarin* p = static_cast<Pelmarin*>(w.world->Interface(w.world->CreateVessel(spawn)));
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(std::fabs(power::BetaAngle(*p, p->celestialBodies->GetStar())) * 180.0 / kPi, c.betaDeg, 1e-3);
        EXPECT_EQ(power::EclipseDurationEstimate(*p, p->celestialBodies->GetStar()), 0.0);
    }
}

}  // namespace
