// Launch mode, checkout mode and free flight, flown in the host: the safe
// parking orbit hand-over, the wing deployment, the self-destruct criteria
// and the inertia over the propellant load.
#include <cmath>
#include <string>

#include "tank_fixture.h"

namespace tanktest {
namespace {

class TankModes : public TankFixture {};

// A vessel class for tests: after the tank's own pre-step has safed its
// thrusters, it sets a level on one of the tank's thrusters, so that the
// host's physics pushes the tank during launch mode.
struct PushPlan {
    OBJHANDLE target = nullptr;
    THRUSTER_HANDLE thruster = nullptr;
    double level = 0.0;
};
PushPlan pushPlan;

class Pusher : public VESSEL3 {
public:
    using VESSEL3::VESSEL3;
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(1000.0);
        SetSize(1.0);
    }
    void clbkPreStep(double, double, double) override {
        VESSEL* t = oapiGetVesselInterface(pushPlan.target);
        if (t != nullptr) t->SetThrusterLevel(pushPlan.thruster, pushPlan.level);
    }
};
VESSEL* PusherInit(OBJHANDLE h, int fm) { return new Pusher(h, fm); }
void PusherExit(VESSEL* v) { delete v; }

TEST_F(TankModes, LaunchToCheckoutToFreeFlightIn300kmOrbit) {
    // 1.25 s steps: the wings move 0.125 per frame, exactly 1.0 after 8 frames.
    MakeWorld(1.25);
    // Tanks nearly empty, so that the free-flight inertia update is visible.
    OBJHANDLE t = SpawnInOrbit("T1", 300e3, {"LAUNCH_MODE", "ANIMATION 0 0 1", "ANIMATION 1 0 1"});
    VESSEL* v = V(t);
    v->SetPropellantMass(v->GetPropellantHandleByIndex(0), 0.0);
    v->SetPropellantMass(v->GetPropellantHandleByIndex(1), 0.0);
    for (BEACONLIGHTSPEC* b : W().Beacons(t)) b->active = false;
    auto pmiX = [&] {
        VECTOR3 p;
        V(t)->GetPMI(p);
        return p.x;
    };
    EXPECT_EQ(HudFirstLine(t), "Reactors are safed. Vehicle is in LAUNCH MODE.");

    // Frame 1: launch mode stows the wings and, at 300 km, hands over to checkout.
    W().Frame();
    EXPECT_EQ(HudFirstLine(t), "Reactors are safed. Vehicle is in CHECKOUT MODE.");
    EXPECT_EQ(SavedAnimationLines("T1"), (std::vector<std::string>{"ANIMATION 0 1 0", "ANIMATION 1 1 0"}));
    EXPECT_FALSE(AnyBeaconActive(t));
    EXPECT_DOUBLE_EQ(W().AnimationState(t, 0), 1.0) << "stowing in launch mode leaves the host animation";

    // Frame 2: checkout starts the deployment and lights the beacons.
    W().Frame();
    EXPECT_EQ(SavedAnimationLines("T1"), (std::vector<std::string>{"ANIMATION 0 2 0", "ANIMATION 1 2 0"}));
    EXPECT_TRUE(AllBeaconsActive(t));

    // Frames 3..10: 0.125 per frame, the host animation following.
    for (int k = 1; k <= 8; ++k) {
        W().Frame();
        EXPECT_DOUBLE_EQ(W().AnimationState(t, 0), 0.125 * k) << k;
        EXPECT_DOUBLE_EQ(W().AnimationState(t, 1), 0.125 * k) << k;
        EXPECT_EQ(HudFirstLine(t), "Reactors are safed. Vehicle is in CHECKOUT MODE.") << k;
    }
    // At position 1 the state still reads deploying.
    EXPECT_EQ(SavedAnimationLines("T1"), (std::vector<std::string>{"ANIMATION 0 2 1", "ANIMATION 1 2 1"}));
    EXPECT_DOUBLE_EQ(pmiX(), 27.25) << "no inertia update before free flight";

    // Frame 11: both wings deployed, checkout ends on the engine control page.
    W().Frame();
    EXPECT_EQ(SavedAnimationLines("T1"), (std::vector<std::string>{"ANIMATION 0 0 1", "ANIMATION 1 0 1"}));
    EXPECT_EQ(HudFirstLine(t), "[Ctrl-K]-shutdown [Alt-M]-required dV [Alt-123]-toggle engine TVC "
                               "[Alt-8]-deselect all TVC [Alt-0]-reset TVC");
    EXPECT_DOUBLE_EQ(pmiX(), 27.25);
    for (const std::string& l : SavedBlock("T1")) {
        EXPECT_NE(l, "CHECKOUT_MODE");
        EXPECT_NE(l, "LAUNCH_MODE");
    }

    // Frame 12: free flight, the inertia of empty tanks.
    W().Frame();
    EXPECT_NEAR(pmiX(), 16.91, 1e-12);
    EXPECT_NE(W().VesselByName("T1"), nullptr);
}

TEST_F(TankModes, EveryTankMovesItsOwnWings) {
    // The wing animation table is the module's, rewritten by each new tank:
    // the wings of the first tank must still move.
    MakeWorld(1.25);
    const std::vector<std::string> stowed = {"CHECKOUT_MODE", "ANIMATION 0 1 0", "ANIMATION 1 1 0"};
    OBJHANDLE a = SpawnInOrbit("A", 300e3, stowed);
    OBJHANDLE b = SpawnInOrbit("B", 310e3, stowed);
    W().RunFrames(5);  // one frame to start, four moving 0.125 each
    for (OBJHANDLE t : {a, b}) {
        EXPECT_DOUBLE_EQ(W().AnimationState(t, 0), 0.5);
        EXPECT_DOUBLE_EQ(W().AnimationState(t, 1), 0.5);
    }
}

TEST_F(TankModes, ParkingOrbitDecidesTheHandOver) {
    struct Case { double altitudeKm; bool checkout; };
    const Case cases[] = {{250, false}, {285, true}, {415, true}, {430, false}};
    for (const Case& c : cases) {
        MakeWorld();
        OBJHANDLE t = SpawnInOrbit("T1", c.altitudeKm * 1000.0, {"LAUNCH_MODE"});
        W().RunFrames(3);
        EXPECT_EQ(HudFirstLine(t), c.checkout ? "Reactors are safed. Vehicle is in CHECKOUT MODE."
                                              : "Reactors are safed. Vehicle is in LAUNCH MODE.")
            << c.altitudeKm << " km";
    }
}

TEST_F(TankModes, LaunchModeHoldsThrustersAtZero) {
    for (bool launch : {true, false}) {
        MakeWorld();
        // 250 km is below the parking orbit: launch mode stays on.
        OBJHANDLE t = SpawnInOrbit("T1", 250e3, launch ? std::vector<std::string>{"LAUNCH_MODE"}
                                                       : std::vector<std::string>{});
        VESSEL* v = V(t);
        PROPELLANT_HANDLE rcsTank = v->GetPropellantHandleByIndex(1);
        THRUSTER_HANDLE r13 = v->GetThrusterHandleByIndex(12);
        W().Frame();
        v->SetThrusterGroupLevel(THGROUP_ATT_FORWARD, 1.0);
        v->SetThrusterLevel(v->GetThrusterHandleByIndex(0), 0.5);
        W().Frame();
        if (launch) {
            EXPECT_EQ(W().AppliedThrusterLevel(t, r13), 0.0);
            EXPECT_EQ(v->GetThrusterLevel(r13), 0.0);
            EXPECT_EQ(v->GetThrusterLevel(v->GetThrusterHandleByIndex(0)), 0.0);
            EXPECT_DOUBLE_EQ(v->GetPropellantMass(rcsTank), 100.0);
        } else {
            // Four forward thrusters at 50 N and R1 at 25 N for one 0.1 s step.
            EXPECT_EQ(W().AppliedThrusterLevel(t, r13), 1.0);
            EXPECT_NEAR(v->GetPropellantMass(rcsTank), 100.0 - 225.0 / 1471.5 * 0.1, 1e-9);
        }
    }
}

TEST_F(TankModes, GLimitNeedsFiveFramesInARow) {
    MakeWorld();
    OBJHANDLE t = SpawnInOrbit("T1", 250e3, {"LAUNCH_MODE"});
    VESSEL* v = V(t);
    W().RegisterClass("Pusher", {PusherInit, PusherExit});
    host::VesselSpawn p;
    p.name = "P";
    p.className = "Pusher";
    host::CircularOrbit(kEarthGM, kEarthRadius, 20000e3, p.rpos, p.rvel);  // far away
    Spawn(p);
    // 10 MN on 91400 kg: 11.2 g at level 1, 5.6 g at level 0.5. A huge
    // exhaust velocity keeps the tank's mass (and so the figures) steady.
    pushPlan = {t, v->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10e6, v->GetPropellantHandleByIndex(0), 1e12)};
    const std::string line = "T1 self-destructed because g limit exceeded";
    // A pre-step sees the force of the step before it. Thrust in frames 1-4
    // counts in frames 2-5; 5.6 g in frame 5 restarts the count in frame 6.
    for (int frame = 1; frame <= 10; ++frame) {
        pushPlan.level = frame == 5 ? 0.5 : 1.0;
        W().Frame();
        ASSERT_NE(W().VesselByName("T1"), nullptr) << "frame " << frame;
    }
    EXPECT_EQ(LogCount(line), 0);
    // Frames 7..11 are five counted frames in a row.
    W().Frame();
    EXPECT_EQ(W().VesselByName("T1"), nullptr);
    EXPECT_EQ(LogCount(line), 1);
    pushPlan = {};
}

struct DescentCase { double speed; bool destroyed; };

TEST_F(TankModes, RisingStaticPressureDestroysOnTheThirdStep) {
    // Falling straight down at 30 km: dp/dt = p / H * v, about 0.2 Pa/s per m/s.
    const DescentCase cases[] = {{1000.0, true}, {400.0, false}};
    for (const DescentCase& c : cases) {
        MakeWorld();
        host::VesselSpawn s;
        s.name = "T1";
        s.className = "Brantovelmisar";
        s.rpos = {kEarthRadius + 30e3, 0, 0};
        s.rvel = {-c.speed, 0, 0};
        s.scenarioLines = {"LAUNCH_MODE"};
        Spawn(s);
        const std::string line = "T1 self-destructed because static pressure increased";
        // Frame 1 compares with the pressure at creation: no rise yet.
        W().RunFrames(3);
        ASSERT_NE(W().VesselByName("T1"), nullptr) << c.speed;
        EXPECT_EQ(LogCount(line), 0);
        W().Frame();
        EXPECT_EQ(W().VesselByName("T1") == nullptr, c.destroyed) << c.speed;
        EXPECT_EQ(LogCount(line), c.destroyed ? 1 : 0) << c.speed;
        if (!c.destroyed) {
            W().RunFrames(10);
            EXPECT_NE(W().VesselByName("T1"), nullptr);
        }
    }
}

TEST_F(TankModes, NoEarthIsLoggedOnceAndTheHostSeesNoException) {
    host::BodySpec sun;
    sun.name = "Sun";
    sun.type = OBJTP_STAR;
    sun.mass = 1.989e30;
    sun.radius = 6.96e8;
    host::BodySpec mars;
    mars.name = "Mars";
    mars.mass = 6.417e23;
    mars.radius = 3389500.0;
    mars.parent = "Sun";
    mars.orbitRadius = 2.279e11;
    mars.orbitPeriod = 5.9355e7;
    MakeWorld(0.1, {sun, mars});
    OBJHANDLE t = SpawnInOrbit("T1", 300e3, {"LAUNCH_MODE"}, "Mars", 6.6743e-11 * 6.417e23, 3389500.0);
    W().RunFrames(20);
    EXPECT_EQ(LogCount("No Earth in the system"), 1);
    for (const std::string& l : W().Log()) EXPECT_EQ(l.find("Exception"), std::string::npos) << l;
    EXPECT_EQ(HudFirstLine(t), "Reactors are safed. Vehicle is in LAUNCH MODE.");
}

TEST_F(TankModes, OrbitAboutTheMoonIsNotAnEarthOrbit) {
    MakeWorld();
    // The Moon's mass and mean radius.
    OBJHANDLE t = SpawnInOrbit("T1", 300e3, {"LAUNCH_MODE"}, "Moon", 4.9048695e12, 1737400.0);
    W().RunFrames(20);
    EXPECT_EQ(LogCount("Not an Earth orbit"), 1);
    for (const std::string& l : W().Log()) EXPECT_EQ(l.find("Exception"), std::string::npos) << l;
    EXPECT_EQ(HudFirstLine(t), "Reactors are safed. Vehicle is in LAUNCH MODE.");
}

// Free flight at 20 km altitude, flying horizontally. The host computes the
// dynamic pressure from the state, so a tank placed there is tested against
// exactly what it reads in its first pre-step.
host::VesselSpawn AtTwentyKm(const std::string& name, double vz, double vy = 0.0) {
    host::VesselSpawn s;
    s.name = name;
    s.className = "Brantovelmisar";
    s.rpos = {kEarthRadius + 20e3, 0, 0};
    s.rvel = {0, vy, vz};
    return s;
}

TEST_F(TankModes, DynamicPressureOfExactly1000PaDestroysInFreeFlight) {
    // Along z the speed relative to the air is coarse (the Earth's own 30 km/s
    // is subtracted); a small y component (the Earth has none) tunes the
    // dynamic pressure finely. Bisect it for the first state the host reports
    // as 1000 Pa, and keep the last one below.
    MakeWorld();
    int probes = 0;
    auto q = [&](double vz, double vy) {
        return V(Spawn(AtTwentyKm("probe" + std::to_string(++probes), vz, vy)))->GetDynPressure();
    };
    const double rho = V(Spawn(AtTwentyKm("probe", 0.0)))->GetAtmDensity();
    ASSERT_GT(rho, 0.0);
    const double vz = std::sqrt(2000.0 / rho) * (1.0 - 1e-9);
    double lo = 0.0, hi = 1.0;  // q(vz, lo) < 1000 <= q(vz, hi)
    ASSERT_LT(q(vz, lo), 1000.0);
    ASSERT_GE(q(vz, hi), 1000.0);
    while (std::nextafter(lo, hi) < hi) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (q(vz, mid) < 1000.0 ? lo : hi) = mid;
    }
    ASSERT_EQ(q(vz, hi), 1000.0) << "the dynamic pressure rises by less than a unit in the last place here";

    const std::string line = "T1 self-destructed because dynamic pressure limit exceeded";
    MakeWorld();
    OBJHANDLE t = Spawn(AtTwentyKm("T1", vz, hi));
    ASSERT_EQ(V(t)->GetDynPressure(), 1000.0);
    W().Frame();
    EXPECT_EQ(W().VesselByName("T1"), nullptr);
    EXPECT_EQ(LogCount(line), 1);

    MakeWorld();
    t = Spawn(AtTwentyKm("T1", vz, lo));
    ASSERT_LT(V(t)->GetDynPressure(), 1000.0);
    V(t)->SetPMI(_V(1, 1, 1));
    W().Frame();
    ASSERT_NE(W().VesselByName("T1"), nullptr);
    EXPECT_EQ(LogCount(line), 0);
    VECTOR3 pmi;
    V(t)->GetPMI(pmi);
    EXPECT_DOUBLE_EQ(pmi.x, 27.25) << "below the limit the frame goes on to the inertia update";
}

TEST_F(TankModes, DynamicPressureIsNotWatchedInLaunchOrCheckoutMode) {
    for (const char* mode : {"LAUNCH_MODE", "CHECKOUT_MODE"}) {
        MakeWorld();
        host::VesselSpawn s = AtTwentyKm("T1", 2000.0);  // about 140 kPa
        // Stowed wings keep checkout mode on for the frames flown.
        s.scenarioLines = {mode, "ANIMATION 0 1 0", "ANIMATION 1 1 0"};
        OBJHANDLE t = Spawn(s);
        ASSERT_GT(V(t)->GetDynPressure(), 10000.0);
        W().RunFrames(5);
        EXPECT_NE(W().VesselByName("T1"), nullptr) << mode;
    }
}

TEST_F(TankModes, InertiaFollowsThePropellantInFreeFlight) {
    MakeWorld();
    OBJHANDLE t = SpawnInOrbit("T1", 300e3);
    VESSEL* v = V(t);
    struct Load { double main, second; VECTOR3 pmi; };
    const Load loads[] = {
        {69900, 100, {27.25, 27.25, 9.96}},
        {0, 0, {16.91, 16.91, 8.25}},
        {34950, 50, {22.08, 22.08, 9.105}},
    };
    for (const Load& l : loads) {
        v->SetPropellantMass(v->GetPropellantHandleByIndex(0), l.main);
        v->SetPropellantMass(v->GetPropellantHandleByIndex(1), l.second);
        v->SetPMI(_V(1, 1, 1));
        W().Frame();
        VECTOR3 p;
        v->GetPMI(p);
        EXPECT_NEAR(p.x, l.pmi.x, 1e-9) << l.main;
        EXPECT_NEAR(p.y, l.pmi.y, 1e-9) << l.main;
        EXPECT_NEAR(p.z, l.pmi.z, 1e-9) << l.main;
    }
}

}  // namespace
}  // namespace tanktest
