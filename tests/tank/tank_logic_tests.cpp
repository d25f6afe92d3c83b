// The tank's host-free rules: generic replies, inertia over the load and the
// ANIMATION line.
#include <gtest/gtest.h>

#include <cmath>

#include "tank_logic.h"

namespace {

TEST(TankLogic, InertiaFollowsTheLoadLinearly) {
    struct Case { double propellant; VECTOR3 pmi; };
    const Case cases[] = {
        {70000.0, {27.25, 27.25, 9.96}},   // both tanks full
        {0.0, {16.91, 16.91, 8.25}},       // both empty
        {35000.0, {22.08, 22.08, 9.105}},  // half: the mean of the two
    };
    for (const Case& c : cases) {
        const VECTOR3 p = tank::PmiForPropellant(c.propellant);
        EXPECT_NEAR(p.x, c.pmi.x, 1e-12) << c.propellant;
        EXPECT_NEAR(p.y, c.pmi.y, 1e-12) << c.propellant;
        EXPECT_NEAR(p.z, c.pmi.z, 1e-12) << c.propellant;
    }
}

TEST(TankLogic, AnimationLineAcceptsOnlyValidValues) {
    struct Case { const char* args; bool ok; int index; DeployState state; double position; };
    const Case cases[] = {
        {" 0 0 1", true, 0, DEPLOYED, 1.0},
        {" 1 3 0.25", true, 1, STOWING, 0.25},
        {" 1 1 0", true, 1, STOWED, 0.0},
        {" 0 2 0.1", true, 0, DEPLOYING, static_cast<double>(0.1f)},  // read as a 32-bit float
        {" 2 1 0", false, 0, DEPLOYED, 0},        // only two deployables
        {" -1 1 0", false, 0, DEPLOYED, 0},
        {" 0 4 0", false, 0, DEPLOYED, 0},        // no such state
        {" 0 -1 0", false, 0, DEPLOYED, 0},
        {" 0 1 1.5", false, 0, DEPLOYED, 0},      // beyond deployed
        {" 0 1 -0.01", false, 0, DEPLOYED, 0},
        {" 0 1 nan", false, 0, DEPLOYED, 0},
        {" 0 1", false, 0, DEPLOYED, 0},          // missing position
        {"", false, 0, DEPLOYED, 0},
        {" x 1 0.5", false, 0, DEPLOYED, 0},
        {" 99999999999999999999 1 0.5", false, 0, DEPLOYED, 0},  // out of range, not wrapped
        {" 4294967296 1 0.5", false, 0, DEPLOYED, 0},            // would wrap to 0 as a 32-bit int
    };
    for (const Case& c : cases) {
        tank::AnimationLine a{7, STOWED, 0.5};
        EXPECT_EQ(tank::ParseAnimationLine(c.args, a), c.ok) << "'" << c.args << "'";
        if (c.ok) {
            EXPECT_EQ(a.index, c.index) << c.args;
            EXPECT_EQ(a.state, c.state) << c.args;
            EXPECT_EQ(a.position, c.position) << c.args;
        } else {
            EXPECT_EQ(a.index, 7) << "untouched on failure: " << c.args;
        }
    }
    tank::AnimationLine a{};
    EXPECT_FALSE(tank::ParseAnimationLine(nullptr, a));
}

}  // namespace
