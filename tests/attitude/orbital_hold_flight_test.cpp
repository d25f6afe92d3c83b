// Orbital-frame holds flown in the host: a lone Pelmarin in a 400 km orbit,
// started 40 deg off, told "TRACK PROGRADE" and judged by the angle between
// its +z axis (the host's rotation matrix) and its velocity relative to the
// Earth (the host's global states), and by its up axis against the orbit
// normal (the stated roll), over most of an orbit after settling.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "flight_support.h"

namespace {

using att::kDeg;

struct Motion {
    VECTOR3 r, v;  // relative to the Earth, global axes [m, m/s]
};

Motion RelativeToEarth(OBJHANDLE h) {
    VECTOR3 pe, ve, p, v;
    const OBJHANDLE earth = oapiGetGbodyByName("Earth");
    oapiGetGlobalPos(earth, &pe);
    oapiGetGlobalVel(earth, &ve);
    oapiGetGlobalPos(h, &p);
    oapiGetGlobalVel(h, &v);
    return {p - pe, v - ve};
}

// Orbit normal along the angular momentum: v x r with the component formula
// in the host's left-handed axes (for the orbit from +x toward +z, +y).
VECTOR3 OrbitNormal(const Motion& m) {
    return att::Unit(VECTOR3{m.v.y * m.r.z - m.v.z * m.r.y, m.v.z * m.r.x - m.v.x * m.r.z,
                             m.v.x * m.r.y - m.v.y * m.r.x});
}

VECTOR3 UpGlobal(const VESSEL* v) {
    MATRIX3 R;
    v->GetRotationMatrix(R);
    return {R.m12, R.m22, R.m32};
}

void Command(Pelmarin* p, const char* text) {
    char line[64];
    std::snprintf(line, sizeof line, "%s", text);
    Pelmarin::CommandBox(nullptr, line, p);
}

TEST(OrbitalHold, ProgradeHeldWithinATenthOfADegreeAsTheOrbitTurns) {
    host::World world(att::Config(0.1));
    host::VesselSpawn spawn = att::Orbiting();
    // Nose 40 deg off the velocity (+z at the start) about an axis between
    // pitch and yaw, and rolled: a real eigen-axis slew to begin with.
    const MATRIX3 prograde = att::FrameFromAxes(spawn.rvel, {0, 1, 0});
    spawn.arot = att::EulerOf(att::Mul(prograde, att::AxisAngleMatrix(att::Unit({1, 1, 0.3}), 40 * kDeg)));
    const OBJHANDLE h = world.CreateVessel(spawn);
    Pelmarin* p = att::AsPelmarin(world, h);
    Command(p, "track prograde");
    ASSERT_EQ(p->orbitalHold, attitude::OrbitalDirection::PROGRADE);
    EXPECT_FALSE(p->trackSun);
    EXPECT_FALSE(p->trackPoint);
    EXPECT_GT(att::AngleDeg(att::NoseGlobal(world.Interface(h)), spawn.rvel), 30.0);

    // Settling: a 40 deg slew at 0.2 deg/s and the approach take some 300 s.
    world.RunUntil(600.0);
    double worst = 0.0, worstRoll = 0.0, turned = 0.0;
    const Motion first = RelativeToEarth(h);
    while (world.SimTime() < 600.0 + 4000.0) {
        world.Frame();
        const Motion m = RelativeToEarth(h);
        worst = std::fmax(worst, att::AngleDeg(att::NoseGlobal(world.Interface(h)), m.v));
        worstRoll = std::fmax(worstRoll, att::AngleDeg(UpGlobal(world.Interface(h)), OrbitNormal(m)));
        turned = att::AngleDeg(first.v, m.v);
    }
    std::printf("prograde hold over 4000 s: nose within %.4f deg of the velocity, up within %.3f deg of the "
                "orbit normal\n",
                worst, worstRoll);
    // The velocity turned through most of a revolution meanwhile (4000 s of
    // a 5545 s orbit is 260 deg: the angle between its ends is 100 deg).
    EXPECT_GT(turned, 90.0);
    EXPECT_LT(worst, 0.1);
    EXPECT_LT(worstRoll, 0.5);
    EXPECT_EQ(p->orbitalHold, attitude::OrbitalDirection::PROGRADE);
}

}  // namespace
