// Worlds with Pelmarin vessels in them, for tests that fly the module.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Pelmarin.h"
#include "world.h"

namespace spine {

constexpr double kEarthGM = 3.986004418e14;   // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;    // [m]

inline host::WorldConfig TestConfig(double step = 0.1) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.step = step;
    return cfg;
}

// A vessel in a circular orbit of the given altitude about the Earth.
inline host::VesselSpawn Orbiting(const std::string& name, const std::string& className,
                                  double altitude = 400000.0) {
    host::VesselSpawn s;
    s.name = name;
    s.className = className;
    host::CircularOrbit(kEarthGM, kEarthRadius, altitude, s.rpos, s.rvel);
    return s;
}

// A vessel at rest at the given altitude above the Earth's mean radius.
inline host::VesselSpawn Hovering(const std::string& name, const std::string& className, double altitude) {
    host::VesselSpawn s;
    s.name = name;
    s.className = className;
    s.rpos = {kEarthRadius + altitude, 0, 0};
    return s;
}

// The vessel object behind a Pelmarin's handle (the module made it).
inline Pelmarin* AsPelmarin(host::World& world, OBJHANDLE h) { return static_cast<Pelmarin*>(world.Interface(h)); }

inline bool Near(const VECTOR3& a, const VECTOR3& b, double tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace spine

inline std::ostream& operator<<(std::ostream& os, const VECTOR3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
