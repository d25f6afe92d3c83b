// Orbital-frame holds flown in the host: a lone Pelmarin in a 400 km orbit,
// started 40 deg off, told "TRACK PROGRADE", "TRACK NORMAL" or "TRACK RADIAL
// IN" and judged by the angle between its +z axis (the host's rotation
// matrix) and that direction from its motion relative to the Earth (the
// host's global states), and by its up axis against the stated roll, over
// most of an orbit after settling.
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

// The direction a hold asks for and the up axis of its stated roll, from the
// motion: radial out, the velocity and the orbit normal.
struct HoldCase {
    const char* command;
    attitude::OrbitalDirection mode;
    VECTOR3 (*nose)(const Motion&);
    VECTOR3 (*up)(const Motion&);
};

VECTOR3 Velocity(const Motion& m) { return m.v; }
VECTOR3 Radial(const Motion& m) { return m.r; }
VECTOR3 Inward(const Motion& m) { return -1.0 * m.r; }

TEST(OrbitalHold, HeldWithinATenthOfADegreeAsTheOrbitTurns) {
    // Prograde and radial in turn about the vessel's up axis at the orbital
    // rate; the normal hold keeps its nose still and rolls at that rate.
    const HoldCase cases[] = {
        {"track prograde", attitude::OrbitalDirection::PROGRADE, Velocity, OrbitNormal},
        {"TRACK NORMAL", attitude::OrbitalDirection::ORBIT_NORMAL, OrbitNormal, Radial},
        {"TRACK RADIAL IN", attitude::OrbitalDirection::RADIAL_IN, Inward, OrbitNormal},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.command);
        host::World world(att::Config(0.1));
        host::VesselSpawn spawn = att::Orbiting();
        const Motion atStart{spawn.rpos, spawn.rvel};
        // Nose 40 deg off the hold's direction about an axis between pitch
        // and yaw, and rolled: a real eigen-axis slew to begin with.
        // The held frame from its nose and up; FrameFromAxes takes the side,
        // x = y x z in the host's left-handed axes.
        const VECTOR3 z = att::Unit(c.nose(atStart)), y = att::Unit(c.up(atStart));
        const VECTOR3 x{y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x};
        const MATRIX3 target = att::FrameFromAxes(z, x);
        spawn.arot = att::EulerOf(att::Mul(target, att::AxisAngleMatrix(att::Unit({1, 1, 0.3}), 40 * kDeg)));
        const OBJHANDLE h = world.CreateVessel(spawn);
        Pelmarin* p = att::AsPelmarin(world, h);
        Command(p, c.command);
        ASSERT_EQ(p->autopilot.orbitalHold, c.mode);
        EXPECT_FALSE(p->autopilot.trackSun);
        EXPECT_FALSE(p->autopilot.trackPoint);
        EXPECT_GT(att::AngleDeg(att::NoseGlobal(world.Interface(h)), c.nose(atStart)), 30.0);

        // Settling: a 40 deg slew at 0.2 deg/s and the approach take some 300 s.
        world.RunUntil(600.0);
        double worst = 0.0, worstRoll = 0.0;
        const Motion first = RelativeToEarth(h);
        while (world.SimTime() < 600.0 + 4000.0) {
            world.Frame();
            const Motion m = RelativeToEarth(h);
            worst = std::fmax(worst, att::AngleDeg(att::NoseGlobal(world.Interface(h)), c.nose(m)));
            worstRoll = std::fmax(worstRoll, att::AngleDeg(UpGlobal(world.Interface(h)), c.up(m)));
        }
        std::printf("%s over 4000 s: nose within %.4f deg, up within %.3f deg\n", c.command, worst, worstRoll);
        // The orbit turned through most of a revolution meanwhile (4000 s of
        // a 5545 s orbit is 260 deg: the radius at the ends is 100 deg apart).
        EXPECT_GT(att::AngleDeg(first.r, RelativeToEarth(h).r), 90.0);
        EXPECT_LT(worst, 0.1);
        EXPECT_LT(worstRoll, 0.5);
        EXPECT_EQ(p->autopilot.orbitalHold, c.mode);
    }
}

}  // namespace
