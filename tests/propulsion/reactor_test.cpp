// The reactor step: start-up and shutdown ramps, full power, meltdown, xenon
// decay and lifetime use, each against the ramp arithmetic worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "propulsion/reactor.h"

namespace {

using propulsion::ReactorOutput;
using propulsion::Engines;
using propulsion::StepReactor;

// Full thrust is 111 times the 1000 N ignition thrust, which is where the ln 111 in both ramp
// times comes from.
constexpr double kFull = 111000.0;
constexpr double kTankFull = 59400.0;

Engines Running(EngineState s, double thrust) {
    Engines r;
    r.engineState = s;
    r.reactorThrust = thrust;
    return r;
}

TEST(ReactorStartup, LightsAtIgnitionThrustThenGrowsByEEvery35s) {
    Engines r = Running(STARTUP, 0.0);
    ReactorOutput out = StepReactor(r, kTankFull, 0.1);
    EXPECT_EQ(r.reactorThrust, 1000.0);  // no growth on the lighting step
    EXPECT_EQ(r.reactorPeriod, 35.0);
    EXPECT_DOUBLE_EQ(out.engineLevel, 1000.0 / kFull);
    out = StepReactor(r, kTankFull, 35.0);
    EXPECT_NEAR(r.reactorThrust, 1000.0 * std::exp(1.0), 1e-9);
    EXPECT_EQ(r.engineState, STARTUP);
}

TEST(ReactorStartup, ReachesFullThrustAfter35Ln111Seconds) {
    // 35 ln 111 = 164.83 s of growth after the lighting step: at 0.1 s steps
    // 1649 growth steps, so NOMINAL on step 1650 and not before.
    Engines r = Running(STARTUP, 0.0);
    int steps = 0;
    while (r.engineState == STARTUP && steps < 5000) {
        StepReactor(r, kTankFull, 0.1);
        ++steps;
    }
    EXPECT_EQ(steps, 1650);
    EXPECT_EQ(r.engineState, NOMINAL);
    EXPECT_EQ(r.reactorThrust, kFull);
}

TEST(ReactorStartup, OvershootIsClampedAndNominalOnTheSameStep) {
    Engines r = Running(STARTUP, 110000.0);  // x e^(1/35) would be about 113189 N
    ReactorOutput out = StepReactor(r, kTankFull, 1.0);
    EXPECT_EQ(r.reactorThrust, kFull);
    EXPECT_EQ(r.engineState, NOMINAL);
    EXPECT_EQ(out.engineLevel, 1.0);

    Engines loaded = Running(STARTUP, 250000.0);  // a scenario above full thrust
    StepReactor(loaded, kTankFull, 0.1);
    EXPECT_EQ(loaded.reactorThrust, kFull);
    EXPECT_EQ(loaded.engineState, NOMINAL);
}

TEST(ReactorNominal, FullThrustFromTheFirstStepWithInfinitePeriod) {
    Engines r = Running(NOMINAL, 0.0);  // loaded with THRUST 0
    ReactorOutput out = StepReactor(r, kTankFull, 0.1);
    EXPECT_EQ(r.reactorThrust, kFull);
    EXPECT_EQ(out.engineLevel, 1.0);
    EXPECT_TRUE(std::isinf(r.reactorPeriod) && r.reactorPeriod > 0);
}

TEST(ReactorShutdown, DecaysFor70Ln111SecondsThenPoisons) {
    // From full thrust, 111000 e^(-t/70) <= 1000 at t = 329.67 s: the 3297th
    // step of 0.1 s completes it.
    Engines r = Running(SHUTDOWN, kFull);
    r.xenonLevel = 0.0;
    int steps = 0;
    ReactorOutput out;
    while (r.engineState == SHUTDOWN && steps < 10000) {
        out = StepReactor(r, kTankFull, 0.1);
        ++steps;
        if (r.engineState == SHUTDOWN) {
            ASSERT_EQ(r.reactorPeriod, -70.0);
            ASSERT_FALSE(out.shutdownCompleted);
        }
    }
    EXPECT_EQ(steps, 3297);
    EXPECT_EQ(r.engineState, OFF);
    EXPECT_EQ(r.reactorThrust, 0.0);
    EXPECT_EQ(r.xenonLevel, 1.0);
    EXPECT_TRUE(out.shutdownCompleted);
    EXPECT_EQ(out.engineLevel, 0.0);
}

TEST(ReactorShutdown, LoadedWithoutThrustEndsAtOnce) {
    Engines r = Running(SHUTDOWN, 0.0);
    ReactorOutput out = StepReactor(r, kTankFull, 0.1);
    EXPECT_EQ(r.engineState, OFF);
    EXPECT_EQ(r.xenonLevel, 1.0);
    EXPECT_TRUE(out.shutdownCompleted);
}

TEST(ReactorMeltdown, RunningOnAnEmptyMainTankMeltsAtOnce) {
    for (EngineState s : {STARTUP, NOMINAL, SHUTDOWN}) {
        Engines r = Running(s, 50000.0);
        ReactorOutput out = StepReactor(r, 0.0, 0.1);
        EXPECT_EQ(r.engineState, MELTDOWN) << s;
        EXPECT_EQ(r.reactorThrust, 0.0);
        EXPECT_EQ(r.reactorPeriod, -70.0);
        EXPECT_EQ(out.engineLevel, 0.0);
        EXPECT_FALSE(out.shutdownCompleted);
    }
    // Cold reactors do not care about the tank.
    Engines off = Running(OFF, 0.0);
    StepReactor(off, 0.0, 0.1);
    EXPECT_EQ(off.engineState, OFF);
}

TEST(ReactorMeltdown, IsFinalAndHoldsTheEnginesAtZero) {
    Engines r = Running(MELTDOWN, 0.0);
    r.xenonLevel = 1.0;
    ReactorOutput out = StepReactor(r, kTankFull, 32760.0);
    EXPECT_EQ(r.engineState, MELTDOWN);
    EXPECT_EQ(out.engineLevel, 0.0);
    EXPECT_NEAR(r.xenonLevel, 0.5, 1e-8);  // the poison still decays
}

TEST(Xenon, HalvesEvery9Point1HoursWhileCold) {
    for (EngineState s : {OFF, ULLAGE_BURN, MELTDOWN}) {
        Engines r = Running(s, 0.0);
        r.xenonLevel = 1.0;
        StepReactor(r, kTankFull, 9.1 * 3600.0);
        EXPECT_NEAR(r.xenonLevel, 0.5, 1e-8) << s;  // ln 2 to eight places
    }
    EXPECT_EQ(propulsion::DecayXenon(0.8, 0.0), 0.8);
    EXPECT_EQ(propulsion::DecayXenon(0.0, 100.0), 0.0);
}

TEST(Xenon, FallsToTheRestartLimitAbout39Point3HoursAfterAShutdown) {
    // 9.1 h x log2(20) = 141586 s: stepping by a minute lands within one step of it.
    double x = 1.0, t = 0.0;
    while (x > propulsion::kXenonRestartLimit) {
        x = propulsion::DecayXenon(x, 60.0);
        t += 60.0;
    }
    // The loop ends after 2360 steps, at 141600 s.
    EXPECT_GT(t, 141586.0);
    EXPECT_LE(t, 141586.0 + 60.0);
}

TEST(Xenon, DoesNotDecayWhileTheEnginesRun) {
    for (EngineState s : {STARTUP, NOMINAL, SHUTDOWN}) {
        Engines r = Running(s, 50000.0);
        r.xenonLevel = 0.03;
        StepReactor(r, kTankFull, 100.0);
        EXPECT_EQ(r.xenonLevel, 0.03) << s;
    }
}

TEST(ReactorStep, ZeroStepLeavesARunningThrustAlone) {
    for (EngineState s : {STARTUP, SHUTDOWN}) {
        Engines r = Running(s, 5000.0);
        StepReactor(r, kTankFull, 0.0);
        EXPECT_EQ(r.reactorThrust, 5000.0) << s;
    }
}

TEST(ReactorStep, NotANumberThrustCountsAsACold) {
    Engines r = Running(STARTUP, std::numeric_limits<double>::quiet_NaN());
    ReactorOutput out = StepReactor(r, kTankFull, 0.1);
    EXPECT_EQ(r.reactorThrust, 1000.0);
    EXPECT_DOUBLE_EQ(out.engineLevel, 1000.0 / kFull);
}

TEST(Lifetime, CountsFullThrustSecondsAndMeltsWhenSpent) {
    EngineState s = NOMINAL;
    double life = 1.0, thrust = kFull, period = 1e300;
    // Two seconds at full thrust against one second left: the life stops at zero instead of going
    // to -1.
    propulsion::UseLifetime(s, life, thrust, period, 2.0);
    EXPECT_EQ(life, 0.0);
    EXPECT_EQ(s, MELTDOWN);
    EXPECT_EQ(thrust, 0.0);  // as after any meltdown
    EXPECT_EQ(period, -70.0);

    s = STARTUP;
    life = 100.0;
    thrust = kFull / 2.0;
    propulsion::UseLifetime(s, life, thrust, period, 2.0);  // a ramp uses less than its wall time
    // Half thrust for 2 s costs 2 x 0.5 = 1 full-thrust second.
    EXPECT_DOUBLE_EQ(life, 99.0);
    EXPECT_EQ(s, STARTUP);
    EXPECT_EQ(thrust, kFull / 2.0);

    for (EngineState cold : {OFF, ULLAGE_BURN, MELTDOWN}) {
        // The call takes the state by reference, so a copy keeps the original for the comparison.
        EngineState c = cold;
        life = 100.0;
        // Full thrust shows that the state alone stops the count; otherwise 10 s would bring the
        // life down to 90.
        thrust = kFull;
        propulsion::UseLifetime(c, life, thrust, period, 10.0);
        EXPECT_EQ(life, 100.0);
        EXPECT_EQ(c, cold);
    }
}

}  // namespace
