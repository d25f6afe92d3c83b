#include "references.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "math/pmath.h"

namespace attitude {

namespace {

// Degrees read in single precision become radians in single precision.
double SingleRadians(float deg) { return static_cast<double>(deg * pmath::kRadPerDegSingle); }

}  // namespace

const char* TargetRefusalText(TargetRefusal r) {
    switch (r) {
        case TargetRefusal::NONE: return "";
        case TargetRefusal::NOT_FINITE: return "a number that is not finite";
        case TargetRefusal::TOO_LARGE: return "a number larger than 1e6 in magnitude";
        case TargetRefusal::ZERO_QUATERNION: return "zero quaternion";
    }
    return "";
}

TargetRefusal ReadTargetNumbers(const char* text, double* out, int n, bool bounded) {
    double v[4] = {0.0, 0.0, 0.0, 0.0};  // each exactly a float
    const char* p = text;
    for (int i = 0; i < n && i < 4 && p != nullptr; ++i) {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        if (end == p) break;  // no number here: this one and the rest are 0
        if (!std::isfinite(x)) return TargetRefusal::NOT_FINITE;
        if (std::fabs(x) > kMaxTargetNumber) {
            if (bounded) return TargetRefusal::TOO_LARGE;
            v[i] = x;
        } else {
            // Rounded from the text straight to single precision, as "%g" into a float does.
            v[i] = std::strtof(p, nullptr);
        }
        p = end;
    }
    for (int i = 0; i < n && i < 4; ++i) out[i] = v[i];
    return TargetRefusal::NONE;
}

TargetRefusal ParseEulerTarget(const char* text, VECTOR3& target) {
    double v[3];
    const TargetRefusal r = ReadTargetNumbers(text, v, 3);
    if (r != TargetRefusal::NONE) return r;
    target = {SingleRadians(static_cast<float>(v[0])), SingleRadians(static_cast<float>(v[1])),
              SingleRadians(static_cast<float>(v[2]))};
    return TargetRefusal::NONE;
}

TargetRefusal ParseQuaternionTarget(const char* text, VECTOR3& target) {
    double v[4];
    const TargetRefusal r = ReadTargetNumbers(text, v, 4, false);
    if (r != TargetRefusal::NONE) return r;
    // Brought near 1 before anything is squared; only the direction counts.
    double largest = 0.0;
    for (double x : v) largest = std::max(largest, std::fabs(x));
    if (largest > kMaxTargetNumber || (largest > 0.0 && largest < 1.0 / kMaxTargetNumber)) {
        for (double& x : v) x /= largest;
    }
    pmath::Quaternion q;
    try {
        q = pmath::NormalizeQuaternion({static_cast<float>(v[0]), static_cast<float>(v[1]),
                                        static_cast<float>(v[2]), static_cast<float>(v[3])});
    } catch (const pmath::MathError&) {
        return TargetRefusal::ZERO_QUATERNION;  // the tracking state stays as it was
    }
    target = pmath::QuaternionToEuler(q);
    return TargetRefusal::NONE;
}

TargetRefusal ParseRaDecTarget(const char* text, VECTOR3& target) {
    double v[2];
    const TargetRefusal r = ReadTargetNumbers(text, v, 2);
    if (r != TargetRefusal::NONE) return r;
    target = pmath::RaDecToEuler(static_cast<float>(v[0]), static_cast<float>(v[1]));
    return TargetRefusal::NONE;
}

VECTOR3 FrameErrors(const MATRIX3& R, const MATRIX3& B) {
    // What Global2Local does to the points P + Z and P + X, less the position:
    // the rotation applied to the directions themselves, so that no digits
    // are lost to a global position of 1.5e11 m.
    return pmath::AxesErrorAngles(pmath::TransposeMul(R, pmath::Column(B, 2)),
                                  pmath::TransposeMul(R, pmath::Column(B, 0)));
}

VECTOR3 NoseErrors(const MATRIX3& R, const VECTOR3& z) { return pmath::NoseErrorAngles(pmath::TransposeMul(R, z)); }

VECTOR3 TargetAttitudeErrors(const VESSEL& v, const VECTOR3& B) {
    MATRIX3 R;
    v.GetRotationMatrix(R);
    return FrameErrors(R, pmath::EulerMatrix(B));
}

namespace {

// The Sun target's z axis toward body (D, and U its unit vector) and a
// direction square to it for its x axis (H, unnormalised), global axes.
void SunAxes(const VESSEL& v, OBJHANDLE body, VECTOR3& D, VECTOR3& U, VECTOR3& H) {
    VECTOR3 rel;
    v.GetRelativePos(body, rel);
    D = pmath::Scale(-1.0, rel);
    // The orbit about the reference body, as GetStatus has it, without the
    // Euler angles GetStatus would work out too; the radius only when used.
    const OBJHANDLE ref = v.GetGravityRef();
    VECTOR3 rvel;
    oapiGetRelativeVel(v.GetHandle(), ref, &rvel);
    U = pmath::Unit(D);
    const VECTOR3 W = pmath::Unit(pmath::Scale(-1.0, rvel));
    if (pmath::Length(pmath::Cross(W, U)) < 0.1) {
        VECTOR3 rpos;
        v.GetRelativePos(ref, rpos);
        H = pmath::Cross(rpos, D);
    } else {
        H = pmath::Cross(rvel, D);
    }
}

}  // namespace

MATRIX3 SunTargetFrame(const VESSEL& v, OBJHANDLE body) {
    VECTOR3 D, z, H;
    SunAxes(v, body, D, z, H);
    const VECTOR3 x = pmath::Unit(H);
    return pmath::FromColumns(x, pmath::Cross(z, x), z);  // y = z x x
}

PointingTarget SunPointingTarget(const VESSEL& v, OBJHANDLE body, const MATRIX3& R) {
    PointingTarget t;
    t.frame = SunTargetFrame(v, body);
    t.errors = NoseErrors(R, pmath::Column(t.frame, 2));
    return t;
}

VECTOR3 SunPointingEuler(const VESSEL& v, OBJHANDLE body) {
    VECTOR3 D, U, H;
    SunAxes(v, body, D, U, H);
    return pmath::EulerFromAxes(D, H);
}

}  // namespace attitude
