// The autopilot's PID controller record, and the pure mass-properties law.
#include <gtest/gtest.h>

#include <cmath>

#include "attitude/pid.h"
#include "propulsion/mass_properties.h"

namespace {

using attitude::PidController;

TEST(PidController, ProportionalWithClampedOutput) {
    PidController c("RCS Pitch", 5.0, 0.0, 0.0, -1.0, 1.0);
    // With Kp 5 an error of 0.1 gives 0.5, inside the limits, while errors of 0.3 and -0.3 give
    // 1.5 and -1.5 and are cut to 1 and -1.
    EXPECT_DOUBLE_EQ(c.Update(0.1, 0.1), 0.5);
    EXPECT_DOUBLE_EQ(c.Update(0.3, 0.1), 1.0) << "1.5 limited";
    EXPECT_DOUBLE_EQ(c.Update(-0.3, 0.1), -1.0);
    // Leaving out the two limits turns clamping off, so the error that was cut to 1.0 above now
    // passes as 1.5.
    PidController free("free", 5.0, 0.0, 0.0);
    EXPECT_FALSE(free.outputLimited);
    EXPECT_DOUBLE_EQ(free.Update(0.3, 0.1), 1.5);
}

TEST(PidController, DerivativeAndTrapezoidalIntegralAfterTheFirstUpdate) {
    // Argument order: Kp, Kd, Ki.
    PidController c("test", 0.0, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(c.Update(1.0, 0.5), 0.0) << "first update: no derivative";
    EXPECT_FALSE(c.firstUpdate);
    // The error grew by 1 in 0.5 s, a slope of 2, which Kd doubles to 4.
    EXPECT_DOUBLE_EQ(c.Update(2.0, 0.5), 2.0 * (2.0 - 1.0) / 0.5);

    PidController i("test", 0.0, 0.0, 3.0);
    EXPECT_DOUBLE_EQ(i.Update(1.0, 0.5), 0.0) << "first update: no integration";
    // The trapezoid between errors 1 and 3 over 0.5 s has area 1.0 and Ki makes it 3.0; the
    // integral field holds the area before the gain.
    EXPECT_DOUBLE_EQ(i.Update(3.0, 0.5), 3.0 * 0.5 * (1.0 + 3.0) / 2.0);
    EXPECT_DOUBLE_EQ(i.integral, 1.0);
    EXPECT_DOUBLE_EQ(i.previousError, 3.0);

    i.Reset();
    EXPECT_TRUE(i.firstUpdate);
    EXPECT_EQ(i.integral, 0.0);
    EXPECT_EQ(i.previousError, 0.0);
    EXPECT_DOUBLE_EQ(i.Update(5.0, 0.5), 0.0);
}

TEST(PidController, ZeroStepKeepsTheOutputFinite) {
    PidController c("test", 1.0, 1.0, 1.0);
    // This call uses up the first-update exemption, so the zero step below really reaches the
    // derivative and integral terms.
    c.Update(1.0, 0.1);
    const double u = c.Update(2.0, 0.0);
    EXPECT_TRUE(std::isfinite(u));
    // Only the proportional part, 1 times 2, is left: a zero step adds no area and no derivative.
    EXPECT_DOUBLE_EQ(u, 2.0);
}

// An error near the largest double overflows the sums (inf - inf, 0 x inf):
// the controller starts afresh rather than leave its memory not a number,
// which would silence its channel for good.
TEST(PidController, OverflowingErrorsNeverLeaveItNotANumber) {
    for (double huge : {1e308, -1e308, double(INFINITY), double(NAN)}) {
        SCOPED_TRACE(huge);
        PidController c("RCS Pitch", 5.0, 1.0, 0.0, -1.0, 1.0);
        c.Update(0.1, 0.1);
        for (double e : {huge, huge, 0.1, 0.05}) {
            EXPECT_TRUE(std::isfinite(c.Update(e, 0.1)));
            EXPECT_TRUE(std::isfinite(c.previousError));
            EXPECT_TRUE(std::isfinite(c.integral));
        }
        // The error repeats the last one, so the derivative term is zero and 0.25 comes from Kp
        // alone.
        EXPECT_DOUBLE_EQ(c.Update(0.05, 0.1), 5.0 * 0.05) << "the channel answers again";
    }
}

TEST(PidController, NameKeepsEighteenCharacters) {
    PidController c("a name that is far too long", 1, 0, 0);
    EXPECT_EQ(c.name, "a name that is far");
}

TEST(MassPropertiesLaw, LinearInTheFillFraction) {
    struct Row {
        double main, second, f;
    };
    // The rows cover full, empty, second tank only and half full; at half fill the elevation is
    // 2.0 - 0.5 * 3.5 = 0.25.
    for (Row row : {Row{59400, 3600, 1.0}, Row{0, 0, 0.0}, Row{0, 3600, 3600.0 / 63000.0}, Row{31500, 0, 0.5}}) {
        const auto p = propulsion::ComputeMassProperties(row.main, row.second, 63000.0, 2.0, -1.5);
        EXPECT_NEAR(p.fill, row.f, 1e-15);
        EXPECT_NEAR(p.pmi.x, 16.91 + row.f * 36.67, 1e-12);
        EXPECT_NEAR(p.pmi.y, 16.91 + row.f * 36.67, 1e-12);
        EXPECT_NEAR(p.pmi.z, 8.25 + row.f * 1.06, 1e-12);
        EXPECT_NEAR(p.cogElevation, 2.0 + row.f * (-1.5 - 2.0), 1e-12);
    }
}

}  // namespace
