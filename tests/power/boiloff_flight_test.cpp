// Hydrogen boiled off the main tank in flight: a day in a 400 km orbit at the
// default settings against the heat balance at the loads the vessel had, and
// a tank that a step's boil-off would take below empty.
#include <cmath>
#include <cstdio>

#include "power/thermal.h"
#include "power_fixture.h"

namespace {

TEST(BoiloffFlight, OneDayInLowOrbitFollowsTheHeatBalance) {
    // 30 s frames: the loads change with the shadow, and each frame's boil-off
    // is taken at the loads of that frame.
    const double step = 30.0;
    powerflight::World w(step);
    Pelmarin* p = w.SunPointedOrbit(400000.0);
    ASSERT_NE(p, nullptr);
    const double before = p->GetPropellantMass(p->body.mainTank);
    const double secondBefore = p->GetPropellantMass(p->body.secondTank);
    double expected = 0.0;  // [kg]
    double coolerOff = 0.0;  // [s]
    while (w.world->SimTime() < 86400.0 - 1e-6) {
        w.world->Frame();
        const double T = std::pow(p->electrical.heatLoad / (0.8 * 0.85 * power::kRadiatingArea * 5.6704e-8), 0.25);
        ASSERT_NEAR(p->thermal.surfaceTemperature, T, 1e-9);
        const double rate = power::BoiloffRate(T, 13.8, p->electrical.cryocoolerPower);
        ASSERT_NEAR(p->thermal.boiloffRate, rate * 86400.0, 1e-12);
        expected += rate * step;
        if (p->electrical.cryocoolerPower == 0.0) coolerOff += step;
    }
    EXPECT_NEAR(p->body.missionTime, 86400.0, 1e-6);
    const double boiled = before - p->GetPropellantMass(p->body.mainTank);
    std::printf("a day at 400 km: %.4f kg boiled off (heat balance %.4f kg), cryocooler off %.0f s\n", boiled,
                expected, coolerOff);
    EXPECT_NEAR(boiled, expected, 1e-6);
    EXPECT_GT(boiled, 0.0);
    EXPECT_EQ(p->GetPropellantMass(p->body.secondTank), secondBefore);  // the RCS tank is not the cryogenic one
}

TEST(BoiloffFlight, EmptyingStepLeavesTheTankAtZero) {
    powerflight::World w(600.0);
    Pelmarin* p = w.SunPointedOrbit(400000.0);
    ASSERT_NE(p, nullptr);
    // Arrays stowed: no cryocooler, about 1.8 kg/day, 0.01 kg in a 600 s frame.
    p->body.deployState[0] = STOWED;
    p->SetPropellantMass(p->body.mainTank, 1e-4);
    w.world->Frame();
    EXPECT_GT(p->thermal.boiloffRate * 600.0 / 86400.0, 1e-4);
    EXPECT_EQ(p->GetPropellantMass(p->body.mainTank), 0.0);
    w.world->Frame();
    EXPECT_EQ(p->GetPropellantMass(p->body.mainTank), 0.0);
}

}  // namespace
