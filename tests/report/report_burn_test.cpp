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
    double turnAt220 = 0;     // angle of +z from the velocity at 220 s [rad]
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
        if (std::fabs(t - 220.0) < 1e-9) f.turnAt220 = std::atan2(std::hypot(s.v[0], s.v[1]), s.v[2]);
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

// Each burn scored against what was asked when it ended: the same flown
// burn under the log lines of four ways to fly it.
TEST(ReportBurn, ScoredAgainstWhatWasAskedAtTheCutoff) {
    Flown f = Fly(false);
    const double m0 = kCoreMass + kTankMass;
    const double dv = kVe * std::log(m0 / (CoreMass(kCutoff) + kTankMass));
    // Half of it when ve ln(m0 / m) = dv / 2, with the mass falling at F / ve from the ignition.
    const double middle = kIgnition + (m0 - m0 * std::exp(-dv / 2 / kVe)) / (kForce / kVe);
    const std::string ignition =
        "[    120.0] Core: event: ignition\n"
        "[    120.0] Core: event: full thrust\n";
    const std::string off = "[    320.0] Core: event: engines off, dV 623.6 m/s, Xe-135 0.99\n";
    struct Case {
        const char* name;
        std::string log;
        double commanded;           // in force at the cut-off; 0: no automatic cut-off
        std::size_t changes;
        bool complete;
        bool executor;
    } cases[] = {
        {"moved cut-off",
         "[    100.0] Core: event: ullage start, commanded dV 700 m/s, planned burn 230.0 s\n" + ignition +
             "[    200.0] Core: command (file): SHUTDOWN AT DV 650: cut-off at 650 m/s\n"
             "[    250.0] Core: dV box: 620: 620 m/s planned, 205.0 s\n"
             "[    320.0] Core: event: shutdown begun: commanded dV reached\n" + off +
             "[    400.0] Core: command (file): SHUTDOWN AT DV 10: refused: the engines are not running\n",
         620, 3, true, false},
        {"throttle",
         "[    100.0] Core: event: ullage start, commanded dV 0 m/s, planned burn 0.0 s\n" + ignition +
             "[    320.0] Core: event: shutdown begun: pilot, dV 600.0 m/s\n" + off,
         0, 1, true, false},
        {"open", "[    100.0] Core: event: ullage start, commanded dV 0 m/s, planned burn 0.0 s\n" + ignition, 0, 1,
         false, false},
        {"executor",
         "[     20.0] Core: event: burn pending, PROGRADE 620 m/s, half dV at MJD 51982.0025, ullage in 80.0 s\n"
         "[    100.0] Core: event: burn ullage begun, half dV in 116.0 s\n"
         "[    100.0] Core: event: ullage start, commanded dV 620 m/s, planned burn 205.0 s\n" + ignition +
             "[    320.0] Core: event: shutdown begun: commanded dV reached\n" + off +
             "[    320.0] Core: event: burn done, 623.60 m/s\n",
         620, 1, true, true},
    };
    std::istringstream csv(f.csv);
    Table t = ReadTable(csv, "burn.csv");
    for (const Case& c : cases) {
        std::istringstream log(c.log);
        std::vector<Burn> burns = FindBurns(t, "Core", ReadEventLines(log));
        ASSERT_EQ(burns.size(), 1u) << c.name;
        const Burn& b = burns[0];
        EXPECT_DOUBLE_EQ(b.commandedDv, c.commanded) << c.name;
        EXPECT_EQ(b.commanded.size(), c.changes) << c.name;
        EXPECT_EQ(b.complete, c.complete) << c.name;
        EXPECT_EQ(!b.executor.empty(), c.executor) << c.name;
        // The middle of the burn by the accelerometer, to the rows' 10 s and the
        // interpolation between them.
        // A fixed thrust axis: nothing lost to steering.
        if (c.complete) {
            EXPECT_NEAR(b.flownMiddle, middle, 1.0) << c.name;
            EXPECT_NEAR(b.steeringLoss, 0.0, 0.05) << c.name;
        }
        if (c.executor) {
            EXPECT_NEAR(b.plannedMiddle, 0.0025 * 86400.0, 1e-3);
            EXPECT_EQ(b.executor, "PROGRADE 620 m/s");
            // Planned prograde at the row of the planned middle (220 s); the
            // change went along +z, where the velocity pointed at the start.
            ASSERT_TRUE(b.haveAttitude);
            EXPECT_NEAR(b.dvOffPlan, f.turnAt220, 1e-3);
            EXPECT_NEAR(b.offPlanWhole, f.turnAt220, 1e-3);
            // The whole burn against the velocity: the largest angle is at the cut-off.
            EXPECT_NEAR(b.offVelocityWhole, f.velocityTurn, 2e-3);
            // A tangential push along a fixed axis: the single impulse that joins the two
            // orbits is a little less than the change flown.
            EXPECT_GT(b.gravityLoss, 0.0);
            EXPECT_LT(b.gravityLoss, 0.02 * dv);
            EXPECT_NEAR(b.impulsiveDv + b.gravityLoss, b.motionDv, 1e-9);
        }
    }
    // An orbit-target burn, in the lines its executor writes: the target, the
    // plan and the vessel's account of what it reached.
    {
        std::istringstream log(
            "[     20.0] Core: event: burn planned, TO APOAPSIS 5349.4 km, dV 979.3 m/s, impulsive 966.0 m/s, ullage at "
            "MJD 51982.0011574 (in 80.0 s), burn 205.0 s, predicted apoapsis 5349.4 km periapsis 399.2 km\n"
            "[    100.0] Core: event: ullage start, commanded dV 979.3 m/s, planned burn 205.0 s\n" + ignition +
            "[    320.0] Core: event: shutdown begun: commanded dV reached\n" + off +
            "[    320.0] Core: event: burn done, TO APOAPSIS 5349.4 km, achieved apoapsis 5349.3 km periapsis 399.1 km, "
            "dV 979.12 m/s, planned 979.27 m/s, impulsive 966.02 m/s, steering loss 13.10 m/s\n");
        std::vector<Burn> burns = FindBurns(t, "Core", ReadEventLines(log));
        ASSERT_EQ(burns.size(), 1u);
        ASSERT_TRUE(burns[0].target.has_value());
        const TargetBurn& tb = *burns[0].target;
        EXPECT_EQ(tb.target, "TO APOAPSIS 5349.4 km");
        // The done line's hundredths replace the plan line's tenths.
        EXPECT_DOUBLE_EQ(tb.plannedDv, 979.27);
        EXPECT_DOUBLE_EQ(tb.impulsiveDv, 966.02);
        EXPECT_NEAR(tb.ullage, 0.0011574 * 86400.0, 1e-3);
        EXPECT_DOUBLE_EQ(tb.burnTime, 205.0);
        EXPECT_DOUBLE_EQ(tb.predictedAp, 5349.4e3);
        EXPECT_DOUBLE_EQ(tb.predictedPe, 399.2e3);
        EXPECT_DOUBLE_EQ(tb.achievedAp, 5349.3e3);
        EXPECT_DOUBLE_EQ(tb.achievedPe, 399.1e3);
        EXPECT_DOUBLE_EQ(tb.vesselDv, 979.12);
        EXPECT_DOUBLE_EQ(tb.steeringLoss, 13.10);
        EXPECT_DOUBLE_EQ(burns[0].commandedDv, 979.3);
    }
    // The moved cut-off keeps each value it had before the cut-off; the refused one after it is not a change.
    std::istringstream moved(cases[0].log);
    Burn b = FindBurns(t, "Core", ReadEventLines(moved))[0];
    ASSERT_EQ(b.commanded.size(), 3u);
    EXPECT_DOUBLE_EQ(b.commanded[1].time, 200.0);
    EXPECT_DOUBLE_EQ(b.commanded[1].dv, 650.0);
    EXPECT_DOUBLE_EQ(b.commanded[2].dv, 620.0);
}

// An escape: the energy left as C3 and the speed far away, the periapsis from the state.
TEST(ReportBurn, EscapeOrbitHasC3AndVInfinity) {
    const double r[3] = {7000e3, 0, 0}, v[3] = {0, 0, 12000};
    Orbit o = OrbitFromState(r, v, kGM, 6371000.0);
    EXPECT_NEAR(o.c3, 12000.0 * 12000.0 - 2 * kGM / 7000e3, 1e-3);
    EXPECT_NEAR(o.vInfinity, std::sqrt(12000.0 * 12000.0 - 2 * kGM / 7000e3), 1e-6);
    EXPECT_NEAR(o.pe, 7000e3 - 6371000.0, 1e-3);  // at periapsis now: v is perpendicular to r
    EXPECT_TRUE(std::isnan(o.ap));
    EXPECT_TRUE(std::isnan(o.period));
    EXPECT_GT(o.eccentricity, 1.0);
    // A Kepler step there and back returns the state.
    double r1[3], v1[3], r2[3], v2[3];
    ASSERT_TRUE(Propagate(r, v, kGM, 5000, r1, v1));
    ASSERT_TRUE(Propagate(r1, v1, kGM, -5000, r2, v2));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r2[k], r[k], 1e-3);
        EXPECT_NEAR(v2[k], v[k], 1e-6);
    }
    // Energy kept along the way.
    EXPECT_NEAR((v1[0] * v1[0] + v1[1] * v1[1] + v1[2] * v1[2]) - 2 * kGM / Norm(r1), o.c3, 1e-3);
}

}  // namespace
