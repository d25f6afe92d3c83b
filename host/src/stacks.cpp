// Rigid bodies (stacks) of one or more vessels: their geometry and state,
// joining on docking or attaching, and splitting when a link is released.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "internal.h"

namespace host {

// Keeps every vessel in a stack, a rigid body whose frame is placed relative to a reference body;
// a member's o and Q give its origin and attitude in that frame, so its position and velocity are
// worked out through the stack. Join carries the members of one stack into the frame of another,
// and SplitIfNeeded breaks a stack into the groups its links still hold together. Docking and
// attaching check first, then join, then record the mates. Undocking and detaching clear the mates
// before the split, because the split follows those links.
Stack* World::Impl::NewStack(VesselRec* v) {
    auto s = std::make_unique<Stack>();
    s->members.push_back(v);
    v->stack = s.get();
    v->Q = Identity();
    v->o = {0, 0, 0};
    s->ref = bodies.empty() ? nullptr : bodies[0].get();
    // The vessel and the caller hold plain pointers; they stay good when the vector grows, since
    // the stack itself lives on the heap.
    Stack* raw = s.get();
    stacks.push_back(std::move(s));
    return raw;
}

// Destroys the stack, so its members must point elsewhere by then, as Join sees to. A stack not in
// the list is ignored.
void World::Impl::RemoveStack(Stack* s) {
    for (size_t i = 0; i < stacks.size(); ++i) {
        if (stacks[i].get() == s) {
            stacks.erase(stacks.begin() + static_cast<long>(i));
            return;
        }
    }
}

// Mass-weighted mean of the members' origins, in stack axes from the stack's origin. Masses of
// 1000 at z = 0 and 3000 at z = 8 give z = 6. A stack without mass gives the origin.
VECTOR3 World::Impl::StackCoM(const Stack& s, double* mass) const {
    double M = 0;
    VECTOR3 c{0, 0, 0};
    for (VesselRec* v : s.members) {
        double m = v->Mass();
        M += m;
        c += v->o * m;
    }
    if (mass) *mass = M;
    return M > 0 ? c / M : VECTOR3{0, 0, 0};
}

MATRIX3 World::Impl::StackInertia(const Stack& s, const VECTOR3& com) const {
    MATRIX3 I = Zero3();
    for (VesselRec* v : s.members) {
        double m = v->Mass();
        // Parallel axes: pmi is per unit of mass, so it is scaled by m and turned to stack axes,
        // then the member's mass is added as a point at its distance from com.
        I = MatAdd(I, MatAdd(RotatedDiag(v->Q, v->pmi * m), PointInertia(m, v->o - com)));
    }
    return I;
}

namespace {
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using Sym = Stack::Sym;

// Q diag(d) Q^T, which is symmetric: its upper triangle.
Sym RotatedDiagSym(const MATRIX3& Q, const VECTOR3& d) {
    const double a11 = Q.m11 * d.x, a12 = Q.m12 * d.y, a13 = Q.m13 * d.z;
    const double a21 = Q.m21 * d.x, a22 = Q.m22 * d.y, a23 = Q.m23 * d.z;
    const double a31 = Q.m31 * d.x, a32 = Q.m32 * d.y, a33 = Q.m33 * d.z;
    return {a11 * Q.m11 + a12 * Q.m12 + a13 * Q.m13, a11 * Q.m21 + a12 * Q.m22 + a13 * Q.m23,
            a11 * Q.m31 + a12 * Q.m32 + a13 * Q.m33, a21 * Q.m21 + a22 * Q.m22 + a23 * Q.m23,
            a21 * Q.m31 + a22 * Q.m32 + a23 * Q.m33, a31 * Q.m31 + a32 * Q.m32 + a33 * Q.m33};
}

Sym Scaled(const Sym& a, double m) { return {a.xx * m, a.xy * m, a.xz * m, a.yy * m, a.yz * m, a.zz * m}; }
}  // namespace

void World::Impl::UpdateMassProperties(Stack& s) {
    // Made as StackCoM and StackInertia make them, each member's mass summed
    // once, the inertia by its upper triangle (it is symmetric). A member's
    // own inertia (its moments turned to the stack's axes) is kept while its
    // axes and moments are unchanged, and scaled by its mass: a burn often
    // moves only the members' masses and places.
    const size_t n = s.members.size();
    bool changed = s.massKey.size() != n;
    s.massKey.resize(n);
    double M = 0;
    VECTOR3 c{0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const VesselRec* v = s.members[i];
        Stack::MemberKey& k = s.massKey[i];
        const double m = v->Mass();
        const bool turned = !(k.v == v && (k.aligned ? IsIdentity(v->Q) : SameBits(k.Q, v->Q)));
        if (turned) {
            k.v = v;
            k.Q = v->Q;
            k.aligned = IsIdentity(v->Q);
            k.mirror = Det(v->Q) < 0;
            const MATRIX3& Q = v->Q;
            k.axial = Q.m12 == 0 && Q.m13 == 0 && Q.m21 == 0 && Q.m23 == 0 && Q.m31 == 0 && Q.m32 == 0 &&
                      std::fabs(Q.m11) == 1 && std::fabs(Q.m22) == 1 && std::fabs(Q.m33) == 1;
        }
        bool own = false;  // the own inertia is to be made again
        if (turned || !SameBits(k.pmi, v->pmi)) {
            k.pmi = v->pmi;
            // Axes that are the stack's, or turned half round one of them,
            // leave the moments as they are (the products with the zeros of
            // Q are zeros, and those with its ones exact).
            k.unit = k.axial ? Sym{v->pmi.x, 0, 0, v->pmi.y, 0, v->pmi.z} : RotatedDiagSym(v->Q, v->pmi);
            own = true;
        }
        if (own || !SameBits(k.m, m)) {  // a burn: only the mass (and the place) moves
            k.m = m;
            k.own = Scaled(k.unit, m);
            changed = true;
        }
        if (!SameBits(k.o, v->o)) {
            k.o = v->o;
            changed = true;
        }
        M += m;
        c += v->o * m;
    }
    if (!changed) return;
    s.M = M;
    s.com = M > 0 ? c / M : VECTOR3{0, 0, 0};
    // Each member adds its own inertia and that of its mass at its place,
    // m (|d|^2 I - d d^T).
    Sym I{0, 0, 0, 0, 0, 0};
    for (const Stack::MemberKey& k : s.massKey) {
        const VECTOR3 d = k.o - s.com;
        const double dd = Dot(d, d);
        const VECTOR3 md = d * k.m;
        I.xx += k.own.xx + k.m * (dd - d.x * d.x);
        I.yy += k.own.yy + k.m * (dd - d.y * d.y);
        I.zz += k.own.zz + k.m * (dd - d.z * d.z);
        I.xy += k.own.xy - md.x * d.y;
        I.xz += k.own.xz - md.x * d.z;
        I.yz += k.own.yz - md.y * d.z;
    }
    s.I = {I.xx, I.xy, I.xz, I.xy, I.yy, I.yz, I.xz, I.yz, I.zz};
    // The inverse of a symmetric matrix is symmetric: its cofactors by the
    // upper triangle (a singular one gives zero, as Inverse does).
    const double cxx = I.yy * I.zz - I.yz * I.yz, cxy = I.xz * I.yz - I.xy * I.zz, cxz = I.xy * I.yz - I.xz * I.yy;
    const double det = I.xx * cxx + I.xy * cxy + I.xz * cxz;
    if (!(std::fabs(det) > 1e-300)) {
        s.Iinv = Zero3();
        return;
    }
    const double r = 1.0 / det;
    const double ixy = cxy * r, ixz = cxz * r;
    const double iyy = (I.xx * I.zz - I.xz * I.xz) * r, iyz = (I.xz * I.xy - I.xx * I.yz) * r;
    s.Iinv = {cxx * r, ixy, ixz, ixy, iyy, iyz, ixz, iyz, (I.xx * I.yy - I.xy * I.xy) * r};
}

VECTOR3 World::Impl::VesselPos(const VesselRec* v) const {
    const Stack& s = *v->stack;
    VECTOR3 base = s.ref ? s.ref->pos : VECTOR3{0, 0, 0};
    return base + s.rpos + Mul(s.R, v->o);
}

// The spin adds o x omega, in that order: the left-handed convention used throughout, where
// swapping the factors would reverse the velocity.
VECTOR3 World::Impl::VesselVel(const VesselRec* v) const {
    const Stack& s = *v->stack;
    VECTOR3 base = s.ref ? s.ref->vel : VECTOR3{0, 0, 0};
    return base + s.rvel + Mul(s.R, Cross(v->o, s.omega));
}

// Solves for the stack state that gives this one vessel the wanted state; the other members are
// carried along. The vessel's attitude is R(stack) Q, hence the transpose of Q. Attitude and spin
// must be set before rpos and rvel, which are worked out from them.
void World::Impl::SetVesselState(VesselRec* v, Body* ref, const VECTOR3& rpos, const VECTOR3& rvel,
                                 const MATRIX3& R, const VECTOR3& omega) {
    Stack& s = *v->stack;
    s.ref = ref;
    s.SetR(MatMul(R, Transpose(v->Q)));
    s.omega = Mul(v->Q, omega);
    s.rpos = rpos - Mul(s.R, v->o);
    s.rvel = rvel - Mul(s.R, Cross(v->o, s.omega));
    s.landed = false;
}

void World::Impl::SetVesselRotation(VesselRec* v, const MATRIX3& R) {
    Stack& s = *v->stack;
    // Turn the whole rigid body about this vessel's origin.
    VECTOR3 pos = s.rpos + Mul(s.R, v->o);
    s.SetR(MatMul(Orthonormalize(R), Transpose(v->Q)));
    s.rpos = pos - Mul(s.R, v->o);
}

void World::Impl::SetVesselOmega(VesselRec* v, const VECTOR3& omega) {
    Stack& s = *v->stack;
    // Taken before omega changes, so that this vessel's origin keeps its velocity while the rest
    // of the stack takes on the new spin about it.
    VECTOR3 vel = s.rvel + Mul(s.R, Cross(v->o, s.omega));
    s.omega = Mul(v->Q, omega);
    s.rvel = vel - Mul(s.R, Cross(v->o, s.omega));
}

namespace {
// Applies move to every position the vessel gives relative to its centre of mass.
template <class Move>
void ShiftPositions(VesselRec& v, Move move) {
    for (auto& t : v.thrusters) move(t->pos);
    for (auto& d : v.docks) move(d->pos);
    for (auto& a : v.attachParent) move(a->pos);
    for (auto& a : v.attachChild) move(a->pos);
    for (auto& p : v.touchdown) move(p);
    for (auto& a : v.airfoils) move(a->ref);
    for (Exhaust* e : v.placedExhausts) move(e->pos);
    for (auto& e : v.streams) move(e->pos);
}
}  // namespace

void World::Impl::ShiftCoM(VesselRec* v, const VECTOR3& shift) {
    // The structure stays where it is; the vessel's origin (its centre of
    // mass) moves by shift, so every position given relative to it moves back.
    // A shift along the vessel's axis (the usual one) leaves x and y as they
    // are: subtracting +0 changes no value, not even a -0.
    std::uint64_t xy[2];
    std::memcpy(&xy[0], &shift.x, sizeof xy[0]);
    std::memcpy(&xy[1], &shift.y, sizeof xy[1]);
    if ((xy[0] | xy[1]) == 0)
        ShiftPositions(*v, [z = shift.z](VECTOR3& p) { p.z -= z; });
    else
        ShiftPositions(*v, [&shift](VECTOR3& p) { p -= shift; });
    v->cogElev += shift.z;
    v->cogShift += shift;
    Stack& s = *v->stack;
    v->o += Mul(v->Q, shift);
    // Its contact points and origin each moved by |shift|.
    s.contactReach += 2 * Len(shift);
    if (s.members.front() == v) {
        // Keep the root at the stack frame's origin.
        VECTOR3 delta = v->o;
        for (VesselRec* m : s.members) m->o -= delta;
        s.rvel += Mul(s.R, Cross(delta, s.omega));
        s.rpos += Mul(s.R, delta);
        s.contactReach += Len(delta);
    }
}

double World::Impl::Altitude(const VesselRec* v) const {
    const Stack& s = *v->stack;
    if (!s.ref) return 0;
    return Len(s.rpos + Mul(s.R, v->o)) - s.ref->spec.radius;
}

// ---------------------------------------------------------------------------
// Joining and splitting rigid bodies
// ---------------------------------------------------------------------------

namespace {
// The com and its velocity are measured from the reference body chosen in Join, along global axes,
// so that two stacks with different references can be added up.
struct Motion {
    double M;
    VECTOR3 com;   // global
    VECTOR3 vcom;  // global
    VECTOR3 spin;  // R I w about the com, global (host sign convention)
};
}  // namespace

// Moves b's whole stack so that the two ports meet, and merges it into a's. The port vectors are
// in each vessel's own axes. The mates are not recorded here; the callers do that afterwards.
void World::Impl::Join(VesselRec* a, const VECTOR3& pA, const VECTOR3& dA, const VECTOR3& rA, VesselRec* b,
                       const VECTOR3& pB, const VECTOR3& dB, const VECTOR3& rB, bool dock, bool conserve,
                       bool rotate) {
    Stack* SA = a->stack;
    Stack* SB = b->stack;
    if (SA == SB) return;
    // A stack resting on the ground holds still: the other side comes to it.
    if (SB->landed && !SA->landed) {
        Join(b, pB, dB, rB, a, pA, dA, rA, dock, conserve, rotate);
        return;
    }
    // Positions relative to a's reference body, where precision is kept.
    const Body* ref = SA->ref;
    MATRIX3 Ra = VesselR(a), Rb = VesselR(b);
    VECTOR3 posA = RelPos(a, ref), posB = RelPos(b, ref);
    MATRIX3 RbNew = Rb;
    if (rotate) {
        VECTOR3 dAg = Mul(Ra, dA), rAg = Mul(Ra, rA);
        // Turns b so that its port direction runs against a's when docking, face to face, or along
        // a's when attaching, with the rot vectors lined up in both cases.
        RbNew = MatMul(FrameOf(dock ? -dAg : dAg, rAg), Transpose(FrameOf(dB, rB)));
    }
    // Puts both ports at one point. With all axes aligned, posA = 0, pA = (0, 0, 5) and pB = (0,
    // 0, -4) place b at (0, 0, 9).
    VECTOR3 posBnew = posA + Mul(Ra, pA) - Mul(RbNew, pB);
    MATRIX3 T = MatMul(RbNew, Transpose(Rb));

    auto motion = [&](Stack& s) {
        Motion m;
        VECTOR3 c = StackCoM(s, &m.M);
        MATRIX3 I = StackInertia(s, c);
        m.com = s.rpos + Mul(s.R, c) + BodyOffset(s.ref, ref);
        m.vcom = s.rvel + Mul(s.R, Cross(c, s.omega)) + BodyVelOffset(s.ref, ref);
        m.spin = Mul(s.R, Mul(I, s.omega));
        return m;
    };
    Motion mA{}, mB{};
    // Must be read before the members move, while both stacks still have their own geometry.
    if (conserve) {
        mA = motion(*SA);
        mB = motion(*SB);
        // Just the place of b's com follows the move; its velocity and spin stay as they were, so
        // the sums below use the momentum it really had.
        mB.com = posBnew + Mul(T, mB.com - posB);
    }

    VECTOR3 rootA = SA->rpos;
    for (VesselRec* m : SB->members) {
        MATRIX3 Rm = MatMul(T, VesselR(m));
        // RelPos still goes through the old stack here and reads m's old o, so it must come before
        // the two assignments below.
        VECTOR3 pm = posBnew + Mul(T, RelPos(m, ref) - posB);
        m->Q = Orthonormalize(MatMul(Transpose(SA->R), Rm));
        m->o = TMul(SA->R, pm - rootA);
    }
    for (VesselRec* m : SB->members) {
        m->stack = SA;
        SA->members.push_back(m);
    }
    SB->members.clear();
    RemoveStack(SB);

    if (SA->landed) {
        // The ground takes up the momentum; the whole stack rests on it, its
        // lowest point on the surface.
        PlaceLanded(*SA, SA->ref, SA->landedUp);
        return;
    }
    // Without conserve, a's stack keeps its motion and b's members simply take it over.
    if (conserve) {
        double M = mA.M + mB.M;
        if (M > 0) {
            // 3000 kg at rest and 1000 kg at 4 m/s give 1 m/s.
            VECTOR3 V = (mA.vcom * mA.M + mB.vcom * mB.M) / M;
            VECTOR3 C = (mA.com * mA.M + mB.com * mB.M) / M;
            // Angular momentum about the common com: each side's own spin plus that of its com
            // moving past the common one.
            VECTOR3 L = mA.spin + mB.spin + Cross(mA.vcom - V, mA.com - C) * mA.M +
                        Cross(mB.vcom - V, mB.com - C) * mB.M;
            VECTOR3 c = StackCoM(*SA);
            MATRIX3 I = StackInertia(*SA, c);
            SA->omega = Mul(Inverse(I), TMul(SA->R, L));
            // rvel belongs to the frame's origin, not the com, so the spin's share at c is taken
            // off; this needs the new omega.
            SA->rvel = V - Mul(SA->R, Cross(c, SA->omega));
        }
    }
    ComputeReports(*SA);
}

namespace {
// A dock's mate is a vessel, but an attachment's mate is another attachment, so its owner is the
// neighbour.
void Neighbours(const VesselRec* v, std::vector<VesselRec*>& out) {
    out.clear();
    for (auto& d : v->docks)
        if (d->mate) out.push_back(d->mate);
    for (auto& a : v->attachParent)
        if (a->mate) out.push_back(a->mate->owner);
    for (auto& a : v->attachChild)
        if (a->mate) out.push_back(a->mate->owner);
}
}  // namespace

// Collects connected groups by following the links from one member outwards. The first group
// starts at the root, so the root's group keeps s and its frame.
void World::Impl::SplitIfNeeded(Stack* s) {
    std::vector<VesselRec*> remaining = s->members;
    std::vector<std::vector<VesselRec*>> comps;
    std::vector<VesselRec*> nb;
    while (!remaining.empty()) {
        std::vector<VesselRec*> comp{remaining.front()};
        remaining.erase(remaining.begin());
        // By index, because comp grows while it is walked. Taking each found vessel out of
        // remaining keeps the walk from returning to it.
        for (size_t i = 0; i < comp.size(); ++i) {
            Neighbours(comp[i], nb);
            for (VesselRec* n : nb) {
                auto it = std::find(remaining.begin(), remaining.end(), n);
                if (it != remaining.end()) {
                    comp.push_back(n);
                    remaining.erase(it);
                }
            }
        }
        // Keep the members in their stack order.
        std::vector<VesselRec*> ordered;
        for (VesselRec* m : s->members)
            if (std::find(comp.begin(), comp.end(), m) != comp.end()) ordered.push_back(m);
        comps.push_back(std::move(ordered));
    }
    if (comps.size() <= 1) return;
    for (size_t k = 1; k < comps.size(); ++k) {
        VesselRec* j = comps[k].front();
        auto ns = std::make_unique<Stack>();
        ns->ref = s->ref;
        ns->landed = s->landed;
        ns->landedUp = s->landedUp;
        // The new frame sits on the group's first member, j. Its velocity includes the spin at j's
        // place, so no vessel's motion jumps at the split.
        ns->SetR(MatMul(s->R, j->Q));
        ns->rpos = s->rpos + Mul(s->R, j->o);
        ns->rvel = s->rvel + Mul(s->R, Cross(j->o, s->omega));
        ns->omega = TMul(j->Q, s->omega);
        // Copies, since j is itself the first member handled below and its Q and o become identity
        // and zero.
        MATRIX3 Qj = j->Q;
        VECTOR3 oj = j->o;
        for (VesselRec* m : comps[k]) {
            m->Q = Orthonormalize(MatMul(Transpose(Qj), m->Q));
            m->o = TMul(Qj, m->o - oj);
            m->stack = ns.get();
            ns->members.push_back(m);
        }
        ComputeReports(*ns);
        stacks.push_back(std::move(ns));
    }
    s->members = comps[0];
    ComputeReports(*s);
}

// Returns 0 if the docking can go ahead, 1 if a port is in use or the vessels share a stack, and 2
// for a bad vessel or port. The null tests come first because the later ones read the vessels.
int World::Impl::CheckDock(VesselRec* a, int pa, VesselRec* b, int pb, std::string* err) const {
    auto fail = [&](int code, const std::string& why) {
        if (err) *err = why;
        return code;
    };
    if (!a || !b || !a->alive || !b->alive || a->deletePending || b->deletePending)
        return fail(2, "no such vessel");
    if (a == b) return fail(2, "a vessel cannot dock to itself");
    if (pa < 0 || pa >= static_cast<int>(a->docks.size()))
        return fail(2, a->name + " has no dock " + std::to_string(pa));
    if (pb < 0 || pb >= static_cast<int>(b->docks.size()))
        return fail(2, b->name + " has no dock " + std::to_string(pb));
    host::Dock* da = a->docks[pa].get();
    host::Dock* db = b->docks[pb].get();
    if (da->mate) return fail(1, "dock " + std::to_string(pa) + " of " + a->name + " is in use");
    if (db->mate) return fail(1, "dock " + std::to_string(pb) + " of " + b->name + " is in use");
    if (a->stack == b->stack) return fail(1, a->name + " and " + b->name + " are already joined");
    return 0;
}

int World::Impl::DockVessels(VesselRec* a, int pa, VesselRec* b, int pb, bool events, bool conserve,
                             std::string* err) {
    if (int r = CheckDock(a, pa, b, pb, err)) return r;
    host::Dock* da = a->docks[pa].get();
    host::Dock* db = b->docks[pb].get();
    Join(a, da->pos, da->dir, da->rot, b, db->pos, db->dir, db->rot, true, conserve, true);
    // Raised by each docking, undocking, attaching and detaching, after the links or stacks have
    // changed.
    ++stackGeneration;
    da->mate = b;
    da->matePort = pb;
    db->mate = a;
    db->matePort = pa;
    if (events) {
        OBJHANDLE ha = a, hb = b;
        Guard(a, "clbkDockEvent", [&] { a->iface->clbkDockEvent(pa, hb); });
        // Tested after a's callback has run, so that it takes in whatever that callback did to b.
        if (b->alive && b->iface) Guard(b, "clbkDockEvent", [&] { b->iface->clbkDockEvent(pb, ha); });
    }
    return 0;
}

bool World::Impl::UndockPort(VesselRec* a, int port, bool events) {
    if (!a || port < 0 || port >= static_cast<int>(a->docks.size())) return false;
    host::Dock* da = a->docks[port].get();
    if (!da->mate) return false;
    VesselRec* b = da->mate;
    // Kept for b's event, as the link is cleared before the events go out.
    int pb = da->matePort;
    if (pb >= 0 && pb < static_cast<int>(b->docks.size())) {
        b->docks[pb]->mate = nullptr;
        b->docks[pb]->matePort = -1;
    }
    da->mate = nullptr;
    da->matePort = -1;
    ++stackGeneration;
    // Both ends are clear by now; a link left on either side would still hold the group together.
    SplitIfNeeded(a->stack);
    if (events) {
        if (a->alive && a->iface && !a->deletePending)
            Guard(a, "clbkDockEvent", [&] { a->iface->clbkDockEvent(port, nullptr); });
        if (b->alive && b->iface) Guard(b, "clbkDockEvent", [&] { b->iface->clbkDockEvent(pb, nullptr); });
    }
    return true;
}

bool World::Impl::CanAttach(const VesselRec* parent, const Attachment* pa, const VesselRec* child,
                            const Attachment* ca) const {
    if (!parent || !child || !pa || !ca || parent == child) return false;
    if (!parent->alive || !child->alive || parent->deletePending || child->deletePending) return false;
    if (pa->owner != parent || pa->toparent || ca->owner != child || !ca->toparent) return false;
    if (pa->mate || ca->mate) return false;
    // Vessels already in one stack are refused, even if joined through others, so a new attachment
    // cannot close a loop.
    return parent->stack != child->stack;
}

bool World::Impl::AttachVessels(VesselRec* parent, Attachment* pa, VesselRec* child, Attachment* ca,
                                bool conserve) {
    if (!CanAttach(parent, pa, child, ca)) return false;
    // If either point is loose, the moving side keeps its attitude and the points are just brought
    // together.
    bool loose = pa->loose || ca->loose;
    Join(parent, pa->pos, pa->dir, pa->rot, child, ca->pos, ca->dir, ca->rot, false, conserve, !loose);
    pa->mate = ca;
    ca->mate = pa;
    ++stackGeneration;
    return true;
}

bool World::Impl::DetachAttachment(Attachment* pa, double vel) {
    if (!pa || !pa->mate) return false;
    Attachment* ca = pa->mate;
    // Either end may be passed in; the side whose point is not toparent is the parent. The child
    // is read through mate, so this must precede the clearing.
    Attachment* parentSide = pa->toparent ? ca : pa;
    VesselRec* parent = parentSide->owner;
    VesselRec* child = parentSide->mate->owner;
    VECTOR3 dirG = Mul(VesselR(parent), parentSide->dir);
    pa->mate = nullptr;
    ca->mate = nullptr;
    ++stackGeneration;
    SplitIfNeeded(parent->stack);
    // If another link still holds the two in one stack, there is nothing to push apart.
    if (vel != 0 && std::isfinite(vel) && parent->stack != child->stack) {
        // Push the child off along the attachment direction, the parent back,
        // so that the momentum of the two stays what it was.
        double mp = 0, mc = 0;
        StackCoM(*parent->stack, &mp);
        StackCoM(*child->stack, &mc);
        child->stack->rvel += Unit(dirG) * vel;
        // vel is the child's own gain, not the speed of parting. With mc = 500, mp = 2000 and vel
        // = 2 the parent gets -0.5, so they part at 2.5.
        if (mp > 0) parent->stack->rvel -= Unit(dirG) * (vel * mc / mp);
    }
    return true;
}


}  // namespace host
