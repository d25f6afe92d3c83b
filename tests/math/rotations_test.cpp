// Elementary rotations, the Euler convention, frames from two directions,
// angles between vectors and direction angles.
#include "rotations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math_test_support.h"
#include "vector_ops.h"

using namespace pmath;
using mtest::kDeg;
using mtest::kPi;
using mtest::MaxAbsDiff;

namespace {

const VECTOR3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

TEST(ElementaryRotations, QuarterTurnsMoveAxesAsDerived) {
    // A frame rotation re-expresses a vector in the turned frame; an axis
    // rotation turns the vector itself the other way.
    struct Case {
        MATRIX3 m;
        VECTOR3 in, out;
    } cases[] = {
        {FrameRotX(kPi / 2), kY, {0, 0, -1}},    {FrameRotY(kPi / 2), kZ, {-1, 0, 0}},
        {FrameRotZ(kPi / 2), kX, {0, -1, 0}},    {AxisRotation(0, kPi / 2), kY, {0, 0, 1}},
        {AxisRotation(1, kPi / 2), kZ, {1, 0, 0}}, {AxisRotation(2, kPi / 2), kX, {0, 1, 0}},
        {FrameRot(1, kPi / 2), kZ, {-1, 0, 0}},
    };
    // cos(kPi / 2) is about 6.1e-17 in doubles, not zero; that residue still fits under 1e-16, so
    // the bound leaves almost no room for further rounding.
    for (const Case& c : cases) EXPECT_LT(MaxAbsDiff(Mul(c.m, c.in), c.out), 1e-16);
}

TEST(ElementaryRotations, AxisRotationIsTheAxisAngleFormulaAndTheFrameTranspose) {
    const VECTOR3 axes[3] = {kX, kY, kZ};
    for (int i = 0; i < 3; ++i) {
        for (double t : {-2.9, -0.4, 0.7, 3.1}) {
            // RotationAbout forms the diagonal entry of its own axis as (1 − c) + c, which can
            // miss 1 by a rounding step, so this comparison needs a small tolerance.
            EXPECT_LT(MaxAbsDiff(AxisRotation(i, t), mtest::RotationAbout(axes[i], t)), 3e-16) << i << " " << t;
            // Transposing moves entries without arithmetic, so the two must agree to the last bit.
            EXPECT_EQ(MaxAbsDiff(AxisRotation(i, t), Transpose(FrameRot(i, t))), 0.0) << i << " " << t;
        }
    }
    EXPECT_EQ(MaxAbsDiff(FrameRot(0, 0.3), FrameRotX(0.3)), 0.0);
    EXPECT_EQ(MaxAbsDiff(FrameRot(2, 0.3), FrameRotZ(0.3)), 0.0);
}

TEST(ElementaryRotations, SequenceAppliesTheFirstListedRotationFirst) {
    // x turned a quarter about x stays x, then a quarter about y takes it to −z;
    // in the other order x goes to −z first and a quarter about x takes −z to +y.
    EXPECT_LT(MaxAbsDiff(Mul(AxisSequenceMatrix(0, 1, 2, kPi / 2, kPi / 2, 0), kX), VECTOR3{0, 0, -1}), 1e-16);
    EXPECT_LT(MaxAbsDiff(Mul(AxisSequenceMatrix(1, 0, 2, kPi / 2, kPi / 2, 0), kX), VECTOR3{0, 1, 0}), 1e-16);
    const MATRIX3 m = AxisSequenceMatrix(2, 0, 1, 0.3, -1.1, 2.0);
    const MATRIX3 expected = Mul(AxisRotation(1, 2.0), Mul(AxisRotation(0, -1.1), AxisRotation(2, 0.3)));
    // The last listed rotation stands leftmost. Rounded matrix products are not associative, so
    // the exact comparison also ties the grouping: the first two rotations are multiplied together
    // before the third.
    EXPECT_EQ(MaxAbsDiff(m, expected), 0.0);
}

TEST(EulerConvention, IdentityAndHandWorkedImages) {
    EXPECT_EQ(MaxAbsDiff(EulerMatrix({0, 0, 0}), Identity()), 0.0);
    for (double a : {-2.0, 0.4, 3.0}) {
        // A frame rotation about x takes z toward +y; an axis rotation would give −sin a in the
        // second component, so this fixes the sign of the first angle.
        EXPECT_LT(MaxAbsDiff(RotateEuler(kZ, {a, 0, 0}), VECTOR3{0, std::sin(a), std::cos(a)}), 1e-16);
    }
    // Columns 1 and 3 of Fx(a)·Fy(b)·Fz(c), multiplied out by hand; column 1
    // depends on the order of the factors, column 3 on a and b only.
    mtest::Random rnd(11);
    mtest::WorstError worst("EulerMatrix columns against the hand product");
    for (int n = 0; n < 2000; ++n) {
        const double a = rnd.Uniform(-kPi, kPi), b = rnd.Uniform(-kPi / 2, kPi / 2), c = rnd.Uniform(-kPi, kPi);
        const MATRIX3 m = EulerMatrix({a, b, c});
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                     sc = std::sin(c);
        // Fz(c) takes x to (cc, −sc, 0), Fy(b) takes that to (cb·cc, −sc, sb·cc), and Fx(a) then
        // mixes the last two components.
        const VECTOR3 col1{cb * cc, -ca * sc + sa * sb * cc, sa * sc + ca * sb * cc};
        // Fz leaves z alone, Fy(b) takes it to (−sb, 0, cb), and Fx(a) splits cb between y and z.
        const VECTOR3 col3{-sb, sa * cb, ca * cb};
        worst.Add(MaxAbsDiff(VECTOR3{m.m11, m.m21, m.m31}, col1));
        worst.Add(MaxAbsDiff(VECTOR3{m.m13, m.m23, m.m33}, col3));
        const VECTOR3 v{rnd.Uniform(-2, 2), rnd.Uniform(-2, 2), rnd.Uniform(-2, 2)};
        worst.Add(MaxAbsDiff(RotateEuler(v, {a, b, c}), Mul(m, v)));
    }
    EXPECT_LT(worst.Value(), 1e-15);
}

TEST(EulerFromAxes, ReferenceAxesGiveZeroAngles) {
    // The z direction is the first argument and x the second; swapping them would describe another
    // frame.
    EXPECT_EQ(MaxAbsDiff(EulerFromAxes(kZ, kX), VECTOR3{0, 0, 0}), 0.0);
    EXPECT_EQ(MaxAbsDiff(AxesErrorAngles(kZ, kX), VECTOR3{0, 0, 0}), 0.0);
}

TEST(EulerFromAxes, MatrixColumnsAreTheGivenFrameForRandomPerpendicularPairs) {
    mtest::Random rnd(12);
    mtest::WorstError worst("EulerMatrix(EulerFromAxes(z, x)) columns");
    for (int n = 0; n < 20000; ++n) {
        const VECTOR3 z = Scale(rnd.Uniform(0.1, 50), rnd.Direction());
        const VECTOR3 t = rnd.Direction();
        const VECTOR3 zu = mtest::Normalised(z);
        // Subtracting the part of t along the unit vector zu leaves the perpendicular rest. The
        // random lengths of z and x must not affect the angles.
        const VECTOR3 x = Scale(rnd.Uniform(0.1, 50), t - Scale(Dot(t, zu), zu));  // perpendicular to z
        const MATRIX3 m = EulerMatrix(EulerFromAxes(z, x));
        worst.Add(MaxAbsDiff(VECTOR3{m.m11, m.m21, m.m31}, mtest::Normalised(x)));
        // The y column is z × x in this order, which keeps the frame right-handed; x × z would
        // flip its sign.
        worst.Add(MaxAbsDiff(VECTOR3{m.m12, m.m22, m.m32}, mtest::Normalised(Cross(z, x))));
        worst.Add(MaxAbsDiff(VECTOR3{m.m13, m.m23, m.m33}, zu));
    }
    EXPECT_LT(worst.Value(), 1e-12);
}

TEST(EulerFromAxes, ObliqueXDirectionStillPutsZOnTarget) {
    const VECTOR3 z{0.3, -0.5, 0.8}, x{1, 0.2, 0.1};  // not perpendicular
    const MATRIX3 m = EulerMatrix(EulerFromAxes(z, x));
    // With z·x = 0.28 no rotation can meet both directions. z takes precedence, so the x column is
    // not compared with the given x.
    EXPECT_LT(MaxAbsDiff(VECTOR3{m.m13, m.m23, m.m33}, mtest::Normalised(z)), 1e-15);
}

TEST(AxesErrorAngles, PitchAndYawOffsetsReadBackWithTheirSigns) {
    // The third column of the Euler matrix is (−sin b, sin a·cos b, cos a·cos b). A target z of
    // (0, sin 0.2, cos 0.2) thus has a = 0.2 and the error −0.2, while (sin 0.2, 0, cos 0.2) has b
    // = −0.2 and the error +0.2.
    const double a = 0.2;
    // Target nose tilted toward +y: a pitch error of −a about x.
    EXPECT_LT(MaxAbsDiff(AxesErrorAngles({0, std::sin(a), std::cos(a)}, kX), VECTOR3{-a, 0, 0}), 1e-15);
    // Target frame turned about y so its nose leans toward +x: yaw error +a.
    EXPECT_LT(MaxAbsDiff(AxesErrorAngles({std::sin(a), 0, std::cos(a)}, {std::cos(a), 0, -std::sin(a)}),
                         VECTOR3{0, a, 0}),
              1e-15);
    const VECTOR3 z{0.1, 0.7, -0.4}, x{0.9, 0.1, 0.4};
    const VECTOR3 e = EulerFromAxes(z, x), err = AxesErrorAngles(z, x);
    EXPECT_EQ(MaxAbsDiff(err, VECTOR3{-e.x, -e.y, -e.z}), 0.0);
}

TEST(AxesErrorAngles, NoseErrorsAreItsPitchAndYawWithoutTheRoll) {
    mtest::Random rnd(5);
    for (int n = 0; n < 200; ++n) {
        const VECTOR3 z = Scale(rnd.Uniform(0.1, 50), rnd.Direction()), x = rnd.Direction();
        const VECTOR3 full = AxesErrorAngles(z, x), nose = NoseErrorAngles(z);
        // x is random and not perpendicular to z here, so exact equality means that pitch and yaw
        // do not depend on x at all.
        ASSERT_EQ(nose.x, full.x) << n;
        ASSERT_EQ(nose.y, full.y) << n;
        ASSERT_EQ(nose.z, 0.0) << n;
    }
}

TEST(EulerMatrixCache, FollowsTheTripleItIsAskedFor) {
    EulerMatrixCache cache;
    // b differs from a by 1e-9 in the last angle, so a cache that compared with a tolerance, or
    // left out the third angle, would hand back the stale matrix.
    const VECTOR3 a{0.3, -1.1, 2.0}, b{0.3, -1.1, 2.0 + 1e-9};
    for (const VECTOR3& e : {a, a, b, a, VECTOR3{0, 0, 0}}) {
        EXPECT_EQ(MaxAbsDiff(Column(cache.Of(e), 0), Column(EulerMatrix(e), 0)), 0.0);
        EXPECT_EQ(MaxAbsDiff(Column(cache.Of(e), 1), Column(EulerMatrix(e), 1)), 0.0);
        // This column does not depend on the third angle, so a stale matrix between a and b shows
        // in the other two columns.
        EXPECT_EQ(MaxAbsDiff(Column(cache.Of(e), 2), Column(EulerMatrix(e), 2)), 0.0);
    }
}

TEST(AngleBetween, CosineBranchAndFoldedSineBranch) {
    struct Case {
        // The result lies between 0 and 90° whatever the vectors' lengths: an angle past 90° comes
        // back as 180° minus itself, 100° as 80°. A caller therefore cannot tell a direction from
        // its opposite.
        VECTOR3 a, b;
        double angle;
    } cases[] = {
        {kX, kY, kPi / 2},
        {kX, {-1, 0, 0}, 0.0},                                              // antiparallel reads 0
        {kX, {std::cos(120 * kDeg), std::sin(120 * kDeg), 0}, kPi / 3},     // 120° folds to 60°
        {{2, 0, 0}, {std::cos(60 * kDeg), 0, std::sin(60 * kDeg)}, kPi / 3},
        {kZ, {std::sin(89.5 * kDeg), 0, std::cos(89.5 * kDeg)}, 89.5 * kDeg},  // cosine below 0.01
        {kZ, {0, std::sin(100 * kDeg), std::cos(100 * kDeg)}, 80 * kDeg},
    };
    for (const Case& c : cases) EXPECT_NEAR(AngleBetween(c.a, c.b), c.angle, 1e-14);
}

TEST(AngleBetween, ParallelVectorsGiveZeroWhereRoundingPassesUnity) {
    const VECTOR3 v{-0.95795154316654596, -0.29820377243416085, 0.82271609582235361};
    // acos of a value above 1 is NaN, so without handling of the overshoot a vector would have no
    // angle with itself.
    ASSERT_GT(Dot(Unit(v), Unit(v)), 1.0);  // the fixture shows the overshoot
    EXPECT_EQ(AngleBetween(v, v), 0.0);
    EXPECT_EQ(AngleBetween(v, Scale(3.0, v)), 0.0);
}

TEST(DirectionAngles, ElevationAndSignedAzimuth) {
    EXPECT_EQ(MaxAbsDiff(DirectionAngles(kZ, {0, 0, 0}), VECTOR3{0, 0, 0}), 0.0);
    struct Case {
        double e, a;
    } cases[] = {{0.1, 0.5}, {-0.2, -2.5}, {0.3, 3.0}, {0.0, -kPi / 2}, {-1.2, 0.01}};
    for (const Case& c : cases) {
        // Elevation is measured toward +y and azimuth from +z toward +x: e = 0, a = −π/2 gives
        // (−1, 0, 0). The azimuths 3.0 and −2.5 point behind, where a sine alone would fold them
        // forward.
        const VECTOR3 d{std::sin(c.a) * std::cos(c.e), std::sin(c.e), std::cos(c.a) * std::cos(c.e)};
        EXPECT_LT(MaxAbsDiff(DirectionAngles(d, {0, 0, 0}), VECTOR3{c.e, c.a, 0}), 1e-12) << c.e << " " << c.a;
        EXPECT_LT(MaxAbsDiff(DirectionAngles(Scale(7.0, d), {0, 0, 0}), VECTOR3{c.e, c.a, 0}), 1e-12);
    }
    // The second argument feeds the third angle alone: (0, 1, 1) reads 45°, (0, −2, 0) reads −90°,
    // and the zero vector used above reads 0.
    EXPECT_NEAR(DirectionAngles(kZ, {0, 1, 1}).z, kPi / 4, 1e-15);
    EXPECT_NEAR(DirectionAngles(kZ, {0, -2, 0}).z, -kPi / 2, 1e-15);
}

TEST(DirectionAngles, AzimuthIsZeroNotNanWhenTheCosinePassesUnity) {
    const VECTOR3 d{0, 0.4332337896823194, 0.90128157835245681};
    const double len = Length(d);
    // With d.x = 0 the azimuth is 0 and its cosine should be 1; the division rounds to just above
    // that, where acos returns NaN.
    ASSERT_GT(d.z / (std::sin(std::acos(d.y / len)) * len), 1.0);  // the fixture shows the overshoot
    const VECTOR3 angles = DirectionAngles(d, {0, 0, 0});
    EXPECT_EQ(angles.y, 0.0);
    // Leaving out the division by len is valid because d has unit length up to rounding.
    EXPECT_NEAR(angles.x, std::asin(d.y), 1e-15);
}

}  // namespace
