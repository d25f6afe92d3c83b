// The autopilot's stack mode on the vessel: switching it, and what it knows
// of the stack, read from the host when the stack or its RCS strings change
// and once after each burn (the tanks the burn drained weigh less).
#include <vector>

#include "Pelmarin.h"
#include "attitude/stack_dap.h"
#include "math/pmath.h"
#include "stack/stack_inertia.h"

namespace {

// Indices into autopilot.pidControllers of the RCS controllers, pitch, yaw and roll.
constexpr int kRcsControllers[3] = {2, 3, 4};

// The rotation groups of each axis: the one that raises its rate first.
constexpr THGROUP_TYPE kAxisGroups[3][2] = {{THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN},
                                            {THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT},
                                            {THGROUP_ATT_BANKRIGHT, THGROUP_ATT_BANKLEFT}};

// A thruster of vessel v at full thrust, in the core's frame.
stack::ForceAt InCoreFrame(const VESSEL& core, const MATRIX3& coreRot, const VESSEL& v, THRUSTER_HANDLE th,
                           double level) {
    VECTOR3 ref, dir, global;
    v.GetThrusterRef(th, ref);
    v.GetThrusterDir(th, dir);
    MATRIX3 R;
    v.GetRotationMatrix(R);
    v.Local2Global(ref, global);
    stack::ForceAt f;
    core.Global2Local(global, f.pos);
    f.force = pmath::Scale(level * v.GetThrusterMax0(th), pmath::TransposeMul(coreRot, pmath::Mul(R, dir)));
    return f;
}

}  // namespace

void Pelmarin::SetStackDap(bool on) {
    autopilot.dapStack = on;
    autopilot.stackAuthorityAfterBurn = false;
    // The controllers' errors change scale: their memory of the old ones is void.
    for (int c : kRcsControllers) autopilot.pidControllers[c].Reset();
    if (on) UpdateStackAuthority();
}

const std::vector<stack::RcsEntry>* Pelmarin::RcsStringFiredFor(int group) {
    // The choice FireRcsGroup makes when it fires the group.
    if (DockingStatus(0) != 1 || rcs.rcsStringTable.empty() || !rcs.rcsStringsEnabled) return nullptr;
    auto it = rcs.rcsStringTable.find(group + 7);
    return it != rcs.rcsStringTable.end() ? &it->second : nullptr;
}

void Pelmarin::UpdateStackAuthority() {
    MATRIX3 coreRot;
    GetRotationMatrix(coreRot);
    std::vector<stack::MassElement> body;
    for (const stack::VesselInfo& info : stackState.stackList) {
        if (!stack::RecordResolves(info)) continue;
        const VESSEL& v = *info.vessel;
        stack::MassElement e;
        e.mass = v.GetMass();
        v.GetPMI(e.pmi);
        VECTOR3 global;
        v.GetGlobalPos(global);
        Global2Local(global, e.pos);
        MATRIX3 R;
        v.GetRotationMatrix(R);
        e.rot = pmath::Mul(pmath::Transpose(coreRot), R);
        body.push_back(e);
    }
    if (body.empty()) {
        // Before the first rebuild: the vessel alone.
        stack::MassElement e;
        e.mass = GetMass();
        GetPMI(e.pmi);
        body.push_back(e);
    }
    const VECTOR3 centre = stack::CentreOfMass(body);
    MATRIX3 inverse;
    if (!stack::Invert(stack::InertiaAbout(body, centre), inverse)) {
        autopilot.stackAuthority = attitude::StackAuthority{};
        return;
    }
    double accel[2][3] = {};
    std::vector<stack::ForceAt> forces;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sense = 0; sense < 2; ++sense) {
            const THGROUP_TYPE group = kAxisGroups[axis][sense];
            forces.clear();
            if (const std::vector<stack::RcsEntry>* string = RcsStringFiredFor(group)) {
                for (const stack::RcsEntry& entry : *string) {
                    OBJHANDLE h = entry.thrusterIndex >= 0 ? oapiGetObjectByName(entry.vesselName.c_str()) : nullptr;
                    VESSEL* v = h != nullptr ? oapiGetVesselInterface(h) : nullptr;
                    THRUSTER_HANDLE th =
                        v != nullptr ? v->GetThrusterHandleByIndex(static_cast<UINT>(entry.thrusterIndex)) : nullptr;
                    if (th != nullptr) forces.push_back(InCoreFrame(*this, coreRot, *v, th, entry.level));
                }
            } else {
                const UINT n = GetGroupThrusterCount(group);
                for (UINT k = 0; k < n; ++k) {
                    THRUSTER_HANDLE th = GetGroupThruster(group, k);
                    if (th != nullptr) forces.push_back(InCoreFrame(*this, coreRot, *this, th, 1.0));
                }
            }
            const VECTOR3 alpha = pmath::Mul(inverse, stack::TorqueAbout(forces, centre));  // [rad/s^2]
            const double components[3] = {alpha.x, alpha.y, alpha.z};
            accel[sense][axis] = components[axis] * pmath::kDegPerRad;
        }
    }
    autopilot.stackAuthority = attitude::AuthorityFromAccelerations(accel[0], accel[1]);
}

void Pelmarin::FollowBurnForStackAuthority() {
    if (EnginesThrusting(engines.engineState)) {
        autopilot.stackAuthorityAfterBurn = true;
    } else if (autopilot.stackAuthorityAfterBurn) {
        autopilot.stackAuthorityAfterBurn = false;
        UpdateStackAuthority();
    }
}
