// The vessel's tracking selection, autopilot switch and engine steering as
// the command interpreter and the key handler call them, on a Pelmarin the
// host created; thrust directions read back from the host.
#include <cmath>
#include <string>

#include "attitude/references.h"
#include "math/pmath.h"
#include "attitude_fixture.h"

namespace {

using att::kDeg;

struct LonePelmarin : ::testing::Test {
    host::World world{att::Config()};
    OBJHANDLE h = world.CreateVessel(att::Orbiting());
    Pelmarin* p = att::AsPelmarin(world, h);

    VECTOR3 EngineDir(int i) const {
        VECTOR3 d;
        p->GetThrusterDir(p->engines.engineThrusters[i], d);
        return d;
    }
};

TEST(PointingErrors, TargetAxesSeenFromTheVessel) {
    host::World world(att::Config());
    // At rest in the global axes, a target pitched up by 10 deg lies at +y:
    // a pitch error of -10 deg, which the schedule answers with +w.x, the
    // rate that moves the nose toward +y.
    OBJHANDLE h = world.CreateVessel(att::Orbiting());
    const VESSEL* v = world.Interface(h);
    VECTOR3 e = attitude::TargetAttitudeErrors(*v, {10 * kDeg, 0, 0});
    EXPECT_NEAR(e.x, -10 * kDeg, 1e-12);
    EXPECT_NEAR(e.y, 0.0, 1e-12);
    // Yawed by 10 deg about y the target's nose is at -x: yaw error -10 deg.
    e = attitude::TargetAttitudeErrors(*v, {0, 10 * kDeg, 0});
    EXPECT_NEAR(e.y, -10 * kDeg, 1e-12);
    // A vessel already in the target attitude has no error at all.
    const VECTOR3 target{0.4, -0.7, 2.1};
    host::VesselSpawn s = att::Orbiting(400000.0, target);
    s.name = "Pelmarin-2";
    const VESSEL* w = world.Interface(world.CreateVessel(s));
    const VECTOR3 zero = attitude::TargetAttitudeErrors(*w, target);
    EXPECT_LT(att::Norm(zero), 1e-12) << zero;
}

TEST(PointingErrors, SunTargetTakesItsSideAxisFromTheRadiusNearTheVelocityLine) {
    host::World world(att::Config());
    VECTOR3 sun, earth;
    oapiGetGlobalPos(oapiGetGbodyByIndex(0), &sun);
    oapiGetGlobalPos(oapiGetGbodyByName("Earth"), &earth);
    for (double offDeg : {3.0, 30.0}) {
        host::VesselSpawn s = att::Orbiting();
        s.name = offDeg < 5 ? "Near" : "Far";
        s.rpos = VECTOR3{std::cos(0.5), std::sin(0.5), 0.0} * 6771000.0;  // out of the Sun's plane
        const VECTOR3 toSun = att::Unit(sun - (earth + s.rpos));
        // Velocity offDeg away from the Sun direction, turned about a side axis.
        const VECTOR3 side = att::Unit(VECTOR3{toSun.z, 0, -toSun.x});
        s.rvel = (toSun * std::cos(offDeg * kDeg) + side * std::sin(offDeg * kDeg)) * 7000.0;
        const VESSEL* v = world.Interface(world.CreateVessel(s));
        MATRIX3 R;
        v->GetRotationMatrix(R);
        const attitude::PointingTarget t = attitude::SunPointingTarget(*v, oapiGetGbodyByIndex(0), R);
        // The target frame's z (nose) and x (side) axes in global axes.
        const MATRIX3 E = t.frame;
        const VECTOR3 nose{E.m13, E.m23, E.m33};
        const VECTOR3 x{E.m11, E.m21, E.m31};
        EXPECT_LT(att::AngleDeg(nose, att::SunDirection(v)), 1e-6) << offDeg;
        const VECTOR3 d = sun - (earth + s.rpos);
        auto cross = [](const VECTOR3& a, const VECTOR3& b) {
            return VECTOR3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        };
        const VECTOR3 fromRadius = cross(s.rpos, d), fromVelocity = cross(s.rvel, d);
        ASSERT_GT(att::AngleDeg(fromRadius, fromVelocity), 10.0) << "the two choices differ";
        EXPECT_LT(att::AngleDeg(x, offDeg < 5 ? fromRadius : fromVelocity), 1e-6) << offDeg;
    }
}

TEST(PointingErrors, SunFrameAndErrorsAgreeWithTheEulerRouteOfTheDisplay) {
    // The frame cycle builds the Sun target from its axes and compares it
    // with the rotation matrix; the display goes through Euler triples. The
    // two must agree to rounding in any attitude, the roll lock of the
    // triples (nose along global x) aside.
    host::World world(att::Config());
    const VECTOR3 attitudes[] = {{0, 0, 0},         {0.4, -0.7, 2.1}, {-2.9, 1.2, 0.3},
                                 {1.5, 0.05, -3.0}, {3.1, -1.5, 1.0}, {-0.2, 0.9, -1.9}};
    int k = 0;
    for (const VECTOR3& arot : attitudes) {
        host::VesselSpawn s = att::Orbiting(400000.0, arot);
        s.name = "Pelmarin-" + std::to_string(++k);
        const VESSEL* v = world.Interface(world.CreateVessel(s));
        const OBJHANDLE sun = oapiGetGbodyByIndex(0);
        MATRIX3 R;
        v->GetRotationMatrix(R);
        const attitude::PointingTarget t = attitude::SunPointingTarget(*v, sun, R);
        const VECTOR3 euler = attitude::SunPointingEuler(*v, sun);
        const MATRIX3 E = pmath::EulerMatrix(euler);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(att::Norm(pmath::Column(t.frame, c) - pmath::Column(E, c)), 1e-12) << k << " column " << c;
        }
        // Angles as turns: at the Sun straight behind, +pi and -pi are one error.
        auto gap = [](double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * M_PI)); };
        const VECTOR3 viaEuler = attitude::TargetAttitudeErrors(*v, euler);
        EXPECT_LT(gap(t.errors.x, viaEuler.x), 1e-12) << k;
        EXPECT_LT(gap(t.errors.y, viaEuler.y), 1e-12) << k;
        const VECTOR3 full = attitude::FrameErrors(R, t.frame);
        EXPECT_LT(gap(full.z, viaEuler.z), 1e-12) << k;
    }
}

TEST_F(LonePelmarin, SunTrackingSwitchesClearPointTrackingAndZeroTheRates) {
    ASSERT_NE(p, nullptr);
    char text[] = "10 20 30";
    EXPECT_TRUE(pelmarin::TrackEulerBox(nullptr, text, p));
    p->autopilot.commandedRates = {0.1, 0.2, 0.3};
    attitude::SetSunTracking(p->autopilot, true);
    EXPECT_TRUE(p->autopilot.trackSun);
    EXPECT_FALSE(p->autopilot.trackPoint);
    EXPECT_TRUE(att::Norm(p->autopilot.commandedRates) == 0.0);

    p->autopilot.commandedRates = {0.1, 0.2, 0.3};
    attitude::SetSunTracking(p->autopilot, !p->autopilot.trackSun);
    EXPECT_FALSE(p->autopilot.trackSun);
    EXPECT_FALSE(p->autopilot.trackPoint);
    EXPECT_TRUE(att::Norm(p->autopilot.commandedRates) == 0.0);
    attitude::SetSunTracking(p->autopilot, !p->autopilot.trackSun);
    EXPECT_TRUE(p->autopilot.trackSun);
}

TEST_F(LonePelmarin, TargetBoxesSetPointTrackingAndAZeroQuaternionChangesNothing) {
    attitude::SetSunTracking(p->autopilot, true);
    char euler[] = "0 0 0";
    EXPECT_TRUE(pelmarin::TrackEulerBox(nullptr, euler, p));
    EXPECT_TRUE(p->autopilot.trackPoint);
    EXPECT_FALSE(p->autopilot.trackSun);
    EXPECT_TRUE(att::Norm(p->autopilot.trackTarget) == 0.0);

    char radec[] = "0 90";
    EXPECT_TRUE(pelmarin::TrackRaDecBox(nullptr, radec, p));
    EXPECT_NEAR(p->autopilot.trackTarget.x, std::atan2(std::cos(23.439291 * kDeg), std::sin(23.439291 * kDeg)), 1e-6);
    const VECTOR3 before = p->autopilot.trackTarget;

    attitude::SetSunTracking(p->autopilot, true);
    char zero[] = "0 0 0 0";
    EXPECT_TRUE(pelmarin::TrackQuaternionBox(nullptr, zero, p));
    EXPECT_TRUE(p->autopilot.trackSun) << "a zero quaternion leaves the tracking state as it was";
    EXPECT_FALSE(p->autopilot.trackPoint);
    EXPECT_TRUE(p->autopilot.trackTarget.x == before.x && p->autopilot.trackTarget.y == before.y && p->autopilot.trackTarget.z == before.z);

    char unit[] = "2 0 0 0";
    EXPECT_TRUE(pelmarin::TrackQuaternionBox(nullptr, unit, p));
    EXPECT_TRUE(p->autopilot.trackPoint);
    EXPECT_FALSE(p->autopilot.trackSun);
    EXPECT_TRUE(att::Norm(p->autopilot.trackTarget) == 0.0);

    // Clearing keeps the rates last commanded.
    p->autopilot.commandedRates = {0.01, 0, 0};
    attitude::ClearPointTracking(p->autopilot);
    EXPECT_FALSE(p->autopilot.trackPoint);
    EXPECT_EQ(p->autopilot.commandedRates.x, 0.01);

    // Without a vessel the boxes close and nothing happens.
    char more[] = "5 5 5";
    EXPECT_TRUE(pelmarin::TrackEulerBox(nullptr, more, nullptr));
    EXPECT_TRUE(pelmarin::TrackQuaternionBox(nullptr, more, nullptr));
    EXPECT_TRUE(pelmarin::TrackRaDecBox(nullptr, more, nullptr));
    EXPECT_TRUE(pelmarin::TrackRaDecBox(nullptr, nullptr, p)) << "no text: right ascension and declination 0";
    EXPECT_TRUE(p->autopilot.trackPoint);
}

TEST_F(LonePelmarin, AutopilotSwitchKeepsControllerStateAndZeroesRatesWhenOff) {
    EXPECT_FALSE(p->autopilot.dapActive);
    p->SwitchAutopilot();
    EXPECT_TRUE(p->autopilot.dapActive);
    EXPECT_EQ(p->stackState.stackList.size(), 1u) << "switching on rebuilds the stack";
    p->autopilot.pidControllers[4].integral = 0.25;
    p->autopilot.commandedRates = {0.1, 0.0, -0.1};
    p->SwitchAutopilot();
    EXPECT_FALSE(p->autopilot.dapActive);
    EXPECT_TRUE(att::Norm(p->autopilot.commandedRates) == 0.0);
    p->SwitchAutopilot();
    EXPECT_EQ(p->autopilot.pidControllers[4].integral, 0.25);
}

TEST_F(LonePelmarin, AutopilotStepCapsTimeAccelerationAndSteersEnginesWhileTheyThrust) {
    world.SetTimeAcceleration(100.0);
    pelmarin::UpdateAutopilot(*p, p->autopilot, p->engines, p->stackState, p->rcs, 0.1);
    EXPECT_EQ(world.TimeAcceleration(), 100.0) << "nothing while the autopilot is off";
    p->SwitchAutopilot();
    pelmarin::UpdateAutopilot(*p, p->autopilot, p->engines, p->stackState, p->rcs, 0.1);
    EXPECT_EQ(world.TimeAcceleration(), 10.0);

    // Engines thrusting, yaw channel off: every engine takes the pitch output
    // (5 x 0.1 deg/s) and a yaw of 0, whatever was set by hand before.
    ASSERT_TRUE(pelmarin::SetEngineGimbal(*p, p->engines, 2, -3.0, 4.0));
    p->engines.engineState = NOMINAL;
    p->autopilot.dapChannels[1] = false;
    p->autopilot.commandedRates = {0.1, 0.2, 0.0};
    pelmarin::UpdateAutopilot(*p, p->autopilot, p->engines, p->stackState, p->rcs, 0.1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(p->engines.tvcPitch[i], 0.5) << i;
        EXPECT_EQ(p->engines.tvcYaw[i], 0.0) << i;
    }
    // A rate error beyond the gain's reach is held to the 5 deg limit.
    p->autopilot.commandedRates = {-3.0, 0.0, 0.0};
    pelmarin::UpdateAutopilot(*p, p->autopilot, p->engines, p->stackState, p->rcs, 0.1);
    EXPECT_EQ(p->engines.tvcPitch[0], -5.0);
}

TEST_F(LonePelmarin, GimbalTiltsThrustWithinTheBoxAndStraightensBeyondIt) {
    // Positive pitch toward -y, positive yaw toward +x.
    EXPECT_TRUE(pelmarin::SetEngineGimbal(*p, p->engines, 1, 2.0, 0.0));
    EXPECT_TRUE(att::Norm(EngineDir(1) - VECTOR3{0, -std::sin(2 * kDeg), std::cos(2 * kDeg)}) < 1e-12);
    EXPECT_TRUE(pelmarin::SetEngineGimbal(*p, p->engines, 1, 0.0, 3.0));
    EXPECT_TRUE(att::Norm(EngineDir(1) - VECTOR3{std::sin(3 * kDeg), 0, std::cos(3 * kDeg)}) < 1e-12);
    // Both at once: the yaw turn acts on the pitched direction.
    EXPECT_TRUE(pelmarin::SetEngineGimbal(*p, p->engines, 0, 5.0, -5.0));
    const double c = std::cos(5 * kDeg), s = std::sin(5 * kDeg);
    EXPECT_TRUE(att::Norm(EngineDir(0) - VECTOR3{-s * c, -s, c * c}) < 1e-12) << EngineDir(0);
    EXPECT_EQ(p->engines.tvcPitch[0], 5.0);
    EXPECT_EQ(p->engines.tvcYaw[0], -5.0);

    EXPECT_FALSE(pelmarin::SetEngineGimbal(*p, p->engines, 0, 5.0000001, 0.0));
    EXPECT_TRUE(att::Norm(EngineDir(0) - VECTOR3{0, 0, 1}) == 0.0);
    EXPECT_EQ(p->engines.tvcPitch[0], 5.0) << "the stored angles stay the last accepted";
    EXPECT_EQ(p->engines.tvcYaw[0], -5.0);
    EXPECT_FALSE(pelmarin::SetEngineGimbal(*p, p->engines, 3, 0.0, 0.0));
    EXPECT_FALSE(pelmarin::SetEngineGimbal(*p, p->engines, -1, 0.0, 0.0));

    // A manual step out of the box and back: 4.95 -> 5.05 refused -> 4.85.
    ASSERT_TRUE(pelmarin::SetEngineGimbal(*p, p->engines, 2, 4.95, 0.0));
    EXPECT_FALSE(pelmarin::SetEngineGimbal(*p, p->engines, 2, p->engines.tvcPitch[2] + 0.1, p->engines.tvcYaw[2]));
    EXPECT_EQ(p->engines.tvcPitch[2], 4.95);
    EXPECT_TRUE(att::Norm(EngineDir(2) - VECTOR3{0, 0, 1}) == 0.0);
    EXPECT_TRUE(pelmarin::SetEngineGimbal(*p, p->engines, 2, p->engines.tvcPitch[2] - 0.1, p->engines.tvcYaw[2]));
    EXPECT_NEAR(EngineDir(2).y, -std::sin(4.85 * kDeg), 1e-12);
}

TEST_F(LonePelmarin, CantTiltsEachEngineAcrossItsRadiusAndStoresRadians) {
    const host::VesselSetup setup = world.Setup(h);
    for (double phase : {-90.0, 90.0}) {
        ASSERT_TRUE(pelmarin::CantEngines(*p, p->engines, 0.01, phase));
        VECTOR3 lateral{0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            VECTOR3 pos{0, 0, 0};
            for (const auto& t : setup.thrusters)
                if (t.handle == p->engines.engineThrusters[i]) pos = t.pos;
            const VECTOR3 d = EngineDir(i);
            EXPECT_NEAR(att::Norm(d), 1.0, 1e-12);
            EXPECT_NEAR(std::hypot(d.x, d.y), 0.01, 1e-12);
            // Tangential: across the engine's radius (the mounts are 120 deg
            // apart to 0.05 deg), all in one sense of turn, chosen by the phase.
            const double r = std::hypot(pos.x, pos.y);
            EXPECT_NEAR(pos.x * d.x + pos.y * d.y, 0.0, 0.01 * r * 1e-3) << "engine " << i;
            EXPECT_NEAR(pos.x * d.y - pos.y * d.x, (phase < 0 ? -0.01 : 0.01) * r, 1e-6)
                << "engine " << i << " phase " << phase;
            // Elevation and signed azimuth of d, in radians.
            EXPECT_NEAR(p->engines.tvcPitch[i], std::asin(d.y), 1e-12);
            EXPECT_NEAR(p->engines.tvcYaw[i], std::copysign(std::acos(d.z / std::hypot(d.x, d.z)), d.x), 1e-12);
            lateral += d;
        }
        EXPECT_NEAR(lateral.x, 0.0, 1e-12) << "the side forces cancel";
        EXPECT_NEAR(lateral.y, 0.0, 1e-12);
    }

    // Beyond sin 5 deg nothing changes.
    const VECTOR3 d0 = EngineDir(0);
    const double pitch0 = p->engines.tvcPitch[0];
    EXPECT_FALSE(pelmarin::CantEngines(*p, p->engines, 0.1, 0.0));
    EXPECT_FALSE(pelmarin::CantEngines(*p, p->engines, std::sin(5 * kDeg), 0.0));
    EXPECT_TRUE(att::Norm(EngineDir(0) - d0) == 0.0);
    EXPECT_EQ(p->engines.tvcPitch[0], pitch0);
}

}  // namespace
