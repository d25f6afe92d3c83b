// A vessel's place, motion and attitude as the operations a module calls
// every frame answer them. A stack's root (every lone vessel, and most
// modules' own vessel) lies at the stack frame's origin along its axes, so
// the turn into the stack frame is a product by zero or by one: skipped, it
// changes no value but, at most, the sign of an element that is exactly 0.
#pragma once

#include <cstdint>
#include <cstring>

#include "internal.h"

namespace host {

// Told from the bits, which is cheaper than comparing the numbers. A -0
// offset counts as 0 (its products are zeros too); a -0 in the turn does not
// count as the identity's (the full product is then taken).
inline std::uint64_t Bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline bool AtStackOrigin(const VesselRec* v) {
    return ((Bits(v->o.x) | Bits(v->o.y) | Bits(v->o.z)) << 1) == 0;
}

inline bool AlongStackAxes(const VesselRec* v) { return IsIdentity(v->Q); }

// The vessel's origin from its stack's reference body: the first terms of
// World::Impl::RelPos and VesselPos.
inline VECTOR3 FrameOffset(const VesselRec* v) {
    const Stack& s = *v->stack;
    return AtStackOrigin(v) ? s.rpos : s.rpos + Mul(s.R, v->o);
}

// Whether b is the body ref orbits (the star seen from its planet, the
// usual question after the reference itself): World::Impl::BodyOffset and
// BodyVelOffset are then ref's own place and motion about it.
inline bool ParentOf(const World::Impl& w, const Body* ref, const Body* b) {
    return ref && ref->parent >= 0 && w.bodies[static_cast<size_t>(ref->parent)].get() == b;
}

// World::Impl::RelPos and RelVel: from body b.
inline VECTOR3 FramePosFrom(const World::Impl& w, const VesselRec* v, const Body* b) {
    const Stack& s = *v->stack;
    if (b == s.ref) return FrameOffset(v);
    return FrameOffset(v) + (ParentOf(w, s.ref, b) ? s.ref->localPos : w.BodyOffset(s.ref, b));
}
inline VECTOR3 FrameVelFrom(const World::Impl& w, const VesselRec* v, const Body* b) {
    const Stack& s = *v->stack;
    const VECTOR3 own = AtStackOrigin(v) ? s.rvel : s.rvel + Mul(s.R, Cross(v->o, s.omega));
    if (b == s.ref) return own;
    return own + (ParentOf(w, s.ref, b) ? s.ref->localVel : w.BodyVelOffset(s.ref, b));
}

// World::Impl::VesselPos: the global position.
inline VECTOR3 FrameGlobalPos(const VesselRec* v) {
    const Stack& s = *v->stack;
    const VECTOR3 base = s.ref ? s.ref->pos : VECTOR3{0, 0, 0};
    return AtStackOrigin(v) ? base + s.rpos : base + s.rpos + Mul(s.R, v->o);
}

}  // namespace host
