// The tank's make-up as the host reports it, against the configuration table
// typed out here (not the module's own constants). Properties without a
// getter in the vessel interface are read from the host's copy of the set-up.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tank_fixture.h"

namespace tanktest {
namespace {

// Compares each component on its own with an absolute tolerance, so one call can report up to
// three failures and the test goes on. The default is tight enough to need the same decimals in
// the tables: 0.707107 differs from 1/sqrt(2) by about 2e-7 and would not match it.
void ExpectVec(const VECTOR3& got, const VECTOR3& want, const std::string& what, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

class TankConfig : public TankFixture {
protected:
    // Runs before each TEST_F, so every test starts with its own freshly spawned tank and may
    // change it without affecting the others.
    void SetUp() override { tank = SpawnInOrbit("T1", 300e3); }
    OBJHANDLE tank = nullptr;
};

TEST_F(TankConfig, BodyProperties) {
    VESSEL* v = V(tank);
    // A copy of the set-up taken at this point; changes made to the vessel later do not show up in
    // r.
    const host::VesselSetup r = W().Setup(tank);
    EXPECT_DOUBLE_EQ(v->GetSize(), 6.7);
    EXPECT_DOUBLE_EQ(v->GetEmptyMass(), 21400.0);
    VECTOR3 pmi;
    v->GetPMI(pmi);
    ExpectVec(pmi, {27.25, 27.25, 9.96}, "PMI");
    ExpectVec(r.crossSections, {147.3, 147.3, 85.39}, "cross sections");
    ExpectVec(r.rotDrag, {0.025, 0.025, 0.02}, "rotational drag");
    // ASSERT rather than EXPECT, because the next lines index the vector: a wrong count has to end
    // the test before an element is read out of range.
    ASSERT_EQ(r.touchdown.size(), 3u);
    ExpectVec(r.touchdown[0], {0, -1.5, 0}, "touchdown 1");
    ExpectVec(r.touchdown[1], {-1, -1.5, 0}, "touchdown 2");
    ExpectVec(r.touchdown[2], {1, -1.5, 0}, "touchdown 3");
    EXPECT_DOUBLE_EQ(r.clipRadius, 16.0);
    EXPECT_TRUE(r.transponderEnabled);
    EXPECT_EQ(r.transponderChannel, 518u);
    ExpectVec(r.cameraOffset, {0, 0, 8.15}, "camera offset");
    ASSERT_EQ(r.meshes.size(), 1u);
    EXPECT_EQ(r.meshes[0].name, "Brantovelmisar");
    ExpectVec(r.meshes[0].offset, {0, 0, 0}, "mesh offset");
    EXPECT_EQ(r.meshes[0].visibilityMode, 1);
}

TEST_F(TankConfig, DockingPortsAndTheirIds) {
    VESSEL* v = V(tank);
    struct Port { VECTOR3 pos, dir, rot; DWORD channel; };
    // Row i is dock i. Each approach direction points outward along z from its own end of the
    // hull, and the rot vectors of the two ports are opposite as well.
    const Port ports[] = {
        {{0, 0, 8.15}, {0, 0, 1}, {0, 1, 0}, 522},
        {{0, 0, -8.15}, {0, 0, -1}, {0, -1, 0}, 523},
    };
    ASSERT_EQ(v->DockCount(), 2u);
    const host::VesselSetup r = W().Setup(tank);
    ASSERT_EQ(r.docks.size(), 2u);
    for (UINT i = 0; i < 2; ++i) {
        VECTOR3 pos, dir, rot;
        v->GetDockParams(v->GetDockHandle(i), pos, dir, rot);
        ExpectVec(pos, ports[i].pos, "dock pos " + std::to_string(i));
        ExpectVec(dir, ports[i].dir, "dock dir " + std::to_string(i));
        ExpectVec(rot, ports[i].rot, "dock rot " + std::to_string(i));
        // Ties the two sources together: entry i of the host's copy must be the same dock that the
        // interface returns for index i, or the channel check below would be about another port.
        EXPECT_EQ(r.docks[i].handle, v->GetDockHandle(i)) << i;
        EXPECT_TRUE(r.docks[i].idsEnabled) << i;
        EXPECT_EQ(r.docks[i].idsChannel, ports[i].channel) << i;
        // Status 0 means a free port; nothing has been docked in this test.
        EXPECT_EQ(v->DockingStatus(i), 0u);
    }
}

TEST_F(TankConfig, Airfoils) {
    const host::VesselSetup r = W().Setup(tank);
    ASSERT_EQ(r.airfoils.size(), 2u);
    // Columns are chord, area and aspect ratio, then the lift coefficient expected at each of the
    // two angles.
    struct Foil { int align; double c, S, A; double clAt0, clAt45; };
    // Lift at 0 and 45 degrees read off the two lift tables by hand.
    const Foil foils[] = {{LIFT_VERTICAL, 2.0, 2.0, 2.5, 0.2, 0.1}, {LIFT_HORIZONTAL, 2.0, 1.5, 2.0, 0.0, 0.4}};
    for (int i = 0; i < 2; ++i) {
        const host::VesselSetup::AirfoilSetup& a = r.airfoils[i];
        EXPECT_EQ(a.orientation, foils[i].align) << i;
        ExpectVec(a.ref, {0, 0, 0}, "airfoil ref");
        EXPECT_EQ(a.context, nullptr);
        EXPECT_DOUBLE_EQ(a.chord, foils[i].c) << i;
        EXPECT_DOUBLE_EQ(a.area, foils[i].S) << i;
        EXPECT_DOUBLE_EQ(a.aspectRatio, foils[i].A) << i;
        ASSERT_NE(a.coeffFunc, nullptr);
        // Start values that match no expected result, so a coefficient function that leaves cl or
        // cm unwritten fails the checks below.
        double cl = -9, cm = -9, cd = -9;
        // The null context passed here is the one the airfoil was registered with, as checked
        // above. The angle of attack comes second and is in radians.
        a.coeffFunc(V(tank), 0.0, 0.0, 1e6, nullptr, &cl, &cm, &cd);
        EXPECT_NEAR(cl, foils[i].clAt0, 1e-12) << i;
        EXPECT_EQ(cm, 0.0);
        // kPi / 4 is 45 degrees. cl still holds the result for 0 degrees, which differs from the
        // expected value in both rows (0.2 against 0.1, 0.0 against 0.4), so a call that writes
        // nothing is noticed.
        a.coeffFunc(V(tank), kPi / 4, 0.0, 1e6, nullptr, &cl, &cm, &cd);
        EXPECT_NEAR(cl, foils[i].clAt45, 1e-12) << i;
    }
}

TEST_F(TankConfig, TanksFullAtCreation) {
    VESSEL* v = V(tank);
    ASSERT_EQ(v->GetPropellantCount(), 2u);
    const double capacity[] = {69900.0, 100.0};
    for (UINT i = 0; i < 2; ++i) {
        PROPELLANT_HANDLE p = v->GetPropellantHandleByIndex(i);
        EXPECT_DOUBLE_EQ(v->GetPropellantMaxMass(p), capacity[i]);
        EXPECT_DOUBLE_EQ(v->GetPropellantMass(p), capacity[i]);
        EXPECT_DOUBLE_EQ(v->GetPropellantEfficiency(p), 1.0);
    }
    // The sum of both tanks, 69900 + 100.
    EXPECT_DOUBLE_EQ(v->GetFuelMass(), 70000.0);
    // Empty mass plus full tanks: 21400 + 70000 = 91400.
    EXPECT_DOUBLE_EQ(v->GetMass(), 91400.0);
}

// R1..R18, as the thruster table of the core vessel lists them.
struct ThrusterRow { VECTOR3 pos, dir; };
// Entry i is R(i+1), and dir is the thrust direction, not that of the flame. The order matters:
// the thruster test compares by index, and the group test finds its members through the same
// numbering.
const ThrusterRow kThrusters[18] = {
    {{4.5, 0, 4.5}, {0, 1, 0}},    {{4.5, 0, 4.5}, {0, -1, 0}},   {{-4.5, 0, 4.5}, {0, 1, 0}},
    {{-4.5, 0, 4.5}, {0, -1, 0}},  {{4.5, 0, -4.5}, {0, 1, 0}},   {{4.5, 0, -4.5}, {0, -1, 0}},
    {{-4.5, 0, -4.5}, {0, 1, 0}},  {{-4.5, 0, -4.5}, {0, -1, 0}}, {{4.5, 0, 4.5}, {-1, 0, 0}},
    {{-4.5, 0, 4.5}, {1, 0, 0}},   {{4.5, 0, -4.5}, {-1, 0, 0}},  {{-4.5, 0, -4.5}, {1, 0, 0}},
    {{-4.5, 0, -4.5}, {0, 0, 1}},  {{4.5, 0, -4.5}, {0, 0, 1}},   {{0, -4.5, -4.5}, {0, 0, 1}},
    {{0, 4.5, -4.5}, {0, 0, 1}},   {{-4.5, 0, 4.5}, {0, 0, -1}},  {{4.5, 0, 4.5}, {0, 0, -1}},
};

TEST_F(TankConfig, EighteenRcsThrustersOnTheSecondTankEachWithItsFlame) {
    VESSEL* v = V(tank);
    const host::VesselSetup r = W().Setup(tank);
    ASSERT_EQ(v->GetThrusterCount(), 18u);
    ASSERT_EQ(r.thrusters.size(), 18u);
    // Index 1 is the 100 kg tank; all the thrusters must draw on it and not on the large one.
    PROPELLANT_HANDLE second = v->GetPropellantHandleByIndex(1);
    ASSERT_EQ(r.exhausts.size(), 18u);
    for (UINT i = 0; i < 18; ++i) {
        const std::string what = "R" + std::to_string(i + 1);
        THRUSTER_HANDLE th = v->GetThrusterHandleByIndex(i);
        VECTOR3 pos, dir;
        v->GetThrusterRef(th, pos);
        v->GetThrusterDir(th, dir);
        ExpectVec(pos, kThrusters[i].pos, what + " position");
        ExpectVec(dir, kThrusters[i].dir, what + " direction");
        EXPECT_DOUBLE_EQ(v->GetThrusterMax0(th), 50.0) << what;
        EXPECT_DOUBLE_EQ(v->GetThrusterIsp0(th), 1471.5) << what;
        EXPECT_DOUBLE_EQ(r.thrusters[i].ispRef, 0.0) << what;
        EXPECT_DOUBLE_EQ(r.thrusters[i].pRef, 101400.0) << what;
        EXPECT_EQ(v->GetThrusterResource(th), second) << what;
        // Flames were added thruster by thruster, so flame i is R(i+1)'s.
        const host::VesselSetup::ExhaustSetup& e = r.exhausts[i];
        EXPECT_EQ(e.thruster, static_cast<int>(i)) << what;
        EXPECT_DOUBLE_EQ(e.length, 1.0) << what;
        EXPECT_DOUBLE_EQ(e.width, 0.2) << what;
        // Position and direction are compared only for a flame placed explicitly. The flame points
        // against the thrust: R1 pushes along +y, so its flame must point along -y.
        if (e.customPlacement) {
            ExpectVec(e.pos, kThrusters[i].pos, what + " flame position");
            ExpectVec(e.dir, -kThrusters[i].dir, what + " flame direction");
        }
    }
    EXPECT_TRUE(r.streams.empty()) << "no particle streams";
}

TEST_F(TankConfig, TwelveRcsGroupsAndNoMainGroup) {
    VESSEL* v = V(tank);
    // R-numbers start at 1 and are turned into indices below. The sets follow from the thruster
    // table: for pitch up, R1 and R3 push +y at z = 4.5 while R6 and R8 push -y at z = -4.5, so
    // the forces cancel and only the turning moment remains.
    struct Group { THGROUP_TYPE type; std::vector<int> r; };  // R-numbers
    const Group groups[] = {
        {THGROUP_ATT_PITCHUP, {1, 3, 6, 8}},    {THGROUP_ATT_PITCHDOWN, {2, 4, 5, 7}},
        {THGROUP_ATT_BANKLEFT, {1, 5, 4, 8}},   {THGROUP_ATT_BANKRIGHT, {2, 6, 3, 7}},
        {THGROUP_ATT_UP, {1, 5, 3, 7}},         {THGROUP_ATT_DOWN, {2, 6, 4, 8}},
        {THGROUP_ATT_YAWLEFT, {9, 12}},         {THGROUP_ATT_YAWRIGHT, {10, 11}},
        {THGROUP_ATT_LEFT, {9, 11}},            {THGROUP_ATT_RIGHT, {10, 12}},
        {THGROUP_ATT_FORWARD, {13, 14, 15, 16}}, {THGROUP_ATT_BACK, {17, 18}},
    };
    const host::VesselSetup r = W().Setup(tank);
    ASSERT_EQ(r.groups.size(), 12u);
    for (size_t g = 0; g < 12; ++g) {
        // Creation order is part of the check: the host's entry g must have the type in row g, not
        // merely occur somewhere in the list.
        EXPECT_EQ(r.groups[g].type, groups[g].type) << "group created in position " << g;
        ASSERT_EQ(v->GetGroupThrusterCount(groups[g].type), groups[g].r.size()) << groups[g].type;
        for (size_t k = 0; k < groups[g].r.size(); ++k) {
            // Handles are compared position by position, so the same thrusters in another order
            // fail too. R-number 13, for example, is thruster index 12.
            EXPECT_EQ(v->GetGroupThruster(groups[g].type, static_cast<UINT>(k)),
                      v->GetThrusterHandleByIndex(static_cast<UINT>(groups[g].r[k] - 1)))
                << "group " << groups[g].type << " member " << k;
        }
    }
    for (THGROUP_TYPE none : {THGROUP_MAIN, THGROUP_RETRO, THGROUP_HOVER, THGROUP_USER}) {
        EXPECT_EQ(v->GetThrusterGroupHandle(none), nullptr) << none;
    }
}

TEST_F(TankConfig, EightBeaconsInTableOrder) {
    // Period 0 is a steady light. With period 2 and duration 1, offsets of 1 and 0 make the two
    // flashing beacons at each end take turns, one lit while the other is dark.
    struct Beacon { VECTOR3 pos, col; double period, tofs; };
    const Beacon table[8] = {
        {{3, 0, 8.15}, {0, 1, 0}, 0, 0},      {{-3, 0, 8.15}, {1, 0, 0}, 0, 0},
        {{0, 3, 8.15}, {0, 0, 1}, 2.0, 1.0},  {{0, -3, 8.15}, {0, 0, 1}, 2.0, 0},
        {{3, 0, -8.15}, {0, 1, 0}, 0, 0},     {{-3, 0, -8.15}, {1, 0, 0}, 0, 0},
        {{0, 3, -8.15}, {0, 0, 1}, 2.0, 1.0}, {{0, -3, -8.15}, {0, 0, 1}, 2.0, 0},
    };
    const auto beacons = W().Beacons(tank);
    ASSERT_EQ(beacons.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const std::string what = "beacon " + std::to_string(i + 1);
        // The host hands out pointers to the specs, whose pos and col are pointers as well, hence
        // the dereferences below.
        const BEACONLIGHTSPEC& b = *beacons[i];
        EXPECT_EQ(b.shape, 0) << what;
        ExpectVec(*b.pos, table[i].pos, what + " position");
        ExpectVec(*b.col, table[i].col, what + " colour");
        EXPECT_DOUBLE_EQ(b.size, 0.2) << what;
        EXPECT_DOUBLE_EQ(b.falloff, 0.0) << what;
        EXPECT_DOUBLE_EQ(b.period, table[i].period) << what;
        EXPECT_DOUBLE_EQ(b.duration, 1.0) << what;
        EXPECT_DOUBLE_EQ(b.tofs, table[i].tofs) << what;
        EXPECT_TRUE(b.active) << what;
    }
}

TEST_F(TankConfig, WingAnimationsSharedByEveryTank) {
    // The second wing mirrors the first: x and y of the centre and the whole axis change sign,
    // while z stays at 13.45. With the axis reversed, the same positive angle turns the two wings
    // in opposite senses.
    struct Wing { std::vector<UINT> groups; VECTOR3 ref, axis; };
    const Wing wings[2] = {
        {{6, 9, 4}, {3.189052, 3.189052, 13.45}, {-0.707107, 0.707107, 0}},
        {{5, 10, 3}, {-3.189052, -3.189052, 13.45}, {0.707107, -0.707107, 0}},
    };
    // A second tank that stays alive along with the first, needed for the comparison of shared
    // transforms at the end.
    OBJHANDLE other = SpawnInOrbit("T2", 310e3);
    for (OBJHANDLE h : {tank, other}) {
        ASSERT_EQ(W().AnimationCount(h), 2u);
        const host::VesselSetup r = W().Setup(h);
        ASSERT_EQ(r.animations.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_DOUBLE_EQ(W().AnimationState(h, i), 1.0) << "created deployed";
            const host::VesselSetup::AnimationSetup& a = r.animations[i];
            ASSERT_EQ(a.components.size(), 1u);
            const host::VesselSetup::ComponentSetup& c = a.components[0];
            EXPECT_EQ(c.state0, 0.0);
            EXPECT_EQ(c.state1, 1.0);
            EXPECT_EQ(c.parent, nullptr);
            ASSERT_NE(c.transform, nullptr);
            // Must come before the cast: static_cast does no check at run time, and reading
            // another kind of transform as a rotation would be undefined.
            ASSERT_EQ(c.transform->kind, MGROUP_TRANSFORM::ROTATE);
            const auto& rot = static_cast<const MGROUP_ROTATE&>(*c.transform);
            EXPECT_EQ(rot.mesh, 0u);
            // Guards the loop below, which is bounded by rot.ngrp but also indexes the expected
            // list.
            ASSERT_EQ(rot.ngrp, wings[i].groups.size());
            for (UINT k = 0; k < rot.ngrp; ++k) EXPECT_EQ(rot.grp[k], wings[i].groups[k]) << "wing " << i;
            ExpectVec(rot.ref, wings[i].ref, "rotation centre");
            ExpectVec(rot.axis, wings[i].axis, "rotation axis");
            // The angle is stored as a float, so the expected value is rounded the same way;
            // compared with the double kPi / 2, exact equality would fail.
            EXPECT_EQ(rot.angle, static_cast<float>(kPi / 2));
        }
    }
    // One rotation per wing for the whole class.
    const host::VesselSetup first = W().Setup(tank), second = W().Setup(other);
    for (int i = 0; i < 2; ++i) {
        // Compares addresses, not contents: two equal but separate rotations would fail. Both
        // vessels still exist, so a match cannot come from reused memory.
        EXPECT_EQ(first.animations[i].components[0].transform, second.animations[i].components[0].transform);
    }
}

TEST(TankModule, IdentificationAndNullExit) {
    const std::string path = std::string(TEST_MODULES_DIR) + "/libBrantovelmisar.so";
    // RTLD_NOW resolves every symbol during loading, so an unresolved one shows up here as a null
    // handle with a dlerror text instead of at a later call.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dl, nullptr) << dlerror();
    // dlsym returns an untyped pointer, so nothing checks these signatures against the module; a
    // change to an export there has to be repeated here by hand.
    auto date = reinterpret_cast<const char* (*)()>(dlsym(dl, "ModuleDate"));
    auto version = reinterpret_cast<int (*)()>(dlsym(dl, "GetModuleVersion"));
    auto exitFn = reinterpret_cast<VesselExitFunc>(dlsym(dl, "ovcExit"));
    ASSERT_NE(date, nullptr);
    ASSERT_NE(version, nullptr);
    ASSERT_NE(exitFn, nullptr);
    ASSERT_NE(dlsym(dl, "ovcInit"), nullptr);
    // __DATE__ has the form "Mmm dd yyyy"; the host's Date2Int reads it.
    EXPECT_EQ(std::strlen(date()), 11u);
    EXPECT_GT(Date2Int(date()), 20200000);
    EXPECT_EQ(version(), 20100830);
    // Asked twice on purpose: the answer must not depend on an earlier call.
    EXPECT_EQ(version(), 20100830);
    exitFn(nullptr);  // ignored
    // Comes last because the function pointers, and the string date() returns, belong to the
    // module and may not be used once it is unloaded.
    dlclose(dl);
}

}  // namespace
}  // namespace tanktest
