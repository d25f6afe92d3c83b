// Firing RCS strings: when a rotation group gives way to the stack's string,
// entries whose vessel or thruster is gone, and flights of the two-tank stack
// turned and pushed by strings and by the core's own groups.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "math/vector_ops.h"
#include "rcs_fixture.h"
#include "stack/rcs_allocation.h"

namespace {

using rcsfix::kRcsFlow;

double Level(VESSEL* v, int index) { return v->GetThrusterLevel(v->GetThrusterHandleByIndex(index)); }

class RcsFiring : public ::testing::Test {
protected:
    host::World world{spine::TestConfig()};
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 1);
    Pelmarin* p = s.p;
    VESSEL* core = world.Interface(s.core);
    VESSEL* tank = world.Interface(s.tanks[0]);
};

// Core thruster indices: R1..R18 are 4..21; the pitch-up group is R1, R3, R6, R8.
constexpr int kPitchUp[4] = {4, 6, 9, 11};

TEST_F(RcsFiring, RotationGroupGivesWayToItsString) {
    pelmarin::SetRcsStringsEnabled(*p, p->stackState, p->rcs, p->autopilot, true);
    pelmarin::ParseRcsString(*p, p->stackState, p->rcs, p->autopilot, "P+:Tank-1:3:0.5:Pelmarin-1:9:0.25");
    pelmarin::FireRcsGroup(*p, p->stackState, p->rcs, THGROUP_ATT_PITCHUP, 0.8);
    EXPECT_DOUBLE_EQ(Level(tank, 3), 0.4);
    EXPECT_DOUBLE_EQ(Level(core, 9), 0.2);
    EXPECT_EQ(Level(core, 4), 0.0) << "the core's own group gets no level";
    EXPECT_EQ(Level(core, 6), 0.0);
}

TEST_F(RcsFiring, OwnGroupFiresOtherwise) {
    pelmarin::ParseRcsString(*p, p->stackState, p->rcs, p->autopilot, "P+:Tank-1:3:0.5");
    pelmarin::ParseRcsString(*p, p->stackState, p->rcs, p->autopilot, "UP:Tank-1:4:0.5");
    auto ownGroupFired = [&](int group, const int* members, int n, double level) {
        pelmarin::FireRcsGroup(*p, p->stackState, p->rcs, group, level);
        bool all = true;
        for (int i = 0; i < n; ++i) all = all && Level(core, members[i]) == level;
        world.Frame();
        return all && Level(tank, 3) == 0.0 && Level(tank, 4) == 0.0;
    };
    EXPECT_TRUE(ownGroupFired(THGROUP_ATT_PITCHUP, kPitchUp, 4, 0.3)) << "strings not enabled";
    pelmarin::SetRcsStringsEnabled(*p, p->stackState, p->rcs, p->autopilot, true);
    const int up[4] = {4, 8, 6, 10};  // R1, R5, R3, R7
    EXPECT_TRUE(ownGroupFired(THGROUP_ATT_UP, up, 4, 0.6)) << "translations never use strings";
    const int pitchDown[4] = {5, 7, 8, 10};  // R2, R4, R5, R7
    p->rcs.rcsStringTable.erase(11);
    EXPECT_TRUE(ownGroupFired(THGROUP_ATT_PITCHDOWN, pitchDown, 4, 0.7)) << "role without a string";
    world.Undock(s.core, 0);
    EXPECT_TRUE(ownGroupFired(THGROUP_ATT_PITCHUP, kPitchUp, 4, 0.9)) << "dock 0 free";
}

TEST_F(RcsFiring, AnEmptyStringFiresNothingAndGoneEntriesAreSkipped) {
    pelmarin::SetRcsStringsEnabled(*p, p->stackState, p->rcs, p->autopilot, true);
    pelmarin::ParseRcsString(*p, p->stackState, p->rcs, p->autopilot, "P+");
    pelmarin::FireRcsGroup(*p, p->stackState, p->rcs, THGROUP_ATT_PITCHUP, 1.0);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(Level(core, i), 0.0) << i;
    world.Frame();
    // Entries of a vessel that no longer exists, or beyond its thrusters.
    const std::vector<stack::RcsEntry> entries = {
        {"Nobody", 3, -1, 1.0}, {"Tank-1", 99, -1, 1.0}, {"Tank-1", 2, 24, 0.5}};
    pelmarin::FireRcsString(p->stackState, entries, 0.5);
    EXPECT_DOUBLE_EQ(Level(tank, 2), 0.25);
}

// A fleet of two stacks whose strings name their own tanks: each string goes
// on firing its own tank's thruster while vessels dock, are deleted and are
// made elsewhere; and when a tank's name comes to mean another vessel (the
// tank deleted, a new one made under its name and docked to others), the
// string fires that vessel, as a string always follows the names.
TEST(RcsFleet, StringsFireTheRightThrustersAfterDocksElsewhere) {
    host::World world(spine::TestConfig());
    rcsfix::RcsStack a = rcsfix::MakeStack(world, 1);  // Pelmarin-1, Tank-1
    OBJHANDLE core2 = world.CreateVessel(spine::Orbiting("Pelmarin-2", "Pelmarin", 900000.0));
    OBJHANDLE tank2 = world.CreateVessel(spine::Orbiting("Tank-2", "Brantovelmisar", 900000.0));
    world.Dock(core2, 0, tank2, 1);
    world.Frame();
    Pelmarin* p2 = spine::AsPelmarin(world, core2);
    for (Pelmarin* p : {a.p, p2}) pelmarin::SetRcsStringsEnabled(*p, p->stackState, p->rcs, p->autopilot, true);
    pelmarin::ParseRcsString(*a.p, a.p->stackState, a.p->rcs, a.p->autopilot, "P+:Tank-1:3:0.5");
    pelmarin::ParseRcsString(*p2, p2->stackState, p2->rcs, p2->autopilot, "P+:Tank-2:2:0.25");

    // Fires both strings at 0.8; the thruster levels of every tank by name.
    auto fire = [&] {
        for (Pelmarin* p : {a.p, p2}) pelmarin::FireRcsGroup(*p, p->stackState, p->rcs, THGROUP_ATT_PITCHUP, 0.8);
        std::vector<std::pair<std::string, std::vector<double>>> levels;
        for (OBJHANDLE h : world.Vessels()) {
            VESSEL* v = world.Interface(h);
            if (std::string(v->GetName()).rfind("Tank", 0) != 0) continue;
            levels.push_back({v->GetName(), {Level(v, 2), Level(v, 3)}});
        }
        world.Frame();
        return levels;
    };
    using Levels = std::vector<std::pair<std::string, std::vector<double>>>;
    EXPECT_EQ(fire(), (Levels{{"Tank-1", {0, 0.4}}, {"Tank-2", {0.2, 0}}}));

    // Two tanks made far off and docked to each other.
    OBJHANDLE t3 = world.CreateVessel(spine::Orbiting("Tank-3", "Brantovelmisar", 2000000.0));
    OBJHANDLE t4 = world.CreateVessel(spine::Orbiting("Tank-4", "Brantovelmisar", 2000000.0));
    world.Dock(t3, 0, t4, 1);
    EXPECT_EQ(fire(), (Levels{{"Tank-1", {0, 0.4}}, {"Tank-2", {0.2, 0}}, {"Tank-3", {0, 0}}, {"Tank-4", {0, 0}}}));

    // The name held by a string comes to mean another vessel: Tank-1 deleted
    // and a new Tank-1 made far off, docked to Tank-3.
    const std::vector<stack::RcsEntry> named = {{"Tank-1", 3, -1, 0.5}};
    pelmarin::FireRcsString(a.p->stackState, named, 0.8);
    EXPECT_DOUBLE_EQ(Level(world.Interface(a.tanks[0]), 3), 0.4);
    world.Frame();
    world.Delete(a.tanks[0]);
    world.Frame();
    OBJHANDLE t1 = world.CreateVessel(spine::Orbiting("Tank-1", "Brantovelmisar", 2000000.0));
    world.Dock(t3, 1, t1, 0);
    pelmarin::FireRcsString(a.p->stackState, named, 0.8);
    EXPECT_DOUBLE_EQ(Level(world.Interface(t1), 3), 0.4);
    world.Frame();
    world.Frame();  // a level reads as applied in the last step until the next
    // The other stack's string still fires its own tank alone.
    EXPECT_EQ(fire(), (Levels{{"Tank-2", {0.2, 0}}, {"Tank-3", {0, 0}}, {"Tank-4", {0, 0}}, {"Tank-1", {0, 0}}}));
}

// The stack's state as the host moves it: angular velocity in the core's axes,
// the non-gravitational velocity change of the stack's centre in the core's
// axes, and the core's RCS propellant.
struct Motion {
    VECTOR3 omega, dv;
    double rcsPropellant;
};
Motion Measure(host::World& world, OBJHANDLE core, const Pelmarin& p) {
    VESSEL* v = world.Interface(core);
    Motion m;
    v->GetAngularVel(m.omega);
    MATRIX3 r;
    v->GetRotationMatrix(r);
    m.dv = pmath::TransposeMul(r, world.NonGravDeltaVVector(core));
    m.rcsPropellant = v->GetPropellantMass(p.body.secondTank);
    return m;
}

constexpr double kFlight = 10.0;  // [s]
constexpr int kFrames = 100;      // of 0.1 s

// Pitch up for 10 s, by the core's own group at full level and by the two-tank
// stack's string at full level.
Motion FlyPitch(bool strings, double& stackMass) {
    host::World world(spine::TestConfig());
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 2);
    pelmarin::SetRcsStringsEnabled(*s.p, s.p->stackState, s.p->rcs, s.p->autopilot, strings);
    stackMass = pelmarin::StackMass(*s.p, s.p->stackState);
    const Motion start = Measure(world, s.core, *s.p);
    for (int i = 0; i < kFrames; ++i) {
        pelmarin::FireRcsGroup(*s.p, s.p->stackState, s.p->rcs, THGROUP_ATT_PITCHUP, 1.0);
        world.Frame();
    }
    Motion end = Measure(world, s.core, *s.p);
    end.rcsPropellant = start.rcsPropellant - end.rcsPropellant;
    end.omega = end.omega - start.omega;
    return end;
}

TEST(RcsFlight, PitchByStringTurnsTheStackOnLessPropellant) {
    double mass = 0.0;
    const Motion own = FlyPitch(false, mass);
    const Motion string = FlyPitch(true, mass);
    ASSERT_NEAR(mass, rcsfix::kPelmarinFull + 2 * rcsfix::kTankFull, 1.0);
    std::printf("pitch 10 s: own group  omega.x %.6g rad/s, sideways dv %.3g m/s, RCS propellant %.4g kg\n",
                own.omega.x, own.dv.y, own.rcsPropellant);
    std::printf("pitch 10 s: string     omega.x %.6g rad/s, sideways dv %.3g m/s, RCS propellant %.4g kg\n",
                string.omega.x, string.dv.y, string.rcsPropellant);

    // The own group is a couple of 4 x 900 N m: it turns the stack and does not
    // push it. The string gives 1000 N m about the stack's centre, so 1/3.6 of
    // the own group's turn (same stack, same inertia).
    EXPECT_GT(own.omega.x, 0.0) << "pitch up raises omega.x";
    EXPECT_NEAR(string.omega.x / own.omega.x, 1000.0 / 3600.0, 0.01 * 1000.0 / 3600.0);
    EXPECT_LT(std::fabs(own.dv.y), 1e-9);
    // The string fires the two aft down-thrusters, 200 N x 24.35 m each about the
    // centre 19.85 m ahead: 2 x 200 x 1000 / 9739.9 = 41.07 N downward.
    const double centre = rcsfix::kTankFull * (rcsfix::TankOffset(0) + rcsfix::TankOffset(1)) / mass;
    const double down = 1000.0 / (4.5 + centre);
    EXPECT_NEAR(string.dv.y, -down * kFlight / mass, 0.02 * down * kFlight / mass);
    EXPECT_LT(std::fabs(string.dv.x) + std::fabs(string.dv.z), 1e-6);
    // Propellant per unit of turn: 4 thrusters for 3600 N m against 1000 /
    // 4869.9 thrusters' flow for 1000 N m.
    EXPECT_NEAR(own.rcsPropellant, 4.0 * kRcsFlow * kFlight, 1e-3);
    EXPECT_NEAR(string.rcsPropellant, down / rcsfix::kRcsThrust * kRcsFlow * kFlight, 1e-3);
}

// Up at 100 N for 10 s. The core's own up group (R1, R3, R5, R7 at 1/8) pushes
// at the core, 19.85 m behind the stack's centre, so it also turns the stack
// (the host's torque F x r: 100 N x -19.85 m about x); the UP string solved at
// 100 N pushes as hard with no torque.
Motion FlyUp(bool string) {
    host::World world(spine::TestConfig());
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 2);
    pelmarin::RecomputeRcs(s.p->stackState, s.p->rcs, 100.0);
    const std::vector<stack::RcsEntry> up = s.p->rcs.rcsStringTable.at(stack::ROLE_UP);
    const Motion start = Measure(world, s.core, *s.p);
    for (int i = 0; i < kFrames; ++i) {
        if (string) {
            pelmarin::FireRcsString(s.p->stackState, up, 1.0);
        } else {
            pelmarin::FireRcsGroup(*s.p, s.p->stackState, s.p->rcs, THGROUP_ATT_UP, 100.0 / 800.0);
        }
        world.Frame();
    }
    Motion end = Measure(world, s.core, *s.p);
    end.omega = end.omega - start.omega;
    end.rcsPropellant = start.rcsPropellant - end.rcsPropellant;
    return end;
}

TEST(RcsFlight, UpStringPushesTheStackWithoutTurningIt) {
    const Motion own = FlyUp(false);
    const Motion string = FlyUp(true);
    std::printf("up 100 N 10 s: own group  omega %.3g %.3g %.3g rad/s, dv.y %.6g m/s, RCS propellant %.4g kg\n",
                own.omega.x, own.omega.y, own.omega.z, own.dv.y, own.rcsPropellant);
    std::printf("up 100 N 10 s: string     omega %.3g %.3g %.3g rad/s, dv.y %.6g m/s, RCS propellant %.4g kg\n",
                string.omega.x, string.omega.y, string.omega.z, string.dv.y, string.rcsPropellant);
    const double mass = rcsfix::kPelmarinFull + 2 * rcsfix::kTankFull;
    for (const Motion& m : {own, string}) EXPECT_NEAR(m.dv.y, 100.0 * kFlight / mass, 0.01 * 100.0 * kFlight / mass);
    EXPECT_LT(own.omega.x, 0.0);
    EXPECT_LT(pmath::Length(string.omega), 1e-4 * std::fabs(own.omega.x));
}

}  // namespace

namespace {

// The autopilot holding a pitch rate of 0.05 deg/s on the two-tank stack for
// 120 s, with the core's own groups and with strings.
Motion FlyPitchCommand(bool strings) {
    host::World world(spine::TestConfig(0.2));
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 2);
    pelmarin::SetRcsStringsEnabled(*s.p, s.p->stackState, s.p->rcs, s.p->autopilot, strings);
    s.p->autopilot.dapActive = true;
    s.p->autopilot.commandedRates = {0.05, 0.0, 0.0};
    const Motion start = Measure(world, s.core, *s.p);
    world.RunUntil(120.0);
    Motion end = Measure(world, s.core, *s.p);
    end.omega = end.omega - start.omega;
    end.rcsPropellant = start.rcsPropellant - end.rcsPropellant;
    return end;
}

TEST(RcsFlight, AutopilotPitchCommandWithAndWithoutStrings) {
    const Motion own = FlyPitchCommand(false);
    const Motion string = FlyPitchCommand(true);
    for (const Motion* m : {&own, &string}) {
        std::printf("pitch command 0.05 deg/s, 120 s, %s: omega.x %.5f deg/s, dv (%.3g, %.3g, %.3g) m/s, "
                    "RCS propellant %.4g kg\n",
                    m == &own ? "own groups" : "strings   ", m->omega.x * 180.0 / M_PI, m->dv.x, m->dv.y, m->dv.z,
                    m->rcsPropellant);
    }
    // Both turn the stack nose-up toward the command (the controller's gains,
    // made for the core alone, do not reach it on this heavy stack in 120 s).
    EXPECT_GT(own.omega.x, 0.0);
    EXPECT_GT(string.omega.x, 0.0);
    EXPECT_LT(own.omega.x * 180.0 / M_PI, 0.05);
    // The own groups fire couples: the stack's centre is not pushed. The
    // strings spin it up with the two aft down-thrusters: a push downward.
    EXPECT_LT(pmath::Length(own.dv), 1e-6);
    EXPECT_LT(string.dv.y, 0.0);
    // Propellant per unit of rate gained, by hand: 4 thrusters' flow per
    // 3600 N m against 1000 / (200 N x 24.35 m) = 0.2053 thrusters' flow per
    // 1000 N m, a ratio of 5.41.
    const double lever = 4.5 + rcsfix::kTankFull * (rcsfix::TankOffset(0) + rcsfix::TankOffset(1)) /
                                   (rcsfix::kPelmarinFull + 2 * rcsfix::kTankFull);
    const double ratio = (4.0 / 3600.0) / (1000.0 / (200.0 * lever) / 1000.0);
    EXPECT_NEAR((own.rcsPropellant / own.omega.x) / (string.rcsPropellant / string.omega.x), ratio, 0.05 * ratio);
}

}  // namespace
