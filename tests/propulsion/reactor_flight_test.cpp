// The reactor flown in the host: xenon holding a restart for 39 hours, the
// time-acceleration cap, and the two meltdowns.
#include <cmath>

#include "flight_fixture.h"

namespace {

using flight::kFullThrust;
using flight::ve;

// A lone Pelmarin far above the air (10000 km: a 5.8 h orbit, so even 100 s
// frames follow it smoothly).
struct Lone {
    explicit Lone(double step = 0.1) : world(flight::Config(step)) {
        h = world.CreateVessel(flight::Orbiting("Pelmarin-1", "Pelmarin", 10000e3));
        p = flight::AsPelmarin(world, h);
    }
    // Frames until the engine state is s (at most n); true when reached.
    bool RunUntilState(EngineState s, int n) {
        for (int i = 0; i < n; ++i) {
            world.Frame();
            if (p->engines.engineState == s) return true;
        }
        return false;
    }
    host::World world;
    OBJHANDLE h = nullptr;
    Pelmarin* p = nullptr;
};

TEST(Xenon, RestartRefusedUntilTheLevelDecaysTo5PercentAbout39HoursLater) {
    Lone v;
    ASSERT_NE(v.p, nullptr);
    v.p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    ASSERT_TRUE(v.RunUntilState(STARTUP, 300));
    v.p->RequestShutdown();
    ASSERT_TRUE(v.RunUntilState(OFF, 10));
    EXPECT_EQ(v.p->engines.xenonLevel, 1.0);
    EXPECT_EQ(v.p->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);

    // The pilot holds the throttle open; nothing happens until the poison has
    // decayed to 0.05: 9.1 h x log2(20) = 141586 s. 100 s frames.
    v.p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    v.world.SetTimeAcceleration(1000.0);
    const double shutdownAt = v.world.SimTime();
    double restartAt = -1.0;
    for (int i = 0; i < 2000 && restartAt < 0; ++i) {
        const double xenonBefore = v.p->engines.xenonLevel;
        v.world.Frame();
        // 100 s frames: the 20 s ullage ends within the frame that begins it.
        if (v.p->engines.engineState != OFF) {
            restartAt = v.world.SimTime() - shutdownAt;
            EXPECT_LE(xenonBefore, 0.05);
        } else {
            ASSERT_GT(xenonBefore, 0.05) << "refused a burn the xenon allowed";
        }
    }
    ASSERT_GT(restartAt, 0.0);
    EXPECT_NEAR(restartAt, 141586.0, 200.0);
    EXPECT_NEAR(restartAt / 3600.0, 39.3, 0.1);
}

TEST(TimeAcceleration, HeldAtTenOnlyWhileTheEnginesThrust) {
    Lone v;
    v.world.SetTimeAcceleration(50.0);  // 5 s frames
    v.p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    v.world.Frame();
    ASSERT_EQ(v.p->engines.engineState, ULLAGE_BURN);
    EXPECT_EQ(v.world.TimeAcceleration(), 50.0);  // the ullage burn is not limited
    // Its frames are flown at 10, though: the one it ends in runs the reactors.
    EXPECT_DOUBLE_EQ(v.world.LastFrameLimits().maxAcceleration, 10.0);
    ASSERT_TRUE(v.RunUntilState(STARTUP, 30));
    EXPECT_EQ(v.world.TimeAcceleration(), 10.0);
    v.world.SetTimeAcceleration(40.0);
    v.world.Frame();
    EXPECT_EQ(v.world.TimeAcceleration(), 10.0);
}

TEST(Meltdown, WhenTheLifetimeIsSpentDuringTheStartup) {
    // With 30 s of life left, the start-up's use 35 x 1000/111000 x (e^(t/35) - 1)
    // reaches 30 s at t = 35 ln(1 + 30 x 111/35) = 159.8 s after lighting.
    Lone v;
    v.p->engines.engineLifetime = 30.0;
    v.p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    ASSERT_TRUE(v.RunUntilState(STARTUP, 300));
    const double lit = v.world.SimTime();
    ASSERT_TRUE(v.RunUntilState(MELTDOWN, 3000));
    EXPECT_NEAR(v.world.SimTime() - lit, 159.8, 0.3);
    EXPECT_EQ(v.p->engines.engineLifetime, 0.0);

    // Final: cold engines whatever the throttle says.
    v.world.RunFrames(20);
    EXPECT_EQ(v.p->engines.engineState, MELTDOWN);
    EXPECT_EQ(v.p->engines.reactorThrust, 0.0);
    for (THRUSTER_HANDLE th : v.p->engines.engineThrusters) EXPECT_EQ(v.world.AppliedThrusterLevel(v.h, th), 0.0);
    EXPECT_GT(v.p->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
}

TEST(Meltdown, WhenTheMainTankRunsDryAtFullThrust) {
    Lone v(1.0);
    v.p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    ASSERT_TRUE(v.RunUntilState(NOMINAL, 300));
    v.world.Frame();
    for (THRUSTER_HANDLE th : v.p->engines.engineThrusters) ASSERT_EQ(v.world.AppliedThrusterLevel(v.h, th), 1.0);
    // The coolant is gone before the next pre-step.
    v.p->SetPropellantMass(v.p->body.mainTank, 0.0);
    v.world.Frame();
    EXPECT_EQ(v.p->engines.engineState, MELTDOWN);
    EXPECT_EQ(v.p->engines.reactorThrust, 0.0);
    EXPECT_EQ(v.p->engines.reactorPeriod, -70.0);
    for (THRUSTER_HANDLE th : v.p->engines.engineThrusters) EXPECT_EQ(v.world.AppliedThrusterLevel(v.h, th), 0.0);
    EXPECT_LT(v.p->engines.xenonLevel, 1.0);  // a meltdown is no completed shutdown
    v.p->SetPropellantMass(v.p->body.mainTank, 59400.0);
    v.world.RunFrames(5);
    EXPECT_EQ(v.p->engines.engineState, MELTDOWN);
}

TEST(LoadedRunning, WithoutAStartMassTheBurnCountsFromTheFirstStep) {
    // Loaded at full thrust with no INITMASS: the monitor takes the mass of its
    // first step as the start, so the velocity change reads 0, not -infinity,
    // and then follows what the host's physics delivers.
    host::World world(flight::Config(0.1));
    host::VesselSpawn s = flight::Orbiting("Pelmarin-1", "Pelmarin", 10000e3);
    s.scenarioLines = {"NOMINAL", "THRUST 111000"};
    OBJHANDLE h = world.CreateVessel(s);
    Pelmarin* p = flight::AsPelmarin(world, h);
    ASSERT_EQ(p->engines.engineState, NOMINAL);
    ASSERT_EQ(p->engines.burnStartMass, 0.0);
    world.Frame();
    EXPECT_EQ(p->engines.burnDeltaV, 0.0);
    EXPECT_NEAR(p->engines.burnStartMass, p->GetMass(), 1e-9);
    const double hostAtStart = world.NonGravDeltaV(h);
    world.RunFrames(100);  // 10 s at 41.447 kg/s: 414.5 kg from 96.7 t
    EXPECT_NEAR(p->engines.burnDeltaV, ve * std::log(p->engines.burnStartMass / p->GetMass()), 1e-9);
    EXPECT_NEAR(p->engines.burnDeltaV, world.NonGravDeltaV(h) - hostAtStart, 0.05);
    EXPECT_NEAR(p->engines.burnDeltaV, 34.5, 0.1);  // ve ln(96695.9 / 96281.4)
}

}  // namespace
