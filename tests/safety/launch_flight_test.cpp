// Launch mode, checkout mode and the self-destructs flown in the host: a
// vessel reaching a parking orbit hands over to free flight; ascents that go
// wrong and a pass through dense air end the vessel with its log line; and the
// configuration errors are logged once, not every frame.
#include <algorithm>
#include <string>

#include "../propulsion/flight_fixture.h"

namespace {

using flight::AsPelmarin;
using flight::kEarthRadius;

int CountLog(const host::World& world, const std::string& line) {
    const auto& log = world.Log();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// A launch vehicle's upper stage for the tests: one strong thruster with a
// huge exhaust velocity (so its mass hardly changes) and a dock on top, the
// level held as the test sets it.
class Carrier : public VESSEL3 {
public:
    using VESSEL3::VESSEL3;
    static double level;
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(10000.0);
        SetSize(5.0);
        SetPMI(_V(10, 10, 5));
        PROPELLANT_HANDLE tank = CreatePropellantResource(1000.0);
        thruster = CreateThruster(_V(0, 0, -5), _V(0, 0, 1), kThrust, tank, 1e6);
        CreateDock(_V(0, 0, 5), _V(0, 0, 1), _V(0, 1, 0));
    }
    void clbkPreStep(double, double, double) override { SetThrusterLevel(thruster, level); }
    // 7.5 g for the carrier with a full Pelmarin: 7.5 x 9.81 x (96700 + 11000) N.
    static constexpr double kThrust = 7.5 * 9.81 * (flight::kPelmarinFull + 11000.0);

private:
    THRUSTER_HANDLE thruster = nullptr;
};
double Carrier::level = 0.0;

void RegisterCarrier(host::World& world) {
    host::VesselClass cls;
    cls.init = [](OBJHANDLE h, int fm) -> VESSEL* { return new Carrier(h, fm); };
    cls.exit = [](VESSEL* v) { delete v; };
    world.RegisterClass("Carrier", cls);
}

TEST(LaunchMode, ParkingOrbitLeadsThroughCheckoutToFreeFlight) {
    host::World world(flight::Config(0.1));
    host::VesselSpawn s = flight::Orbiting("Pelmarin-1", "Pelmarin", 300000.0);
    s.scenarioLines = {"LAUNCH_MODE"};
    OBJHANDLE h = world.CreateVessel(s);
    Pelmarin* p = AsPelmarin(world, h);
    ASSERT_TRUE(p->safety.launchMode);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);  // the pilot's throttle while safed

    world.Frame();  // 300 x 300 km: a safe parking orbit at once
    EXPECT_FALSE(p->safety.launchMode);
    EXPECT_TRUE(p->safety.checkoutMode);
    EXPECT_EQ(p->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);  // taken back, no burn began
    EXPECT_EQ(p->engines.engineState, OFF);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p->body.deployPosition[i], 0.0);

    world.Frame();  // checkout starts the arrays moving and lights the beacons
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p->body.deployState[i], DEPLOYING);
    for (const BEACONLIGHTSPEC* b : world.Beacons(h)) EXPECT_TRUE(b->active);
    EXPECT_EQ(p->body.missionTime, 0.0);  // the post-step idles in checkout

    // 0.1 per second from 0: 10 s of motion, then one frame for the state.
    int frames = 0;
    while (p->safety.checkoutMode && frames < 500) {
        world.Frame();
        ++frames;
    }
    EXPECT_NEAR(frames * 0.1, 10.1, 0.15);
    EXPECT_FALSE(p->safety.checkoutMode);
    EXPECT_EQ(p->hudPage, ENGINE_CONTROL);
    EXPECT_EQ(p->body.deployState[0], DEPLOYED);
    EXPECT_EQ(p->body.deployState[1], DEPLOYED);
    EXPECT_EQ(world.AnimationState(h, p->body.deployAnimations[0]), 1.0);

    // Free flight: the post-step runs and the throttle starts a burn again.
    world.Frame();
    EXPECT_GT(p->body.missionTime, 0.0);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    world.Frame();
    EXPECT_EQ(p->engines.engineState, ULLAGE_BURN);
}

TEST(LaunchMode, StaticPressureRisingAbove100PaPerSecondForThreeStepsDestroys) {
    // Created at 250 m (below 300 m: launch mode) and falling at 50 m/s:
    // dp/dt = p v / H = 97800 x 50 / 7000 = about 700 Pa/s. The first frame
    // reads the pressure of creation again (no rise); frames 2, 3, 4 count.
    host::World world(flight::Config(0.1));
    host::VesselSpawn s;
    s.name = "Pelmarin-1";
    s.className = "Pelmarin";
    s.rpos = {kEarthRadius + 250.0, 0, 0};
    s.rvel = {-50.0, 0, 0};
    OBJHANDLE h = world.CreateVessel(s);
    ASSERT_TRUE(AsPelmarin(world, h)->safety.launchMode);
    world.RunFrames(3);
    ASSERT_NE(world.Interface(h), nullptr);
    EXPECT_EQ(AsPelmarin(world, h)->safety.pressureRiseCount, 2);
    world.Frame();
    EXPECT_EQ(world.Interface(h), nullptr);
    EXPECT_EQ(CountLog(world, "Pelmarin-1 self-destructed because static pressure increased"), 1);
    EXPECT_FALSE(world.LogContains("g limit"));
}

struct CarrierStack {
    host::World world{flight::Config(0.1)};
    OBJHANDLE pelmarin = nullptr, carrier = nullptr;
    CarrierStack() {
        RegisterCarrier(world);
        Carrier::level = 0.0;
        // 150 km up, at rest: far from a parking orbit, out of the air.
        host::VesselSpawn s;
        s.name = "Pelmarin-1";
        s.className = "Pelmarin";
        s.rpos = {kEarthRadius + 150000.0, 0, 0};
        s.scenarioLines = {"LAUNCH_MODE"};
        pelmarin = world.CreateVessel(s);
        s.name = "Carrier-1";
        s.className = "Carrier";
        s.scenarioLines.clear();
        carrier = world.CreateVessel(s);
        world.Dock(pelmarin, 0, carrier, 0);
    }
};

TEST(LaunchMode, FiveStepsAboveSevenGDestroyFourDoNot) {
    {
        // Each pre-step reads the force of the step before: the carrier lights
        // in frame 1's physics, so frames 2 to 6 see 7.5 g and frame 6 destroys.
        CarrierStack c;
        Carrier::level = 1.0;
        c.world.RunFrames(5);
        ASSERT_NE(c.world.Interface(c.pelmarin), nullptr);
        EXPECT_EQ(AsPelmarin(c.world, c.pelmarin)->safety.gLimitCount, 4);
        c.world.Frame();
        EXPECT_EQ(c.world.Interface(c.pelmarin), nullptr);
        EXPECT_EQ(CountLog(c.world, "Pelmarin-1 self-destructed because g limit exceeded"), 1);
    }
    {
        // Throttled to 6.9 g after four counted steps: the count starts over.
        CarrierStack c;
        Carrier::level = 1.0;
        c.world.RunFrames(4);
        Carrier::level = 6.9 / 7.5;
        c.world.RunFrames(20);
        Pelmarin* p = AsPelmarin(c.world, c.pelmarin);
        ASSERT_NE(c.world.Interface(c.pelmarin), nullptr);
        EXPECT_EQ(p->safety.gLimitCount, 0);
        EXPECT_FALSE(c.world.LogContains("self-destructed"));
    }
}

TEST(FreeFlight, APassThroughDenseAirEndsAtOneThousandPascals) {
    // Falling through 70 km at 1500 m/s: q = rho v^2 / 2 reaches 1000 Pa
    // near 50.6 km, where rho = 2000 / 1500^2 kg/m^3.
    host::World world(flight::Config(0.1));
    host::VesselSpawn s;
    s.name = "Pelmarin-1";
    s.className = "Pelmarin";
    s.rpos = {kEarthRadius + 70000.0, 0, 0};
    s.rvel = {-1500.0, 0, 0};
    OBJHANDLE h = world.CreateVessel(s);
    ASSERT_FALSE(AsPelmarin(world, h)->safety.launchMode);
    double qLast = 0.0, altLast = 0.0;
    int frames = 0;
    while (world.Interface(h) != nullptr && frames < 1000) {
        VESSEL* v = world.Interface(h);
        qLast = v->GetDynPressure();
        altLast = v->GetAltitude();
        world.Frame();
        ++frames;
        if (world.Interface(h) != nullptr) {
            ASSERT_LT(qLast, 1000.0) << "survived a dynamic pressure of " << qLast;
        }
    }
    EXPECT_EQ(world.Interface(h), nullptr);
    EXPECT_GE(qLast, 1000.0);  // the frame that began at or above the limit
    EXPECT_LT(qLast, 1100.0);  // and not long after crossing it
    EXPECT_NEAR(altLast, 50600.0, 1500.0);
    EXPECT_EQ(CountLog(world, "Pelmarin-1 self-destructed because dynamic pressure limit exceeded"), 1);
}

TEST(LaunchModeErrors, NoEarthIsLoggedOnceAndTheHostFliesOn) {
    host::WorldConfig cfg = flight::Config(0.1);
    host::BodySpec sun;
    sun.name = "Sun";
    sun.type = OBJTP_STAR;
    sun.mass = 1.989e30;
    sun.radius = 6.96e8;
    cfg.bodies = {sun};
    host::World world(cfg);
    host::VesselSpawn s;
    s.name = "Pelmarin-1";
    s.className = "Pelmarin";
    s.refBody = "Sun";
    host::CircularOrbit(1.32712440018e20, 0.0, 1.496e11, s.rpos, s.rvel);
    s.scenarioLines = {"LAUNCH_MODE"};
    OBJHANDLE h = world.CreateVessel(s);
    Pelmarin* p = AsPelmarin(world, h);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->safety.launchMode);
    world.RunFrames(2);
    const size_t logSize = world.Log().size();
    world.RunFrames(100);
    EXPECT_EQ(CountLog(world, "No Earth in the system"), 1);
    EXPECT_EQ(world.Log().size(), logSize) << "the error floods the log";
    EXPECT_EQ(world.FrameCount(), 102);
    EXPECT_TRUE(p->safety.launchMode);
    EXPECT_EQ(p->body.deployState[0], STOWING);  // the step's work before the error still ran
}

TEST(LaunchModeErrors, AnOrbitAboutTheMoonIsLoggedOnce) {
    host::World world(flight::Config(0.1));
    host::VesselSpawn s;
    s.name = "Pelmarin-1";
    s.className = "Pelmarin";
    s.refBody = "Moon";
    host::CircularOrbit(4.9048695e12, 1737400.0, 100000.0, s.rpos, s.rvel);
    s.scenarioLines = {"LAUNCH_MODE"};
    OBJHANDLE h = world.CreateVessel(s);
    Pelmarin* p = AsPelmarin(world, h);
    ASSERT_TRUE(p->safety.launchMode);
    world.RunFrames(2);
    const size_t logSize = world.Log().size();
    world.RunFrames(100);
    EXPECT_EQ(CountLog(world, "Not an Earth orbit"), 1);
    EXPECT_EQ(world.Log().size(), logSize);
    EXPECT_TRUE(p->safety.launchMode);
    EXPECT_FALSE(p->safety.checkoutMode);
}

}  // namespace
