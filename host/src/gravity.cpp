// Gravity: every body pulls as a point mass. A free body is integrated
// relative to its reference body; the other bodies enter as third-body
// (tidal) terms GM (d/|d|^3 - D/|D|^3).
#include <cmath>

#include "internal.h"

namespace host {

VECTOR3 World::Impl::GravityNear(int refIndex, const VECTOR3* offsets, const VECTOR3& x) const {
    VECTOR3 g{0, 0, 0};
    double r2 = Dot(x, x);
    if (r2 > 0) g -= x * (bodies[refIndex]->GM / (r2 * std::sqrt(r2)));
    for (size_t i = 0; i < bodies.size(); ++i) {
        double GM = bodies[i]->GM;
        if (static_cast<int>(i) == refIndex || GM == 0) continue;
        const VECTOR3& D = offsets[i];
        VECTOR3 d = D - x;
        double dd = Dot(d, d), DD = Dot(D, D);
        if (dd > 0) g += d * (GM / (dd * std::sqrt(dd)));
        if (DD > 0) g -= D * (GM / (DD * std::sqrt(DD)));
    }
    return g;
}

}  // namespace host
