// The stack list: records as the host reports each vessel, breadth-first
// order over docks and attachments, vessels whose ports do not lead back, the
// failure texts of the fillers, live stack mass and ground contact.
#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../vessel/pelmarin_fixture.h"
#include "stack/stack_model.h"
#include "test_vessels.h"

namespace {

using spine::AsPelmarin;
using spine::Near;
using testvessels::Layout;

std::vector<std::string> Names(const std::vector<stack::VesselInfo>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.name);
    return out;
}

// Hangs child on parent: child's parent point cp on parent's child point pp.
void Attach(host::World& world, OBJHANDLE parent, int pp, OBJHANDLE child, int cp) {
    // The checks inside this helper end only the helper when they fail, so the calling test goes
    // on with the vessel unattached. Both points must exist: pp counts the parent's child points
    // and cp the child's parent points.
    VESSEL* pv = world.Interface(parent);
    VESSEL3 cv(child, 1);  // the child's own record, whatever its interface reports
    ASSERT_TRUE(pv->AttachChild(child, pv->GetAttachmentHandle(false, pp), cv.GetAttachmentHandle(true, cp)));
}

// Each hub has dock 0 at z = +5 and dock 1 at z = -5, one parent point at y = -4 and child points
// at y = +4, with x = 0 and 3. It weighs 1050 kg with its half-full tank. The expected port
// positions and the out-of-range indices in the tests below follow from these counts, so change
// them together.
Layout Hub() {
    Layout l;
    l.docks = 2;
    l.parentPoints = 1;
    l.childPoints = 2;
    l.tanks = {{100.0, 50.0}};
    return l;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty world that
// knows the class "Hub". The layout itself sits in a process-wide slot that is read when a vessel
// is created, so it must be registered before the first Make.
class StackOrder : public ::testing::Test {
protected:
    StackOrder() { testvessels::RegisterLayout(world, "Hub", 0, Hub()); }
    // x counts kilometres along the world's y axis, so different values keep the parked vessels
    // apart.
    OBJHANDLE Make(const std::string& name, double x) {
        return world.CreateVessel(testvessels::Parked(name, "Hub", x));
    }
    // Goes straight to the list builder, without a Pelmarin or a frame. The list is local, so
    // whatever was appended is lost if the builder throws; a test that needs the partial list has
    // to own it.
    std::vector<stack::VesselInfo> Build(OBJHANDLE core) {
        std::vector<stack::VesselInfo> list;
        stack::BuildStackList(*world.Interface(core), list);
        return list;
    }
    host::World world{spine::TestConfig()};
};

// The root has nothing it hangs on, so its parent is null and both ports hold -1, which cannot be
// mistaken for a port index.
TEST_F(StackOrder, LoneVesselIsOneRootRecord) {
    OBJHANDLE core = Make("Core", 0);
    const auto list = Build(core);
    ASSERT_EQ(list.size(), 1u);
    const stack::VesselInfo& r = list[0];
    EXPECT_EQ(r.name, "Core");
    EXPECT_EQ(r.vessel, world.Interface(core));
    EXPECT_EQ(r.parent, nullptr);
    EXPECT_EQ(r.link, stack::ROOT);
    EXPECT_EQ(r.parentPort, -1);
    EXPECT_EQ(r.ownPort, -1);
    EXPECT_EQ(r.handle, core);
}

// Breadth-first: everything joined to the core is listed before anything joined to those vessels,
// which is why D, docked to A, comes last. Within one vessel the order is docks, then the points
// by which it hangs, then the points that hold others. The joins are made out of that order on
// purpose, so a list in order of joining would fail.
TEST_F(StackOrder, DocksByIndexThenParentThenChildAttachmentsThenTheNextLevel) {
    OBJHANDLE core = Make("Core", 0), a = Make("A", 1), b = Make("B", 2), c = Make("C", 3), c2 = Make("C2", 4),
              p = Make("P", 5), d = Make("D", 6);
    world.Dock(core, 1, a, 0);  // dock 1 first: order still follows the index
    world.Dock(core, 0, b, 1);
    Attach(world, core, 1, c2, 0);
    Attach(world, core, 0, c, 0);
    Attach(world, p, 0, core, 0);  // the core hangs on P
    world.Dock(a, 1, d, 0);

    const auto list = Build(core);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Core", "B", "A", "P", "C", "C2", "D"}));
    // Guards the fixed indices up to 6 used from here on. Seven records for seven vessels also
    // shows that a neighbour's link back to the core does not list the core again.
    ASSERT_EQ(list.size(), 7u);

    // The parent is kept as a handle here and turned into an interface pointer for the comparison,
    // because the records hold a VESSEL pointer.
    struct Row {
        stack::StackLink link;
        OBJHANDLE parent;
        int parentPort, ownPort;
    };
    // Ports are read from the side of the vessel reached first. For P the parent is still the
    // core, although P is the one holding it. P and C therefore have the same row: port 0 is the
    // core's parent point for P but its child point for C, and only the name and the port geometry
    // tell them apart.
    const Row rows[7] = {{stack::ROOT, nullptr, -1, -1}, {stack::DOCKED, core, 0, 1}, {stack::DOCKED, core, 1, 0},
                         {stack::ATTACHED, core, 0, 0},  {stack::ATTACHED, core, 0, 0}, {stack::ATTACHED, core, 1, 0},
                         {stack::DOCKED, a, 1, 0}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i].link, rows[i].link) << list[i].name;
        EXPECT_EQ(list[i].parent, rows[i].parent ? world.Interface(rows[i].parent) : nullptr) << list[i].name;
        EXPECT_EQ(list[i].parentPort, rows[i].parentPort) << list[i].name;
        EXPECT_EQ(list[i].ownPort, rows[i].ownPort) << list[i].name;
    }
    // Port geometry of both ends: B on the core's dock 0 by its own dock 1.
    EXPECT_TRUE(Near(list[1].parentPortPos, {0, 0, 5}, 1e-12));
    // Positions and directions are in the frame of the vessel that owns the port, so the two ends
    // of one joint point along +z and -z and do not coincide.
    EXPECT_TRUE(Near(list[1].parentPortDir, {0, 0, 1}, 1e-12));
    EXPECT_TRUE(Near(list[1].ownPortPos, {0, 0, -5}, 1e-12));
    EXPECT_TRUE(Near(list[1].ownPortDir, {0, 0, -1}, 1e-12));
    // P holds the core by P's child point 0; the core's parent point 0 is the parent port.
    EXPECT_TRUE(Near(list[3].parentPortPos, {0, -4, 0}, 1e-12));
    // Child points lie on the +y side and parent points on the -y side, so the signs show which
    // kind of point was read at each end.
    EXPECT_TRUE(Near(list[3].ownPortPos, {0, 4, 0}, 1e-12));
    // Child point i lies at x = 3 i, so point 1 is at (3, 4, 0); point 0 would give x = 0.
    EXPECT_TRUE(Near(list[5].parentPortPos, {3, 4, 0}, 1e-12)) << "C2 hangs on child point 1";
}

// The liar's interface answers for the decoy, which is docked to nothing, so no dock it reports
// leads to the core. The builder drops it without raising an error and goes on with the core's
// other ports. Beyond can be reached only through the liar, so it goes too.
TEST_F(StackOrder, VesselWhoseDocksDoNotLeadBackIsLeftOutWithWhatLiesBeyond) {
    OBJHANDLE core = Make("Core", 0);
    OBJHANDLE decoy = Make("Decoy", 1);
    // The decoy's handle is stored at registration and read when the liar is created, so the order
    // has to be decoy, registration, liar.
    testvessels::RegisterLiar(world, "Liar", Hub(), decoy);
    OBJHANDLE liar = world.CreateVessel(testvessels::Parked("Liar-1", "Liar", 2));
    OBJHANDLE beyond = Make("Beyond", 3), other = Make("Other", 4), child = Make("Child", 5);
    world.Dock(core, 0, liar, 0);
    world.Dock(liar, 1, beyond, 0);
    world.Dock(core, 1, other, 0);
    Attach(world, core, 0, child, 0);
    // Core, Liar-1, Beyond, Other and Child make five; the decoy is joined to nothing. This shows
    // that the two vessels missing from the list are left out by the builder and not by a join
    // that failed.
    ASSERT_EQ(world.Superstructure(core).size(), 5u) << "all joined as far as the host is concerned";

    const auto list = Build(core);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Core", "Other", "Child"}));
}

// Unlike a dock, an attachment that cannot be traced back raises an error. Docks are handled
// before attachments, so Docked is already in the list when the liar on child point 0 is reached.
TEST_F(StackOrder, AnAttachmentThatDoesNotLeadBackAbandonsTheRebuild) {
    OBJHANDLE core = Make("Core", 0);
    OBJHANDLE decoy = Make("Decoy", 1);
    testvessels::RegisterLiar(world, "Liar", Hub(), decoy);
    OBJHANDLE liar = world.CreateVessel(testvessels::Parked("Liar-1", "Liar", 2));
    OBJHANDLE docked = Make("Docked", 3);
    world.Dock(core, 0, docked, 0);
    Attach(world, core, 0, liar, 0);

    // Owned by the test and not made through Build, so that its contents can still be looked at
    // after the exception.
    std::vector<stack::VesselInfo> list;
    try {
        stack::BuildStackList(*world.Interface(core), list);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Strange docking anomaly in FillAttachedVesselInfo");
    }
    // The log text and the exception text are worded differently, so each is checked on its own.
    EXPECT_TRUE(world.LogContains("Strange attachment anomaly in FillAttachedVesselInfo"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Core", "Docked"})) << "records appended so far stay";
}

TEST_F(StackOrder, FailureTextsOfTheFillers) {
    OBJHANDLE core = Make("Core", 0);
    OBJHANDLE gone = Make("Gone", 1);
    // The handle stays non-null after the deletion, which makes it a different case from nullptr.
    // The deletion is followed by a frame, and the assertion below confirms that the host no
    // longer resolves the handle before the rows rely on it.
    world.Delete(gone);
    world.Frame();
    ASSERT_EQ(world.Interface(gone), nullptr);

    // The logged and the raised text have separate columns because they are not the same in every
    // row.
    struct Row {
        const char* what;
        std::function<void()> call;
        const char* logged;
        const char* raised;
    };
    // The indices sit right at the limits of the hub: docks 0 and 1 exist, so 2 is the first
    // invalid one; child points 0 and 1 exist, so 2 is invalid; there is one parent point, so 1 is
    // invalid. The "nothing there" rows use ports that exist but are empty, so they get past the
    // index check.
    const std::vector<Row> rows = {
        {"root null", [&] { stack::FillRootVesselInfo(nullptr); }, "Invalid objhandle in FillRootVesselInfo",
         "Invalid objhandle in FillRootVesselInfo"},
        {"root deleted", [&] { stack::FillRootVesselInfo(gone); }, "Invalid objhandle in FillRootVesselInfo",
         "Invalid objhandle in FillRootVesselInfo"},
        {"docked, null parent", [&] { stack::FillVesselInfo(nullptr, 0); }, "Invalid objhandle in FillVesselInfo",
         "Invalid objhandle in FillVesselInfo"},
        {"docked, deleted parent", [&] { stack::FillVesselInfo(gone, 0); }, "Invalid objhandle in FillVesselInfo",
         "Invalid objhandle in FillVesselInfo"},
        {"docked, no dock 2", [&] { stack::FillVesselInfo(core, 2); }, "Invalid parent dock id in FillVesselInfo",
         "Invalid parent dock id in FillVesselInfo"},
        {"docked, dock -1", [&] { stack::FillVesselInfo(core, -1); }, "Invalid parent dock id in FillVesselInfo",
         "Invalid parent dock id in FillVesselInfo"},
        {"docked, nothing there", [&] { stack::FillVesselInfo(core, 0); },
         "Nothing docked to parent in FillVesselInfo", "Nothing docked to parent in FillVesselInfo"},
        {"attached, null parent", [&] { stack::FillAttachedVesselInfo(nullptr, false, 0); },
         "Invalid objhandle in FillAttachedVesselInfo", "Invalid objhandle in FillAttachedVesselInfo"},
        {"attached, no point 2", [&] { stack::FillAttachedVesselInfo(core, false, 2); },
         "Invalid attach id in FillAttachedVesselInfo", "Invalid attach id in FillAttachedInfo"},
        {"attached, no parent point 1", [&] { stack::FillAttachedVesselInfo(core, true, 1); },
         "Invalid attach id in FillAttachedVesselInfo", "Invalid attach id in FillAttachedInfo"},
        {"attached, nothing there", [&] { stack::FillAttachedVesselInfo(core, false, 1); },
         "Nothing attached to parent in FillAttachedVesselInfo",
         "Nothing attached to parent in FillAttachedVesselInfo"},
    };
    for (const Row& row : rows) {
        // Several rows log the same text, so a search of the whole log could be satisfied by an
        // earlier row. The log has to grow during this call, and only its last entry is compared.
        const size_t logBefore = world.Log().size();
        try {
            row.call();
            ADD_FAILURE() << row.what << ": no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), row.raised) << row.what;
        }
        ASSERT_GT(world.Log().size(), logBefore) << row.what;
        EXPECT_NE(world.Log().back().find(row.logged), std::string::npos) << row.what << ": " << world.Log().back();
    }
}

// Roles by host group, typed from the group/role table: group -> role code.
int RoleOf(int group) {
    // Indexed by host group number, 0 to 14, with no range check. It is written out separately
    // from stack::RoleOfGroup so that the tests do not compare that function with itself. For
    // example, group 3 (pitch up) gives role 10 and group 13 (forward) gives role 4.
    static const int kRoles[15] = {1, 2, 3, 10, 11, 12, 13, 14, 15, 9, 8, 6, 7, 4, 5};
    return kRoles[group];
}

// The record is filled from a newly created vessel before any frame runs, so the tanks are still
// full: 59400 + 3600 = 63000 kg on top of the 33700 kg empty mass.
TEST(Records, PelmarinThrusterRolesTanksAndFlows) {
    host::World world(spine::TestConfig());
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    const stack::VesselInfo r = stack::FillRootVesselInfo(h);
    EXPECT_EQ(r.name, "Pelmarin-1");
    EXPECT_DOUBLE_EQ(r.mass, 33700.0 + 63000.0);
    EXPECT_DOUBLE_EQ(r.size, 6.7);
    EXPECT_TRUE(Near(r.pmi, {53.58, 53.58, 9.31}, 1e-12));
    EXPECT_EQ(r.gravityGradientDamping, world.Interface(h)->GetGravityGradientDamping());

    ASSERT_EQ(r.tanks.size(), 2u);
    EXPECT_EQ(r.tanks[0].mass, 59400.0);
    EXPECT_EQ(r.tanks[0].maxMass, 59400.0);
    EXPECT_EQ(r.tanks[1].maxMass, 3600.0);
    // These three values are the same for both tanks in a freshly filled record.
    for (const stack::TankInfo& t : r.tanks) {
        EXPECT_EQ(t.efficiency, 1.0);
        EXPECT_EQ(t.workValue, 0.0);
        EXPECT_EQ(t.costWeight, 1.0);
    }

    // Expected roles from the vessel's group table (R-number members).
    std::vector<std::set<int>> roles(22);
    // The 22 thrusters are laid out as index 0 for the dummy in the main group, 1 to 3 for the
    // engines and 4 to 21 for R1 to R18.
    roles[0] = {RoleOf(0)};
    const std::vector<std::pair<int, std::vector<int>>> groups = {
        {3, {1, 3, 6, 8}},  {4, {2, 4, 5, 7}},  {7, {1, 5, 4, 8}}, {8, {2, 6, 3, 7}},
        {11, {1, 5, 3, 7}}, {12, {2, 6, 4, 8}}, {5, {9, 12}},      {6, {10, 11}},
        {10, {9, 11}},      {9, {10, 12}},      {13, {13, 14, 15, 16}}, {14, {17, 18}}};
    for (const auto& [g, members] : groups) {
        // R-number n sits at index n + 3. R9, for example, is index 12; groups 5 and 10 name it,
        // so its expected roles are 12 and 8. Sets make the order of the table's rows irrelevant.
        for (int rn : members) roles[rn + 3].insert(RoleOf(g));
    }
    ASSERT_EQ(r.thrusters.size(), 22u);
    for (size_t i = 0; i < 22; ++i) {
        const stack::ThrusterInfo& t = r.thrusters[i];
        // Compared as sets, so the order of the roles within a record is left open, and a role
        // listed twice would not show up here.
        EXPECT_EQ(std::set<int>(t.roles.begin(), t.roles.end()), roles[i]) << "thruster " << i;
        // The dummy and the engines draw on tank 0, the R thrusters on tank 1.
        EXPECT_EQ(t.tankIndex, i < 4 ? 0 : 1) << "thruster " << i;
    }
    // A thruster in a rotation and a translation group carries both roles.
    EXPECT_EQ(roles[4], (std::set<int>{10, 14, 6})) << "R1: pitch up, bank left, up";
    EXPECT_TRUE(r.thrusters[1].roles.empty()) << "engines are only in a user group";

    // Flows at full thrust: thrust / (exhaust velocity x efficiency).
    EXPECT_EQ(r.thrusters[0].massFlowVac, 0.0) << "the thrustless dummy";
    // 111000 N / 8034.39 m/s is about 13.816 kg/s. The reference flow below is the same, so these
    // engines lose nothing between vacuum and the reference pressure.
    EXPECT_NEAR(r.thrusters[1].massFlowVac, 111000.0 / 8034.39, 1e-9);
    EXPECT_NEAR(r.thrusters[1].massFlowRef, 111000.0 / 8034.39, 1e-9);
    EXPECT_NEAR(r.thrusters[4].massFlowVac, 200.0 / 3139.2, 1e-12);
    EXPECT_NEAR(r.thrusters[1].ispVac, 8034.39, 1e-9);
    EXPECT_NEAR(r.thrusters[1].maxThrustRef, 111000.0, 1e-9);
    EXPECT_TRUE(Near(r.thrusters[1].ref, {0, -1.484836, -15.35}, 1e-9));
    EXPECT_TRUE(Near(r.thrusters[12].dir, {-1, 0, 0}, 1e-12)) << "R9";
}

TEST(Records, OddThrustersOfATestVessel) {
    host::World world(spine::TestConfig());
    Layout l;
    // Tank 1 is empty and has half efficiency. Thruster 2 draws on it and is still expected to
    // have a flow, so the flow is a full-thrust rating that does not depend on the load.
    l.tanks = {{100.0, 80.0, 1.0}, {100.0, 0.0, 0.5}};
    l.thrusters = {
        {{0, 0, 0}, {0, 0, 1}, 10.0, -1, 1000.0, {THGROUP_ATT_PITCHUP}},                         // no resource
        {{0, 0, 0}, {0, 0, 1}, 10.0, 0, 0.0, {THGROUP_ATT_FORWARD}},                             // no exhaust velocity
        {{0, 0, 0}, {0, 0, 1}, 10.0, 1, 1000.0, {THGROUP_ATT_BANKRIGHT, THGROUP_ATT_RIGHT}},     // half efficiency
        {{1, 2, 3}, {0, 1, 0}, 10.0, 0, 1000.0, {}},                                             // in no group
        {{0, 0, 0}, {0, 0, 1}, 10.0, 0, 1000.0, {THGROUP_MAIN, THGROUP_HOVER, THGROUP_ATT_UP}},
    };
    testvessels::RegisterLayout(world, "Odd", 0, l);
    OBJHANDLE h = world.CreateVessel(testvessels::Parked("Odd-1", "Odd", 0));
    const stack::VesselInfo r = stack::FillRootVesselInfo(h);
    ASSERT_EQ(r.thrusters.size(), 5u);
    ASSERT_EQ(r.tanks.size(), 2u);
    EXPECT_EQ(r.tanks[1].efficiency, 0.5);
    EXPECT_EQ(r.tanks[1].mass, 0.0);

    struct Row {
        int tank;
        double flow;
        std::set<int> roles;
    };
    // Without a tank or without an exhaust velocity the flow is 0, not the result of a division by
    // zero, and the roles are kept. At half efficiency the flow doubles: 10 / (1000 x 0.5) = 0.02
    // kg/s against 0.01. The last thruster collects roles from main, hover and up: 1, 3 and 6.
    const Row rows[5] = {{-1, 0.0, {10}}, {0, 0.0, {4}}, {1, 10.0 / (1000.0 * 0.5), {15, 9}}, {0, 0.01, {}},
                         {0, 0.01, {1, 3, 6}}};
    for (int i = 0; i < 5; ++i) {
        const stack::ThrusterInfo& t = r.thrusters[i];
        EXPECT_EQ(t.tankIndex, rows[i].tank) << i;
        EXPECT_NEAR(t.massFlowVac, rows[i].flow, 1e-15) << i;
        EXPECT_NEAR(t.massFlowRef, rows[i].flow, 1e-15) << i;
        EXPECT_EQ(std::set<int>(t.roles.begin(), t.roles.end()), rows[i].roles) << i;
    }
    EXPECT_TRUE(Near(r.thrusters[3].ref, {1, 2, 3}, 1e-12));
    EXPECT_TRUE(Near(r.thrusters[3].dir, {0, 1, 0}, 1e-12));
}

TEST(RoleCodes, HostGroupsToRoles) {
    // Covers every group the table knows; the checks after it take the user group 64 and the
    // numbers just outside the range on both sides.
    for (int g = 0; g <= 14; ++g) EXPECT_EQ(stack::RoleOfGroup(g), RoleOf(g)) << "group " << g;
    EXPECT_EQ(stack::RoleOfGroup(64), stack::ROLE_NONE);
    EXPECT_EQ(stack::RoleOfGroup(15), stack::ROLE_NONE);
    EXPECT_EQ(stack::RoleOfGroup(-1), stack::ROLE_NONE);
}

// Members are initialised in the order they are declared, so world must stay ahead of h, and h
// ahead of p. All three are ready before the constructor body registers the keg class. A keg
// weighs 2000 kg: 1000 kg empty and 1000 kg of propellant.
class PelmarinStack : public ::testing::Test {
protected:
    PelmarinStack() {
        Layout keg;
        keg.tanks = {{2000.0, 1000.0}};
        testvessels::RegisterLayout(world, "Keg", 0, keg);
    }
    host::World world{spine::TestConfig()};
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
};

TEST_F(PelmarinStack, StackMassIsLiveAndRebuildsAnEmptyList) {
    OBJHANDLE k = world.CreateVessel(testvessels::Parked("Keg-1", "Keg", 3));
    world.Dock(h, 0, k, 0);
    // No frame has run since the docking, so nothing but StackMass itself can fill the list again.
    p->stackState.stackList.clear();
    EXPECT_DOUBLE_EQ(pelmarin::StackMass(*p, p->stackState), 96700.0 + 2000.0);
    ASSERT_EQ(p->stackState.stackList.size(), 2u) << "rebuilt because it was empty";
    // Burnt propellant shows at once, without a rebuild.
    world.Interface(k)->SetPropellantMass(world.Interface(k)->GetPropellantHandleByIndex(0), 250.0);
    EXPECT_DOUBLE_EQ(pelmarin::StackMass(*p, p->stackState), 96700.0 + 1250.0);
    // Two masses exist side by side: the record's is a snapshot from the rebuild, while StackMass
    // asks the vessels. Code that needs the current mass must not add up the records.
    EXPECT_EQ(p->stackState.stackList[1].mass, 2000.0) << "the record keeps the rebuild's value";
    // A vessel deleted since the rebuild no longer counts (and is not touched).
    world.Delete(k);
    world.Frame();
    // With the flag cleared and two records still in the list, the mass has to be worked out from
    // a list that names a vessel which no longer exists. The ground contact check then walks the
    // same stale list.
    p->stackState.stackChanged = false;
    ASSERT_EQ(p->stackState.stackList.size(), 2u);
    EXPECT_DOUBLE_EQ(pelmarin::StackMass(*p, p->stackState), world.Interface(h)->GetMass());
    EXPECT_FALSE(pelmarin::StackHasGroundContact(*p, p->stackState));
}

// The planted table entry serves as a marker: it shows whether a rebuild cleared the table or left
// it alone.
TEST_F(PelmarinStack, RecomputeClearsTheStringsOfALoneCore) {
    p->rcs.rcsStringTable[10] = {stack::RcsEntry{"Pelmarin-1", 4, 4, 1.0}};
    world.Frame();  // the flag set at creation is consumed
    EXPECT_TRUE(p->rcs.rcsStringTable.empty());
    // With automatic recomputation off, a bigger stack keeps them as they are.
    p->rcs.rcsAutoRecompute = false;
    // Planted again because the first frame emptied the table.
    p->rcs.rcsStringTable[10] = {stack::RcsEntry{"Pelmarin-1", 4, 4, 1.0}};
    OBJHANDLE k = world.CreateVessel(testvessels::Parked("Keg-1", "Keg", 3));
    world.Dock(h, 0, k, 0);
    world.Frame();
    EXPECT_EQ(p->stackState.stackList.size(), 2u);
    // The list has followed the docking while the strings stayed: the switch holds back the
    // recomputation of the strings, not the rebuild of the stack.
    EXPECT_EQ(p->rcs.rcsStringTable.size(), 1u);
    // Undocking everything clears them.
    world.Undock(h, 0);
    world.Frame();
    // The switch is still off here, so a core on its own loses its strings whatever the setting.
    EXPECT_TRUE(p->rcs.rcsStringTable.empty());
}

TEST_F(PelmarinStack, ChangesFurtherOutInTheStackAreNoticed) {
    OBJHANDLE a = world.CreateVessel(testvessels::Parked("A", "Keg", 3));
    OBJHANDLE b = world.CreateVessel(testvessels::Parked("B", "Keg", 5));
    // A takes the core with its dock 1, which leaves its dock 0 free for B, one step away from the
    // core.
    world.Dock(h, 0, a, 1);
    world.Frame();
    // The core gets no dock event for either of these.
    world.Dock(a, 0, b, 1);
    // The flag is still down right after the docking, so the frame that follows has to find the
    // change by other means.
    EXPECT_FALSE(p->stackState.stackChanged);
    world.Frame();
    EXPECT_EQ(Names(p->stackState.stackList), (std::vector<std::string>{"Pelmarin-1", "A", "B"}));
    world.Undock(a, 0);
    world.Frame();
    EXPECT_EQ(Names(p->stackState.stackList), (std::vector<std::string>{"Pelmarin-1", "A"}));
    // Three frames have run by now, hence a tolerance in place of the exact comparison used before
    // any frame.
    EXPECT_NEAR(pelmarin::StackMass(*p, p->stackState), 96700.0 + 2000.0, 1e-3);  // less the hydrogen boiled off
}

// The same flights with the host's stack counter and without it (a host that
// lacks it: the members are walked every frame): the same results.
class PelmarinStackCounter : public PelmarinStack, public ::testing::WithParamInterface<bool> {
protected:
    // The base fixture has already created the Pelmarin, and no frame has run yet, so the counter
    // is swapped out before its first use.
    PelmarinStackCounter() {
        EXPECT_TRUE(p->stackState.stackGeneration.Available()) << "this host counts";
        if (!GetParam()) p->stackState.stackGeneration = stack::StackGeneration::None();
    }
};
INSTANTIATE_TEST_SUITE_P(HostCounter, PelmarinStackCounter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Counted" : "Walked"; });

// No event reaches the core for changes beyond its own ports: each is found
// on the next frame all the same, and the stack's mass is what the host holds
// for the vessels joined after it.
TEST_P(PelmarinStackCounter, EveryChangeBeyondTheCoresPortsIsFoundOnTheNextFrame) {
    // Slot 1, because the keg's layout is in slot 0 and is read again for each keg created;
    // reusing that slot would turn Keg-1 below into a hub.
    testvessels::RegisterLayout(world, "Hub", 1, Hub());
    OBJHANDLE hub = world.CreateVessel(testvessels::Parked("Hub-1", "Hub", 3));
    OBJHANDLE pod = world.CreateVessel(testvessels::Parked("Pod", "Hub", 5));
    OBJHANDLE keg = world.CreateVessel(testvessels::Parked("Keg-1", "Keg", 7));
    // Joined by the hub's dock 1, so that its dock 0 stays free for the keg. The frame then builds
    // the starting stack of two.
    world.Dock(h, 0, hub, 1);
    world.Frame();
    VESSEL* hv = world.Interface(hub);
    struct Row {
        const char* what;
        std::function<void()> change;
        std::vector<OBJHANDLE> joined;  // after the change, in stack order
    };
    // The rows build on each other and must run in this order. In the second row the keg comes
    // before the pod, though the pod joined first, because docks are listed ahead of attachments.
    const Row rows[] = {
        {"a pod attached to the hub", [&] { Attach(world, hub, 0, pod, 0); }, {h, hub, pod}},
        {"a keg docked to the hub", [&] { world.Dock(hub, 0, keg, 1); }, {h, hub, keg, pod}},
        {"the pod detached", [&] { ASSERT_TRUE(hv->DetachChild(hv->GetAttachmentHandle(false, 0), 0.0)); },
         {h, hub, keg}},
        {"the keg undocked", [&] { world.Undock(hub, 0); }, {h, hub}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.change();
        EXPECT_FALSE(p->stackState.stackChanged);
        world.Frame();
        std::vector<std::string> names;
        // Summed after the frame, so hydrogen boiled off in that frame is missing from both sides
        // and the masses can be compared exactly.
        double hostMass = 0.0;
        for (OBJHANDLE o : r.joined) {
            names.push_back(world.Interface(o)->GetName());
            hostMass += world.Interface(o)->GetMass();
        }
        EXPECT_EQ(Names(p->stackState.stackList), names);
        EXPECT_DOUBLE_EQ(pelmarin::StackMass(*p, p->stackState), hostMass);
    }
}

// The liar hangs on the hub, so the rebuild during the pre-step raises its error after the core
// and the hub have been appended. The test then separates what came after the error in the same
// pre-step from what the host calls later.
TEST_F(PelmarinStack, ARaisedErrorAbandonsTheRestOfThePreStepOnly) {
    testvessels::RegisterLayout(world, "Hub", 1, Hub());
    OBJHANDLE hub = world.CreateVessel(testvessels::Parked("Hub-1", "Hub", 3));
    OBJHANDLE decoy = world.CreateVessel(testvessels::Parked("Decoy", "Hub", 5));
    testvessels::RegisterLiar(world, "Liar", Hub(), decoy);
    OBJHANDLE liar = world.CreateVessel(testvessels::Parked("Liar-1", "Liar", 7));
    world.Dock(h, 0, hub, 0);
    Attach(world, hub, 0, liar, 0);
    VESSEL* v = world.Interface(h);
    // The moments expected below are those of the record with full tanks; finding them unchanged
    // with the main tank emptied is the sign that they were not set again.
    v->SetPropellantMass(p->body.mainTank, 0.0);

    world.Frame();
    EXPECT_TRUE(world.LogContains("Strange attachment anomaly in FillAttachedVesselInfo"));
    EXPECT_EQ(Names(p->stackState.stackList), (std::vector<std::string>{"Pelmarin-1", "Hub-1"}));
    VECTOR3 pmi;
    v->GetPMI(pmi);
    EXPECT_TRUE(Near(pmi, {53.58, 53.58, 9.31}, 1e-12)) << "the mass properties stage did not run";
    // One frame has run, so a mission time of exactly one step means the post-step ran once.
    EXPECT_EQ(p->body.missionTime, world.Step()) << "the post-step still ran";
    // The liar is still attached, and the frames keep counting: 1 + 2 = 3.
    world.RunFrames(2);
    EXPECT_EQ(world.FrameCount(), 3);
}

}  // namespace
