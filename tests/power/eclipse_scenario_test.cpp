// The example scenario scenarios/eclipse-orbit.scn as its mission script
// describes it: sunlit and tracking the Sun, then the shadow, then recharging.
#include <string>

#include "power_fixture.h"

namespace {

TEST(EclipseScenario, SunlightShadowAndRecharge) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.step = 1.0;
    host::World world(cfg);
    world.LoadScenario(std::string(TEST_SOURCE_DIR) + "/scenarios/eclipse-orbit.scn");
    Pelmarin* p = static_cast<Pelmarin*>(world.Interface(world.VesselByName("Pelmarin-1")));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->autopilot.trackSun);

    world.RunUntil(1200.0);  // turned to the Sun, battery topped up
    EXPECT_GT(p->electrical.solarArrayPower, 6500.0);
    EXPECT_EQ(p->electrical.batteryCharge, 3200.0);
    EXPECT_TRUE(p->electrical.cryocoolerOn);
    const double mainAt1200 = p->GetPropellantMass(p->body.mainTank);

    world.RunUntil(2600.0);  // the middle of the shadow
    EXPECT_EQ(p->electrical.solarArrayPower, 0.0);
    EXPECT_EQ(p->electrical.batteryState, 1);
    EXPECT_LT(p->electrical.batteryCharge, 3200.0 - 700.0);
    EXPECT_FALSE(p->electrical.cryocoolerOn);

    world.RunUntil(5000.0);  // sunlight again
    EXPECT_EQ(p->electrical.batteryState, 2);
    EXPECT_TRUE(p->electrical.cryocoolerOn);
    EXPECT_LT(p->GetPropellantMass(p->body.mainTank), mainAt1200);
}

}  // namespace
