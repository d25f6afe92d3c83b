// The battery in flight at the limits of what it can give: a threshold far
// above anything the bus can use is taken, and a battery drains by the energy
// it actually gave, so neither the bus nor the heat it makes can exceed what
// the battery held.
#include <cmath>
#include <string>

#include "power_fixture.h"

namespace {

using powerflight::Rel;

// A Pelmarin in the shadow over midnight at 400 km: no array output.
Pelmarin* InShadow(powerflight::World& w) {
    const VECTOR3 s = pmath::Unit(Rel(w.sun, w.earth));
    const double r = 6771000.0;
    host::VesselSpawn spawn;
    spawn.name = "Pelmarin-1";
    spawn.className = "Pelmarin";
    spawn.rpos = -r * s;
    spawn.rvel = std::sqrt(powerflight::kEarthGM / r) * VECTOR3{0, 1, 0};
    w.vessel = w.world->CreateVessel(spawn);
    return static_cast<Pelmarin*>(w.world->Interface(w.vessel));
}

TEST(BatteryLimits, PetawattThresholdEmptiesTheBatteryInOneStepAndNoMore) {
    powerflight::World w(0.1);
    Pelmarin* p = InShadow(w);
    ASSERT_NE(p, nullptr);
    char text[] = "DISCHARGE THRESHOLD 1e15";
    ASSERT_EQ(w.world->SendGeneric(w.vessel, 11604, 0, text), 1);
    EXPECT_EQ(p->electrical.dischargeThreshold, 1e15);
    char notANumber[] = "DISCHARGE THRESHOLD inf";
    ASSERT_EQ(w.world->SendGeneric(w.vessel, 11604, 0, notANumber), 1);
    EXPECT_EQ(p->electrical.dischargeThreshold, 1e15) << "refused, the threshold kept";

    const double mainBefore = p->GetPropellantMass(p->body.mainTank);
    w.world->Frame();
    ASSERT_EQ(p->electrical.solarArrayPower, 0.0);
    // The whole 3200 W h in the 0.1 s step: 1.152e8 W, 1.0944e8 W on the bus.
    EXPECT_EQ(p->electrical.batteryCharge, 0.0);
    EXPECT_NEAR(p->electrical.netPower, 1.0944e8 - 7.0 - 7000.0, 1.0);
    for (int i = 0; i < 9; ++i) w.world->Frame();
    // Empty: nothing more for the bus.
    EXPECT_EQ(p->electrical.batteryCharge, 0.0);
    EXPECT_EQ(p->electrical.netPower, 0.0);
    EXPECT_FALSE(p->electrical.cdhOn);
    // The bus losses of that step, 5% of 11.5 MJ, would boil about 1.2 kg of
    // hydrogen (446 kJ/kg) if all of it reached the tank; radiated from the
    // body for one step, well under a gram boils.
    EXPECT_LT(mainBefore - p->GetPropellantMass(p->body.mainTank), 1e-3);
}

TEST(BatteryLimits, NearlyEmptyBatteryGivesOnlyWhatItHolds) {
    powerflight::World w(0.1);
    Pelmarin* p = InShadow(w);
    ASSERT_NE(p, nullptr);
    p->electrical.batteryCharge = 0.01;  // [W h] 36 J
    w.world->Frame();
    // 36 J over the 0.1 s step is 360 W from the battery, 342 W on the bus, 335
    // after the unit; the default 2600 W threshold is out of reach.
    EXPECT_EQ(p->electrical.batteryCharge, 0.0);
    EXPECT_NEAR(p->electrical.netPower, 0.95 * 360.0 - 7.0, 1e-9);
    EXPECT_FALSE(p->electrical.cryocoolerOn);
    w.world->Frame();
    EXPECT_EQ(p->electrical.netPower, 0.0);  // empty: nothing for the bus, the unit is off
    EXPECT_FALSE(p->electrical.cdhOn);
}

}  // namespace
