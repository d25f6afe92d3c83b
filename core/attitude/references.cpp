#include "references.h"

#include <cstdio>

#include "math/pmath.h"

namespace attitude {

namespace {

// Degrees read in single precision become radians in single precision.
double SingleRadians(float deg) { return static_cast<double>(deg * pmath::kRadPerDegSingle); }

}  // namespace

VECTOR3 ParseEulerTarget(const char* text) {
    float a = 0.0f, b = 0.0f, c = 0.0f;
    if (text != nullptr) std::sscanf(text, "%g %g %g", &a, &b, &c);
    return {SingleRadians(a), SingleRadians(b), SingleRadians(c)};
}

bool ParseQuaternionTarget(const char* text, VECTOR3& target) {
    float w = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    if (text != nullptr) std::sscanf(text, "%g %g %g %g", &w, &x, &y, &z);
    pmath::Quaternion q;
    try {
        q = pmath::NormalizeQuaternion({w, x, y, z});
    } catch (const pmath::MathError&) {
        return false;  // "zero quaternion!": the tracking state stays as it was
    }
    target = pmath::QuaternionToEuler(q);
    return true;
}

VECTOR3 ParseRaDecTarget(const char* text) {
    float ra = 0.0f, dec = 0.0f;
    if (text != nullptr) std::sscanf(text, "%g %g", &ra, &dec);
    return pmath::RaDecToEuler(ra, dec);
}

VECTOR3 TargetAttitudeErrors(const VESSEL& v, const VECTOR3& B) {
    const MATRIX3 E = pmath::EulerMatrix(B);
    const VECTOR3 Z = pmath::Mul(E, VECTOR3{0.0, 0.0, 1.0});
    const VECTOR3 X = pmath::Mul(E, VECTOR3{1.0, 0.0, 0.0});
    // What Global2Local does to the points P + Z and P + X, less the position:
    // the rotation applied to the directions themselves, so that no digits
    // are lost to a global position of 1.5e11 m.
    MATRIX3 R;
    v.GetRotationMatrix(R);
    return pmath::AxesErrorAngles(pmath::TransposeMul(R, Z), pmath::TransposeMul(R, X));
}

PointingTarget SunPointingTarget(const VESSEL& v, OBJHANDLE body) {
    VECTOR3 rel;
    v.GetRelativePos(body, rel);
    const VECTOR3 D = pmath::Scale(-1.0, rel);
    // The orbit about the reference body, as GetStatus has it, without the
    // Euler angles GetStatus would work out too; the radius only when used.
    const OBJHANDLE ref = v.GetGravityRef();
    VECTOR3 rvel;
    v.GetRelativeVel(ref, rvel);
    const VECTOR3 U = pmath::Unit(D);
    const VECTOR3 W = pmath::Unit(pmath::Scale(-1.0, rvel));
    VECTOR3 H;
    if (pmath::Length(pmath::Cross(W, U)) < 0.1) {
        VECTOR3 rpos;
        v.GetRelativePos(ref, rpos);
        H = pmath::Cross(rpos, D);
    } else {
        H = pmath::Cross(rvel, D);
    }
    PointingTarget t;
    t.target = pmath::EulerFromAxes(D, H);
    t.errors = TargetAttitudeErrors(v, t.target);
    return t;
}

}  // namespace attitude
