// A mission flown by its commands file: the example scenario commanded-burn
// (a Pelmarin pushing two inline tanks), its file loaded through the command
// box, turns to the Sun, burns for 100 m/s and has the cut-off moved to
// 80 m/s while the reactors start up. Judged by the motion the host
// integrated, not by the module's readout.
#include <gtest/gtest.h>

#include <string>

#include "attitude_fixture.h"

namespace {

using att::AngleDeg;
using att::Norm;
using att::SunDirection;
using att::NoseGlobal;

TEST(CommandedMission, SunTrackingThenABurnCutOffByCommand) {
    host::World world(att::Config(0.1));
    world.LoadScenario(std::string(TEST_SOURCE_DIR) + "/scenarios/commanded-burn.scn");
    const OBJHANDLE h = world.VesselByName("Pelmarin-1");
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<Pelmarin*>(world.Interface(h));
    world.SetFocus(h);
    world.PressKey(OAPI_KEY_C, false, true);
    ASSERT_TRUE(world.InputBoxOpen());
    EXPECT_EQ(world.PendingInputBox()->title, "Enter configuration parameter");
    EXPECT_EQ(world.PendingInputBox()->visibleWidth, 90);
    world.AnswerInputBox("LOAD COMMANDS " + std::string(TEST_SOURCE_DIR) + "/scenarios/commanded-burn.cmd");
    ASSERT_EQ(p->timedCommands.size(), 3u);
    const double startAngle = AngleDeg(NoseGlobal(p), SunDirection(p));
    EXPECT_GT(startAngle, 0.5);

    VECTOR3 dvAtRequest{0, 0, 0};
    double dvScalarAtRequest = 0, tUllage = -1, tOff = -1, cutoffCommandAt = -1;
    for (int frame = 0; frame < 12000 && tOff < 0; ++frame) {
        const double start = world.SimTime();
        const double before = p->engines.commandedDeltaV;
        world.Frame();
        if (before != 80.0 && p->engines.commandedDeltaV == 80.0) cutoffCommandAt = start;
        if (tUllage < 0 && p->engines.engineState == ULLAGE_BURN) {
            tUllage = start;
            EXPECT_EQ(p->engines.commandedDeltaV, 100.0);
            // Sun tracking has done its work before the burn. The core's
            // gains are slow on a stack of 280 t: the nose swings about the
            // Sun with a period of about 95 s, 0.57 deg then 0.32 deg at its
            // widest, so the bound is that of the swing, not the deadband.
            EXPECT_TRUE(p->autopilot.trackSun);
            EXPECT_LT(AngleDeg(NoseGlobal(p), SunDirection(p)), 0.35);
        }
        if (tUllage < 0) {
            dvAtRequest = world.NonGravDeltaVVector(h);
            dvScalarAtRequest = world.NonGravDeltaV(h);
        }
        if (tUllage >= 0 && p->engines.engineState == OFF) tOff = world.SimTime();
    }
    ASSERT_GT(tOff, 0) << "the burn never ended";
    // "BURN FOR DV 100" at MJD 51982.0034722 (299.998 s) runs first in the
    // pre-step of the step from 300.0 s, whose burn trigger then sees the
    // start request. "SHUTDOWN AT DV 80" at 51982.0046296 (399.997 s).
    EXPECT_NEAR(tUllage, 300.0, 1e-6);
    EXPECT_NEAR(cutoffCommandAt, 400.0, 1e-6);
    // The velocity change the stack felt from the request to the engines off:
    // the commanded 80 m/s to 0.2 %, pointing at the Sun.
    const double burnDv = world.NonGravDeltaV(h) - dvScalarAtRequest;
    EXPECT_NEAR(burnDv, 80.0, 0.16);
    const VECTOR3 end = world.NonGravDeltaVVector(h);
    const VECTOR3 burn{end.x - dvAtRequest.x, end.y - dvAtRequest.y, end.z - dvAtRequest.z};
    EXPECT_NEAR(Norm(burn), burnDv, 0.01 * burnDv) << "a straight burn";
    EXPECT_LT(AngleDeg(burn, SunDirection(p)), 0.5);
    EXPECT_TRUE(p->timedCommands.empty());
}

}  // namespace
