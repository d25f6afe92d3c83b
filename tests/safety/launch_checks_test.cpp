// The launch-mode step both vessels share, run on a plain vessel in the host:
// thrusters taken back, the parking orbit found, and the configuration errors
// raised with their message and logged once while they last.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "launch_safety.h"
#include "world.h"

namespace {

constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;   // [m]
constexpr double kMoonGM = 4.9048695e12;
constexpr double kMoonRadius = 1737400.0;

// A small vessel with two thrusters and nothing of its own in the frame.
class Dummy : public VESSEL3 {
public:
    using VESSEL3::VESSEL3;
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(1000.0);
        SetSize(2.0);
        SetPMI(_V(1, 1, 1));
        PROPELLANT_HANDLE tank = CreatePropellantResource(100.0);
        CreateThruster(_V(0, 0, -1), _V(0, 0, 1), 100.0, tank, 3000.0);
        CreateThruster(_V(0, 0, 1), _V(0, 0, -1), 100.0, tank, 3000.0);
    }
};

struct Launch {
    int g = 0;
    int p = 0;
    double lastP = std::numeric_limits<double>::infinity();
    shared::ErrorLogOnce errors;
    bool Step(VESSEL& v, double dt = 0.1) { return shared::RunLaunchChecks(v, g, p, lastP, dt, errors); }
};

class LaunchChecks : public ::testing::Test {
protected:
    void MakeWorld(std::vector<host::BodySpec> bodies = {}) {
        host::WorldConfig cfg;
        cfg.bodies = std::move(bodies);
        world = std::make_unique<host::World>(cfg);
        world->RegisterClass("Dummy", {[](OBJHANDLE h, int fm) -> VESSEL* { return new Dummy(h, fm); },
                                       [](VESSEL* v) { delete v; }});
    }
    VESSEL& Orbiting(const std::string& name, const std::string& body, double GM, double radius, double altitude) {
        host::VesselSpawn s;
        s.name = name;
        s.className = "Dummy";
        s.refBody = body;
        host::CircularOrbit(GM, radius, altitude, s.rpos, s.rvel);
        return *world->Interface(world->CreateVessel(s));
    }
    int LogCount(const std::string& line) const {
        return static_cast<int>(std::count(world->Log().begin(), world->Log().end(), line));
    }
    // Runs one step that must raise; returns the message it carried.
    std::string Raised(Launch& l, VESSEL& v) {
        try {
            l.Step(v);
        } catch (const shared::LaunchModeError& e) {
            return e.what();
        }
        ADD_FAILURE() << "no error raised";
        return "";
    }
    std::unique_ptr<host::World> world;
};

TEST_F(LaunchChecks, ThrustersAreTakenBackAndTheOrbitJudged) {
    MakeWorld();
    struct Case { double altitudeKm; bool parked; };
    const Case cases[] = {{300.0, true}, {281.0, true}, {250.0, false}, {430.0, false}};
    int n = 0;
    for (const Case& c : cases) {
        VESSEL& v = Orbiting("V" + std::to_string(++n), "Earth", kEarthGM, kEarthRadius, c.altitudeKm * 1000.0);
        v.SetThrusterLevel(v.GetThrusterHandleByIndex(0), 0.6);
        v.SetThrusterLevel(v.GetThrusterHandleByIndex(1), 1.0);
        Launch l;
        EXPECT_EQ(l.Step(v), c.parked) << c.altitudeKm;
        for (UINT i = 0; i < 2; ++i) EXPECT_EQ(v.GetThrusterLevel(v.GetThrusterHandleByIndex(i)), 0.0) << c.altitudeKm;
    }
    EXPECT_TRUE(world->Log().empty());
}

TEST_F(LaunchChecks, AnOrbitAboutTheMoonRaisesAndIsLoggedOnce) {
    MakeWorld();
    VESSEL& v = Orbiting("V", "Moon", kMoonGM, kMoonRadius, 300e3);
    v.SetThrusterLevel(v.GetThrusterHandleByIndex(0), 0.5);
    Launch l;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Raised(l, v), "Not an Earth orbit") << i;
    EXPECT_EQ(LogCount("Not an Earth orbit"), 1);
    EXPECT_EQ(world->Log().size(), 1u);
    EXPECT_EQ(v.GetThrusterLevel(v.GetThrusterHandleByIndex(0)), 0.0);  // safed before the error
}

TEST_F(LaunchChecks, NoEarthRaisesNoEarthDetectedAndIsLoggedOnce) {
    host::BodySpec sun;
    sun.name = "Sun";
    sun.type = OBJTP_STAR;
    sun.mass = 1.989e30;
    sun.radius = 6.96e8;
    MakeWorld({sun});
    VESSEL& v = Orbiting("V", "Sun", 1.32712440018e20, 0.0, 1.496e11);
    Launch l;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Raised(l, v), "No Earth detected") << i;
    EXPECT_EQ(LogCount("No Earth in the system"), 1);
    EXPECT_EQ(world->Log().size(), 1u);
}

TEST_F(LaunchChecks, AStepWithoutErrorLetsTheNextErrorBeLoggedAgain) {
    // One memory across two vessels: a step about Earth in between clears it.
    MakeWorld();
    VESSEL& moon = Orbiting("M", "Moon", kMoonGM, kMoonRadius, 300e3);
    VESSEL& earth = Orbiting("E", "Earth", kEarthGM, kEarthRadius, 250e3);
    Launch l;
    Raised(l, moon);
    Raised(l, moon);
    EXPECT_FALSE(l.Step(earth));
    Raised(l, moon);
    EXPECT_EQ(LogCount("Not an Earth orbit"), 2);
}

TEST_F(LaunchChecks, ASelfDestructDoesNotEndTheStep) {
    // Out of the air the pressure reads 0; a previous reading of -1000 Pa
    // makes 10000 Pa/s, the third counted step. The vessel is still asked to
    // go, and the orbit check after it still runs and raises.
    MakeWorld();
    VESSEL& v = Orbiting("V", "Moon", kMoonGM, kMoonRadius, 300e3);
    Launch l;
    l.p = 2;
    l.lastP = -1000.0;
    EXPECT_EQ(Raised(l, v), "Not an Earth orbit");
    ASSERT_EQ(world->Log().size(), 3u);
    EXPECT_EQ(world->Log()[0], "V self-destructed because static pressure increased");
    EXPECT_EQ(world->Log()[1], "V: event: self-destruct, static pressure increased");
    EXPECT_EQ(world->Log()[2], "Not an Earth orbit");
    world->Frame();
    EXPECT_EQ(world->VesselByName("V"), nullptr);
}

}  // namespace
