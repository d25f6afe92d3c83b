// The bodies: their motion on rails about their parents, positions relative
// to one another, and which body a vessel's gravity reference is.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"

namespace host {

void World::Impl::InitBodies() {
    std::vector<BodySpec> specs = cfg.bodies.empty() ? DefaultSolarSystem() : cfg.bodies;
    if (specs.size() > static_cast<size_t>(kMaxBodies)) throw HostError("too many bodies (at most 64)");
    for (size_t i = 0; i < specs.size(); ++i) {
        const BodySpec& sp = specs[i];
        if (sp.name.empty()) throw HostError("body " + std::to_string(i) + " has no name");
        for (auto& b : bodies)
            if (b->name == sp.name) throw HostError("body name used twice: " + sp.name);
        auto b = std::make_unique<Body>();
        b->spec = sp;
        b->name = sp.name;
        b->index = static_cast<int>(i);
        b->GM = sp.GM > 0 ? sp.GM : kG * sp.mass;
        b->cosInclination = std::cos(sp.inclination);
        b->sinInclination = std::sin(sp.inclination);
        b->mass = sp.mass > 0 ? sp.mass : b->GM / kG;
        if (!sp.parent.empty()) {
            Body* p = nullptr;
            for (auto& q : bodies)
                if (q->name == sp.parent) p = q.get();
            if (!p) throw HostError("body " + sp.name + ": parent " + sp.parent + " must be listed before it");
            b->parent = p->index;
            if (!(sp.orbitRadius > 0)) throw HostError("body " + sp.name + ": orbit radius must be positive");
            if (!(sp.eccentricity >= 0 && sp.eccentricity < 1))
                throw HostError("body " + sp.name + ": eccentricity must be at least 0 and below 1");
            if (sp.orbitPeriod > 0)
                b->meanMotion = 2 * kPi / sp.orbitPeriod;
            else
                b->meanMotion = std::sqrt((p->GM + b->GM) / (sp.orbitRadius * sp.orbitRadius * sp.orbitRadius));
            b->soi = p->GM > 0 ? sp.orbitRadius * std::pow(b->GM / p->GM, 0.4)
                               : std::numeric_limits<double>::infinity();
            // Kepler's second law: the angular rate at periapsis is n (1+e)^2 / (1-e^2)^1.5.
            const double e = sp.eccentricity;
            b->peakRate = (b->meanMotion + std::fabs(sp.periapsisRate) + std::fabs(sp.nodeRate)) * (1 + e) *
                          (1 + e) / std::pow(1 - e * e, 1.5);
        } else {
            b->soi = std::numeric_limits<double>::infinity();
        }
        if (b->parent >= 0)
            bodies[b->parent]->children.push_back(b.get());
        else
            fixedBodies.push_back(b.get());
        peakRate = std::max(peakRate, b->peakRate);
        bodies.push_back(std::move(b));
    }
    UpdateBodies(simt);
}

namespace {

// Position (and velocity) of a body relative to its parent, in global axes,
// on its Keplerian ellipse at time days after its epoch. Angles are
// measured in the ecliptic frame (X = global x, Y = global z, north = global y).
void OrbitState(const Body& b, double seconds, VECTOR3& pos, VECTOR3* vel) {
    const BodySpec& sp = b.spec;
    const double a = sp.orbitRadius, e = sp.eccentricity;
    const double node = sp.ascendingNode + sp.nodeRate * seconds;
    const double peri = sp.periapsisLongitude + sp.periapsisRate * seconds;
    const double M = std::remainder(sp.longitudeAtEpoch + b.meanMotion * seconds - peri, 2 * kPi);
    double E = M;
    if (e > 0) {
        E = e < 0.8 ? M : kPi;
        for (int k = 0; k < 30; ++k) {
            double d = (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
            E -= d;
            if (std::fabs(d) < 1e-15) break;
        }
    }
    const double cE = std::cos(E), sE = std::sin(E), q = std::sqrt(1 - e * e);
    const double px = a * (cE - e), py = a * q * sE;  // in the orbit plane, x toward periapsis
    const double w = peri - node, cw = std::cos(w), sw = std::sin(w);
    const double cO = std::cos(node), sO = std::sin(node), ci = b.cosInclination, si = b.sinInclination;
    // Rz(node) Rx(i) Rz(w), applied to plane coordinates.
    auto toEcliptic = [&](double x, double y) {
        double x1 = cw * x - sw * y, y1 = sw * x + cw * y;  // Rz(w)
        double y2 = ci * y1, z2 = si * y1;                  // Rx(i)
        return VECTOR3{cO * x1 - sO * y2, sO * x1 + cO * y2, z2};
    };
    const VECTOR3 r = toEcliptic(px, py);
    pos = {r.x, r.z, r.y};
    if (!vel) return;
    const double Edot = (b.meanMotion - sp.periapsisRate) / (1 - e * cE);
    VECTOR3 u = toEcliptic(-a * sE * Edot, a * q * cE * Edot);
    // The turning node and periapsis: about the ecliptic pole and the orbit normal.
    const VECTOR3 pole{0, 0, 1}, normal{si * sO, -si * cO, ci};
    const double wdot = sp.periapsisRate - sp.nodeRate;
    u += Cross(pole, r) * sp.nodeRate + Cross(normal, r) * wdot;
    *vel = {u.x, u.z, u.y};
}

double SecondsFromEpoch(const Body& b, double mjd0, double t) { return (mjd0 - b.spec.epochMJD) * 86400.0 + t; }

}  // namespace

void World::Impl::UpdateBodies(double t) {
    memoTime = -1e300;  // the bodies are put where the ellipses have them
    ForgetSharedFields();
    for (auto& b : bodies) {
        if (b->parent < 0) {
            b->pos = b->vel = b->localPos = b->localVel = {0, 0, 0};
            continue;
        }
        const Body& p = *bodies[b->parent];  // parents come first
        OrbitState(*b, SecondsFromEpoch(*b, mjd0, t), b->localPos, &b->localVel);
        b->pos = p.pos + b->localPos;
        b->vel = p.vel + b->localVel;
    }
}

namespace {
// The cubic through (p0, v0) at s = 0 and (p1, v1) at s = 1 of a span of h
// seconds, at s (exactly p0 and p1 at the ends): its weights are made once
// for all the bodies of an instant.
struct Hermite {
    double p0, v0, p1, v1;
    Hermite(double s, double h) {
        const double r = 1 - s;
        p0 = (1 + 2 * s) * r * r;
        v0 = h * s * r * r;
        p1 = s * s * (3 - 2 * s);
        v1 = h * s * s * r;
    }
    VECTOR3 At(const VECTOR3& P0, const VECTOR3& V0, const VECTOR3& P1, const VECTOR3& V1) const {
        return P0 * p0 + V0 * v0 + P1 * p1 - V1 * v1;
    }
};
// Its rate in time.
struct HermiteRate {
    double dp, v0, v1;
    HermiteRate(double s, double h) {
        const double r = 1 - s;
        dp = 6 * s * r / h;
        v0 = r * (1 - 3 * s);
        v1 = s * (3 * s - 2);
    }
    VECTOR3 At(const VECTOR3& P0, const VECTOR3& V0, const VECTOR3& P1, const VECTOR3& V1) const {
        return (P1 - P0) * dp + V0 * v0 + V1 * v1;
    }
};
}  // namespace

void World::Impl::BeginBodyFrame(double dt) {
    BodyFrame& f = bodyFrame;
    ForgetSharedFields();  // the cubic below may change
    const bool inSpan = f.interpolate && f.mjd0 == mjd0 && simt >= f.s0 && simt + dt <= f.s1 + 1e-9 * dt;
    f.t0 = simt;
    f.t1 = simt + dt;
    f.mjd0 = mjd0;
    const double peak = peakRate;
    f.interpolate = !f.exactOnly && peak * dt <= kMaxInterpolatedTurn;
    if (!(f.interpolate && inSpan)) {
        // A new span from where the bodies are, whole frames long.
        const double frames = f.interpolate && peak > 0 ? std::max(1.0, std::floor(kMaxSpanTurn / (peak * dt))) : 1.0;
        f.s0 = f.t0;
        f.s1 = frames == 1.0 ? f.t1 : f.t0 + frames * dt;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const Body& b = *bodies[i];
            if (b.parent < 0) continue;
            f.localPos0[i] = b.localPos;
            f.localVel0[i] = b.localVel;
            OrbitState(b, SecondsFromEpoch(b, mjd0, f.s1), f.localPos1[i], &f.localVel1[i]);
        }
    }
    // The cubic starts where the bodies are: the frame's first instant needs
    // no evaluation. The instant remembered is kept when it is that one (the
    // last frame's end, where the bodies were put); any other may lie in this
    // frame and is forgotten.
    if (!(f.interpolate && f.t1 > f.t0)) {
        memoTime = -1e300;
        return;
    }
    if (memoTime == f.t0 && memoMjd0 == mjd0) return;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = *bodies[i];
        memoLocal[i] = b.localPos;
        memoPos[i] = b.parent < 0 ? VECTOR3{0, 0, 0} : memoPos[b.parent] + b.localPos;
    }
    memoTime = f.t0;
    memoMjd0 = mjd0;
    memoCubic = true;
    memoField.ref = -1;
}

void World::Impl::AdvanceBodies() {
    const BodyFrame& f = bodyFrame;
    if (simt != f.t1 || mjd0 != f.mjd0) {
        UpdateBodies(simt);
        return;
    }
    const bool atEnd = simt == f.s1;
    // The integrator's last stage has mostly asked for this very instant.
    const bool remembered = memoCubic && memoTime == simt && memoMjd0 == mjd0;
    const double h = f.s1 - f.s0, s = (simt - f.s0) / h;
    const Hermite cubic(s, h);
    const HermiteRate rate(s, h);
    for (size_t i = 0; i < bodies.size(); ++i) {
        Body& b = *bodies[i];
        if (b.parent < 0) continue;
        const Body& p = *bodies[b.parent];  // parents come first
        if (atEnd) {
            b.localPos = f.localPos1[i];
            b.localVel = f.localVel1[i];
        } else {
            b.localPos =
                remembered ? memoLocal[i] : cubic.At(f.localPos0[i], f.localVel0[i], f.localPos1[i], f.localVel1[i]);
            b.localVel = rate.At(f.localPos0[i], f.localVel0[i], f.localPos1[i], f.localVel1[i]);
        }
        b.pos = p.pos + b.localPos;
        b.vel = p.vel + b.localVel;
    }
}

namespace {
int Depth(const std::vector<std::unique_ptr<Body>>& bodies, const Body* b) {
    int d = 0;
    while (b->parent >= 0) {
        b = bodies[b->parent].get();
        ++d;
    }
    return d;
}
}  // namespace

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

bool World::Impl::Relative(OBJHANDLE a, OBJHANDLE b, VECTOR3* pos, VECTOR3* vel) const {
    if (pos) *pos = {0, 0, 0};
    if (vel) *vel = {0, 0, 0};
    Body *ba = AsBody(a), *bb = AsBody(b);
    VesselRec *va = ba ? nullptr : AsVessel(a), *vb = bb ? nullptr : AsVessel(b);
    if ((!ba && !va) || (!bb && !vb)) return false;
    if (ba && bb) {
        if (pos) *pos = BodyOffset(ba, bb);
        if (vel) *vel = BodyVelOffset(ba, bb);
    } else if (va && bb) {
        if (pos) *pos = RelPos(va, bb);
        if (vel) *vel = RelVel(va, bb);
    } else if (ba && vb) {
        if (pos) *pos = -RelPos(vb, ba);
        if (vel) *vel = -RelVel(vb, ba);
    } else {
        const Body* ref = va->stack->ref;
        if (pos) *pos = RelPos(va, ref) - RelPos(vb, ref);
        if (vel) *vel = RelVel(va, ref) - RelVel(vb, ref);
    }
    return true;
}

const VECTOR3* World::Impl::BodyPositionsAt(double t) const {
    // The integrator asks for the same instant more than once (RK4's two
    // midpoints, the end of one substep and the start of the next, stacks
    // stepping side by side): one remembered instant saves most of the work.
    if (t == memoTime && mjd0 == memoMjd0) return memoPos;
    const BodyFrame& f = bodyFrame;
    const bool cubic = f.interpolate && f.mjd0 == mjd0 && t >= f.t0 && t <= f.t1 && f.t1 > f.t0;
    const double h = f.s1 - f.s0, s = cubic ? (t - f.s0) / h : 0;
    const Hermite weights(s, h);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = *bodies[i];
        if (b.parent < 0) {
            memoPos[i] = memoLocal[i] = {0, 0, 0};
            continue;
        }
        VECTOR3& local = memoLocal[i];
        if (cubic)
            local = weights.At(f.localPos0[i], f.localVel0[i], f.localPos1[i], f.localVel1[i]);
        else
            OrbitState(b, SecondsFromEpoch(b, mjd0, t), local, nullptr);
        memoPos[i] = memoPos[b.parent] + local;
    }
    memoTime = t;
    memoMjd0 = mjd0;
    memoCubic = cubic;
    memoField.ref = -1;
    return memoPos;
}

// The gravity reference: starting from the fixed body that pulls hardest,
// descend into the sphere of influence r = a (GM/GMparent)^0.4 of a child
// body as long as the position lies inside one.
Body* World::Impl::DominantBody(const VECTOR3& gpos) const {
    Body* best = nullptr;
    double bestPull = -1;
    for (Body* b : fixedBodies) {
        VECTOR3 d = b->pos - gpos;
        double r2 = std::max(Dot(d, d), 1e-30);
        double pull = b->GM / r2;
        if (pull > bestPull) {
            bestPull = pull;
            best = b;
        }
    }
    if (!best) return nullptr;
    for (;;) {
        Body* next = nullptr;
        double nextDist = std::numeric_limits<double>::infinity();
        for (Body* b : best->children) {
            double dist = Len(gpos - b->pos);
            if (dist < b->soi && dist < nextDist) {
                next = b;
                nextDist = dist;
            }
        }
        if (!next) return best;
        best = next;
    }
}

void World::Impl::UpdateReference(Stack& s) {
    if (s.landed || !s.ref) return;
    VECTOR3 g = s.ref->pos + s.rpos;
    Body* nb = DominantBody(g);
    if (!nb || nb == s.ref) return;
    // Re-express the state relative to the new reference.
    s.rpos = s.rpos + BodyOffset(s.ref, nb);
    s.rvel = s.rvel + BodyVelOffset(s.ref, nb);
    s.ref = nb;
}

}  // namespace host
