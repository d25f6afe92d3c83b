// Flight: orbits, burns, thruster levels, rotation and translation signs,
// atmosphere, ground contact, centre of gravity.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"

using namespace host;
using namespace hosttest;

namespace {

// A world whose only body is a speck of dust far away, so that a vessel
// feels (almost) nothing but its own thrust.
WorldConfig DeepSpace(double step) {
    WorldConfig cfg;
    BodySpec dust;
    dust.name = "Dust";
    dust.GM = 1e-9;
    dust.radius = 1.0;
    cfg.bodies = {dust};
    cfg.step = step;
    cfg.modulesDir = TEST_MODULES_DIR;
    return cfg;
}

VesselSpawn ProbeAt(const std::string& name, const std::string& body, VECTOR3 rpos, VECTOR3 rvel) {
    VesselSpawn s;
    s.name = name;
    s.className = "Probe";
    s.refBody = body;
    s.rpos = rpos;
    s.rvel = rvel;
    return s;
}

double Norm(const VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

TEST(Orbit, CircularOrbitKeepsRadiusAndEnergyOverTenOrbits) {
    World w(EarthOnly(1.0));
    VECTOR3 r, v;
    CircularOrbit(kEarthGM, kEarthR, 400e3, r, v);
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Earth", r, v));
    VESSEL* p = w.Interface(h);
    const double r0 = kEarthR + 400e3;
    const double e0 = 0.5 * kEarthGM / r0 - kEarthGM / r0;  // v^2/2 - mu/r of a circle
    const double period = 2 * M_PI * std::sqrt(r0 * r0 * r0 / kEarthGM);
    double worstR = 0, worstE = 0;
    while (w.SimTime() < 10 * period) {
        w.Frame();
        VESSELSTATUS st;
        p->GetStatus(st);
        double rr = Norm(st.rpos), vv = Norm(st.rvel);
        worstR = std::max(worstR, std::fabs(rr - r0) / r0);
        worstE = std::max(worstE, std::fabs((0.5 * vv * vv - kEarthGM / rr - e0) / e0));
    }
    EXPECT_LT(worstR, 1e-6);
    EXPECT_LT(worstE, 1e-6);
    RecordProperty("radius_drift", std::to_string(worstR));
    RecordProperty("energy_drift", std::to_string(worstE));
}

TEST(Thrust, ConstantThrustBurnFollowsTheRocketEquation) {
    World w(DeepSpace(0.1));
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0}));
    VESSEL* p = w.Interface(h);
    double m0 = p->GetMass();
    ASSERT_DOUBLE_EQ(m0, 1500.0);
    VECTOR3 v0;
    p->GetGlobalVel(v0);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    w.RunUntil(120.0);  // 2000 N / 3000 m/s = 2/3 kg/s for 120 s: 80 kg
    double m1 = p->GetMass();
    EXPECT_NEAR(m1, 1420.0, 1e-6);
    VECTOR3 v1;
    p->GetGlobalVel(v1);
    double dv = Norm(v1 - v0);
    double expected = 3000.0 * std::log(m0 / m1);
    EXPECT_NEAR(dv / expected, 1.0, 1e-3);
    EXPECT_NEAR(w.NonGravDeltaV(h) / expected, 1.0, 1e-3);
    PROPELLANT_HANDLE tank = p->GetPropellantHandleByIndex(0);
    EXPECT_NEAR(p->GetPropellantFlowrate(tank), 2.0 / 3.0, 1e-12);
}
