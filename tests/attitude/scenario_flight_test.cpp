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
