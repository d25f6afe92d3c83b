// The report's burn figures against a burn worked out by hand: a stack in a
// circular 400 km orbit pushed by a constant force along a fixed axis while
// one vessel's propellant flows out at a known exhaust velocity, so that the
// velocity change is ve ln(m0 / m1) exactly. The test integrates that motion
// finely itself and writes telemetry rows every 10 s, as hostsim would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "report_data.h"
#include "telemetry.h"

namespace {

using namespace hostsim::report;

constexpr double kGM = 3.986004418e14;
constexpr double kR = 6771000.0;
constexpr double kForce = 300000.0;  // [N]
constexpr double kVe = 8000.0;       // [m/s]
constexpr double kIgnition = 120.0, kCutoff = 320.0;
constexpr double kCoreMass = 100000.0, kCoreDry = 20000.0, kTankMass = 5000.0;

struct State {
    double r[3], v[3];
};

double Norm(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

double CoreMass(double t) {
    const double burnt = std::clamp(t - kIgnition, 0.0, kCutoff - kIgnition) * kForce / kVe;
    return kCoreMass - burnt;
}

// Gravity plus the thrust along +z while the engines run.
void Deriv(double t, const State& s, State& d) {
    const double r = Norm(s.r);
    const double a = t >= kIgnition && t < kCutoff ? kForce / (CoreMass(t) + kTankMass) : 0.0;
    for (int k = 0; k < 3; ++k) {
        d.r[k] = s.v[k];
        d.v[k] = -kGM * s.r[k] / (r * r * r) + (k == 2 ? a : 0.0);
    }
}

struct Flown {
    std::string csv;
    State end;
    double nongrav = 0;       // what the accelerometer integrates [m/s]
    double velocityTurn = 0;  // angle of +z from the velocity at cut-off [rad]
};

// Flies 0..600 s at 0.01 s steps (RK4), a row every 10 s for the stack's
// two vessels (the tank 20 m ahead) and one far away.
Flown Fly(bool thrustColumn) {
    Flown f;
    State s{{kR, 0, 0}, {0, 0, std::sqrt(kGM / kR)}};
    std::string header = hostsim::TelemetryHeader(1) + (thrustColumn ? ",THRUST" : "");
    const std::size_t fields = std::count(header.begin(), header.end(), ',') + 1;
    f.csv = header + "\n";
    const double h = 0.01;
    for (long step = 0;; ++step) {
        const double t = step * h;
        if (step % 1000 == 0) {
            const double rr = Norm(s.r) - 6371000.0;
            auto row = [&](const char* name, double dz, double mass, double prop) {
                char buf[1024];
                std::snprintf(buf, sizeof buf,
                              "%.4f,51982,%s,Earth,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,0,0,0,0,0,0,"
                              "%.10g,%.10g",
                              t, name, s.r[0], s.r[1], s.r[2] + dz, s.v[0], s.v[1], s.v[2], rr, rr, rr, mass, prop);
                std::string line = buf;
                // The thruster levels and pressures, then the accelerometer and THRUST.
                while (static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 < fields - 1 -
                                                                                                      (thrustColumn ? 1 : 0))
                    line += ",0";
                std::snprintf(buf, sizeof buf, ",%.10g", f.nongrav);
                line += buf;
                if (thrustColumn) line += t >= kIgnition && t < kCutoff ? ",100000" : ",0";
                f.csv += line + "\n";
            };
            row("Core", 0, CoreMass(t), CoreMass(t) - kCoreDry);
            row("Tank", 20, kTankMass, 4000);
            row("Far", 50000, kTankMass, 4000);
        }
        if (t >= 600 - 1e-9) break;
        if (std::fabs(t - (kCutoff - h)) < 1e-9) f.velocityTurn = std::atan2(std::hypot(s.v[0], s.v[1]), s.v[2]);
        State k1, k2, k3, k4, tmp;
        auto add = [&](const State& d, double c) {
            for (int k = 0; k < 3; ++k) {
                tmp.r[k] = s.r[k] + c * d.r[k];
                tmp.v[k] = s.v[k] + c * d.v[k];
            }
            return tmp;
        };
        Deriv(t, s, k1);
        Deriv(t + h / 2, add(k1, h / 2), k2);
        Deriv(t + h / 2, add(k2, h / 2), k3);
        Deriv(t + h, add(k3, h), k4);
        for (int k = 0; k < 3; ++k) {
            s.r[k] += h / 6 * (k1.r[k] + 2 * k2.r[k] + 2 * k3.r[k] + k4.r[k]);
            s.v[k] += h / 6 * (k1.v[k] + 2 * k2.v[k] + 2 * k3.v[k] + k4.v[k]);
        }
        if (t + h / 2 >= kIgnition && t + h / 2 < kCutoff) f.nongrav += h * kForce / (CoreMass(t + h / 2) + kTankMass);
    }
    f.end = s;
    return f;
}

const char* kLog =
    "[      0.0] hostsim: focus Core\n"
    "[     10.3] RCS FW: no string (INFEASIBLE)\n"
    "[     10.3] RCS FW: no string (INFEASIBLE)\n"
    "[     60.0] RCS FW: no string (INFEASIBLE)\n"
    "=== HUD of Core at t = 60.0 s ===\n"
    "[    100.0] Core: command (box): BURN FOR DV 620: burn for 620 m/s\n"
    "[    100.0] Core: event: ullage start, commanded dV 620 m/s, planned burn 205.0 s\n"
    "[    120.0] Core: event: ignition\n"
    "[    120.0] Core: event: full thrust\n"
    "[    320.0] Core: event: shutdown begun: commanded dV reached\n"
    "[    320.0] Core: event: engines off, dV 623.6 m/s, Xe-135 0.99\n"
    "[    400.0] Core: command (box): BURN FOR DV abc: refused: expected a positive number\n";

TEST(ReportBurn, FiguresFromTheEventLinesAndTheMotion) {
    Flown f = Fly(false);
    std::istringstream csv(f.csv), log(kLog);
    Table t = ReadTable(csv, "burn.csv");
    std::vector<Event> events = ReadEventLines(log);
    std::vector<Burn> burns = FindBurns(t, "Core", events);
    ASSERT_EQ(burns.size(), 1u);
    const Burn& b = burns[0];
    EXPECT_TRUE(b.fromLog);
    EXPECT_TRUE(b.complete);
    EXPECT_DOUBLE_EQ(b.ullage, 100.0);
    EXPECT_DOUBLE_EQ(b.ignition, 120.0);
    EXPECT_DOUBLE_EQ(b.fullThrust, 120.0);
    EXPECT_DOUBLE_EQ(b.cutoff, 320.0);
    EXPECT_EQ(b.cutoffReason, "commanded dV reached");
    EXPECT_DOUBLE_EQ(b.off, 320.0);
    EXPECT_DOUBLE_EQ(b.commandedDv, 620.0);
    EXPECT_DOUBLE_EQ(b.plannedTime, 205.0);
    EXPECT_DOUBLE_EQ(b.vesselDv, 623.6);
    EXPECT_DOUBLE_EQ(b.t0, 100.0);
    EXPECT_DOUBLE_EQ(b.t1, 320.0);

    // The rocket equation over the stack (core and tank; the far vessel is not in it).
    const double m0 = kCoreMass + kTankMass, m1 = CoreMass(kCutoff) + kTankMass;
    const double dv = kVe * std::log(m0 / m1);
    EXPECT_NEAR(b.motionDv, dv, 0.02);
    EXPECT_NEAR(b.accelDv, dv, 0.02);
    EXPECT_EQ(b.stack, (std::vector<std::string>{"Core", "Tank"}));
    EXPECT_NEAR(b.mass0, m0, 1e-6);
    EXPECT_NEAR(b.mass1, m1, 1e-6);
    EXPECT_NEAR(b.exhaustVelocity, kVe, 0.5);
    ASSERT_EQ(b.tanks.size(), 2u);
    EXPECT_NEAR(b.tanks[0].before - b.tanks[0].after, (kCutoff - kIgnition) * kForce / kVe, 1e-6);
    EXPECT_DOUBLE_EQ(b.tanks[1].before - b.tanks[1].after, 0.0);

    // Thrust along a fixed axis: the velocity change lies along it, and the
    // velocity has turned away from it by the time of the cut-off.
    EXPECT_LT(b.offDv, 1e-4);
    EXPECT_NEAR(b.offVelocity, f.velocityTurn, 2e-3);
    // Orbits: circular before; after, from the vis-viva law of the final state.
    EXPECT_NEAR(b.before.period, 2 * M_PI * std::sqrt(kR * kR * kR / kGM), 0.05);
    EXPECT_NEAR(b.before.inclination, 0.0, 1e-9);
    const double r = Norm(f.end.r), v2 = f.end.v[0] * f.end.v[0] + f.end.v[1] * f.end.v[1] + f.end.v[2] * f.end.v[2];
    const double a = 1.0 / (2.0 / r - v2 / kGM);
    EXPECT_NEAR(b.after.period, 2 * M_PI * std::sqrt(a * a * a / kGM), 1.0);
    EXPECT_GT(b.after.period, b.before.period + 600);

    // The lines sorted: the vessel's events, the pilot's commands, and the
    // rest with its repeats folded into one.
    std::vector<Event> folded = FoldRepeats(events);
    int vessel = 0, commands = 0, log_ = 0;
    for (const Event& e : folded) {
        vessel += e.kind == EventKind::VESSEL;
        commands += e.kind == EventKind::COMMAND;
        if (e.kind == EventKind::LOG) {
            ++log_;
            EXPECT_EQ(e.text, "RCS FW: no string (INFEASIBLE)");
            EXPECT_EQ(e.count, 3);
            EXPECT_DOUBLE_EQ(e.time, 10.3);
        }
    }
    EXPECT_EQ(vessel, 5);
    EXPECT_EQ(commands, 3);
    EXPECT_EQ(log_, 1);
    auto ullage = std::find_if(folded.begin(), folded.end(), [](const Event& e) { return e.words == "ullage start"; });
    ASSERT_NE(ullage, folded.end());
    EXPECT_EQ(ullage->label, "ullage start");
    EXPECT_EQ(ullage->vessel, "Core");
}

TEST(ReportBurn, WithoutTheLogTheTelemetryTellsTheBurnToTheRow) {
    Flown f = Fly(true);
    std::istringstream csv(f.csv);
    Table t = ReadTable(csv, "burn.csv");
    std::vector<Burn> burns = FindBurns(t, "Core", {});
    ASSERT_EQ(burns.size(), 1u);
    const Burn& b = burns[0];
    EXPECT_FALSE(b.fromLog);
    EXPECT_TRUE(b.complete);
    EXPECT_DOUBLE_EQ(b.ignition, 120.0);
    EXPECT_DOUBLE_EQ(b.off, 320.0);  // the first row with the engines off again
    EXPECT_TRUE(std::isnan(b.commandedDv));
    EXPECT_NEAR(b.motionDv, kVe * std::log((kCoreMass + kTankMass) / (CoreMass(kCutoff) + kTankMass)), 0.02);

    // A coast has no burn, and its motion is gravity's alone.
    std::istringstream coast(f.csv.substr(0, f.csv.find("\n120.0000")));
    Table c = ReadTable(coast, "coast.csv");
    EXPECT_TRUE(FindBurns(c, "Core", {}).empty());
}

}  // namespace
