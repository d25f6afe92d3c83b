// Burns to an orbit flown in the host, judged by the motion alone: the orbit
// reached from the host's own position and velocity, the velocity change
// from the host's accelerometer, against this test's own least-propellant
// burn (own_burn.h) or vis-viva.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Pelmarin.h"
#include "own_burn.h"
#include "world.h"

namespace {

constexpr double kEarthGM = 3.986004418e14;
constexpr double kEarthRadius = 6371000.0;

host::WorldConfig Config() {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.step = 0.1;
    return cfg;
}

host::VesselSpawn Orbiting(const std::string& name, const std::string& cls, double altitude) {
    host::VesselSpawn s;
    s.name = name;
    s.className = cls;
    host::CircularOrbit(kEarthGM, kEarthRadius, altitude, s.rpos, s.rvel);
    return s;
}

Pelmarin* AsPelmarin(host::World& w, OBJHANDLE h) { return static_cast<Pelmarin*>(w.Interface(h)); }

void Command(Pelmarin* p, const std::string& text) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    Pelmarin::CommandBox(nullptr, line.data(), p);
}

struct State {
    VECTOR3 r, v;
};

State RelativeToEarth(OBJHANDLE h) {
    VECTOR3 pe, vEarth, p, v;
    const OBJHANDLE earth = oapiGetGbodyByName("Earth");
    oapiGetGlobalPos(earth, &pe);
    oapiGetGlobalVel(earth, &vEarth);
    oapiGetGlobalPos(h, &p);
    oapiGetGlobalVel(h, &v);
    return {p - pe, v - vEarth};
}

double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const VECTOR3& a) { return std::sqrt(Dot(a, a)); }

// Apsis altitudes [km] of the two-body orbit through s.
struct Apsides {
    double peri, apo;
};
Apsides ApsidesKm(const State& s) {
    const double r = Norm(s.r);
    const double a = 1.0 / (2.0 / r - Dot(s.v, s.v) / kEarthGM);
    const VECTOR3 h{s.r.y * s.v.z - s.r.z * s.v.y, s.r.z * s.v.x - s.r.x * s.v.z, s.r.x * s.v.y - s.r.y * s.v.x};
    const double e = std::sqrt(std::fmax(0.0, 1.0 - Dot(h, h) / (kEarthGM * a)));
    return {(a * (1.0 - e) - kEarthRadius) / 1000.0, (a * (1.0 + e) - kEarthRadius) / 1000.0};
}

// The state in the orbit's plane: the host's orbits lie in its x-z plane.
own::V InPlane(const VECTOR3& a) { return {a.x, a.z}; }

// The default mission's stack in a 400 km circular orbit: a Pelmarin with two
// full tanks docked ahead, thrust axis along the velocity, stack mode on.
struct DefaultStack {
    host::World world{Config()};
    OBJHANDLE h = nullptr;
    Pelmarin* p = nullptr;
    DefaultStack() {
        h = world.CreateVessel(Orbiting("Pelmarin-1", "Pelmarin", 400000.0));
        const OBJHANDLE t1 = world.CreateVessel(Orbiting("Tank-1", "Brantovelmisar", 400000.0));
        const OBJHANDLE t2 = world.CreateVessel(Orbiting("Tank-2", "Brantovelmisar", 400000.0));
        world.Dock(h, 0, t1, 1);
        world.Dock(t1, 0, t2, 1);
        world.Frame();
        p = AsPelmarin(world, h);
        Command(p, "DAP STACK ON");
    }
};

// What a flight to engines off saw: the state and accelerometer reading
// just before the ullage, and the state at the end.
struct Flown {
    State atUllage;
    double massAtUllage = 0.0, feltAtUllage = 0.0, felt = 0.0;
    State end;
    bool ended = false;
};

// Flies until the target burn is over (or limit s), at 10x until the ullage
// (the executor holds 1x from there).
Flown FlyTargetBurn(host::World& world, OBJHANDLE h, Pelmarin* p, double limit) {
    Flown f;
    world.SetTimeAcceleration(10.0);
    bool ullage = false;
    const double until = world.SimTime() + limit;
    while (world.SimTime() < until) {
        const State before = RelativeToEarth(h);
        const double mass = pelmarin::StackMass(*p, p->stackState), felt = world.NonGravDeltaV(h);
        world.Frame();
        if (!ullage && p->engines.engineState == ULLAGE_BURN) {
            ullage = true;
            f.atUllage = before;
            f.massAtUllage = mass;
            f.feltAtUllage = felt;
        }
        if (ullage && p->targetBurn.stage == guidance::GuidanceStage::NONE) {
            f.ended = true;
            break;
        }
    }
    world.RunFrames(10);
    f.felt = world.NonGravDeltaV(h) - f.feltAtUllage;
    f.end = RelativeToEarth(h);
    return f;
}

TEST(TargetBurn, DefaultStackRaisesItsApoapsisWithTheLeastPropellantThenCircularizes) {
    DefaultStack s;
    Command(s.p, "BURN IN 2400 TO APOAPSIS 5349.4");
    ASSERT_EQ(s.p->targetBurn.stage, guidance::GuidanceStage::PLANNING);
    const Flown raise = FlyTargetBurn(s.world, s.h, s.p, 4500.0);
    ASSERT_TRUE(raise.ended) << "the burn never ended";
    const Apsides after = ApsidesKm(raise.end);
    // This test's own optimum from the state at the ullage.
    const double optimum = own::LeastPropellantBurn(InPlane(raise.atUllage.r), InPlane(raise.atUllage.v),
                                                    raise.massAtUllage, kEarthRadius + 5349.4e3, true, true);
    const double r0 = Norm(raise.atUllage.r), ra = kEarthRadius + 5349.4e3;
    const double impulsive = std::sqrt(kEarthGM * (2.0 / r0 - 2.0 / (r0 + ra))) - std::sqrt(kEarthGM / r0);
    std::printf("raise: apoapsis %.2f km (periapsis %.1f km), dV %.2f m/s flown, %.2f m/s this test's optimum, "
                "%.2f m/s impulsive\n",
                after.apo, after.peri, raise.felt, optimum, impulsive);
    EXPECT_NEAR(after.apo, 5349.4, 1.0);
    EXPECT_NEAR(raise.felt, optimum, 0.002 * optimum);
    EXPECT_TRUE(s.world.LogContains("Pelmarin-1: event: burn planned, TO APOAPSIS 5349.4 km, dV "));
    EXPECT_TRUE(s.world.LogContains("Pelmarin-1: event: burn done, TO APOAPSIS 5349.4 km, achieved apoapsis "));

    // The reactors are poisoned for some 39 h; the wait is skipped.
    s.p->engines.xenonLevel = 0.0;
    const State before = RelativeToEarth(s.h);
    Command(s.p, "CIRCULARIZE AT APOAPSIS");
    ASSERT_EQ(s.p->targetBurn.stage, guidance::GuidanceStage::PLANNING);
    const Flown circle = FlyTargetBurn(s.world, s.h, s.p, 9000.0);
    ASSERT_TRUE(circle.ended);
    // Vis-viva at the apoapsis of the orbit before the command.
    const double rb = Norm(before.r);
    const double a = 1.0 / (2.0 / rb - Dot(before.v, before.v) / kEarthGM);
    const double apo = (ApsidesKm(before).apo * 1000.0 + kEarthRadius);
    const double circular = std::sqrt(kEarthGM / apo) - std::sqrt(kEarthGM * (2.0 / apo - 1.0 / a));
    const Apsides round = ApsidesKm(circle.end);
    std::printf("circularize: apoapsis %.2f km periapsis %.2f km, dV %.2f m/s flown, %.2f m/s impulsive\n", round.apo,
                round.peri, circle.felt, circular);
    EXPECT_LT(round.apo - round.peri, 10.0);
    EXPECT_NEAR(circle.felt, circular, 0.005 * circular);
}

TEST(TargetBurn, LonePelmarinLowersItsPeriapsis) {
    host::World world(Config());
    const OBJHANDLE h = world.CreateVessel(Orbiting("Pelmarin-1", "Pelmarin", 400000.0));
    world.Frame();
    Pelmarin* p = AsPelmarin(world, h);
    Command(p, "BURN IN 1800 TO PERIAPSIS 250");
    ASSERT_EQ(p->targetBurn.stage, guidance::GuidanceStage::PLANNING);
    const Flown f = FlyTargetBurn(world, h, p, 3000.0);
    ASSERT_TRUE(f.ended);
    const Apsides after = ApsidesKm(f.end);
    const double r0 = Norm(f.atUllage.r), rp = kEarthRadius + 250e3;
    const double impulsive = std::sqrt(kEarthGM / r0) - std::sqrt(kEarthGM * (2.0 / r0 - 2.0 / (r0 + rp)));
    const double optimum = own::LeastPropellantBurn(InPlane(f.atUllage.r), InPlane(f.atUllage.v), f.massAtUllage, rp,
                                                    false, false);
    std::printf("lower: periapsis %.2f km (apoapsis %.1f km), dV %.2f m/s flown, %.2f m/s this test's optimum, %.2f "
                "m/s impulsive\n",
                after.peri, after.apo, f.felt, optimum, impulsive);
    EXPECT_NEAR(after.peri, 250.0, 1.0);
    EXPECT_NEAR(f.felt, optimum, 0.01 * optimum);
}

}  // namespace

namespace {

// Each refusal: one log line for the command, ending "refused: <why>", and
// nothing changed (no burn set, the save's module lines as before).
TEST(TargetBurn, RefusalsChangeNothing) {
    struct Row {
        const char* what;
        std::string setup;  // a command run first ("" none)
        std::vector<std::string> lines;  // the vessel's scenario lines
        std::string command;
        const char* why;
    };
    const Row rows[] = {
        {"below the surface", "", {}, "BURN IN 1800 TO PERIAPSIS -100",
         "refused: the target lies 100.0 km below the surface"},
        // 1000 kg of hydrogen: ve ln(38300 / 37301) = 212.3 m/s, 966.0 needed.
        {"beyond the propellant", "", {"FUEL 0:1000 1:3600"}, "BURN IN 1800 TO APOAPSIS 5349.4",
         "refused: the target needs 966.0 m/s and the stack has 212."},
        {"ullage already due", "", {}, "BURN IN 60 TO APOAPSIS 1000", "refused: its ullage would have begun "},
        {"moment not finite", "", {}, "BURN IN nan TO APOAPSIS 1000", "refused: a number of the command is not finite"},
        {"target not finite", "", {}, "BURN IN 1800 TO PERIAPSIS inf", "refused: a number of the command is not finite"},
        {"dV not finite", "", {}, "BURN IN 1800 FOR DV inf PROGRADE", "refused: a number of the command is not finite"},
        {"apoapsis below the orbit", "", {}, "BURN IN 1800 TO APOAPSIS 300",
         "refused: an apoapsis of 300.0 km lies below the orbit there (400.0 km)"},
        {"a circle already", "", {}, "CIRCULARIZE AT APOAPSIS", "refused: the orbit is a circle already"},
        {"another burn set", "BURN IN 1800 TO PERIAPSIS 250", {}, "BURN IN 3000 TO PERIAPSIS 200",
         "refused: another burn is set"},
        {"an executor burn set", "BURN IN 1800 FOR DV 10 RETROGRADE", {}, "CIRCULARIZE AT PERIAPSIS",
         "refused: another burn is set"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host::World world(Config());
        host::VesselSpawn spawn = Orbiting("Pelmarin-1", "Pelmarin", 400000.0);
        spawn.scenarioLines = row.lines;
        const OBJHANDLE h = world.CreateVessel(spawn);
        world.Frame();
        Pelmarin* p = AsPelmarin(world, h);
        if (!row.setup.empty()) Command(p, row.setup);
        const std::vector<std::string> saved = world.SavedStateLines(h);
        const std::size_t lines = world.Log().size();
        Command(p, row.command);
        ASSERT_EQ(world.Log().size(), lines + 1) << "one line";
        const std::string& line = world.Log().back();
        EXPECT_NE(line.find("Pelmarin-1: command (box): " + row.command + ": " + row.why), std::string::npos) << line;
        EXPECT_EQ(world.SavedStateLines(h), saved);
    }
}

// A burn to an orbit saved while it burns, loaded and flown on, ends where
// the one flown straight through does (1e-9 relative).
TEST(TargetBurn, ResumedFromASaveMidBurnEndsAsTheStraightFlight) {
    auto flyTo = [](host::World& w, double t) {
        while (w.SimTime() < t - 1e-9) w.Frame();
    };
    host::World straight(Config());
    const OBJHANDLE h = straight.CreateVessel(Orbiting("Pelmarin-1", "Pelmarin", 400000.0));
    straight.Frame();
    Pelmarin* p = AsPelmarin(straight, h);
    Command(p, "BURN IN 900 TO PERIAPSIS 250");
    // Well into the burn: the law re-solved, the cut-off not yet reached.
    flyTo(straight, 900.0);
    ASSERT_EQ(p->targetBurn.stage, guidance::GuidanceStage::BURNING);
    const std::string saved = straight.SaveScenarioText();
    const long framesAtSave = straight.FrameCount();
    EXPECT_NE(saved.find("TARGET_BURN BURNING PERIAPSIS"), std::string::npos);
    flyTo(straight, 1500.0);
    ASSERT_EQ(p->targetBurn.stage, guidance::GuidanceStage::NONE) << "the burn is over";
    const State a = RelativeToEarth(h);
    const double mass = p->GetMass();
    const long frames = straight.FrameCount();
    const double mjdEnd = straight.MJD();

    host::World resumed(Config());
    resumed.LoadScenarioText(saved);
    const OBJHANDLE g = resumed.VesselByName("Pelmarin-1");
    // The same frames as the straight flight flew after the save.
    const long after = frames - framesAtSave;
    for (long i = 0; i < after; ++i) resumed.Frame();
    const State b = RelativeToEarth(g);
    EXPECT_NEAR(resumed.MJD(), mjdEnd, 1e-9);
    auto near = [](const VECTOR3& x, const VECTOR3& y) { return Norm(x - y) <= 1e-9 * Norm(x); };
    EXPECT_PRED2(near, a.r, b.r);
    EXPECT_PRED2(near, a.v, b.v);
    EXPECT_NEAR(AsPelmarin(resumed, g)->GetMass(), mass, 1e-9 * mass);
    EXPECT_TRUE(resumed.LogContains("Pelmarin-1: event: burn done, TO PERIAPSIS 250.0 km"));
}

}  // namespace
