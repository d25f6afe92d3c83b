// The autopilot flown in the host: a commanded rate held with the RCS, the
// designated targets (Euler angles, a quaternion, a sky point) acquired, and
// a burn steered by the engine gimbals. Motion is read from the host; the
// expectations come from the thruster geometry and the target formulas.
#include <cmath>
#include <cstdio>

#include "flight_support.h"

namespace {

using att::kDeg;

// Angular acceleration about x of the pitch-up group at full level [deg/s^2],
// from the host's record of the vessel: torque sum F x r (the host's
// left-handed form) over the group's thrusters, over I_xx = mass x PMI.x.
double PitchUpAcceleration(host::World& world, OBJHANDLE h) {
    const host::VesselSetup s = world.Setup(h);
    double torque = 0;
    for (const auto& g : s.groups) {
        if (g.type != THGROUP_ATT_PITCHUP) continue;
        for (int i : g.thrusters) {
            const auto& t = s.thrusters[i];
            const VECTOR3 F = t.dir * t.maxThrust0;
            torque += F.y * t.pos.z - F.z * t.pos.y;
        }
    }
    return torque / (world.Interface(h)->GetMass() * s.pmi.x) / kDeg;
}

TEST(RateHold, PitchRateReachesTheCommandAlongTheProportionalResponse) {
    const double dt = 0.1;
    host::World world(att::Config(dt));
    OBJHANDLE h = world.CreateVessel(att::Orbiting());
    Pelmarin* p = att::AsPelmarin(world, h);
    const double alpha = PitchUpAcceleration(world, h);
    ASSERT_GT(alpha, 0.0) << "the pitch-up group raises w.x";
    p->SwitchAutopilot();
    p->autopilot.commandedRates = {0.1, 0.0, 0.0};

    // Level 5 e on a constant-torque step: e(k+1) = e(k) (1 - 5 alpha dt).
    double model = 0.0, worstBand = 0.0, worstOther = 0.0;
    for (int k = 1; k <= 1200; ++k) {
        world.Frame();
        model += dt * alpha * std::fmin(1.0, 5.0 * (0.1 - model));
        VECTOR3 w;
        p->GetAngularVel(w);
        w = w / kDeg;
        if (k == 100) {
            EXPECT_NEAR(w.x, model, 0.01 * model) << "10 s after the command";
        }
        if (k > 600) worstBand = std::fmax(worstBand, std::fabs(w.x - 0.1));
        worstOther = std::fmax(worstOther, std::fmax(std::fabs(w.y), std::fabs(w.z)));
    }
    std::printf("rate hold 0.1 deg/s: model time constant %.2f s; band after 60 s %.2e deg/s; yaw/roll <= %.2e deg/s\n",
                1.0 / (5.0 * alpha), worstBand, worstOther);
    EXPECT_LT(worstBand, 1e-5);
    EXPECT_LT(worstOther, 1e-6);
}

// Nose of the frame of an Euler triple given in degrees, from its matrix's
// third column (-sin b, sin a cos b, cos a cos b).
VECTOR3 EulerNose(double a, double b) {
    a *= kDeg;
    b *= kDeg;
    return {-std::sin(b), std::sin(a) * std::cos(b), std::cos(a) * std::cos(b)};
}

VECTOR3 QuaternionNose(double w, double x, double y, double z) {
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

VECTOR3 SkyNose(double ra, double dec) {
    const double a = ra * kDeg, d = dec * kDeg, eps = 23.439291 * kDeg;
    return {std::cos(a) * std::cos(d), std::cos(eps) * std::sin(d) - std::sin(eps) * std::cos(d) * std::sin(a),
            std::sin(eps) * std::sin(d) + std::cos(eps) * std::cos(d) * std::sin(a)};
}

TEST(TargetTracking, EulerQuaternionAndSkyTargetsEndWithinATenthOfADegree) {
    using Box = bool (*)(void*, char*, void*);
    struct Case {
        const char* name;
        Box box;
        const char* text;
        VECTOR3 nose;
    };
    const Case cases[] = {
        {"TRACK EULER", &pelmarin::TrackEulerBox, "30 -40 10", EulerNose(30, -40)},
        {"TRACK QUAT", &pelmarin::TrackQuaternionBox, "0.8 0.2 -0.4 0.3", QuaternionNose(0.8, 0.2, -0.4, 0.3)},
        {"RA/Dec", &pelmarin::TrackRaDecBox, "300 40", SkyNose(300, 40)},
    };
    for (const Case& c : cases) {
        host::World world(att::Config(0.1));
        OBJHANDLE h = world.CreateVessel(att::Orbiting());
        Pelmarin* p = att::AsPelmarin(world, h);
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        ASSERT_TRUE(c.box(nullptr, text, p));
        const double initial = att::AngleDeg(att::NoseGlobal(p), c.nose);
        att::RcsMeter meter(world, h);
        double settle = 0, worstLate = 0;
        const double end = initial / 0.2 + 400;
        while (world.SimTime() < end) {
            world.Frame();
            meter.Sample();
            const double err = att::AngleDeg(att::NoseGlobal(p), c.nose);
            if (err > 0.1) settle = world.SimTime();
            if (world.SimTime() > end - 200) worstLate = std::fmax(worstLate, err);
        }
        const double final = att::AngleDeg(att::NoseGlobal(p), c.nose);
        std::printf("%s %s: from %.2f deg, within 0.1 deg from %.1f s, final %.4f deg, RCS %.3f kg, %.2f firings/min\n",
                    c.name, c.text, initial, settle, final, meter.Used(), meter.FiringsPerMinute());
        EXPECT_TRUE(p->autopilot.dapActive) << c.name;
        EXPECT_GT(initial, 30.0) << c.name << ": a real slew";
        EXPECT_LT(worstLate, 0.1) << c.name << " over the last 200 s";
        EXPECT_LT(settle, end - 200) << c.name;
    }
}

// Gimbal angles of a thrust direction: pitch toward -y, yaw toward +x [deg].
double GimbalPitch(const VECTOR3& d) { return std::asin(-d.y) / kDeg; }
double GimbalYaw(const VECTOR3& d) { return std::atan2(d.x, d.z) / kDeg; }

TEST(SteeredBurn, GimbalsHoldPitchAndYawWhileTheRcsHoldsRoll) {
    host::World world(att::Config(0.1));
    OBJHANDLE h = world.CreateVessel(att::Orbiting());
    Pelmarin* p = att::AsPelmarin(world, h);
    p->SwitchAutopilot();
    p->autopilot.commandedRates = {0.05, -0.03, 0.02};
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    att::RcsMeter meter(world, h);

    // At full thrust one degree of gimbal gives about 3 x 111 kN x sin 1 deg x
    // 15 m = 87 kN m, about 1 deg/s^2 on this vessel: with the gain of 5 a
    // new command is met within a few seconds. The command changes 10 s into
    // NOMINAL; rate errors count from 10 s after that.
    double nominalAt = -1, changeAt = -1, shutdownAt = -1;
    double worstGimbal = 0, worstRate = 0, worstRoll = 0;
    VECTOR3 cmd = p->autopilot.commandedRates;
    int thrustFrames = 0, rollFrames = 0;
    double worstPitchYawTorque = 0;
    while (shutdownAt < 0 || world.SimTime() < shutdownAt + 60) {
        ASSERT_LT(world.SimTime(), 600.0) << "the burn never reached NOMINAL";
        const EngineState state = p->engines.engineState;  // what the autopilot sees this frame
        world.Frame();
        const double t = world.SimTime();
        if (nominalAt < 0 && p->engines.engineState == NOMINAL) nominalAt = t;
        if (nominalAt > 0 && changeAt < 0 && t >= nominalAt + 10) {
            changeAt = t;
            cmd = {0.1, 0.04, 0.02};
            p->autopilot.commandedRates = cmd;
        }
        if (changeAt > 0 && shutdownAt < 0 && t >= changeAt + 60) {
            p->RequestShutdown();
            shutdownAt = t;
        }
        if (!EnginesThrusting(state)) continue;
        ++thrustFrames;
        const VECTOR3 rcs = meter.Torque();
        worstPitchYawTorque = std::fmax(worstPitchYawTorque, std::fmax(std::fabs(rcs.x), std::fabs(rcs.y)));
        if (rcs.z != 0.0) ++rollFrames;
        for (int i = 0; i < 3; ++i) {
            VECTOR3 d;
            p->GetThrusterDir(p->engines.engineThrusters[i], d);
            worstGimbal = std::fmax(worstGimbal, std::fmax(std::fabs(GimbalPitch(d)), std::fabs(GimbalYaw(d))));
            EXPECT_NEAR(GimbalPitch(d), p->engines.tvcPitch[0], 1e-9) << "all three engines steer together";
            EXPECT_NEAR(GimbalYaw(d), p->engines.tvcYaw[0], 1e-9);
        }
        VECTOR3 w;
        p->GetAngularVel(w);
        w = w / kDeg;
        const bool counted = state != STARTUP && (changeAt < 0 || t >= changeAt + 10);
        if (counted) {
            worstRate = std::fmax(worstRate, std::fmax(std::fabs(w.x - cmd.x), std::fabs(w.y - cmd.y)));
            worstRoll = std::fmax(worstRoll, std::fabs(w.z - cmd.z));
        }
    }
    std::printf("steered burn: %d thrust frames, roll RCS torque in %d; worst pitch/yaw rate error after start-up %.2e deg/s; "
                "worst roll rate error %.2e deg/s; worst gimbal %.3f deg\n",
                thrustFrames, rollFrames, worstRate, worstRoll, worstGimbal);
    EXPECT_EQ(p->engines.engineState, SHUTDOWN);
    EXPECT_LT(worstPitchYawTorque, 1e-9) << "pitch and yaw go to the gimbals while the engines thrust";
    EXPECT_GT(rollFrames, 0) << "roll stays with the RCS";
    EXPECT_GT(worstGimbal, 0.2) << "the new command took a real deflection";
    EXPECT_LE(worstGimbal, 5.0 + 1e-9);
    EXPECT_LT(worstRate, 1e-4);
    EXPECT_LT(worstRoll, 1e-4);
}

}  // namespace

namespace {

TEST(CantedEngines, ThrustGivesARollTorqueOfTheChosenSense) {
    host::World world(att::Config(0.1));
    OBJHANDLE h = world.CreateVessel(att::Orbiting());
    Pelmarin* p = att::AsPelmarin(world, h);
    const host::VesselSetup setup = world.Setup(h);
    double radii = 0;  // sum of the engines' distances from the roll axis [m]
    for (const auto& t : setup.thrusters)
        for (THRUSTER_HANDLE e : p->engines.engineThrusters)
            if (t.handle == e) radii += std::hypot(t.pos.x, t.pos.y);
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    while (p->engines.engineState != STARTUP) {
        ASSERT_LT(world.SimTime(), 30.0);
        world.Frame();
    }
    world.RunFrames(600);  // a minute of start-up: thrust about 5.5 kN per engine
    for (double phase : {-90.0, 90.0}) {
        ASSERT_TRUE(pelmarin::CantEngines(*p, p->engines, 0.01, phase));
        VECTOR3 w0;
        p->GetAngularVel(w0);
        world.Frame();
        // Each engine's side force 0.01 T acts across its radius r: T.z = 0.01 T sum r,
        // positive (bank right) for phase -90.
        const double thrust = world.AppliedThrusterLevel(h, p->engines.engineThrusters[0]) * 111000.0;
        VECTOR3 tau, w1;
        p->GetTorqueVector(tau);
        p->GetAngularVel(w1);
        const double expected = (phase < 0 ? 1.0 : -1.0) * 0.01 * thrust * radii;
        std::printf("cant phase %+.0f: thrust %.0f N per engine, roll torque %.2f N m (expected %.2f)\n", phase, thrust,
                    tau.z, expected);
        EXPECT_GT(thrust, 1000.0);
        EXPECT_NEAR(tau.z, expected, 0.01 * std::fabs(expected)) << phase;
        EXPECT_NEAR(tau.x, 0.0, 0.01 * std::fabs(expected));
        EXPECT_NEAR(tau.y, 0.0, 0.01 * std::fabs(expected));
        EXPECT_GT((w1.z - w0.z) * expected, 0.0) << "the roll rate follows the torque";
    }
}

}  // namespace
