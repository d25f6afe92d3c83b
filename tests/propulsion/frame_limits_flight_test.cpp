// A vessel's limits on time acceleration hold from the frame they are needed
// in, however high the acceleration asked: judged by the host's accelerometer
// and by the length of the frames flown, not by the vessel's readouts.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "flight_fixture.h"

namespace {

constexpr double kStep = 0.1;          // [s]
constexpr double kCapFrame = 10 * kStep;  // [s] a frame at the cap of 10

struct Flight {
    Flight() : world(flight::Config(kStep)) {
        h = world.CreateVessel(flight::Orbiting("Pelmarin-1", "Pelmarin", 400e3));
        p = flight::AsPelmarin(world, h);
    }
    void Command(const std::string& text) {
        std::vector<char> c(text.begin(), text.end());
        c.push_back('\0');
        ASSERT_EQ(world.SendGeneric(h, 11604, 0, c.data()), 1);
    }
    // One frame; the longest one flown while thrust was on (or about to be) is kept.
    void Frame() {
        const double t0 = world.SimTime();
        const bool busy = p->engines.engineState != OFF;
        world.Frame();
        if (busy || p->engines.engineState != OFF) longestBurningFrame = std::max(longestBurningFrame, world.SimTime() - t0);
    }
    // Frames until the engines are off again after a burn (at most n).
    void FlyBurnOut(int n) {
        bool lit = false;
        for (int i = 0; i < n && !(lit && p->engines.engineState == OFF); ++i) {
            Frame();
            lit = lit || EnginesThrusting(p->engines.engineState);
        }
        ASSERT_TRUE(lit);
        ASSERT_EQ(p->engines.engineState, OFF);
    }
    host::World world;
    OBJHANDLE h = nullptr;
    Pelmarin* p = nullptr;
    double longestBurningFrame = 0.0;
};

// A 100 m/s burn at x1 delivers 100.2 m/s (the ullage's RCS push included) to
// the accelerometer; at the cap of 10 the cut-off is seen once a second, a
// few tenths of a m/s away.
constexpr double kBurnDeltaV = 100.0;
constexpr double kBurnTolerance = 1.5;

struct RaisedMidBurn {
    double accel;
    double raisedAt;  // [s] after the command: in the ullage, the start-up or the full thrust
};

class AccelerationRaisedMidBurn : public ::testing::TestWithParam<RaisedMidBurn> {};

TEST_P(AccelerationRaisedMidBurn, TheBurnStillEndsAtItsCommandedChange) {
    Flight f;
    f.Command("BURN FOR DV " + std::to_string(kBurnDeltaV));
    while (f.world.SimTime() < GetParam().raisedAt - 1e-9) f.Frame();
    f.world.SetTimeAcceleration(GetParam().accel);
    f.FlyBurnOut(20000);
    EXPECT_LE(f.longestBurningFrame, kCapFrame + 1e-9);
    EXPECT_NEAR(f.world.NonGravDeltaV(f.h), kBurnDeltaV, kBurnTolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, AccelerationRaisedMidBurn,
                         ::testing::Values(RaisedMidBurn{1000.0, 10.0}, RaisedMidBurn{1000.0, 100.0},
                                           RaisedMidBurn{10000.0, 100.0}, RaisedMidBurn{100000.0, 100.0},
                                           RaisedMidBurn{100000.0, 0.0}));

TEST(FrameLimits, ABurnAskedBetweenFramesIsFlownAtTheCapFromItsFirstFrame) {
    Flight f;
    f.world.SetTimeAcceleration(100000.0);
    f.Command("BURN FOR DV " + std::to_string(kBurnDeltaV));
    f.FlyBurnOut(20000);
    EXPECT_LE(f.longestBurningFrame, kCapFrame + 1e-9);
    EXPECT_NEAR(f.world.NonGravDeltaV(f.h), kBurnDeltaV, kBurnTolerance);
}

TEST(FrameLimits, AResumedBurnIsFlownAtTheCapFromItsFirstFrame) {
    std::string save;
    {
        Flight f;
        f.Command("BURN FOR DV 1000");
        while (f.p->engines.engineState != NOMINAL) f.Frame();
        save = f.world.SaveScenarioText();
    }
    host::WorldConfig cfg = flight::Config(kStep);
    cfg.timeAcceleration = 10000.0;
    host::World world(cfg);
    world.LoadScenarioText(save);
    const OBJHANDLE h = world.VesselByName("Pelmarin-1");
    Pelmarin* p = flight::AsPelmarin(world, h);
    ASSERT_EQ(p->engines.engineState, NOMINAL);
    const double t0 = world.SimTime();
    world.Frame();
    EXPECT_LE(world.SimTime() - t0, kCapFrame + 1e-9);
    // The velocity change counts from the burn's start mass, which the save keeps.
    for (int i = 0; i < 5000 && p->engines.engineState != OFF; ++i) world.Frame();
    ASSERT_EQ(p->engines.engineState, OFF);
    EXPECT_NEAR(p->engines.burnDeltaV, 1000.0, 2.0);
}

TEST(FrameLimits, TheAutopilotHoldsFramesAtItsCapFromTheFirst) {
    Flight f;
    f.world.SetTimeAcceleration(100000.0);
    f.Command("TRACK SUN ON");
    for (int i = 0; i < 20; ++i) {
        const double t0 = f.world.SimTime();
        f.world.Frame();
        EXPECT_LE(f.world.SimTime() - t0, kCapFrame + 1e-9) << "frame " << i;
    }
}

TEST(FrameLimits, ABurnSetAheadIsFlownThroughAnAccelerationTheAutopilotDoesNotLimit) {
    Flight f;
    f.world.Frame();  // the vessel knows the date from its first step
    const double mjd = f.world.MJD() + 3000.0 / 86400.0;
    f.Command("BURN AT " + std::to_string(mjd) + " FOR DV 100 PROGRADE");
    ASSERT_NE(f.p->executorBurn.direction, attitude::OrbitalDirection::NONE);
    f.world.SetTimeAcceleration(100000.0);
    // Without a frame limit the first 10000 s frame passes turn and ullage.
    for (int i = 0; i < 100000 && f.world.SimTime() < 6000.0; ++i) f.Frame();
    EXPECT_EQ(f.p->executorBurn.direction, attitude::OrbitalDirection::NONE);
    EXPECT_NEAR(f.world.NonGravDeltaV(f.h), 100.0, kBurnTolerance);
    EXPECT_LE(f.longestBurningFrame, kStep + 1e-9);  // the executor flies its burn at x1
}

TEST(FrameLimits, ATimedCommandRunsAtItsMomentThroughLongFrames) {
    Flight f;
    const double at = 5000.0;
    const std::string file = ::testing::TempDir() + "frame-limits-timed.cmd";
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "%.9f TRACK SUN ON\n", f.world.MJD() + at / 86400.0);
    std::fclose(out);
    f.Command("LOAD COMMANDS " + file);
    ASSERT_EQ(f.p->timedCommands.size(), 1u);
    f.world.SetTimeAcceleration(100000.0);
    double ranAt = -1.0;
    while (ranAt < 0.0 && f.world.SimTime() < 50000.0) {
        const double t0 = f.world.SimTime();
        f.world.Frame();
        if (f.p->autopilot.dapActive) ranAt = t0;
    }
    EXPECT_NEAR(ranAt, at, kStep + 1e-6);
}

}  // namespace
