// Launch-mode rules: the two ascent abort criteria with their persistence, the
// safe parking orbit, the configuration errors, and the error-line memory that
// keeps a lasting error from flooding the log.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "launch_safety.h"

namespace {

using shared::EarthOrbit;
using shared::EvaluateLaunchStep;
using shared::LaunchVerdict;
using shared::OrbitVerdict;

constexpr double R = 6371000.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

EarthOrbit Orbit(double periAltKm, double apoAltKm) {
    EarthOrbit o;
    o.earthFound = true;
    o.earthRadius = R;
    o.aboutEarth = true;
    o.periDist = R + periAltKm * 1000.0;
    o.apoDist = R + apoAltKm * 1000.0;
    return o;
}

struct Counters {
    int g = 0;
    int p = 0;
    double lastP = kInf;
    LaunchVerdict Step(double accelG, double pressure, double dt = 0.1, const EarthOrbit& o = Orbit(100, 200)) {
        return EvaluateLaunchStep(g, p, lastP, accelG, pressure, dt, o);
    }
};

TEST(LaunchCriteria, FiveStepsAboveSevenGDestroyFourDoNot) {
    Counters c;
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(c.Step(7.5, 0.0).gLimitExceeded) << i;
    EXPECT_FALSE(c.Step(7.0, 0.0).gLimitExceeded);  // exactly 7 g does not count
    EXPECT_EQ(c.g, 0);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(c.Step(7.01, 0.0).gLimitExceeded) << i;
    EXPECT_TRUE(c.Step(7.01, 0.0).gLimitExceeded);
    EXPECT_EQ(c.g, 5);
}

TEST(LaunchCriteria, ThirdStepOfPressureRiseAbove100PaPerSecondDestroys) {
    Counters c;
    EXPECT_FALSE(c.Step(1.0, 50000.0).pressureIncreased);  // first reading: from +infinity, a fall
    EXPECT_EQ(c.lastP, 50000.0);
    EXPECT_FALSE(c.Step(1.0, 50010.0).pressureIncreased);  // exactly 100 Pa/s does not count
    EXPECT_EQ(c.p, 0);
    EXPECT_FALSE(c.Step(1.0, 50020.5).pressureIncreased);  // 105 Pa/s
    EXPECT_FALSE(c.Step(1.0, 50031.0).pressureIncreased);
    const LaunchVerdict v = c.Step(1.0, 50041.5);
    EXPECT_TRUE(v.pressureIncreased);
    EXPECT_FALSE(v.gLimitExceeded);
    EXPECT_EQ(c.p, 3);
}

TEST(LaunchCriteria, ZeroLengthStepMeasuresNoRate) {
    Counters c;
    c.Step(1.0, 1000.0);
    c.Step(1.0, 1020.0);  // 200 Pa/s: one count
    ASSERT_EQ(c.p, 1);
    c.Step(1.0, 1030.0, 0.0);  // neither an infinite rise nor a reset
    EXPECT_EQ(c.p, 1);
    EXPECT_EQ(c.lastP, 1020.0);
}

TEST(LaunchCriteria, BothCriteriaAreJudgedOnTheSameStep) {
    Counters c;
    c.g = 4;
    c.p = 2;
    c.lastP = 1000.0;
    const LaunchVerdict v = c.Step(8.0, 1100.0);
    EXPECT_TRUE(v.gLimitExceeded);
    EXPECT_TRUE(v.pressureIncreased);
}

TEST(ParkingOrbit, VerdictsOfTheOrbitTest) {
    EarthOrbit noEarth;
    EarthOrbit otherBody = Orbit(300, 300);
    otherBody.aboutEarth = false;
    EarthOrbit open = Orbit(300, 300);
    open.apoDist = -5e7;  // hyperbolic: the host reports a negative apoapsis
    struct Case {
        const char* what;
        EarthOrbit orbit;
        OrbitVerdict verdict;
    } cases[] = {
        {"circular 300 km", Orbit(300, 300), OrbitVerdict::PARKED},
        {"exactly 280 x 420", Orbit(280, 420), OrbitVerdict::PARKED},
        {"perigee just below 280", Orbit(279.999, 400), OrbitVerdict::NOT_PARKED},
        {"apogee just above 420", Orbit(300, 420.001), OrbitVerdict::NOT_PARKED},
        {"suborbital", Orbit(-2000, 150), OrbitVerdict::NOT_PARKED},
        {"escaping", open, OrbitVerdict::NOT_PARKED},
        {"no Earth", noEarth, OrbitVerdict::NO_EARTH},
        {"not about Earth", otherBody, OrbitVerdict::NOT_EARTH_ORBIT},
    };
    for (const Case& k : cases) {
        Counters c;
        EXPECT_EQ(c.Step(1.0, 0.0, 0.1, k.orbit).orbit, k.verdict) << k.what;
    }
}

TEST(ErrorLineMemory, WritesALastingErrorOnceAndAgainWhenItReturns) {
    shared::ErrorLogOnce m;
    EXPECT_TRUE(m.ShouldWrite(shared::kNoEarthLog));
    EXPECT_FALSE(m.ShouldWrite(shared::kNoEarthLog));
    EXPECT_FALSE(m.ShouldWrite("No Earth in the system"));  // the same text, wherever it is held
    EXPECT_TRUE(m.ShouldWrite(shared::kNotEarthOrbitLog));  // a different error starts
    EXPECT_FALSE(m.ShouldWrite(shared::kNotEarthOrbitLog));
    EXPECT_TRUE(m.ShouldWrite(shared::kNoEarthLog));  // and the first one again is news
    m.Clear();  // a step without error
    EXPECT_TRUE(m.ShouldWrite(shared::kNoEarthLog));
    EXPECT_FALSE(m.ShouldWrite(nullptr));  // nothing to write
    EXPECT_FALSE(m.ShouldWrite(shared::kNoEarthLog));
}

TEST(ErrorLineMemory, KeepsItsOwnCopyOfTheLine) {
    // The caller's text may change or go after the call.
    shared::ErrorLogOnce m;
    char line[32];
    std::strcpy(line, "No Earth in the system");
    ASSERT_TRUE(m.ShouldWrite(line));
    std::strcpy(line, "overwritten");
    EXPECT_FALSE(m.ShouldWrite("No Earth in the system"));
    EXPECT_TRUE(m.ShouldWrite(line));
}

}  // namespace
