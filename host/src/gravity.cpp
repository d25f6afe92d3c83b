// Gravity: every body pulls as a point mass. A free body is integrated
// relative to its reference body; the other bodies enter as third-body
// (tidal) terms GM (d/|d|^3 - D/|D|^3).
#include <cmath>

#include "internal.h"

namespace host {

void World::Impl::MakeField(int refIndex, const VECTOR3* offsets, GravityField& f) const {
    f.ref = refIndex;
    f.refGM = bodies[refIndex]->GM;
    f.n = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const double GM = bodies[i]->GM;
        if (static_cast<int>(i) == refIndex || GM == 0) continue;
        const VECTOR3 D = offsets[i];
        const double DD = Dot(D, D);
        const int k = f.n++;
        f.GM[k] = GM;
        f.offset[k] = D;
        f.hasIndirect[k] = DD > 0;
        if (DD > 0) f.indirect[k] = D * (GM / (DD * std::sqrt(DD)));
    }
}

VECTOR3 World::Impl::GravityNear(const GravityField& f, const VECTOR3& x) const {
    VECTOR3 g{0, 0, 0};
    double r2 = Dot(x, x);
    if (r2 > 0) g -= x * (f.refGM / (r2 * std::sqrt(r2)));
    for (int k = 0; k < f.n; ++k) {
        VECTOR3 d = f.offset[k] - x;
        double dd = Dot(d, d);
        if (dd > 0) g += d * (f.GM[k] / (dd * std::sqrt(dd)));
        if (f.hasIndirect[k]) g -= f.indirect[k];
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
