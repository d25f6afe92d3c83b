// Right ascension and declination as a pointing target, against the textbook
// equatorial-to-ecliptic conversion and the host's axes (x = ecliptic X,
// y = ecliptic north pole Z, z = ecliptic Y).
#include "sky.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math_test_support.h"
#include "rotations.h"

using namespace pmath;
using mtest::kDeg;
using mtest::MaxAbsDiff;

namespace {

const VECTOR3 kZ{0, 0, 1};
const double kEps = 23.439291 * kDeg;

// Ecliptic longitude λ and latitude β of (α, δ): sin β = sin δ cos ε −
// cos δ sin ε sin α and tan λ = (sin α cos ε + tan δ sin ε) / cos α (the tan
// form multiplied through by cos δ); then the host direction
// (cos β cos λ, sin β, cos β sin λ).
VECTOR3 TextbookHostDirection(double ra, double dec, double eps) {
    const double lambda = std::atan2(std::sin(ra) * std::cos(dec) * std::cos(eps) + std::sin(dec) * std::sin(eps),
                                     std::cos(ra) * std::cos(dec));
    const double beta = std::asin(std::sin(dec) * std::cos(eps) - std::cos(dec) * std::sin(eps) * std::sin(ra));
    return {std::cos(beta) * std::cos(lambda), std::sin(beta), std::cos(beta) * std::sin(lambda)};
}

// The pilot's degrees become radians in single precision.
double SingleRadians(float deg) { return static_cast<double>(deg * 0.017453292f); }

TEST(RaDecToEuler, LandmarksOfTheSky) {
    struct Case {
        float ra, dec;
        VECTOR3 dir;
    } cases[] = {
        {0, 0, {1, 0, 0}},                                  // vernal equinox
        {180, 0, {-1, 0, 0}},                               // autumn equinox
        {90, 23.439291f, {0, 0, 1}},                        // summer solstice: ecliptic longitude 90°
        {0, 90, {0, std::cos(kEps), std::sin(kEps)}},       // celestial north pole
        {270, 90 - 23.439291f, {0, 1, 0}},                  // ecliptic north pole
        {90, 90 - 23.439291f, {0, std::cos(2 * kEps), std::sin(2 * kEps)}},
    };
    for (const Case& c : cases) {
        const VECTOR3 e = RaDecToEuler(c.ra, c.dec);
        EXPECT_EQ(e.z, 0.0);
        EXPECT_LT(MaxAbsDiff(RotateEuler(kZ, e), c.dir), 2e-6) << c.ra << " " << c.dec;
    }
}

TEST(RaDecToEuler, AgreesWithTheTextbookConversion) {
    mtest::Random rnd(51);
    mtest::WorstError worst("RaDecToEuler direction vs textbook");
    const double eps = static_cast<double>(23.439291f * 0.017453292f);
    for (int n = 0; n < 20000; ++n) {
        const float ra = static_cast<float>(rnd.Uniform(-30, 390));
        const float dec = static_cast<float>(rnd.Uniform(-89.99, 89.99));
        const VECTOR3 e = RaDecToEuler(ra, dec);
        EXPECT_EQ(e.z, 0.0);
        worst.Add(MaxAbsDiff(RotateEuler(kZ, e), TextbookHostDirection(SingleRadians(ra), SingleRadians(dec), eps)));
    }
    EXPECT_LT(worst.Value(), 1e-12);
}

}  // namespace
