// The vessel object and its frame: construction and its failure, the initial
// state, what clbkPostCreation decides, the gates of the pre-step and
// post-step, the deployables' timing, and the beacons on docking.
#include <string>

#include "../stack/test_vessels.h"
#include "pelmarin_fixture.h"

namespace {

using spine::AsPelmarin;

// Demands exactly four beacons before comparing them, so a vessel without beacons cannot pass for
// lack of anything to check. A mixed set fails for both values of active, which means a false
// result does not prove the opposite state.
bool AllBeacons(host::World& world, OBJHANDLE h, bool active) {
    const auto beacons = world.Beacons(h);
    if (beacons.size() != 4) return false;
    for (const BEACONLIGHTSPEC* b : beacons) {
        if (b->active != active) return false;
    }
    return true;
}

TEST(Construction, FirstBodyNotAStarMakesNoVesselAndTheHostRunsOn) {
    host::WorldConfig cfg = spine::TestConfig();
    host::BodySpec earth;
    earth.name = "Earth";
    earth.type = OBJTP_PLANET;
    earth.mass = 5.972e24;
    earth.radius = spine::kEarthRadius;
    earth.GM = spine::kEarthGM;
    host::BodySpec sun;
    sun.name = "Sun";
    sun.type = OBJTP_STAR;
    sun.mass = 1.989e30;
    sun.radius = 6.96e8;
    sun.orbitRadius = 0;
    // The order of this list is the whole case: both bodies are valid, but the planet comes first
    // and the star second.
    cfg.bodies = {earth, sun};
    host::World world(cfg);

    // The failure during construction reaches the caller as a HostError, and the empty vessel list
    // afterwards shows that no half-built vessel stays registered.
    EXPECT_THROW(world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")), host::HostError);
    EXPECT_TRUE(world.LogContains("first body is not a star"));
    EXPECT_TRUE(world.Vessels().empty());

    // The world goes on, and other vessels still fly in it.
    testvessels::RegisterLayout(world, "Plain", 0, testvessels::Layout{});
    OBJHANDLE plain = world.CreateVessel(spine::Orbiting("Plain-1", "Plain"));
    world.RunFrames(3);
    EXPECT_EQ(world.FrameCount(), 3);
    EXPECT_EQ(world.Vessels(), std::vector<OBJHANDLE>{plain});
}

TEST(Construction, InitialStateOfTheVesselObject) {
    host::World world(spine::TestConfig());
    // No frame is run here, so the values below are those left by construction and the creation
    // callbacks, before a pre-step or post-step could change them.
    Pelmarin* p = AsPelmarin(world, world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->engines.reactorThrust, 0.0);
    EXPECT_EQ(p->engines.engineState, OFF);
    EXPECT_FALSE(p->autopilot.dapActive);
    EXPECT_EQ(p->engines.xenonLevel, 0.0);
    EXPECT_EQ(p->engines.commandedDeltaV, 0.0);
    EXPECT_FALSE(p->rcs.rcsStringsEnabled);
    EXPECT_TRUE(p->rcs.rcsAutoRecompute);
    EXPECT_EQ(p->rcs.rcsLevel, 1000.0);
    EXPECT_FALSE(p->safety.launchMode);
    EXPECT_FALSE(p->safety.checkoutMode);
    EXPECT_EQ(p->engines.engineLifetime, 18000.0);
    EXPECT_EQ(p->body.missionTime, 0.0);
    for (int i = 0; i < 3; ++i) {
        // Position 1.0 is the deployed end of the travel and 0.0 the stowed end; state and
        // position have to agree at the start.
        EXPECT_EQ(p->body.deployState[i], DEPLOYED);
        EXPECT_EQ(p->body.deployPosition[i], 1.0);
        EXPECT_EQ(p->autopilot.slew.attDeadband[i], 0.05);
        EXPECT_EQ(p->autopilot.rateDeadband[i], 1e-7);
        EXPECT_TRUE(p->autopilot.dapChannels[i]);
        EXPECT_FALSE(p->engines.tvcSelected[i]);
    }
    EXPECT_EQ(p->autopilot.slew.steadyRate, 0.2);
    EXPECT_EQ(p->autopilot.slew.slowRate, 0.05);
    EXPECT_EQ(p->hudPage, ENGINE_CONTROL);
    EXPECT_EQ(p->electrical.batteryCharge, 3200.0);
    EXPECT_EQ(p->electrical.batteryCapacity, 3200.0);
    EXPECT_EQ(p->electrical.dischargeThreshold, 2600.0);
    EXPECT_EQ(p->thermal.surfaceTemperature, 273.15);
    EXPECT_EQ(p->thermal.tankTemperature, 13.8);
    EXPECT_EQ(p->electrical.cryocoolerPower, 2600.0);
    EXPECT_EQ(p->body.cogEmpty, 2.0);
    EXPECT_TRUE(p->rcs.rcsStringTable.empty());
    EXPECT_TRUE(p->timedCommands.empty());
    ASSERT_NE(p->celestialBodies, nullptr);
    EXPECT_EQ(oapiGetObjectType(p->celestialBodies->GetStar()), OBJTP_STAR);

    struct Row {
        const char* name;
        double lo, hi;
    };
    // The controllers are looked up by index, so their order matters as much as their values: two
    // TVC channels limited to 5 either way, then three RCS channels limited to 1.
    const Row rows[5] = {{"TVC Pitch", -5, 5}, {"TVC Yaw", -5, 5}, {"RCS Pitch", -1, 1}, {"RCS Yaw", -1, 1},
                         {"RCS Roll", -1, 1}};
    ASSERT_EQ(p->autopilot.pidControllers.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const attitude::PidController& c = p->autopilot.pidControllers[i];
        EXPECT_EQ(c.name, rows[i].name);
        EXPECT_EQ(c.Kp, 5.0);
        EXPECT_EQ(c.Kd, 0.0);
        EXPECT_EQ(c.Ki, 0.0);
        EXPECT_TRUE(c.outputLimited);
        EXPECT_EQ(c.minOut, rows[i].lo);
        EXPECT_EQ(c.maxOut, rows[i].hi);
        EXPECT_TRUE(c.firstUpdate);
    }
}

TEST(PostCreation, InOrbit) {
    host::World world(spine::TestConfig());
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
    EXPECT_FALSE(p->safety.launchMode);
    // The flag stays set although the list already exists, so the first free-flight pre-step
    // builds the stack once more.
    EXPECT_TRUE(p->stackState.stackChanged);
    EXPECT_EQ(p->safety.lastStaticPressure, 0.0) << "no air at 400 km";
    // The colour is stored as float, so it is compared with 0.3f; the double 0.3 is a slightly
    // different number and would not be equal.
    for (float c : p->body.coldGlowColour) EXPECT_EQ(c, 0.3f);
    EXPECT_TRUE(AllBeacons(world, h, true));
    // The launch-mode decision built the stack list already.
    ASSERT_EQ(p->stackState.stackList.size(), 1u);
    EXPECT_EQ(p->stackState.stackList[0].link, stack::ROOT);
    EXPECT_FALSE(world.LogContains("Multistage bug workaround"));
}

TEST(PostCreation, LaunchModeBelow300Metres) {
    struct Row {
        double altitude;  // [m]
        bool launch;
    };
    // The limit is strict: 300.0 m is already too high for launch mode, while 299.999 m still gets
    // it.
    for (Row row : {Row{299.0, true}, Row{300.0, false}, Row{299.999, true}}) {
        host::World world(spine::TestConfig());
        // Launch mode is decided at creation, so each altitude needs a world and a vessel of its
        // own.
        OBJHANDLE h = world.CreateVessel(spine::Hovering("Pelmarin-1", "Pelmarin", row.altitude));
        Pelmarin* p = AsPelmarin(world, h);
        // Ground contact would also ask for launch mode, so it is ruled out first and the altitude
        // alone decides the rows.
        ASSERT_FALSE(world.Interface(h)->GroundContact());
        EXPECT_NEAR(world.Interface(h)->GetAltitude(), row.altitude, 1e-6);
        EXPECT_EQ(p->safety.launchMode, row.launch) << row.altitude << " m";
        // The beacons are the inverse of launch mode: dark when it is set, lit when it is not.
        EXPECT_TRUE(AllBeacons(world, h, !row.launch)) << row.altitude << " m";
        EXPECT_GT(p->safety.lastStaticPressure, 90000.0) << "read from the air at creation";
        EXPECT_LT(p->safety.lastStaticPressure, 101325.0);
    }
}

TEST(PostCreation, GroundContactOfAStackVesselAboveLaunchAltitude) {
    // A landed tower holds the Pelmarin 500 m up: its own altitude does not ask
    // for launch mode, the stack's ground contact does.
    host::World world(spine::TestConfig());
    testvessels::Layout tower;
    tower.docks = 1;
    tower.dockOffset = 500.0;  // straight up: the tower stands on its base, +z up
    testvessels::RegisterLayout(world, "Tower", 0, tower);
    host::VesselSpawn ts;
    ts.name = "Tower-1";
    ts.className = "Tower";
    ts.rpos = {0, 0, spine::kEarthRadius};
    ts.landed = true;
    OBJHANDLE t = world.CreateVessel(ts);
    ASSERT_TRUE(world.Interface(t)->GroundContact());

    // Created in orbit and undocked, the vessel starts outside launch mode, so the flag found set
    // at the end must come from the second decision.
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
    ASSERT_FALSE(p->safety.launchMode);
    world.Dock(t, 0, h, 0);
    // Redo the decision as at creation, with the stack as it stands now.
    p->stackState.stackList.clear();
    // Docking has already switched the beacons off. They are lit again here so that finding them
    // dark at the end proves that clbkPostCreation did it.
    for (BEACONLIGHTSPEC& b : p->body.beacons) b.active = true;
    p->clbkPostCreation();
    ASSERT_EQ(p->stackState.stackList.size(), 2u);
    // Above 500 m the 300 m altitude rule cannot apply, which leaves the ground contact of the
    // other stack member as the reason.
    EXPECT_GT(world.Interface(h)->GetAltitude(), 500.0);
    EXPECT_TRUE(p->safety.launchMode);
    EXPECT_TRUE(AllBeacons(world, h, false));
}

TEST(PostCreation, LandedStartsInLaunchMode) {
    host::World world(spine::TestConfig());
    host::VesselSpawn s = spine::Hovering("Pelmarin-1", "Pelmarin", 0.0);
    s.landed = true;
    OBJHANDLE h = world.CreateVessel(s);
    EXPECT_TRUE(world.Interface(h)->GroundContact());
    EXPECT_TRUE(AsPelmarin(world, h)->safety.launchMode);
    EXPECT_TRUE(AllBeacons(world, h, false));
}

TEST(PostCreation, EmptyTanksAreFilledAndLaunchModeSet) {
    struct Row {
        const char* fuel;
        bool workaround;
    };
    // The refill needs both tanks at zero. A little propellant in either one, 5 in the second or 1
    // in the main tank, is taken as intended and left alone.
    for (Row row : {Row{"FUEL 0:0 1:0", true}, Row{"FUEL 0:0 1:5", false}, Row{"FUEL 0:1 1:0", false}}) {
        host::World world(spine::TestConfig());
        host::VesselSpawn s = spine::Orbiting("Pelmarin-1", "Pelmarin");
        s.scenarioLines = {"STATUS Orbiting Earth", row.fuel};
        OBJHANDLE h = world.CreateVessel(s);
        VESSEL* v = world.Interface(h);
        Pelmarin* p = AsPelmarin(world, h);
        EXPECT_EQ(world.LogContains("Multistage bug workaround. Adding fuel. If this is not intended, please "
                                    "notify author."),
                  row.workaround)
            << row.fuel;
        // The vessel is in orbit, so neither altitude nor ground contact explains launch mode
        // here; it comes with the refill.
        EXPECT_EQ(p->safety.launchMode, row.workaround) << row.fuel;
        if (row.workaround) {
            // The refill brings the two tanks to 59400 and 3600 kg, together the 63000 kg of a
            // full load.
            EXPECT_EQ(v->GetPropellantMass(p->body.mainTank), 59400.0);
            EXPECT_EQ(v->GetPropellantMass(p->body.secondTank), 3600.0);
            EXPECT_FALSE(p->safety.checkoutMode);
            EXPECT_EQ(p->engines.engineState, OFF);
        } else {
            EXPECT_LT(v->GetFuelMass(), 10.0) << "left as the scenario said";
        }
    }
}

// Gives each test a fresh world with 0.5 s steps and one orbiting vessel. The members are
// initialised in the order they are declared, and each uses earlier ones, so world, h, v and p
// must keep this order.
class FrameCycle : public ::testing::Test {
protected:
    // 500 km: not a safe parking orbit, so launch mode holds while the test wants it.
    host::World world{spine::TestConfig(0.5)};
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin", 500000.0));
    VESSEL* v = world.Interface(h);
    Pelmarin* p = AsPelmarin(world, h);
};

TEST_F(FrameCycle, FreeFlightRunsEveryStage) {
    // Draining the main tank leaves 3600 of 63000 kg, a fill of about 0.057. That puts pmi.x near
    // 19.0 instead of 53.58 when full, well below the bound checked later.
    v->SetPropellantMass(p->body.mainTank, 0.0);
    world.Frame();
    EXPECT_FALSE(p->stackState.stackChanged) << "the flagged stack change was consumed";
    ASSERT_EQ(p->stackState.stackList.size(), 1u);
    ASSERT_EQ(p->stackState.drawdownSequence.size(), 1u);
    EXPECT_EQ(p->stackState.drawdownSequence[0].vessel, v);
    EXPECT_EQ(p->body.missionTime, 0.5);
    VECTOR3 pmi;
    v->GetPMI(pmi);
    EXPECT_LT(pmi.x, 53.0) << "mass properties followed the drained tank";
    world.Frame();
    EXPECT_EQ(p->body.missionTime, 1.0);
}

TEST_F(FrameCycle, LaunchAndCheckoutModesEndThePreStepAndIdleThePostStep) {
    // Checkout waits for deployable 0, which starts stowed and needs 10 s.
    p->body.deployState[0] = STOWED;
    p->body.deployPosition[0] = 0.0;
    // Pass 0 sets launch mode alone and pass 1 checkout mode alone, so each must hold back the
    // later stages by itself.
    for (int mode = 0; mode < 2; ++mode) {
        p->safety.launchMode = mode == 0;
        p->safety.checkoutMode = mode == 1;
        p->stackState.stackChanged = true;
        // The fuel mass differs from what the current moments of inertia were computed for, and
        // again between the passes. If the mass-properties stage ran, the comparison below would
        // show it.
        v->SetPropellantMass(p->body.mainTank, mode == 0 ? 1000.0 : 2000.0);
        VECTOR3 before;
        v->GetPMI(before);
        // Three frames are 1.5 s, too short for the 10 s deployment, so checkout cannot finish by
        // itself during the pass.
        world.RunFrames(3);
        EXPECT_TRUE(p->stackState.stackChanged) << "mode " << mode << ": no stack rebuild";
        EXPECT_EQ(p->body.missionTime, 0.0) << "mode " << mode << ": post-step idle";
        VECTOR3 after;
        v->GetPMI(after);
        // The tolerance is zero because the moments must be untouched, not merely close.
        EXPECT_TRUE(spine::Near(after, before, 0)) << "mode " << mode << ": no mass properties";
    }
    // With both modes cleared, one frame does the rebuild that was held back. Mission time then
    // reads 0.5, so the six frames spent in the two modes are not made up.
    p->safety.launchMode = p->safety.checkoutMode = false;
    world.Frame();
    EXPECT_FALSE(p->stackState.stackChanged);
    EXPECT_EQ(p->body.missionTime, 0.5);
}

TEST_F(FrameCycle, DrawdownOnlyWhileTheEnginesThrust) {
    // A docked vessel with propellant to give, the main tank 100 kg short.
    testvessels::Layout tank;
    tank.tanks = {{1000.0, 500.0}};
    testvessels::RegisterLayout(world, "Keg", 0, tank);
    OBJHANDLE k = world.CreateVessel(testvessels::Parked("Keg-1", "Keg", 5));
    world.Dock(h, 0, k, 0);
    // The drawdown sequence is built in the pre-step, so a frame has to pass after docking before
    // the keg appears in it. The engines are still off, so this frame moves no propellant.
    world.Frame();
    ASSERT_EQ(p->stackState.drawdownSequence.size(), 2u);
    VESSEL* keg = world.Interface(k);
    PROPELLANT_HANDLE kegTank = keg->GetPropellantHandleByIndex(0);

    struct Row {
        EngineState state;
        double moved;  // [kg] in one frame
    };
    // The 48 kg is less than both the 100 kg of room in the main tank and the 500 kg in the keg,
    // so neither a full nor an empty tank limits the transfer. Over a 0.5 s frame it amounts to 96
    // kg/s.
    const Row rows[] = {{OFF, 0}, {ULLAGE_BURN, 0}, {MELTDOWN, 0}, {STARTUP, 48}, {NOMINAL, 48}, {SHUTDOWN, 48}};
    for (const Row& row : rows) {
        // Both tanks are set back for each row, so burn, boil-off and transfer of one state do not
        // carry over into the next.
        v->SetPropellantMass(p->body.mainTank, 59300.0);
        keg->SetPropellantMass(kegTank, 500.0);
        p->engines.engineState = row.state;
        // Running reactors well above ignition thrust, a long ullage: no stage
        // leaves the state in this frame.
        p->engines.reactorThrust = EnginesThrusting(row.state) ? 50000.0 : 0.0;
        p->engines.ullageTimer = 20.0;
        world.Frame();
        // What the engines burnt in the physics step comes off before the transfer.
        const double burnt = v->GetPropellantFlowrate(p->body.mainTank) * world.Step();
        // The boil-off rate is per day, hence the division by 86400 s. It is charged to the main
        // tank alone; the keg's balance below has no such term.
        const double boiled = p->thermal.boiloffRate / 86400.0 * world.Step();
        EXPECT_NEAR(v->GetPropellantMass(p->body.mainTank), 59300.0 - burnt + row.moved - boiled, 1e-9)
            << "state " << row.state;
        EXPECT_NEAR(keg->GetPropellantMass(kegTank), 500.0 - row.moved, 1e-9) << "state " << row.state;
    }
}

// The state is judged from the position at the start of a frame, before the part moves. A part
// that arrives at its end therefore keeps its moving state for that frame and changes in the next.
// Full travel takes 10 s, and 0.125 is exact in binary, so positions are compared without a
// tolerance.
TEST(Deployables, StateChangesOneFrameAfterThePositionReachesItsEnd) {
    // 1.25 s steps move a part by exactly 0.125 per frame.
    host::World world(spine::TestConfig(1.25));
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
    p->body.deployState[0] = DEPLOYING;
    p->body.deployPosition[0] = 0.5;
    p->body.deployState[1] = STOWING;
    p->body.deployPosition[1] = 0.25;
    p->body.deployState[2] = STOWED;
    p->body.deployPosition[2] = 0.0;

    struct Row {
        DeployState s0;
        double x0;
        DeployState s1;
        double x1;
    };
    // Part 1 goes from 0.25 to 0.125 to 0.0 in two frames and turns STOWED in the third; part 0
    // needs four frames from 0.5 to 1.0 and turns DEPLOYED in the fifth.
    const Row frames[] = {
        {DEPLOYING, 0.625, STOWING, 0.125},
        {DEPLOYING, 0.75, STOWING, 0.0},
        {DEPLOYING, 0.875, STOWED, 0.0},   // started at 0: stowed now
        {DEPLOYING, 1.0, STOWED, 0.0},     // reached 1, still deploying in this frame
        {DEPLOYED, 1.0, STOWED, 0.0},
    };
    int n = 0;
    for (const Row& r : frames) {
        world.Frame();
        ++n;
        EXPECT_EQ(p->body.deployState[0], r.s0) << "frame " << n;
        EXPECT_EQ(p->body.deployPosition[0], r.x0) << "frame " << n;
        EXPECT_EQ(p->body.deployState[1], r.s1) << "frame " << n;
        EXPECT_EQ(p->body.deployPosition[1], r.x1) << "frame " << n;
        EXPECT_EQ(world.AnimationState(h, p->body.deployAnimations[0]), r.x0) << "frame " << n;
        EXPECT_EQ(world.AnimationState(h, p->body.deployAnimations[1]), r.x1) << "frame " << n;
        // A part at rest is not driven: its animation keeps its initial state.
        EXPECT_EQ(p->body.deployState[2], STOWED);
        // The animation still reads 1.0 although the position was set to 0.0, because the position
        // reaches the animation only while a part is moving.
        EXPECT_EQ(world.AnimationState(h, p->body.deployAnimations[2]), 1.0) << "frame " << n;
    }
}

TEST(Deployables, MoveInLaunchModeToo) {
    // Stage 2 runs before launch mode takes the frame over (and then holds the
    // parts stowed): the host animation shows the step it made.
    host::World world(spine::TestConfig(1.25));
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin", 500000.0));
    Pelmarin* p = AsPelmarin(world, h);
    p->safety.launchMode = true;
    p->body.deployState[0] = STOWING;
    world.Frame();
    // One step from the deployed end, 1.0 - 0.125. The animation is read because launch mode
    // changes the vessel's own fields later in the same frame.
    EXPECT_EQ(world.AnimationState(h, p->body.deployAnimations[0]), 0.875);
}

TEST(DockEvent, FlagsTheStackAndSwitchesTheBeacons) {
    host::World world(spine::TestConfig());
    testvessels::RegisterLayout(world, "Plain", 0, testvessels::Layout{});
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    OBJHANDLE other = world.CreateVessel(testvessels::Parked("Plain-1", "Plain", 3));
    Pelmarin* p = AsPelmarin(world, h);
    // This frame uses up the change flag left from creation; without it the flag would already be
    // set and docking would prove nothing.
    world.Frame();
    ASSERT_FALSE(p->stackState.stackChanged);
    ASSERT_TRUE(AllBeacons(world, h, true));

    // The dock event acts at once, without a frame: the flag is raised and the beacons go dark
    // inside this call.
    world.Dock(h, 0, other, 1);
    EXPECT_TRUE(p->stackState.stackChanged);
    EXPECT_TRUE(AllBeacons(world, h, false));
    // The list still shows the old stack until the next pre-step.
    EXPECT_EQ(p->stackState.stackList.size(), 1u);
    world.Frame();
    EXPECT_FALSE(p->stackState.stackChanged);
    ASSERT_EQ(p->stackState.stackList.size(), 2u);

    world.Undock(h, 0);
    EXPECT_TRUE(p->stackState.stackChanged);
    EXPECT_TRUE(AllBeacons(world, h, true));
    // Between undocking and the next pre-step the list still names the vessel that has left, so
    // code that reads it in that gap must check stackChanged first.
    EXPECT_EQ(p->stackState.stackList.size(), 2u);
    world.Frame();
    EXPECT_EQ(p->stackState.stackList.size(), 1u);
}

TEST(VisualCallbacks, KeepAndClearTheVisual) {
    host::World world(spine::TestConfig());
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
    ASSERT_NE(world.Visual(h), nullptr);
    EXPECT_EQ(p->body.visualHandle, world.Visual(h));
    // The handle is copied because the destroy callback clears the field, and the create callback
    // below needs the same value again.
    VISHANDLE vis = p->body.visualHandle;
    p->clbkVisualDestroyed(vis, 0);
    EXPECT_EQ(p->body.visualHandle, nullptr);
    p->clbkVisualCreated(vis, 1);
    EXPECT_EQ(p->body.visualHandle, vis);
}

}  // namespace
