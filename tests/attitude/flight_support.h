// Measuring a flight of the autopilot in the host: pointing toward a
// direction, RCS propellant and thruster firings, from what the host reports.
#pragma once

#include "attitude_fixture.h"
#include "math/pmath.h"

namespace att {

// Initial attitude (Euler triple) whose rotation matrix is R.
inline VECTOR3 EulerOf(const MATRIX3& R) {
    const pmath::EulerFactors f = pmath::FactorEuler(R, 0, 1, 2);
    return {f.angle3, f.angle2, f.angle1};
}

// Rotation matrix whose +z is along nose and whose +x is along the part of
// side perpendicular to it; columns x, y = z x x (left-handed host frames:
// x right, y up, z forward, so y = z x x with the usual formula), z.
inline MATRIX3 FrameFromAxes(const VECTOR3& nose, const VECTOR3& side) {
    const VECTOR3 z = Unit(nose);
    const VECTOR3 x = Unit(side - z * Dot(side, z));
    const VECTOR3 y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
    return MATRIX3{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
}

inline MATRIX3 Mul(const MATRIX3& a, const MATRIX3& b) { return pmath::Mul(a, b); }

// Counts thruster firings (an RCS thruster going from idle to a level above
// 0 in a physics step; the rotation groups share thrusters, so firings are
// counted per thruster) and the RCS propellant used.
class RcsMeter {
public:
    RcsMeter(host::World& world, OBJHANDLE h) : world_(world), h_(h), p_(AsPelmarin(world, h)) { Restart(); }
    // Call after every frame.
    void Sample() {
        for (int i = 0; i < 18; ++i) {
            const bool on = world_.AppliedThrusterLevel(h_, p_->rcs.rcsThrusters[i]) > 0.0;
            if (on && !was_[i]) ++firings_;
            was_[i] = on;
        }
    }
    // Torque of the RCS thrusters in the last physics step, sum of F x r in
    // the host's left-handed form, about the vessel origin [N m].
    VECTOR3 Torque() const {
        const host::VesselSetup s = world_.Setup(h_);
        VECTOR3 tau{0, 0, 0};
        for (const auto& t : s.thrusters) {
            bool rcs = false;
            for (THRUSTER_HANDLE r : p_->rcs.rcsThrusters) rcs = rcs || r == t.handle;
            if (!rcs) continue;
            const VECTOR3 F = t.dir * (t.maxThrust0 * world_.AppliedThrusterLevel(h_, t.handle));
            tau += VECTOR3{F.y * t.pos.z - F.z * t.pos.y, F.z * t.pos.x - F.x * t.pos.z, F.x * t.pos.y - F.y * t.pos.x};
        }
        return tau;
    }
    void Restart() {
        firings_ = 0;
        start_ = world_.SimTime();
        propellant_ = Rcs();
    }
    double Used() const { return propellant_ - Rcs(); }  // [kg]
    long Firings() const { return firings_; }
    double Minutes() const { return (world_.SimTime() - start_) / 60.0; }
    double FiringsPerMinute() const { return Minutes() > 0 ? firings_ / Minutes() : 0.0; }

private:
    double Rcs() const { return p_->GetPropellantMass(p_->body.secondTank); }
    host::World& world_;
    OBJHANDLE h_;
    Pelmarin* p_;
    bool was_[18] = {};
    long firings_ = 0;
    double start_ = 0.0;
    double propellant_ = 0.0;
};

}  // namespace att
