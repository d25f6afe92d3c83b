// Quaternions: normalisation and the Euler triple whose matrix is the
// quaternion's own rotation matrix.
#include "quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math_error.h"
#include "math_test_support.h"
#include "rotations.h"
#include "vector_ops.h"

using namespace pmath;
using mtest::kDeg;
using mtest::kPi;
using mtest::MaxAbsDiff;

namespace {

// The rotation matrix of a unit quaternion, scalar first, rotating vectors by
// θ about the axis.
MATRIX3 ReferenceMatrix(const Quaternion& q) {
    // Holds for unit norm alone, since the diagonal is written as 1 − 2(…). A quarter turn about z
    // has w = z = √½, so m12 = −2wz = −1 and m21 = 1: x goes to +y.
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return MATRIX3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                   2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                   2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

// k must have unit length, or the result loses unit norm and ReferenceMatrix no longer gives a
// rotation. Because of the half angle, t and t + 2π give opposite signs of one rotation.
Quaternion AxisAngleQuaternion(const VECTOR3& k, double t) {
    const double s = std::sin(t / 2);
    return {std::cos(t / 2), s * k.x, s * k.y, s * k.z};
}

// The product turns a vector by b first and by a second, so the order of the arguments matters: x
// times y gives +z, y times x gives −z.
Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The outer angles are half-open so that a half turn has one spelling, +π and not −π; the middle
// one is closed because gimbal lock reaches ±π/2 itself.
void ExpectTripleInRanges(const VECTOR3& e) {
    EXPECT_GT(e.x, -kPi);
    EXPECT_LE(e.x, kPi);
    EXPECT_GE(e.y, -kPi / 2);
    EXPECT_LE(e.y, kPi / 2);
    EXPECT_GT(e.z, -kPi);
    EXPECT_LE(e.z, kPi);
}

TEST(NormalizeQuaternion, ScalesToUnitNorm) {
    struct Case {
        Quaternion in, out;
    } cases[] = {
        {{2, 0, 0, 0}, {1, 0, 0, 0}},
        {{1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5}},
        {{0, -3, 0, 4}, {0, -0.6, 0, 0.8}},
        {{2.220446049250313e-16, 0, 0, 0}, {1, 0, 0, 0}},  // the smallest norm accepted
    };
    for (const Case& c : cases) {
        const Quaternion q = NormalizeQuaternion(c.in);
        // Doubles between 0.5 and 1 lie 1.1e-16 apart, so this tolerance accepts no neighbour of
        // 0.6 or 0.8, the parts of (0, −3, 0, 4) over its norm 5.
        EXPECT_NEAR(q.w, c.out.w, 1e-16);
        EXPECT_NEAR(q.x, c.out.x, 1e-16);
        EXPECT_NEAR(q.y, c.out.y, 1e-16);
        EXPECT_NEAR(q.z, c.out.z, 1e-16);
    }
    EXPECT_EQ(MaxAbsDiff(QuaternionToEuler(NormalizeQuaternion({2, 0, 0, 0})), VECTOR3{0, 0, 0}), 0.0);
}

TEST(NormalizeQuaternion, ZeroOrUndefinedNormFails) {
    // The second norm is about 1.4e-17, below the accepted limit yet not zero, so a comparison
    // with exact zero would miss it. The third is NaN, for which both < and > are false.
    const Quaternion bad[] = {{0, 0, 0, 0}, {1e-17, 0, 0, -1e-17}, {NAN, 0, 0, 1}};
    for (const Quaternion& q : bad) {
        try {
            NormalizeQuaternion(q);
            ADD_FAILURE() << "no error for " << q.w;
        } catch (const MathError& e) {
            EXPECT_STREQ(e.what(), "zero quaternion!");
        }
    }
}

TEST(QuaternionToEuler, SingleAxisTurnsGiveTheNegatedFrameAngle) {
    // The quaternion turns vectors (an axis rotation); the Euler factors are
    // frame rotations, their transposes, so a turn by t about x reads as −t.
    const VECTOR3 x = QuaternionToEuler(AxisAngleQuaternion({1, 0, 0}, 30 * kDeg));
    EXPECT_LT(MaxAbsDiff(x, VECTOR3{-30 * kDeg, 0, 0}), 1e-15);
    const VECTOR3 y = QuaternionToEuler(AxisAngleQuaternion({0, 1, 0}, -50 * kDeg));
    EXPECT_LT(MaxAbsDiff(y, VECTOR3{0, 50 * kDeg, 0}), 1e-15);
    const VECTOR3 z = QuaternionToEuler(AxisAngleQuaternion({0, 0, 1}, 120 * kDeg));
    // Beyond 90° the sine alone would read −60° here, so this case needs the quadrant as well.
    EXPECT_LT(MaxAbsDiff(z, VECTOR3{0, 0, -120 * kDeg}), 1e-15);
}

TEST(QuaternionToEuler, TripleReadThroughEulerMatrixIsTheQuaternionMatrix) {
    mtest::Random rnd(41);
    mtest::WorstError worst("EulerMatrix(QuaternionToEuler(q)) vs r");
    for (int n = 0; n < 20000; ++n) {
        const Quaternion q = AxisAngleQuaternion(rnd.Direction(), rnd.Uniform(-2 * kPi, 2 * kPi));
        const VECTOR3 e = QuaternionToEuler(q);
        ExpectTripleInRanges(e);
        const double err = MaxAbsDiff(EulerMatrix(e), ReferenceMatrix(q));
        worst.Add(err);
        // q and −q are one rotation.
        const VECTOR3 en = QuaternionToEuler({-q.w, -q.x, -q.y, -q.z});
        EXPECT_EQ(MaxAbsDiff(e, en), 0.0);
    }
    EXPECT_LT(worst.Value(), 1e-12);
}

TEST(QuaternionToEuler, GimbalLockAttitudesStillRebuild) {
    // Matrices Rx·Ry(±90°)·Rz, the order of the Euler factors, put the middle
    // angle at ∓90°; the quaternion product q1·q2 has the matrix R1·R2.
    mtest::WorstError worst("EulerMatrix(QuaternionToEuler(q)) vs r at gimbal lock");
    for (double yTurn : {kPi / 2, -kPi / 2}) {
        for (double xTurn : {-2.5, 0.0, 0.8}) {
            for (double zTurn : {-1.0, 0.0, 3.0}) {
                const Quaternion q = Multiply(AxisAngleQuaternion({1, 0, 0}, xTurn),
                                              Multiply(AxisAngleQuaternion({0, 1, 0}, yTurn),
                                                       AxisAngleQuaternion({0, 0, 1}, zTurn)));
                const VECTOR3 e = QuaternionToEuler(q);
                ExpectTripleInRanges(e);
                // The sine is flat near ±90°: an error of 5e-17 in it moves the angle by √(2 ·
                // 5e-17) = 1e-8. The angle therefore gets a loose bound and the rebuilt matrix a
                // tight one.
                EXPECT_NEAR(e.y, -yTurn, 1e-8);
                // At lock the x and z turns act about one line, so e.x and e.z need not be −xTurn
                // and −zTurn; the matrix is what must agree.
                const double err = MaxAbsDiff(EulerMatrix(e), ReferenceMatrix(q));
                worst.Add(err);
                EXPECT_LT(err, 1e-12);
            }
        }
    }
}

}  // namespace
