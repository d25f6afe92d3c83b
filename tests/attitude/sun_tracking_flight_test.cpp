// Sun tracking flown in the host: a lone Pelmarin in a 400 km orbit acquires
// the Sun from large errors and holds it; the pointing is judged by the angle
// between its +z axis (the host's rotation matrix) and the direction to body 0
// (the host's global positions). Figures are printed for the record.
#include <cmath>
#include <cstdio>
#include <functional>

#include "flight_support.h"

namespace {

using att::kDeg;

constexpr double kDeadband = 0.05;   // [deg] default attitude deadband
constexpr double kSteadyRate = 0.2;  // [deg/s] default slew rate
// One revolution of the 400 km circular orbit, 2 pi sqrt(r^3 / GM) [s].
const double kOrbit = 2 * att::kPi * std::sqrt(std::pow(att::kEarthRadius + 400000.0, 3) / att::kEarthGM);

// Start attitude from the direction to the Sun and the orbital velocity.
using StartFrame = std::function<MATRIX3(const VECTOR3& sun, const VECTOR3& vel)>;

// The frame the Sun-pointing target describes: +z at the Sun, +x along
// velocity x sun (the Sun is far from the velocity line in these starts).
MATRIX3 SunFrame(const VECTOR3& sun, const VECTOR3& vel) {
    const VECTOR3 h{vel.y * sun.z - vel.z * sun.y, vel.z * sun.x - vel.x * sun.z, vel.x * sun.y - vel.y * sun.x};
    return att::FrameFromAxes(sun, h);
}

// The target frame turned by angle about a body axis.
StartFrame TurnedFromTarget(VECTOR3 axis, double angleDeg) {
    return [=](const VECTOR3& sun, const VECTOR3& vel) {
        return att::Mul(SunFrame(sun, vel), att::AxisAngleMatrix(att::Unit(axis), angleDeg * kDeg));
    };
}

struct SunFlight {
    double initial = 0;     // [deg] error at the start
    double settle = 0;      // [s] last time the error was outside the deadband
    double final = 0;       // [deg]
    double acquireKg = 0;   // RCS propellant until settled [kg]
    double holdKg = 0;      // after settling [kg]
    double holdMinutes = 0;
    double holdFiringsPerMinute = 0;
    double secondHalfKg = 0;     // over the second half of the hold [kg]
    double worstRateInHold = 0;  // [deg/s] largest body rate after settling
};

// Flies Sun tracking for `seconds` at step dt. The hold figures count from
// holdFrom, a time by which the flight must have settled.
SunFlight FlySun(const StartFrame& start, double seconds, double holdFrom, double dt = 0.1) {
    host::World world(att::Config(dt));
    host::VesselSpawn spawn = att::Orbiting();
    VECTOR3 sunPos, earthPos;
    oapiGetGlobalPos(oapiGetGbodyByIndex(0), &sunPos);
    oapiGetGlobalPos(oapiGetGbodyByName("Earth"), &earthPos);
    spawn.arot = att::EulerOf(start(att::Unit(sunPos - (earthPos + spawn.rpos)), spawn.rvel));
    OBJHANDLE h = world.CreateVessel(spawn);
    Pelmarin* p = att::AsPelmarin(world, h);
    attitude::SetSunTracking(p->autopilot, true);

    SunFlight f;
    f.initial = att::AngleDeg(att::NoseGlobal(p), att::SunDirection(p));
    att::RcsMeter meter(world, h);
    bool holding = false;
    double halfwayKg = -1;
    const double halfway = holdFrom + (seconds - holdFrom) / 2;
    while (world.SimTime() < seconds - 1e-9) {
        world.Frame();
        meter.Sample();
        const double err = att::AngleDeg(att::NoseGlobal(p), att::SunDirection(p));
        if (err > kDeadband) f.settle = world.SimTime();
        f.final = err;
        if (!holding && world.SimTime() >= holdFrom - 1e-9) {
            holding = true;
            f.acquireKg = meter.Used();
            meter.Restart();
        }
        if (holding && halfwayKg < 0 && world.SimTime() >= halfway - 1e-9) halfwayKg = meter.Used();
        if (holding) {
            VECTOR3 w;
            p->GetAngularVel(w);
            f.worstRateInHold = std::fmax(f.worstRateInHold, att::Norm(w) / kDeg);
        }
    }
    f.holdKg = meter.Used();
    f.secondHalfKg = f.holdKg - halfwayKg;
    f.holdMinutes = meter.Minutes();
    f.holdFiringsPerMinute = meter.FiringsPerMinute();
    return f;
}

void Report(const char* name, const SunFlight& f) {
    std::printf("%s: from %.2f deg settled at %.1f s, final %.4f deg; RCS %.3f kg to settle, %.4f kg over a %.0f min "
                "hold (%.4f kg in its second half), %.2f thruster firings/min, body rate <= %.6f deg/s\n",
                name, f.initial, f.settle, f.final, f.acquireKg, f.holdKg, f.holdMinutes, f.secondHalfKg,
                f.holdFiringsPerMinute, f.worstRateInHold);
}

TEST(SunTracking, AcquiresFromLargeErrorsAndHoldsForAnOrbit) {
    // A rigid-body model of the same control laws settles a pure 90 deg turn
    // in about 490 s and a 170 deg turn in about 890 s: the eigen-axis slew at
    // 0.2 deg/s, then the slow approach. No flight can beat angle / 0.2.
    struct Case {
        const char* name;
        StartFrame start;
        double initial;   // [deg] expected start error
        double model;     // [s] expected settle time
        double fastest;   // [s]
    };
    const Case cases[] = {
        {"90 deg", TurnedFromTarget({1, 0, 0}, 90), 90, 490, 90 / kSteadyRate},
        {"170 deg", TurnedFromTarget({0, 1, 0}, 170), 170, 890, 170 / kSteadyRate},
        // 45 deg about a body diagonal: the nose is off by less than the turn
        // (acos(1/3 + 2/3 cos 45) = 36.42 deg) and the slew takes the whole turn.
        {"skew 45 deg", TurnedFromTarget({1, 1, 1}, 45), 36.42, 45 / kSteadyRate + 40, 45 / kSteadyRate},
    };
    for (const Case& c : cases) {
        const double settledBy = 1.1 * c.model;
        const SunFlight f = FlySun(c.start, settledBy + kOrbit, settledBy);
        Report(c.name, f);
        EXPECT_NEAR(f.initial, c.initial, 0.05) << c.name;
        EXPECT_GT(f.settle, c.fastest) << c.name;
        EXPECT_NEAR(f.settle, c.model, 0.1 * c.model) << c.name << ": the deadband held for one orbit after this";
        EXPECT_LE(f.final, kDeadband) << c.name;
        // At rest on the Sun, only creeping after it: body rates stay tiny.
        EXPECT_LT(f.worstRateInHold, 0.01) << c.name;
    }
}

TEST(SunTracking, OneHourHoldHasNoLimitCycle) {
    // Settled from half a degree off, the only work left is following the
    // Sun's 0.041 deg/h drift across the sky at the edge of the deadband. A
    // limit cycle across the deadband at the slow rate would reverse 0.1
    // deg/s every few seconds: each reversal is I dw / (arm ve) = 5.2e6 kg m^2
    // x 1.75e-3 rad/s / (4.5 m x 3139 m/s) = 0.64 kg, hundreds of kilograms an
    // hour. Bounded: well under 1 kg/h, and no more in the second half-hour
    // than the drift alone can explain.
    const SunFlight f = FlySun(TurnedFromTarget({1, 1, 0}, 0.5), 120 + 3600, 120);
    Report("one-hour hold", f);
    EXPECT_LT(f.settle, 120.0);
    EXPECT_LE(f.final, kDeadband);
    EXPECT_LT(f.holdKg, 1.0);
    EXPECT_LT(f.secondHalfKg, 0.1);
    EXPECT_LT(f.holdFiringsPerMinute, 60.0);
    EXPECT_LT(f.worstRateInHold, 0.01);
}

}  // namespace
