// Physical make-up of the tank as the host sees it, and the two solar wings.
#include <cmath>
#include <limits>

#include "airfoil.h"
#include "brantovelmisar.h"
#include "launch_safety.h"
#include "rcs_layout.h"

namespace tank {
namespace {

constexpr double kPi = 3.141592653589793;

constexpr double kSize = 6.7;             // [m]
constexpr double kEmptyMass = 21400.0;    // [kg]
constexpr double kDockOffset = 8.15;      // [m] along z, both ends
constexpr DWORD kTransponderChannel = 518;
constexpr DWORD kForwardIdsChannel = 522;
constexpr DWORD kAftIdsChannel = 523;

constexpr double kRcsThrust = 50.0;                        // [N]
constexpr double kRcsExhaustVelocity = shared::kG0 * 150;  // [m/s], 1471.5
constexpr double kRcsFlameLength = 1.0;
constexpr double kRcsFlameWidth = 0.2;

// The host keeps pointers to beacon positions and colours; they never change
// and are the same for every tank, so one module-wide copy serves all.
VECTOR3 beaconPos[kBeaconCount] = {
    {3, 0, kDockOffset},  {-3, 0, kDockOffset},  {0, 3, kDockOffset},  {0, -3, kDockOffset},
    {3, 0, -kDockOffset}, {-3, 0, -kDockOffset}, {0, 3, -kDockOffset}, {0, -3, -kDockOffset},
};
VECTOR3 beaconCol[kBeaconCount] = {
    {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1},
};
constexpr double kBeaconPeriod[kBeaconCount] = {0, 0, 2.0, 2.0, 0, 0, 2.0, 2.0};   // [s]
constexpr double kBeaconOffset[kBeaconCount] = {0, 0, 1.0, 0, 0, 0, 1.0, 0};       // [s]

// The wing rotations are the same for every tank: created once, shared by all.
const UINT kWing1Groups[] = {6, 9, 4};
const UINT kWing2Groups[] = {5, 10, 3};
MGROUP_ROTATE wingRotation[kDeployableCount] = {
    MGROUP_ROTATE(0, kWing1Groups, 3, {3.189052, 3.189052, 13.45}, {-0.707107, 0.707107, 0},
                  static_cast<float>(kPi / 2)),
    MGROUP_ROTATE(0, kWing2Groups, 3, {-3.189052, -3.189052, 13.45}, {0.707107, -0.707107, 0},
                  static_cast<float>(kPi / 2)),
};

}  // namespace

// Animation identifiers as the host returned them, shared by every tank's
// pre-step; each new tank rewrites them.
UINT animationIds[kDeployableCount] = {0, 0};

Brantovelmisar::Brantovelmisar(OBJHANDLE hVessel, int flightModel)
    : VESSEL3(hVessel, flightModel), lastStaticPressure(std::numeric_limits<double>::infinity()) {
    for (int i = 0; i < kDeployableCount; ++i) {
        animationIds[i] = CreateAnimation(1.0);
        AddAnimationComponent(animationIds[i], 0.0, 1.0, &wingRotation[i]);
    }
}

void Brantovelmisar::clbkSetClassCaps(FILEHANDLE) {
    SetSize(kSize);
    SetEmptyMass(kEmptyMass);
    SetPMI(kPmiFull);
    SetCrossSections(_V(147.3, 147.3, 85.39));
    SetRotDrag(_V(0.025, 0.025, 0.02));
    SetTouchdownPoints(_V(0, -1.5, 0), _V(-1, -1.5, 0), _V(1, -1.5, 0));
    SetClipRadius(16.0);
    EnableTransponder(true);
    SetTransponderChannel(kTransponderChannel);

    DOCKHANDLE forward = CreateDock(_V(0, 0, kDockOffset), _V(0, 0, 1), _V(0, 1, 0));
    DOCKHANDLE aft = CreateDock(_V(0, 0, -kDockOffset), _V(0, 0, -1), _V(0, -1, 0));
    // Both systems are switched on before either channel is tuned.
    EnableIDS(forward, true);
    EnableIDS(aft, true);
    SetIDSChannel(forward, kForwardIdsChannel);
    SetIDSChannel(aft, kAftIdsChannel);

    CreateAirfoil3(LIFT_VERTICAL, _V(0, 0, 0), shared::VerticalLiftCoeff, nullptr, 2.0, 2.0, 2.5);
    CreateAirfoil3(LIFT_HORIZONTAL, _V(0, 0, 0), shared::HorizontalLiftCoeff, nullptr, 2.0, 1.5, 2.0);

    mainTank = CreatePropellantResource(kMainTankCapacity, -1.0, 1.0);
    secondTank = CreatePropellantResource(kSecondTankCapacity, -1.0, 1.0);

    THRUSTER_HANDLE rcs[shared::kRcsThrusterCount];
    for (int i = 0; i < shared::kRcsThrusterCount; ++i) {
        const shared::RcsThrusterSpec& t = shared::kRcsThrusters[i];
        rcs[i] = CreateThruster(t.pos, t.dir, kRcsThrust, secondTank, kRcsExhaustVelocity, 0.0,
                                kDefaultRefPressure);
        AddExhaust(rcs[i], kRcsFlameLength, kRcsFlameWidth, t.pos, -t.dir);
    }
    for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
        THRUSTER_HANDLE members[4];
        for (int k = 0; k < g.count; ++k) members[k] = rcs[g.members[k]];
        CreateThrusterGroup(members, g.count, g.type);
    }

    SetCameraOffset(_V(0, 0, kDockOffset));
    SetMeshVisibilityMode(AddMesh("Brantovelmisar"), 1);

    for (int i = 0; i < kBeaconCount; ++i) {
        BEACONLIGHTSPEC& b = beacons[i];
        b.shape = 0;
        b.pos = &beaconPos[i];
        b.col = &beaconCol[i];
        b.size = 0.2;
        b.falloff = 0.0;
        b.period = kBeaconPeriod[i];
        b.duration = 1.0;
        b.tofs = kBeaconOffset[i];
        b.active = true;
        AddBeacon(&b);
    }
}

}  // namespace tank
