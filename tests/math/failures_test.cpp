// The failure paths: each raises MathError with exactly its message, logged
// first where the message is a log line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "math_error.h"
#include "math_test_support.h"
#include "quaternion.h"
#include "relative_rotation.h"
#include "rotations.h"
#include "vector_ops.h"
#include "world.h"

using namespace pmath;

namespace {

class MathFailures : public ::testing::Test {
protected:
    host::World world;

    // Runs f, expects MathError with message, and returns how many times the
    // message reached the host log meanwhile.
    template <typename F>
    int ExpectFailure(F f, const std::string& message) {
        const int before = CountLines(message);
        try {
            f();
            ADD_FAILURE() << "no error, expected " << message;
        } catch (const MathError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        return CountLines(message) - before;
    }

    int CountLines(const std::string& line) const {
        int n = 0;
        for (const std::string& l : world.Log()) n += l.find(line) != std::string::npos;
        return n;
    }
};

TEST_F(MathFailures, NoSuchAxisIsLoggedThenRaised) {
    for (int axis : {-1, 3, 100}) {
        EXPECT_EQ(ExpectFailure([&] { AxisRotation(axis, 0.1); }, "No such axis"), 1) << axis;
        EXPECT_EQ(ExpectFailure([&] { FrameRot(axis, 0.1); }, "No such axis"), 1) << axis;
    }
    EXPECT_EQ(ExpectFailure([] { AxisSequenceMatrix(0, 1, 5, 0.1, 0.2, 0.3); }, "No such axis"), 1);
}

TEST_F(MathFailures, CosineBeyondUnityIsLoggedThenRaised) {
    // Not rotations: AᵀB = 2I has the cosine 2.5; −2I has −3.5; a NaN entry
    // gives no cosine at all.
    const MATRIX3 twice = Scale(2.0, Identity());
    const MATRIX3 withNan = MakeMatrix(1, 0, 0, 0, NAN, 0, 0, 0, 1);
    const std::string msg = "arccos argument modulus greater than unity";
    EXPECT_EQ(ExpectFailure([&] { RelativeRotation(Identity(), twice); }, msg), 1);
    EXPECT_EQ(ExpectFailure([&] { RelativeRotation(Identity(), Scale(-1.0, twice)); }, msg), 1);
    EXPECT_EQ(ExpectFailure([&] { RelativeRotation(withNan, Identity()); }, msg), 1);
    EXPECT_EQ(ExpectFailure([] { RelativeRotationEuler({0, NAN, 0}, {0, 0, 0}); }, msg), 1);
}

TEST_F(MathFailures, ZeroQuaternionIsRaisedWithoutALogLine) {
    const size_t lines = world.Log().size();
    EXPECT_EQ(ExpectFailure([] { NormalizeQuaternion({0, 0, 0, 0}); }, "zero quaternion!"), 0);
    EXPECT_EQ(world.Log().size(), lines);
}

}  // namespace
