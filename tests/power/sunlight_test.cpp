// Sunlight geometry: the projected body, the albedo table, the fraction of
// the star's disk the planet leaves visible, and the shadow of a circular orbit.
#include <gtest/gtest.h>

#include <cmath>

#include "power/sunlight.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSunRadius = 6.957e8;      // [m]
constexpr double kEarthRadius = 6371000.0;  // [m]
constexpr double kAU = 1.495978707e11;      // [m]

TEST(ProjectedArea, EndDiskSideAndBetween) {
    const double disk = kPi * 9.02 * 9.02 / 4.0, side = 16.63 * 9.02;
    EXPECT_NEAR(power::ProjectedArea(0.0, 16.63, 9.02), disk, 1e-9);
    EXPECT_NEAR(power::ProjectedArea(kPi / 2, 16.63, 9.02), side, 1e-9);
    EXPECT_NEAR(power::ProjectedArea(kPi, 16.63, 9.02), disk, 1e-9);
    EXPECT_NEAR(power::ProjectedArea(kPi / 4, 16.63, 9.02), (disk + side) * std::sqrt(0.5), 1e-9);
}

TEST(PlanetAlbedo, TableByNamePrefixIgnoringCase) {
    const struct {
        const char* name;
        double albedo;
    } cases[] = {{"Earth", 0.3}, {"EARTH", 0.3}, {"earth2", 0.3}, {"Ear", 0.1},      {"Venus", 0.8},
                 {"Mars", 0.29}, {"Moon", 0.073}, {"Mercury", 0.12}, {"Jupiter", 0.343}, {"Saturn", 0.342},
                 {"Uranus", 0.343}, {"Neptune", 0.282}, {"Pluto", 0.1}, {"", 0.1}};
    for (const auto& c : cases) EXPECT_EQ(power::PlanetAlbedo(c.name), c.albedo) << c.name;
    EXPECT_EQ(power::PlanetAlbedo(nullptr), 0.1);
}

TEST(EclipseFraction, CircularOrbitShadow) {
    const double R = kEarthRadius, h = R / 16.0;
    EXPECT_NEAR(power::EclipseFraction(R, h, 0.0), std::acos(std::sqrt(33.0) / 17.0) / kPi, 1e-12);
    EXPECT_NEAR(power::EclipseFraction(R, h, 0.0), 0.390, 5e-4);
    const double betaStar = std::asin(R / (R + h));
    EXPECT_GT(power::EclipseFraction(R, h, betaStar - 1e-3), 0.0);
    EXPECT_EQ(power::EclipseFraction(R, h, betaStar + 1e-9), 0.0);
    EXPECT_EQ(power::EclipseFraction(R, h, -betaStar - 1e-9), 0.0);
    EXPECT_EQ(power::EclipseFraction(R, h, 0.3), power::EclipseFraction(R, h, -0.3));
}

// The Sun 1 AU along +x from the Earth; a vessel at radius r whose position
// makes the angle phi with the anti-sun direction.
double EarthOrbitIllumination(double phi, double r = 6771000.0) {
    const VECTOR3 sunFromEarth{kAU, 0, 0};
    const VECTOR3 vessel{-r * std::cos(phi), 0, r * std::sin(phi)};
    return power::IlluminationFromGeometry(kSunRadius, kEarthRadius, sunFromEarth - vessel, -vessel, kAU);
}

TEST(Illumination, DeepShadowAndDaySide) {
    EXPECT_EQ(EarthOrbitIllumination(0.0), 0.0);
    EXPECT_EQ(EarthOrbitIllumination(0.5), 0.0);
    EXPECT_EQ(EarthOrbitIllumination(2.0), 1.0);
    // Between the star and the planet the two directions are opposite, which
    // the angle measure reads as 0: only the distances keep it lit.
    EXPECT_EQ(EarthOrbitIllumination(kPi), 1.0);
    EXPECT_EQ(EarthOrbitIllumination(kPi, 1e9), 1.0);
    EXPECT_EQ(EarthOrbitIllumination(kPi - 0.01), 1.0);
}

// Seen from a vessel 6771 km from the Earth's centre, the Sun's centre at the
// angle theta from the Earth's, 1 AU + 6771 km away.
double IlluminationAtSeparation(double theta) {
    const double r = 6771000.0, dvs = kAU + r;
    const VECTOR3 planetFromVessel{r, 0, 0};
    const VECTOR3 starFromVessel{dvs * std::cos(theta), dvs * std::sin(theta), 0};
    const VECTOR3 d = starFromVessel - planetFromVessel;
    return power::IlluminationFromGeometry(kSunRadius, kEarthRadius, starFromVessel, planetFromVessel,
                                           std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

TEST(Illumination, PassesContinuouslyThroughThePenumbra) {
    const double ap = std::asin(kEarthRadius / 6771000.0), as = std::asin(kSunRadius / (kAU + 6771000.0));
    // Partial from ap - as to ap + as: sweep it, and very finely across both tangencies.
    double last = 0.0;
    int partial = 0;
    for (double theta = ap - 2 * as; theta < ap + 2 * as; theta += as / 2000.0) {
        const double f = IlluminationAtSeparation(theta);
        ASSERT_TRUE(std::isfinite(f)) << theta;
        ASSERT_GE(f, last - 1e-12) << theta;
        ASSERT_LE(f, 1.0);
        if (f > 0.0 && f < 1.0) ++partial;
        last = f;
    }
    EXPECT_EQ(last, 1.0);
    EXPECT_NEAR(partial, 2 * 2000, 2);
    for (double edge : {ap - as, ap + as}) {
        for (double theta = edge - 1e-8; theta < edge + 1e-8; theta += 1e-11) {
            const double f = IlluminationAtSeparation(theta);
            ASSERT_TRUE(std::isfinite(f)) << theta;
            ASSERT_TRUE(f >= 0.0 && f <= 1.0) << theta;
            if (edge == ap - as) {
                ASSERT_LT(f, 1e-5);
            } else {
                ASSERT_GT(f, 1.0 - 1e-5);
            }
        }
    }
    // With the star's centre on the limb, a little more than half of its disk
    // shows (the limb bulges into it).
    // Worked to 40 digits from the overlap's acos formula.
    EXPECT_NEAR(IlluminationAtSeparation(1.229), 0.9421054409457863, 1e-12);
    const double half = IlluminationAtSeparation(ap);
    EXPECT_GT(half, 0.5);
    EXPECT_LT(half, 0.51);
}

TEST(Illumination, AnnularBeyondTheUmbra) {
    // A Moon-sized body: its umbra ends 3.7e8 m behind it; from 1e9 m behind,
    // on the axis, it blots out a small disk inside the Sun's.
    const double Rp = 1737400.0, behind = 1e9;
    const VECTOR3 planetFromVessel{-behind, 0, 0};
    const VECTOR3 starFromVessel{-(kAU + behind), 0, 0};
    const double f = power::IlluminationFromGeometry(kSunRadius, Rp, starFromVessel, planetFromVessel, kAU);
    const double ratio = (Rp / behind) / (kSunRadius / (kAU + behind));  // angular radii, small angles
    EXPECT_NEAR(f, 1.0 - ratio * ratio, 1e-4);
    EXPECT_LT(f, 1.0);
}

}  // namespace
