// The example scenarios of attitude control, loaded from their files and
// flown through the command language as their mission scripts do, at the
// scripts' time acceleration of 10.
#include <string>

#include "attitude_fixture.h"

namespace {

using att::kDeg;

struct ScenarioFlight {
    host::World world{att::Config(0.1)};
    OBJHANDLE h = nullptr;
    Pelmarin* p = nullptr;
    explicit ScenarioFlight(const std::string& name) {
        world.LoadScenario(std::string(TEST_SOURCE_DIR) + "/scenarios/" + name);
        h = world.VesselByName("Pelmarin-1");
        p = att::AsPelmarin(world, h);
        world.SetTimeAcceleration(10.0);
    }
    void Command(const char* text) { ASSERT_EQ(world.SendGeneric(h, 11604, 0, const_cast<char*>(text)), 1) << text; }
};

TEST(AttitudeScenarios, SunTrackingAcquiresTheSunAsItsScriptSays) {
    ScenarioFlight f("sun-tracking.scn");
    ASSERT_NE(f.p, nullptr);
    // About 96.5 deg from the true Sun; a large error in any case.
    EXPECT_GT(att::AngleDeg(att::NoseGlobal(f.p), att::SunDirection(f.p)), 90.0);
    f.world.RunUntil(10.0);
    f.Command("TRACK SUN ON");
    f.world.RunUntil(900.0);
    EXPECT_LT(att::AngleDeg(att::NoseGlobal(f.p), att::SunDirection(f.p)), 0.05);
    EXPECT_EQ(f.world.TimeAcceleration(), 10.0);
    EXPECT_NEAR(3600.0 - f.p->GetPropellantMass(f.p->body.secondTank), 8.0, 3.0) << "the script's RCS figure";
}

// Two tracking keys in one vessel's lines: the later one is the mode flown
// and saved. The vessel starts with its nose along its velocity (prograde)
// and 96.5 deg from the Sun, so the motion tells which mode flies.
TEST(AttitudeScenarios, TheLastTrackingKeyIsTheModeFlownAndSaved) {
    struct Row {
        const char* keys;
        bool sun;  // the Sun acquired, else the prograde hold kept
        const char* saved;
    };
    const Row rows[] = {
        {"  TRACK PROGRADE\n  TRACK SUN\n", true, "  TRACK SUN\n"},
        {"  TRACK PROGRADE\n  TRACK POINT 0 0 0\n  TRACK SUN\n", true, "  TRACK SUN\n"},
        {"  TRACK SUN\n  TRACK PROGRADE\n", false, "  TRACK PROGRADE\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        host::World world{att::Config(0.1)};
        world.LoadScenarioText(
            "BEGIN_ENVIRONMENT\n  SYSTEM Sol\n  DATE 51982.0\nEND_ENVIRONMENT\nBEGIN_SHIPS\nPelmarin-1:Pelmarin\n"
            "  STATUS Orbiting Earth\n  POS 6771000 0 0\n  VEL 0 0 7672.598\n  ATT 0 0 0\n  ANGVEL 0 0 0\n"
            "  FUEL 0:59400 1:3600\n" +
            std::string(r.keys) + "END\nEND_SHIPS\n");
        Pelmarin* p = att::AsPelmarin(world, world.VesselByName("Pelmarin-1"));
        ASSERT_NE(p, nullptr);
        world.SetTimeAcceleration(10.0);
        world.RunUntil(900.0);
        VECTOR3 vel;
        oapiGetRelativeVel(p->GetHandle(), p->GetGravityRef(), &vel);
        if (r.sun) {
            EXPECT_LT(att::AngleDeg(att::NoseGlobal(p), att::SunDirection(p)), 0.05);
        } else {
            EXPECT_LT(att::AngleDeg(att::NoseGlobal(p), vel), 0.1);
            EXPECT_GT(att::AngleDeg(att::NoseGlobal(p), att::SunDirection(p)), 90.0);
        }
        const std::string saved = world.SaveScenarioText();
        EXPECT_NE(saved.find(r.saved), std::string::npos) << saved;
        EXPECT_EQ(saved.find(r.sun ? "  TRACK PROGRADE\n" : "  TRACK SUN\n"), std::string::npos) << saved;
    }
}

TEST(AttitudeScenarios, TargetAttitudeReachesEachDesignatedNose) {
    ScenarioFlight f("target-attitude.scn");
    ASSERT_NE(f.p, nullptr);
    f.world.RunUntil(10.0);
    f.Command("TRACK EULER 30 -40 10");
    f.world.RunUntil(400.0);
    // (sin 40, sin 30 cos 40, cos 30 cos 40), as the script's comment gives it.
    const VECTOR3 euler{std::sin(40 * kDeg), 0.5 * std::cos(40 * kDeg), std::cos(30 * kDeg) * std::cos(40 * kDeg)};
    EXPECT_LT(att::AngleDeg(att::NoseGlobal(f.p), euler), 0.1);
    f.Command("TRACK QUAT 0.8 0.2 -0.4 0.3");
    f.world.RunUntil(1100.0);
    const VECTOR3 quat{-0.559140, -0.602151, 0.569892};  // r (0, 0, 1) of the normalised quaternion
    EXPECT_LT(att::AngleDeg(att::NoseGlobal(f.p), quat), 0.1);
}

}  // namespace

// A -0.02 deg/s disturbance about every axis while a point is tracked. Roll
// is held on its measured rate: the rate loop settles where the schedule
// commands the rate it measures, on the schedule's line w = b / (1 - k) with
// k = (0.001 - s) / (4 db) and b = -0.13 s, and stops there only if |w| is
// below db - 0.0132. At s = 0.05 deg/s that needs db > 0.016976 deg; at
// 0.2 deg/s, db > 0.020888 deg. Pitch and yaw come to rest on the line's
// zero, inside the band, at any width. A roll band below the bound is
// refused by the DEADBANDS key (the new vessel's 0.05 kept), so to show what
// it would do it is set on the member after loading.
TEST(AttitudeScenarios, ARollDeadbandAboveTheSlowRatesBoundStopsTheRollAndOneBelowRollsOn) {
    struct Row {
        double slowRate;      // [deg/s]
        double pitchYaw;      // pitch and yaw deadbands [deg]
        double roll;          // roll deadband [deg]
        bool refused;         // the key refuses the roll band
        double rollRate;      // roll rate worked out for the end [deg/s]
    };
    const auto drift = [](double s, double db) {
        const double k = (0.001 - s) / (4.0 * db), b = 1.2 * (s / 10.0) - 0.25 * s;
        return b / (1.0 - k);
    };
    const Row rows[] = {
        {0.05, 0.05, 0.0172, false, 0.0},
        {0.05, 0.05, 0.0168, true, drift(0.05, 0.0168)},   // -0.00376 deg/s
        {0.2, 0.05, 0.0212, false, 0.0},
        {0.2, 0.05, 0.0205, true, drift(0.2, 0.0205)},     // -0.00759 deg/s
        {0.05, 0.005, 0.05, false, 0.0},                   // narrow pitch and yaw bands hold
    };
    const double w = -0.02 * kDeg;  // [rad/s]
    for (const Row& r : rows) {
        char lines[300];
        std::snprintf(lines, sizeof lines,
                      "  ANGVEL %.9g %.9g %.9g\n  FUEL 0:59400 1:3600\n  DEADBANDS %g %g %g 1e-07 1e-07 1e-07\n"
                      "  SLOW RATE %g\n  TRACK POINT 0 0 0\n",
                      w, w, w, r.pitchYaw, r.pitchYaw, r.roll, r.slowRate);
        SCOPED_TRACE(lines);
        host::World world{att::Config(0.1)};
        world.LoadScenarioText(
            "BEGIN_ENVIRONMENT\n  SYSTEM Sol\n  DATE 51982.0\nEND_ENVIRONMENT\nBEGIN_SHIPS\nPelmarin-1:Pelmarin\n"
            "  STATUS Orbiting Earth\n  POS 6771000 0 0\n  VEL 0 0 7672.598\n  ATT 0 0 0\n" +
            std::string(lines) + "END\nEND_SHIPS\n");
        Pelmarin* p = att::AsPelmarin(world, world.VesselByName("Pelmarin-1"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->autopilot.slew.attDeadband[2], r.refused ? 0.05 : r.roll);
        EXPECT_EQ(p->autopilot.slew.attDeadband[0], r.refused ? 0.05 : r.pitchYaw);
        char refusal[200];
        std::snprintf(refusal, sizeof refusal,
                      "Pelmarin-1: scenario: attitude deadbands kept (at the slow rate of %g deg/s the roll attitude "
                      "deadband of %g deg must be above %s deg)",
                      r.slowRate, r.roll, r.slowRate == 0.05 ? "0.0169755" : "0.0208884");
        EXPECT_EQ(world.LogContains(refusal), r.refused) << refusal;
        for (double& db : p->autopilot.slew.attDeadband) db = r.pitchYaw;
        p->autopilot.slew.attDeadband[2] = r.roll;
        world.RunUntil(200.0);
        VECTOR3 a0;
        p->GetGlobalOrientation(a0);
        world.RunUntil(300.0);
        VECTOR3 a1, omega;
        p->GetGlobalOrientation(a1);
        p->GetAngularVel(omega);
        // Near ATT 0 0 0 the Euler angles are the small turns about x, y, z.
        const VECTOR3 turned = (a1 - a0) / kDeg;
        EXPECT_NEAR(omega.x / kDeg, 0.0, 1e-5);
        EXPECT_NEAR(omega.y / kDeg, 0.0, 1e-5);
        EXPECT_NEAR(turned.x, 0.0, 1e-4);
        EXPECT_NEAR(turned.y, 0.0, 1e-4);
        EXPECT_LT(std::fabs(a1.x / kDeg), r.pitchYaw) << "pitch at rest inside its band";
        EXPECT_LT(std::fabs(a1.y / kDeg), r.pitchYaw) << "yaw at rest inside its band";
        EXPECT_NEAR(omega.z / kDeg, r.rollRate, 1e-5 + 0.01 * std::fabs(r.rollRate));
        EXPECT_NEAR(turned.z, 100.0 * r.rollRate, 1e-4 + 0.01 * std::fabs(100.0 * r.rollRate));
    }
}
