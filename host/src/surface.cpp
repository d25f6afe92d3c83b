// Ground contact: resting on a body's surface and touching down on it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"

namespace host {

namespace {
template <class F>
void ForEachContactPoint(const VesselRec* v, F&& f) {
    if (v->touchdown.empty()) {
        f(VECTOR3{0, 0, 0});
        return;
    }
    for (const VECTOR3& p : v->touchdown) f(p);
}

// The farthest any contact point lies from the root.
double ContactReach(const Stack& s) {
    double reach = 0;
    for (const VesselRec* v : s.members) {
        double r = 0;
        ForEachContactPoint(v, [&](const VECTOR3& p) { r = std::max(r, Len(p)); });
        reach = std::max(reach, Len(v->o) + r);
    }
    return reach;
}
}  // namespace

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

void World::Impl::CheckGround(Stack& s) {
    if (s.landed || !s.ref || !(s.ref->spec.radius > 0)) return;
    double R = s.ref->spec.radius;
    // Far enough above the surface (with room for rounding) that no contact
    // point can touch it, the test of each point is spared.
    auto clear = [&] { return Len(s.rpos) - s.contactReach > R * (1 + 1e-9); };
    if (s.reachKnown && s.reachGeneration == stackGeneration && clear()) return;
    s.contactReach = ContactReach(s);
    s.reachGeneration = stackGeneration;
    s.reachKnown = true;
    if (clear()) return;
    double minAlt = std::numeric_limits<double>::infinity();
    for (VesselRec* v : s.members)
        ForEachContactPoint(v, [&](const VECTOR3& p) {
            minAlt = std::min(minAlt, Len(s.rpos + Mul(s.R, v->o + Mul(v->Q, p))) - R);
        });
    if (minAlt >= 0) return;
    // Stopped on the surface where it came down.
    VECTOR3 up = Unit(s.rpos);
    if (Len(up) == 0) up = {1, 0, 0};
    s.rpos += up * (-minAlt);
    s.rvel = {0, 0, 0};
    s.omega = {0, 0, 0};
    s.landed = true;
    s.landedUp = up;
}


}  // namespace host
