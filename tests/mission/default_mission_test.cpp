// The default mission as scripts/run.sh flies it (scenarios/default.scn and
// .mis), judged by the motion in the telemetry: the modes it passes through,
// the Sun and burn attitudes against the host's own Sun and the velocity, and
// the burn the guidance plans and steers ("BURN IN 2990 TO APOAPSIS 5349.4",
// centred on 3140 s): the apoapsis reached, the velocity change from the
// accelerometer against vis-viva and from the rocket equation on the stack's
// mass, and the thrust axis in the orbit's plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "hostsim_run.h"
#include "world.h"

using apptest::ReadFile;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kBurnRequest = 2695.0;  // [s] just before the guidance's ullage (about 2703 s)
constexpr double kEnginesOff = 3895.0;   // [s] just after the tail-off (about 3886 s)
constexpr double kBurnMiddle = 3140.0;   // [s] 150 s + the 2990 s of "BURN IN" in the script
constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;   // [m]
constexpr double kMainExhaust = 9.81 * 819.0;  // [m/s]

struct Row {
    std::map<std::string, std::string> f;
    double Num(const std::string& k) const { return std::stod(f.at(k)); }
    double T() const { return Num("time_s"); }
};

class DefaultMission : public apptest::HostsimTest {
protected:
    void SetUp() override {
        HostsimTest::SetUp();
        Write("default.scn", ReadFile(TEST_SOURCE_DIR "/scenarios/default.scn"));
        Write("default.mis", ReadFile(TEST_SOURCE_DIR "/scenarios/default.mis"));
        run_ = Hostsim("run default.scn --script default.mis --modules '" + apptest::ProbeModules() +
                       "' --telemetry default.csv --every 5 --telemetry-state 'THRUST,XE135,BATTERY CHARGE'"
                       " --save end.scn --log default.log");
        ASSERT_EQ(run_.status, 0) << run_.err;
        auto csv = apptest::ReadCsv(Path("default.csv"));
        ASSERT_GT(csv.size(), 2u);
        for (std::size_t i = 1; i < csv.size(); ++i) {
            if (csv[i].size() != csv[0].size()) continue;
            Row r;
            for (std::size_t c = 0; c < csv[0].size(); ++c) r.f[csv[0][c]] = csv[i][c];
            byVessel_[r.f["vessel"]].push_back(r);
        }
    }
    // The row of a vessel at time t (telemetry every 5 s).
    const Row& At(const std::string& vessel, double t) {
        const auto& rows = byVessel_.at(vessel);
        return *std::min_element(rows.begin(), rows.end(),
                                 [&](const Row& a, const Row& b) { return std::abs(a.T() - t) < std::abs(b.T() - t); });
    }
    double StackMass(double t) {
        return At("Pelmarin-1", t).Num("mass_kg") + At("Tank-1", t).Num("mass_kg") + At("Tank-2", t).Num("mass_kg");
    }

    apptest::RunResult run_;
    std::map<std::string, std::vector<Row>> byVessel_;
};

// The thrust axis (+z) of the attitude in a row, in global axes:
// EulerMatrix(a, b, g) applied to (0, 0, 1).
void ThrustAxis(const Row& r, double out[3]) {
    double a = r.Num("alpha_rad"), b = r.Num("beta_rad");
    out[0] = -std::sin(b);
    out[1] = std::sin(a) * std::cos(b);
    out[2] = std::cos(a) * std::cos(b);
}

double AngleDeg(const double u[3], const double v[3]) {
    double d = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::acos(std::clamp(d / (nu * nv), -1.0, 1.0)) / kDeg;
}

TEST_F(DefaultMission, FliesFromLaunchModeThroughTheGuidedBurnToTheXenonWait) {
    const std::string& out = run_.out;
    // Released in launch mode, checked out, then in free flight on ENGINE CONTROL.
    // The snapshot of the first frame that ends at or after a whole second
    // (frames after the ullage's moment need not fall on whole seconds).
    auto snapshot = [&](const char* time) {
        const std::string whole = std::string(time).substr(0, std::string(time).find('.') + 1);
        std::size_t p = out.find(std::string("=== HUD of Pelmarin-1 at t = ") + whole);
        EXPECT_NE(p, std::string::npos) << time;
        return p == std::string::npos ? std::string() : out.substr(p, out.find("=== HUD", p + 10) - p);
    };
    EXPECT_NE(snapshot("0.0").find("Vehicle is in LAUNCH MODE."), std::string::npos);
    EXPECT_NE(snapshot("1.0").find("Vehicle is in CHECKOUT MODE."), std::string::npos);
    EXPECT_NE(snapshot("20.0").find("ENGINE CONTROL"), std::string::npos);
    std::string end = ReadFile(Path("end.scn"));
    EXPECT_EQ(end.find("LAUNCH_MODE"), std::string::npos);
    EXPECT_EQ(end.find("CHECKOUT_MODE"), std::string::npos);
    EXPECT_EQ(out.find("self-destructed"), std::string::npos);

    // The burn is set at 150 s and waits with its countdown on the HUD.
    EXPECT_NE(out.find("Pelmarin-1: event: burn planned, TO APOAPSIS 5349.4 km"), std::string::npos);
    EXPECT_NE(snapshot("150.0").find("BURN TO APOAPSIS 5349.4 km: planning"), std::string::npos);
    EXPECT_NE(snapshot("1490.0").find("BURN TO APOAPSIS 5349.4 km: ignition in"), std::string::npos);
    EXPECT_NE(out.find("Pelmarin-1: event: burn turn begun"), std::string::npos);
    EXPECT_NE(out.find("Pelmarin-1: event: burn done"), std::string::npos);

    // Sun tracking: from 1250 s until the executor takes the attitude (near
    // 1600 s) the thrust axis holds on the Sun of the host's own model (the
    // Earth on a circular orbit about it). The stack's hold wanders by a few
    // degrees about it, so this asks for a hold, not the deadband.
    const host::BodySpec earth = host::DefaultSolarSystem()[1];
    double axis[3];
    int held = 0;
    for (const Row& r : byVessel_.at("Pelmarin-1")) {
        if (r.T() < 1250.0 || r.T() > 1495.0) continue;
        double days = r.Num("mjd") - earth.epochMJD;
        double L = earth.longitudeAtEpoch + 2 * kPi / earth.orbitPeriod * days * 86400.0;
        double sun[3] = {-std::cos(L), 0.0, -std::sin(L)};
        ThrustAxis(r, axis);
        EXPECT_LT(AngleDeg(axis, sun), 5.0) << "t = " << r.T();
        ++held;
    }
    EXPECT_GT(held, 40);

    // The burn: nothing before the request; the apoapsis reached within 1 km;
    // the velocity change above the impulse vis-viva gives from the 400 km
    // circle (966.0 m/s) by a steering loss under 2 % (one fixed direction
    // loses 3.5 %).
    const Row& before = At("Pelmarin-1", kBurnRequest);
    const Row& last = byVessel_.at("Pelmarin-1").back();
    ASSERT_GT(last.T(), 7000.0);
    const double r0 = kEarthRadius + 400e3, ra = kEarthRadius + 5349.4e3;
    const double impulse = std::sqrt(kEarthGM * (2.0 / r0 - 2.0 / (r0 + ra))) - std::sqrt(kEarthGM / r0);
    double dv = last.Num("nongrav_dv_mps") - before.Num("nongrav_dv_mps");
    EXPECT_GT(dv, impulse) << "accelerometer velocity change of the burn";
    EXPECT_LT(dv, 1.02 * impulse);
    EXPECT_LT(before.Num("nongrav_dv_mps"), 0.5);
    EXPECT_NEAR(last.Num("ap_alt_m"), 5349.4e3, 1e3);
    // A finite burn lifts the periapsis too (the burn spans some 60 deg).
    EXPECT_GT(last.Num("pe_alt_m"), 400e3);
    EXPECT_LT(last.Num("pe_alt_m"), 500e3);
    // The same from the propellant it burned: the rocket equation on the
    // stack's mass (the RCS and boil-off take a few kilograms besides),
    // before the stack turns back to the Sun.
    double rocket = kMainExhaust * std::log(StackMass(kBurnRequest) / StackMass(kEnginesOff));
    EXPECT_NEAR(rocket, dv, 3.0);

    // Centred: ignition and cut-off (the rows where the thrust first rises
    // and first falls) lie either side of the given moment, within the 5 s
    // of the telemetry and a step of the ramps.
    double ignition = -1, cutoff = -1, previous = 0;
    for (const Row& r : byVessel_.at("Pelmarin-1")) {
        const double T = r.Num("THRUST");
        if (ignition < 0 && T > 0) ignition = r.T();
        if (ignition > 0 && cutoff < 0 && T < previous) cutoff = r.T();
        previous = T;
    }
    ASSERT_GT(cutoff, ignition);
    EXPECT_NEAR(0.5 * (ignition + cutoff), kBurnMiddle, 10.0);
    // Steered in the orbit's plane (the x-z plane, normal y), within some
    // 15 deg of the local horizon, along the motion.
    double worstOut = 0.0, worstPitch = 0.0;
    for (const Row& r : byVessel_.at("Pelmarin-1")) {
        if (r.T() < ignition + 30.0 || r.T() > cutoff) continue;
        ThrustAxis(r, axis);
        const double rv[3] = {r.Num("rx_m"), r.Num("ry_m"), r.Num("rz_m")};
        const double vv[3] = {r.Num("vx_mps"), r.Num("vy_mps"), r.Num("vz_mps")};
        const double normal[3] = {0.0, 1.0, 0.0};
        worstOut = std::max(worstOut, std::fabs(90.0 - AngleDeg(axis, normal)));
        worstPitch = std::max(worstPitch, std::fabs(90.0 - AngleDeg(axis, rv)));
        EXPECT_LT(AngleDeg(axis, vv), 30.0) << "t = " << r.T();
    }
    EXPECT_LT(worstOut, 0.2) << "out of the orbit's plane";
    EXPECT_LT(worstPitch, 15.0) << "off the local horizon";

    // Cut off by itself (the script never shuts the engines down) and tailed
    // off; the reactors then wait out their xenon, shown on the HUD.
    double tail = At("Pelmarin-1", 3900.0).Num("nongrav_dv_mps") - At("Pelmarin-1", 3700.0).Num("nongrav_dv_mps");
    EXPECT_GT(tail, 5.0) << "the thrust decays over minutes after the cut-off";
    EXPECT_EQ(At("Pelmarin-1", 4000.0).Num("nongrav_dv_mps"), last.Num("nongrav_dv_mps"));
    EXPECT_EQ(last.Num("lvl_main"), 0.0);
    EXPECT_EQ(last.Num("THRUST"), 0.0);
    EXPECT_GT(last.Num("XE135"), 0.9);
    EXPECT_NE(snapshot("3650.0").find("Shutdown initiated"), std::string::npos);
    EXPECT_NE(snapshot("4000.0").find("Xe-135"), std::string::npos);
    EXPECT_GT(last.Num("BATTERY CHARGE"), 0.0);
}

}  // namespace
