// The heat balance against the figures worked out by hand for the body, the
// tank and its insulation.
#include <gtest/gtest.h>

#include "power/thermal.h"

namespace {

struct HeatCase {
    double heatLoad;       // [W]
    double cryocooler;     // [W]
    double surfaceT;       // [K]
    double boiloff;        // [kg/day]
    double tolerance;      // [kg/day] half a unit of the last digit given
};

const HeatCase kHeatCases[] = {
    {1000, 0, 81.116, 1.808, 5e-4},
    {1000, 2600, 81.116, 0.1644, 5e-5},
    {1000, 7000, 81.116, 0.0, 0.0},  // the cryocooler lifts more than leaks in
    {5000, 2600, 121.296, 1.5065, 5e-5},
};

TEST(HeatBalance, SurfaceTemperatureAndBoiloff) {
    for (const HeatCase& c : kHeatCases) {
        SCOPED_TRACE(testing::Message() << c.heatLoad << " W, cryocooler " << c.cryocooler << " W");
        const double T = power::SurfaceTemperature(c.heatLoad);
        EXPECT_NEAR(T, c.surfaceT, 5e-4);
        EXPECT_NEAR(power::BoiloffRate(T, 13.8, c.cryocooler) * 86400.0, c.boiloff, c.tolerance);
    }
}

TEST(HeatBalance, ColdSurfaceBoilsNothingOff) {
    // Below the liquid's temperature the flux points outward: no boil-off, not a negative one.
    EXPECT_LT(power::TankHeatFlux(220, 10.0, 13.8), 0.0);
    EXPECT_EQ(power::BoiloffRate(10.0, 13.8, 0.0), 0.0);
}

TEST(TankGeometry, AreasVolumeDensityAndUllage) {
    EXPECT_NEAR(power::kRadiatingArea, 599.0476836459318, 1e-9);
    EXPECT_NEAR(power::kTankArea, 640.1412917856265, 1e-9);
    EXPECT_NEAR(power::kTankVolume, 944.3574578524879, 1e-9);
    EXPECT_NEAR(power::Lh2Density(13.8), 64.19616679955232, 1e-9);
    // A full main tank: 925.29 m^3 of liquid in 944.357 m^3 leaves 2 %.
    EXPECT_NEAR(59400.0 / power::Lh2Density(13.8), 925.29, 0.005);
    EXPECT_EQ(static_cast<int>(power::UllagePercent(59400.0, 13.8)), 2);
    EXPECT_EQ(static_cast<int>(power::UllagePercent(0.0, 13.8)), 100);
}

}  // namespace
