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
        b->mass = sp.mass > 0 ? sp.mass : b->GM / kG;
        if (!sp.parent.empty()) {
            Body* p = nullptr;
            for (auto& q : bodies)
                if (q->name == sp.parent) p = q.get();
            if (!p) throw HostError("body " + sp.name + ": parent " + sp.parent + " must be listed before it");
            b->parent = p->index;
            if (!(sp.orbitRadius > 0)) throw HostError("body " + sp.name + ": orbit radius must be positive");
            if (sp.orbitPeriod > 0)
                b->meanMotion = 2 * kPi / sp.orbitPeriod;
            else
                b->meanMotion = std::sqrt((p->GM + b->GM) / (sp.orbitRadius * sp.orbitRadius * sp.orbitRadius));
            b->soi = p->GM > 0 ? sp.orbitRadius * std::pow(b->GM / p->GM, 0.4)
                               : std::numeric_limits<double>::infinity();
        } else {
            b->soi = std::numeric_limits<double>::infinity();
        }
        bodies.push_back(std::move(b));
    }
    UpdateBodies(simt);
}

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

VECTOR3 World::Impl::RelPos(const VesselRec* v, const Body* b) const {
    const Stack& s = *v->stack;
    return s.rpos + Mul(s.R, v->o) + BodyOffset(s.ref, b);
}

VECTOR3 World::Impl::RelVel(const VesselRec* v, const Body* b) const {
    const Stack& s = *v->stack;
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
        const Body* ref = va->stack->ref;
        pos = RelPos(va, ref) - RelPos(vb, ref);
        vel = RelVel(va, ref) - RelVel(vb, ref);
    }
    return true;
}

void World::Impl::BodyPositionsAt(double t, VECTOR3* pos) const {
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

// The gravity reference: starting from the fixed body that pulls hardest,
// descend into the sphere of influence r = a (GM/GMparent)^0.4 of a child
// body as long as the position lies inside one.
Body* World::Impl::DominantBody(const VECTOR3& gpos) const {
    Body* best = nullptr;
    double bestPull = -1;
    for (auto& b : bodies) {
        if (b->parent >= 0) continue;
        VECTOR3 d = b->pos - gpos;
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
