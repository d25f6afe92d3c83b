// A lone Pelmarin for the power flight tests, placed and pointed from the
// host's own body positions at the start, so the tests follow however the
// host moves its bodies.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Pelmarin.h"
#include "vector_ops.h"
#include "world.h"

namespace powerflight {

constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kAU = 499.004783806 * 299792458.0;  // [m]

inline double Norm(const VECTOR3& v) { return pmath::Length(v); }

// Position of a relative to b in global axes, as the host has it now.
inline VECTOR3 Rel(OBJHANDLE a, OBJHANDLE b) {
    VECTOR3 r;
    oapiGetRelativePos(a, b, &r);
    return r;
}

// The rotation whose z axis (the array's face) is along zdir, with y as near
// the global y (ecliptic north) as it can be; zdir must not lie along y.
inline MATRIX3 PointingZ(const VECTOR3& zdir) {
    const VECTOR3 z = pmath::Unit(zdir);
    const VECTOR3 x = pmath::Unit(pmath::Cross({0, 1, 0}, z));
    const VECTOR3 y = pmath::Cross(z, x);
    return pmath::MakeMatrix(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

struct World {
    explicit World(double step) {
        host::WorldConfig cfg;
        cfg.modulesDir = TEST_MODULES_DIR;
        cfg.step = step;
        world = std::make_unique<host::World>(cfg);
        sun = oapiGetGbodyByIndex(0);
        earth = oapiGetObjectByName("Earth");
    }
    // A Pelmarin in a circular orbit of the given altitude in the ecliptic
    // (beta 0), starting over the subsolar point with its array facing the Sun.
    Pelmarin* SunPointedOrbit(double altitude) {
        const VECTOR3 s = pmath::Unit(Rel(sun, earth));
        const double r = 6371000.0 + altitude;
        host::VesselSpawn spawn;
        spawn.name = "Pelmarin-1";
        spawn.className = "Pelmarin";
        spawn.rpos = r * s;
        spawn.rvel = std::sqrt(kEarthGM / r) * pmath::Unit(pmath::Cross({0, 1, 0}, s));
        vessel = world->CreateVessel(spawn);
        p = static_cast<Pelmarin*>(world->Interface(vessel));
        p->SetRotationMatrix(PointingZ(s));
        return p;
    }
    std::unique_ptr<host::World> world;
    OBJHANDLE sun = nullptr, earth = nullptr, vessel = nullptr;
    Pelmarin* p = nullptr;
};

}  // namespace powerflight
