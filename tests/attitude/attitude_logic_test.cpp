// The plain pieces of the attitude layer: the rate schedule, the commanded
// rates toward a target, and the parsers of the pilot's target texts, each
// checked against values worked out by hand from the formulas' geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "attitude/rate_command.h"
#include "attitude/references.h"
#include "attitude_fixture.h"
#include "math/pmath.h"

namespace {

using att::kDeg;

// The frame of an Euler triple, as the attitude layer takes attitudes.
MATRIX3 Frame(const VECTOR3& e) { return pmath::EulerMatrix(e); }

TEST(RateSchedule, DefaultRatesAndDeadbandTable) {
    struct Row {
        double e, rate;
    };
    // steady 0.2, slow 0.05, deadband 0.05: inside 0.0368 nothing; the line
    // k e + b with k = -0.245 and b = -0.0065 up to 0.25; slow rate to 1.0;
    // steady rate beyond.
    const Row rows[] = {{0.03, 0.0},      {0.0, 0.0},      {0.05, -0.01875}, {-0.05, 0.00575}, {0.1, -0.031},
                        {0.25, -0.06775}, {0.3, -0.05},    {1.0, -0.05},     {-1.0, 0.05},     {1.1, -0.2},
                        {-1.1, 0.2},      {-0.0368, 0.0},  {45.0, -0.2}};
    for (const Row& r : rows) {
        EXPECT_NEAR(attitude::RateSchedule(r.e, 0.05, 0.2, 0.05), r.rate, 1e-12) << "e = " << r.e;
    }
    // The rates and deadband are the vessel's settings, not constants.
    EXPECT_DOUBLE_EQ(attitude::RateSchedule(1.5, 0.1, 0.5, 0.1), -0.1);
    EXPECT_DOUBLE_EQ(attitude::RateSchedule(-2.5, 0.1, 0.5, 0.1), 0.5);
}

TEST(AttitudeRateCommand, LargeTurnSlewsAboutTheEigenAxisTowardTheTarget) {
    // From the identity to a 30 deg turn about y the target's nose lies at
    // (-sin 30, 0, cos 30): toward -x, which a positive yaw rate reaches (the
    // nose moves as dn/dt = n x w). So the slew is +0.2 deg/s about y.
    VECTOR3 rates{9, 9, 9};
    attitude::SlewSettings s;
    ASSERT_TRUE(attitude::AttitudeRateCommand(Frame({0, 0, 0}), Frame({0, 30 * kDeg, 0}), {0, 0, 0}, {0, 0, 0}, s, rates));
    EXPECT_NEAR(rates.x, 0.0, 1e-12);
    EXPECT_NEAR(rates.y, 0.2, 1e-12);
    EXPECT_NEAR(rates.z, 0.0, 1e-12);

    // A pitch turn: target nose at (0, sin 40, cos 40), reached by +w.x.
    ASSERT_TRUE(attitude::AttitudeRateCommand(Frame({0, 0, 0}), Frame({40 * kDeg, 0, 0}), {0, 0, 0}, {0, 0, 0}, s, rates));
    EXPECT_NEAR(rates.x, 0.2, 1e-12);
    EXPECT_NEAR(att::Norm(rates), 0.2, 1e-12) << "the slew runs at the steady rate";
}

TEST(AttitudeRateCommand, NearTargetOrRollOnlyUsesThePerAxisSchedule) {
    attitude::SlewSettings s;
    VECTOR3 rates;
    // A 10 deg turn about z with the z axes aligned: no slew, the errors and
    // the roll rate go through the schedule.
    ASSERT_TRUE(attitude::AttitudeRateCommand(Frame({0, 0, 0}), Frame({0, 0, 10 * kDeg}), {0.1 * kDeg, -0.25 * kDeg, 3.0},
                                              {0, 0, 0.05}, s, rates));
    EXPECT_NEAR(rates.x, -0.031, 1e-12);
    EXPECT_NEAR(rates.y, 0.05475, 1e-12);  // -0.245 (-0.25) - 0.0065
    EXPECT_NEAR(rates.z, -0.01875, 1e-12) << "roll from the measured roll rate, not the roll error";

    // 4 deg off in pitch: below the 5 deg slew threshold, so the schedule's
    // steady rate on that axis alone.
    ASSERT_TRUE(attitude::AttitudeRateCommand(Frame({0, 0, 0}), Frame({4 * kDeg, 0, 0}), {-4 * kDeg, 0.5 * kDeg, 0}, {0, 0, 0}, s,
                                              rates));
    EXPECT_NEAR(rates.x, 0.2, 1e-12);
    EXPECT_NEAR(rates.y, -0.05, 1e-12);
}

TEST(AttitudeRateCommand, SlewTestIsTheNoseAngleBeyondFiveDegrees) {
    // The nose angle as AngleBetween measures it, folded below 90 deg: a nose
    // 170 deg off counts as 10 deg (slews), one 178 deg off as 2 deg (does not).
    auto noseDeg = [](const MATRIX3& a, const MATRIX3& t) {
        return pmath::AngleBetween(pmath::Column(a, 2), pmath::Column(t, 2)) / kDeg;
    };
    const MATRIX3 I = Frame({0, 0, 0});
    struct Row {
        double pitchDeg;
        bool slews;
    };
    for (const Row& r : {Row{4.9, false}, Row{5.1, true}, Row{60, true}, Row{89.5, true}, Row{100, true},
                         Row{170, true}, Row{175.2, false}, Row{178, false}}) {
        const MATRIX3 T = Frame({r.pitchDeg * kDeg, 0, 0});
        EXPECT_EQ(attitude::Slews(r.pitchDeg * kDeg, I, T), r.slews) << r.pitchDeg;
    }
    EXPECT_FALSE(attitude::Slews(4.9 * kDeg, I, Frame({30 * kDeg, 0, 0}))) << "a small turn never slews";
    // Any pair of attitudes: the same answer as the nose angle itself.
    for (double a = -3.0; a < 3.1; a += 0.37) {
        for (double b = -1.5; b < 1.6; b += 0.29) {
            const MATRIX3 A = Frame({0.2, -0.4, 1.0}), T = Frame({a, b, 0.5 * a});
            const double turn = pmath::RelativeRotation(A, T).angle;
            EXPECT_EQ(attitude::Slews(turn, A, T), turn / kDeg > 5.0 && noseDeg(A, T) > 5.0) << a << " " << b;
        }
    }
}

TEST(AttitudeRateCommand, ShortcutsGiveTheRatesOfTheTurnAndTheNoseErrors) {
    // Both commands decide the slew from the turn's cosine and the tracking
    // one the band from bounds of its errors; each must give, to the bit, the
    // rates of the turn's own angle and axis and of the errors themselves,
    // also within rounding of each threshold.
    const attitude::SlewSettings s;
    const VECTOR3 omega{0.0, 0.0, 0.01};
    auto expected = [&](const MATRIX3& A, const MATRIX3& T) {
        const pmath::AxisAngle turn = pmath::RelativeRotation(A, T);
        if (attitude::Slews(turn.angle, A, T)) return pmath::Scale(-s.steadyRate, pmath::Unit(turn.axis));
        const VECTOR3 e = attitude::NoseErrors(A, pmath::Column(T, 2));
        return VECTOR3{attitude::RateSchedule(e.x * pmath::kDegPerRad, s.attDeadband[0], s.steadyRate, s.slowRate),
                       attitude::RateSchedule(e.y * pmath::kDegPerRad, s.attDeadband[1], s.steadyRate, s.slowRate),
                       attitude::RateSchedule(omega.z, s.attDeadband[2], s.steadyRate, s.slowRate)};
    };
    const double edge = s.attDeadband[0] - attitude::kScheduleDeadbandWidth;  // [deg] the band for 0
    const double offsets[] = {0.0, 1e-13, -1e-13, 1e-9, -1e-9, 1e-7, -1e-7, -2e-7, 5e-7, -5e-7, 1e-6, -1e-6};
    std::vector<VECTOR3> turns;  // Euler triples [deg] of T in A's axes
    for (double d : offsets) {
        for (double base : {edge, 0.1, 0.3, 1.2, 5.0, 170.0}) {
            const double a = base * (1 + d);
            turns.push_back({a, 0, 0});
            turns.push_back({0, -a, 0});
            turns.push_back({0, 0, a});           // roll alone: the noses stay together
            turns.push_back({a, 0, 3 * base});    // a roll beyond the nose error
        }
    }
    for (double a = -170.0; a <= 170.0; a += 23.3) turns.push_back({a, 0.41 * a, -0.7 * a});
    const MATRIX3 A = Frame({0.2, -0.4, 1.0});
    for (const VECTOR3& t : turns) {
        const MATRIX3 T = pmath::Mul(A, Frame(pmath::Scale(kDeg, t)));
        const VECTOR3 want = expected(A, T);
        VECTOR3 tracked{9, 9, 9}, general{9, 9, 9};
        ASSERT_TRUE(attitude::TrackRateCommand(A, T, omega, s, tracked));
        ASSERT_TRUE(attitude::AttitudeRateCommand(A, T, attitude::NoseErrors(A, pmath::Column(T, 2)), omega, s,
                                                  general));
        for (const VECTOR3& got : {tracked, general}) {
            EXPECT_EQ(got.x, want.x) << t.x << " " << t.y << " " << t.z;
            EXPECT_EQ(got.y, want.y) << t.x << " " << t.y << " " << t.z;
            EXPECT_EQ(got.z, want.z) << t.x << " " << t.y << " " << t.z;
        }
    }
}

TEST(AttitudeRateCommand, FailedEigenAxisKeepsTheLastCommand) {
    host::World world(att::Config());  // the failure is logged to the host
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VECTOR3 rates{0.01, 0.02, 0.03};
    EXPECT_FALSE(attitude::AttitudeRateCommand(Frame({nan, 0, 0}), Frame({0, 0, 0}), {0, 0, 0}, {0, 0, 0}, {}, rates));
    EXPECT_EQ(rates.x, 0.01);
    EXPECT_EQ(rates.y, 0.02);
    EXPECT_EQ(rates.z, 0.03);
    EXPECT_TRUE(world.LogContains("arccos argument modulus greater than unity"));
}

// Nose of the frame of an Euler triple, from the column formula of its matrix.
VECTOR3 EulerNose(const VECTOR3& e) {
    return {-std::sin(e.y), std::sin(e.x) * std::cos(e.y), std::cos(e.x) * std::cos(e.y)};
}

// The target of a text the parser takes.
VECTOR3 Taken(attitude::TargetRefusal (*parse)(const char*, VECTOR3&), const char* text) {
    VECTOR3 t{9, 9, 9};
    EXPECT_EQ(parse(text, t), attitude::TargetRefusal::NONE) << text;
    return t;
}
VECTOR3 EulerTarget(const char* text) { return Taken(attitude::ParseEulerTarget, text); }
VECTOR3 RaDecTarget(const char* text) { return Taken(attitude::ParseRaDecTarget, text); }

TEST(TargetParsers, EulerAnglesInDegreesWithMissingNumbersZero) {
    const VECTOR3 t = EulerTarget("10 -20 30.5");
    EXPECT_NEAR(t.x, 10 * kDeg, 1e-7);
    EXPECT_NEAR(t.y, -20 * kDeg, 1e-7);
    EXPECT_NEAR(t.z, 30.5 * kDeg, 1e-7);
    const VECTOR3 one = EulerTarget("12");
    EXPECT_NEAR(one.x, 12 * kDeg, 1e-7);
    EXPECT_EQ(one.y, 0.0);
    EXPECT_EQ(one.z, 0.0);
    const VECTOR3 none = EulerTarget("no numbers");
    EXPECT_TRUE(none.x == 0.0 && none.y == 0.0 && none.z == 0.0);
}

TEST(TargetParsers, QuaternionNoseIsTheRotatedZAxis) {
    for (const char* text : {"1 0 0 0", "2 0 0 0", "1"}) {
        const VECTOR3 t = Taken(attitude::ParseQuaternionTarget, text);
        EXPECT_TRUE(t.x == 0.0 && t.y == 0.0 && t.z == 0.0) << text;
    }
    VECTOR3 kept{1, 2, 3};
    EXPECT_EQ(attitude::ParseQuaternionTarget("0 0 0 0", kept), attitude::TargetRefusal::ZERO_QUATERNION);
    EXPECT_EQ(attitude::ParseQuaternionTarget("", kept), attitude::TargetRefusal::ZERO_QUATERNION);
    EXPECT_TRUE(kept.x == 1 && kept.y == 2 && kept.z == 3);

    // r (0, 0, 1) for the normalised quaternion: (2(xz + wy), 2(yz - wx), 1 - 2(x^2 + y^2)).
    struct Q {
        double w, x, y, z;
    };
    for (Q q : {Q{0.9, 0.1, 0.3, -0.2}, Q{0.2, -0.7, 0.1, 0.6}, Q{-0.5, 0.5, 0.5, 0.5}, Q{0.1, 0.0, 0.99, 0.0}}) {
        char text[80];
        std::snprintf(text, sizeof text, "%g %g %g %g", q.w, q.x, q.y, q.z);
        const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        const double w = q.w / n, x = q.x / n, y = q.y / n, z = q.z / n;
        const VECTOR3 nose{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
        const VECTOR3 t = Taken(attitude::ParseQuaternionTarget, text);
        EXPECT_LT(att::AngleDeg(EulerNose(t), nose), 1e-4) << text;
    }
}

TEST(TargetParsers, RightAscensionAndDeclinationPointTheNose) {
    const double eps = 23.439291 * kDeg;
    struct Row {
        const char* text;
        double ra, dec;
    };
    for (Row r : {Row{"0 90", 0, 90}, Row{"45 30", 45, 30}, Row{"200 -60", 200, -60}, Row{"90", 90, 0}}) {
        const double a = r.ra * kDeg, d = r.dec * kDeg;
        // Equatorial direction turned about the equinox axis by the obliquity
        // into the host's axes (x equinox, y ecliptic north, z longitude 90).
        const VECTOR3 sky{std::cos(a) * std::cos(d), std::cos(eps) * std::sin(d) - std::sin(eps) * std::cos(d) * std::sin(a),
                          std::sin(eps) * std::sin(d) + std::cos(eps) * std::cos(d) * std::sin(a)};
        const VECTOR3 t = RaDecTarget(r.text);
        EXPECT_LT(att::AngleDeg(EulerNose(t), sky), 1e-4) << r.text;
        EXPECT_EQ(t.z, 0.0);
    }
    // The celestial north pole lies 23.44 deg from the ecliptic north pole.
    const VECTOR3 pole = EulerNose(RaDecTarget("0 90"));
    EXPECT_NEAR(pole.x, 0.0, 1e-7);
    EXPECT_NEAR(pole.y, std::cos(eps), 1e-7);
    EXPECT_NEAR(pole.z, std::sin(eps), 1e-7);
}

}  // namespace
