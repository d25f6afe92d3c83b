// The eigen-axis turn between two attitudes: B = A·R(unit(v), θ), R by the
// usual component formula. This side follows from P = AᵀB: B = A·P, and for
// P = R(k, θ) the skew part ((P32 − P23), (P13 − P31), (P21 − P12))/2 is
// sin θ·k.
#include "relative_rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "angles.h"
#include "math_error.h"
#include "math_test_support.h"
#include "rotations.h"
#include "vector_ops.h"

using namespace pmath;
using mtest::kDeg;
using mtest::MaxAbsDiff;

namespace {

// The angle is acos of a cosine good to about 2e-15; acos turns that into an
// angle error of 2e-15 / sin θ, at most √(2 · 2e-15) at 0 and π, and the
// rebuilt matrix inherits it.
double AcosSlack(double theta) { return 1e-12 + std::min(2e-15 / std::sin(theta), std::sqrt(4e-15)); }

// Checks one turn and returns the worst of: the angle error and the error of
// A·R(unit(v), θ) against B.
double CheckTurn(const MATRIX3& a, const VECTOR3& k, double theta) {
    const MATRIX3 b = mtest::Product(a, mtest::RotationAbout(k, theta));
    const AxisAngle out = RelativeRotation(a, b);
    const double len = Length(out.axis);
    if (theta * kDegPerRad <= 170.0 - 1e-6) {
        EXPECT_NEAR(len, std::sin(theta), 1e-14) << theta / kDeg;
    } else if (theta * kDegPerRad > 170.0 + 1e-6) {
        EXPECT_NEAR(len, 1.0, 1e-14) << theta / kDeg;
    }
    const double angleErr = std::fabs(out.angle - theta);
    const double rebuildErr = MaxAbsDiff(mtest::Product(a, mtest::RotationAbout(Unit(out.axis), out.angle)), b);
    EXPECT_LT(angleErr, AcosSlack(theta)) << theta / kDeg;
    EXPECT_LT(rebuildErr, AcosSlack(theta)) << theta / kDeg;
    return std::max(angleErr, rebuildErr);
}

TEST(RelativeRotation, EqualMatricesGiveNoTurn) {
    const AxisAngle id = RelativeRotation(Identity(), Identity());
    EXPECT_EQ(id.angle, 0.0);
    EXPECT_EQ(MaxAbsDiff(id.axis, VECTOR3{0, 0, 0}), 0.0);
    // An attitude whose AᵀA has a trace a few 1e-16 above 3: the cosine
    // passes unity by rounding alone, which is no failure.
    const MATRIX3 a = EulerMatrix({2.9359100006531325, 0.35301790966614155, -1.4673431256324354});
    const MATRIX3 p = Mul(Transpose(a), a);
    ASSERT_GT((p.m11 + p.m22 + p.m33 - 1.0) * 0.5, 1.0);  // the fixture shows the overshoot
    const AxisAngle same = RelativeRotation(a, a);
    EXPECT_EQ(same.angle, 0.0);
    EXPECT_EQ(MaxAbsDiff(same.axis, VECTOR3{0, 0, 0}), 0.0);
}

TEST(RelativeRotation, RandomTurnsUpTo170DegreesUseTheSkewAxis) {
    mtest::Random rnd(31);
    mtest::WorstError worst("RelativeRotation A.R = B, turns up to 170 deg");
    for (int n = 0; n < 20000; ++n) {
        const MATRIX3 a = rnd.Rotation();
        worst.Add(CheckTurn(a, rnd.Direction(), rnd.Uniform(1e-3, 170 * kDeg)));
    }
}

TEST(RelativeRotation, RandomTurnsAbove170DegreesUseTheUnitAxis) {
    mtest::Random rnd(32);
    mtest::WorstError worst("RelativeRotation A.R = B, random turns 170-180 deg");
    for (int n = 0; n < 20000; ++n) {
        const MATRIX3 a = rnd.Rotation();
        worst.Add(CheckTurn(a, rnd.Direction(), rnd.Uniform(170 * kDeg + 1e-7, kPi)));
    }
}

TEST(RelativeRotation, LargeTurnsAboutEachAxisAndSkewAxes) {
    // A turn about an axis itself leaves two components exactly zero; the
    // reference component must be the one that is not.
    const VECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1},
                            mtest::Normalised({1, 1, 0}), mtest::Normalised({0, -1, 1}),
                            mtest::Normalised({1, 1, 1}), mtest::Normalised({-0.2, 0.9, -0.4}),
                            mtest::Normalised({1, 1e-9, 0})};
    const double angles[] = {170.0 - 1e-9, 170.0 + 1e-9, 172.0, 175.0, 179.0, 179.999, 180.0 - 1e-9, 180.0};
    mtest::Random rnd(33);
    mtest::WorstError worst("RelativeRotation A.R = B, axis and skew turns 170-180 deg");
    for (const VECTOR3& k : axes) {
        for (double deg : angles) {
            for (const MATRIX3& a : {Identity(), rnd.Rotation()}) {
                SCOPED_TRACE(::testing::Message() << "axis " << k.x << " " << k.y << " " << k.z << " at " << deg);
                worst.Add(CheckTurn(a, k, deg * kDeg));
            }
        }
    }
    // From the identity a turn below 180° gives back the axis itself.
    const AxisAngle xTurn = RelativeRotation(Identity(), mtest::RotationAbout({1, 0, 0}, 175 * kDeg));
    EXPECT_LT(MaxAbsDiff(xTurn.axis, VECTOR3{1, 0, 0}), 1e-12);
    const AxisAngle yTurn = RelativeRotation(Identity(), mtest::RotationAbout({0, -1, 0}, 178 * kDeg));
    EXPECT_LT(MaxAbsDiff(yTurn.axis, VECTOR3{0, -1, 0}), 1e-12);
}

TEST(RelativeRotation, BranchChangesJustAbove170Degrees) {
    const VECTOR3 k = mtest::Normalised({0.3, -0.4, 0.5});
    const double belowAngle = (170.0 - 1e-9) * kDeg;
    const AxisAngle below = RelativeRotation(Identity(), mtest::RotationAbout(k, belowAngle));
    EXPECT_NEAR(Length(below.axis), std::sin(belowAngle), 1e-14);
    EXPECT_LT(MaxAbsDiff(below.axis, Scale(std::sin(belowAngle), k)), 1e-14);
    const AxisAngle above = RelativeRotation(Identity(), mtest::RotationAbout(k, (170.0 + 1e-9) * kDeg));
    EXPECT_NEAR(Length(above.axis), 1.0, 1e-14);
    EXPECT_LT(MaxAbsDiff(above.axis, k), 1e-14);
}

TEST(RelativeRotationEuler, TurnFromPresentAttitudeToTargetInVesselAxes) {
    // Target = FrameRotZ(g) from the identity: B = R(−z, g), so v = −sin g·z.
    const double g = 10 * kDeg;
    const AxisAngle out = RelativeRotationEuler({0, 0, 0}, {0, 0, g});
    EXPECT_NEAR(out.angle, g, 1e-15);
    EXPECT_LT(MaxAbsDiff(out.axis, VECTOR3{0, 0, -std::sin(g)}), 1e-16);
    // Between two general attitudes the turn composes onto the first.
    const VECTOR3 e1{0.4, -0.3, 2.0}, e2{-1.0, 0.8, -2.5};
    const AxisAngle t = RelativeRotationEuler(e1, e2);
    EXPECT_LT(MaxAbsDiff(mtest::Product(EulerMatrix(e1), mtest::RotationAbout(Unit(t.axis), t.angle)), EulerMatrix(e2)),
              1e-14);
}

}  // namespace
