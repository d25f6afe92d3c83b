// Plain vector and matrix operations, against products worked out by hand.
#include "vector_ops.h"

#include <gtest/gtest.h>

#include "math_test_support.h"

using namespace pmath;
using mtest::MaxAbsDiff;

namespace {

// Non-symmetric, so that a swapped index or order shows.
const MATRIX3 kA = MakeMatrix(1, 2, 3, 4, 5, 6, 7, 8, 10);
// Multiplying by kB from the left gives rows (row 2, −row 1, 2 · row 3); from the right it works
// on columns, so the two orders give clearly different products.
const MATRIX3 kB = MakeMatrix(0, 1, 0, -1, 0, 0, 0, 0, 2);

TEST(VectorOps, CrossLengthUnitScale) {
    EXPECT_EQ(MaxAbsDiff(Cross({1, 0, 0}, {0, 1, 0}), VECTOR3{0, 0, 1}), 0.0);
    EXPECT_EQ(MaxAbsDiff(Cross({1, 2, 3}, {4, 5, 6}), VECTOR3{-3, 6, -3}), 0.0);
    EXPECT_EQ(Dot({1, 2, 3}, {4, -5, 6}), 12.0);
    EXPECT_EQ(Length({3, 4, 12}), 13.0);
    // Thirteenths have no exact double, hence a tolerance here; the other results are small
    // integers or halves and are compared exactly.
    EXPECT_LT(MaxAbsDiff(Unit({3, 4, 12}), VECTOR3{3.0 / 13, 4.0 / 13, 12.0 / 13}), 1e-16);
    EXPECT_EQ(MaxAbsDiff(Scale(2.0, VECTOR3{1, -1, 0.5}), VECTOR3{2, -2, 1}), 0.0);
}

TEST(VectorOps, MatrixTimesVector) {
    EXPECT_EQ(kA.m12, 2.0);  // filled row by row
    EXPECT_EQ(kA.m21, 4.0);
    EXPECT_EQ(MaxAbsDiff(Mul(kA, VECTOR3{1, -1, 2}), VECTOR3{5, 11, 19}), 0.0);
    // Uses the columns of kA: 1 − 4 + 14 = 11, where the plain product takes the first row, 1 − 2
    // + 6 = 5.
    EXPECT_EQ(MaxAbsDiff(TransposeMul(kA, VECTOR3{1, -1, 2}), VECTOR3{11, 13, 17}), 0.0);
}

TEST(VectorOps, MatrixProductTransposeSumScale) {
    EXPECT_EQ(MaxAbsDiff(Mul(kA, kB), MakeMatrix(-2, 1, 6, -5, 4, 12, -8, 7, 20)), 0.0);
    EXPECT_EQ(MaxAbsDiff(Mul(kB, kA), MakeMatrix(4, 5, 6, -1, -2, -3, 14, 16, 20)), 0.0);
    EXPECT_EQ(MaxAbsDiff(Transpose(kA), MakeMatrix(1, 4, 7, 2, 5, 8, 3, 6, 10)), 0.0);
    EXPECT_EQ(MaxAbsDiff(Add(kA, kB), MakeMatrix(1, 3, 3, 3, 5, 6, 7, 8, 12)), 0.0);
    EXPECT_EQ(MaxAbsDiff(Scale(-2.0, kA), MakeMatrix(-2, -4, -6, -8, -10, -12, -14, -16, -20)), 0.0);
    // Indices count from zero, row first: (2, 1) is the 8 in the last row, and swapped indices
    // would read 6.
    EXPECT_EQ(At(kA, 2, 1), 8.0);
    EXPECT_EQ(At(kA, 0, 2), 3.0);
}

}  // namespace
