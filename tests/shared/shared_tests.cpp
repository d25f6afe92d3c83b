// The pieces both vessel modules compile in: deployable motion, ascent
// criteria, HUD layout, the lift tables and the saves' numbers.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "airfoil.h"
#include "deployables.h"
#include "hud_text.h"
#include "launch_safety.h"
#include "scenario_keys.h"
#include "scenario_text.h"
#include "shortest_text.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(Deployables, StateTrailsPositionByOneFrame) {
    DeployState s = DEPLOYING;
    double pos = 0.0;
    // 0.1/s at 2.5 s steps moves 0.25 a frame (exact in binary): four moving
    // frames reach 1.0, the fifth changes the state.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(shared::StepDeployable(s, pos, 2.5));
        EXPECT_EQ(s, DEPLOYING) << "frame " << i;
        EXPECT_EQ(pos, 0.25 * i);
    }
    EXPECT_TRUE(shared::StepDeployable(s, pos, 2.5));
    EXPECT_EQ(s, DEPLOYED);
    EXPECT_EQ(pos, 1.0);
    EXPECT_FALSE(shared::StepDeployable(s, pos, 2.5));
}

TEST(Deployables, StowingClampsAtZeroAndStillStates) {
    DeployState s = STOWING;
    double pos = 0.05;
    EXPECT_TRUE(shared::StepDeployable(s, pos, 1.0));  // would go to -0.05
    EXPECT_EQ(pos, 0.0);
    EXPECT_EQ(s, STOWING);
    EXPECT_TRUE(shared::StepDeployable(s, pos, 1.0));
    EXPECT_EQ(s, STOWED);
    for (DeployState still : {DEPLOYED, STOWED}) {
        double p = 0.5;
        DeployState st = still;
        EXPECT_FALSE(shared::StepDeployable(st, p, 1.0));
        EXPECT_EQ(p, 0.5);
        EXPECT_EQ(st, still);
    }
}

TEST(Deployables, CheckoutWaitsForTheFirstTwoOnly) {
    DeployState parts[3] = {DEPLOYED, STOWED, STOWED};
    EXPECT_FALSE(shared::CheckoutDeployables(parts, 3));
    for (DeployState s : parts) EXPECT_EQ(s, DEPLOYING);  // all three set moving, part 0 included
    DeployState done[3] = {DEPLOYED, DEPLOYED, STOWING};
    EXPECT_TRUE(shared::CheckoutDeployables(done, 3));
    EXPECT_EQ(done[2], STOWING);  // the third is not waited for, nor touched
}

TEST(Deployables, DeploymentText) {
    char text[5];
    shared::DeploymentText(DEPLOYED, DEPLOYED, text);
    EXPECT_STREQ(text, "1O2O");
    shared::DeploymentText(STOWING, DEPLOYING, text);
    EXPECT_STREQ(text, "1x2o");
    shared::DeploymentText(STOWED, static_cast<DeployState>(7), text);
    EXPECT_STREQ(text, "1X2?");
}

TEST(AscentCriteria, AccelerationCountsStrictlyAboveAndRestarts) {
    int count = 0;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(shared::CountAccelerationStep(count, 7.01));
    EXPECT_FALSE(shared::CountAccelerationStep(count, 7.0));  // exactly 7 g does not count
    EXPECT_EQ(count, 0);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(shared::CountAccelerationStep(count, 8.0));
    EXPECT_TRUE(shared::CountAccelerationStep(count, 8.0));
}

TEST(AscentCriteria, PressureRiseRateAndPersistence) {
    int count = 0;
    double last = 1000.0;
    // 10 Pa in 0.1 s is exactly 100 Pa/s: does not count.
    EXPECT_FALSE(shared::CountPressureRiseStep(count, last, 1010.0, 0.1));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(last, 1010.0);
    EXPECT_FALSE(shared::CountPressureRiseStep(count, last, 1021.0, 0.1));
    EXPECT_FALSE(shared::CountPressureRiseStep(count, last, 1032.0, 0.1));
    EXPECT_TRUE(shared::CountPressureRiseStep(count, last, 1043.0, 0.1));
    // Starting from "no previous pressure" (infinity) never counts.
    int c2 = 0;
    double inf = INFINITY;
    EXPECT_FALSE(shared::CountPressureRiseStep(c2, inf, 101325.0, 0.1));
    EXPECT_EQ(c2, 0);
}

TEST(AscentCriteria, SafeParkingOrbitBounds) {
    const double R = 6371000.0;
    EXPECT_TRUE(shared::IsSafeParkingOrbit(R + 280000.0, R + 420000.0, R));
    EXPECT_FALSE(shared::IsSafeParkingOrbit(R + 279999.0, R + 300000.0, R));
    EXPECT_FALSE(shared::IsSafeParkingOrbit(R + 300000.0, R + 420001.0, R));
    EXPECT_FALSE(shared::IsSafeParkingOrbit(R - 1000.0, R + 300000.0, R));  // suborbital
}

TEST(HudLayout, WideAndSquareDisplays) {
    shared::HudLayout wide(1280, 720);  // H/W = 0.5625
    EXPECT_EQ(wide.X(), 210);
    EXPECT_EQ(wide.Y(0), 70);
    shared::HudLayout square(1024, 768);  // H/W = 0.75
    EXPECT_EQ(square.X(), 10);
    EXPECT_EQ(square.Y(0), 152);
    EXPECT_EQ(square.Y(27), 584);
}

// Records texts and colours as a HUD surface would.
class RecordingPad : public oapi::Sketchpad {
public:
    DWORD colour = 0x123456;
    struct Item { int x, y; DWORD colour; std::string text; };
    std::vector<Item> items;
    DWORD SetTextColor(DWORD c) override { DWORD p = colour; colour = c; return p; }
    bool Text(int x, int y, const char* s, int len) override {
        items.push_back({x, y, colour, std::string(s, static_cast<size_t>(len))});
        return true;
    }
};

TEST(HudText, DrawsInColourAndRestoresIt) {
    RecordingPad pad;
    shared::DrawHudLine(&pad, 10, 152, shared::kHudYellow, "dV %.1f", 12.345);
    // Outside text is never read as a format.
    shared::DrawHudText(&pad, 10, 168, shared::kHudGreen, "50%d %s");
    ASSERT_EQ(pad.items.size(), 2u);
    EXPECT_EQ(pad.items[0].text, "dV 12.3");
    EXPECT_EQ(pad.items[0].colour, shared::kHudYellow);
    EXPECT_EQ(pad.items[1].text, "50%d %s");
    EXPECT_EQ(pad.colour, 0x123456u);
}

TEST(ScenarioKeys, CaseInsensitivePrefixOverKeyLength) {
    EXPECT_TRUE(shared::MatchesKey("dap channels + - +", "DAP CHANNELS"));
    EXPECT_TRUE(shared::MatchesKey("BEACONS OFFxyz", "BEACONS OFF", 10));
    EXPECT_FALSE(shared::MatchesKey("DAP", "DAP CHANNELS"));
    EXPECT_FALSE(shared::MatchesKey(nullptr, "X"));
}

TEST(ScenarioKeys, ScenarioKeyIsAWholeWord) {
    const struct {
        const char* line;
        bool matches;
    } cases[] = {
        {"thrust 7", true},        {"THRUST\t7", true}, {"THRUST", true},
        {"THRUSTER_COUNT 3", false}, {"THRUST7", false}, {"THRUS", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shared::MatchesScenarioKey(c.line, "THRUST", 6), c.matches) << c.line;
    EXPECT_FALSE(shared::MatchesScenarioKey(nullptr, "THRUST", 6));
}

// The doubles the number texts are checked on: every kind of bit pattern,
// whole numbers, short decimals, powers of two (whose rounding interval is
// lopsided), subnormals and the edges of the range.
std::vector<double> NumbersToWrite() {
    std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 100000.0, 1e5 + 1, 1e6, 123456.0, 1234567.0,
                             1e-4, 1e-5, 1.5e-5, 1e15, 1e16, 1e21, 1e22, 1e23, 0x1p53, 0x1p53 + 2, 0x1p63,
                             9007199254740993.0, 5e-324, 2.2250738585072014e-308, 2.2250738585072009e-308,
                             1.7976931348623157e308, 3.141592653589793, 3165.696422343666, 6755356.381046001,
                             -4.915934677804632e-06, 60.00000000000058, 51982.00069444445};
    std::mt19937_64 rng(2027);
    for (int i = 0; i < 40000; ++i) {
        const std::uint64_t u = rng();
        double x;
        std::memcpy(&x, &u, sizeof x);
        if (std::isfinite(x)) v.push_back(x);
        v.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000000001) - 1000000000) *
                    std::pow(10.0, static_cast<int>(rng() % 40) - 25));
        v.push_back(static_cast<double>(rng() >> (rng() % 64)));
        v.push_back(std::ldexp(rng() % 2 ? 1.0 : -1.0, static_cast<int>(rng() % 2150) - 1075));
    }
    return v;
}

// The saves' exact numbers are printf's "%.*g" at the fewest digits from 6
// on that read back as the same double (the scenario files' form, which a
// resumed flight must find unchanged).
TEST(SavedNumbers, ExactIsPrintfsShortestGeneralFormThatReadsBack) {
    for (double x : NumbersToWrite()) {
        char expected[40];
        for (int digits = 6; digits <= 17; ++digits) {
            std::snprintf(expected, sizeof expected, "%.*g", digits, x);
            if (std::strtod(expected, nullptr) == x) break;
        }
        char text[32];
        const std::size_t n = shared::ExactTo(text, x);
        ASSERT_STREQ(text, expected) << std::hexfloat << x;
        ASSERT_EQ(n, std::strlen(expected));
    }
    char text[32];
    shared::ExactTo(text, HUGE_VAL);
    EXPECT_STREQ(text, "inf");
}

// The telemetry's numbers: std::to_chars' shortest text, so each reads back
// as the very double written.
TEST(SavedNumbers, ShortestTextIsToCharsShortestAndReadsBack) {
    for (double x : NumbersToWrite()) {
        char expected[40], text[40];
        *std::to_chars(expected, expected + sizeof expected, x).ptr = '\0';
        *shared::ShortestText(text, x) = '\0';
        ASSERT_STREQ(text, expected) << std::hexfloat << x;
        ASSERT_LE(std::strlen(text), 24u);
        double back = 0;
        std::from_chars(text, text + std::strlen(text), back);
        ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << text;
    }
}

struct LiftCase { double deg; double vertical; double horizontal; };

TEST(Airfoils, LiftTablesInterpolate) {
    // Values read off the lift tables by hand: entries every 10 and 45 degrees.
    const LiftCase cases[] = {
        {0.0, 0.2, 0.0},
        {5.0, 0.35, 0.2},       // halfway 0.2..0.5; horizontal halfway to 0.4 at 45 deg is 5/45 of 0.4
        {-180.0, -0.1, 0.0},
        {180.0, -0.1, 0.0},     // the extra entry is read with weight 0
        {45.0, 0.1, 0.4},       // vertical halfway 0.2 (40) .. 0 (50)
        {-45.0, -0.1, -0.4},   // vertical halfway 0 (-50) .. -0.2 (-40)
    };
    for (const auto& c : cases) {
        double cl, cm, cd;
        shared::VerticalLiftCoeff(nullptr, c.deg * kPi / 180.0, 0.0, 0.0, nullptr, &cl, &cm, &cd);
        EXPECT_NEAR(cl, c.vertical, 1e-12) << c.deg;
        EXPECT_EQ(cm, 0.0);
        shared::HorizontalLiftCoeff(nullptr, c.deg * kPi / 180.0, 0.0, 0.0, nullptr, &cl, &cm, &cd);
        const double expected = c.deg == 5.0 ? 0.4 * 5.0 / 45.0 : c.horizontal;
        EXPECT_NEAR(cl, expected, 1e-12) << c.deg;
    }
}

TEST(Airfoils, DragTerms) {
    double cl, cm, cd;
    // Vertical at 0 deg, Mach 0: 0.03 + 0 + cl^2/(pi*1*0.5) with cl = 0.2.
    shared::VerticalLiftCoeff(nullptr, 0.0, 0.0, 0.0, nullptr, &cl, &cm, &cd);
    EXPECT_NEAR(cd, 0.03 + 0.04 / (kPi * 0.5), 1e-12);
    // Vertical at 90 deg, Mach 1.05 (on the wave-drag plateau): 0.03 + 0.4 + 0 + 0.04.
    shared::VerticalLiftCoeff(nullptr, kPi / 2, 1.05, 0.0, nullptr, &cl, &cm, &cd);
    EXPECT_NEAR(cd, 0.47, 1e-12);
    // Horizontal at 45 deg, Mach 0.875 (halfway up the wave-drag ramp): cl 0.4.
    shared::HorizontalLiftCoeff(nullptr, kPi / 4, 0.875, 0.0, nullptr, &cl, &cm, &cd);
    EXPECT_NEAR(cd, 0.03 + 0.16 / (kPi * 1.5 * 0.6) + 0.02, 1e-12);
}

}  // namespace
