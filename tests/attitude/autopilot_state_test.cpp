// The autopilot's tracking selection on its own state, without a host or a
// vessel: every mode the pilot can select ends the others, whatever was
// selected before, and only switching the Sun tracking resets the rates.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "attitude/autopilot.h"

namespace {

using attitude::Autopilot;
using attitude::OrbitalDirection;

struct Mode {
    bool sun, point;
    OrbitalDirection hold;
};

Mode ModeOf(const Autopilot& a) { return {a.trackSun, a.trackPoint, a.orbitalHold}; }

TEST(AutopilotTracking, EachSelectionEndsTheOtherModesFromAnyStart) {
    const Mode starts[] = {{false, false, OrbitalDirection::NONE},
                           {true, false, OrbitalDirection::NONE},
                           {false, true, OrbitalDirection::NONE},
                           {false, false, OrbitalDirection::PROGRADE}};
    struct Op {
        const char* name;
        std::function<void(Autopilot&)> apply;
        Mode expected;
        bool ratesZeroed;
    } ops[] = {
        {"Sun on", [](Autopilot& a) { attitude::SetSunTracking(a, true); }, {true, false, OrbitalDirection::NONE}, true},
        {"point", [](Autopilot& a) { attitude::TrackPoint(a, {0.1, 0.2, 0.3}); },
         {false, true, OrbitalDirection::NONE}, false},
        {"normal hold", [](Autopilot& a) { attitude::SetOrbitalHold(a, OrbitalDirection::ORBIT_NORMAL); },
         {false, false, OrbitalDirection::ORBIT_NORMAL}, false},
    };
    for (const Mode& start : starts) {
        for (const Op& op : ops) {
            Autopilot a;
            a.trackSun = start.sun;
            a.trackPoint = start.point;
            a.orbitalHold = start.hold;
            a.commandedRates = {0.1, -0.2, 0.3};
            op.apply(a);
            const Mode m = ModeOf(a);
            const std::string where = std::string(op.name) + " from sun " + std::to_string(start.sun) + " point " +
                                      std::to_string(start.point) + " hold " +
                                      std::to_string(static_cast<int>(start.hold));
            EXPECT_EQ(m.sun, op.expected.sun) << where;
            EXPECT_EQ(m.point, op.expected.point) << where;
            EXPECT_EQ(m.hold, op.expected.hold) << where;
            EXPECT_EQ(a.commandedRates.x == 0.0 && a.commandedRates.y == 0.0 && a.commandedRates.z == 0.0,
                      op.ratesZeroed)
                << where;
        }
    }
}

TEST(AutopilotTracking, SunOffAndClearingPointTrackingLeaveTheOtherModes) {
    Autopilot a;
    attitude::TrackPoint(a, {0.5, 0.0, 0.0});
    a.commandedRates = {0.0, 0.0, 0.2};
    // Sun off with the Sun not tracked: the point stays, the rates go.
    attitude::SetSunTracking(a, false);
    EXPECT_TRUE(a.trackPoint);
    EXPECT_EQ(a.trackTarget.x, 0.5);
    EXPECT_EQ(a.commandedRates.z, 0.0);
    // Alt-P ends a point or an orbital hold, never Sun tracking, and keeps the rates.
    a.commandedRates = {0.0, 0.0, 0.2};
    attitude::ClearPointTracking(a);
    EXPECT_FALSE(a.trackPoint);
    attitude::SetOrbitalHold(a, OrbitalDirection::RADIAL_OUT);
    attitude::ClearPointTracking(a);
    EXPECT_EQ(a.orbitalHold, OrbitalDirection::NONE);
    attitude::SetSunTracking(a, true);
    attitude::ClearPointTracking(a);
    EXPECT_TRUE(a.trackSun);
    EXPECT_EQ(a.commandedRates.z, 0.0);
}

}  // namespace
