// Burn sequencing: the trigger, the ullage countdown, shutdown requests, the
// burn monitor's bookkeeping and cut-offs, and the planning of a commanded burn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "propulsion/burn.h"
#include "propulsion/burn_timing.h"

namespace {

using namespace propulsion;

constexpr double ve = 9.81 * 819.0;  // 8034.39 m/s
constexpr double kFull = 111000.0;
// A shutdown from full thrust burns 210 x 110000 / ve = 2875.14 kg.
constexpr double kMsdFull = 210.0 * 110000.0 / ve;

Engines InState(EngineState s, double thrust = kFull) {
    Engines b;
    b.engineState = s;
    b.reactorThrust = thrust;
    return b;
}

TEST(BurnTrigger, NeedsLevelEnginesOffAndXenonAtMost5Percent) {
    struct Case {
        double level;
        EngineState state;
        double xenon;
        bool starts;
    } cases[] = {
        {1.0, OFF, 0.0, true},          {0.01, OFF, 0.05, true},  // exactly 0.05 permits
        {1.0, OFF, 0.0500001, false},   {0.0, OFF, 0.0, false},
        {1.0, ULLAGE_BURN, 0.0, false}, {1.0, NOMINAL, 0.0, false},
        {1.0, MELTDOWN, 0.0, false},    {1.0, SHUTDOWN, 0.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BurnRequested(c.level, c.state, c.xenon), c.starts)
            << "level " << c.level << " state " << c.state << " xenon " << c.xenon;
    }
}

TEST(BurnTrigger, BeginsTheUllageAndClearsTheFuelLowLatch) {
    Engines b = InState(OFF, 0.0);
    b.burnDeltaV = 321.0;
    b.fuelLowShutdown = true;  // left from an earlier burn
    b.commandedDeltaV = 1000.0;
    BeginBurn(b, 150000.0);
    EXPECT_EQ(b.engineState, ULLAGE_BURN);
    EXPECT_EQ(b.ullageTimer, 20.0);
    EXPECT_EQ(b.reactorThrust, 0.0);
    EXPECT_EQ(b.burnDeltaV, 0.0);
    EXPECT_EQ(b.burnStartMass, 150000.0);
    EXPECT_FALSE(b.fuelLowShutdown);
    EXPECT_EQ(b.commandedDeltaV, 1000.0);  // the plan survives the start
}

TEST(Ullage, TwentySecondsWithTheTriggerStepCountingThenStartup) {
    Engines b = InState(OFF, 0.0);
    BeginBurn(b, 1e5);
    for (int i = 1; i <= 19; ++i) {
        ASSERT_EQ(StepUllage(b, 1.0), UllageAction::FIRE) << "step " << i;
        ASSERT_EQ(b.engineState, ULLAGE_BURN);
        ASSERT_DOUBLE_EQ(b.ullageTimer, 20.0 - i);
    }
    EXPECT_EQ(StepUllage(b, 1.0), UllageAction::IGNITE);
    EXPECT_EQ(b.engineState, STARTUP);
    EXPECT_EQ(b.ullageTimer, 0.0);
    EXPECT_EQ(StepUllage(b, 1.0), UllageAction::NONE);  // not in the ullage burn any more
}

TEST(Ullage, ALongStepEndsItWithTheTimerAtZeroNeverNegative) {
    Engines b = InState(OFF, 0.0);
    BeginBurn(b, 1e5);
    b.ullageTimer = 3.0;
    EXPECT_EQ(StepUllage(b, 25.0), UllageAction::IGNITE);
    EXPECT_EQ(b.ullageTimer, 0.0);
    EXPECT_EQ(b.engineState, STARTUP);
}

TEST(ShutdownRequest, FollowsTheStateTable) {
    struct Case {
        EngineState from;
        EngineState to;
        ShutdownEffect effect;
    } cases[] = {
        {OFF, OFF, ShutdownEffect::NONE},
        {MELTDOWN, MELTDOWN, ShutdownEffect::NONE},
        {ULLAGE_BURN, OFF, ShutdownEffect::ABANDON_ULLAGE},
        {STARTUP, SHUTDOWN, ShutdownEffect::RAMP_DOWN},
        {NOMINAL, SHUTDOWN, ShutdownEffect::RAMP_DOWN},
        {SHUTDOWN, SHUTDOWN, ShutdownEffect::RAMP_DOWN},
    };
    for (const Case& c : cases) {
        Engines b = InState(c.from, 40000.0);
        b.ullageTimer = 7.0;
        EXPECT_EQ(ApplyShutdownRequest(b), c.effect) << c.from;
        EXPECT_EQ(b.engineState, c.to) << c.from;
        EXPECT_EQ(b.reactorThrust, 40000.0) << "the ramp starts from the present thrust";
        EXPECT_EQ(b.ullageTimer, c.from == ULLAGE_BURN ? 0.0 : 7.0) << c.from;
    }
}

TEST(ShutdownPrediction, RampFromFullThrust) {
    const ShutdownPrediction p = PredictShutdown(kFull);
    EXPECT_NEAR(p.duration, 70.0 * std::log(111.0), 1e-9);  // 329.67 s
    EXPECT_NEAR(p.propellant, kMsdFull, 1e-6);
    EXPECT_NEAR(p.propellant, 2875.14, 0.01);
    // At or below the ignition thrust the shutdown ends at once and costs nothing.
    for (double T : {1000.0, 500.0, 0.0}) {
        EXPECT_EQ(PredictShutdown(T).duration, 0.0) << T;
        EXPECT_EQ(PredictShutdown(T).propellant, 0.0) << T;
    }
}

TEST(BurnMonitor, VelocityChangeAndFinalPredictionFromTheRocketEquation) {
    Engines b = InState(NOMINAL);
    b.burnStartMass = 200000.0;
    b.engineLifetime = 18000.0;
    const double m = 180000.0;
    const double finalDV = MonitorBurn(b, 0.1, m, 59400.0);
    EXPECT_NEAR(b.burnDeltaV, ve * std::log(200000.0 / 180000.0), 1e-9);  // 846.5 m/s
    EXPECT_NEAR(finalDV, ve * std::log(200000.0 / (180000.0 - kMsdFull)), 1e-6);
    EXPECT_NEAR(b.engineLifetime, 18000.0 - 0.1, 1e-12);
    EXPECT_EQ(b.engineState, NOMINAL);  // no commanded dV, plenty of propellant
    EXPECT_FALSE(b.fuelLowShutdown);
}

TEST(BurnMonitor, WithoutAStartMassTheBurnCountsFromNow) {
    Engines b = InState(NOMINAL);  // loaded running: burnStartMass never recorded
    b.engineLifetime = 18000.0;
    const double finalDV = MonitorBurn(b, 0.1, 150000.0, 59400.0);
    EXPECT_EQ(b.burnStartMass, 150000.0);
    EXPECT_EQ(b.burnDeltaV, 0.0);
    EXPECT_TRUE(std::isfinite(finalDV));
    EXPECT_NEAR(finalDV, ve * std::log(150000.0 / (150000.0 - kMsdFull)), 1e-6);
    MonitorBurn(b, 0.1, 149000.0, 59400.0);
    EXPECT_NEAR(b.burnDeltaV, ve * std::log(150000.0 / 149000.0), 1e-9);
}

TEST(BurnMonitor, CutsOffWhenThePredictionPassesTheCommandedChange) {
    const double start = 200000.0;
    // The mass at which the prediction equals 1000 m/s exactly.
    const double mAt = start / std::exp(1000.0 / ve) + kMsdFull;
    struct Case {
        double mass;
        EngineState expected;
    } cases[] = {{mAt + 1.0, NOMINAL}, {mAt - 1.0, SHUTDOWN}};
    for (const Case& c : cases) {
        Engines b = InState(NOMINAL);
        b.burnStartMass = start;
        b.commandedDeltaV = 1000.0;
        b.engineLifetime = 18000.0;
        MonitorBurn(b, 0.1, c.mass, 59400.0);
        EXPECT_EQ(b.engineState, c.expected) << c.mass;
        EXPECT_FALSE(b.fuelLowShutdown);
    }
    // Without a commanded change the engines run on.
    Engines b = InState(STARTUP, 50000.0);
    b.burnStartMass = start;
    b.engineLifetime = 18000.0;
    MonitorBurn(b, 0.1, 100000.0, 59400.0);
    EXPECT_EQ(b.engineState, STARTUP);
}

TEST(BurnMonitor, FuelLowWhenTheMainTankCannotCoverTheShutdownAndOneMoreStep) {
    // Line: shutdown burn 2875.14 kg + reserve 1 kg + a 0.1 s step at full
    // thrust, 3 x 111000 / ve x 0.1 = 4.1447 kg.
    const double line = kMsdFull + 1.0 + 3.0 * kFull / ve * 0.1;
    struct Case {
        double mainTank;
        bool fuelLow;
    } cases[] = {{line, false}, {line - 0.001, true}, {kMsdFull + 1.0, true}, {10.0, true}};
    for (const Case& c : cases) {
        Engines b = InState(NOMINAL);
        b.burnStartMass = 200000.0;
        b.engineLifetime = 18000.0;
        MonitorBurn(b, 0.1, 190000.0, c.mainTank);
        EXPECT_EQ(b.fuelLowShutdown, c.fuelLow) << c.mainTank;
        EXPECT_EQ(b.engineState, c.fuelLow ? SHUTDOWN : NOMINAL) << c.mainTank;
    }
}

TEST(BurnMonitor, AFuelLowShutdownFinishesOnItsReserveWhateverThePhaseOfTheSteps) {
    // The frame cycle in miniature: reactor step, the physics step burning the
    // main tank (nothing left to draw from the stack), then the monitor. Over
    // many phases of the tank against the steps, and steps up to the 1 s of
    // the time-acceleration cap, the shutdown must end OFF with propellant
    // left, never in a meltdown.
    for (double dt : {0.1, 0.5, 1.0}) {
        const double stepBurn = 3.0 * kFull / ve * dt;
        for (int phase = 0; phase < 16; ++phase) {
            // The reactor and the monitor work on the one engine state, as in flight.
            Engines b = InState(NOMINAL);
            b.burnStartMass = 200000.0;
            b.engineLifetime = 18000.0;
            double tank = 3000.0 + stepBurn * phase / 16.0;
            for (int step = 0; step < 100000 && EnginesThrusting(b.engineState); ++step) {
                const ReactorOutput out = StepReactor(b, tank, dt);
                tank = std::max(0.0, tank - 3.0 * out.engineLevel * kFull / ve * dt);
                if (!EnginesThrusting(b.engineState)) break;
                MonitorBurn(b, dt, 100000.0 + tank, tank);
            }
            EXPECT_EQ(b.engineState, OFF) << "dt " << dt << " phase " << phase;
            EXPECT_TRUE(b.fuelLowShutdown);
            EXPECT_GT(tank, 0.0) << "dt " << dt << " phase " << phase;
        }
    }
}

TEST(BurnMonitor, CutoffsChangeNothingOnceShuttingDownOrMelted) {
    // A shutdown already under way keeps its cause even when the tank runs low.
    Engines b = InState(SHUTDOWN, 60000.0);
    b.burnStartMass = 200000.0;
    b.commandedDeltaV = 10.0;
    b.engineLifetime = 18000.0;
    MonitorBurn(b, 0.1, 190000.0, 5.0);
    EXPECT_EQ(b.engineState, SHUTDOWN);
    EXPECT_FALSE(b.fuelLowShutdown);

    // A lifetime spent on this step melts the reactors; no cut-off follows, but
    // the velocity change is still brought up to date.
    Engines m = InState(NOMINAL);
    m.burnStartMass = 200000.0;
    m.commandedDeltaV = 10.0;
    m.engineLifetime = 1.0;
    MonitorBurn(m, 2.0, 190000.0, 5.0);
    EXPECT_EQ(m.engineState, MELTDOWN);
    EXPECT_EQ(m.reactorThrust, 0.0);
    EXPECT_EQ(m.reactorPeriod, -70.0);
    EXPECT_EQ(m.engineLifetime, 0.0);
    EXPECT_FALSE(m.fuelLowShutdown);
    EXPECT_NEAR(m.burnDeltaV, ve * std::log(200000.0 / 190000.0), 1e-9);
}

TEST(BurnMonitor, IdleUnlessTheEnginesThrust) {
    for (EngineState s : {OFF, ULLAGE_BURN, MELTDOWN}) {
        Engines b = InState(s, 0.0);
        b.burnStartMass = 200000.0;
        b.burnDeltaV = 5.0;
        b.engineLifetime = 100.0;
        EXPECT_EQ(MonitorBurn(b, 1.0, 100000.0, 0.0), 0.0);
        EXPECT_EQ(b.burnDeltaV, 5.0);
        EXPECT_EQ(b.engineLifetime, 100.0);
        EXPECT_EQ(b.engineState, s);
    }
}

TEST(FinalDeltaV, AShutdownThatWouldBurnTheWholeStackIsUnbounded) {
    EXPECT_TRUE(std::isinf(PredictFinalDeltaV(1e5, 2000.0, kFull)));
    EXPECT_EQ(BurnVelocityChange(0.0, 1e5), 0.0);
    EXPECT_EQ(PredictFinalDeltaV(0.0, 1e5, kFull), 0.0);
}

TEST(CommandedDeltaV, ReadsAPlainNumberAndLimitsIt) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1000", 1000.0},   {" 1000", 1000.0}, {"\t250.5 m/s", 250.5}, {"1e3", 1000.0},
        {".5", 0.5},        {"+42", 42.0},     {"7e", 7.0},            {"0", 0.0},
        {"-5", 0.0},        {"", 0.0},         {"abc", 0.0},           {"-", 0.0},
        {"600000", 500000.0}, {"500000", 500000.0}, {"1e999", 500000.0}, {"-1e999", 0.0},
        {"nan", 0.0},       {"inf", 0.0},      {"0x400", 0.0},         {"499999.5", 499999.5},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCommandedDeltaV(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseCommandedDeltaV(nullptr), 0.0);
    // Unlimited form for "SHUTDOWN AT DV": negative numbers stay negative.
    EXPECT_EQ(ParseDecimal(" -12.5"), -12.5);
    EXPECT_EQ(ParseDecimal("600000"), 600000.0);
    EXPECT_EQ(ParseDecimal("nan"), 0.0);
}

TEST(PlanBurn, RocketEquationForAHundredTonneStack) {
    const BurnPlan p = PlanBurnFor(1000.0, 100000.0);
    EXPECT_EQ(p.commandedDeltaV, 1000.0);
    EXPECT_NEAR(p.totalPropellant, 11703.08, 0.01);
    EXPECT_NEAR(p.nominalPropellant, 7390.37, 0.01);
    EXPECT_NEAR(p.plannedBurnTime, 672.8, 0.05);
    // Start-up and shutdown ramps: 1437.57 kg + 2875.14 kg.
    EXPECT_NEAR(p.totalPropellant - p.nominalPropellant, 4312.71, 0.01);
    EXPECT_NEAR(kFullThrustFlow, 41.447, 0.001);
}

TEST(PlanBurn, ShortBurnsNeverReachFullThrust) {
    // 100 m/s from 100 t: mtot = 1236.94 kg, below the 4312.71 kg of both ramps,
    // so 105 ln(ve mtot / 315 + 1000) / 1000) = 365.69 s.
    const BurnPlan p = PlanBurnFor(100.0, 100000.0);
    EXPECT_LT(p.nominalPropellant, 0.0);
    EXPECT_NEAR(p.totalPropellant, 1236.94, 0.01);
    EXPECT_NEAR(p.plannedBurnTime, 365.69, 0.01);
    const BurnPlan zero = PlanBurnFor(0.0, 100000.0);
    EXPECT_EQ(zero.totalPropellant, 0.0);
    EXPECT_EQ(zero.plannedBurnTime, 0.0);
}

}  // namespace

// When a planned burn delivers half its velocity change, worked by hand from
// the ramps: for 1000 m/s from 100000 kg the half-way propellant is
// 100000 (1 - e^(-500 / 8034.39)) = 6033.56 kg; the start-up burns 1437.57 kg
// in 164.83 s, the rest at 41.447 kg/s takes 110.89 s more. For 300 m/s from
// 100000 kg (mtot 3665.10 kg) the cut-off comes during the start-up, at
// 1000 + mtot ve / 315 = 94482 N, with 1221.70 kg burnt; half of the change
// (1849.65 kg) is reached 20.54 s into the shutdown from that thrust.
TEST(BurnTiming, HalfTheVelocityChange) {
    EXPECT_NEAR(propulsion::TimeToDeltaVFraction(1000.0, 100000.0, 0.5), 164.83 + 110.89, 0.02);
    EXPECT_NEAR(propulsion::UllageToHalfDeltaV(1000.0, 100000.0), 20.0 + 164.83 + 110.89, 0.02);
    const double ve = 9.81 * 819.0;
    const double mtot = 100000.0 * (1.0 - std::exp(-300.0 / ve));
    const double Ts = 1000.0 + mtot * ve / 315.0;
    const double rise = 35.0 * std::log(Ts / 1000.0);
    const double burntRising = 105.0 * (Ts - 1000.0) / ve;
    const double half = 100000.0 * (1.0 - std::exp(-150.0 / ve));
    ASSERT_GT(half, burntRising);
    const double intoShutdown = -70.0 * std::log(1.0 - (half - burntRising) * ve / (210.0 * Ts));
    EXPECT_NEAR(intoShutdown, 20.54, 0.01);
    EXPECT_NEAR(propulsion::TimeToDeltaVFraction(300.0, 100000.0, 0.5), rise + intoShutdown, 1e-6);
    // The whole change is delivered when the shutdown has run its course.
    EXPECT_NEAR(propulsion::TimeToDeltaVFraction(300.0, 100000.0, 1.0), rise + 70.0 * std::log(Ts / 1000.0), 1e-6);
    EXPECT_EQ(propulsion::TimeToDeltaVFraction(0.0, 100000.0, 0.5), 0.0);
}
