// About the star itself: no planet to hide it or shine on the vessel, so the
// array and the body see the direct sunlight alone, and there is no beta angle
// and no eclipse.
#include <cmath>

#include "power_fixture.h"

namespace {

using powerflight::Norm;
using powerflight::Rel;

constexpr double kPi = 3.141592653589793;

struct Facing {
    const char* name;
    VECTOR3 z;            // array face in global axes; the Sun lies along -y from the vessel
    double arrayFactor;   // face-on 1, back 0.3, edge-on 0
};

TEST(StarOrbit, DirectSunlightOnlyAndNoEclipse) {
    const double disk = kPi * 9.02 * 9.02 / 4.0, side = 16.63 * 9.02;
    const Facing cases[] = {
        {"face-on", {0, -1, 0}, 1.0},
        {"back to the Sun", {0, 1, 0}, 0.3},
        {"edge-on", {1, 0, 0}, 0.0},
    };
    for (const Facing& c : cases) {
        SCOPED_TRACE(c.name);
        powerflight::World w(1.0);
        // 1 AU above the ecliptic pole: the Earth is 1.4 AU away, the Sun the gravity reference.
        host::VesselSpawn spawn;
        spawn.name = "Pelmarin-1";
        spawn.className = "Pelmarin";
        spawn.refBody = "Sun";
        spawn.rpos = {0, powerflight::kAU, 0};
        spawn.rvel = {std::sqrt(1.32712440018e20 / powerflight::kAU), 0, 0};
        w.vessel = w.world->CreateVessel(spawn);
        Pelmarin* p = static_cast<Pelmarin*>(w.world->Interface(w.vessel));
        ASSERT_NE(p, nullptr);
        // The array faces c.z: a rotation taking the vessel's z there.
        const VECTOR3 z = c.z;
        const VECTOR3 x = std::fabs(z.y) > 0.5 ? VECTOR3{1, 0, 0} : VECTOR3{0, 0, 1};
        const VECTOR3 y = pmath::Cross(z, x);
        p->SetRotationMatrix(pmath::MakeMatrix(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z));
        w.world->Frame();
        ASSERT_EQ(p->GetGravityRef(), w.sun);

        pelmarin::UpdateSolarInput(*p, *p->celestialBodies, p->electrical);
        const double S = 1367.5 / std::pow(Norm(Rel(w.vessel, w.sun)) / powerflight::kAU, 2);
        EXPECT_NEAR(p->electrical.solarArrayPower, 22.6 * 0.22 * S * c.arrayFactor, 1e-6 * S);
        // Absorbed sunlight alone: no reflected light, no planetary infrared.
        // The body's outline from the actual angle between its axis and the
        // Sun (the frame's motion turns the Sun by 2e-7 rad, and the side
        // shows 150 m^2 per radian of it).
        VECTOR3 axis;
        p->GlobalRot({0, 0, 1}, axis);
        const VECTOR3 toSun = Rel(w.sun, w.vessel);
        const double angle = std::atan2(Norm(pmath::Cross(axis, toSun)), pmath::Dot(axis, toSun));
        const double area = std::fabs(std::cos(angle)) * disk + std::fabs(std::sin(angle)) * side;
        EXPECT_NEAR(p->electrical.heatLoad, 0.08 * area * S, 1e-6 * S);
        EXPECT_EQ(power::BetaAngle(*p, p->celestialBodies->GetStar()), 0.0);
        EXPECT_EQ(power::EclipseDurationEstimate(*p, p->celestialBodies->GetStar()), 0.0);
    }
}

}  // namespace
