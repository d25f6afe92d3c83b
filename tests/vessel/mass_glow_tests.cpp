// Mass properties that follow the propellant load, and the reactor glow on the
// mesh material, as the host reports them after a frame.
#include <cmath>
#include <limits>

#include "../stack/test_vessels.h"
#include "pelmarin_fixture.h"

namespace {

using spine::AsPelmarin;

// The members are initialised in the order they are declared: the world first, then the vessel in
// it, then the two pointers. v and p point to the same vessel, once through the host's interface
// and once as the module's class, so a change made through one shows through the other.
class MassProperties : public ::testing::Test {
protected:
    // Half-second steps: the drain test multiplies the burn rate by this 0.5.
    host::World world{spine::TestConfig(0.5)};
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    VESSEL* v = world.Interface(h);
    Pelmarin* p = AsPelmarin(world, h);
};

TEST_F(MassProperties, InertiaAndCentreOfGravityBetweenEmptyAndFull) {
    // Read before the first frame, because the frames below move the elevation away from this
    // value.
    const double cogFull = p->body.cogFull;
    EXPECT_EQ(cogFull, 0.0) << "the host's elevation before any set-up";
    struct Row {
        double main, second;  // [kg]
    };
    // Full, both empty, main empty with the second full, half, a quarter.
    const Row rows[] = {{59400, 3600}, {0, 0}, {0, 3600}, {29700, 1800}, {15750, 0}, {59400, 3600}};
    for (const Row& row : rows) {
        v->SetPropellantMass(p->body.mainTank, row.main);
        v->SetPropellantMass(p->body.secondTank, row.second);
        // The fraction counts both tanks together against 59400 + 3600 = 63000 kg. The row {29700,
        // 1800} gives f = 0.5, so a z inertia of 8.78 and an elevation of 1.0; {15750, 0} gives
        // 0.25.
        const double f = (row.main + row.second) / 63000.0;
        world.Frame();
        VECTOR3 pmi;
        v->GetPMI(pmi);
        const VECTOR3 expected{16.91 + f * (53.58 - 16.91), 16.91 + f * (53.58 - 16.91), 8.25 + f * (9.31 - 8.25)};
        EXPECT_TRUE(spine::Near(pmi, expected, 1e-9)) << "f = " << f << ": " << pmi;
        EXPECT_NEAR(v->GetCOG_elev(), (1.0 - f) * 2.0 + f * cogFull, 1e-9) << "f = " << f;
        // Unchanged load (but for the hydrogen boiled off): the next step's
        // shift is zero and nothing moves.
        const double fNow = (v->GetPropellantMass(p->body.mainTank) + v->GetPropellantMass(p->body.secondTank)) / 63000.0;
        world.Frame();
        EXPECT_NEAR(v->GetCOG_elev(), (1.0 - fNow) * 2.0 + fNow * cogFull, 1e-9) << "f = " << f;
    }
    // f = 3600 / 63000 for an empty main tank and a full second tank.
    v->SetPropellantMass(p->body.mainTank, 0.0);
    v->SetPropellantMass(p->body.secondTank, 3600.0);
    world.Frame();
    VECTOR3 pmi;
    v->GetPMI(pmi);
    // 36.67 is 53.58 - 16.91, so about 19.0054 is expected. The fraction is cut to ten digits,
    // which alone costs about 1.6e-9, hence the wider tolerance here.
    EXPECT_NEAR(pmi.x, 16.91 + 0.0571428571 * 36.67, 1e-6);
}

TEST_F(MassProperties, FollowADrainingTankFrameByFrame) {
    // The RCS forward group burns the second tank: 4 x 200 N at 3139.2 m/s.
    v->SetPropellantMass(p->body.mainTank, 0.0);
    v->SetThrusterGroupLevel(THGROUP_ATT_FORWARD, 1.0);
    double lastElev = v->GetCOG_elev();
    double lastSecond = v->GetPropellantMass(p->body.secondTank);
    for (int i = 0; i < 20; ++i) {
        world.Frame();
        const double second = v->GetPropellantMass(p->body.secondTank);
        // 800 / 3139.2 is 0.2548 kg/s, so about 0.1274 kg leaves the tank in each half-second
        // frame.
        EXPECT_NEAR(lastSecond - second, 800.0 / 3139.2 * 0.5, 1e-9) << "frame " << i;
        // The shift follows the load as it was at the start of the frame.
        const double f = lastSecond / 63000.0;
        EXPECT_NEAR(v->GetCOG_elev(), (1.0 - f) * 2.0 + f * p->body.cogFull, 1e-9) << "frame " << i;
        VECTOR3 pmi;
        v->GetPMI(pmi);
        EXPECT_NEAR(pmi.z, 8.25 + f * (9.31 - 8.25), 1e-9);
        // Before the first frame the elevation does not yet reflect the main tank emptied by hand,
        // so that step says nothing about draining and is not compared.
        if (i > 0) {
            EXPECT_GT(v->GetCOG_elev(), lastElev) << "toward the empty elevation";
        }
        lastElev = v->GetCOG_elev();
        lastSecond = second;
    }
}

// The docked vessel holds 50000 in its tank. Were it counted, f would be about 0.79 and the x
// inertia about 46.0 instead of the empty 16.91.
TEST_F(MassProperties, DockedPropellantDoesNotCount) {
    testvessels::Layout tank;
    tank.tanks = {{50000.0, 50000.0}};
    testvessels::RegisterLayout(world, "Keg", 0, tank);
    OBJHANDLE k = world.CreateVessel(testvessels::Parked("Keg-1", "Keg", 4));
    world.Dock(h, 0, k, 0);
    v->SetPropellantMass(p->body.mainTank, 0.0);
    v->SetPropellantMass(p->body.secondTank, 0.0);
    world.Frame();
    VECTOR3 pmi;
    v->GetPMI(pmi);
    EXPECT_TRUE(spine::Near(pmi, {16.91, 16.91, 8.25}, 1e-12)) << pmi;
    EXPECT_NEAR(v->GetCOG_elev(), 2.0, 1e-12);
}

// The emissive colour of the material group 7 is drawn with.
COLOUR4 GlowOf(host::World& world, OBJHANDLE h) {
    MESHHANDLE mesh = world.Interface(h)->GetMesh(world.Visual(h), 0);
    // The material is found through the group's own index, since a group's number and its
    // material's number need not agree.
    MESHGROUP* group = oapiMeshGroup(mesh, 7);
    return oapiMeshMaterial(mesh, group->MtrlIdx)->emissive;
}

class Glow : public ::testing::Test {
protected:
    host::World world{spine::TestConfig()};
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
};

TEST_F(Glow, FollowsTheReactorThrust) {
    // GlowOf reads the mesh through the visual, so without one the rows below could not be
    // checked.
    ASSERT_NE(world.Visual(h), nullptr);
    struct Row {
        double thrust;  // [N]
        float r, g, b;
    };
    // The temperatures are proportional to the thrust, 111000 N standing for 2900 K; 1500 K is
    // then about 57414 N. With no thrust a fixed grey is expected instead of a computed colour.
    const Row rows[] = {
        {111000.0, 1.0f, 0.896f, 0.259f},           // 2900 K
        {111000.0 * 1500.0 / 2900.0, 1.0f, 0.343f, 0.0f},  // 1500 K
        {0.0, 0.3f, 0.3f, 0.3f},
    };
    for (const Row& row : rows) {
        p->engines.reactorThrust = row.thrust;
        world.Frame();
        const COLOUR4 c = GlowOf(world, h);
        // The expected colours have three decimals, so 6e-4 is just over their rounding error of
        // 5e-4.
        EXPECT_NEAR(c.r, row.r, 6e-4) << row.thrust << " N";
        EXPECT_NEAR(c.g, row.g, 6e-4) << row.thrust << " N";
        EXPECT_NEAR(c.b, row.b, 6e-4) << row.thrust << " N";
    }
}

TEST_F(Glow, NoNaNReachesTheMaterialAtAnyThrust) {
    // 1065 N and 1070 N are about 27.8 K and 28.0 K on the scale of 2900 K at 111000 N. 1e-300 and
    // the smallest denormal, 5e-324, try results that underflow; 1e300 and infinity try those that
    // overflow.
    const double thrusts[] = {1000.0, 1065.0, 1070.0, 1e-300, 1e-9, 1.0, 5e-324, 110999.0, 1e6, 1e300,
                              std::numeric_limits<double>::infinity(), std::nan(""), -5.0};
    for (double t : thrusts) {
        p->engines.reactorThrust = t;
        world.Frame();
        const COLOUR4 c = GlowOf(world, h);
        for (float x : {c.r, c.g, c.b}) {
            EXPECT_FALSE(std::isnan(x)) << t << " N";
            EXPECT_GE(x, 0.0f) << t << " N";
            EXPECT_LE(x, 1.0f) << t << " N";
        }
    }
    // Too cold to normalise: the cold-core colour.
    for (double t : {1000.0, 1065.0, 1e-9}) {
        p->engines.reactorThrust = t;
        world.Frame();
        const COLOUR4 c = GlowOf(world, h);
        // Compared exactly, because the cold-core colour is a constant and not the result of a
        // calculation.
        EXPECT_EQ(c.r, 0.3f) << t << " N";
        EXPECT_EQ(c.g, 0.3f) << t << " N";
        EXPECT_EQ(c.b, 0.3f) << t << " N";
    }
}

TEST(GlowMesh, AMeshWithoutGroupSevenIsLeftAlone) {
    host::World world(spine::TestConfig());
    host::MeshSpec small;
    small.groupMaterials = {0, 1, 2, 3, 4, 5, 6};  // groups 0..6 only
    small.materialCount = 7;
    // Registered under the vessel's mesh name before the vessel is created, so that its visual is
    // built from this mesh; the group count below confirms it.
    world.RegisterMesh("Pelmarin", small);
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
    MESHHANDLE mesh = world.Interface(h)->GetMesh(world.Visual(h), 0);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(oapiMeshGroupCount(mesh), 7u);
    std::vector<COLOUR4> before;
    for (DWORD m = 0; m < 7; ++m) before.push_back(oapiMeshMaterial(mesh, m)->emissive);
    // With a group 7 this thrust would set a green of 0.896, so an index past the end, or a
    // fallback to another group, would show in one of the seven materials.
    p->engines.reactorThrust = 111000.0;
    world.RunFrames(2);
    for (DWORD m = 0; m < 7; ++m) {
        const COLOUR4 now = oapiMeshMaterial(mesh, m)->emissive;
        EXPECT_EQ(now.r, before[m].r);
        EXPECT_EQ(now.g, before[m].g);
        EXPECT_EQ(now.b, before[m].b);
    }
}

TEST(GlowMesh, NoVisualNoWork) {
    host::World world(spine::TestConfig());
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    Pelmarin* p = AsPelmarin(world, h);
    // Copied first, as the same handle is handed back to clbkVisualCreated further down.
    VISHANDLE vis = p->body.visualHandle;
    const COLOUR4 before = GlowOf(world, h);
    // Only the vessel is told that the visual is gone. The host keeps the mesh, so GlowOf can
    // still read the material and show that the frame did not touch it.
    p->clbkVisualDestroyed(vis, 0);
    p->engines.reactorThrust = 111000.0;
    world.Frame();
    const COLOUR4 after = GlowOf(world, h);
    EXPECT_EQ(after.r, before.r);
    EXPECT_EQ(after.g, before.g);
    EXPECT_EQ(after.b, before.b);
    p->clbkVisualCreated(vis, 1);
    // Once the vessel has its visual again, the thrust set earlier reaches the material within one
    // frame.
    world.Frame();
    EXPECT_NEAR(GlowOf(world, h).g, 0.896f, 6e-4);
}

}  // namespace
