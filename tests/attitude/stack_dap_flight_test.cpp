// The autopilot's stack mode flown in the host beside the plain autopilot:
// the default mission's stack (the Pelmarin and two full Brantovelmisar)
// turning from the default start to the Sun, and a lone Pelmarin from 90 deg.
// Pointing is the angle between the vessel's +z (the host's rotation matrix)
// and the direction to body 0 (the host's positions); propellant is the RCS
// tank's mass. The floors are worked out here from the host's masses,
// inertias and thruster set-up. Figures are printed for the record.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "flight_support.h"

namespace {

using att::kDeg;

constexpr double kSteadyRate = 0.2;                   // [deg/s] default slew rate
constexpr double kRcsExhaust = 9.81 * 320.0;          // [m/s]

struct Flight {
    double initial = 0;    // [deg] nose from the Sun at switch-on
    double settle05 = 0;   // [s] after switch-on, last time beyond 0.5 deg
    double settle01 = 0;   // beyond 0.1 deg
    double settle005 = 0;  // beyond the 0.05 deg deadband
    double worstAfter = 0; // [deg] largest error after the last second half of the flight
    double rcsKg = 0;      // RCS propellant over the flight
};

void Report(const char* name, const Flight& f) {
    std::printf("%s: from %.2f deg, within 0.5 deg from %.0f s, 0.1 deg from %.0f s, 0.05 deg from %.0f s; "
                "worst in the second half %.4f deg; RCS %.2f kg\n",
                name, f.initial, f.settle05, f.settle01, f.settle005, f.worstAfter, f.rcsKg);
}

// Flies Sun tracking from switch-on for `seconds`, at the mission's time
// acceleration of 10.
Flight FlySun(host::World& world, Pelmarin* p, bool stackMode, double seconds) {
    world.SetTimeAcceleration(10.0);
    const double on = world.SimTime();
    if (stackMode) {
        EXPECT_EQ(world.SendGeneric(p->GetHandle(), 11604, 0, const_cast<char*>("DAP STACK ON")), 1);
    }
    attitude::SetSunTracking(p->autopilot, true);
    Flight f;
    f.initial = att::AngleDeg(att::NoseGlobal(p), att::SunDirection(p));
    const double rcs0 = p->GetPropellantMass(p->body.secondTank);
    while (world.SimTime() < on + seconds - 1e-9) {
        world.Frame();
        const double t = world.SimTime() - on;
        const double e = att::AngleDeg(att::NoseGlobal(p), att::SunDirection(p));
        if (e > 0.5) f.settle05 = t;
        if (e > 0.1) f.settle01 = t;
        if (e > 0.05) f.settle005 = t;
        if (t > seconds / 2) f.worstAfter = std::fmax(f.worstAfter, e);
    }
    f.rcsKg = rcs0 - p->GetPropellantMass(p->body.secondTank);
    return f;
}

// Moment of inertia of the vessels joined to h about the axis `axis` (global)
// through their common centre of mass [kg m^2]: each one's principal moments
// along the axis seen in its own frame, plus m d^2 of its offset.
double InertiaAboutAxis(host::World& world, OBJHANDLE h, const VECTOR3& axis) {
    double M = 0;
    VECTOR3 c{0, 0, 0};
    for (OBJHANDLE o : world.Superstructure(h)) {
        VESSEL* v = world.Interface(o);
        VECTOR3 g;
        v->GetGlobalPos(g);
        M += v->GetMass();
        c += g * v->GetMass();
    }
    c = c / M;
    double I = 0;
    for (OBJHANDLE o : world.Superstructure(h)) {
        VESSEL* v = world.Interface(o);
        MATRIX3 R;
        v->GetRotationMatrix(R);
        VECTOR3 pmi, g;
        v->GetPMI(pmi);
        v->GetGlobalPos(g);
        const VECTOR3 a{R.m11 * axis.x + R.m21 * axis.y + R.m31 * axis.z, R.m12 * axis.x + R.m22 * axis.y + R.m32 * axis.z,
                        R.m13 * axis.x + R.m23 * axis.y + R.m33 * axis.z};
        const VECTOR3 d = g - c;
        const double along = att::Dot(d, axis);
        I += v->GetMass() * (pmi.x * a.x * a.x + pmi.y * a.y * a.y + pmi.z * a.z * a.z + att::Dot(d, d) - along * along);
    }
    return I;
}

// Torque of the core's thruster group at full level about the vessel origin,
// F x r in the host's left-handed form [N m], and its propellant flow [kg/s].
VECTOR3 GroupTorque(host::World& world, OBJHANDLE h, int type, double* flow = nullptr) {
    const host::VesselSetup s = world.Setup(h);
    VECTOR3 tau{0, 0, 0};
    if (flow) *flow = 0;
    for (const auto& g : s.groups) {
        if (g.type != type) continue;
        for (int i : g.thrusters) {
            const auto& t = s.thrusters[i];
            const VECTOR3 F = t.dir * t.maxThrust0;
            tau += VECTOR3{F.y * t.pos.z - F.z * t.pos.y, F.z * t.pos.x - F.x * t.pos.z, F.x * t.pos.y - F.y * t.pos.x};
            if (flow) *flow += t.maxThrust0 / t.isp0;
        }
    }
    return tau;
}

VECTOR3 Column(const VESSEL* v, int c) {
    MATRIX3 R;
    v->GetRotationMatrix(R);
    return c == 0 ? VECTOR3{R.m11, R.m21, R.m31} : c == 1 ? VECTOR3{R.m12, R.m22, R.m32} : VECTOR3{R.m13, R.m23, R.m33};
}

struct DefaultStack {
    host::World world{att::Config(0.1)};
    OBJHANDLE h = nullptr;
    Pelmarin* p = nullptr;
    DefaultStack() {
        world.LoadScenario(std::string(TEST_SOURCE_DIR) + "/scenarios/default.scn");
        h = world.VesselByName("Pelmarin-1");
        p = att::AsPelmarin(world, h);
        // As the default mission: out of launch and checkout mode, the
        // autopilot and Sun tracking switched on at 60 s.
        world.RunUntil(60.0);
        p->SwitchAutopilot();
    }
};

TEST(StackDap, DefaultStackTurnsToTheSunNearItsTorqueFloorOnAFifthOfThePropellant) {
    // The floor. From the default start the Sun lies in the stack's x-z plane
    // (the orbit and the Sun both lie in the ecliptic), so the shortest turn
    // of the nose is about the body y axis alone: yaw, the stack's weakest
    // axis (two 200 N thrusters against four in pitch). At rest to rest,
    // under the slew rate w and at the full yaw acceleration a, the fastest
    // turn through theta takes theta / w + w / a; its propellant is the
    // angular momentum I w put in and taken out, 2 I w / (lever ve).
    double floor = 0, leastKg = 0;
    {
        DefaultStack s;
        const VECTOR3 sunLocal{att::Dot(att::SunDirection(s.p), Column(s.p, 0)),
                               att::Dot(att::SunDirection(s.p), Column(s.p, 1)),
                               att::Dot(att::SunDirection(s.p), Column(s.p, 2))};
        EXPECT_LT(std::fabs(sunLocal.y), 1e-3) << "the Sun off the stack's x-z plane: not a pure yaw turn";
        double flow = 0;
        const double tau = GroupTorque(s.world, s.h, THGROUP_ATT_YAWLEFT, &flow).y;
        EXPECT_NEAR(tau, 2 * 200.0 * 4.5, 1e-6) << "a couple of two 200 N thrusters 9 m apart";
        const double I = InertiaAboutAxis(s.world, s.h, Column(s.p, 1));
        const double alpha = tau / I / kDeg;  // [deg/s^2]
        const double theta = att::AngleDeg(att::NoseGlobal(s.p), att::SunDirection(s.p));
        floor = theta / kSteadyRate + kSteadyRate / alpha;
        leastKg = 2 * I * kSteadyRate * kDeg / (tau / (flow * kRcsExhaust) * kRcsExhaust);
        std::printf("default stack: I_yy %.4g kg m^2, yaw %.5f deg/s^2, turn %.2f deg: floor %.0f s, %.1f kg\n", I,
                    alpha, theta, floor, leastKg);
        // What the mode read from the stack is the same physics.
        pelmarin::SetStackDap(*s.p, s.p->autopilot, s.p->stackState, s.p->rcs, true);
        EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[1], alpha, 1e-3 * alpha);
        const double pitchI = InertiaAboutAxis(s.world, s.h, Column(s.p, 0));
        EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[0], GroupTorque(s.world, s.h, THGROUP_ATT_PITCHUP).x / pitchI / kDeg,
                    1e-3 * alpha);
    }

    DefaultStack plain, stack;
    const Flight a = FlySun(plain.world, plain.p, false, 6000.0);
    const Flight b = FlySun(stack.world, stack.p, true, 6000.0);
    Report("default stack, plain autopilot", a);
    Report("default stack, stack mode", b);
    // The command's log line says what the mode read of the stack.
    EXPECT_TRUE(stack.world.LogContains("DAP STACK ON: autopilot stack mode on: pitch 0.00256"));

    // The plain autopilot hunts about the Sun for half an hour and more.
    EXPECT_GT(a.settle05, 1500.0);
    EXPECT_GT(a.settle01, 2000.0);
    EXPECT_GT(a.rcsKg, 150.0);
    // The stack mode: no faster than physics allows, within 1.3 times it,
    // and on little more propellant than the turn itself needs.
    EXPECT_GT(b.settle01, floor);
    EXPECT_LE(b.settle01, 1.3 * floor);
    EXPECT_LE(b.settle01, 900.0);
    // (The stack sheds the RCS propellant it burns: its inertia, and so the
    // least propellant, end 0.015 % below the start's.)
    EXPECT_GT(b.rcsKg, 0.999 * leastKg);
    EXPECT_LE(b.rcsKg, 60.0);
    EXPECT_LE(b.worstAfter, 0.1);
    EXPECT_LE(b.settle005, b.settle01 + 60.0) << "the deadband is reached soon after";
}

// Attitude whose +z lies at the Sun turned by angleDeg about the body x axis,
// for a vessel spawned at rpos, rvel.
VECTOR3 TurnedFromSun(const host::VesselSpawn& spawn, double angleDeg) {
    VECTOR3 sunPos, earthPos;
    oapiGetGlobalPos(oapiGetGbodyByIndex(0), &sunPos);
    oapiGetGlobalPos(oapiGetGbodyByName("Earth"), &earthPos);
    const VECTOR3 sun = att::Unit(sunPos - (earthPos + spawn.rpos));
    const VECTOR3 v = spawn.rvel;
    const VECTOR3 side{v.y * sun.z - v.z * sun.y, v.z * sun.x - v.x * sun.z, v.x * sun.y - v.y * sun.x};
    return att::EulerOf(att::Mul(att::FrameFromAxes(sun, side), att::AxisAngleMatrix({1, 0, 0}, angleDeg * kDeg)));
}

TEST(StackDap, LoneVesselIsNoSlowerThanThePlainAutopilot) {
    // From 90 deg the slew rate alone sets the floor, 90 / 0.2 = 450 s: the
    // lone vessel's pitch acceleration, 3600 N m / (96700 kg x 53.58 m^2) =
    // 0.040 deg/s^2, adds only 0.2 / 0.040 = 5 s.
    const double floor = 90.0 / kSteadyRate;
    Flight f[2];
    for (int mode = 0; mode < 2; ++mode) {
        host::World world(att::Config(0.1));
        host::VesselSpawn spawn = att::Orbiting();
        spawn.arot = TurnedFromSun(spawn, 90.0);
        Pelmarin* p = att::AsPelmarin(world, world.CreateVessel(spawn));
        f[mode] = FlySun(world, p, mode == 1, 2000.0);
        Report(mode == 0 ? "lone Pelmarin, plain autopilot" : "lone Pelmarin, stack mode", f[mode]);
        EXPECT_NEAR(f[mode].initial, 90.0, 0.05);
    }
    EXPECT_GT(f[1].settle005, floor);
    EXPECT_LE(f[1].settle005, 1.1 * floor);
    EXPECT_LE(f[1].settle005, f[0].settle005);
    EXPECT_LE(f[1].settle01, f[0].settle01);
    EXPECT_LE(f[1].worstAfter, 0.05);
}

TEST(StackDap, OrbitalFrameHoldOnTheDefaultStack) {
    // "TRACK RADIAL OUT" from the default start: the nose, along the
    // velocity, turns 86 deg to the radius vector, which itself turns with
    // the orbit; the hold then follows it on the orbital rate fed forward.
    // Against the target frame the turn is at most the slew rate: no faster
    // than 86 / 0.2 = 430 s. Judged by the angle between the nose and the
    // host's radius vector.
    struct Result {
        double initial = 0, settle = 0, worstHold = 0, rcsKg = 0;
    } r[2];
    for (int mode = 0; mode < 2; ++mode) {
        DefaultStack s;
        s.world.SetTimeAcceleration(10.0);
        if (mode == 1) {
            ASSERT_EQ(s.world.SendGeneric(s.h, 11604, 0, const_cast<char*>("DAP STACK ON")), 1);
        }
        ASSERT_EQ(s.world.SendGeneric(s.h, 11604, 0, const_cast<char*>("TRACK RADIAL OUT")), 1);
        const double on = s.world.SimTime();
        const double rcs0 = s.p->GetPropellantMass(s.p->body.secondTank);
        VESSELSTATUS st;
        s.p->GetStatus(st);
        r[mode].initial = att::AngleDeg(att::NoseGlobal(s.p), st.rpos);
        while (s.world.SimTime() < on + 6000.0 - 1e-9) {
            s.world.Frame();
            s.p->GetStatus(st);
            const double e = att::AngleDeg(att::NoseGlobal(s.p), st.rpos);
            if (e > 0.1) r[mode].settle = s.world.SimTime() - on;
            if (s.world.SimTime() - on > 3000.0) r[mode].worstHold = std::fmax(r[mode].worstHold, e);
        }
        r[mode].rcsKg = rcs0 - s.p->GetPropellantMass(s.p->body.secondTank);
        std::printf("radial-out hold, %s: from %.2f deg within 0.1 deg from %.0f s, worst in the second half %.4f deg, "
                    "RCS %.2f kg\n",
                    mode == 1 ? "stack mode" : "plain autopilot", r[mode].initial, r[mode].settle, r[mode].worstHold,
                    r[mode].rcsKg);
    }
    EXPECT_NEAR(r[1].initial, 86.0, 0.5);
    EXPECT_GT(r[1].settle, r[1].initial / kSteadyRate);
    EXPECT_LT(r[1].settle, 900.0);
    EXPECT_LT(r[1].settle, r[0].settle / 2);
    EXPECT_LE(r[1].worstHold, 0.1);
    EXPECT_LE(r[1].rcsKg, 60.0);
    EXPECT_LT(r[1].rcsKg, r[0].rcsKg / 2);
}

TEST(StackDap, AuthorityIsThatOfWhatFires) {
    // With the RCS strings enabled the autopilot fires them in place of the
    // core's groups: each rotation string gives the RCS level, 1000 N m,
    // about the stack's centre of mass, against 3600 N m (pitch) and 1800 N m
    // (yaw) of the core's own couples.
    DefaultStack s;
    pelmarin::SetStackDap(*s.p, s.p->autopilot, s.p->stackState, s.p->rcs, true);
    const double Ixx = InertiaAboutAxis(s.world, s.h, Column(s.p, 0));
    const double Iyy = InertiaAboutAxis(s.world, s.h, Column(s.p, 1));
    EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[0], 3600.0 / Ixx / kDeg, 1e-6);
    ASSERT_EQ(s.world.SendGeneric(s.h, 11604, 0, const_cast<char*>("AUTO RCS ENABLE")), 1);
    ASSERT_TRUE(s.p->autopilot.stackAuthority.valid);
    EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[0], 1000.0 / Ixx / kDeg, 1e-6);
    EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[1], 1000.0 / Iyy / kDeg, 1e-6);
    ASSERT_EQ(s.world.SendGeneric(s.h, 11604, 0, const_cast<char*>("AUTO RCS LEVEL 500")), 1);
    EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[0], 500.0 / Ixx / kDeg, 1e-6);
    ASSERT_EQ(s.world.SendGeneric(s.h, 11604, 0, const_cast<char*>("AUTO RCS INHIBIT")), 1);
    EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[1], 1800.0 / Iyy / kDeg, 1e-6);
}

TEST(StackDap, AuthorityIsReadAgainOnceABurnIsOver) {
    // A burn draws the tanks down: the stack the burn leaves is lighter and
    // turns more easily. The mode keeps what it read until the engines are
    // off, then reads it again: yaw's 1800 N m over the inertia after the burn
    // (worked out here from the host's masses and positions).
    DefaultStack s;
    s.world.SetTimeAcceleration(10.0);
    ASSERT_EQ(s.world.SendGeneric(s.h, 11604, 0, const_cast<char*>("DAP STACK ON")), 1);
    const double before = s.p->autopilot.stackAuthority.accel[1];
    ASSERT_EQ(s.world.SendGeneric(s.h, 11604, 0, const_cast<char*>("BURN FOR DV 300")), 1);
    double during = 0;
    bool burned = false;
    for (int i = 0; i < 3000 && !(burned && s.p->engines.engineState == OFF); ++i) {
        s.world.Frame();
        if (EnginesThrusting(s.p->engines.engineState)) {
            burned = true;
            during = s.p->autopilot.stackAuthority.accel[1];
        }
    }
    ASSERT_TRUE(burned);
    ASSERT_EQ(s.p->engines.engineState, OFF);
    s.world.Frame();
    EXPECT_EQ(during, before);
    const double after = 1800.0 / InertiaAboutAxis(s.world, s.h, Column(s.p, 1)) / kDeg;
    // About 11 t burnt, and drawn down from the tank nearest the core.
    EXPECT_GT(std::fabs(after - before), 20e-4 * before) << "the burn changed the stack measurably";
    EXPECT_NEAR(s.p->autopilot.stackAuthority.accel[1], after, 1e-4 * after);
}

TEST(StackDap, SaveLoadSaveKeepsTheMode) {
    // Commanded on, the mode is the last line of the vessel's block; loaded
    // back it flies again and saves the same block. Off, no line at all.
    auto ownLines = [](host::World& w, OBJHANDLE h) {
        std::vector<std::string> own;
        for (const std::string& l : w.SavedStateLines(h)) {
            if (l.find("DAP STACK") != std::string::npos) own.push_back(l);
        }
        return own;
    };
    host::World world(att::Config(0.1));
    OBJHANDLE h = world.CreateVessel(att::Orbiting());
    world.Frame();
    EXPECT_TRUE(ownLines(world, h).empty());
    ASSERT_EQ(world.SendGeneric(h, 11604, 0, const_cast<char*>("dap stack on")), 1);
    EXPECT_TRUE(att::AsPelmarin(world, h)->autopilot.dapStack);
    const std::vector<std::string> lines = world.SavedStateLines(h);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "  DAP STACK");
    const std::string saved = world.SaveScenarioText();

    host::World again(att::Config(0.1));
    again.LoadScenarioText(saved);
    OBJHANDLE h2 = again.VesselByName("Pelmarin-1");
    ASSERT_NE(h2, nullptr);
    Pelmarin* p2 = att::AsPelmarin(again, h2);
    EXPECT_TRUE(p2->autopilot.dapStack);
    EXPECT_EQ(again.SaveScenarioText(), saved);
    again.Frame();
    // The first rebuild read the lone vessel's authority: pitch 3600 N m and
    // yaw 1800 N m over its own inertia.
    VECTOR3 pmi;
    p2->GetPMI(pmi);
    EXPECT_TRUE(p2->autopilot.stackAuthority.valid);
    EXPECT_NEAR(p2->autopilot.stackAuthority.accel[0], 3600.0 / (p2->GetMass() * pmi.x) / kDeg, 1e-3);
    EXPECT_NEAR(p2->autopilot.stackAuthority.accel[1], 1800.0 / (p2->GetMass() * pmi.y) / kDeg, 1e-3);

    ASSERT_EQ(again.SendGeneric(h2, 11604, 0, const_cast<char*>("DAP STACK OFF")), 1);
    EXPECT_FALSE(p2->autopilot.dapStack);
    EXPECT_TRUE(ownLines(again, h2).empty());
}

}  // namespace
