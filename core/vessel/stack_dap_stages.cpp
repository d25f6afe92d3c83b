// The autopilot's stack mode on the vessel: switching it, and what it knows
// of the stack, read from the host when the stack or its RCS strings change
// and once after each burn (the tanks the burn drained weigh less).
#include <vector>

#include "attitude/stack_dap.h"
#include "math/pmath.h"
#include "stack/stack_inertia.h"
#include "stages.h"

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

namespace pelmarin {

void SetStackDap(VESSEL& host, attitude::Autopilot& a, const stack::StackState& s, const stack::Rcs& r, bool on) {
    a.dapStack = on;
    a.stackAuthorityAfterBurn = false;
    // The controllers' errors change scale: their memory of the old ones is void.
    for (int c : kRcsControllers) a.pidControllers[c].Reset();
    if (on) UpdateStackAuthority(host, a, s, r);
}

void UpdateStackAuthority(VESSEL& host, attitude::Autopilot& a, const stack::StackState& s, const stack::Rcs& r) {
    MATRIX3 coreRot;
    host.GetRotationMatrix(coreRot);
    std::vector<stack::MassElement> body;
    for (const stack::VesselInfo& info : s.stackList) {
        if (!stack::RecordResolves(info)) continue;
        const VESSEL& v = *info.vessel;
        stack::MassElement e;
        e.mass = v.GetMass();
        v.GetPMI(e.pmi);
        VECTOR3 global;
        v.GetGlobalPos(global);
        host.Global2Local(global, e.pos);
        MATRIX3 R;
        v.GetRotationMatrix(R);
        e.rot = pmath::Mul(pmath::Transpose(coreRot), R);
        body.push_back(e);
    }
    if (body.empty()) {
        // Before the first rebuild: the vessel alone.
        stack::MassElement e;
        e.mass = host.GetMass();
        host.GetPMI(e.pmi);
        body.push_back(e);
    }
    const VECTOR3 centre = stack::CentreOfMass(body);
    MATRIX3 inverse;
    if (!stack::Invert(stack::InertiaAbout(body, centre), inverse)) {
        a.stackAuthority = attitude::StackAuthority{};
        return;
    }
    double accel[2][3] = {};
    std::vector<stack::ForceAt> forces;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sense = 0; sense < 2; ++sense) {
            const THGROUP_TYPE group = kAxisGroups[axis][sense];
            forces.clear();
            if (const std::vector<stack::RcsEntry>* string = RcsStringFiredFor(host, r, group)) {
                for (const stack::RcsEntry& entry : *string) {
                    OBJHANDLE h = entry.thrusterIndex >= 0 ? oapiGetObjectByName(entry.vesselName.c_str()) : nullptr;
                    VESSEL* v = h != nullptr ? oapiGetVesselInterface(h) : nullptr;
                    THRUSTER_HANDLE th =
                        v != nullptr ? v->GetThrusterHandleByIndex(static_cast<UINT>(entry.thrusterIndex)) : nullptr;
                    if (th != nullptr) forces.push_back(InCoreFrame(host, coreRot, *v, th, entry.level));
                }
            } else {
                const UINT n = host.GetGroupThrusterCount(group);
                for (UINT k = 0; k < n; ++k) {
                    THRUSTER_HANDLE th = host.GetGroupThruster(group, k);
                    if (th != nullptr) forces.push_back(InCoreFrame(host, coreRot, host, th, 1.0));
                }
            }
            const VECTOR3 alpha = pmath::Mul(inverse, stack::TorqueAbout(forces, centre));  // [rad/s^2]
            const double components[3] = {alpha.x, alpha.y, alpha.z};
            accel[sense][axis] = components[axis] * pmath::kDegPerRad;
        }
    }
    a.stackAuthority = attitude::AuthorityFromAccelerations(accel[0], accel[1]);
}

void FollowBurnForStackAuthority(VESSEL& host, attitude::Autopilot& a, const propulsion::Engines& e,
                                 const stack::StackState& s, const stack::Rcs& r) {
    if (EnginesThrusting(e.engineState)) {
        a.stackAuthorityAfterBurn = true;
    } else if (a.stackAuthorityAfterBurn) {
        a.stackAuthorityAfterBurn = false;
        UpdateStackAuthority(host, a, s, r);
    }
}

}  // namespace pelmarin
