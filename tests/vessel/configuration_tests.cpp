// A Pelmarin as the host sees it after creation: body, tanks, thrusters in
// order, groups, exhausts, airfoils, dock, mesh, beacons and deployables. The
// expected tables are the vessel's published configuration, typed here on
// their own, not taken from the module's constants.
#include <dlfcn.h>

#include <cstring>
#include <set>
#include <vector>

#include "pelmarin_fixture.h"

namespace {

using spine::Near;

// One expected thruster. `role` only labels failure messages, `tank` is the index passed to
// GetPropellantHandleByIndex, and `isp` is compared both at the default pressure and at the
// reference pressure.
struct ThrusterRow {
    const char* role;
    VECTOR3 pos, dir;
    double max;
    int tank;     // 0 main, 1 second
    double isp;   // exhaust velocity [m/s]
};

// The position of a row is the thruster index the host must report, and the groups, exhausts and
// streams below refer to it. The dummy takes index 0, so the engines are 1 to 3 and R1 to R18 are
// 4 to 21. A row inserted before the R rows would shift them all, and R(n) with its offset of 3
// would have to change too.
const ThrusterRow kThrusters[] = {
    {"dummy", {0, 0, -4.35}, {0, 0, 1}, 0, 0, 1.0},
    {"ALICE", {0, -1.484836, -15.35}, {0, 0, 1}, 111000, 0, 8034.39},
    {"BETTY", {1.283126, 0.742418, -15.35}, {0, 0, 1}, 111000, 0, 8034.39},
    {"CLARA", {-1.283126, 0.742418, -15.35}, {0, 0, 1}, 111000, 0, 8034.39},
    {"R1", {4.5, 0, 4.5}, {0, 1, 0}, 200, 1, 3139.2},
    {"R2", {4.5, 0, 4.5}, {0, -1, 0}, 200, 1, 3139.2},
    {"R3", {-4.5, 0, 4.5}, {0, 1, 0}, 200, 1, 3139.2},
    {"R4", {-4.5, 0, 4.5}, {0, -1, 0}, 200, 1, 3139.2},
    {"R5", {4.5, 0, -4.5}, {0, 1, 0}, 200, 1, 3139.2},
    {"R6", {4.5, 0, -4.5}, {0, -1, 0}, 200, 1, 3139.2},
    {"R7", {-4.5, 0, -4.5}, {0, 1, 0}, 200, 1, 3139.2},
    {"R8", {-4.5, 0, -4.5}, {0, -1, 0}, 200, 1, 3139.2},
    {"R9", {4.5, 0, 4.5}, {-1, 0, 0}, 200, 1, 3139.2},
    {"R10", {-4.5, 0, 4.5}, {1, 0, 0}, 200, 1, 3139.2},
    {"R11", {4.5, 0, -4.5}, {-1, 0, 0}, 200, 1, 3139.2},
    {"R12", {-4.5, 0, -4.5}, {1, 0, 0}, 200, 1, 3139.2},
    {"R13", {-4.5, 0, -4.5}, {0, 0, 1}, 200, 1, 3139.2},
    {"R14", {4.5, 0, -4.5}, {0, 0, 1}, 200, 1, 3139.2},
    {"R15", {0, -4.5, -4.5}, {0, 0, 1}, 200, 1, 3139.2},
    {"R16", {0, 4.5, -4.5}, {0, 0, 1}, 200, 1, 3139.2},
    {"R17", {-4.5, 0, 4.5}, {0, 0, -1}, 200, 1, 3139.2},
    {"R18", {4.5, 0, 4.5}, {0, 0, -1}, 200, 1, 3139.2},
};

// Thruster index of R-number n.
constexpr int R(int n) { return n + 3; }

// One expected thruster group. `type` is a plain int because the table also holds 64, which lies
// beyond the host's own types ending at THGROUP_ATT_BACK. Type 0 lists just the dummy, whose
// maximum thrust is 0; the three engines are in group 64.
struct GroupRow {
    int type;
    std::vector<int> members;  // thruster indices, in order
};

// In creation order.
const std::vector<GroupRow> kGroups = {
    {0, {0}},
    {64, {1, 2, 3}},
    {3, {R(1), R(3), R(6), R(8)}},
    {4, {R(2), R(4), R(5), R(7)}},
    {7, {R(1), R(5), R(4), R(8)}},
    {8, {R(2), R(6), R(3), R(7)}},
    {11, {R(1), R(5), R(3), R(7)}},
    {12, {R(2), R(6), R(4), R(8)}},
    {5, {R(9), R(12)}},
    {6, {R(10), R(11)}},
    {10, {R(9), R(11)}},
    {9, {R(10), R(12)}},
    {13, {R(13), R(14), R(15), R(16)}},
    {14, {R(17), R(18)}},
};

// GoogleTest builds a new fixture for each test, so every test starts with a newly created vessel.
// The members depend on their declaration order: the world must exist before the vessel, and the
// handle before the interface and the setup.
class Configuration : public ::testing::Test {
protected:
    host::World world{spine::TestConfig()};
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    VESSEL* v = world.Interface(h);
    // A copy taken right after creation. Tests compare against this record, so a later change to
    // the vessel's tables in the host would not show in it.
    host::VesselSetup setup = world.Setup(h);
};

TEST_F(Configuration, BodyAsTheHostHoldsIt) {
    // ASSERT leaves the test here, before the null interface would be dereferenced below.
    ASSERT_NE(v, nullptr);
    EXPECT_DOUBLE_EQ(v->GetSize(), 6.7);
    EXPECT_DOUBLE_EQ(v->GetEmptyMass(), 33700.0);
    // 96700 kg in total: the empty mass plus both tanks, so this holds only if the tanks are full
    // at creation.
    EXPECT_DOUBLE_EQ(v->GetMass(), 33700.0 + 59400.0 + 3600.0);
    VECTOR3 pmi;
    v->GetPMI(pmi);
    EXPECT_TRUE(Near(pmi, {53.58, 53.58, 9.31}, 1e-12)) << pmi;
    EXPECT_TRUE(Near(setup.crossSections, {199.2, 199.2, 62.39}, 1e-12)) << setup.crossSections;
    EXPECT_TRUE(Near(setup.rotDrag, {0.025, 0.025, 0.02}, 1e-12)) << setup.rotDrag;
    // The size is asserted first because the next lines index the three points; a shorter list
    // would be read past its end.
    ASSERT_EQ(setup.touchdown.size(), 3u);
    EXPECT_TRUE(Near(setup.touchdown[0], {0, -1.5, 0}, 1e-12));
    EXPECT_TRUE(Near(setup.touchdown[1], {-1, -1.5, 0}, 1e-12));
    EXPECT_TRUE(Near(setup.touchdown[2], {1, -1.5, 0}, 1e-12));
    EXPECT_DOUBLE_EQ(setup.clipRadius, 16.0);
    EXPECT_TRUE(setup.transponderEnabled);
    EXPECT_EQ(setup.transponderChannel, 515u);
    // The same point as the docking port checked below, so moving the port in the configuration
    // without the camera breaks one of the two checks.
    EXPECT_TRUE(Near(setup.cameraOffset, {0, 0, 14.05}, 1e-12));

    ASSERT_EQ(v->DockCount(), 1u);
    DOCKHANDLE dock = v->GetDockHandle(0);
    VECTOR3 pos, dir, rot;
    v->GetDockParams(dock, pos, dir, rot);
    EXPECT_TRUE(Near(pos, {0, 0, 14.05}, 1e-12)) << pos;
    EXPECT_TRUE(Near(dir, {0, 0, 1}, 1e-12)) << dir;
    EXPECT_TRUE(Near(rot, {0, 1, 0}, 1e-12)) << rot;
    ASSERT_EQ(setup.docks.size(), 1u);
    // The record and the interface must name the same port; otherwise the IDS checks that follow
    // would describe another dock.
    EXPECT_EQ(setup.docks[0].handle, dock);
    EXPECT_TRUE(setup.docks[0].idsEnabled);
    EXPECT_EQ(setup.docks[0].idsChannel, 520u);
    // Both counts are unsigned, so the sum is zero only when there are neither attachments to a
    // parent nor to a child.
    EXPECT_EQ(v->AttachmentCount(true) + v->AttachmentCount(false), 0u);

    EXPECT_EQ(world.MeshNames(h), std::vector<std::string>{"Pelmarin"});
    ASSERT_EQ(setup.meshes.size(), 1u);
    EXPECT_EQ(setup.meshes[0].visibilityMode, 1);
    EXPECT_TRUE(Near(setup.meshes[0].offset, {0, 0, 0}, 0));
}

// The order matters beyond this test: index 0 must be the main tank and index 1 the second, since
// the `tank` column of kThrusters selects by it.
TEST_F(Configuration, TanksInOrder) {
    ASSERT_EQ(v->GetPropellantCount(), 2u);
    const double capacity[2] = {59400.0, 3600.0};
    for (UINT j = 0; j < 2; ++j) {
        PROPELLANT_HANDLE ph = v->GetPropellantHandleByIndex(j);
        EXPECT_DOUBLE_EQ(v->GetPropellantMaxMass(ph), capacity[j]) << j;
        EXPECT_DOUBLE_EQ(v->GetPropellantMass(ph), capacity[j]) << "created full";
        EXPECT_DOUBLE_EQ(v->GetPropellantEfficiency(ph), 1.0);
    }
    EXPECT_DOUBLE_EQ(v->GetFuelMass(), 63000.0);
}

// Walks the host's thrusters by index against kThrusters. The count is asserted first, so that
// neither side is indexed beyond the other when a thruster is missing or added.
TEST_F(Configuration, ThrustersInOrder) {
    ASSERT_EQ(v->GetThrusterCount(), std::size(kThrusters));
    for (UINT i = 0; i < std::size(kThrusters); ++i) {
        const ThrusterRow& row = kThrusters[i];
        THRUSTER_HANDLE th = v->GetThrusterHandleByIndex(i);
        VECTOR3 pos, dir;
        v->GetThrusterRef(th, pos);
        v->GetThrusterDir(th, dir);
        EXPECT_TRUE(Near(pos, row.pos, 1e-9)) << row.role << " at " << pos;
        EXPECT_TRUE(Near(dir, row.dir, 1e-12)) << row.role << " points " << dir;
        EXPECT_DOUBLE_EQ(v->GetThrusterMax0(th), row.max) << row.role;
        EXPECT_NEAR(v->GetThrusterIsp0(th), row.isp, 1e-9) << row.role;
        // No pressure dependence: the same at the reference pressure.
        EXPECT_NEAR(v->GetThrusterIsp(th, 101400.0), row.isp, 1e-9) << row.role;
        // Confirms that the 101400 Pa used in the check above really is the pressure each thruster
        // was defined at.
        EXPECT_DOUBLE_EQ(setup.thrusters[i].pRef, 101400.0) << row.role;
        // Handles are compared, not masses, so a thruster fed from the wrong tank is found even
        // while both tanks are full.
        EXPECT_EQ(v->GetThrusterResource(th), v->GetPropellantHandleByIndex(row.tank)) << row.role;
    }
    // Engines are kept in the order ALICE, BETTY, CLARA.
    Pelmarin* p = spine::AsPelmarin(world, h);
    // The vessel's engine slot e is thruster 1 + e, because the dummy comes first: slot 0 is ALICE
    // at index 1, slot 2 is CLARA at index 3.
    for (int e = 0; e < 3; ++e) EXPECT_EQ(p->engines.engineThrusters[e], v->GetThrusterHandleByIndex(1 + e));
    EXPECT_EQ(p->body.mainTank, v->GetPropellantHandleByIndex(0));
    EXPECT_EQ(p->body.secondTank, v->GetPropellantHandleByIndex(1));
}

// Checks the groups twice: in the setup record, which gives creation order and members as thruster
// indices, and through the vessel interface, which gives handles by group type. Member order
// counts in both passes.
TEST_F(Configuration, ThrusterGroupsInOrderWithTheirMembers) {
    ASSERT_EQ(setup.groups.size(), kGroups.size());
    for (size_t g = 0; g < kGroups.size(); ++g) {
        const host::VesselSetup::GroupSetup& group = setup.groups[g];
        EXPECT_EQ(group.type, kGroups[g].type) << "group #" << g;
        ASSERT_EQ(group.thrusters.size(), kGroups[g].members.size()) << "type " << group.type;
        for (size_t k = 0; k < group.thrusters.size(); ++k) {
            EXPECT_EQ(group.thrusters[k], kGroups[g].members[k]) << "type " << group.type << " member " << k;
        }
    }
    // Through the interface too, for the host's own group types.
    for (const GroupRow& row : kGroups) {
        // Type 64 is no value of the host's own group types, so the engine group is checked by the
        // first pass alone.
        if (row.type > THGROUP_ATT_BACK) continue;
        const THGROUP_TYPE type = static_cast<THGROUP_TYPE>(row.type);
        ASSERT_EQ(v->GetGroupThrusterCount(type), row.members.size());
        for (UINT k = 0; k < row.members.size(); ++k) {
            EXPECT_EQ(v->GetGroupThruster(type, k), v->GetThrusterHandleByIndex(row.members[k]));
        }
    }
    // No group may exist for these two types; the host answers a missing group with a null handle.
    EXPECT_EQ(v->GetThrusterGroupHandle(THGROUP_RETRO), nullptr);
    EXPECT_EQ(v->GetThrusterGroupHandle(THGROUP_HOVER), nullptr);
}

TEST_F(Configuration, ExhaustsAndParticleStreams) {
    // Three engine flames, then one flame per RCS thruster.
    ASSERT_EQ(setup.exhausts.size(), 3u + 18u);
    for (int e = 0; e < 3; ++e) {
        const host::VesselSetup::ExhaustSetup& x = setup.exhausts[e];
        EXPECT_EQ(x.thruster, 1 + e);
        EXPECT_DOUBLE_EQ(x.length, 10.0);
        EXPECT_DOUBLE_EQ(x.width, 1.0);
        EXPECT_TRUE(x.customPlacement);
        EXPECT_TRUE(Near(x.pos, kThrusters[1 + e].pos, 1e-12));
        // A flame points against the thrust: the engines push along +z, so the exhaust leaves
        // along -z.
        EXPECT_TRUE(Near(x.dir, {0, 0, -1}, 1e-12));
    }
    for (int r = 0; r < 18; ++r) {
        const host::VesselSetup::ExhaustSetup& x = setup.exhausts[3 + r];
        // Exhaust 3 belongs to R1, thruster 4, and the last one, exhaust 20, to R18, thruster 21.
        EXPECT_EQ(x.thruster, R(r + 1));
        EXPECT_DOUBLE_EQ(x.length, 1.0);
        EXPECT_DOUBLE_EQ(x.width, 0.2);
        EXPECT_FALSE(x.customPlacement) << "at the thruster, opposite its thrust";
    }
    // Three streams for 21 exhausts: the engines have them, the RCS thrusters do not.
    ASSERT_EQ(setup.streams.size(), 3u);
    for (int e = 0; e < 3; ++e) {
        const host::VesselSetup::StreamSetup& s = setup.streams[e];
        EXPECT_EQ(s.thruster, 1 + e);
        EXPECT_TRUE(Near(s.pos, kThrusters[1 + e].pos, 1e-12));
        // The spec is optional, and dereferencing an empty one is undefined, so its presence is
        // asserted first.
        ASSERT_TRUE(s.spec.has_value());
        const PARTICLESTREAMSPEC& p = *s.spec;
        EXPECT_EQ(p.flags, 0u);
        EXPECT_DOUBLE_EQ(p.srcsize, 2.0);
        EXPECT_DOUBLE_EQ(p.srcrate, 20.0);
        EXPECT_DOUBLE_EQ(p.v0, 200.0);
        EXPECT_DOUBLE_EQ(p.srcspread, 0.05);
        EXPECT_DOUBLE_EQ(p.lifetime, 0.1);
        EXPECT_DOUBLE_EQ(p.growthrate, 10.0);
        EXPECT_DOUBLE_EQ(p.atmslowdown, 1.0);
        EXPECT_EQ(p.ltype, 0);
        EXPECT_EQ(p.levelmap, 2);
        EXPECT_DOUBLE_EQ(p.lmin, 0.0);
        EXPECT_DOUBLE_EQ(p.lmax, 1.0);
        EXPECT_EQ(p.atmsmap, 2);
        EXPECT_DOUBLE_EQ(p.amin, 1e-5);
        EXPECT_DOUBLE_EQ(p.amax, 0.1);
        EXPECT_EQ(p.tex, nullptr);
    }
}

TEST_F(Configuration, AirfoilsWithTheirCoefficients) {
    ASSERT_EQ(setup.airfoils.size(), 2u);
    struct Row {
        int align;
        double c, S, A, clAtZero;
    };
    const Row rows[2] = {{LIFT_VERTICAL, 2.0, 2.0, 2.5, 0.2}, {LIFT_HORIZONTAL, 2.0, 1.5, 2.0, 0.0}};
    for (int i = 0; i < 2; ++i) {
        const host::VesselSetup::AirfoilSetup& a = setup.airfoils[i];
        EXPECT_EQ(a.orientation, rows[i].align);
        EXPECT_TRUE(Near(a.ref, {0, 0, 0}, 0));
        EXPECT_EQ(a.context, nullptr);
        EXPECT_DOUBLE_EQ(a.chord, rows[i].c);
        EXPECT_DOUBLE_EQ(a.area, rows[i].S);
        EXPECT_DOUBLE_EQ(a.aspectRatio, rows[i].A);
        ASSERT_NE(a.coeffFunc, nullptr);
        // Starting at -1 exposes an output the function fails to write, since no expected value
        // below is negative.
        double cl = -1, cm = -1, cd = -1;
        // Zero angle of attack and zero Mach at a Reynolds number of 1e6. The null context matches
        // the one registered with the airfoil.
        a.coeffFunc(v, 0.0, 0.0, 1e6, nullptr, &cl, &cm, &cd);
        EXPECT_NEAR(cl, rows[i].clAtZero, 1e-12) << "airfoil " << i;
        EXPECT_EQ(cm, 0.0);
        // The small margin lets a drag of exactly 0.03 pass despite rounding.
        EXPECT_GT(cd, 0.03 - 1e-12);
    }
}

TEST_F(Configuration, BeaconsLitAtCreationInOrbit) {
    struct Row {
        VECTOR3 pos, col;
        double period, tofs;
    };
    // A period of 0 means a steady light: green at +x and red at -x. The two blue ones flash with
    // a period of 2 s, lit for 1 s, and their offsets of 1 and 0 make them alternate.
    const Row rows[4] = {
        {{2.36086, 0, 14.05}, {0, 1, 0}, 0.0, 0.0},
        {{-2.36086, 0, 14.05}, {1, 0, 0}, 0.0, 0.0},
        {{0, 2.36086, 14.05}, {0, 0, 1}, 2.0, 1.0},
        {{0, -2.36086, 14.05}, {0, 0, 1}, 2.0, 0.0},
    };
    const std::vector<BEACONLIGHTSPEC*> beacons = world.Beacons(h);
    ASSERT_EQ(beacons.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const BEACONLIGHTSPEC& b = *beacons[i];
        EXPECT_EQ(b.shape, 0);
        // The spec holds pointers to position and colour, hence the dereference; the storage
        // behind them must outlive the beacon.
        EXPECT_TRUE(Near(*b.pos, rows[i].pos, 1e-12)) << "beacon " << i;
        EXPECT_TRUE(Near(*b.col, rows[i].col, 0)) << "beacon " << i;
        EXPECT_DOUBLE_EQ(b.size, 0.2);
        EXPECT_DOUBLE_EQ(b.falloff, 0.0);
        EXPECT_DOUBLE_EQ(b.period, rows[i].period);
        EXPECT_DOUBLE_EQ(b.duration, 1.0);
        EXPECT_DOUBLE_EQ(b.tofs, rows[i].tofs);
        EXPECT_TRUE(b.active);
    }
}

TEST_F(Configuration, DeployablesTurnOnRotationsOfTheirOwnVessel) {
    ASSERT_EQ(world.AnimationCount(h), 3u);
    struct Row {
        std::vector<UINT> groups;
        VECTOR3 ref, axis;
        float angle;
    };
    // The rotation stores its angle as a float and is compared exactly below, so the expected
    // value is narrowed in the same way; the double would not be equal.
    const float kQuarter = static_cast<float>(3.141592653589793 / 2.0);
    const Row rows[3] = {
        {{25, 17, 13}, {3.19, -3.19, 13.3}, {-0.707107, -0.707107, 0}, kQuarter},
        {{24, 16, 14}, {-3.19, 3.19, 13.3}, {0.707107, 0.707107, 0}, kQuarter},
        {{27}, {3.273904, 3.273904, 6.265}, {-0.707107, 0.707107, 0}, -kQuarter},
    };
    // Both vessels exist at the same time, so equal transform addresses would mean real sharing
    // and not memory reused after a deletion.
    OBJHANDLE h2 = world.CreateVessel(spine::Orbiting("Pelmarin-2", "Pelmarin", 450000.0));
    const host::VesselSetup setup2 = world.Setup(h2);
    const Pelmarin* p2 = spine::AsPelmarin(world, h2);
    for (UINT a = 0; a < 3; ++a) {
        EXPECT_EQ(spine::AsPelmarin(world, h)->body.deployAnimations[a], a);
        EXPECT_EQ(p2->body.deployAnimations[a], a);
        // State 1 is the end of the rotation, so the mesh is taken as drawn with the deployables
        // fully turned; running the state down to 0 turns them back by the whole angle.
        EXPECT_DOUBLE_EQ(setup.animations[a].initialState, 1.0);
        EXPECT_DOUBLE_EQ(world.AnimationState(h, a), 1.0);
        ASSERT_EQ(setup.animations[a].components.size(), 1u);
        const host::VesselSetup::ComponentSetup& c = setup.animations[a].components[0];
        EXPECT_EQ(c.state0, 0.0);
        EXPECT_EQ(c.state1, 1.0);
        EXPECT_EQ(c.parent, nullptr);
        ASSERT_NE(c.transform, nullptr);
        // The cast below is unchecked, so the kind tag has to prove the type first.
        ASSERT_EQ(c.transform->kind, MGROUP_TRANSFORM::ROTATE);
        const MGROUP_ROTATE& rot = static_cast<const MGROUP_ROTATE&>(*c.transform);
        EXPECT_EQ(rot.mesh, 0u);
        // The transform holds a bare pointer and a count; copying the range into a vector compares
        // length, values and order at once.
        EXPECT_EQ(std::vector<UINT>(rot.grp, rot.grp + rot.ngrp), rows[a].groups);
        EXPECT_TRUE(Near(rot.ref, rows[a].ref, 1e-12));
        EXPECT_TRUE(Near(rot.axis, rows[a].axis, 1e-12));
        EXPECT_EQ(rot.angle, rows[a].angle);
        // The second vessel's animation turns the same groups on a rotation of
        // its own: the vessels share nothing.
        ASSERT_EQ(setup2.animations[a].components.size(), 1u);
        const MGROUP_TRANSFORM* t2 = setup2.animations[a].components[0].transform;
        ASSERT_NE(t2, nullptr);
        // With one shared rotation, a change made for one vessel would act on the other's
        // animation as well.
        EXPECT_NE(t2, c.transform);
        const MGROUP_ROTATE& rot2 = static_cast<const MGROUP_ROTATE&>(*t2);
        EXPECT_EQ(std::vector<UINT>(rot2.grp, rot2.grp + rot2.ngrp), rows[a].groups);
        EXPECT_TRUE(Near(rot2.axis, rows[a].axis, 1e-12));
    }
}

// Loads the module by itself, with no world around it, and calls its exported entry points
// directly.
TEST(ModuleEntry, IdentificationAndNullExit) {
    const std::string path = std::string(TEST_MODULES_DIR) + "/libPelmarin.so";
    // RTLD_NOW resolves the module's undefined functions at once, so a missing one fails here with
    // dlerror's text and not at a later call.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dl, nullptr) << dlerror();
    // dlsym looks up the plain name, so the module must export it with C linkage. The signature in
    // the cast is not checked by anything and has to match the module's definition.
    auto version = reinterpret_cast<int (*)()>(dlsym(dl, "GetModuleVersion"));
    auto date = reinterpret_cast<const char* (*)()>(dlsym(dl, "ModuleDate"));
    auto exitFn = reinterpret_cast<VesselExitFunc>(dlsym(dl, "ovcExit"));
    ASSERT_NE(version, nullptr);
    ASSERT_NE(date, nullptr);
    ASSERT_NE(exitFn, nullptr);
    ASSERT_NE(dlsym(dl, "ovcInit"), nullptr);
    EXPECT_EQ(version(), 20100830);
    EXPECT_EQ(version(), version());
    // The build date as the compiler writes it: "Mmm dd yyyy".
    const std::string built = date();
    // Three letters, a blank, two characters for the day, a blank and four digits make 11.
    ASSERT_EQ(built.size(), 11u) << built;
    // Date2Int gives year, month and day as one number, so a build of 1 January 2020 yields
    // 20200101 and passes.
    EXPECT_GT(Date2Int(built.c_str()), 20200000);
    exitFn(nullptr);  // ignored
    // Comes last, because the function pointers obtained above are not valid once the module is
    // unloaded.
    dlclose(dl);
}

}  // namespace
