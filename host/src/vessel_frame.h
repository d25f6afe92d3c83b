// A vessel's place, motion and attitude as the operations a module calls
// every frame answer them. A stack's root (every lone vessel, and most
// modules' own vessel) lies at the stack frame's origin along its axes, so
// the turn into the stack frame is a product by zero or by one: skipped, it
// changes no value but, at most, the sign of an element that is exactly 0.
#pragma once

#include "internal.h"

namespace host {

inline bool AtStackOrigin(const VesselRec* v) { return v->o.x == 0 && v->o.y == 0 && v->o.z == 0; }

inline bool AlongStackAxes(const VesselRec* v) {
    const MATRIX3& q = v->Q;
    return q.m11 == 1 && q.m22 == 1 && q.m33 == 1 && q.m12 == 0 && q.m13 == 0 && q.m21 == 0 && q.m23 == 0 &&
           q.m31 == 0 && q.m32 == 0;
}

// World::Impl::VesselR.
inline MATRIX3 FrameRotation(const VesselRec* v) {
    return AlongStackAxes(v) ? v->stack->R : MatMul(v->stack->R, v->Q);
}

// The vessel's origin from its stack's reference body: the first terms of
// World::Impl::RelPos and VesselPos.
inline VECTOR3 FrameOffset(const VesselRec* v) {
    const Stack& s = *v->stack;
    return AtStackOrigin(v) ? s.rpos : s.rpos + Mul(s.R, v->o);
}

// World::Impl::RelPos and RelVel: from body b.
inline VECTOR3 FramePosFrom(const World::Impl& w, const VesselRec* v, const Body* b) {
    const Stack& s = *v->stack;
    return b == s.ref ? FrameOffset(v) : FrameOffset(v) + w.BodyOffset(s.ref, b);
}
inline VECTOR3 FrameVelFrom(const World::Impl& w, const VesselRec* v, const Body* b) {
    const Stack& s = *v->stack;
    const VECTOR3 own = AtStackOrigin(v) ? s.rvel : s.rvel + Mul(s.R, Cross(v->o, s.omega));
    return b == s.ref ? own : own + w.BodyVelOffset(s.ref, b);
}

// World::Impl::VesselPos: the global position.
inline VECTOR3 FrameGlobalPos(const VesselRec* v) {
    const Stack& s = *v->stack;
    const VECTOR3 base = s.ref ? s.ref->pos : VECTOR3{0, 0, 0};
    return AtStackOrigin(v) ? base + s.rpos : base + s.rpos + Mul(s.R, v->o);
}

}  // namespace host
