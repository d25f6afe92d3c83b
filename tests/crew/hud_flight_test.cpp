// The pages as a vessel draws them in the host: where the rows land on a 4:3
// and on a wide display, which page each mode forces, and the burn rows of a
// burn flown through its ullage and start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Pelmarin.h"
#include "world.h"

namespace {

constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;   // [m]
constexpr double ve = 9.81 * 819.0;          // [m/s]

host::WorldConfig Config(double step) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.step = step;
    return cfg;
}

host::VesselSpawn Orbiting(const std::string& name, std::vector<std::string> lines = {}) {
    host::VesselSpawn s;
    s.name = name;
    s.className = "Pelmarin";
    host::CircularOrbit(kEarthGM, kEarthRadius, 400000.0, s.rpos, s.rvel);
    s.scenarioLines = std::move(lines);
    return s;
}

// The vessel's own rows: everything but the host's indicators at the foot.
std::vector<host::HudText> OwnRows(host::World& world, OBJHANDLE h, int w = 1024, int hgt = 768) {
    std::vector<host::HudText> own;
    for (const host::HudText& t : world.DrawHUD(h, w, hgt)) {
        const bool hostLine = t.y >= hgt - 40 && (t.text.rfind("NAV ", 0) == 0 || t.text.rfind("RCS ", 0) == 0);
        if (!hostLine) own.push_back(t);
    }
    return own;
}

// The text drawn on row r of a 1024 x 768 display ("" when none).
std::string RowText(const std::vector<host::HudText>& rows, int r) {
    for (const host::HudText& t : rows)
        if (t.y == 152 + 16 * r) return t.text;
    return "";
}

TEST(HudLayout, RowsOnFourByThreeAndWideDisplays) {
    host::World world(Config(0.1));
    OBJHANDLE h = world.CreateVessel(Orbiting("Pelmarin-1"));
    struct Screen {
        int w, h, x, y0;
    };
    // 1280 x 720: x0 = 10 * (16 * 1280 / 1024) = 200, y0 = trunc(720 * 0.00130208 * -88) = -82.
    const Screen screens[] = {{1024, 768, 10, 152}, {1280, 720, 210, 70}, {1920, 1080, 310, 29}};
    for (const Screen& s : screens) {
        const std::vector<host::HudText> rows = OwnRows(world, h, s.w, s.h);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].text.rfind("ENGINE CONTROL [Ctrl-Y]", 0), 0u);
        EXPECT_EQ(rows[0].x, s.x) << s.w << "x" << s.h;
        EXPECT_EQ(rows[0].y, s.y0) << s.w << "x" << s.h;
        for (const host::HudText& t : rows) {
            EXPECT_EQ(t.x, s.x);
            EXPECT_EQ((t.y - s.y0) % 16, 0) << t.text;
            if (t.text.rfind("Remaining engine lifetime", 0) == 0) {
                EXPECT_EQ(t.y, s.y0 + 16 * 6);
            }
            if (t.text.rfind("Torque X", 0) == 0) {
                EXPECT_EQ(t.y, s.y0 + 16 * 14);
            }
        }
        EXPECT_TRUE(world.NavDisplayEnabled());
        EXPECT_TRUE(world.RcsDisplayEnabled());
    }
}

TEST(HudModes, LaunchAndCheckoutForceTheirPage) {
    host::World world(Config(0.1));
    OBJHANDLE h = world.CreateVessel(Orbiting("Pelmarin-1"));
    Pelmarin* p = static_cast<Pelmarin*>(world.Interface(h));
    p->hudPage = DAP_CONFIG;
    p->safety.launchMode = true;
    std::vector<host::HudText> rows = OwnRows(world, h);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Reactors are safed. Vehicle is in LAUNCH MODE.");
    EXPECT_EQ(rows[0].colour, 0xE0E0E0u);
    EXPECT_EQ(p->hudPage, LAUNCH);

    p->safety.launchMode = false;
    p->safety.checkoutMode = true;
    rows = OwnRows(world, h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "Reactors are safed. Vehicle is in CHECKOUT MODE.");
    EXPECT_EQ(p->hudPage, CHECKOUT);

    // Both wings are deployed: the next pre-step ends checkout on ENGINE CONTROL.
    world.Frame();
    EXPECT_FALSE(p->safety.checkoutMode);
    EXPECT_EQ(RowText(OwnRows(world, h), 0).rfind("ENGINE CONTROL", 0), 0u);

    // A page number out of range draws nothing of the vessel's own.
    p->hudPage = static_cast<HudPage>(7);
    EXPECT_TRUE(OwnRows(world, h).empty());
}

TEST(HudAttitude, ErrorsFromTheTargetsDirection) {
    host::World world(Config(0.1));
    host::VesselSpawn spawn = Orbiting("Pelmarin-1");
    spawn.arot = {0.3, -0.2, 0.1};
    OBJHANDLE h = world.CreateVessel(spawn);
    Pelmarin* p = static_cast<Pelmarin*>(world.Interface(h));
    MATRIX3 R;
    p->GetRotationMatrix(R);
    // A global direction seen in the vessel's axes (R maps vessel to global),
    // as the errors "P:%+3.2f Y:%+3.2f": pitch -atan2(y, z), yaw asin(x).
    auto errors = [&R](VECTOR3 g) {
        const double n = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
        g = {g.x / n, g.y / n, g.z / n};
        const VECTOR3 v{R.m11 * g.x + R.m21 * g.y + R.m31 * g.z, R.m12 * g.x + R.m22 * g.y + R.m32 * g.z,
                        R.m13 * g.x + R.m23 * g.y + R.m33 * g.z};
        char buf[64];
        std::snprintf(buf, sizeof buf, "P:%+3.2f Y:%+3.2f", -std::atan2(v.y, v.z) * 180.0 / 3.141592653589793,
                      std::asin(v.x) * 180.0 / 3.141592653589793);
        return std::string(buf);
    };
    VECTOR3 sun, me;
    oapiGetGlobalPos(p->celestialBodies->GetStar(), &sun);
    p->GetGlobalPos(me);
    const std::string sunward = errors({sun.x - me.x, sun.y - me.y, sun.z - me.z});
    EXPECT_EQ(RowText(OwnRows(world, h), 16),
              "Sunward attitude errors " + sunward + " [Alt-S]-Sun track [Alt-P]-track point");

    // Sun tracking shows the same errors with its own hints.
    p->autopilot.trackSun = true;
    EXPECT_EQ(RowText(OwnRows(world, h), 16),
              "Sunward attitude errors " + sunward + " [Alt-S]-no Sun track {TRACKING SUN} [Alt-P]-track point");

    // A designated point whose z axis is the global z axis.
    p->autopilot.trackSun = false;
    p->autopilot.trackPoint = true;
    p->autopilot.trackTarget = {0, 0, 0};
    const std::string point = errors({0, 0, 1});
    EXPECT_NE(point, sunward);
    EXPECT_EQ(RowText(OwnRows(world, h), 16),
              "Designated point errors " + point + " [Alt-S]-Sun track {POINT TRACKING} [Alt-P]-no track point");
}

TEST(HudBurn, RowsThroughUllageAndStartup) {
    host::World world(Config(0.5));
    OBJHANDLE h = world.CreateVessel(Orbiting("Pelmarin-1"));
    Pelmarin* p = static_cast<Pelmarin*>(world.Interface(h));
    ASSERT_TRUE(pelmarin::PlanBurn(*p, p->engines, p->stackState, "500"));
    p->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);

    world.Frame();
    ASSERT_EQ(p->engines.engineState, ULLAGE_BURN);
    std::vector<host::HudText> rows = OwnRows(world, h);
    EXPECT_EQ(RowText(rows, 1), "Ullage burn");
    char planned[64];
    std::snprintf(planned, sizeof planned, "%.1f", p->engines.plannedBurnTime);
    EXPECT_EQ(RowText(rows, 9), std::string("Commanded dV:     500.00 m/s Ullage burn: 20.0 s Burn time: ") + planned +
                                    " s");
    EXPECT_EQ(RowText(rows, 3), "[ALICE] Xe-135 0");
    EXPECT_EQ(RowText(rows, 7), "");

    double dvAtIgnition = -1.0;
    while (world.SimTime() < 120.0) {
        world.Frame();
        if (dvAtIgnition < 0.0 && p->engines.engineState == STARTUP) dvAtIgnition = world.NonGravDeltaV(h);
    }
    ASSERT_EQ(p->engines.engineState, STARTUP);
    ASSERT_GT(dvAtIgnition, 0.0);  // the ullage thrusters pushed
    rows = OwnRows(world, h);
    EXPECT_EQ(RowText(rows, 1), "Startup initiated");
    EXPECT_EQ(RowText(rows, 2), "Reactor  Thrust:  LH2 flow:   Period: TPA1 TPA2 Pitch   Yaw   TVC");
    // About 100 s of start-up: 1000 N x e^(t/35) per engine.
    int thrust = 0;
    double flow = 0.0, period = 0.0;
    ASSERT_EQ(std::sscanf(RowText(rows, 4).c_str(), "[BETTY] %d N %lf kg/s %lf s", &thrust, &flow, &period), 3)
        << RowText(rows, 4);
    EXPECT_EQ(thrust, static_cast<int>(p->engines.reactorThrust));
    EXPECT_NEAR(thrust, 1000.0 * std::exp(100.0 / 35.0), 0.05 * thrust);
    EXPECT_NEAR(flow, thrust / ve, 0.06);  // one engine's share, printed to 0.1 kg/s
    EXPECT_EQ(period, 35.0);

    // The display's own count of the burn against the motion: the velocity
    // gained since ignition by the accelerometer, plus the ullage burn's,
    // which the display counts from the RCS propellant at the main engines'
    // exhaust velocity (a few tenths of a m/s).
    double shown = 0.0, final = 0.0;
    ASSERT_EQ(std::sscanf(RowText(rows, 7).c_str(), "dV since burn start: %lf final dV if shutdown now: %lf", &shown,
                          &final),
              2)
        << RowText(rows, 7);
    EXPECT_NEAR(p->engines.burnDeltaV, shown, 0.005);
    const double motion = world.NonGravDeltaV(h) - dvAtIgnition;
    EXPECT_GT(motion, 10.0);
    EXPECT_NEAR(shown, motion, 0.6);
    EXPECT_GT(final, shown);
    VECTOR3 vel;
    p->GetGlobalVel(vel);
    double vx = 0, vy = 0, vz = 0;
    ASSERT_EQ(std::sscanf(RowText(rows, 8).c_str(), "VX: %lf VY: %lf VZ: %lf", &vx, &vy, &vz), 3);
    EXPECT_NEAR(vx, vel.x, 0.005);
    EXPECT_NEAR(vz, vel.z, 0.005);
}

}  // namespace

namespace {

// Figures a scenario or a command may set to anything a double holds: each is
// shown held within the range of int (never converted beyond it, which is
// undefined), and the battery's cycle count stops at the largest int.
TEST(HudFigures, ValuesBeyondTheRangeOfIntAreShownHeld) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* command;  // sent as message 11604, or null
        int frames;
        HudPage page;
        int row;
        std::string shown;  // the row begins with this
    };
    const std::string kMax = "2147483647", kMin = "-2147483648";
    const Case cases[] = {
        {"xenon far below 0", {"XE135 -1e308"}, nullptr, 0, ENGINE_CONTROL, 3, "[ALICE] Xe-135 " + kMin},
        {"xenon far above 1", {"XE135 1e308"}, nullptr, 0, ENGINE_CONTROL, 3, "[ALICE] Xe-135 " + kMax},
        {"engine lifetime", {"NTR_LIFETIME 1e308"}, nullptr, 0, ENGINE_CONTROL, 6,
         "Remaining engine lifetime: " + kMax + " h "},
        {"reactor thrust", {"STARTUP", "THRUST 1e308"}, nullptr, 0, ENGINE_CONTROL, 3, "[ALICE] " + kMax + " N"},
        {"mission time", {"MISSION TIME 1e308"}, nullptr, 0, POWER_CONTROL, 1, "Mission time: " + kMax + " years "},
        {"threshold loaded", {"BATTERY ACTIVATION 1e308"}, nullptr, 0, POWER_CONTROL, 3,
         "Battery charge: 3200.0 W*h Status: 0 DISCHARGE THRESHOLD: " + kMax + " W"},
        {"threshold typed", {}, "DISCHARGE THRESHOLD 1e308", 0, POWER_CONTROL, 3,
         "Battery charge: 3200.0 W*h Status: 0 DISCHARGE THRESHOLD: " + kMax + " W"},
        // Threshold 0: the battery charges whatever the array gives.
        {"cycles", {"BATTERY CHARGE 100", "BATTERY ACTIVATION 0", "BATTERY CYCLES 2147483647"}, nullptr, 1,
         POWER_CONTROL, 3, "Battery charge: 100.0 W*h Status: 2 DISCHARGE THRESHOLD: 0 W # cycles: " + kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::World world(Config(0.1));
        OBJHANDLE h = world.CreateVessel(Orbiting("Pelmarin-1", c.lines));
        auto* p = static_cast<Pelmarin*>(world.Interface(h));
        ASSERT_NE(p, nullptr);
        if (c.command != nullptr) {
            std::string text = c.command;
            ASSERT_EQ(world.SendGeneric(h, 11604, 0, text.data()), 1);
        }
        for (int i = 0; i < c.frames; ++i) world.Frame();
        p->hudPage = c.page;
        const std::string row = RowText(OwnRows(world, h), c.row);
        EXPECT_EQ(row.substr(0, c.shown.size()), c.shown) << row;
    }
}

}  // namespace
