// Factoring rotation matrices into three frame rotations, for all twelve axis
// sequences, across the angle ranges, near and at gimbal lock.
#include "euler_factor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math_error.h"
#include "math_test_support.h"
#include "rotations.h"
#include "vector_ops.h"

using namespace pmath;
using mtest::kPi;
using mtest::MaxAbsDiff;

namespace {

// Checks FactorEuler by round trip: Build multiplies three frame rotations into a matrix,
// FactorEuler splits it, and the angles found go back through Build to be compared with that
// matrix. The rebuilt matrix is the main measure, because at gimbal lock different angles give the
// same rotation; the angles themselves are compared only where they are unique or fixed by
// convention. The last test covers refused axis sequences.
struct Sequence {
    int axis3, axis2, axis1;
    bool Repeated() const { return axis3 == axis1; }
};

// The middle axis must differ from both neighbours, since two turns in a row about one axis merge
// into a single turn. That leaves 3 middle axes times 2 times 2, 12 of the 27 combinations.
std::vector<Sequence> AllSequences() {
    std::vector<Sequence> out;
    for (int a3 = 0; a3 < 3; ++a3)
        for (int a2 = 0; a2 < 3; ++a2)
            for (int a1 = 0; a1 < 3; ++a1)
                if (a2 != a3 && a2 != a1) out.push_back({a3, a2, a1});
    return out;  // 6 with three different axes, 6 with a repeated outer axis
}

MATRIX3 Build(const Sequence& s, double t3, double t2, double t1) {
    return Mul(FrameRot(s.axis3, t3), Mul(FrameRot(s.axis2, t2), FrameRot(s.axis1, t1)));
}

// Shortest way round the circle, so angles on either side of the half turn count as close: 3.1 and
// -3.1 differ by 6.2, which less a full turn is about 0.083.
double AngleGap(double a, double b) { return std::fabs(std::remainder(a - b, 2 * kPi)); }

// The outer ranges leave out -pi so that a half turn has one value. The middle angle spans only
// half a turn, with gimbal lock at both ends of its range.
void ExpectInRanges(const Sequence& s, const EulerFactors& f) {
    EXPECT_GT(f.angle3, -kPi);
    EXPECT_LE(f.angle3, kPi);
    EXPECT_GT(f.angle1, -kPi);
    EXPECT_LE(f.angle1, kPi);
    if (s.Repeated()) {
        EXPECT_GE(f.angle2, 0.0);
        EXPECT_LE(f.angle2, kPi);
    } else {
        EXPECT_GE(f.angle2, -kPi / 2);
        EXPECT_LE(f.angle2, kPi / 2);
    }
}

TEST(FactorEuler, RecoversGridAnglesAndRebuildsAcrossTheRanges) {
    const double outer[] = {-3.0, -kPi / 2, -1.0, -1e-9, 0.0, 0.5, 2.0, 3.1, kPi};
    // Both middle tables must hold 7 entries, as the loop below runs to a fixed 7 through a bare
    // pointer.
    const double middleDistinct[] = {-kPi / 2, -kPi / 2 + 1e-9, -1.0, 0.0, 0.7, kPi / 2 - 1e-7, kPi / 2};
    const double middleRepeated[] = {0.0, 1e-9, 0.4, kPi / 2, 2.5, kPi - 1e-9, kPi};
    mtest::WorstError worst("FactorEuler grid rebuild");
    for (const Sequence& s : AllSequences()) {
        const double* middles = s.Repeated() ? middleRepeated : middleDistinct;
        for (int m = 0; m < 7; ++m) {
            const double t2 = middles[m];
            // How far from lock: |cos| of the middle angle for distinct axes, |sin| for repeated.
            const double offLock = s.Repeated() ? std::fabs(std::sin(t2)) : std::fabs(std::cos(t2));
            for (double t3 : outer) {
                for (double t1 : outer) {
                    const MATRIX3 r = Build(s, t3, t2, t1);
                    const EulerFactors f = FactorEuler(r, s.axis3, s.axis2, s.axis1);
                    SCOPED_TRACE(::testing::Message() << "axes " << s.axis3 << s.axis2 << s.axis1 << " angles "
                                                      << t3 << " " << t2 << " " << t1);
                    ExpectInRanges(s, f);
                    const double rebuild = MaxAbsDiff(Build(s, f.angle3, f.angle2, f.angle1), r);
                    worst.Add(rebuild);
                    EXPECT_LT(rebuild, 1e-13);
                    // A distinct-axis middle angle of pi/2 - 1e-7 has a cosine of 1e-7 and is
                    // skipped: rounding errors near 1e-16 grow there by 1e7 and would use up the
                    // 1e-9 tolerance.
                    if (offLock > 1e-6) {  // the angles are unique only away from lock
                        EXPECT_LT(AngleGap(f.angle3, t3), 1e-9);
                        EXPECT_LT(AngleGap(f.angle2, t2), 1e-9);
                        EXPECT_LT(AngleGap(f.angle1, t1), 1e-9);
                    }
                }
            }
        }
    }
}

TEST(FactorEuler, AtGimbalLockTheFirstAngleIsZeroAndTheLastCarriesTheTurn) {
    for (const Sequence& s : AllSequences()) {
        const double locks[2] = {s.Repeated() ? 0.0 : -kPi / 2, s.Repeated() ? kPi : kPi / 2};
        for (double t2 : locks) {
            // Only a sum or difference of the outer angles survives at lock. With repeated axes,
            // t2 = 0 and t3 = 0.3, the matrix is one turn of 0.3 + 0.9, so angle1 should be 1.2;
            // at t2 = pi it should be 0.9 - 0.3 = 0.6.
            for (double t3 : {-2.0, 0.3, 1.4}) {
                const double t1 = 0.9;
                const MATRIX3 r = Build(s, t3, t2, t1);
                const EulerFactors f = FactorEuler(r, s.axis3, s.axis2, s.axis1);
                SCOPED_TRACE(::testing::Message() << "axes " << s.axis3 << s.axis2 << s.axis1 << " middle " << t2);
                // Compared exactly, although the cosine of the double nearest pi/2 is about 6e-17
                // and not 0, so a plain test for zero would miss the lock.
                EXPECT_EQ(f.angle3, 0.0);
                EXPECT_LT(AngleGap(f.angle2, t2), 1e-15);
                EXPECT_LT(MaxAbsDiff(Build(s, f.angle3, f.angle2, f.angle1), r), 1e-15);
                ExpectInRanges(s, f);
            }
        }
    }
}

TEST(FactorEuler, NearGimbalLockTheRebuildStaysExact) {
    // Between the locked and the well-determined case the outer angles are
    // poorly determined one by one, but together they must still give r back.
    mtest::WorstError worst("FactorEuler rebuild near gimbal lock");
    for (const Sequence& s : AllSequences()) {
        // The smallest gap reaches below double precision: pi/2 - 1e-16 rounds back to pi/2, the
        // lock itself, while 1e-16 above 0 is kept.
        for (double gap : {1e-16, 1e-15, 1e-14, 3e-14, 1e-12, 1e-10, 1e-8, 1e-5}) {
            for (double t2 : s.Repeated() ? std::vector<double>{gap, kPi - gap}
                                          : std::vector<double>{kPi / 2 - gap, -kPi / 2 + gap}) {
                const MATRIX3 r = Build(s, 2.2, t2, -0.7);
                const EulerFactors f = FactorEuler(r, s.axis3, s.axis2, s.axis1);
                ExpectInRanges(s, f);
                const double rebuild = MaxAbsDiff(Build(s, f.angle3, f.angle2, f.angle1), r);
                worst.Add(rebuild);
                EXPECT_LT(rebuild, 1e-13) << s.axis3 << s.axis2 << s.axis1 << " gap " << gap;
            }
        }
    }
}

TEST(FactorEuler, RandomRotationsRebuildInEverySequence) {
    mtest::Random rnd(21);
    mtest::WorstError worst("FactorEuler random rebuild");
    for (const Sequence& s : AllSequences()) {
        for (int n = 0; n < 5000; ++n) {
            const MATRIX3 r = rnd.Rotation();
            const EulerFactors f = FactorEuler(r, s.axis3, s.axis2, s.axis1);
            ExpectInRanges(s, f);
            worst.Add(MaxAbsDiff(Build(s, f.angle3, f.angle2, f.angle1), r));
        }
    }
    EXPECT_LT(worst.Value(), 1e-13);
}

TEST(FactorEuler, RejectsBadAxesAndSequences) {
    for (Sequence bad : {Sequence{3, 1, 2}, Sequence{0, -1, 2}, Sequence{0, 1, 7}}) {
        try {
            FactorEuler(Identity(), bad.axis3, bad.axis2, bad.axis1);
            ADD_FAILURE() << "no error";
        } catch (const MathError& e) {
            EXPECT_STREQ(e.what(), "No such axis");
        }
    }
    // Valid axes, but the middle one matches its left neighbour, its right one, then both.
    for (Sequence bad : {Sequence{0, 0, 1}, Sequence{2, 1, 1}, Sequence{1, 1, 1}}) {
        try {
            FactorEuler(Identity(), bad.axis3, bad.axis2, bad.axis1);
            ADD_FAILURE() << "no error";
        } catch (const MathError& e) {
            EXPECT_STREQ(e.what(), "Euler axis sequence needs a middle axis unlike its neighbours");
        }
    }
}

}  // namespace
