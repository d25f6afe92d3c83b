// Gravity: every body pulls as a point mass. A free body is integrated
// relative to its reference body; the other bodies enter as third-body
// (tidal) terms GM (d/|d|^3 - D/|D|^3).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "internal.h"

namespace host {

void World::Impl::MakeField(int refIndex, const VECTOR3* pos, const VECTOR3& origin, FieldTerm* terms,
                            GravityField& f) const {
    f.ref = refIndex;
    f.refGM = bodies[refIndex]->GM;
    f.n = 0;
    f.terms = terms;
    f.indirect = {0, 0, 0};
    for (size_t i = 0; i < bodies.size(); ++i) {
        const double GM = bodies[i]->GM;
        if (static_cast<int>(i) == refIndex || GM == 0) continue;
        const VECTOR3 D = pos[i] - origin;
        const double DD = Dot(D, D);
        FieldTerm& term = terms[f.n++];
        term.GM = GM;
        term.offset = D;
        if (DD > 0) f.indirect += D * (GM / (DD * std::sqrt(DD)));
    }
}

VECTOR3 World::Impl::GravityNear(const GravityField& f, const VECTOR3& x) const {
    VECTOR3 g{0, 0, 0};
    double r2 = Dot(x, x);
    if (r2 > 0) g -= x * (f.refGM / (r2 * std::sqrt(r2)));
    for (int k = 0; k < f.n; ++k) {
        const FieldTerm& term = f.terms[k];
        VECTOR3 d = term.offset - x;
        double dd = Dot(d, d);
        if (dd > 0) g += d * (term.GM / (dd * std::sqrt(dd)));
    }
    return g - f.indirect;
}

namespace {
std::size_t FieldHash(double t, double mjd0, int ref) {
    std::uint64_t a, b;
    std::memcpy(&a, &t, sizeof a);
    std::memcpy(&b, &mjd0, sizeof b);
    std::uint64_t h = (a ^ (b * 0x9e3779b97f4a7c15ULL) ^ static_cast<std::uint64_t>(ref)) * 0xff51afd7ed558ccdULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}
}  // namespace

const World::Impl::GravityField& World::Impl::FieldAt(double t, int refIndex) const {
    if (t == memoTime && mjd0 == memoMjd0 && memoField.ref == refIndex) return memoField;
    // One stack asks for each instant once after the last: nothing to share.
    const bool share = stacks.size() > 1;
    if (share && fieldSlots.empty()) fieldSlots.resize(2 * kMaxSharedFields);
    const std::size_t mask = fieldSlots.size() - 1;
    std::size_t i = share ? FieldHash(t, mjd0, refIndex) & mask : 0;
    for (; share && fieldSlots[i].epoch == fieldEpoch; i = (i + 1) & mask) {
        const FieldSlot& slot = fieldSlots[i];
        if (slot.t != t || slot.mjd0 != mjd0 || slot.ref != refIndex) continue;
        // The terms stay where the table keeps them (valid until the next call).
        GravityField& f = sharedField;
        f.ref = refIndex;
        f.refGM = slot.refGM;
        f.n = slot.n;
        f.terms = sharedTerms.data() + slot.terms;
        f.indirect = slot.indirect;
        return f;
    }
    const VECTOR3* pos = BodyPositionsAt(t);
    MakeField(refIndex, pos, pos[refIndex], memoTerms, memoField);
    if (share && sharedCount < kMaxSharedFields) {
        // The slot i found empty above keeps it.
        const GravityField& f = memoField;
        const std::size_t first = sharedCount * bodies.size();
        if (sharedTerms.size() < first + bodies.size()) sharedTerms.resize(first + bodies.size());
        std::copy(f.terms, f.terms + f.n, sharedTerms.begin() + static_cast<std::ptrdiff_t>(first));
        fieldSlots[i] = {t, mjd0, fieldEpoch, refIndex, f.n, f.refGM, f.indirect, first};
        ++sharedCount;
    }
    return memoField;
}

}  // namespace host
