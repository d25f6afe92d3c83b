// The vessel's events in the log, each once, at the moment the host's own
// reports show it: a burn of a Pelmarin pushing two tanks (the command, the
// ullage, ignition, full thrust, the cut-off and its reason, engines off,
// the drawdown switching tanks), the xenon decaying to a restart, and the
// battery and cryocooler switching.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "flight_fixture.h"
#include "power_fixture.h"

namespace {

struct Line {
    double t;  // the simulation time when it was written [s]
    std::string text;
};

// Every log line with its time.
struct Recorder {
    std::vector<Line> lines;
    explicit Recorder(host::World& w) {
        w.SetLogListener([this, &w](const std::string& l) { lines.push_back({w.SimTime(), l}); });
    }
    // The lines that start with prefix.
    std::vector<Line> Starting(const std::string& prefix) const {
        std::vector<Line> out;
        for (const Line& l : lines) {
            if (l.text.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        }
        return out;
    }
};

// The number after "key " in text.
double NumberAfter(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << key << " in " << text;
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

TEST(VesselEvents, ABurnInOrderAtTheTimesTheHostShows) {
    host::World world(flight::Config(1.0));
    flight::TwoTankStack s = flight::MakeTwoTankStack(world);
    // Little left in the nearer tank: the drawdown moves on to the other.
    s.t1->SetPropellantMass(s.t1->GetPropellantHandleByIndex(0), 300.0);
    s.p->RecomputeStack();
    Recorder log(world);
    const double m0 = pelmarin::StackMass(*s.p, s.p->stackState);
    const double t0 = world.SimTime();

    std::string command = "BURN FOR DV 300";
    Pelmarin::CommandBox(nullptr, command.data(), s.p);

    // What the host applied, frame by frame: engine level, forward RCS level,
    // the nearer tank; each with the frame's start time.
    struct Sample {
        double t, engine, forward, tank1;
    };
    std::vector<Sample> frames;
    const THRUSTER_HANDLE fwd = s.p->GetGroupThruster(THGROUP_ATT_FORWARD, 0);
    for (int i = 0; i < 2000; ++i) {
        const double t = world.SimTime();
        world.Frame();
        frames.push_back({t, flight::Applied(world, s.pelmarin, s.p->engines.engineThrusters[0]),
                          flight::Applied(world, s.pelmarin, fwd), flight::FirstTank(s.t1)});
        if (s.p->engines.engineState == OFF && frames.size() > 30) break;
    }
    ASSERT_EQ(s.p->engines.engineState, OFF) << "the burn ended";
    auto firstFrame = [&](auto pred) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (pred(frames[i])) return frames[i].t;
        }
        return -1.0;
    };

    // The command's own line: the plan by the rocket equation for this stack
    // (start-up and shutdown ramps, then full thrust at 41.447 kg/s).
    const std::vector<Line> cmd = log.Starting("Pelmarin-1: command (box): BURN FOR DV 300: ");
    ASSERT_EQ(cmd.size(), 1u);
    const double ve = flight::ve, R = std::exp(300.0 / ve);
    const double mtot = (R - 1) * m0 / R;
    const double msu = 3 * 35 * 1000 / ve * (111.0 - 1.0), msd = 3 * 70 * 111000 / ve * (1 - 1 / 111.0);
    const double planned = (mtot - msu - msd) / (3 * 111000 / ve) + 35 * std::log(111.0) + 70 * std::log(111.0);
    EXPECT_NE(cmd[0].text.find("300 m/s planned, "), std::string::npos) << cmd[0].text;
    EXPECT_NEAR(NumberAfter(cmd[0].text, "planned, "), planned, 0.05);

    // The burn's events (the power system's may come between).
    std::vector<Line> ev;
    std::vector<std::string> words;
    for (const Line& l : log.Starting("Pelmarin-1: event: ")) {
        const std::string w = l.text.substr(std::string("Pelmarin-1: event: ").size());
        if (w.compare(0, 7, "battery") == 0 || w.compare(0, 10, "cryocooler") == 0) continue;
        ev.push_back(l);
        words.push_back(w);
    }
    ASSERT_EQ(words.size(), 7u) << ::testing::PrintToString(words);
    auto starts = [&](std::size_t i, const std::string& w) {
        EXPECT_EQ(words[i].compare(0, w.size(), w), 0) << i << ": " << words[i];
    };
    starts(0, "ullage start, commanded dV 300 m/s, planned burn ");
    starts(1, "ignition");
    starts(2, "drawdown source Tank-1 dry");
    starts(3, "drawdown source Tank-1 -> Tank-2");
    starts(4, "full thrust, dV ");
    starts(5, "shutdown begun: commanded dV reached, dV ");
    starts(6, "engines off, dV ");

    // Ullage: the first frame whose forward thrusters fire.
    EXPECT_EQ(ev[0].t, firstFrame([](const Sample& f) { return f.forward == 1.0; }));
    EXPECT_EQ(ev[0].t, t0);
    // Ignition: 20 s later (the first frame counts), the engines at 1000 N.
    const double tIgnition = firstFrame([](const Sample& f) { return f.engine > 0.0; });
    EXPECT_EQ(ev[1].t, tIgnition);
    EXPECT_EQ(tIgnition, t0 + 19.0);
    EXPECT_NEAR(frames[static_cast<std::size_t>(tIgnition - t0)].engine, 1000.0 / 111000.0, 1e-12);
    // Full thrust: the first frame at level 1, e-folding every 35 s from
    // 1000 N: 35 ln 111 = 164.8 s after ignition.
    const double tFull = firstFrame([](const Sample& f) { return f.engine == 1.0; });
    EXPECT_EQ(ev[4].t, tFull);
    EXPECT_NEAR(tFull - tIgnition, 35 * std::log(111.0), 1.0);
    // The nearer tank runs dry in the post-step of the frame that empties it.
    const double tDry = firstFrame([](const Sample& f) { return f.tank1 == 0.0; });
    EXPECT_EQ(ev[2].t, tDry + 1.0);
    EXPECT_EQ(ev[3].t, ev[2].t);
    // The cut-off, in a post-step: the next frame's thrust is below full.
    const double tCut = ev[5].t;
    const double tDecay = firstFrame([&](const Sample& f) { return f.t > tFull && f.engine < 1.0; });
    EXPECT_EQ(tDecay, tCut);
    // Engines off: the first frame after the decay with no thrust, when the
    // thrust has fallen to 1000 N, 70 ln 111 = 329.7 s into the decay.
    const double tOff = firstFrame([&](const Sample& f) { return f.t > tCut && f.engine == 0.0; });
    EXPECT_EQ(ev[6].t, tOff);
    EXPECT_NEAR(tOff - tCut, 70 * std::log(111.0), 1.0);
    // The whole burn took as long as planned, and gave what was commanded,
    // as the accelerometer measures it (the ullage's share included).
    EXPECT_NEAR(tOff - tIgnition, planned, 0.01 * planned);
    const double felt = world.NonGravDeltaV(s.pelmarin);
    EXPECT_NEAR(felt, 300.0, 0.6);
    EXPECT_NEAR(NumberAfter(words[6], "dV "), felt, 0.6);
    // At the cut-off the shutdown's own burn (msd) was still to add what was
    // missing: ve ln(m / (m - msd)) with m the stack's mass then.
    const double dvCut = NumberAfter(words[5], ", dV ");
    const double mCut = m0 * std::exp(-dvCut / ve);
    EXPECT_NEAR(dvCut + ve * std::log(mCut / (mCut - msd)), 300.0, 1.0);
    EXPECT_EQ(NumberAfter(words[6], "Xe-135 "), 1.0) << "poisoned by the shutdown";
}

// "restart possible" when the xenon decays to 0.05: from 0.0501 with a
// half-life of 9.1 h, after 32760 s x log2(1.002) = 94.4 s; a burn asked for
// before then is planned and told it cannot light.
TEST(VesselEvents, RestartPossibleWhenTheXenonHasDecayed) {
    host::World world(flight::Config(1.0));
    host::VesselSpawn spawn = flight::Orbiting("Pelmarin-1", "Pelmarin", 400000.0);
    spawn.scenarioLines = {"XE135 0.0501"};
    Pelmarin* p = flight::AsPelmarin(world, world.CreateVessel(spawn));
    Recorder log(world);
    std::string command = "BURN FOR DV 10";
    Pelmarin::CommandBox(nullptr, command.data(), p);
    world.RunFrames(200);
    const std::vector<Line> cmd = log.Starting("Pelmarin-1: command (box): BURN FOR DV 10: 10 m/s planned, ");
    ASSERT_EQ(cmd.size(), 1u);
    EXPECT_NE(cmd[0].text.find("; no ignition while Xe-135 0.0501 is above 0.05"), std::string::npos) << cmd[0].text;
    EXPECT_EQ(p->engines.engineState, OFF);
    const std::vector<Line> ev = log.Starting("Pelmarin-1: event: ");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].text.rfind("Pelmarin-1: event: restart possible, Xe-135 0.0", 0), 0u) << ev[0].text;
    const double decayed = 32760.0 * std::log2(0.0501 / 0.05);  // 94.4 s
    // Decayed in the pre-step: the frame that starts at 94 s takes it to 95 s.
    EXPECT_EQ(ev[0].t, std::ceil(decayed) - 1.0);
    EXPECT_LE(NumberAfter(ev[0].text, "Xe-135 "), 0.05);
}

// With the arrays stowed the battery alone holds the bus at the discharge
// threshold. Raised to 3000 W the cryocooler gets 3000 - 7 W and comes on;
// the battery (10 W h) drains at 3000 / 0.95 W, runs empty, and the
// cryocooler goes off with it. A battery short of full in sunlight recharges
// at 1404 W.
TEST(VesselEvents, BatteryAndCryocooler) {
    {
        host::World world(flight::Config(0.5));
        host::VesselSpawn spawn = flight::Orbiting("Pelmarin-1", "Pelmarin", 400000.0);
        spawn.scenarioLines = {"ANIMATION 0 1 0", "ANIMATION 1 1 0", "BATTERY CHARGE 10"};
        Pelmarin* p = flight::AsPelmarin(world, world.CreateVessel(spawn));
        Recorder log(world);
        world.Frame();  // the first step only sets the switches: no event
        EXPECT_TRUE(log.Starting("Pelmarin-1: event: ").empty());
        std::string command = "DISCHARGE THRESHOLD 3000";
        Pelmarin::CommandBox(nullptr, command.data(), p);
        world.RunFrames(60);
        const double left = 10.0 - 2600.0 / 0.95 * 0.5 / 3600.0;       // [W h] after the first step
        const double perStep = 3000.0 / 0.95 * 0.5 / 3600.0;          // [W h]
        const double tEmpty = 0.5 + std::ceil(left / perStep) * 0.5;  // post-step of the last drain
        const std::vector<Line> ev = log.Starting("Pelmarin-1: event: ");
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_EQ(ev[0].text, "Pelmarin-1: event: cryocooler on, 2993.0 W");
        EXPECT_EQ(ev[0].t, 1.0);
        EXPECT_EQ(ev[1].text, "Pelmarin-1: event: battery empty");
        EXPECT_NEAR(ev[1].t, tEmpty, 1e-9);
        EXPECT_EQ(ev[2].text, "Pelmarin-1: event: cryocooler off, net power 0.0 W");
        EXPECT_NEAR(ev[2].t, tEmpty + 0.5, 1e-9);
        EXPECT_EQ(p->electrical.batteryCharge, 0.0);
    }
    {
        powerflight::World w(0.5);
        Pelmarin* p = w.SunPointedOrbit(400000.0);
        p->electrical.batteryCharge = 3199.0;
        Recorder log(*w.world);
        w.world->RunFrames(20);
        ASSERT_GT(0.95 * p->electrical.solarArrayPower, 2600.0) << "in sunlight, above the threshold";
        const std::vector<Line> ev = log.Starting("Pelmarin-1: event: battery");
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].text, "Pelmarin-1: event: battery recharged, 3200.0 W h");
        EXPECT_EQ(ev[0].t, std::ceil(1.0 / (1404.0 * 0.5 / 3600.0)) * 0.5);
    }
}

}  // namespace
