// The stack mode's plain laws: its model of the stack's authority, the
// braking limit of the commanded rate, and the nose turn built from the
// pointing errors. The limits are checked as the physics states them.
#include <gtest/gtest.h>

#include <cmath>

#include "attitude/stack_dap.h"

namespace {

using attitude::StackAuthority;

StackAuthority Authority(double pitch, double yaw, double roll) {
    const double up[3] = {pitch, yaw, roll}, down[3] = {-pitch, -yaw, -roll};
    return attitude::AuthorityFromAccelerations(up, down);
}

TEST(StackDapLaw, AuthorityTakesTheWeakerSenseOfEachAxis) {
    const double up[3] = {0.003, 0.0013, 0.08}, down[3] = {-0.0025, -0.0014, -0.07};
    const StackAuthority a = attitude::AuthorityFromAccelerations(up, down);
    ASSERT_TRUE(a.valid);
    EXPECT_DOUBLE_EQ(a.accel[0], 0.0025);
    EXPECT_DOUBLE_EQ(a.accel[1], 0.0013);
    EXPECT_DOUBLE_EQ(a.accel[2], 0.07);
    // The rate loop sees errors as if a full output gave the reference acceleration.
    EXPECT_DOUBLE_EQ(a.gainScale[0], attitude::kReferenceAcceleration / 0.0025);
    EXPECT_DOUBLE_EQ(a.gainScale[2], attitude::kReferenceAcceleration / 0.07);
    // A group that turns its axis the wrong way, or not at all: no model.
    const double wrong[3] = {-0.003, -0.0013, 0.01};
    EXPECT_FALSE(attitude::AuthorityFromAccelerations(up, wrong).valid);
    const double none[3] = {0.003, 0.0, 0.08};
    EXPECT_FALSE(attitude::AuthorityFromAccelerations(none, down).valid);
    const double nan[3] = {0.003, NAN, 0.08};
    EXPECT_FALSE(attitude::AuthorityFromAccelerations(nan, down).valid);
}

TEST(StackDapLaw, BrakingRateCanAlwaysStopAtTheTarget) {
    // Whatever the error, the rate opposes it, stays under the slew rate, and
    // braked at `brake` it stops within the error: w^2 / (2 brake) <= |e|.
    for (double brake : {0.00064, 0.0013, 0.02}) {
        for (double e : {-120.0, -8.0, -1.0, -0.3, -0.05, -1e-4, 1e-4, 0.05, 0.3, 1.0, 8.0, 120.0}) {
            const double w = attitude::BrakingRate(e, brake, 0.2);
            EXPECT_LT(w * e, 0.0) << e;
            EXPECT_LE(std::fabs(w), 0.2 + 1e-15);
            EXPECT_LE(w * w / (2 * brake), std::fabs(e) * (1 + 1e-12)) << "brake " << brake << ", e " << e;
        }
    }
    EXPECT_EQ(attitude::BrakingRate(0.0, 0.0013, 0.2), 0.0);
    // Far off: the slew rate; near: the braking curve; nearest: in proportion.
    EXPECT_DOUBLE_EQ(attitude::BrakingRate(50.0, 0.0013, 0.2), -0.2);
    EXPECT_NEAR(attitude::BrakingRate(5.0, 0.0013, 0.2), -std::sqrt(2 * 0.0013 * 5.0), 1e-15);
    EXPECT_NEAR(attitude::BrakingRate(-0.01, 0.0013, 0.2), attitude::kApproachGain * 0.01, 1e-15);
}

TEST(StackDapLaw, NoseTurnsStraightAtTheTarget) {
    attitude::SlewSettings s;
    const StackAuthority a = Authority(0.0026, 0.0013, 0.076);
    const double brakeYaw = attitude::kBrakingShare * 0.0013;
    struct Case {
        double pitch, yaw, roll;  // errors [deg] and roll rate [deg/s]
        double wx, wy;            // expected rates [deg/s]
    };
    // Pitch and yaw errors of 20 deg each put the target's z axis at
    // t = (sin 20, -cos 20 sin 20, cos 20 cos 20) in body axes: the turn's
    // axis (t.y, -t.x) leans cos 20 : 1 from pitch to yaw, through
    // acos(cos^2 20 deg) = 28.0 deg, still at the steady rate.
    const double c20 = std::cos(20 * M_PI / 180), n = std::sqrt(1 + c20 * c20);
    const Case cases[] = {
        // Large errors: the steady rate about the axis at right angles to the
        // nose and the target, opposing the error as the plain law does.
        {90, 0, 0, -0.2, 0},
        {-30, 0, 0, 0.2, 0},
        {0, 60, 0, 0, -0.2},
        {20, 20, 0, -0.2 * c20 / n, -0.2 / n},
        // Nearer, braked on the yaw axis, the weaker one.
        {0, -4, 0, 0, std::sqrt(2 * brakeYaw * 4)},
        // Target straight behind: a turn about the pitch axis at full rate.
        {180, 0, 0, -0.2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "errors " << c.pitch << ", " << c.yaw);
        const VECTOR3 w = attitude::StackRates(c.pitch, c.yaw, c.roll, s, a);
        EXPECT_NEAR(w.x, c.wx, 1e-9);
        EXPECT_NEAR(w.y, c.wy, 1e-9);
        EXPECT_EQ(w.z, 0.0) << "roll only damped, and at rest";
    }
    // A turn in both axes is braked on the one it asks most of: the nose
    // brakes within its angle on the acceleration left along the turn.
    const VECTOR3 w = attitude::StackRates(1.0, 2.0, 0.0, s, a);
    const double rate = std::hypot(w.x, w.y);
    const double along = std::min(0.0026 / std::fabs(w.x / rate), 0.0013 / std::fabs(w.y / rate));
    const double nose = std::acos(std::cos(1.0 * M_PI / 180) * std::cos(2.0 * M_PI / 180)) * 180 / M_PI;
    EXPECT_LE(rate * rate / (2 * attitude::kBrakingShare * along), nose * (1 + 1e-9));
    // The roll rate is damped through the plain schedule.
    EXPECT_DOUBLE_EQ(attitude::StackRates(0, 0, 2.0, s, a).z, -0.2);
}

TEST(StackDapLaw, HoldRollsOnlyOnceTheNoseIsNearAndFollowsTheFrame) {
    attitude::SlewSettings s;
    const StackAuthority a = Authority(0.0026, 0.0013, 0.076);
    const VECTOR3 ff{0.01, -0.065, 0.002};
    const VECTOR3 far = attitude::StackHoldRates(30.0, 0.0, 40.0, ff, s, a);
    EXPECT_NEAR(far.x, -0.2 + 0.01, 1e-12);
    EXPECT_NEAR(far.y, -0.065, 1e-12);
    EXPECT_NEAR(far.z, 0.002, 1e-12) << "no roll while the nose turns";
    const VECTOR3 near = attitude::StackHoldRates(1.0, 0.0, 40.0, ff, s, a);
    EXPECT_NEAR(near.z, -0.2 + 0.002, 1e-12);
    const VECTOR3 held = attitude::StackHoldRates(0.0, 0.0, 0.0, ff, s, a);
    EXPECT_NEAR(held.x, ff.x, 1e-15);
    EXPECT_NEAR(held.y, ff.y, 1e-15);
    EXPECT_NEAR(held.z, ff.z, 1e-15);
}

}  // namespace
