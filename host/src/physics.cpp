// Bodies on rails, gravity, and the rigid-body flight of vessels and stacks.
//
// Conventions (left-handed frames, see ARCHITECTURE.md): a body-fixed vector
// b moves as d(R b)/dt = R (b x w), a force F at r gives the torque F x r, and
// I dw/dt = tau - (I w) x w. Each free body is integrated with RK4 relative to
// its gravity reference; the other bodies act as third-body (tidal) terms.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"

namespace host {

namespace {

// Isp is linear in pressure, from isp0 in vacuum through ispRef at pRef, and runs on beyond pRef
// until it is held at zero. With isp0 = 4000, ispRef = 3000 and pRef = 100000, p = 50000 gives
// 3500 and p = 400000 gives 0. Without a usable reference pair, isp0 holds at every pressure.
double IspAt(const Thruster& t, double p) {
    if (t.ispRef > 0 && t.pRef > 0) return std::max(0.0, t.isp0 + (t.ispRef - t.isp0) * p / t.pRef);
    return t.isp0;
}

// Thrust falls in proportion to Isp, so the propellant flow at full level does not depend on
// pressure. 200000 N at Isp 4000 and 150000 N at Isp 3000 both burn 50 kg/s. StepOnce relies on
// this when it works out the flow from max0 and isp0 alone.
double MaxAt(const Thruster& t, double p) {
    if (t.isp0 <= 0) return t.max0;
    return t.max0 * IspAt(t, p) / t.isp0;
}

// Sizes the bodyPos array in StepCtx, which BodyPositions fills without a bounds check. The test
// in InitBodies is what keeps the body count within it, and the message there repeats the number.
constexpr int kMaxBodies = 64;

}  // namespace

double ThrusterIspAt(const Thruster& t, double p) { return IspAt(t, p); }
double ThrusterMaxAt(const Thruster& t, double p) { return MaxAt(t, p); }

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

void World::Impl::InitBodies() {
    std::vector<BodySpec> specs = cfg.bodies.empty() ? DefaultSolarSystem() : cfg.bodies;
    if (specs.size() > static_cast<size_t>(kMaxBodies)) throw HostError("too many bodies (at most 64)");
    for (size_t i = 0; i < specs.size(); ++i) {
        const BodySpec& sp = specs[i];
        if (sp.name.empty()) throw HostError("body " + std::to_string(i) + " has no name");
        // Parents are looked up by name further down, so two bodies of one name would make that
        // choice ambiguous.
        for (auto& b : bodies)
            if (b->name == sp.name) throw HostError("body name used twice: " + sp.name);
        auto b = std::make_unique<Body>();
        b->spec = sp;
        b->name = sp.name;
        b->index = static_cast<int>(i);
        // Either of GM and mass may be left out and is then derived from the other. When both are
        // given they are kept as they are, and gravity goes by GM.
        b->GM = sp.GM > 0 ? sp.GM : kG * sp.mass;
        b->mass = sp.mass > 0 ? sp.mass : b->GM / kG;
        if (!sp.parent.empty()) {
            Body* p = nullptr;
            // The search sees just the bodies already added, so a parent's index is lower than its
            // child's and no cycle can form. UpdateBodies, BodyPositions and the walks up the tree
            // depend on that order.
            for (auto& q : bodies)
                if (q->name == sp.parent) p = q.get();
            if (!p) throw HostError("body " + sp.name + ": parent " + sp.parent + " must be listed before it");
            b->parent = p->index;
            if (!(sp.orbitRadius > 0)) throw HostError("body " + sp.name + ": orbit radius must be positive");
            if (sp.orbitPeriod > 0)
                b->meanMotion = 2 * kPi / sp.orbitPeriod;
            else
                b->meanMotion = std::sqrt((p->GM + b->GM) / (sp.orbitRadius * sp.orbitRadius * sp.orbitRadius));
            // A body of 3e-6 times its parent's GM at 1.496e11 m gets a sphere of about 9.2e8 m. A
            // parent without gravity sets no limit, so the child's sphere is then infinite, as it
            // is for a fixed body.
            b->soi = p->GM > 0 ? sp.orbitRadius * std::pow(b->GM / p->GM, 0.4)
                               : std::numeric_limits<double>::infinity();
        } else {
            b->soi = std::numeric_limits<double>::infinity();
        }
        bodies.push_back(std::move(b));
    }
    UpdateBodies(simt);
}

// Works out the state for a time of the caller's choice without touching the stored positions. The
// recursion climbs to a fixed body at the origin and adds one circular orbit per level on the way
// back.
void World::Impl::BodyStateAt(const Body& b, double t, VECTOR3& pos, VECTOR3& vel) const {
    if (b.parent < 0) {
        pos = {0, 0, 0};
        vel = {0, 0, 0};
        return;
    }
    VECTOR3 pp, pv;
    BodyStateAt(*bodies[b.parent], t, pp, pv);
    double days = mjd0 + t / 86400.0 - b.spec.epochMJD;
    // The angle is measured from +x towards +z, and the velocity below is the time derivative of
    // the position. At L = 0 the body is on +x and moves towards +z when its mean motion is
    // positive.
    double L = b.spec.longitudeAtEpoch + b.meanMotion * days * 86400.0;
    double r = b.spec.orbitRadius;
    double c = std::cos(L), s = std::sin(L);
    pos = pp + VECTOR3{r * c, 0, r * s};
    vel = pv + VECTOR3{-r * b.meanMotion * s, 0, r * b.meanMotion * c};
}

// Stores the state at t in the bodies themselves. The offsets from the parent are kept beside the
// global sums because BodyOffset needs them at full precision.
void World::Impl::UpdateBodies(double t) {
    for (auto& b : bodies) {
        if (b->parent < 0) {
            b->pos = b->vel = b->localPos = b->localVel = {0, 0, 0};
            continue;
        }
        const Body& p = *bodies[b->parent];  // parents come first
        double days = mjd0 + t / 86400.0 - b->spec.epochMJD;
        double L = b->spec.longitudeAtEpoch + b->meanMotion * days * 86400.0;
        double r = b->spec.orbitRadius, c = std::cos(L), s = std::sin(L);
        b->localPos = {r * c, 0, r * s};
        b->localVel = {-r * b->meanMotion * s, 0, r * b->meanMotion * c};
        b->pos = p.pos + b->localPos;
        b->vel = p.vel + b->localVel;
    }
}

namespace {
// Counts the steps up to a fixed body: 0 for the fixed body itself, 1 for a planet around it, 2
// for that planet's moon.
int Depth(const std::vector<std::unique_ptr<Body>>& bodies, const Body* b) {
    int d = 0;
    while (b->parent >= 0) {
        b = bodies[b->parent].get();
        ++d;
    }
    return d;
}
}  // namespace

// Gives the position of a minus that of b. The deeper body climbs until the depths match, then
// both climb until they meet, so the position of a shared ancestor never enters the sum. From a
// moon to its planet there is one step, and the result is the moon's localPos with no digits lost.
VECTOR3 World::Impl::BodyOffset(const Body* a, const Body* b) const {
    if (a == b || !a || !b) return {0, 0, 0};
    VECTOR3 r{0, 0, 0};
    int da = Depth(bodies, a), db = Depth(bodies, b);
    while (da > db) {
        r += a->localPos;
        a = bodies[a->parent].get();
        --da;
    }
    while (db > da) {
        r -= b->localPos;
        b = bodies[b->parent].get();
        --db;
    }
    while (a != b) {
        if (a->parent < 0 || b->parent < 0) return r + a->pos - b->pos;  // different fixed roots
        r += a->localPos - b->localPos;
        a = bodies[a->parent].get();
        b = bodies[b->parent].get();
    }
    return r;
}

// This walk has to follow the same path as BodyOffset, since UpdateReference uses the pair to move
// a state from one reference to another.
VECTOR3 World::Impl::BodyVelOffset(const Body* a, const Body* b) const {
    if (a == b || !a || !b) return {0, 0, 0};
    VECTOR3 r{0, 0, 0};
    int da = Depth(bodies, a), db = Depth(bodies, b);
    while (da > db) {
        r += a->localVel;
        a = bodies[a->parent].get();
        --da;
    }
    while (db > da) {
        r -= b->localVel;
        b = bodies[b->parent].get();
        --db;
    }
    while (a != b) {
        if (a->parent < 0 || b->parent < 0) return r + a->vel - b->vel;
        r += a->localVel - b->localVel;
        a = bodies[a->parent].get();
        b = bodies[b->parent].get();
    }
    return r;
}

// The vessel's origin is held in stack axes, so it is turned into global axes before it is added
// to the root's position. BodyOffset then moves the result from the stack's reference to b, and
// adds zero when the two are the same body.
VECTOR3 World::Impl::RelPos(const VesselRec* v, const Body* b) const {
    const Stack& s = *v->stack;
    return s.rpos + Mul(s.R, v->o) + BodyOffset(s.ref, b);
}

VECTOR3 World::Impl::RelVel(const VesselRec* v, const Body* b) const {
    const Stack& s = *v->stack;
    // The turning part is o x omega in this order because the frames are left-handed; swapping the
    // operands would reverse the velocity of each vessel away from the root.
    return s.rvel + Mul(s.R, Cross(v->o, s.omega)) + BodyVelOffset(s.ref, b);
}

bool World::Impl::Relative(OBJHANDLE a, OBJHANDLE b, VECTOR3& pos, VECTOR3& vel) const {
    pos = vel = {0, 0, 0};
    Body *ba = AsBody(a), *bb = AsBody(b);
    VesselRec *va = AsVessel(a), *vb = AsVessel(b);
    if ((!ba && !va) || (!bb && !vb)) return false;
    if (ba && bb) {
        pos = BodyOffset(ba, bb);
        vel = BodyVelOffset(ba, bb);
    } else if (va && bb) {
        pos = RelPos(va, bb);
        vel = RelVel(va, bb);
    } else if (ba && vb) {
        pos = -RelPos(vb, ba);
        vel = -RelVel(vb, ba);
    } else {
        // Two vessels are compared through a reference body of the first, so near each other they
        // subtract small vectors and not global ones. Vessels of one stack share that body, and
        // its offset drops out.
        const Body* ref = va->stack->ref;
        pos = RelPos(va, ref) - RelPos(vb, ref);
        vel = RelVel(va, ref) - RelVel(vb, ref);
    }
    return true;
}

namespace {
// Positions of all bodies at time t, parents first.
void BodyPositions(const std::vector<std::unique_ptr<Body>>& bodies, double mjd0, double t, VECTOR3* pos) {
    // The integrator needs body positions at times inside a step, so they go into the caller's
    // array and the stored ones stay at the start of the frame. pos[b.parent] is already filled
    // because parents have lower indices.
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = *bodies[i];
        if (b.parent < 0) {
            pos[i] = {0, 0, 0};
            continue;
        }
        double days = mjd0 + t / 86400.0 - b.spec.epochMJD;
        double L = b.spec.longitudeAtEpoch + b.meanMotion * days * 86400.0;
        double r = b.spec.orbitRadius;
        pos[i] = pos[b.parent] + VECTOR3{r * std::cos(L), 0, r * std::sin(L)};
    }
}
}  // namespace

// The sum uses the stored positions, those of the last UpdateBodies. A body whose centre is
// exactly at gpos is left out, since its direction is undefined there.
VECTOR3 World::Impl::GravityAt(const VECTOR3& gpos, double /*t*/) const {
    VECTOR3 a{0, 0, 0};
    for (auto& b : bodies) {
        VECTOR3 d = b->pos - gpos;
        double r2 = Dot(d, d);
        if (r2 <= 0) continue;
        a += d * (b->GM / (r2 * std::sqrt(r2)));
    }
    return a;
}

// The gravity reference: starting from the fixed body that pulls hardest,
// descend into the sphere of influence r = a (GM/GMparent)^0.4 of a child
// body as long as the position lies inside one.
Body* World::Impl::DominantBody(const VECTOR3& gpos) const {
    Body* best = nullptr;
    double bestPull = -1;
    for (auto& b : bodies) {
        if (b->parent >= 0) continue;
        VECTOR3 d = b->pos - gpos;
        // The floor keeps the pull finite when the position is exactly at a fixed body's centre.
        double r2 = std::max(Dot(d, d), 1e-30);
        double pull = b->GM / r2;
        if (pull > bestPull) {
            bestPull = pull;
            best = b.get();
        }
    }
    if (!best) return nullptr;
    for (;;) {
        Body* next = nullptr;
        double nextDist = std::numeric_limits<double>::infinity();
        for (auto& b : bodies) {
            if (b->parent != best->index) continue;
            double dist = Len(gpos - b->pos);
            // Where the spheres of two children overlap, the nearer one wins. Each pass goes one
            // level down the tree, so the loop ends.
            if (dist < b->soi && dist < nextDist) {
                next = b.get();
                nextDist = dist;
            }
        }
        if (!next) return best;
        best = next;
    }
}

void World::Impl::UpdateReference(Stack& s) {
    // A landed stack stays bound to the body it rests on, even if another body's sphere would
    // claim its position.
    if (s.landed || !s.ref) return;
    VECTOR3 g = s.ref->pos + s.rpos;
    Body* nb = DominantBody(g);
    if (!nb || nb == s.ref) return;
    // Re-express the state relative to the new reference.
    s.rpos = s.rpos + BodyOffset(s.ref, nb);
    s.rvel = s.rvel + BodyVelOffset(s.ref, nb);
    // The pointer changes last because both conversions above start from the old reference. The
    // global position and velocity stay as they were.
    s.ref = nb;
}

// Pressure falls by a factor e per scale height: 101325 Pa at zero altitude and a scale height of
// 8500 m leave about 37275 Pa at 8500 m. It is zero from atmosphereTop up. Below zero altitude the
// same formula goes on rising.
double World::Impl::AtmPressure(const Body* b, double alt) const {
    if (!b || !b->spec.atmosphere || alt >= b->spec.atmosphereTop || !(b->spec.scaleHeight > 0)) return 0.0;
    return b->spec.seaLevelPressure * std::exp(-alt / b->spec.scaleHeight);
}

double World::Impl::AtmDensity(const Body* b, double alt) const {
    double p = AtmPressure(b, alt);
    if (p <= 0 || !(b->spec.seaLevelPressure > 0)) return 0.0;
    // Density is proportional to pressure, as at constant temperature. The density at zero
    // altitude is the same constant for every body with an atmosphere, whatever its surface
    // pressure.
    return kSeaLevelDensity * p / b->spec.seaLevelPressure;
}

// ---------------------------------------------------------------------------
// Stack geometry and state
// ---------------------------------------------------------------------------

Stack* World::Impl::NewStack(VesselRec* v) {
    // A lone vessel is the root of its stack, so its axes are the stack's axes and its origin is
    // the stack's origin. The first body is a starting reference until a state is set.
    auto s = std::make_unique<Stack>();
    s->members.push_back(v);
    v->stack = s.get();
    v->Q = Identity();
    v->o = {0, 0, 0};
    s->ref = bodies.empty() ? nullptr : bodies[0].get();
    Stack* raw = s.get();
    stacks.push_back(std::move(s));
    return raw;
}

// Erasing the entry destroys the Stack, so its members must have been given to another stack
// first. Join does that before it calls this.
void World::Impl::RemoveStack(Stack* s) {
    for (size_t i = 0; i < stacks.size(); ++i) {
        if (stacks[i].get() == s) {
            stacks.erase(stacks.begin() + static_cast<long>(i));
            return;
        }
    }
}

// The result is in stack axes, measured from the root's origin. 1000 kg at z = 0 and 3000 kg at z
// = 8 give z = 6. A stack without mass answers its origin instead of dividing by zero.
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
        // pmi is inertia per unit of mass, so it is multiplied by the mass here. Q on the left and
        // its transpose on the right turn the tensor into stack axes, and PointInertia then
        // accounts for the distance from the common centre.
        MATRIX3 own = MatMul(MatMul(v->Q, Diag(v->pmi * m)), Transpose(v->Q));
        I = MatAdd(I, MatAdd(own, PointInertia(m, v->o - com)));
    }
    return I;
}

VECTOR3 World::Impl::VesselPos(const VesselRec* v) const {
    const Stack& s = *v->stack;
    VECTOR3 base = s.ref ? s.ref->pos : VECTOR3{0, 0, 0};
    return base + s.rpos + Mul(s.R, v->o);
}

VECTOR3 World::Impl::VesselVel(const VesselRec* v) const {
    const Stack& s = *v->stack;
    VECTOR3 base = s.ref ? s.ref->vel : VECTOR3{0, 0, 0};
    return base + s.rvel + Mul(s.R, Cross(v->o, s.omega));
}

MATRIX3 World::Impl::VesselR(const VesselRec* v) const { return MatMul(v->stack->R, v->Q); }

// A rigid stack has one angular velocity; for a member just the axes change, hence the transpose
// of Q.
VECTOR3 World::Impl::VesselOmega(const VesselRec* v) const { return TMul(v->Q, v->stack->omega); }

// Places the whole stack so that this one vessel has the given state; the other members are
// carried along. It undoes RelPos and RelVel, so the rotation must be set first, then omega, and
// then the position and velocity that are computed from them. The stack also stops being landed.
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
    // pos was taken with the old rotation and rpos is recovered with the new one, so this vessel's
    // origin stays put while the root swings round it. The given matrix is orthonormalized first
    // because the code uses transposes as inverses.
    s.SetR(MatMul(Orthonormalize(R), Transpose(v->Q)));
    s.rpos = pos - Mul(s.R, v->o);
}

void World::Impl::SetVesselOmega(VesselRec* v, const VECTOR3& omega) {
    Stack& s = *v->stack;
    // The velocity of this vessel's origin is read before omega changes and restored after it, so
    // the new spin turns the stack about this vessel. The root's velocity takes up the difference.
    VECTOR3 vel = s.rvel + Mul(s.R, Cross(v->o, s.omega));
    s.omega = Mul(v->Q, omega);
    s.rvel = vel - Mul(s.R, Cross(v->o, s.omega));
}

void World::Impl::ShiftCoM(VesselRec* v, const VECTOR3& shift) {
    // The structure stays where it is; the vessel's origin (its centre of
    // mass) moves by shift, so every position given relative to it moves back.
    for (auto& t : v->thrusters) t->pos -= shift;
    for (auto& d : v->docks) d->pos -= shift;
    for (auto& a : v->attachParent) a->pos -= shift;
    for (auto& a : v->attachChild) a->pos -= shift;
    for (auto& p : v->touchdown) p -= shift;
    for (auto& a : v->airfoils) a->ref -= shift;
    for (auto& e : v->exhausts)
        if (e->custom) e->pos -= shift;
    for (auto& e : v->streams) e->pos -= shift;
    v->cogElev += shift.z;
    Stack& s = *v->stack;
    v->o += Mul(v->Q, shift);
    if (s.members.front() == v) {
        // Keep the root at the stack frame's origin.
        VECTOR3 delta = v->o;
        // The origin has moved inside the frame, so the offset is taken from each member and given
        // to rpos and rvel. With a shift of 2 along z and no rotation, a mate at z = 10 goes to 8
        // while the root advances by 2, and the mate stays where it was. delta is a copy because
        // the loop also zeroes v->o.
        for (VesselRec* m : s.members) m->o -= delta;
        s.rvel += Mul(s.R, Cross(delta, s.omega));
        s.rpos += Mul(s.R, delta);
    }
}

// Height of the vessel's origin above a sphere of the body's radius; it is negative below the
// surface.
double World::Impl::Altitude(const VesselRec* v) const {
    const Stack& s = *v->stack;
    if (!s.ref) return 0;
    return Len(s.rpos + Mul(s.R, v->o)) - s.ref->spec.radius;
}

// ---------------------------------------------------------------------------
// Joining and splitting rigid bodies
// ---------------------------------------------------------------------------

namespace {
// What Join must know of a stack before the two are merged. The vectors have global axes, but
// position and velocity are measured from Join's reference body.
struct Motion {
    double M;
    VECTOR3 com;   // global
    VECTOR3 vcom;  // global
    VECTOR3 spin;  // R I w about the com, global (host sign convention)
};
}  // namespace

// Stack a stays where it is; b's stack is turned and moved as one piece until the two joint points
// meet, and its members then pass to a's stack. b's old Stack is destroyed here, so callers must
// not hold on to it. They also set the mate links themselves, after this returns.
void World::Impl::Join(VesselRec* a, const VECTOR3& pA, const VECTOR3& dA, const VECTOR3& rA, VesselRec* b,
                       const VECTOR3& pB, const VECTOR3& dB, const VECTOR3& rB, bool dock, bool conserve,
                       bool rotate) {
    Stack* SA = a->stack;
    Stack* SB = b->stack;
    if (SA == SB) return;
    // Positions relative to a's reference body, where precision is kept.
    const Body* ref = SA->ref;
    MATRIX3 Ra = VesselR(a), Rb = VesselR(b);
    VECTOR3 posA = RelPos(a, ref), posB = RelPos(b, ref);
    MATRIX3 RbNew = Rb;
    if (rotate) {
        VECTOR3 dAg = Mul(Ra, dA), rAg = Mul(Ra, rA);
        // The transposed frame takes b's joint axes to the standard axes, and the other frame
        // takes those to the target. Docking ports face each other, so the direction is reversed;
        // attachment directions point the same way. Without rotate, b keeps its attitude and is
        // just moved.
        RbNew = MatMul(FrameOf(dock ? -dAg : dAg, rAg), Transpose(FrameOf(dB, rB)));
    }
    // Solved from the condition that both joint points coincide: posBnew + RbNew pB = posA + Ra
    // pA.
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
    if (conserve) {
        mA = motion(*SA);
        mB = motion(*SB);
        // Just b's centre is moved to the joined place. Its velocity and spin keep their values
        // from before the join, and those are the ones to be conserved.
        mB.com = posBnew + Mul(T, mB.com - posB);
    }

    VECTOR3 rootA = SA->rpos;
    for (VesselRec* m : SB->members) {
        // VesselR and RelPos read the member's old stack, so the new Q and o must be worked out
        // before the member is handed over to SA in the loop below.
        MATRIX3 Rm = MatMul(T, VesselR(m));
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

    // Without conserve, a's stack keeps its own velocity and spin and b's members simply take them
    // on.
    if (conserve) {
        double M = mA.M + mB.M;
        if (M > 0) {
            // The common velocity is the mass-weighted mean: 1000 kg at 2 m/s joined to 3000 kg at
            // rest moves at 0.5 m/s.
            VECTOR3 V = (mA.vcom * mA.M + mB.vcom * mB.M) / M;
            VECTOR3 C = (mA.com * mA.M + mB.com * mB.M) / M;
            // The total spin is that of both parts plus their motion about the common centre. The
            // products are velocity x arm, the same left-handed sign as in Motion::spin; mixing
            // the two orders would give a wrong rotation.
            VECTOR3 L = mA.spin + mB.spin + Cross(mA.vcom - V, mA.com - C) * mA.M +
                        Cross(mB.vcom - V, mB.com - C) * mB.M;
            VECTOR3 c = StackCoM(*SA);
            MATRIX3 I = StackInertia(*SA, c);
            SA->omega = Mul(Inverse(I), TMul(SA->R, L));
            // V belongs to the common centre of mass, while rvel belongs to the root, so the
            // turning part between the two is taken off.
            SA->rvel = V - Mul(SA->R, Cross(c, SA->omega));
        }
    }
    ComputeReports(*SA);
}

namespace {
// A dock's mate is the other vessel, while an attachment's mate is the other attachment, whose
// owner is the vessel wanted. The list may name a vessel twice if two links lead to it;
// SplitIfNeeded takes it once.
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

void World::Impl::SplitIfNeeded(Stack* s) {
    std::vector<VesselRec*> remaining = s->members;
    std::vector<std::vector<VesselRec*>> comps;
    std::vector<VesselRec*> nb;
    while (!remaining.empty()) {
        std::vector<VesselRec*> comp{remaining.front()};
        remaining.erase(remaining.begin());
        // The component grows while it is walked, so the loop goes by index; an iterator would be
        // invalid after push_back. A vessel leaves remaining when it is taken, which is what ends
        // the search in a ring of docked vessels.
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
    // The first component contains the old root, because the search began with the first member,
    // so it keeps the existing Stack. The others get a new Stack with their first member as root.
    for (size_t k = 1; k < comps.size(); ++k) {
        VesselRec* j = comps[k].front();
        auto ns = std::make_unique<Stack>();
        ns->ref = s->ref;
        ns->landed = s->landed;
        ns->landedUp = s->landedUp;
        ns->SetR(MatMul(s->R, j->Q));
        ns->rpos = s->rpos + Mul(s->R, j->o);
        // The new root starts with the velocity its place had in the turning stack, so the split
        // itself gives no push and the parts drift apart by their rotation alone.
        ns->rvel = s->rvel + Mul(s->R, Cross(j->o, s->omega));
        ns->omega = TMul(j->Q, s->omega);
        // The loop rewrites Q and o of the new root too, and does so first, so the old values are
        // copied for the members that follow.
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
    // The old member list is replaced after the new stacks are built, since it was still needed
    // for ordering the components.
    s->members = comps[0];
    ComputeReports(*s);
}

// Answers 0 when docked, 1 when a port is in use or the vessels are already joined, and 2 when a
// vessel or port is not valid. The refusals come before Join, so a failed call changes nothing but
// err.
int World::Impl::DockVessels(VesselRec* a, int pa, VesselRec* b, int pb, bool events, bool conserve,
                             std::string* err) {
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
    Join(a, da->pos, da->dir, da->rot, b, db->pos, db->dir, db->rot, true, conserve, true);
    da->mate = b;
    da->matePort = pb;
    db->mate = a;
    db->matePort = pa;
    // The callbacks run after the join and both links are complete, so they find the vessels
    // docked.
    if (events) {
        OBJHANDLE ha = a, hb = b;
        Guard(a, "clbkDockEvent", [&] { a->iface->clbkDockEvent(pa, hb); });
        // The first callback has run by now and may have changed b, so b is tested again here.
        if (b->alive && b->iface) Guard(b, "clbkDockEvent", [&] { b->iface->clbkDockEvent(pb, ha); });
    }
    return 0;
}

bool World::Impl::UndockPort(VesselRec* a, int port, bool events) {
    if (!a || port < 0 || port >= static_cast<int>(a->docks.size())) return false;
    host::Dock* da = a->docks[port].get();
    if (!da->mate) return false;
    VesselRec* b = da->mate;
    int pb = da->matePort;
    // The mate's port number is checked again before use, because it indexes b's current dock list
    // and not the one at docking time.
    if (pb >= 0 && pb < static_cast<int>(b->docks.size())) {
        b->docks[pb]->mate = nullptr;
        b->docks[pb]->matePort = -1;
    }
    da->mate = nullptr;
    da->matePort = -1;
    // Both links must be cleared before this, since the split follows them. If the vessels are
    // still connected another way, the stack stays whole and just the port is freed.
    SplitIfNeeded(a->stack);
    if (events) {
        if (a->alive && a->iface && !a->deletePending)
            Guard(a, "clbkDockEvent", [&] { a->iface->clbkDockEvent(port, nullptr); });
        if (b->alive && b->iface) Guard(b, "clbkDockEvent", [&] { b->iface->clbkDockEvent(pb, nullptr); });
    }
    return true;
}

bool World::Impl::AttachVessels(VesselRec* parent, Attachment* pa, VesselRec* child, Attachment* ca,
                                bool conserve) {
    if (!parent || !child || !pa || !ca || parent == child) return false;
    // toparent marks the child's side of a pair, so the parent must offer an attachment without it
    // and the child one with it.
    if (pa->owner != parent || pa->toparent || ca->owner != child || !ca->toparent) return false;
    if (pa->mate || ca->mate) return false;
    if (parent->stack == child->stack) return false;
    // One loose side is enough to let the child keep its attitude; just the attachment points are
    // then brought together.
    bool loose = pa->loose || ca->loose;
    Join(parent, pa->pos, pa->dir, pa->rot, child, ca->pos, ca->dir, ca->rot, false, conserve, !loose);
    pa->mate = ca;
    ca->mate = pa;
    return true;
}

bool World::Impl::DetachAttachment(Attachment* pa, double vel) {
    if (!pa || !pa->mate) return false;
    Attachment* ca = pa->mate;
    // Either side of the pair may be passed in. Both the direction and the roles of parent and
    // child are taken from the parent's side.
    Attachment* parentSide = pa->toparent ? ca : pa;
    VesselRec* parent = parentSide->owner;
    VesselRec* child = parentSide->mate->owner;
    VECTOR3 dirG = Mul(VesselR(parent), parentSide->dir);
    pa->mate = nullptr;
    ca->mate = nullptr;
    SplitIfNeeded(parent->stack);
    if (vel != 0 && std::isfinite(vel) && parent->stack != child->stack) {
        // Push the child off along the attachment direction, the parent back,
        // so that the momentum of the two stays what it was.
        double mp = 0, mc = 0;
        StackCoM(*parent->stack, &mp);
        StackCoM(*child->stack, &mc);
        child->stack->rvel += Unit(dirG) * vel;
        // vel is the child's change of speed and not the speed of separation. With vel = 2, a
        // child of 500 kg and a parent of 2000 kg, the child gains 2 m/s and the parent loses 0.5
        // m/s, so they part at 2.5 m/s.
        if (mp > 0) parent->stack->rvel -= Unit(dirG) * (vel * mc / mp);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Ground contact
// ---------------------------------------------------------------------------

namespace {
template <class F>
void ForEachContactPoint(const VesselRec* v, F&& f) {
    // A vessel without touchdown points is treated as touching the ground with its origin.
    if (v->touchdown.empty()) {
        f(VECTOR3{0, 0, 0});
        return;
    }
    for (const VECTOR3& p : v->touchdown) f(p);
}
}  // namespace

// Sets the stack down at rest with its present attitude, so the rotation must be set beforehand.
// The contact points are measured along up from the root: if the lowest is at -3 and the body's
// radius is 1000, the root goes to 1003. A zero direction is replaced by +x.
void World::Impl::PlaceLanded(Stack& s, Body* body, const VECTOR3& dirUp) {
    if (!body) return;
    VECTOR3 up = Unit(dirUp);
    if (Len(up) == 0) up = {1, 0, 0};
    double lowest = std::numeric_limits<double>::infinity();
    for (VesselRec* v : s.members)
        ForEachContactPoint(v, [&](const VECTOR3& p) {
            lowest = std::min(lowest, Dot(Mul(s.R, v->o + Mul(v->Q, p)), up));
        });
    s.ref = body;
    s.rpos = up * (body->spec.radius - lowest);
    s.rvel = {0, 0, 0};
    s.omega = {0, 0, 0};
    s.landed = true;
    s.landedUp = up;
    ComputeReports(s);
}

// Contact is found from the lowest touchdown point of all members, measured radially. A body
// without a positive radius has no ground.
void World::Impl::CheckGround(Stack& s) {
    if (s.landed || !s.ref || !(s.ref->spec.radius > 0)) return;
    double R = s.ref->spec.radius;
    double minAlt = std::numeric_limits<double>::infinity();
    for (VesselRec* v : s.members)
        ForEachContactPoint(v, [&](const VECTOR3& p) {
            minAlt = std::min(minAlt, Len(s.rpos + Mul(s.R, v->o + Mul(v->Q, p))) - R);
        });
    if (minAlt >= 0) return;
    // Stopped on the surface where it came down.
    VECTOR3 up = Unit(s.rpos);
    if (Len(up) == 0) up = {1, 0, 0};
    // Raises the stack by the depth it has sunk: a lowest point at -2 m lifts it by 2 m. The
    // attitude stays as it was at contact.
    s.rpos += up * (-minAlt);
    s.rvel = {0, 0, 0};
    s.omega = {0, 0, 0};
    s.landed = true;
    s.landedUp = up;
}

// ---------------------------------------------------------------------------
// The physics step
// ---------------------------------------------------------------------------

namespace {

// What stays fixed during one substep. Evaluate runs up to four times on it, with thrust constant
// in stack axes and the mass falling by mdot; bodyPos is scratch space that each run overwrites.
struct StepCtx {
    World::Impl* w;
    Stack* s;
    double t0;
    double M0;       // mass at the start [kg]
    double mdot;     // total propellant flow [kg/s]
    VECTOR3 com;     // stack frame
    MATRIX3 I0, I0inv;
    VECTOR3 Fth;     // thrust, stack frame [N]
    VECTOR3 Tth;     // thrust torque about the com, stack frame [N m]
    Body* ref;
    int refIndex;
    bool air;        // the reference body has an atmosphere worth evaluating
    VECTOR3 bodyPos[kMaxBodies];
};

// The state follows the centre of mass and not the root, so that forces and torques separate.
// StepOnce converts from the root on entry and back at the end.
struct State {
    VECTOR3 x, v;  // com relative to the reference [m], [m/s]
    Quat q;
    VECTOR3 w;     // stack frame [rad/s]
};

struct Deriv {
    VECTOR3 dx, dv;
    Quat dq;
    VECTOR3 dw;
};

// Aerodynamic force and torque (stack frame) for the air-relative velocity
// vs (stack frame) at altitude alt.
void Aero(StepCtx& c, const VECTOR3& vs, double alt, VECTOR3& F, VECTOR3& T, double& rho) {
    F = {0, 0, 0};
    T = {0, 0, 0};
    rho = c.w->AtmDensity(c.ref, alt);
    if (rho <= 0) return;
    double speed = Len(vs);
    double qdyn = 0.5 * rho * speed * speed;
    double mach = speed / kSpeedOfSound;
    for (VesselRec* v : c.s->members) {
        // The stack has one air velocity; the turning of the stack is not added at the single
        // vessels.
        VECTOR3 vv = TMul(v->Q, vs);  // air-relative velocity, vessel frame
        if (speed > 1e-9) {
            VECTOR3 vhat = vv / speed;
            // Without airfoils the drag is that of a box, with each cross-section weighted by how
            // squarely it meets the flow. At qdyn = 500 straight along z with a z section of 10,
            // it is 5000 N against the motion. It adds no torque.
            if (v->airfoils.empty()) {
                double area = std::fabs(vhat.x) * v->crossSections.x + std::fabs(vhat.y) * v->crossSections.y +
                              std::fabs(vhat.z) * v->crossSections.z;
                F += Mul(v->Q, vhat * (-qdyn * area));
            }
            for (auto& af : v->airfoils) {
                if (!af->cf || af->failed) continue;
                double aoa, plane;
                VECTOR3 liftDir;
                // The angle is positive when the air comes from below the nose: a velocity of (0,
                // -5, 100) gives about 0.05 rad. liftDir is that velocity turned by a right angle
                // in the same plane, here nearly +y. With no velocity in the plane a fixed axis
                // stands in, to avoid dividing by zero.
                if (af->align == LIFT_VERTICAL) {
                    plane = std::sqrt(vv.y * vv.y + vv.z * vv.z);
                    aoa = std::atan2(-vv.y, vv.z);
                    liftDir = plane > 0 ? VECTOR3{0, vv.z / plane, -vv.y / plane} : VECTOR3{0, 1, 0};
                } else {
                    plane = std::sqrt(vv.x * vv.x + vv.z * vv.z);
                    aoa = std::atan2(-vv.x, vv.z);
                    liftDir = plane > 0 ? VECTOR3{vv.z / plane, 0, -vv.x / plane} : VECTOR3{1, 0, 0};
                }
                double Re = rho * speed * af->c / kAirViscosity;
                double cl = 0, cm = 0, cd = 0;
                // Module code is called here, up to four times per substep. If it fails or gives a
                // non-finite coefficient, the airfoil is left out from then on, because one NaN
                // would spread into the state of the whole stack.
                bool ok = c.w->Guard(v, "airfoil coefficient function",
                                     [&] { af->cf(v->iface, aoa, mach, Re, af->context, &cl, &cm, &cd); });
                if (!ok || !std::isfinite(cl) || !std::isfinite(cm) || !std::isfinite(cd)) {
                    if (ok)
                        c.w->WriteLog("Airfoil of " + v->name + " gave a non-finite coefficient; it is switched off");
                    af->failed = true;
                    continue;
                }
                VECTOR3 fv = liftDir * (qdyn * af->S * cl) - vhat * (qdyn * af->S * cd);
                VECTOR3 fs = Mul(v->Q, fv);
                F += fs;
                VECTOR3 r = v->o + Mul(v->Q, af->ref) - c.com;
                T += Cross(fs, r);
                // Pitching (vertical) or yawing (horizontal) moment.
                double mom = qdyn * af->S * af->c * cm;
                VECTOR3 mv = af->align == LIFT_VERTICAL ? VECTOR3{mom, 0, 0} : VECTOR3{0, -mom, 0};
                T += Mul(v->Q, mv);
            }
        }
    }
}

// Gives the rates of change at tau seconds into the substep. The optional outputs hand the
// gravity, force and torque back to StepOnce for its landing test and reports.
Deriv Evaluate(StepCtx& c, double tau, const State& y, VECTOR3* gravOut = nullptr, VECTOR3* ngOut = nullptr,
               VECTOR3* torqueOut = nullptr) {
    World::Impl& w = *c.w;
    BodyPositions(w.bodies, w.mjd0, c.t0 + tau, c.bodyPos);
    VECTOR3 refPos = c.bodyPos[c.refIndex];
    VECTOR3 g = {0, 0, 0};
    double r2 = Dot(y.x, y.x);
    if (r2 > 0) g -= y.x * (c.ref->GM / (r2 * std::sqrt(r2)));
    for (size_t i = 0; i < w.bodies.size(); ++i) {
        if (static_cast<int>(i) == c.refIndex) continue;
        double GM = w.bodies[i]->GM;
        if (GM == 0) continue;
        // D leads from the reference to the other body and d from the stack to it. The reference
        // falls towards that body too, so its own acceleration, the D term, is subtracted and just
        // the difference acts on the relative motion.
        VECTOR3 D = c.bodyPos[i] - refPos;
        VECTOR3 d = D - y.x;
        double dd = Dot(d, d), DD = Dot(D, D);
        if (dd > 0) g += d * (GM / (dd * std::sqrt(dd)));
        if (DD > 0) g -= D * (GM / (DD * std::sqrt(DD)));
    }
    // The floor keeps the division by m finite when the flow would use up the whole mass within
    // the step.
    double m = std::max(c.M0 - c.mdot * tau, 1e-9 * std::max(c.M0, 1.0));
    // Intermediate states come from Add, which leaves the quaternion a little off unit length, so
    // it is normalized before it is used as a rotation.
    MATRIX3 R = QuatToMatrix(QNormalize(y.q));
    VECTOR3 Fs = c.Fth;
    VECTOR3 Ts = c.Tth;
    if (c.air) {
        VECTOR3 Fa, Ta;
        double rho;
        // y.v is relative to the reference body, so the air is taken to move with that body
        // without turning with it.
        Aero(c, TMul(R, y.v), Len(y.x) - c.ref->spec.radius, Fa, Ta, rho);
        Fs += Fa;
        Ts += Ta;
        if (rho > 0) {
            // Rotational drag: each vessel's spin decays at rotDrag * rho/rho0 per second.
            for (VesselRec* v : c.s->members) {
                VECTOR3 wv = TMul(v->Q, y.w);
                double mv = v->Mass();
                VECTOR3 td = Hadamard(Hadamard(v->rotDrag, v->pmi), wv) * (-mv * rho / kSeaLevelDensity);
                Ts += Mul(v->Q, td);
            }
        }
    }
    Deriv d;
    d.dx = y.v;
    d.dv = g + Mul(R, Fs) / m;
    // Inertia is taken to shrink in proportion to mass with the centre unmoved, so I0 is inverted
    // once per substep and then scaled. At half the mass, a torque turns the stack twice as fast.
    double scale = c.M0 > 0 ? c.M0 / m : 1.0;
    VECTOR3 Iw = Mul(c.I0, y.w) * (m / std::max(c.M0, 1e-300));
    d.dw = Mul(c.I0inv, Ts - Cross(Iw, y.w)) * scale;
    // The rate is half the product of q and the spin; the spin enters with a minus sign because of
    // the left-handed frames.
    Quat wq{0, -y.w.x, -y.w.y, -y.w.z};
    Quat qd = QMul(y.q, wq);
    d.dq = {0.5 * qd.w, 0.5 * qd.x, 0.5 * qd.y, 0.5 * qd.z};
    if (gravOut) *gravOut = g;
    if (ngOut) *ngOut = Fs;
    if (torqueOut) *torqueOut = Ts;
    return d;
}

State Add(const State& y, const Deriv& d, double h) {
    return {y.x + d.dx * h, y.v + d.dv * h,
            Quat{y.q.w + d.dq.w * h, y.q.x + d.dq.x * h, y.q.y + d.dq.y * h, y.q.z + d.dq.z * h},
            y.w + d.dw * h};
}

}  // namespace

// Refreshes weight, force and torque between steps, for example after a join or split. Just
// gravity is counted: force equals weight in flight and is zero when landed, and thrust shows up
// with the next StepOnce.
void World::Impl::ComputeReports(Stack& s) {
    double M = 0;
    VECTOR3 c = StackCoM(s, &M);
    if (!s.ref) return;
    VECTOR3 x = s.rpos + Mul(s.R, c);
    VECTOR3 g{0, 0, 0};
    double r2 = Dot(x, x);
    if (r2 > 0) g -= x * (s.ref->GM / (r2 * std::sqrt(r2)));
    for (auto& b : bodies) {
        if (b.get() == s.ref || b->GM == 0) continue;
        VECTOR3 D = BodyOffset(b.get(), s.ref), d = D - x;
        double dd = Dot(d, d), DD = Dot(D, D);
        if (dd > 0) g += d * (b->GM / (dd * std::sqrt(dd)));
        if (DD > 0) g -= D * (b->GM / (DD * std::sqrt(DD)));
    }
    VECTOR3 gs = TMul(s.R, g);
    for (VesselRec* v : s.members) {
        double mv = v->Mass();
        v->weight = TMul(v->Q, gs * mv);
        v->force = s.landed ? VECTOR3{0, 0, 0} : v->weight;
        v->torque = {0, 0, 0};
    }
}

// Substeps keep each integration step small against the orbit (and short in
// the air), whatever the frame step is; modules still see one frame.
int World::Impl::Substeps(const Stack& s, double dt) const {
    double maxH = 10.0;
    double r = Len(s.rpos);
    // The limit is a thousandth of the circular orbit's period at this distance. With GM =
    // 3.986e14 and r = 6.771e6 the period is about 5545 s and the limit about 5.5 s, so a frame of
    // 60 s takes 11 steps.
    if (s.ref && s.ref->GM > 0 && r > 0) maxH = std::min(maxH, 2 * kPi * std::sqrt(r * r * r / s.ref->GM) / 1000);
    if (s.ref && AtmPressure(s.ref, r - s.ref->spec.radius) > 0) maxH = std::min(maxH, 0.5);
    maxH = std::max(maxH, 1e-3);
    // The small subtraction stops rounding from adding a step when dt is a whole multiple of maxH.
    // The count is capped at 1000, so a very long frame does exceed maxH.
    double n = std::ceil(dt / maxH - 1e-9);
    return static_cast<int>(std::clamp(n, 1.0, 1000.0));
}

void World::Impl::StepStack(Stack& s, double dt) {
    if (!s.ref || s.members.empty() || !(dt > 0)) return;
    int n = Substeps(s, dt);
    double h = dt / n;
    for (VesselRec* v : s.members) {
        for (auto& t : v->tanks) t->flowSum = 0;
        for (auto& th : v->thrusters) th->appliedSum = 0;
    }
    // Just the first substep writes the force reports, so they describe the start of the frame;
    // consumption and velocity gains add up over all of them.
    for (int k = 0; k < n; ++k) StepOnce(s, h, simt + k * h, k == 0);
    for (VesselRec* v : s.members) {
        for (auto& t : v->tanks) t->flowrate = t->flowSum / dt;
        for (auto& th : v->thrusters) {
            // The level reported is the time average over the frame, so a tank that runs dry
            // halfway shows about half.
            th->applied = th->appliedSum / dt;
            th->lastSingle = th->pending;
            th->lastSingleLevel = th->pendingLevel;
            // A pending level holds for all substeps of the frame and is dropped after the last
            // one; clearing it inside StepOnce would shorten it to one substep.
            th->pending = false;
        }
    }
}

void World::Impl::StepOnce(Stack& s, double dt, double t0, bool first) {
    StepCtx c;
    c.w = this;
    c.s = &s;
    c.t0 = t0;
    c.ref = s.ref;
    c.refIndex = s.ref->index;
    c.com = StackCoM(s, &c.M0);
    c.I0 = StackInertia(s, c.com);
    c.I0inv = Inverse(c.I0);
    double alt = Len(s.rpos + Mul(s.R, c.com)) - s.ref->spec.radius;
    double pAmb = AtmPressure(s.ref, alt);
    c.air = pAmb > 0;

    // Thrust: levels in force, limited by what each tank holds.
    for (VesselRec* v : s.members)
        for (auto& t : v->tanks) {
            // The tanks of all members are cleared before any thruster adds its demand, so the
            // result does not depend on the order of the members.
            t->demand = 0;
            t->subFlow = 0;
        }
    for (VesselRec* v : s.members)
        for (auto& th : v->thrusters) {
            double L = th->pending ? th->pendingLevel : th->level;
            // Written as a negation so that a NaN level also becomes zero.
            if (!(L > 0)) L = 0;
            if (L > 1) L = 1;
            th->useLevel = L;
            th->flow = 0;
            Propellant* tk = th->tank;
            if (L > 0 && tk && th->isp0 > 0 && tk->efficiency > 0 && th->max0 > 0) {
                // At level 0.5, max0 = 200000, isp0 = 4000 and efficiency 1 this is 25 kg/s. A
                // lower efficiency raises the flow and not the thrust.
                th->flow = L * th->max0 / (th->isp0 * tk->efficiency);
                tk->demand += th->flow;
            }
        }
    for (VesselRec* v : s.members)
        for (auto& t : v->tanks) {
            double need = t->demand * dt;
            // A tank that can't cover the step cuts all its thrusters by the same share. With 5 kg
            // left and 25 kg/s asked for over 0.4 s, 10 kg are needed and the scale is 0.5.
            t->scale = need <= 0 ? 1.0 : std::min(1.0, std::max(0.0, t->mass) / need);
        }
    c.Fth = {0, 0, 0};
    c.Tth = {0, 0, 0};
    c.mdot = 0;
    for (VesselRec* v : s.members)
        for (auto& th : v->thrusters) {
            Propellant* tk = th->tank;
            // A thruster without flow, for want of a tank or a positive Isp, gives no thrust,
            // whatever its level.
            double eff = (th->flow > 0 && tk) ? th->useLevel * tk->scale : 0.0;
            th->appliedSum += eff * dt;
            if (eff <= 0) continue;
            double flow = th->flow * tk->scale;
            tk->subFlow += flow;
            c.mdot += flow;
            VECTOR3 fs = Mul(v->Q, th->dir * (eff * MaxAt(*th, pAmb)));
            c.Fth += fs;
            c.Tth += Cross(fs, v->o + Mul(v->Q, th->pos) - c.com);
        }

    State y0{s.rpos + Mul(s.R, c.com), s.rvel + Mul(s.R, Cross(c.com, s.omega)), s.q, s.omega};
    VECTOR3 g0, F0, T0;
    Deriv k1 = Evaluate(c, 0, y0, &g0, &F0, &T0);

    bool stayLanded = false;
    if (s.landed) {
        VECTOR3 up = Unit(y0.x);
        VECTOR3 net = g0 + Mul(s.R, F0) / std::max(c.M0, 1e-9);
        // The stack leaves the ground just when thrust and air forces together exceed gravity
        // along up; exact balance keeps it down. Thrust of 9 m/s2 against gravity of 9.8 stays
        // landed, and the integration is then skipped.
        stayLanded = !(Dot(net, up) > 0);
        if (!stayLanded) s.landed = false;
    }

    if (!stayLanded) {
        Deriv k2 = Evaluate(c, dt / 2, Add(y0, k1, dt / 2));
        Deriv k3 = Evaluate(c, dt / 2, Add(y0, k2, dt / 2));
        Deriv k4 = Evaluate(c, dt, Add(y0, k3, dt));
        State y1;
        y1.x = y0.x + (k1.dx + k2.dx * 2 + k3.dx * 2 + k4.dx) * (dt / 6);
        y1.v = y0.v + (k1.dv + k2.dv * 2 + k3.dv * 2 + k4.dv) * (dt / 6);
        y1.w = y0.w + (k1.dw + k2.dw * 2 + k3.dw * 2 + k4.dw) * (dt / 6);
        Quat q{y0.q.w + (k1.dq.w + 2 * k2.dq.w + 2 * k3.dq.w + k4.dq.w) * (dt / 6),
               y0.q.x + (k1.dq.x + 2 * k2.dq.x + 2 * k3.dq.x + k4.dq.x) * (dt / 6),
               y0.q.y + (k1.dq.y + 2 * k2.dq.y + 2 * k3.dq.y + k4.dq.y) * (dt / 6),
               y0.q.z + (k1.dq.z + 2 * k2.dq.z + 2 * k3.dq.z + k4.dq.z) * (dt / 6)};
        // The new rotation must be in place before the next lines, because they use s.R and omega
        // to go from the centre of mass back to the root.
        s.SetQ(q);
        s.omega = y1.w;
        s.rpos = y1.x - Mul(s.R, c.com);
        s.rvel = y1.v - Mul(s.R, Cross(c.com, s.omega));
    }

    // Propellant leaves the tanks at the rate the thrust was integrated with.
    for (VesselRec* v : s.members)
        for (auto& t : v->tanks) {
            // A landed stack burns propellant too, since this runs whether or not the motion was
            // integrated. The clamp takes up rounding when a tank is emptied exactly.
            t->mass = std::max(0.0, t->mass - t->subFlow * dt);
            t->flowSum += t->subFlow * dt;
        }

    // Reports, from the state at the start of the step.
    MATRIX3 R0 = QuatToMatrix(QNormalize(y0.q));
    // s.R already holds the new attitude here, so the rotation at the start of the step is rebuilt
    // from y0.
    VECTOR3 gStack = TMul(R0, g0);
    VECTOR3 aNg = c.M0 > 0 ? F0 / c.M0 : VECTOR3{0, 0, 0};
    // On the ground the total force comes out as zero, while ngdv goes on growing by gravity times
    // dt, as an accelerometer at rest would show.
    if (stayLanded) aNg = -gStack;  // the ground carries the weight
    double ngMag = Len(aNg) * dt;
    VECTOR3 ngGlobal = Mul(R0, aNg) * dt;
    for (VesselRec* v : s.members) {
        if (first) {
            double mv = v->Mass();
            v->weight = TMul(v->Q, gStack * mv);
            v->force = TMul(v->Q, (gStack + aNg) * mv);
            v->torque = TMul(v->Q, stayLanded ? VECTOR3{0, 0, 0} : T0);
        }
        v->ngdv += ngMag;
        v->ngdvVec += ngGlobal;
    }
}

void World::Impl::PhysicsStep(double dt) {
    for (size_t i = 0; i < stacks.size(); ++i) StepStack(*stacks[i], dt);
    simt += dt;
    // The stacks are integrated with the stored bodies still at the old time. Bodies move next,
    // and the reference is chosen after that because it compares global positions at the new time.
    // The ground check comes last, so that it measures against the reference just chosen.
    UpdateBodies(simt);
    for (auto& s : stacks) {
        UpdateReference(*s);
        CheckGround(*s);
    }
}

}  // namespace host
