// Burns flown in the host: a Pelmarin pushing two full Brantovelmisar tanks
// through a planned 1000 m/s burn and through a burn to depletion, started by
// the main throttle; expectations from the reactor ramps and the rocket
// equation worked by hand.
#include <algorithm>
#include <cstdio>
#include <string>

#include "flight_fixture.h"

namespace {

using flight::kFullThrust;
using flight::ve;

// Sim time at the end of each frame in which the engine state changed to the
// state named.
struct PhaseTimes {
    double ullage = -1, startup = -1, nominal = -1, shutdown = -1, off = -1;
    void Note(EngineState s, double t) {
        double* slot = s == ULLAGE_BURN ? &ullage
                       : s == STARTUP   ? &startup
                       : s == NOMINAL   ? &nominal
                       : s == SHUTDOWN  ? &shutdown
                       : s == OFF       ? &off
                                        : nullptr;
        if (slot != nullptr && *slot < 0) *slot = t;
    }
};

TEST(TwoTankBurn, ThousandMetresPerSecondFromTheMainThrottle) {
    host::World world(flight::Config(0.1));
    flight::TwoTankStack s = flight::MakeTwoTankStack(world);
    Pelmarin* p = s.p;
    ASSERT_NE(p, nullptr);
    // 960 kg short in the main tank: the drawdown then runs at its limit of
    // 48 kg per step for the first 20 steps of thrust.
    p->SetPropellantMass(p->body.mainTank, 59400.0 - 960.0);
    const double M0 = flight::kPelmarinFull - 960.0 + 2 * flight::kTankFull;  // 278540 kg
    ASSERT_NEAR(pelmarin::StackMass(*p, p->stackState), M0, 1e-6);

    ASSERT_TRUE(pelmarin::PlanBurn(*p, p->engines, p->stackState, "1000"));
    EXPECT_EQ(p->engines.commandedDeltaV, 1000.0);
    // Rocket equation: mtot = M0 (1 - e^(-1000/ve)) = 32597.9 kg; the ramps take
    // 4312.71 kg in 164.83 + 329.67 s, the rest flows at 41.447 kg/s.
    const double mtot = M0 * (1.0 - std::exp(-1000.0 / ve));
    const double planned = (mtot - 4312.71) / (3 * kFullThrust / ve) + 35 * std::log(111.0) + 70 * std::log(111.0);
    EXPECT_NEAR(p->engines.plannedBurnTime, planned, 0.05);  // about 1176.9 s

    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    PhaseTimes t;
    const double tank2Start = flight::FirstTank(s.t2);
    double tank1Before = flight::FirstTank(s.t1);
    int thrustSteps = 0;
    for (int frame = 0; frame < 20000 && t.off < 0; ++frame) {
        world.Frame();
        const EngineState state = p->engines.engineState;
        t.Note(state, world.SimTime());
        const double tank1 = flight::FirstTank(s.t1);
        // The first 20 post-steps of thrust move the 48 kg limit each.
        if (EnginesThrusting(state) && ++thrustSteps <= 20) {
            EXPECT_NEAR(tank1Before - tank1, 48.0, 1e-9) << "step " << thrustSteps;
        }
        EXPECT_LE(tank1Before - tank1, 48.0 + 1e-9);
        ASSERT_EQ(flight::FirstTank(s.t2), tank2Start) << "Tank-2 is drawn only after Tank-1";
        tank1Before = tank1;
        if (state == ULLAGE_BURN) {
            ASSERT_EQ(flight::Applied(world, s.pelmarin, p->engines.engineThrusters[0]), 0.0);
            ASSERT_EQ(flight::Applied(world, s.pelmarin, p->GetGroupThruster(THGROUP_ATT_FORWARD, 0)), 1.0);
        }
        if (state == NOMINAL) {
            ASSERT_EQ(flight::Applied(world, s.pelmarin, p->engines.engineThrusters[2]), 1.0);
        }
    }
    ASSERT_GT(t.off, 0) << "the burn never ended";

    // Phases: ullage 20 s with its first step counted, start-up 35 ln 111 =
    // 164.83 s, shutdown 70 ln 111 = 329.67 s (each to within a 0.1 s step).
    EXPECT_NEAR(t.startup - t.ullage, 19.9, 0.11);
    EXPECT_NEAR(t.nominal - t.startup, 164.83, 0.11);
    EXPECT_NEAR(t.off - t.shutdown, 329.67, 0.11);
    const double burnTime = t.off - t.startup;
    EXPECT_NEAR(burnTime, p->engines.plannedBurnTime, 2.0);

    // The thrust delivered, as the host integrated it (gravity excluded).
    const double dv = world.NonGravDeltaV(s.pelmarin);
    EXPECT_NEAR(dv, 1000.0, 5.0);  // 0.5 %

    // Poisoned and reset for the next burn.
    EXPECT_EQ(p->engines.engineState, OFF);
    EXPECT_EQ(p->engines.xenonLevel, 1.0);
    EXPECT_EQ(p->engines.commandedDeltaV, 0.0);
    EXPECT_EQ(p->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
    EXPECT_FALSE(p->engines.fuelLowShutdown);

    // Tank-1 paid the 960 kg and everything the engines burnt (the main tank is
    // topped up to full); Tank-2 is untouched.
    const double mainLeft = p->GetPropellantMass(p->body.mainTank);
    const double tank1Left = flight::FirstTank(s.t1);
    EXPECT_NEAR(mainLeft, 59400.0, 1e-3);  // less the hydrogen boiled off since the last top-up
    EXPECT_NEAR(tank1Left, 69900.0 - 960.0 - mtot, 15.0);
    EXPECT_EQ(flight::FirstTank(s.t2), 69900.0);
    std::printf("1000 m/s burn: host dV %.3f m/s, module dV %.3f m/s; burn %.2f s against planned %.2f s; "
                "left: Pelmarin main %.1f kg, RCS %.1f kg, Tank-1 %.1f kg, Tank-2 %.1f kg\n",
                dv, p->engines.burnDeltaV, burnTime, p->engines.plannedBurnTime, mainLeft, p->GetPropellantMass(p->body.secondTank),
                tank1Left, flight::FirstTank(s.t2));
}

TEST(TwoTankBurn, ToDepletionEndsInTheFuelLowShutdownAndSparesATankThatLeft) {
    // 0.5 s steps: 20.7 kg burnt per step, inside the 48 kg drawdown limit.
    host::World world(flight::Config(0.5));
    flight::TwoTankStack s = flight::MakeTwoTankStack(world);
    Pelmarin* p = s.p;
    ASSERT_NE(p, nullptr);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);

    double tank2AtUndock = -1.0;
    bool tank1EmptiedFirst = true;
    for (int frame = 0; frame < 40000 && !(p->engines.engineState == OFF && p->engines.xenonLevel > 0); ++frame) {
        world.Frame();
        ASSERT_NE(p->engines.engineState, MELTDOWN);
        const double tank1 = flight::FirstTank(s.t1), tank2 = flight::FirstTank(s.t2);
        if (tank1 > 0.0 && tank2 < 69900.0) tank1EmptiedFirst = false;
        // Once Tank-2 has given a tonne, it undocks from Tank-1: it has left the
        // Pelmarin's stack, though no docking event reached the Pelmarin.
        if (tank2AtUndock < 0 && tank2 <= 69900.0 - 1000.0) {
            world.Undock(s.tank1, 0);
            tank2AtUndock = tank2;
        }
        if (tank2AtUndock >= 0) {
            ASSERT_EQ(tank2, tank2AtUndock) << "drawn from a tank that left the stack";
        }
        if (p->engines.engineState == SHUTDOWN) {
            ASSERT_TRUE(p->engines.fuelLowShutdown);
        }
    }
    EXPECT_TRUE(tank1EmptiedFirst);
    ASSERT_GE(tank2AtUndock, 0.0) << "Tank-2 was never drawn";
    EXPECT_EQ(flight::FirstTank(s.t1), 0.0);
    EXPECT_EQ(p->engines.engineState, OFF);
    EXPECT_TRUE(p->engines.fuelLowShutdown);
    EXPECT_EQ(p->engines.xenonLevel, 1.0);
    // The cut-off kept the shutdown's 2875 kg, 1 kg and up to a 20.7 kg step in
    // hand; the stepped ramp burns about half a full-thrust step (10.4 kg) less
    // than the smooth one.
    const double mainLeft = p->GetPropellantMass(p->body.mainTank);
    EXPECT_GT(mainLeft, 1.0);
    EXPECT_LT(mainLeft, 1.0 + 20.8 + 10.4 + 1.0);
    std::printf("depletion burn: left Pelmarin main %.2f kg, Tank-1 %.1f kg, Tank-2 (undocked) %.1f kg\n", mainLeft,
                flight::FirstTank(s.t1), flight::FirstTank(s.t2));
}

}  // namespace

namespace {

TEST(DepletionScenario, TheTwoTankDepletionMissionBurnsBothTanksDryAndLeavesTheEarth) {
    // scenarios/burn-two-tanks-depletion.scn as its mission flies it: ten
    // times real time, the throttle opened at 10 s.
    host::World world(flight::Config(0.1));
    world.LoadScenario(std::string(TEST_SOURCE_DIR) + "/scenarios/burn-two-tanks-depletion.scn");
    world.SetTimeAcceleration(10.0);
    Pelmarin* p = flight::AsPelmarin(world, world.VesselByName("Pelmarin-1"));
    ASSERT_NE(p, nullptr);
    VESSEL* t1 = world.Interface(world.VesselByName("Tank-1"));
    VESSEL* t2 = world.Interface(world.VesselByName("Tank-2"));
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    world.RunUntil(10.0);
    // Full, less a few grams of hydrogen boiled off the main tank.
    ASSERT_NEAR(pelmarin::StackMass(*p, p->stackState), flight::kPelmarinFull + 2 * flight::kTankFull, 0.01);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    world.RunUntil(5300.0);

    EXPECT_EQ(p->engines.engineState, OFF);
    EXPECT_TRUE(p->engines.fuelLowShutdown);
    // Poisoned at the shutdown's end (about 5230 s), decaying since: 1 minute
    // and more of a 9.1 h half-life.
    EXPECT_LT(p->engines.xenonLevel, 1.0);
    EXPECT_GT(p->engines.xenonLevel, 0.995);
    EXPECT_EQ(flight::FirstTank(t1), 0.0);
    EXPECT_EQ(flight::FirstTank(t2), 0.0);
    // 1 s frames: the reserve, up to a 41.4 kg step in hand and about half a
    // step saved by the stepped ramp are left.
    const double mainLeft = p->GetPropellantMass(p->body.mainTank);
    EXPECT_GT(mainLeft, 1.0);
    EXPECT_LT(mainLeft, 1.0 + 41.5 + 20.8 + 1.0);
    // ve ln(279500 / 80300) = 10.0 km/s, and on an open orbit.
    EXPECT_NEAR(world.NonGravDeltaV(world.VesselByName("Pelmarin-1")), 10000.0, 60.0);
    double apo = 0.0;
    p->GetApDist(apo);
    EXPECT_TRUE(std::isinf(apo));
}

}  // namespace

namespace {

// A main tank too small for the burn runs low during the start-up, when the
// thrust, and with it the propellant the shutdown needs, rises every step:
// at the default step the cut-off must still leave the tail-off its
// propellant. One shutdown, engines off with the reserve in the tank, no meltdown.
TEST(FuelLow, DuringTheStartUpTheTailOffKeepsItsPropellantAtTheDefaultStep) {
    for (double mainTank : {1000.0, 2500.0, 2750.0, 3000.0, 3250.0, 3500.0}) {
        SCOPED_TRACE(mainTank);
        host::World world(flight::Config(0.1));
        const OBJHANDLE h = world.CreateVessel(flight::Orbiting("Pelmarin-1", "Pelmarin", 400e3));
        Pelmarin* p = flight::AsPelmarin(world, h);
        p->SetPropellantMass(p->body.mainTank, mainTank);
        char command[] = "BURN FOR DV 1000";
        ASSERT_EQ(world.SendGeneric(h, 11604, 0, command), 1);
        bool lit = false;
        for (int i = 0; i < 20000 && !(lit && !EnginesThrusting(p->engines.engineState)); ++i) {
            world.Frame();
            lit = lit || EnginesThrusting(p->engines.engineState);
        }
        EXPECT_EQ(p->engines.engineState, OFF);
        EXPECT_TRUE(p->engines.fuelLowShutdown);
        EXPECT_GE(p->GetPropellantMass(p->body.mainTank), 1.0);
        const auto& log = world.Log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.find("shutdown begun") != std::string::npos; }),
                  1);
    }
}

}  // namespace
