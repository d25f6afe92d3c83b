// The rigid-body step of vessels and stacks.
//
// Conventions (left-handed frames, see ARCHITECTURE.md): a body-fixed vector
// b moves as d(R b)/dt = R (b x w), a force F at r gives the torque F x r, and
// I dw/dt = tau - (I w) x w. Each free body is integrated with RK4 relative to
// its gravity reference; the other bodies act as third-body (tidal) terms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "internal.h"

namespace host {

namespace {

double IspAt(const Thruster& t, double p) {
    if (t.ispRef > 0 && t.pRef > 0) return std::max(0.0, t.isp0 + (t.ispRef - t.isp0) * p / t.pRef);
    return t.isp0;
}

double MaxAt(const Thruster& t, double p) {
    if (t.isp0 <= 0) return t.max0;
    return t.max0 * IspAt(t, p) / t.isp0;
}

}  // namespace

double ThrusterIspAt(const Thruster& t, double p) { return IspAt(t, p); }
double ThrusterMaxAt(const Thruster& t, double p) { return MaxAt(t, p); }

namespace {

struct StepCtx {
    World::Impl* w;
    Stack* s;
    VECTOR3 com;     // stack frame
    const MATRIX3* I0;  // inertia about com at the start, and its inverse (the stack's)
    const MATRIX3* I0inv;
    VECTOR3 Fth;     // thrust, stack frame [N]
    VECTOR3 Tth;     // thrust torque about the com, stack frame [N m]
    Body* ref;
    bool air;        // the reference body has an atmosphere worth evaluating
    bool thrust;     // Fth is not zero
    // No spin and no torque: the rates of spin and attitude are zero at every
    // stage (exactly, but for the signs of zeros), so they are not worked out.
    bool spinFree;
};

// What the mass gives at one instant of the step: the mass, and the factors
// by which the inertia of the start grows (m / M0) and its inverse (M0 / m).
struct MassAt {
    double m, grow, scale;
};
[[gnu::always_inline]] inline MassAt MassFactors(double M0, double mdot, double tau) {
    MassAt a;
    a.m = std::max(M0 - mdot * tau, 1e-9 * std::max(M0, 1.0));
    a.scale = M0 > 0 ? M0 / a.m : 1.0;
    a.grow = a.m / std::max(M0, 1e-300);
    return a;
}

struct State {
    VECTOR3 x, v;  // com relative to the reference [m], [m/s]
    Quat q;
    VECTOR3 w;     // stack frame [rad/s]
};

struct Deriv {
    VECTOR3 dx, dv;
    Quat dq;
    VECTOR3 dw;
    VECTOR3 ang;  // the non-gravitational part of dv: what an accelerometer feels
};

// What the first stage also tells: gravity, the non-gravitational force and
// the torque (stack frame) and the attitude matrix at the start.
struct FirstStage {
    VECTOR3 g, F, T;
    MATRIX3 R;
};

inline bool IsZero(const VECTOR3& a) { return a.x == 0 && a.y == 0 && a.z == 0; }

// v turned by the unit quaternion q / |q|: v + 2 (w (u x v) + u x (u x v)) / |q|^2,
// u the vector part of q; as QuatToMatrix(QNormalize(q)) v would turn it.
inline VECTOR3 RotateByQuat(const Quat& q, const VECTOR3& v) {
    const double n2 = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    if (!(n2 > 0)) return v;  // QNormalize's identity
    const VECTOR3 u{q.x, q.y, q.z};
    const VECTOR3 c = Cross(u, v);
    return v + (c * q.w + Cross(u, c)) * (2 / n2);
}

// The derivative of y in the field of its instant. knownR, when given, is
// the attitude matrix of y.q (already a unit quaternion).
template <bool kFirst>
[[gnu::always_inline]] inline Deriv Evaluate(const StepCtx& c, const World::Impl::GravityField& field,
                                             const MassAt& mass, const State& y, const MATRIX3* knownR,
                                             FirstStage* first) {
    World::Impl& w = *c.w;
    const VECTOR3 g = w.GravityNear(field, y.x);
    VECTOR3 Fs = c.Fth;
    VECTOR3 Ts = c.Tth;
    Deriv d;
    d.dx = y.v;
    if (!kFirst && !c.air && !c.thrust && g.x != 0 && g.y != 0 && g.z != 0) {
        // No force but gravity: the attitude would only turn a zero vector,
        // and g plus zeros is g. (The zeros' signs do not matter: the
        // accelerometer sums start from +0.)
        d.ang = {0, 0, 0};
        d.dv = g;
    } else if (!kFirst && !c.air && !knownR) {
        // Thrust alone: only it is turned, by the quaternion itself (what
        // its normalised matrix would do, without making the matrix).
        d.ang = RotateByQuat(y.q, Fs) / mass.m;
        d.dv = g + d.ang;
    } else {
        const MATRIX3 R = knownR ? *knownR : QuatToMatrix(QNormalize(y.q));
        if (c.air) {
            VECTOR3 Fa, Ta;
            w.AirLoads(*c.s, c.com, TMul(R, y.v), y.w, Len(y.x) - c.ref->spec.radius, Fa, Ta);
            Fs += Fa;
            Ts += Ta;
        }
        d.ang = Mul(R, Fs) / mass.m;
        d.dv = g + d.ang;
        if (kFirst) first->R = R;
    }
    if (c.spinFree) {
        d.dw = {0, 0, 0};
        d.dq = {0, 0, 0, 0};
    } else {
        // Without a mass flow the factors are exactly 1.
        VECTOR3 Iw = Mul(*c.I0, y.w);
        if (mass.grow != 1.0) Iw = Iw * mass.grow;
        d.dw = Mul(*c.I0inv, Ts - Cross(Iw, y.w));
        if (mass.scale != 1.0) d.dw = d.dw * mass.scale;
        // dq/dt = q (0, -w) / 2, its zero terms left out (halving is exact).
        const Quat& q = y.q;
        const VECTOR3 h = y.w * 0.5;
        d.dq = {(q.x * h.x + q.y * h.y) + q.z * h.z, (-q.w * h.x - q.y * h.z) + q.z * h.y,
                (-q.w * h.y + q.x * h.z) - q.z * h.x, (-q.w * h.z - q.x * h.y) + q.y * h.x};
    }
    if (kFirst) {
        first->g = g;
        first->F = Fs;
        first->T = Ts;
    }
    return d;
}

inline State Add(const StepCtx& c, const State& y, const Deriv& d, double h) {
    if (c.spinFree) return {y.x + d.dx * h, y.v + d.dv * h, y.q, y.w};
    return {y.x + d.dx * h, y.v + d.dv * h,
            Quat{y.q.w + d.dq.w * h, y.q.x + d.dq.x * h, y.q.y + d.dq.y * h, y.q.z + d.dq.z * h},
            y.w + d.dw * h};
}

}  // namespace

void World::Impl::ComputeReports(Stack& s) {
    double M = 0;
    VECTOR3 c = StackCoM(s, &M);
    if (!s.ref) return;
    VECTOR3 x = s.rpos + Mul(s.R, c);
    VECTOR3 rel[kMaxBodies];
    for (size_t i = 0; i < bodies.size(); ++i) rel[i] = BodyOffset(bodies[i].get(), s.ref);
    GravityField field;
    FieldTerm terms[kMaxBodies];
    MakeField(s.ref->index, rel, VECTOR3{0, 0, 0}, terms, field);
    VECTOR3 g = GravityNear(field, x);
    VECTOR3 gs = TMul(s.R, g);
    for (VesselRec* v : s.members) {
        double mv = v->Mass();
        v->weight = TMul(v->Q, gs * mv);
        v->force = s.landed ? VECTOR3{0, 0, 0} : v->weight;
        v->torque = {0, 0, 0};
    }
}

namespace {

// Each thruster's level in force and propellant flow, added to its tank's
// demand (which starts at 0). Returns the flow from tanks that still
// hold propellant: what the substep count limits.
double PlanThrust(Stack& s) {
    double flow = 0;
    for (VesselRec* v : s.members)
        v->ForEachLiveThruster([&](Thruster& th) {
            double L = th.pending ? th.pendingLevel : th.level;
            if (!(L > 0)) L = 0;
            if (L > 1) L = 1;
            th.useLevel = L;
            th.flow = 0;
            Propellant* tk = th.tank;
            if (L > 0 && tk && th.isp0 > 0 && tk->efficiency > 0 && th.max0 > 0) {
                th.flow = L * th.max0 / (th.isp0 * tk->efficiency);
                tk->demand += th.flow;
                if (tk->mass > 0) flow += th.flow;
            }
        });
    return flow;
}

}  // namespace

// Substeps keep each integration step small against the orbit, the spin, the
// mass a burn takes (flow, from PlanThrust) and (in the air) the flow of air,
// whatever the frame step is; modules still see one frame. The count asked
// for is returned unclamped.
double World::Impl::Substeps(const Stack& s, double dt, double flow) const {
    double maxH = 10.0;
    double r = Len(s.rpos);
    if (s.ref && s.ref->GM > 0 && r > 0) maxH = std::min(maxH, 2 * kPi * std::sqrt(r * r * r / s.ref->GM) / 1000);
    if (s.ref && AtmPressure(s.ref, r - s.ref->spec.radius) > 0) maxH = std::min(maxH, 0.5);
    double spin = Len(s.omega);
    if (spin > 0) maxH = std::min(maxH, kMaxTurnPerSubstep / spin);
    // A burn loses at most a small share of the mass in one step.
    const double mass = s.M;  // up to date: StepStack has just made it
    if (flow > 0 && mass > 0) maxH = std::min(maxH, kMaxMassLossPerSubstep * mass / flow);
    return std::max(1.0, std::ceil(dt / maxH - 1e-9));
}

void World::Impl::StepStack(Stack& s, double dt) {
    if (!s.ref || s.members.empty() || !(dt > 0)) return;
    UpdateMassProperties(s);
    // Each live thruster's appliedSum and each tank's flowSum start with the
    // first substep's share; a tank's demand and subFlow are 0 (every step
    // leaves them so).
    double want = Substeps(s, dt, PlanThrust(s));
    if (want > kMaxSubsteps && !s.substepCapLogged) {
        s.substepCapLogged = true;
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "needs %.3g substeps in a frame of %g s; at most %g are taken, so its steps are coarser", want,
                      dt, kMaxSubsteps);
        WriteLog("Flight of " + s.members.front()->name + " " + buf);
    }
    int n = static_cast<int>(std::min(want, kMaxSubsteps));
    double h = dt / n;
    for (int k = 0; k < n; ++k) StepOnce(s, h, simt + k * h, k == 0, k == n - 1, dt);
}
void World::Impl::StepOnce(Stack& s, double dt, double t0, bool first, bool last, double frameDt) {
    StepCtx c;
    c.w = this;
    c.s = &s;
    c.ref = s.ref;
    const int refIndex = s.ref->index;
    if (!first) UpdateMassProperties(s);  // after the propellant the last substep took
    c.com = s.com;
    const double M0 = s.M;
    c.I0 = &s.I;
    c.I0inv = &s.Iinv;
    // A stack whose centre of mass is its root's origin (a lone vessel) needs
    // no offset turned: adding a zero changes nothing but a zero's sign.
    const bool comAtRoot = IsZero(c.com);
    State y0{comAtRoot ? s.rpos : s.rpos + Mul(s.R, c.com),
             comAtRoot ? s.rvel : s.rvel + Mul(s.R, Cross(c.com, s.omega)), s.q, s.omega};
    double pAmb = AtmPressure(s.ref, Len(y0.x) - s.ref->spec.radius);
    c.air = pAmb > 0;

    // Thrust: levels in force, limited by what each tank holds (each tank's
    // demand and flow start at 0: the last substep left them so; the first
    // substep's plan was made for the substep count).
    if (!first) PlanThrust(s);
    for (VesselRec* v : s.members)
        for (auto& t : v->tanks) {
            double need = t->demand * dt;
            t->scale = need <= 0 ? 1.0 : std::min(1.0, std::max(0.0, t->mass) / need);
        }
    // Each member's thrust and its torque about the member's origin are
    // summed in its own axes, then turned once: Q f x Q p = Q (f x p) for a
    // rotation (with the sign of det Q for a mirror).
    VECTOR3 F{0, 0, 0}, T{0, 0, 0};  // stack frame; T about the stack's com
    double mdot = 0;                 // total propellant flow [kg/s]
    const bool air = c.air;
    for (size_t i = 0; i < s.members.size(); ++i) {
        VesselRec* v = s.members[i];
        VECTOR3 Fv{0, 0, 0}, Tv{0, 0, 0};
        bool thrust = false;
        v->ForEachLiveThruster([&](Thruster& th) {
            Propellant* tk = th.tank;
            const double eff = (th.flow > 0 && tk) ? th.useLevel * tk->scale : 0.0;
            th.appliedSum = first ? eff * dt : th.appliedSum + eff * dt;
            if (last) {
                // The frame's report; a thruster that no longer acts goes idle
                // (the walk goes on over the bits it started with).
                th.applied = th.appliedSum / frameDt;
                th.lastSingle = th.pending;
                th.lastSingleLevel = th.pendingLevel;
                th.pending = false;
                if (!(th.level > 0) && !th.lastSingle && th.applied == 0) {
                    th.appliedSum = 0;
                    v->MarkIdle(th);
                }
            }
            if (eff <= 0) return;
            const double flow = th.flow * tk->scale;
            tk->subFlow += flow;
            mdot += flow;
            // In vacuum a thruster gives its vacuum thrust.
            const VECTOR3 f = th.dir * (eff * (air ? MaxAt(th, pAmb) : th.max0));
            Fv += f;
            Tv += Cross(f, th.pos);
            thrust = true;
        });
        if (!thrust) continue;
        // A member whose axes are the stack's needs no turning: Q v differs
        // from v at most in the sign of a zero, which the sums (from +0) do
        // not keep. (The mass properties just made know which.)
        const Stack::MemberKey& k = s.massKey[i];
        const VECTOR3 arm = v->o - c.com;
        if (k.aligned) {
            F += Fv;
            T += Tv + Cross(Fv, arm);
        } else {
            const VECTOR3 Fs = Mul(k.Q, Fv);
            const VECTOR3 Ts = Mul(k.Q, Tv);
            F += Fs;
            T += (k.mirror ? -Ts : Ts) + Cross(Fs, arm);
        }
    }
    c.Fth = F;
    c.Tth = T;
    c.thrust = !IsZero(c.Fth);
    c.spinFree = !c.air && IsZero(y0.w) && IsZero(c.Tth);

    FirstStage f0;
    // The stack's matrix is that of its quaternion, which is normalised
    // again here: when its norm is exactly 1 that changes nothing.
    const bool unitQ = QNorm(s.q) == 1.0;
    const MassAt mass0 = MassFactors(M0, mdot, 0);
    Deriv k1 = Evaluate<true>(c, FieldAt(t0, refIndex), mass0, y0, unitQ ? &s.R : nullptr, &f0);

    bool stayLanded = false;
    if (s.landed) {
        VECTOR3 up = Unit(y0.x);
        VECTOR3 net = f0.g + Mul(s.R, f0.F) / std::max(M0, 1e-9);
        stayLanded = !(Dot(net, up) > 0);
        if (!stayLanded) s.landed = false;
    }

    VECTOR3 ngVec{0, 0, 0};  // non-gravitational velocity change of the step, global axes
    double ngPath = 0;       // its path integral
    if (!stayLanded) {
        // Without spin the attitude of every stage is that of the start.
        const MATRIX3* R = c.spinFree ? &f0.R : nullptr;
        const MassAt massHalf = MassFactors(M0, mdot, dt / 2);
        // The two midpoint stages share their instant's field (no other
        // field is asked for between them, so it stays valid).
        const GravityField mid = FieldAt(t0 + dt / 2, refIndex);
        Deriv k2 = Evaluate<false>(c, mid, massHalf, Add(c, y0, k1, dt / 2), R, nullptr);
        Deriv k3 = Evaluate<false>(c, mid, massHalf, Add(c, y0, k2, dt / 2), R, nullptr);
        Deriv k4 = Evaluate<false>(c, FieldAt(t0 + dt, refIndex), MassFactors(M0, mdot, dt), Add(c, y0, k3, dt),
                                   R, nullptr);
        State y1;
        y1.x = y0.x + (k1.dx + k2.dx * 2 + k3.dx * 2 + k4.dx) * (dt / 6);
        y1.v = y0.v + (k1.dv + k2.dv * 2 + k3.dv * 2 + k4.dv) * (dt / 6);
        Quat q = y0.q;
        if (c.spinFree) {
            y1.w = y0.w;
        } else {
            y1.w = y0.w + (k1.dw + k2.dw * 2 + k3.dw * 2 + k4.dw) * (dt / 6);
            q = {y0.q.w + (k1.dq.w + 2 * k2.dq.w + 2 * k3.dq.w + k4.dq.w) * (dt / 6),
                 y0.q.x + (k1.dq.x + 2 * k2.dq.x + 2 * k3.dq.x + k4.dq.x) * (dt / 6),
                 y0.q.y + (k1.dq.y + 2 * k2.dq.y + 2 * k3.dq.y + k4.dq.y) * (dt / 6),
                 y0.q.z + (k1.dq.z + 2 * k2.dq.z + 2 * k3.dq.z + k4.dq.z) * (dt / 6)};
        }
        // The accelerometer takes the same quadrature as the velocity, so it
        // follows the mass law of the motion exactly. Without thrust or air
        // it feels nothing.
        if (c.thrust || c.air) {
            ngVec = (k1.ang + k2.ang * 2 + k3.ang * 2 + k4.ang) * (dt / 6);
            ngPath = (Len(k1.ang) + 2 * Len(k2.ang) + 2 * Len(k3.ang) + Len(k4.ang)) * (dt / 6);
        }
        if (!Finite(y1.x) || !Finite(y1.v) || !Finite(y1.w) || !std::isfinite(q.w) || !std::isfinite(q.x) ||
            !std::isfinite(q.y) || !std::isfinite(q.z) ||
            !(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z > 0)) {
            for (VesselRec* v : s.members)
                for (auto& t : v->tanks) t->demand = t->subFlow = 0;  // as a step leaves them
            char buf[64];
            std::snprintf(buf, sizeof buf, " at t = %.3f s", t0);
            throw HostError("the flight of " + StackNames(s) + " became non-finite" + buf +
                            "; the run stops before the state is lost");
        }
        // An attitude that did not move, already of unit norm, stays as it is.
        if (!(c.spinFree && unitQ)) s.SetQ(q);
        s.omega = y1.w;
        s.rpos = comAtRoot ? y1.x : y1.x - Mul(s.R, c.com);
        s.rvel = comAtRoot ? y1.v : y1.v - Mul(s.R, Cross(c.com, s.omega));
    }

    // Propellant leaves the tanks at the rate the thrust was integrated with.
    for (VesselRec* v : s.members)
        for (auto& t : v->tanks) {
            t->mass = std::max(0.0, t->mass - t->subFlow * dt);
            t->flowSum = first ? t->subFlow * dt : t->flowSum + t->subFlow * dt;
            t->demand = t->subFlow = 0;
            if (last) t->flowrate = t->flowSum / frameDt;
        }

    // Reports, from the state at the start of the step.
    VECTOR3 gStack = TMul(f0.R, f0.g);
    VECTOR3 aNg = M0 > 0 ? f0.F / M0 : VECTOR3{0, 0, 0};
    if (stayLanded) {
        aNg = -gStack;  // the ground carries the weight
        ngVec = Mul(f0.R, aNg) * dt;
        ngPath = Len(aNg) * dt;
    }
    for (size_t i = 0; i < s.members.size(); ++i) {
        VesselRec* v = s.members[i];
        if (first) {
            double mv = v->Mass();
            const VECTOR3 torque = stayLanded ? VECTOR3{0, 0, 0} : f0.T;
            if (s.massKey[i].aligned) {
                v->weight = gStack * mv;
                v->force = (gStack + aNg) * mv;
                v->torque = torque;
            } else {
                v->weight = TMul(v->Q, gStack * mv);
                v->force = TMul(v->Q, (gStack + aNg) * mv);
                v->torque = TMul(v->Q, torque);
            }
        }
        v->ngdv += ngPath;
        v->ngdvVec += ngVec;
    }
}

std::string World::Impl::StackNames(const Stack& s) const {
    std::string names;
    for (const VesselRec* v : s.members) names += (names.empty() ? "" : ", ") + v->name;
    return names;
}

// Docking, undocking and attaching asked for inside the step (from an
// airfoil's coefficient function, say) wait for its end: the stacks being
// integrated must not change under the integrator.
void World::Impl::PhysicsStep(double dt) {
    inPhysics = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inPhysics};
    BeginBodyFrame(dt);
    for (size_t i = 0; i < stacks.size(); ++i) StepStack(*stacks[i], dt);
    simt += dt;
    AdvanceBodies();
    for (auto& s : stacks) {
        UpdateReference(*s);
        CheckGround(*s);
    }
    inPhysics = false;
    for (size_t i = 0; i < deferred.size(); ++i) deferred[i]();
    deferred.clear();
}

}  // namespace host
