/*
 * Builds rotation matrices from angles and recovers angles from directions. The FrameRot family
 * turns the axes and the AxisRotation family turns the vector, so for the same axis and angle one
 * is the transpose of the other. EulerMatrix fixes the x, y, z factor order that the cache,
 * RotateEuler and EulerFromAxes rely on.
 */
#include "rotations.h"

#include <cmath>

#include "math_error.h"
#include "vector_ops.h"

namespace pmath {

MATRIX3 FrameRotX(double t) {
    const double c = std::cos(t), s = std::sin(t);
    return MakeMatrix(1, 0, 0, 0, c, s, 0, -s, c);
}

MATRIX3 FrameRotY(double t) {
    const double c = std::cos(t), s = std::sin(t);
    return MakeMatrix(c, 0, -s, 0, 1, 0, s, 0, c);
}

// A quarter turn takes (1, 0, 0) to (0, -1, 0): the vector stays put and the axes move.
MATRIX3 FrameRotZ(double t) {
    const double c = std::cos(t), s = std::sin(t);
    return MakeMatrix(c, s, 0, -s, c, 0, 0, 0, 1);
}

MATRIX3 FrameRot(int axis, double t) {
    CheckAxis(axis);
    return axis == 0 ? FrameRotX(t) : axis == 1 ? FrameRotY(t) : FrameRotZ(t);
}

MATRIX3 EulerMatrix(const VECTOR3& e) { return Mul(FrameRotX(e.x), Mul(FrameRotY(e.y), FrameRotZ(e.z))); }

// Equals EulerMatrix(e) times v, but working from the right needs only matrix-vector products.
VECTOR3 RotateEuler(const VECTOR3& v, const VECTOR3& e) {
    return Mul(FrameRotX(e.x), Mul(FrameRotY(e.y), Mul(FrameRotZ(e.z), v)));
}

const MATRIX3& EulerMatrixCache::Of(const VECTOR3& e) {
    // The comparison is exact, and a NaN angle never matches, so it is recomputed each time. The
    // returned reference is to m_, which a later call with other angles overwrites.
    if (!(valid_ && e.x == e_.x && e.y == e_.y && e.z == e_.z)) {
        m_ = EulerMatrix(e);
        e_ = e;
        valid_ = true;
    }
    return m_;
}

// R = k·kᵀ·(1 − c) + c·I + s·[k]ₓ with k a unit axis, written out so that the
// fixed axis keeps an exact 1 on the diagonal.
MATRIX3 AxisRotation(int axis, double t) {
    CheckAxis(axis);
    const double c = std::cos(t), s = std::sin(t);
    switch (axis) {
        case 0: return MakeMatrix(1, 0, 0, 0, c, -s, 0, s, c);
        case 1: return MakeMatrix(c, 0, s, 0, 1, 0, -s, 0, c);
        default: return MakeMatrix(c, -s, 0, s, c, 0, 0, 0, 1);
    }
}

// The i1 turn acts on a vector first and i3 last, all about the fixed axes.
MATRIX3 AxisSequenceMatrix(int i1, int i2, int i3, double t1, double t2, double t3) {
    return Mul(AxisRotation(i3, t3), Mul(AxisRotation(i2, t2), AxisRotation(i1, t1)));
}

// Takes u, n and w as the third, second and first columns of EulerMatrix(e): u is (-sin y, sin x
// cos y, cos x cos y), and n.x and w.x are cos y times the sine and cosine of z. This needs xdir
// perpendicular to zdir.
VECTOR3 EulerFromAxes(const VECTOR3& zdir, const VECTOR3& xdir) {
    const VECTOR3 u = Unit(zdir);
    const VECTOR3 w = Unit(xdir);
    const VECTOR3 n = Unit(Cross(u, w));
    return {std::atan2(u.y, u.z), -std::asin(ClampUnit(u.x)), std::atan2(n.x, w.x)};
}

VECTOR3 AxesErrorAngles(const VECTOR3& zdir, const VECTOR3& xdir) {
    const VECTOR3 e = EulerFromAxes(zdir, xdir);
    return {-e.x, -e.y, -e.z};
}

double NosePitchError(const VECTOR3& u) { return -std::atan2(u.y, u.z); }
// Needs a unit u, unlike the pitch, which depends only on a ratio: (0.5, 0, 0.866) gives a yaw of
// 30° and no pitch.
double NoseYawError(const VECTOR3& u) { return std::asin(ClampUnit(u.x)); }

// Matches the first two angles of AxesErrorAngles; a nose direction alone says nothing about roll,
// hence the 0.
VECTOR3 NoseErrorAngles(const VECTOR3& zdir) {
    const VECTOR3 u = Unit(zdir);
    return {NosePitchError(u), NoseYawError(u), 0.0};
}

double AngleBetween(const VECTOR3& a, const VECTOR3& b) {
    const VECTOR3 u = Unit(a);
    const VECTOR3 w = Unit(b);
    const double d = Dot(u, w);
    if (d >= 0.01) return std::acos(ClampUnit(d));
    return std::asin(ClampUnit(Length(Cross(u, w))));
}

VECTOR3 DirectionAngles(const VECTOR3& d, const VECTOR3& u) {
    const double len = Length(d);
    const double elevation = std::asin(ClampUnit(d.y / len));
    // sin(acos(y/|d|))·|d| is the length of d's projection on the x-z plane.
    double azimuth = std::acos(ClampUnit(d.z / (std::sin(std::acos(ClampUnit(d.y / len))) * len)));
    // The arc cosine covers only 0 to π, so x supplies the side: d = (-1, 0, 1) gives -45°.
    if (d.x < 0) azimuth = -azimuth;
    // A zero u has no direction, and dividing by its length would give NaN.
    const bool uZero = u.x == 0.0 && u.y == 0.0 && u.z == 0.0;
    const double third = uZero ? 0.0 : std::asin(ClampUnit(u.y / Length(u)));
    return {elevation, azimuth, third};
}

}  // namespace pmath
