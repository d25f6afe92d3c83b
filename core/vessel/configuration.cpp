// The vessel's physical make-up as the host sees it, the set-up after creation,
// the visual and docking callbacks, and the deployables' motion.
#include <cstdio>

#include "Pelmarin.h"
#include "airfoil.h"
#include "boundary.h"
#include "deployables.h"
#include "propulsion/mass_properties.h"
#include "rcs_layout.h"
#include "vessel_constants.h"

using namespace pelmarin;

namespace {

// Particle stream of each main engine.
PARTICLESTREAMSPEC MainExhaustStream() {
    return {
        0,                  // flags
        2.0,                // source size [m]
        20.0,               // source rate [1/s]
        200.0,              // emission velocity [m/s]
        0.05,               // velocity spread
        0.1,                // lifetime [s]
        10.0,               // growth rate [m/s]
        1.0,                // atmospheric slow-down
        PARTICLE_EMISSIVE,
        PARTICLE_LVL_SQRT, 0.0, 1.0,
        PARTICLE_ATM_PLOG, 1e-5, 0.1,
        nullptr,            // default texture
    };
}

// A row of the constant beacon table, which clbkSetClassCaps copies into the BEACONLIGHTSPEC
// structures that the host reads.
struct BeaconSpec {
    VECTOR3 pos;
    VECTOR3 col;
    double period;  // [s]; 0 steady
    double tofs;    // [s]
};
// The two side beacons burn steadily. The upper and lower ones share a 2 s period and are lit for
// 1 s of it, and their offsets of 1 s and 0 s put them half a period apart, so they flash in turn.
constexpr BeaconSpec kBeacons[4] = {
    {{kBeaconOffset, 0, 14.05}, {0, 1, 0}, 0.0, 0.0},
    {{-kBeaconOffset, 0, 14.05}, {1, 0, 0}, 0.0, 0.0},
    {{0, kBeaconOffset, 14.05}, {0, 0, 1}, 2.0, 1.0},
    {{0, -kBeaconOffset, 14.05}, {0, 0, 1}, 2.0, 0.0},
};

}  // namespace

// The order matters here: tanks come before the thrusters that draw on them, and thrusters before
// their groups, exhausts and streams, because each call takes a handle returned by an earlier one.
// The handles stay in body, engines and rcs for the later stages.
void Pelmarin::clbkSetClassCaps(FILEHANDLE) {
    AtBoundary([&] {
        SetSize(kSize);
        SetEmptyMass(kEmptyMass);
        SetPMI(propulsion::kPmiFull);
        SetCrossSections(kCrossSections);
        SetRotDrag(kRotDrag);
        SetTouchdownPoints(kTouchdown[0], kTouchdown[1], kTouchdown[2]);
        SetClipRadius(kClipRadius);
        EnableTransponder(true);
        SetTransponderChannel(kTransponderChannel);
        // The handle is kept because both IDS calls below address the port by it.
        body.dockHandle = CreateDock(kDockPos, kDockDir, kDockRot);
        EnableIDS(body.dockHandle, true);
        SetIDSChannel(body.dockHandle, kIdsChannel);

        CreateAirfoil3(LIFT_VERTICAL, _V(0, 0, 0), shared::VerticalLiftCoeff, nullptr, 2.0, 2.0, 2.5);
        CreateAirfoil3(LIFT_HORIZONTAL, _V(0, 0, 0), shared::HorizontalLiftCoeff, nullptr, 2.0, 1.5, 2.0);

        // A start mass of -1 tells the host to fill the tank to its capacity. Main engines draw on
        // this tank, the RCS on the second.
        body.mainTank = CreatePropellantResource(kMainTankCapacity, -1.0, 1.0);
        body.secondTank = CreatePropellantResource(kSecondTankCapacity, -1.0, 1.0);

        // The main group holds a thrustless dummy: the pilot's main-engine
        // control is read as the ignition request, the engines follow the
        // engine state machine only.
        body.dummyThruster = CreateThruster(kDummyThrusterPos, kForward, 0.0, body.mainTank, 1.0);
        CreateThrusterGroup(&body.dummyThruster, 1, THGROUP_MAIN);

        for (int i = 0; i < 3; ++i) {
            engines.engineThrusters[i] = CreateThruster(kEnginePos[i], kForward, kFullThrust, body.mainTank, kMainExhaustVelocity);
        }
        CreateThrusterGroup(engines.engineThrusters, 3, THGROUP_USER);
        for (int i = 0; i < 3; ++i) {
            AddExhaust(engines.engineThrusters[i], kMainExhaustLength, kMainExhaustWidth, kEnginePos[i], kAft);
        }
        // One specification in body serves the streams of all three engines.
        body.exhaustStream = MainExhaustStream();
        for (int i = 0; i < 3; ++i) AddExhaustStream(engines.engineThrusters[i], kEnginePos[i], &body.exhaustStream);

        // Index i has to match the row in kRcsThrusters, since the group table below names its
        // members by that index.
        for (int i = 0; i < shared::kRcsThrusterCount; ++i) {
            const shared::RcsThrusterSpec& r = shared::kRcsThrusters[i];
            rcs.rcsThrusters[i] = CreateThruster(r.pos, r.dir, kRcsThrust, body.secondTank, kRcsExhaustVelocity);
            AddExhaust(rcs.rcsThrusters[i], kRcsExhaustLength, kRcsExhaustWidth);
        }
        for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
            // A group may list at most four thrusters, the size of this array; a longer one in
            // kRcsGroups needs a larger array.
            THRUSTER_HANDLE members[4];
            for (int k = 0; k < g.count; ++k) members[k] = rcs.rcsThrusters[g.members[k]];
            CreateThrusterGroup(members, g.count, g.type);
        }

        SetCameraOffset(kCameraOffset);
        const UINT mesh = AddMesh(kMeshName);
        SetMeshVisibilityMode(mesh, kMeshVisibility);

        // BEACONLIGHTSPEC holds pointers to its position and colour, and the host goes on reading
        // the specification after AddBeacon. All three therefore live in body, not on the stack,
        // and must not move while the vessel exists.
        for (int i = 0; i < 4; ++i) {
            body.beaconPos[i] = kBeacons[i].pos;
            body.beaconCol[i] = kBeacons[i].col;
            BEACONLIGHTSPEC& b = body.beacons[i];
            b.shape = 0;
            b.pos = &body.beaconPos[i];
            b.col = &body.beaconCol[i];
            b.size = 0.2;
            b.falloff = 0.0;
            b.period = kBeacons[i].period;
            b.duration = 1.0;
            b.tofs = kBeacons[i].tofs;
            b.active = true;
            AddBeacon(&b);
        }
    });
}

// Runs once the scenario state has been read, so it settles what depends on the loaded vessel: the
// first pressure sample, the launch mode and the fuel.
void Pelmarin::clbkPostCreation() {
    AtBoundary([&] {
        safety.lastStaticPressure = GetAtmPressure();
        // Marks the stack as changed from the start, just as a docking event does.
        stackState.stackChanged = true;
        // Either condition is enough: a stack touching the ground, or an altitude below
        // kLaunchAltitude even without contact.
        if (StackHasGroundContact(*this, stackState) || GetAltitude() < kLaunchAltitude) {
            safety.launchMode = true;
            SetBeaconsActive(body, false);
        }
        for (float& c : body.coldGlowColour) c = 0.3f;
        // Written as a negation so that a mass that is not a number counts as empty too.
        if (!(GetFuelMass() > 0.0)) {
            oapiWriteLog("Multistage bug workaround. Adding fuel. If this is not intended, please notify author.");
            SetPropellantMass(body.mainTank, kMainTankCapacity);
            SetPropellantMass(body.secondTank, kSecondTankCapacity);
            // A vessel refuelled here starts in launch mode at any altitude, with checkout cleared
            // and the engines off, whatever the scenario had set.
            safety.checkoutMode = false;
            safety.launchMode = true;
            engines.engineState = OFF;
        }
    });
}

void Pelmarin::clbkVisualCreated(VISHANDLE vis, int refcount) {
    VESSEL3::clbkVisualCreated(vis, refcount);
    body.visualHandle = vis;
    // Cleared because a material pointer found in an earlier visual does not belong to this one.
    body.glowMaterial = nullptr;
}

void Pelmarin::clbkVisualDestroyed(VISHANDLE vis, int refcount) {
    // Both pointers are dropped before the base class is called, so nothing keeps pointing into a
    // visual that is going away.
    body.visualHandle = nullptr;
    body.glowMaterial = nullptr;
    VESSEL3::clbkVisualDestroyed(vis, refcount);
}

// Docking and undocking both arrive here. Masses are recorded only while the list is empty, so a
// second event before it is emptied keeps the figures of the first.
void Pelmarin::clbkDockEvent(int dock, OBJHANDLE) {
    AtBoundary([&] {
        stackState.stackChanged = true;
        // A deleted vessel stops resolving once the frame ends: the masses are
        // taken now, for the burn's start mass at the rebuild.
        if (stackState.massesAtChange.empty()) stack::RecordMasses(stackState.stackList, stackState.massesAtChange);
        // Lit only while the port is free.
        SetBeaconsActive(body, dock < 0 || DockingStatus(static_cast<UINT>(dock)) == 0);
    });
}

namespace pelmarin {

// Changing the flags is enough to switch the lights, as the host was given the addresses of these
// structures in clbkSetClassCaps.
void SetBeaconsActive(Body& body, bool active) {
    for (BEACONLIGHTSPEC& b : body.beacons) b.active = active;
}

void UpdateDeployables(VESSEL& host, Body& body, double dt) {
    // A part at rest has nothing to step: most frames all three are.
    auto moving = [](DeployState s) { return s == DEPLOYING || s == STOWING; };
    const DeployState* state = body.deployState;
    // The three parts are written out here and counted in the loop below; a further deployable has
    // to be added in both places.
    if (!moving(state[0]) && !moving(state[1]) && !moving(state[2])) return;
    for (int i = 0; i < 3; ++i) {
        // Tested again for each part, since one moving part brings the others at rest into this
        // loop.
        if (!moving(body.deployState[i])) continue;
        if (shared::StepDeployable(body.deployState[i], body.deployPosition[i], dt)) {
            host.SetAnimation(body.deployAnimations[i], body.deployPosition[i]);
        }
    }
}

}  // namespace pelmarin
