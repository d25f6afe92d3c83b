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

struct BeaconSpec {
    VECTOR3 pos;
    VECTOR3 col;
    double period;  // [s]; 0 steady
    double tofs;    // [s]
};
constexpr BeaconSpec kBeacons[4] = {
    {{kBeaconOffset, 0, 14.05}, {0, 1, 0}, 0.0, 0.0},
    {{-kBeaconOffset, 0, 14.05}, {1, 0, 0}, 0.0, 0.0},
    {{0, kBeaconOffset, 14.05}, {0, 0, 1}, 2.0, 1.0},
    {{0, -kBeaconOffset, 14.05}, {0, 0, 1}, 2.0, 0.0},
};

}  // namespace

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
        dockHandle = CreateDock(kDockPos, kDockDir, kDockRot);
        EnableIDS(dockHandle, true);
        SetIDSChannel(dockHandle, kIdsChannel);

        CreateAirfoil3(LIFT_VERTICAL, _V(0, 0, 0), shared::VerticalLiftCoeff, nullptr, 2.0, 2.0, 2.5);
        CreateAirfoil3(LIFT_HORIZONTAL, _V(0, 0, 0), shared::HorizontalLiftCoeff, nullptr, 2.0, 1.5, 2.0);

        mainTank = CreatePropellantResource(kMainTankCapacity, -1.0, 1.0);
        secondTank = CreatePropellantResource(kSecondTankCapacity, -1.0, 1.0);

        // The main group holds a thrustless dummy: the pilot's main-engine
        // control is read as the ignition request, the engines follow the
        // engine state machine only.
        dummyThruster = CreateThruster(kDummyThrusterPos, kForward, 0.0, mainTank, 1.0);
        CreateThrusterGroup(&dummyThruster, 1, THGROUP_MAIN);

        for (int i = 0; i < 3; ++i) {
            engineThrusters[i] = CreateThruster(kEnginePos[i], kForward, kFullThrust, mainTank, kMainExhaustVelocity);
        }
        CreateThrusterGroup(engineThrusters, 3, THGROUP_USER);
        for (int i = 0; i < 3; ++i) {
            AddExhaust(engineThrusters[i], kMainExhaustLength, kMainExhaustWidth, kEnginePos[i], kAft);
        }
        exhaustStream = MainExhaustStream();
        for (int i = 0; i < 3; ++i) AddExhaustStream(engineThrusters[i], kEnginePos[i], &exhaustStream);

        for (int i = 0; i < shared::kRcsThrusterCount; ++i) {
            const shared::RcsThrusterSpec& r = shared::kRcsThrusters[i];
            rcsThrusters[i] = CreateThruster(r.pos, r.dir, kRcsThrust, secondTank, kRcsExhaustVelocity);
            AddExhaust(rcsThrusters[i], kRcsExhaustLength, kRcsExhaustWidth);
        }
        for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
            THRUSTER_HANDLE members[4];
            for (int k = 0; k < g.count; ++k) members[k] = rcsThrusters[g.members[k]];
            CreateThrusterGroup(members, g.count, g.type);
        }

        SetCameraOffset(kCameraOffset);
        const UINT mesh = AddMesh(kMeshName);
        SetMeshVisibilityMode(mesh, kMeshVisibility);

        for (int i = 0; i < 4; ++i) {
            beaconPos[i] = kBeacons[i].pos;
            beaconCol[i] = kBeacons[i].col;
            BEACONLIGHTSPEC& b = beacons[i];
            b.shape = 0;
            b.pos = &beaconPos[i];
            b.col = &beaconCol[i];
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

void Pelmarin::clbkPostCreation() {
    AtBoundary([&] {
        lastStaticPressure = GetAtmPressure();
        stackChanged = true;
        if (StackHasGroundContact() || GetAltitude() < kLaunchAltitude) {
            launchMode = true;
            SetBeaconsActive(false);
        }
        for (float& c : coldGlowColour) c = 0.3f;
        if (!(GetFuelMass() > 0.0)) {
            oapiWriteLog("Multistage bug workaround. Adding fuel. If this is not intended, please notify author.");
            SetPropellantMass(mainTank, kMainTankCapacity);
            SetPropellantMass(secondTank, kSecondTankCapacity);
            checkoutMode = false;
            launchMode = true;
            engineState = OFF;
        }
    });
}

void Pelmarin::clbkVisualCreated(VISHANDLE vis, int refcount) {
    VESSEL3::clbkVisualCreated(vis, refcount);
    visualHandle = vis;
    glowMaterial = nullptr;
}

void Pelmarin::clbkVisualDestroyed(VISHANDLE vis, int refcount) {
    visualHandle = nullptr;
    glowMaterial = nullptr;
    VESSEL3::clbkVisualDestroyed(vis, refcount);
}

void Pelmarin::clbkDockEvent(int dock, OBJHANDLE) {
    AtBoundary([&] {
        stackChanged = true;
        // A deleted vessel stops resolving once the frame ends: its mass is
        // taken now, for the burn's start mass at the rebuild.
        if (!(stackMassAtChange > 0.0) && !stackList.empty()) stackMassAtChange = stack::LiveStackMass(stackList);
        // Lit only while the port is free.
        SetBeaconsActive(dock < 0 || DockingStatus(static_cast<UINT>(dock)) == 0);
    });
}

void Pelmarin::SetBeaconsActive(bool active) {
    for (BEACONLIGHTSPEC& b : beacons) b.active = active;
}

void Pelmarin::UpdateDeployables(double dt) {
    for (int i = 0; i < 3; ++i) {
        if (shared::StepDeployable(deployState[i], deployPosition[i], dt)) {
            SetAnimation(deployAnimations[i], deployPosition[i]);
        }
    }
}
