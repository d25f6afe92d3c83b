// The burn executor flown in the host: a lone Pelmarin in a 400 km circular
// orbit is told "BURN AT <MJD> FOR DV 500 PROGRADE" 1500 s ahead. Judged by
// the motion alone: the velocity change and its middle from the host's
// accelerometer, the thrust axis from the direction of that acceleration, and
// the orbit reached against a finite-burn integration of this test's own
// (two-body gravity, thrust along the planned direction, the reactor ramps).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "flight_fixture.h"

namespace {

using flight::kEarthGM;
using flight::ve;

constexpr double kPi = 3.141592653589793;
constexpr double kAltitude = 400000.0;  // [m]
constexpr double kBurnIn = 1500.0;      // [s] from the command to the middle of the burn
constexpr double kDeltaV = 500.0;       // [m/s]

double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const VECTOR3& a) { return std::sqrt(Dot(a, a)); }
double AngleDeg(const VECTOR3& a, const VECTOR3& b) {
    return std::acos(std::fmax(-1.0, std::fmin(1.0, Dot(a, b) / (Norm(a) * Norm(b))))) * 180.0 / kPi;
}

struct State {
    VECTOR3 r, v;  // relative to the Earth [m, m/s]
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

// Apoapsis radius of the two-body orbit through a state [m].
double Apoapsis(const State& s) {
    const double r = Norm(s.r);
    const double a = 1.0 / (2.0 / r - Dot(s.v, s.v) / kEarthGM);
    const VECTOR3 h{s.r.y * s.v.z - s.r.z * s.v.y, s.r.z * s.v.x - s.r.x * s.v.z, s.r.x * s.v.y - s.r.y * s.v.x};
    const double e = std::sqrt(std::fmax(0.0, 1.0 - Dot(h, h) / (kEarthGM * a)));
    return a * (1.0 + e);
}

// Thrust of the three engines [N] at time t of a burn lit at ignition and
// shut down from shutdown: 3000 N rising by e every 35 s to 333000 N, then
// falling by e every 70 s to 3000 N.
double Thrust(double t, double ignition, double shutdown) {
    if (t < ignition) return 0.0;
    const double rising = std::fmin(3000.0 * std::exp((t - ignition) / 35.0), 333000.0);
    if (t < shutdown) return rising;
    const double atShutdown = std::fmin(3000.0 * std::exp((shutdown - ignition) / 35.0), 333000.0);
    const double falling = atShutdown * std::exp(-(t - shutdown) / 70.0);
    return falling > 3000.0 ? falling : 0.0;
}

// Two-body flight with the engines' thrust along the fixed direction u, by
// fourth-order Runge-Kutta in steps of h; t0 is the time of the state s.
State FiniteBurn(State s, double mass, const VECTOR3& u, double t0, double t1, double ignition, double shutdown) {
    struct D {
        VECTOR3 dr, dv;
        double dm;
    };
    auto deriv = [&](const State& x, double m, double t) {
        const double r = Norm(x.r);
        const double T = Thrust(t, ignition, shutdown);
        return D{x.v, x.r * (-kEarthGM / (r * r * r)) + u * (T / m), -T / ve};
    };
    const double h = 0.05;
    for (double t = t0; t < t1 - 1e-9; t += h) {
        const D k1 = deriv(s, mass, t);
        const D k2 = deriv({s.r + k1.dr * (h / 2), s.v + k1.dv * (h / 2)}, mass + k1.dm * h / 2, t + h / 2);
        const D k3 = deriv({s.r + k2.dr * (h / 2), s.v + k2.dv * (h / 2)}, mass + k2.dm * h / 2, t + h / 2);
        const D k4 = deriv({s.r + k3.dr * h, s.v + k3.dv * h}, mass + k3.dm * h, t + h);
        s.r += (k1.dr + k2.dr * 2 + k3.dr * 2 + k4.dr) * (h / 6);
        s.v += (k1.dv + k2.dv * 2 + k3.dv * 2 + k4.dv) * (h / 6);
        mass += (k1.dm + 2 * k2.dm + 2 * k3.dm + k4.dm) * h / 6;
    }
    return s;
}

void Command(Pelmarin* p, const std::string& text) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    Pelmarin::CommandBox(nullptr, line.data(), p);
}

TEST(BurnExecutor, FiveHundredMetresPerSecondProgradeCentredOnTheGivenMoment) {
    host::World world(flight::Config(0.1));
    host::VesselSpawn spawn = flight::Orbiting("Pelmarin-1", "Pelmarin", kAltitude);
    const OBJHANDLE h = world.CreateVessel(spawn);
    Pelmarin* p = flight::AsPelmarin(world, h);
    world.Frame();
    const State start = RelativeToEarth(h);
    const double t0 = world.SimTime();
    const double burnTime = t0 + kBurnIn;
    char mjd[32];
    std::snprintf(mjd, sizeof mjd, "%.10f", world.MJD() + kBurnIn / 86400.0);
    Command(p, std::string("BURN AT ") + mjd + " FOR DV 500 PROGRADE");
    ASSERT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::PROGRADE);
    EXPECT_EQ(p->engines.commandedDeltaV, kDeltaV) << "planned at once";
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn pending, PROGRADE 500 m/s"));

    // Planned direction: the velocity on the circular orbit 1500 s on, the
    // orbit turning from +x toward +z at n = sqrt(GM / r^3).
    const double r0 = Norm(start.r);
    const double n = std::sqrt(kEarthGM / (r0 * r0 * r0));
    const VECTOR3 ex = start.r / r0, ez = start.v / Norm(start.v);
    const double phase = n * kBurnIn;
    const VECTOR3 planned = ex * -std::sin(phase) + ez * std::cos(phase);
    // About 97 deg from the velocity now: the executor has to turn first.
    EXPECT_GT(AngleDeg(ez, planned), 90.0);

    const double dt = world.Step();
    double ullage = -1, ignition = -1, shutdown = -1, off = -1, halfTime = -1;
    double dvAtUllage = 0, massAtUllage = 0, noseAtUllage = 180, worstAxis = 0;
    int fullThrustSteps = 0;
    State atUllage{};
    VECTOR3 dvBefore = world.NonGravDeltaVVector(h);
    double dvScalarBefore = world.NonGravDeltaV(h);
    while (world.SimTime() < burnTime + 900.0 && off < 0) {
        const State before = RelativeToEarth(h);
        const double massBefore = p->GetMass();
        world.Frame();
        const double t = world.SimTime();
        const EngineState s = p->engines.engineState;
        const VECTOR3 dvNow = world.NonGravDeltaVVector(h);
        const double dvScalar = world.NonGravDeltaV(h);
        if (ullage < 0 && s == ULLAGE_BURN) {
            ullage = t - dt;
            atUllage = before;
            massAtUllage = massBefore;
            dvAtUllage = dvScalarBefore;
            MATRIX3 R;
            p->GetRotationMatrix(R);
            noseAtUllage = AngleDeg({R.m13, R.m23, R.m33}, planned);
        }
        if (ignition < 0 && s == STARTUP) ignition = t - dt;
        if (shutdown < 0 && s == SHUTDOWN) shutdown = t;
        if (off < 0 && ignition > 0 && s == OFF) off = t;
        if (halfTime < 0 && ullage > 0 && dvScalar - dvAtUllage >= kDeltaV / 2) {
            // Linear within the step in which the accelerometer passed half.
            const double f = (dvAtUllage + kDeltaV / 2 - dvScalarBefore) / (dvScalar - dvScalarBefore);
            halfTime = t - dt + f * dt;
        }
        if (s == NOMINAL) {
            worstAxis = std::fmax(worstAxis, AngleDeg(dvNow - dvBefore, planned));
            ++fullThrustSteps;
        }
        dvBefore = dvNow;
        dvScalarBefore = dvScalar;
    }
    ASSERT_GT(ullage, 0) << "the executor never began the ullage";
    ASSERT_GT(off, 0) << "the burn never ended";
    world.RunFrames(10);
    const double delivered = world.NonGravDeltaV(h) - dvAtUllage;
    const State end = RelativeToEarth(h);

    // The finite burn of this test from the state at the ullage, with the
    // ignition and the shutdown where the flight had them.
    const State model = FiniteBurn(atUllage, massAtUllage, planned, ullage, world.SimTime(), ignition, shutdown);
    const double apoFlown = Apoapsis(end) - flight::kEarthRadius;
    const double apoModel = Apoapsis(model) - flight::kEarthRadius;
    std::printf("burn executor: %.3f m/s delivered (asked %.0f); half of it %.2f s from the given moment; thrust "
                "axis within %.4f deg over %d full-thrust steps; nose %.4f deg off at the ullage; apoapsis "
                "altitude %.1f km flown, %.1f km integrated\n",
                delivered, kDeltaV, halfTime - burnTime, worstAxis, fullThrustSteps, noseAtUllage, apoFlown / 1000,
                apoModel / 1000);
    EXPECT_NEAR(delivered, kDeltaV, kDeltaV * 0.0005);
    EXPECT_NEAR(halfTime, burnTime, 5.0);
    EXPECT_GT(fullThrustSteps, 300);
    EXPECT_LT(worstAxis, 0.2);
    EXPECT_NEAR(apoFlown, apoModel, 0.005 * apoModel);
    // Ended by the cut-off, as any commanded burn, and reported.
    EXPECT_FALSE(p->engines.fuelLowShutdown);
    EXPECT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::NONE);
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn done"));
    // No attitude mode of the pilot's to go back to: the autopilot holds still.
    EXPECT_EQ(p->autopilot.commandedRates.x, 0.0);
    EXPECT_EQ(p->autopilot.commandedRates.y, 0.0);
    EXPECT_EQ(p->autopilot.commandedRates.z, 0.0);
}

// The HUD row of a set burn with its countdown, the hold's error row, a
// burn refused because its ullage would already be under way, and Ctrl-K
// cancelling a set burn: nothing lights afterwards.
std::string HudRowWith(host::World& world, OBJHANDLE h, const std::string& fragment) {
    for (const host::HudText& t : world.DrawHUD(h)) {
        if (t.text.find(fragment) != std::string::npos) return t.text;
    }
    return "";
}

TEST(BurnExecutor, CountdownOnTheHudRefusalAndCancelByKey) {
    host::World world(flight::Config(0.1));
    const OBJHANDLE h = world.CreateVessel(flight::Orbiting("Pelmarin-1", "Pelmarin", kAltitude));
    Pelmarin* p = flight::AsPelmarin(world, h);
    world.Frame();
    char mjd[32];
    std::snprintf(mjd, sizeof mjd, "%.10f", world.MJD() + 1000.0 / 86400.0);
    Command(p, std::string("TRACK RADIAL OUT"));
    EXPECT_NE(HudRowWith(world, h, "Orbital hold errors P:"), "");
    EXPECT_NE(HudRowWith(world, h, "{TRACKING RADIAL OUT}"), "");
    Command(p, std::string("BURN AT ") + mjd + " FOR DV 100 RETROGRADE");
    ASSERT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::RETROGRADE);
    // 100 m/s from 96700 kg: mtot = 1199 kg, so the cut-off comes in the
    // start-up at 1000 + 1199 ve / 315 = 31590 N (120.8 s after ignition);
    // half the change (600 kg) is reached 19.4 s into the shutdown. The
    // ignition is then 1000 - 140.2 s away.
    EXPECT_NE(HudRowWith(world, h, "FOR DV 100.0 RETROGRADE: ignition in 860 s, dV to go 100.0 m/s"), "")
        << HudRowWith(world, h, "BURN AT");

    std::snprintf(mjd, sizeof mjd, "%.10f", world.MJD() + 60.0 / 86400.0);
    Command(p, std::string("BURN AT ") + mjd + " FOR DV 100 PROGRADE");
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn refused, another burn is set"));

    world.PressKey(OAPI_KEY_K, true);
    EXPECT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::NONE);
    EXPECT_EQ(p->engines.commandedDeltaV, 0.0);
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn cancelled"));
    EXPECT_EQ(HudRowWith(world, h, "BURN AT"), "");
    Command(p, std::string("BURN AT ") + mjd + " FOR DV 100 PROGRADE");
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn refused, its ullage would have begun"));
    EXPECT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::NONE);
    // A date no coast reaches is refused as such, not for want of a body.
    Command(p, std::string("BURN AT 1e308 FOR DV 100 PROGRADE"));
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn refused, its date is more than 36525 days ahead"));
    EXPECT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::NONE);

    world.RunUntil(1500.0);
    EXPECT_EQ(p->engines.engineState, OFF);
    EXPECT_EQ(p->engines.xenonLevel, 0.0);
    EXPECT_LT(world.NonGravDeltaV(h), 0.01) << "no ullage (0.17 m/s), no burn";
    EXPECT_EQ(p->autopilot.orbitalHold, attitude::OrbitalDirection::RADIAL_OUT) << "the hold goes on";
}

// A burn the vessel cannot fly is refused with the reason that holds: in
// launch mode, whose pre-step never reaches the executor, and on melted-down
// engines; a burn beyond 500000 m/s is planned, and announced, at 500000.
TEST(BurnExecutor, RefusalsSayWhyAndTheEventGivesThePlannedChange) {
    host::World world(flight::Config(0.1));
    const OBJHANDLE h = world.CreateVessel(flight::Orbiting("Pelmarin-1", "Pelmarin", kAltitude));
    Pelmarin* p = flight::AsPelmarin(world, h);
    world.Frame();
    char mjd[32];
    std::snprintf(mjd, sizeof mjd, "%.10f", world.MJD() + 20000.0 / 86400.0);
    Command(p, std::string("BURN AT ") + mjd + " FOR DV 600000 PROGRADE");
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn pending, PROGRADE 500000 m/s"));
    world.PressKey(OAPI_KEY_K, true);
    ASSERT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::NONE);

    p->safety.launchMode = true;
    Command(p, std::string("BURN AT ") + mjd + " FOR DV 100 PROGRADE");
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn refused, the reactors are safed in launch mode"));
    p->safety.launchMode = false;
    p->engines.engineState = MELTDOWN;
    Command(p, std::string("BURN AT ") + mjd + " FOR DV 100 PROGRADE");
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: burn refused, the engines melted down"));
    EXPECT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::NONE);
}

}  // namespace
