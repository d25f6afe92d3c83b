// The default mission as scripts/run.sh flies it (scenarios/default.scn and
// .mis), judged by the motion in the telemetry: the modes it passes through,
// the Sun and burn attitudes against the host's own Sun and the velocity, and
// the velocity change of the burn the executor runs ("BURN AT ... FOR DV 1000
// PROGRADE", its middle at 3260 s) from the accelerometer and from the rocket
// equation on the stack's mass.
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
constexpr double kBurnRequest = 2695.0;  // [s] just before the executor's ullage (about 2703 s)
constexpr double kEnginesOff = 3910.0;   // [s] just after the tail-off (about 3903 s)
constexpr double kBurnMiddle = 3260.0;   // [s] the date of "BURN AT" in the script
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

TEST_F(DefaultMission, FliesFromLaunchModeThroughTheExecutorsBurnToTheXenonWait) {
    const std::string& out = run_.out;
    // Released in launch mode, checked out, then in free flight on ENGINE CONTROL.
    auto snapshot = [&](const char* time) {
        std::size_t p = out.find(std::string("=== HUD of Pelmarin-1 at t = ") + time + " s");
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
    EXPECT_NE(out.find("Pelmarin-1: event: burn pending, PROGRADE 1000 m/s"), std::string::npos);
    EXPECT_NE(snapshot("150.0").find("FOR DV 1000.0 PROGRADE: ignition in"), std::string::npos);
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

    // The burn: nothing before the request, then 1000 m/s within 0.05 %.
    const Row& before = At("Pelmarin-1", kBurnRequest);
    const Row& last = byVessel_.at("Pelmarin-1").back();
    ASSERT_GT(last.T(), 7000.0);
    double dv = last.Num("nongrav_dv_mps") - before.Num("nongrav_dv_mps");
    EXPECT_NEAR(dv, 1000.0, 0.5) << "accelerometer velocity change of the burn";
    EXPECT_LT(before.Num("nongrav_dv_mps"), 0.5);
    // The same from the propellant it burned: the rocket equation on the
    // stack's mass (the RCS and boil-off take a few kilograms besides),
    // before the stack turns back to the Sun.
    double rocket = kMainExhaust * std::log(StackMass(kBurnRequest) / StackMass(kEnginesOff));
    EXPECT_NEAR(rocket, 1000.0, 3.0);

    // Prograde and centred: half the change is delivered within 5 s of the
    // given moment (between two rows 5 s apart, linearly), and the thrust
    // axis then lies along the velocity.
    const Row* half = nullptr;
    const Row* prev = nullptr;
    for (const Row& r : byVessel_.at("Pelmarin-1")) {
        if (!half && r.T() > kBurnRequest && r.Num("nongrav_dv_mps") - before.Num("nongrav_dv_mps") >= 500.0) half = &r;
        if (!half) prev = &r;
    }
    ASSERT_NE(half, nullptr);
    ASSERT_NE(prev, nullptr);
    const double base = before.Num("nongrav_dv_mps");
    const double f = (base + 500.0 - prev->Num("nongrav_dv_mps")) /
                     (half->Num("nongrav_dv_mps") - prev->Num("nongrav_dv_mps"));
    EXPECT_NEAR(prev->T() + f * (half->T() - prev->T()), kBurnMiddle, 5.0);
    double vel[3] = {half->Num("vx_mps"), half->Num("vy_mps"), half->Num("vz_mps")};
    ThrustAxis(*half, axis);
    EXPECT_LT(AngleDeg(axis, vel), 0.5);
    // Held fixed in inertial space from before the ullage to the cut-off,
    // along the velocity the circular orbit will have at the burn's middle:
    // the radius and velocity at 1000 s turned on at the mean motion.
    const Row& coast = At("Pelmarin-1", 1000.0);
    const double r0[3] = {coast.Num("rx_m"), coast.Num("ry_m"), coast.Num("rz_m")};
    const double v0[3] = {coast.Num("vx_mps"), coast.Num("vy_mps"), coast.Num("vz_mps")};
    const double rn = std::sqrt(r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2]);
    const double vn = std::sqrt(v0[0] * v0[0] + v0[1] * v0[1] + v0[2] * v0[2]);
    const double phase = std::sqrt(3.986004418e14 / (rn * rn * rn)) * (kBurnMiddle - coast.T());
    double planned[3];
    for (int i = 0; i < 3; ++i) planned[i] = -std::sin(phase) * r0[i] / rn + std::cos(phase) * v0[i] / vn;
    double worst = 0.0;
    for (const Row& r : byVessel_.at("Pelmarin-1")) {
        if (r.T() < 2600.0 || r.T() > 3600.0) continue;
        ThrustAxis(r, axis);
        worst = std::max(worst, AngleDeg(axis, planned));
    }
    EXPECT_LT(worst, 0.1) << "burn attitude from 2600 s to 3600 s";
    // The orbit raised: periapsis still near 400 km, apoapsis above 5000 km.
    EXPECT_NEAR(last.Num("pe_alt_m"), 400e3, 5e3);
    EXPECT_GT(last.Num("ap_alt_m"), 5000e3);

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
