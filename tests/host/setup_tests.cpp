// World::Setup: what a vessel class declared, read back from the host as a
// plain record, and refused for a handle that is no live vessel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures.h"

using namespace host;
using namespace hosttest;

namespace {

// Passes one vessel through the declaration calls and checks that the host's record gives back the
// same literals. DeclareEverything travels in a Script, which SetScript installs before
// CreateVessel so that the new vessel runs it. The record's lists follow creation order, and links
// to tanks and thrusters are indices into those lists, with -1 for no tank. The script is state
// outside the World, so the first test clears it at the end and the second clears it before making
// a vessel. The second test follows one handle from live through deleted to removed.
VesselSpawn At(const std::string& name) {
    VesselSpawn s;
    s.name = name;
    s.className = "Scripted";
    // Distance 7e6 m along x with the velocity along z, at right angles to it and of size sqrt(GM
    // / r), the speed of a circular orbit: about 7.5 km/s for Earth.
    s.rpos = {7e6, 0, 0};
    s.rvel = {0, 0, std::sqrt(kEarthGM / 7e6)};
    return s;
}

// Compares each component to within 4 units in the last place. A failure is reported at these
// lines and not at the caller's, so the text has to name the vector.
void ExpectVec(const VECTOR3& got, const VECTOR3& want, const std::string& what) {
    EXPECT_DOUBLE_EQ(got.x, want.x) << what;
    EXPECT_DOUBLE_EQ(got.y, want.y) << what;
    EXPECT_DOUBLE_EQ(got.z, want.z) << what;
}

// The record test compares this function's address with the one reported. The body still fills all
// three outputs, so a call from the host would get defined coefficients.
void Coefficients(VESSEL*, double aoa, double, double, void*, double* cl, double* cm, double* cd) {
    *cl = 2 * aoa;
    *cm = 0;
    *cd = 0.1;
}

int g_airfoilContext = 0;
const UINT kHingeGroups[] = {4, 9};
const UINT kFlapGroups[] = {11};
// The record is expected to hold the addresses of these two transforms, so they have static
// lifetime and outlive the vessel. The count after each group array has to match its length: 2 for
// the hinge, 1 for the flap.
MGROUP_ROTATE g_hinge(0, kHingeGroups, 2, {1, 0, 2}, {0, 1, 0}, 0.5f);
MGROUP_TRANSLATE g_flap(1, kFlapGroups, 1, {0, 0, 0.3});
PARTICLESTREAMSPEC g_plume{};

// Declares one of everything, each with values that differ, so that a field
// read from the wrong place shows.
void DeclareEverything(VESSEL* v) {
    v->SetSize(3.5);
    v->SetEmptyMass(1200);
    v->SetPMI({2, 3, 4});
    v->SetCrossSections({10, 11, 12});
    v->SetRotDrag({0.1, 0.2, 0.3});
    v->SetTouchdownPoints({0, -1, 2}, {-1, -1, -2}, {1, -1, -2});
    v->SetClipRadius(7.5);
    v->SetCameraOffset({0, 0.5, 3});
    v->EnableTransponder(true);
    v->SetTransponderChannel(17);

    // Maximum and initial mass differ, 500 against 100, so a record that gave the fill level as
    // the capacity would fail. The second tank leaves out the later arguments to test the
    // defaults, an efficiency of 1 among them.
    PROPELLANT_HANDLE main = v->CreatePropellantResource(500, 100, 0.9);
    PROPELLANT_HANDLE rcs = v->CreatePropellantResource(50);
    THRUSTER_HANDLE engine = v->CreateThruster({0, 0, -2}, {0, 0, 1}, 4000, main, 3000, 2500, 90000);
    THRUSTER_HANDLE left = v->CreateThruster({1, 0, 0}, {-1, 0, 0}, 20, rcs, 700);
    // No tank is passed here, which the record has to show as -1 and not as index 0, a real tank.
    THRUSTER_HANDLE right = v->CreateThruster({-1, 0, 0}, {1, 0, 0}, 20);
    // Thrusters 2 and 1, against creation order, so a record that sorted the group by index would
    // fail.
    THRUSTER_HANDLE pair[] = {right, left};
    v->CreateThrusterGroup(&engine, 1, THGROUP_MAIN);
    v->CreateThrusterGroup(pair, 2, THGROUP_ATT_LEFT);

    DOCKHANDLE front = v->CreateDock({0, 0, 3}, {0, 0, 1}, {0, 1, 0});
    v->CreateDock({0, 0, -3}, {0, 0, -1}, {1, 0, 0});
    v->EnableIDS(front, true);
    v->SetIDSChannel(front, 42);
    // The first argument tells whether the point faces a parent: HOLD, with false, belongs in the
    // child list and FOOT, with true, in the parent list.
    v->CreateAttachment(false, {0, 2, 0}, {0, 1, 0}, {0, 0, 1}, "HOLD");
    v->CreateAttachment(true, {0, -2, 0}, {0, -1, 0}, {0, 0, -1}, "FOOT", true);

    v->CreateAirfoil3(LIFT_HORIZONTAL, {0, 0.25, -1}, Coefficients, &g_airfoilContext, 1.5, 6, 4.5);

    v->AddExhaust(engine, 8, 0.75);
    v->AddExhaust(left, 1, 0.1, {1.2, 0, 0}, {1, 0, 0});
    g_plume.srcsize = 1.25;
    g_plume.levelmap = PARTICLE_LVL_SQRT;
    v->AddExhaustStream(engine, {0, 0, -3}, &g_plume);
    v->AddExhaustStream(left, {1, 0, 0});

    v->AddMesh("Hull");
    // This offset ends with the function, while the test reads it later through the record, so the
    // host must have copied the vector and not just the pointer.
    const VECTOR3 podOffset{0, 1, 0};
    v->AddMesh("Pod", &podOffset);
    v->SetMeshVisibilityMode(1, 3);

    UINT anim = v->CreateAnimation(0.25);
    ANIMATIONCOMPONENT_HANDLE hinge = v->AddAnimationComponent(anim, 0, 0.5, &g_hinge);
    // The flap takes the second half of the animation's range, 0.5 to 1, as a child of the hinge,
    // which takes 0 to 0.5.
    v->AddAnimationComponent(anim, 0.5, 1, &g_flap, hinge);
}

}  // namespace

TEST(Setup, ReportsWhatTheClassDeclared) {
    World w(EarthOnly());
    Register(w);
    Script sc;
    sc.setup = DeclareEverything;
    SetScript(sc);
    OBJHANDLE h = w.CreateVessel(At("Kit"));
    VESSEL* v = w.Interface(h);
    ASSERT_NE(v, nullptr);
    const VesselSetup s = w.Setup(h);

    EXPECT_EQ(s.name, "Kit");
    EXPECT_EQ(s.className, "Scripted");
    EXPECT_DOUBLE_EQ(s.size, 3.5);
    EXPECT_DOUBLE_EQ(s.emptyMass, 1200);
    ExpectVec(s.pmi, {2, 3, 4}, "pmi");
    ExpectVec(s.crossSections, {10, 11, 12}, "cross sections");
    ExpectVec(s.rotDrag, {0.1, 0.2, 0.3}, "rotational drag");
    // Fatal size checks come before the indexing here and below, since an index past the end would
    // be undefined.
    ASSERT_EQ(s.touchdown.size(), 3u);
    ExpectVec(s.touchdown[0], {0, -1, 2}, "touchdown 1");
    ExpectVec(s.touchdown[2], {1, -1, -2}, "touchdown 3");
    EXPECT_DOUBLE_EQ(s.clipRadius, 7.5);
    ExpectVec(s.cameraOffset, {0, 0.5, 3}, "camera");
    EXPECT_TRUE(s.transponderEnabled);
    EXPECT_EQ(s.transponderChannel, 17u);

    ASSERT_EQ(s.tanks.size(), 2u);
    EXPECT_EQ(s.tanks[0].handle, v->GetPropellantHandleByIndex(0));
    EXPECT_DOUBLE_EQ(s.tanks[0].maxMass, 500);
    EXPECT_DOUBLE_EQ(s.tanks[0].efficiency, 0.9);
    EXPECT_DOUBLE_EQ(s.tanks[1].maxMass, 50);
    EXPECT_DOUBLE_EQ(s.tanks[1].efficiency, 1.0);

    ASSERT_EQ(s.thrusters.size(), 3u);
    const VesselSetup::ThrusterSetup& engine = s.thrusters[0];
    EXPECT_EQ(engine.handle, v->GetThrusterHandleByIndex(0));
    ExpectVec(engine.pos, {0, 0, -2}, "engine position");
    ExpectVec(engine.dir, {0, 0, 1}, "engine direction");
    EXPECT_DOUBLE_EQ(engine.maxThrust0, 4000);
    EXPECT_DOUBLE_EQ(engine.isp0, 3000);
    EXPECT_DOUBLE_EQ(engine.ispRef, 2500);
    EXPECT_DOUBLE_EQ(engine.pRef, 90000);
    EXPECT_EQ(engine.tank, 0);
    EXPECT_EQ(s.thrusters[1].tank, 1);
    EXPECT_DOUBLE_EQ(s.thrusters[1].ispRef, 0.0) << "none given";
    EXPECT_DOUBLE_EQ(s.thrusters[1].pRef, kDefaultRefPressure);
    EXPECT_EQ(s.thrusters[2].tank, -1) << "made without a tank";

    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[0].type, THGROUP_MAIN);
    EXPECT_EQ(s.groups[0].thrusters, std::vector<int>{0});
    EXPECT_EQ(s.groups[1].type, THGROUP_ATT_LEFT);
    EXPECT_EQ(s.groups[1].handle, v->GetThrusterGroupHandle(THGROUP_ATT_LEFT));
    // The extra parentheses keep the comma in {2, 1} from splitting the macro's arguments.
    EXPECT_EQ(s.groups[1].thrusters, (std::vector<int>{2, 1})) << "in the order given, not by index";

    ASSERT_EQ(s.docks.size(), 2u);
    EXPECT_EQ(s.docks[0].handle, v->GetDockHandle(0));
    ExpectVec(s.docks[0].pos, {0, 0, 3}, "front dock");
    EXPECT_TRUE(s.docks[0].idsEnabled);
    EXPECT_EQ(s.docks[0].idsChannel, 42u);
    ExpectVec(s.docks[1].rot, {1, 0, 0}, "aft dock reference");
    EXPECT_FALSE(s.docks[1].idsEnabled);
    EXPECT_EQ(s.docks[1].idsChannel, 0u);

    ASSERT_EQ(s.parentAttachments.size(), 1u);
    ASSERT_EQ(s.childAttachments.size(), 1u);
    EXPECT_EQ(s.parentAttachments[0].handle, v->GetAttachmentHandle(true, 0));
    EXPECT_EQ(s.parentAttachments[0].id, "FOOT");
    EXPECT_TRUE(s.parentAttachments[0].loose);
    ExpectVec(s.parentAttachments[0].dir, {0, -1, 0}, "foot direction");
    EXPECT_EQ(s.childAttachments[0].id, "HOLD");
    EXPECT_FALSE(s.childAttachments[0].loose);
    ExpectVec(s.childAttachments[0].pos, {0, 2, 0}, "hold position");

    ASSERT_EQ(s.airfoils.size(), 1u);
    const VesselSetup::AirfoilSetup& foil = s.airfoils[0];
    EXPECT_EQ(foil.orientation, LIFT_HORIZONTAL);
    ExpectVec(foil.ref, {0, 0.25, -1}, "airfoil reference");
    EXPECT_EQ(foil.coeffFunc, &Coefficients);
    EXPECT_EQ(foil.context, &g_airfoilContext);
    EXPECT_DOUBLE_EQ(foil.chord, 1.5);
    EXPECT_DOUBLE_EQ(foil.area, 6);
    EXPECT_DOUBLE_EQ(foil.aspectRatio, 4.5);

    ASSERT_EQ(s.exhausts.size(), 2u);
    EXPECT_EQ(s.exhausts[0].thruster, 0);
    EXPECT_DOUBLE_EQ(s.exhausts[0].length, 8);
    EXPECT_DOUBLE_EQ(s.exhausts[0].width, 0.75);
    EXPECT_FALSE(s.exhausts[0].customPlacement);
    // No position was given for this flame, so it is derived from the engine: the same position,
    // and the thrust direction {0, 0, 1} negated.
    ExpectVec(s.exhausts[0].pos, {0, 0, -2}, "engine flame at the engine");
    ExpectVec(s.exhausts[0].dir, {0, 0, -1}, "engine flame opposite the thrust");
    EXPECT_EQ(s.exhausts[1].thruster, 1);
    EXPECT_TRUE(s.exhausts[1].customPlacement);
    ExpectVec(s.exhausts[1].pos, {1.2, 0, 0}, "placed flame");

    ASSERT_EQ(s.streams.size(), 2u);
    EXPECT_EQ(s.streams[0].thruster, 0);
    ExpectVec(s.streams[0].pos, {0, 0, -3}, "plume");
    ASSERT_TRUE(s.streams[0].spec.has_value());
    EXPECT_DOUBLE_EQ(s.streams[0].spec->srcsize, 1.25);
    EXPECT_EQ(s.streams[0].spec->levelmap, PARTICLE_LVL_SQRT);
    EXPECT_EQ(s.streams[1].thruster, 1);
    EXPECT_FALSE(s.streams[1].spec.has_value()) << "made without a spec";

    ASSERT_EQ(s.meshes.size(), 2u);
    EXPECT_EQ(s.meshes[0].name, "Hull");
    EXPECT_EQ(s.meshes[0].visibilityMode, 1);
    EXPECT_EQ(s.meshes[1].name, "Pod");
    ExpectVec(s.meshes[1].offset, {0, 1, 0}, "pod offset");
    EXPECT_EQ(s.meshes[1].visibilityMode, 3);

    ASSERT_EQ(s.animations.size(), 1u);
    EXPECT_DOUBLE_EQ(s.animations[0].initialState, 0.25);
    ASSERT_EQ(s.animations[0].components.size(), 2u);
    const VesselSetup::ComponentSetup& hinge = s.animations[0].components[0];
    const VesselSetup::ComponentSetup& flap = s.animations[0].components[1];
    EXPECT_EQ(hinge.transform, &g_hinge);
    EXPECT_EQ(hinge.parent, nullptr);
    EXPECT_DOUBLE_EQ(hinge.state1, 0.5);
    EXPECT_EQ(flap.transform, &g_flap);
    EXPECT_EQ(flap.parent, hinge.handle);
    EXPECT_DOUBLE_EQ(flap.state0, 0.5);
    EXPECT_DOUBLE_EQ(flap.state1, 1.0);

    // Positions follow the centre of mass; the copy taken before does not.
    v->ShiftCentreOfMass({0, 0, 1});
    // Moving the origin by 1 along z takes 1 off these z values: the engine goes from -2 to -3,
    // the first touchdown point from 2 to 1, the plume from -3 to -4.
    const VesselSetup shifted = w.Setup(h);
    ExpectVec(shifted.thrusters[0].pos, {0, 0, -3}, "engine after the shift");
    ExpectVec(shifted.touchdown[0], {0, -1, 1}, "touchdown after the shift");
    ExpectVec(shifted.streams[0].pos, {0, 0, -4}, "plume after the shift");
    ExpectVec(s.thrusters[0].pos, {0, 0, -2}, "the earlier copy");
    SetScript({});
}

TEST(Setup, RefusesWhatIsNoLiveVesselOfThisWorld) {
    World w(EarthOnly());
    Register(w);
    SetScript({});
    OBJHANDLE h = w.CreateVessel(At("Gone"));
    w.Delete(h);
    EXPECT_NO_THROW(w.Setup(h)) << "still live until the frame ends";
    w.Frame();
    ASSERT_EQ(w.Interface(h), nullptr);
    // Caught by hand because the message is checked too: it has to name the vessel although the
    // vessel is gone, so the name must outlast the removal.
    try {
        w.Setup(h);
        ADD_FAILURE() << "a deleted vessel gave a set-up";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("Gone"), std::string::npos) << e.what();
    }
    EXPECT_THROW(w.Setup(nullptr), HostError);
    EXPECT_THROW(w.Setup(w.Bodies().at(0)), HostError) << "a body";

    // A second world shows that being live is not enough: the handle is refused by w, yet accepted
    // by the world that made it.
    World other(EarthOnly());
    Register(other);
    OBJHANDLE foreign = other.CreateVessel(At("Elsewhere"));
    EXPECT_THROW(w.Setup(foreign), HostError);
    EXPECT_EQ(other.Setup(foreign).name, "Elsewhere");
}
