// Gravity: every body pulls as a point mass. A free body is integrated
// relative to its reference body; the other bodies enter as third-body
// (tidal) terms GM (d/|d|^3 - D/|D|^3).
#include <cmath>

#include "internal.h"

namespace host {

void World::Impl::MakeField(int refIndex, const VECTOR3* offsets, GravityField& f) const {
    f.ref = refIndex;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const VECTOR3& D = offsets[i];
        const double DD = Dot(D, D);
        f.offset[i] = D;
        f.hasIndirect[i] = DD > 0;
        if (DD > 0) f.indirect[i] = D * (bodies[i]->GM / (DD * std::sqrt(DD)));
    }
}

VECTOR3 World::Impl::GravityNear(const GravityField& f, const VECTOR3& x) const {
    VECTOR3 g{0, 0, 0};
    double r2 = Dot(x, x);
    if (r2 > 0) g -= x * (bodies[f.ref]->GM / (r2 * std::sqrt(r2)));
    for (size_t i = 0; i < bodies.size(); ++i) {
        double GM = bodies[i]->GM;
        if (static_cast<int>(i) == f.ref || GM == 0) continue;
        VECTOR3 d = f.offset[i] - x;
        double dd = Dot(d, d);
        if (dd > 0) g += d * (GM / (dd * std::sqrt(dd)));
        if (f.hasIndirect[i]) g -= f.indirect[i];
    }
    return g;
}

const World::Impl::GravityField& World::Impl::FieldAt(double t, int refIndex) const {
    const VECTOR3* pos = BodyPositionsAt(t);
    if (memoField.ref != refIndex) {
        VECTOR3 offsets[kMaxBodies];
        for (size_t i = 0; i < bodies.size(); ++i) offsets[i] = pos[i] - pos[refIndex];
        MakeField(refIndex, offsets, memoField);
    }
    return memoField;
}

}  // namespace host
