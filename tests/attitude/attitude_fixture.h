// Worlds with a lone Pelmarin for attitude tests, and the geometry the tests
// work out for themselves: axes from the host's rotation matrix, directions
// from the host's global positions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Pelmarin.h"
#include "world.h"

namespace att {

constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;   // [m]
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;         // [rad/deg]

inline host::WorldConfig Config(double step = 0.1) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.step = step;
    return cfg;
}

inline host::VesselSpawn Orbiting(double altitude = 400000.0, VECTOR3 arot = {0, 0, 0}) {
    host::VesselSpawn s;
    s.name = "Pelmarin-1";
    s.className = "Pelmarin";
    host::CircularOrbit(kEarthGM, kEarthRadius, altitude, s.rpos, s.rvel);
    s.arot = arot;
    return s;
}

inline Pelmarin* AsPelmarin(host::World& world, OBJHANDLE h) { return static_cast<Pelmarin*>(world.Interface(h)); }

inline double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Norm(const VECTOR3& v) { return std::sqrt(Dot(v, v)); }
inline VECTOR3 Unit(const VECTOR3& v) { return v / Norm(v); }

// Angle between two directions, correct over the whole 0..180 deg [deg].
inline double AngleDeg(const VECTOR3& a, const VECTOR3& b) {
    const VECTOR3 u = Unit(a), w = Unit(b);
    const VECTOR3 c{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    return std::atan2(Norm(c), Dot(u, w)) / kDeg;
}

// The vessel's +z axis in global axes: the third column of its rotation matrix.
inline VECTOR3 NoseGlobal(const VESSEL* v) {
    MATRIX3 R;
    v->GetRotationMatrix(R);
    return {R.m13, R.m23, R.m33};
}

// Direction from the vessel to the star (body 0), from the host's positions.
inline VECTOR3 SunDirection(const VESSEL* v) {
    VECTOR3 sun, me;
    oapiGetGlobalPos(oapiGetGbodyByIndex(0), &sun);
    v->GetGlobalPos(me);
    return Unit(sun - me);
}

// Rotation matrix of the active turn by angle about a unit axis.
inline MATRIX3 AxisAngleMatrix(const VECTOR3& k, double a) {
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    return MATRIX3{t * k.x * k.x + c,       t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y,
                   t * k.x * k.y + s * k.z, t * k.y * k.y + c,       t * k.y * k.z - s * k.x,
                   t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c};
}

}  // namespace att

inline std::ostream& operator<<(std::ostream& os, const VECTOR3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
