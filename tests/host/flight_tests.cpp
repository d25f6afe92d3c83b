// Flight: orbits, burns, thruster levels, rotation and translation signs,
// atmosphere, ground contact, centre of gravity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "fixtures.h"

using namespace host;
using namespace hosttest;

namespace {

VesselSpawn ProbeAt(const std::string& name, const std::string& body, VECTOR3 rpos, VECTOR3 rvel) {
    VesselSpawn s;
    s.name = name;
    s.className = "Probe";
    s.refBody = body;
    s.rpos = rpos;
    s.rvel = rvel;
    return s;
}


}  // namespace

TEST(Orbit, CircularOrbitKeepsRadiusAndEnergyOverTenOrbits) {
    World w(EarthOnly(1.0));
    VECTOR3 r, v;
    CircularOrbit(kEarthGM, kEarthR, 400e3, r, v);
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Earth", r, v));
    VESSEL* p = w.Interface(h);
    const double r0 = kEarthR + 400e3;
    const double e0 = 0.5 * kEarthGM / r0 - kEarthGM / r0;  // v^2/2 - mu/r of a circle
    const double period = 2 * M_PI * std::sqrt(r0 * r0 * r0 / kEarthGM);
    double worstR = 0, worstE = 0;
    while (w.SimTime() < 10 * period) {
        w.Frame();
        VESSELSTATUS st;
        p->GetStatus(st);
        double rr = Norm(st.rpos), vv = Norm(st.rvel);
        worstR = std::max(worstR, std::fabs(rr - r0) / r0);
        worstE = std::max(worstE, std::fabs((0.5 * vv * vv - kEarthGM / rr - e0) / e0));
    }
    EXPECT_LT(worstR, 1e-6);
    EXPECT_LT(worstE, 1e-6);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g", worstR);
    RecordProperty("radius_drift", buf);
    std::snprintf(buf, sizeof buf, "%.3g", worstE);
    RecordProperty("energy_drift", buf);
}

// At time acceleration 1000 a frame lasts 100 s, about a fiftieth of the
// orbit; the host integrates it in smaller pieces and the orbit holds.
TEST(Orbit, LongFramesAtHighTimeAccelerationKeepTheOrbit) {
    WorldConfig cfg = EarthOnly(0.1);
    cfg.timeAcceleration = 1000;
    World w(cfg);
    VECTOR3 r, v;
    CircularOrbit(kEarthGM, kEarthR, 400e3, r, v);
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Earth", r, v));
    const double r0 = kEarthR + 400e3;
    int frames = 0;
    while (w.SimTime() < 10 * 2 * M_PI * std::sqrt(r0 * r0 * r0 / kEarthGM)) {
        w.Frame();
        ++frames;
    }
    EXPECT_LT(frames, 600);
    VESSELSTATUS st;
    w.Interface(h)->GetStatus(st);
    EXPECT_NEAR(Norm(st.rpos) / r0, 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(oapiGetSimStep(), 100.0);
}

TEST(Thrust, ConstantThrustBurnFollowsTheRocketEquation) {
    World w(DeepSpace(0.1));
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0}));
    VESSEL* p = w.Interface(h);
    double m0 = p->GetMass();
    ASSERT_DOUBLE_EQ(m0, 1500.0);
    VECTOR3 v0;
    p->GetGlobalVel(v0);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    w.RunUntil(120.0);  // 2000 N / 3000 m/s = 2/3 kg/s for 120 s: 80 kg
    double m1 = p->GetMass();
    EXPECT_NEAR(m1, 1420.0, 1e-6);
    VECTOR3 v1;
    p->GetGlobalVel(v1);
    double dv = Norm(v1 - v0);
    double expected = 3000.0 * std::log(m0 / m1);
    EXPECT_NEAR(dv / expected, 1.0, 1e-3);
    EXPECT_NEAR(w.NonGravDeltaV(h) / expected, 1.0, 1e-3);
    PROPELLANT_HANDLE tank = p->GetPropellantHandleByIndex(0);
    EXPECT_NEAR(p->GetPropellantFlowrate(tank), 2.0 / 3.0, 1e-12);
}

// --- sign conventions -------------------------------------------------------

namespace {

struct RotationCase {
    THGROUP_TYPE group;
    int axis;        // component of the angular velocity the group raises (+) or lowers (-)
    double sign;
};

double Component(const VECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

VECTOR3 Col(const MATRIX3& R, int c) {
    return c == 0 ? VECTOR3{R.m11, R.m21, R.m31} : c == 1 ? VECTOR3{R.m12, R.m22, R.m32} : VECTOR3{R.m13, R.m23, R.m33};
}

}  // namespace

// The Probe's groups put torque pairs of 20 N at 1 m, so each rotation group
// gives 40 N m about one axis; with I = 1500 kg x 1.5 m^2 (x, y) or 1.0 m^2 (z)
// the angular acceleration is 40/2250 or 40/1500 rad/s^2.
TEST(Signs, RotationGroupsTurnTheVesselAsTheLeftHandedConventionSays) {
    const RotationCase cases[] = {
        {THGROUP_ATT_PITCHUP, 0, +1},  {THGROUP_ATT_PITCHDOWN, 0, -1}, {THGROUP_ATT_YAWLEFT, 1, +1},
        {THGROUP_ATT_YAWRIGHT, 1, -1}, {THGROUP_ATT_BANKRIGHT, 2, +1}, {THGROUP_ATT_BANKLEFT, 2, -1},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.group);
        World w(DeepSpace(0.01));
        OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0}));
        VESSEL* p = w.Interface(h);
        p->SetThrusterGroupLevel(c.group, 1.0);
        w.RunUntil(1.0);
        VECTOR3 om;
        p->GetAngularVel(om);
        double I = c.axis == 2 ? 1500.0 * 1.0 : 1500.0 * 1.5;
        EXPECT_NEAR(Component(om, c.axis), c.sign * 40.0 / I, 1e-3 * 40.0 / I);
        EXPECT_NEAR(Component(om, (c.axis + 1) % 3), 0.0, 1e-9);
        EXPECT_NEAR(Component(om, (c.axis + 2) % 3), 0.0, 1e-9);
        VECTOR3 tq;
        p->GetTorqueVector(tq);
        EXPECT_NEAR(Component(tq, c.axis), c.sign * 40.0, 1e-9);
    }
}

// dv/dt = v x w for the axes: +w.x moves +z toward +y, +w.y moves +z toward
// -x, +w.z moves +x toward -y.
TEST(Signs, PositiveBodyRatesMoveTheAxesAsVCrossOmega) {
    struct Case {
        VECTOR3 w;
        int axisMoved;   // column of R that moves
        VECTOR3 toward;  // where it goes (global; R starts as identity)
    } cases[] = {{{0.1, 0, 0}, 2, {0, 1, 0}}, {{0, 0.1, 0}, 2, {-1, 0, 0}}, {{0, 0, 0.1}, 0, {0, -1, 0}}};
    for (const Case& c : cases) {
        World w(DeepSpace(0.01));
        VesselSpawn s = ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0});
        s.vrot = c.w;
        OBJHANDLE h = w.CreateVessel(s);
        w.RunUntil(1.0);  // 0.1 rad
        MATRIX3 R;
        w.Interface(h)->GetRotationMatrix(R);
        VECTOR3 a = Col(R, c.axisMoved);
        EXPECT_NEAR(a.x * c.toward.x + a.y * c.toward.y + a.z * c.toward.z, std::sin(0.1), 1e-6);
    }
}

TEST(Signs, TranslationGroupsAccelerateAlongTheirAxes) {
    struct Case {
        THGROUP_TYPE group;
        VECTOR3 dir;
    } cases[] = {{THGROUP_ATT_RIGHT, {1, 0, 0}}, {THGROUP_ATT_LEFT, {-1, 0, 0}},   {THGROUP_ATT_UP, {0, 1, 0}},
                 {THGROUP_ATT_DOWN, {0, -1, 0}}, {THGROUP_ATT_FORWARD, {0, 0, 1}}, {THGROUP_ATT_BACK, {0, 0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        World w(DeepSpace(0.1));
        VesselSpawn s = ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0});
        s.arot = {0.3, -0.2, 0.5};  // any attitude: the push is along the vessel's own axis
        OBJHANDLE h = w.CreateVessel(s);
        VESSEL* p = w.Interface(h);
        p->SetThrusterGroupLevel(c.group, 1.0);
        w.RunUntil(10.0);
        VECTOR3 vg, vl;
        p->GetGlobalVel(vg);
        MATRIX3 R;
        p->GetRotationMatrix(R);
        vl = {R.m11 * vg.x + R.m21 * vg.y + R.m31 * vg.z, R.m12 * vg.x + R.m22 * vg.y + R.m32 * vg.z,
              R.m13 * vg.x + R.m23 * vg.y + R.m33 * vg.z};
        double dv = 20.0 * 10.0 / 1500.0;  // mass loss is 0.07 kg, far below the tolerance
        EXPECT_NEAR(vl.x, c.dir.x * dv, 1e-4);
        EXPECT_NEAR(vl.y, c.dir.y * dv, 1e-4);
        EXPECT_NEAR(vl.z, c.dir.z * dv, 1e-4);
        VECTOR3 om;
        p->GetAngularVel(om);
        EXPECT_NEAR(Norm(om), 0.0, 1e-12);
    }
}

namespace {
THRUSTER_HANDLE g_engine;
}

// A 1000 N engine 2 m behind the centre of mass, gimballed 5 degrees toward
// +y: F = 1000 (0, sin 5, cos 5) at r = (0, 0, -2) gives F x r =
// (-2 Fy, 0, 0), so w.x falls and the nose turns toward -y.
TEST(Signs, GimballedEngineTorqueIsForceCrossArm) {
    World w(DeepSpace(0.01));
    Register(w);
    OBJHANDLE h = SpawnFarOut(w, "G", [](VESSEL* v) {
        v->SetEmptyMass(1000);
        v->SetPMI({2, 2, 1});
        PROPELLANT_HANDLE t = v->CreatePropellantResource(1000);
        g_engine = v->CreateThruster({0, 0, -2}, {0, 0, 1}, 1000, t, 3000);
    });
    VESSEL* v = w.Interface(h);
    const double a = 5 * M_PI / 180;
    v->SetThrusterDir(g_engine, {0, std::sin(a), std::cos(a)});
    v->SetThrusterLevel(g_engine, 1.0);
    w.Frame();
    VECTOR3 tq;
    v->GetTorqueVector(tq);
    EXPECT_NEAR(tq.x, -2 * 1000 * std::sin(a), 1e-9);
    EXPECT_NEAR(tq.y, 0, 1e-9);
    EXPECT_NEAR(tq.z, 0, 1e-9);
    w.RunUntil(2.0);
    VECTOR3 om;
    v->GetAngularVel(om);
    EXPECT_LT(om.x, 0);
    MATRIX3 R;
    v->GetRotationMatrix(R);
    EXPECT_LT(R.m23, 0);  // the nose (third column) has moved toward -y
    SetScript({});
}

// --- thruster levels --------------------------------------------------------

TEST(Levels, SingleStepLevelReplacesTheLastingLevelForOneStep) {
    World w(DeepSpace(0.1));
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0}));
    VESSEL* p = w.Interface(h);
    THRUSTER_HANDLE m = p->GetGroupThruster(THGROUP_MAIN, 0);
    p->SetThrusterLevel(m, 0.25);
    EXPECT_DOUBLE_EQ(p->GetThrusterLevel(m), 0.25);
    p->SetThrusterLevel_SingleStep(m, 0.75);
    EXPECT_DOUBLE_EQ(p->GetThrusterLevel(m), 0.75);  // pending single step is in force
    EXPECT_DOUBLE_EQ(p->GetThrusterGroupLevel(THGROUP_MAIN), 0.75);
    w.Frame();
    EXPECT_DOUBLE_EQ(w.AppliedThrusterLevel(h, m), 0.75);
    EXPECT_DOUBLE_EQ(p->GetThrusterLevel(m), 0.75);  // the level applied in the last step
    w.Frame();
    EXPECT_DOUBLE_EQ(w.AppliedThrusterLevel(h, m), 0.25);  // back to the lasting level
    EXPECT_DOUBLE_EQ(p->GetThrusterLevel(m), 0.25);
    // The last setting before the step wins.
    p->SetThrusterLevel_SingleStep(m, 1.0);
    p->SetThrusterLevel(m, 0.5);
    EXPECT_DOUBLE_EQ(p->GetThrusterLevel(m), 0.5);
    w.Frame();
    EXPECT_DOUBLE_EQ(w.AppliedThrusterLevel(h, m), 0.5);
    p->SetThrusterLevel(m, 0.1);
    p->SetThrusterLevel_SingleStep(m, 0.9);
    w.Frame();
    EXPECT_DOUBLE_EQ(w.AppliedThrusterLevel(h, m), 0.9);
    // Levels are limited to 0..1.
    p->SetThrusterLevel(m, 7.0);
    EXPECT_DOUBLE_EQ(p->GetThrusterLevel(m), 1.0);
    // A NaN is refused: the level stays what it was.
    p->SetThrusterLevel(m, std::nan(""));
    EXPECT_DOUBLE_EQ(p->GetThrusterLevel(m), 1.0);
}

namespace {
constexpr int kManyThrusters = 70;  // more than one word of 64 of them
THRUSTER_HANDLE g_many[kManyThrusters];

// A 1000 kg vessel (a gram of it propellant) in deep space with
// kManyThrusters thrusters of 100 N each at its centre, pushing along +z (a
// negligible propellant flow).
OBJHANDLE SpawnManyThrusters(World& w) {
    Register(w);
    return SpawnFarOut(w, "M", [](VESSEL* v) {
        v->SetEmptyMass(1000 - 1e-3);
        PROPELLANT_HANDLE t = v->CreatePropellantResource(1e-3);
        for (THRUSTER_HANDLE& th : g_many) th = v->CreateThruster({0, 0, 0}, {0, 0, 1}, 100, t, 1e15);
    });
}
}  // namespace

// Every thruster acts at the level in force and stops when switched off, a
// single-step level for one frame only, whatever its index; the others stay
// at rest and report nothing applied.
TEST(Levels, ThrustersOfAManyThrusterVesselStartAndStopAtTheirFrames) {
    World w(DeepSpace(0.1));
    OBJHANDLE h = SpawnManyThrusters(w);
    VESSEL* v = w.Interface(h);
    struct Case {
        const char* what;
        std::function<void()> set;
        double dv;                      // velocity gained in the frame [m/s]: F dt / m
        std::vector<std::pair<int, double>> applied;  // index, level applied in the frame
    } cases[] = {
        {"lasting level of one beyond the first 64", [&] { v->SetThrusterLevel(g_many[66], 1.0); }, 0.01,
         {{66, 1.0}, {65, 0.0}, {3, 0.0}}},
        {"that one off, a single step on another",
         [&] {
             v->SetThrusterLevel(g_many[66], 0.0);
             v->SetThrusterLevel_SingleStep(g_many[3], 0.5);
         },
         0.005, {{66, 0.0}, {3, 0.5}}},
        {"nothing set: the single step is over", [] {}, 0.0, {{66, 0.0}, {3, 0.0}}},
        {"two at once, in both words",
         [&] {
             v->SetThrusterLevel(g_many[0], 1.0);
             v->SetThrusterLevel(g_many[kManyThrusters - 1], 0.25);
         },
         0.0125, {{0, 1.0}, {kManyThrusters - 1, 0.25}, {66, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VECTOR3 v0, v1;
        v->GetGlobalVel(v0);
        c.set();
        w.Frame();
        v->GetGlobalVel(v1);
        EXPECT_NEAR(v1.z - v0.z, c.dv, 1e-12);
        for (auto [i, level] : c.applied) EXPECT_DOUBLE_EQ(w.AppliedThrusterLevel(h, g_many[i]), level) << i;
    }
    EXPECT_DOUBLE_EQ(v->GetThrusterLevel(g_many[3]), 0.0);
}

// What the step keeps of a vessel's mass properties follows every change made
// between frames: a 10 N thruster 1 m out along x turns the vessel about y at
// F r / (m pmi), so each change shows in the spin gained in the next frame
// (m counts the tank's gram).
TEST(Levels, ChangesOfMassMomentsAndCentreReachTheNextStep) {
    World w(DeepSpace(0.1));
    Register(w);
    OBJHANDLE h = SpawnFarOut(w, "T", [](VESSEL* v) {
        v->SetEmptyMass(1000);
        v->SetPMI({2, 2, 2});
        PROPELLANT_HANDLE t = v->CreatePropellantResource(1e-3);
        g_engine = v->CreateThruster({1, 0, 0}, {0, 0, 1}, 10, t, 1e15);
    });
    VESSEL* v = w.Interface(h);
    v->SetThrusterLevel(g_engine, 1.0);
    struct Case {
        const char* what;
        std::function<void()> change;
        double dw;  // F r dt / (m pmi) [rad/s]
    } cases[] = {
        {"as built", [] {}, 10 * 1 * 0.1 / (1000.001 * 2)},
        {"moments doubled", [&] { v->SetPMI({4, 4, 4}); }, 10 * 1 * 0.1 / (1000.001 * 4)},
        {"mass doubled", [&] { v->SetEmptyMass(2000); }, 10 * 1 * 0.1 / (2000.001 * 4)},
        {"centre moved halfway to the thruster", [&] { v->ShiftCentreOfMass({0.5, 0, 0}); },
         10 * 0.5 * 0.1 / (2000.001 * 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        VECTOR3 w0, w1;
        v->GetAngularVel(w0);
        w.Frame();
        v->GetAngularVel(w1);
        EXPECT_NEAR(w1.y - w0.y, c.dw, 1e-9 * c.dw);
    }
}

TEST(Levels, GroupLevelIsTheMeanOfItsThrustersAndAnEmptyTankGivesNoThrust) {
    World w(DeepSpace(0.1));
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0}));
    VESSEL* p = w.Interface(h);
    THGROUP_HANDLE g = p->GetThrusterGroupHandle(THGROUP_ATT_PITCHUP);
    ASSERT_EQ(p->GetGroupThrusterCount(g), 2u);
    p->SetThrusterLevel(p->GetGroupThruster(g, 0), 1.0);
    p->SetThrusterLevel_SingleStep(p->GetGroupThruster(g, 1), 0.5);
    EXPECT_DOUBLE_EQ(p->GetThrusterGroupLevel(g), 0.75);

    PROPELLANT_HANDLE tank = p->GetPropellantHandleByIndex(0);
    p->SetPropellantMass(tank, 0.0);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    p->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 0.0);
    w.RunFrames(10);
    VECTOR3 v;
    p->GetGlobalVel(v);
    EXPECT_LT(Norm(v), 1e-20);  // only the speck of dust pulls
    EXPECT_EQ(w.AppliedThrusterLevel(h, p->GetGroupThruster(THGROUP_MAIN, 0)), 0.0);
    EXPECT_EQ(p->GetPropellantFlowrate(tank), 0.0);
    EXPECT_DOUBLE_EQ(p->GetThrusterGroupLevel(THGROUP_MAIN), 1.0);  // the command stands
}

// A tank holding less than one step's flow gives a proportional part of the
// thrust and ends empty, never negative.
TEST(Levels, TankRunningDryMidStepGivesThePartialImpulse) {
    World w(DeepSpace(1.0));
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0}));
    VESSEL* p = w.Interface(h);
    PROPELLANT_HANDLE tank = p->GetPropellantHandleByIndex(0);
    p->SetPropellantMass(tank, 1.0 / 3.0);  // half of the 2/3 kg a full second needs
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    w.Frame();
    EXPECT_EQ(p->GetPropellantMass(tank), 0.0);
    EXPECT_NEAR(w.AppliedThrusterLevel(h, p->GetGroupThruster(THGROUP_MAIN, 0)), 0.5, 1e-12);
    VECTOR3 v;
    p->GetGlobalVel(v);
    EXPECT_NEAR(Norm(v), 3000.0 * std::log((1000 + 1.0 / 3.0) / 1000.0), 1e-6);
}

// --- atmosphere, ground, centre of gravity -----------------------------------

TEST(Atmosphere, PressureDensityAndDynamicPressureFollowTheExponentialModel) {
    World w(EarthOnly());
    struct Case {
        double alt, speed;
    } cases[] = {{1000, 100}, {7000, 200}, {50000, 1000}, {199000, 7000}, {201000, 7000}, {400000, 7700}};
    int i = 0;
    for (const Case& c : cases) {
        OBJHANDLE h = w.CreateVessel(
            ProbeAt("A" + std::to_string(i++), "Earth", {kEarthR + c.alt, 0, 0}, {0, 0, c.speed}));
        VESSEL* p = w.Interface(h);
        double pe = c.alt < 200000 ? 101325.0 * std::exp(-c.alt / 7000.0) : 0.0;
        double rho = 1.225 * pe / 101325.0;
        EXPECT_NEAR(p->GetAltitude(), c.alt, 1e-6);
        EXPECT_NEAR(p->GetAtmPressure(), pe, 1e-9 * 101325.0);
        EXPECT_NEAR(p->GetAtmDensity(), rho, 1e-12);
        EXPECT_NEAR(p->GetDynPressure(), 0.5 * rho * c.speed * c.speed, 1e-6 * (1 + 0.5 * rho * c.speed * c.speed));
    }
}

TEST(Ground, LandedVesselRestsAndFeelsOneGUntilThrustLiftsIt) {
    World w(EarthOnly());
    Register(w);
    Script sc;
    sc.setup = [](VESSEL* v) {
        v->SetEmptyMass(1000);
        v->SetTouchdownPoints({0, -2, 1}, {-1, -2, -1}, {1, -2, -1});
        PROPELLANT_HANDLE t = v->CreatePropellantResource(100);
        THRUSTER_HANDLE th = v->CreateThruster({0, 0, 0}, {0, 1, 0}, 30000, t, 3000);
        v->CreateThrusterGroup(&th, 1, THGROUP_HOVER);
    };
    SetScript(sc);
    VesselSpawn s;
    s.name = "L";
    s.className = "Scripted";
    s.rpos = {0, 1, 0};  // on the north pole, y up
    s.arot = {0, 0, 0};
    s.landed = true;
    OBJHANDLE h = w.CreateVessel(s);
    VESSEL* v = w.Interface(h);
    EXPECT_TRUE(v->GroundContact());
    EXPECT_NEAR(v->GetAltitude(), 2.0, 1e-6);  // touchdown points 2 m below the centre of mass
    w.RunFrames(50);
    EXPECT_TRUE(v->GroundContact());
    EXPECT_NEAR(v->GetAltitude(), 2.0, 1e-6);
    VECTOR3 F, G;
    v->GetForceVector(F);
    v->GetWeightVector(G);
    double g = kEarthGM / ((kEarthR + 2) * (kEarthR + 2));
    EXPECT_NEAR(G.y, -1100 * g, 1e-6);
    EXPECT_NEAR(Norm(F), 0.0, 1e-9);  // the ground carries the weight: F - W = -W, one g up
    // 30 kN against 10.8 kN of weight: it lifts off and climbs.
    v->SetThrusterGroupLevel(THGROUP_HOVER, 1.0);
    w.RunFrames(20);
    EXPECT_FALSE(v->GroundContact());
    EXPECT_GT(v->GetAltitude(), 2.5);
    // Without thrust it falls back and is stopped on the surface.
    v->SetThrusterGroupLevel(THGROUP_HOVER, 0.0);
    w.RunUntil(w.SimTime() + 20);
    EXPECT_TRUE(v->GroundContact());
    EXPECT_NEAR(v->GetAltitude(), 2.0, 0.05);
    VECTOR3 vel;
    v->GetGlobalVel(vel);
    EXPECT_EQ(Norm(vel), 0.0);
    SetScript({});
}

// The ground test spares the per-point check while the stack is farther up
// than its contact points reach; that reach must follow points set anew, a
// shifted centre of mass and a member docked below. The probe flies with its
// z axis up over the Earth's +z pole; its points lie 1 m below and above its
// centre of mass, 1.73 m from it.
TEST(Ground, StopsAStackWhoseContactPointsReachFartherThanBefore) {
    struct Case {
        const char* what;
        double alt0, vz;  // the probe's altitude [m] and vertical speed [m/s]
        std::function<void(World&, OBJHANDLE)> change;
        int frames;       // after the change, by which it is stopped
        double alt;       // the probe's altitude when stopped: its lowest point on the ground
    } cases[] = {
        {"points set 500 m below", 300, 0,
         [](World& w, OBJHANDLE h) {
             w.Interface(h)->SetTouchdownPoints({0, -1, -500}, {-1, 1, -500}, {1, 1, -500});
         },
         1, 500},
        // Moved 400 m up, the centre of mass leaves the lowest point 289 m up:
        // at about 100 m/s it reaches the ground in 3 s, the centre of mass
        // (690 m up) would only in 7 s.
        {"centre of mass shifted 400 m up", 300, -100,
         [](World& w, OBJHANDLE h) { w.Interface(h)->ShiftCentreOfMass({0, 0, 400}); }, 40, 401},
        // The second probe docks with its front to the first's back, 4 m below.
        {"a probe docked below", 3, 0,
         [](World& w, OBJHANDLE h) {
             OBJHANDLE b = w.CreateVessel(ProbeAt("B", "Earth", {0, 1000, kEarthR + 1000}, {0, 0, 0}));
             w.Dock(h, 1, b, 0);
         },
         1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(EarthOnly());
        OBJHANDLE h = w.CreateVessel(ProbeAt("A", "Earth", {0, 0, kEarthR + c.alt0}, {0, 0, c.vz}));
        VESSEL* a = w.Interface(h);
        w.Frame();  // flown far from the ground first
        ASSERT_FALSE(a->GroundContact());
        c.change(w, h);
        w.RunFrames(c.frames);
        EXPECT_TRUE(a->GroundContact());
        EXPECT_NEAR(a->GetAltitude(), c.alt, 1e-3);
    }
}

TEST(CentreOfGravity, ShiftFollowsTheWantedElevationAndKeepsTheStructureInPlace) {
    World w(DeepSpace(0.1));
    OBJHANDLE h = w.CreateVessel(ProbeAt("P", "Dust", {1e12, 0, 0}, {0, 0, 0}));
    VESSEL* p = w.Interface(h);
    EXPECT_EQ(p->GetCOG_elev(), 0.0);
    DOCKHANDLE front = p->GetDockHandle(0);
    VECTOR3 dpos, ddir, drot, g0, g1;
    p->GetDockParams(front, dpos, ddir, drot);
    p->Local2Global(dpos, g0);
    // A module moving its centre of mass to a wanted elevation each frame.
    double wanted = 0.7;
    p->ShiftCentreOfMass({0, 0, wanted - p->GetCOG_elev()});
    EXPECT_DOUBLE_EQ(p->GetCOG_elev(), 0.7);
    p->GetDockParams(front, dpos, ddir, drot);
    EXPECT_DOUBLE_EQ(dpos.z, 2.0 - 0.7);  // positions are relative to the new centre of mass
    p->Local2Global(dpos, g1);
    EXPECT_NEAR(Norm(g1 - g0), 0.0, 1e-6);  // the dock itself has not moved
    EXPECT_DOUBLE_EQ(wanted - p->GetCOG_elev(), 0.0);  // nothing changed: zero shift next frame
}

namespace {
double g_lastAoa;
void FlatPlate(VESSEL*, double aoa, double, double, void*, double* cl, double* cm, double* cd) {
    g_lastAoa = aoa;
    *cl = 2.0 * std::sin(aoa) * std::cos(aoa) + 1.0;  // 1 at zero angle of attack
    *cm = 0;
    *cd = 0.5;
}
}  // namespace

// At 10 km, 200 m/s along the vessel's +z: q = 0.5 rho v^2, lift q S cl along
// +y, drag q S cd against the motion.
TEST(Airfoil, LiftAndDragComeFromTheCoefficientFunction) {
    World w(EarthOnly(0.01));
    Register(w);
    Script sc;
    sc.setup = [](VESSEL* v) {
        v->SetEmptyMass(1000);
        v->CreateAirfoil3(LIFT_VERTICAL, {0, 0, 0}, &FlatPlate, nullptr, 1.0, 2.0, 5.0);
    };
    SetScript(sc);
    VesselSpawn s;
    s.name = "W";
    s.className = "Scripted";
    s.rpos = {kEarthR + 10000, 0, 0};
    s.rvel = {0, 0, 200};
    OBJHANDLE h = w.CreateVessel(s);  // attitude identity: +z along the motion, +y along global y
    VESSEL* v = w.Interface(h);
    w.Frame();
    EXPECT_NEAR(g_lastAoa, 0.0, 1e-3);  // the lift bends the path a little within the step
    VECTOR3 F, G;
    v->GetForceVector(F);
    v->GetWeightVector(G);
    double rho = 1.225 * std::exp(-10000.0 / 7000.0);
    double q = 0.5 * rho * 200 * 200;
    EXPECT_NEAR((F - G).y, q * 2.0 * 1.0, 1e-3 * q);
    EXPECT_NEAR((F - G).z, -q * 2.0 * 0.5, 1e-3 * q);
    // Nose up by 10 degrees against the same motion: aoa +10 degrees.
    v->SetGlobalOrientation({10 * M_PI / 180, 0, 0});
    MATRIX3 R;
    v->GetRotationMatrix(R);
    ASSERT_GT(R.m23, 0);  // the nose points up (+y) as well as forward
    w.Frame();
    EXPECT_NEAR(g_lastAoa, 10 * M_PI / 180, 2e-3);
    SetScript({});
}

namespace {
int g_badCalls;
void BadCoefficients(VESSEL*, double, double, double, void*, double* cl, double* cm, double* cd) {
    ++g_badCalls;
    *cl = std::nan("");
    *cm = 0;
    *cd = 0;
}
}  // namespace

// A coefficient function giving NaN must not poison the vessel's state.
TEST(Airfoil, NonFiniteCoefficientsSwitchTheAirfoilOff) {
    World w(EarthOnly(0.1));
    Register(w);
    Script sc;
    sc.setup = [](VESSEL* v) { v->CreateAirfoil3(LIFT_HORIZONTAL, {0, 0, 0}, &BadCoefficients, nullptr, 1, 1, 1); };
    SetScript(sc);
    VesselSpawn s;
    s.name = "N";
    s.className = "Scripted";
    s.rpos = {kEarthR + 20000, 0, 0};
    s.rvel = {0, 0, 300};
    g_badCalls = 0;
    OBJHANDLE h = w.CreateVessel(s);
    w.RunFrames(20);
    EXPECT_EQ(g_badCalls, 1);
    EXPECT_TRUE(w.LogContains("Airfoil of N gave a non-finite coefficient"));
    VECTOR3 p;
    w.Interface(h)->GetGlobalPos(p);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    SetScript({});
}
