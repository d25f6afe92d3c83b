// The black-body colour of the reactor glow and the colour-matching table it
// is integrated over.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "propulsion/cie1931.h"
#include "propulsion/glow.h"

namespace {

using propulsion::BlackbodyColour;
using propulsion::kCie1931;

TEST(Cie1931Table, StandardObserverAtFiveNanometres) {
    // First row (380 nm) and a few well-known entries of the 2-degree observer.
    EXPECT_EQ(kCie1931[0][0], 0.0014);
    EXPECT_EQ(kCie1931[0][1], 0.0000);
    EXPECT_EQ(kCie1931[0][2], 0.0065);
    EXPECT_EQ(kCie1931[(555 - 380) / 5][1], 1.0000) << "y peaks at 555 nm";
    EXPECT_EQ(kCie1931[(600 - 380) / 5][0], 1.0622);
    EXPECT_EQ(kCie1931[80][0], 0.0000) << "780 nm";
    for (int i = 0; i < propulsion::kCieRows; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(kCie1931[i][k], 0.0);
            EXPECT_EQ(std::round(kCie1931[i][k] * 1e4) / 1e4, kCie1931[i][k]) << "four decimals";
        }
    }
}

TEST(Cie1931Table, CommittedTableIsWhatTheGeneratorMakes) {
    const char* cmf = "/usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf";
    if (!std::ifstream(cmf)) GTEST_SKIP() << cmf << " missing (colord-data)";
    const std::string out = ::testing::TempDir() + "cie1931_regenerated.inc";
    const std::string cmd = std::string("bash ") + TEST_SOURCE_DIR + "/scripts/gen_cie1931_table.sh " + cmf + " " +
                            out + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(slurp(out), slurp(std::string(TEST_SOURCE_DIR) + "/core/propulsion/cie1931_table.inc"));
    std::remove(out.c_str());
}

TEST(BlackbodyColour, FullThrustAnd1500Kelvin) {
    // Red is limited from about 1.096 at 2900 K; at 1500 K red from about 1.42
    // and blue from about -0.056.
    struct Row {
        double t, r, g, b;
    };
    for (Row row : {Row{2900.0, 1.0, 0.896, 0.259}, Row{1500.0, 1.0, 0.343, 0.0}}) {
        const auto c = BlackbodyColour(row.t);
        ASSERT_TRUE(c.has_value()) << row.t;
        EXPECT_NEAR(c->r, row.r, 5e-4) << row.t;
        EXPECT_NEAR(c->g, row.g, 5e-4) << row.t;
        EXPECT_NEAR(c->b, row.b, 5e-4) << row.t;
    }
}

TEST(BlackbodyColour, TooColdToNormaliseGivesNoColour) {
    // 1000 N of reactor thrust is 26.1 K, 1065 N about 27.8 K.
    for (double t : {26.1, 27.7, propulsion::GlowTemperature(1065.0, 111000.0), 1.0, 1e-300, 0.0, -3.0, std::nan(""),
                     std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(BlackbodyColour(t).has_value()) << t;
    }
    EXPECT_TRUE(BlackbodyColour(28.0).has_value());
}

TEST(BlackbodyColour, NeverNaNAndAlwaysInRange) {
    for (double t = 27.0; t < 1e5; t *= 1.01) {
        const auto c = BlackbodyColour(t);
        if (!c) {
            EXPECT_LT(t, 28.0) << "only the coldest cores have no colour";
            continue;
        }
        for (double x : {c->r, c->g, c->b}) {
            ASSERT_FALSE(std::isnan(x)) << t;
            ASSERT_GE(x, 0.0) << t;
            ASSERT_LE(x, 1.0) << t;
        }
    }
}

TEST(BlackbodyColour, CacheAnswersAsAFreshComputation) {
    // A repeat, a change (also by one ulp), back again, and into and out of the
    // too-cold range: every answer is bit for bit what the sums give.
    const double t = 2900.0;
    const double sequence[] = {t, t, 1500.0, 1500.0, std::nextafter(1500.0, 2000.0), t, 20.0, 20.0, t, 0.0, t};
    propulsion::BlackbodyColourCache cached;
    for (double x : sequence) {
        const auto fresh = BlackbodyColour(x);
        const auto got = cached(x);
        ASSERT_EQ(got.has_value(), fresh.has_value()) << x;
        if (!fresh) continue;
        EXPECT_EQ(got->r, fresh->r) << x;
        EXPECT_EQ(got->g, fresh->g) << x;
        EXPECT_EQ(got->b, fresh->b) << x;
    }
}

TEST(BlackbodyColour, GlowTemperatureOfThrust) {
    EXPECT_DOUBLE_EQ(propulsion::GlowTemperature(111000.0, 111000.0), 2900.0);
    EXPECT_NEAR(propulsion::GlowTemperature(1000.0, 111000.0), 26.126, 1e-3);
}

}  // namespace
