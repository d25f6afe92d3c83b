// Flights end to end: telemetry, the end of a run, docking with saving and
// loading back, the script's keys and texts, and saves that are never
// half-written.
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <map>

#include "hostsim_run.h"

namespace apptest {
namespace {

constexpr double kGM = 3.986004418e14;      // Earth [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;  // [m]
constexpr double kOrbitRadius = 6771000.0;  // [m]
constexpr double kProbeThrust = 2000.0;     // Probe's main engine [N]

// Columns by name, rows as numbers where they are numbers.
struct Table {
    std::map<std::string, std::size_t> col;
    std::vector<std::vector<std::string>> rows;
    double Num(std::size_t row, const std::string& name) const {
        auto it = col.find(name);
        EXPECT_NE(it, col.end()) << "no column " << name;
        if (it == col.end() || it->second >= rows[row].size()) return NAN;
        const std::string& s = rows[row][it->second];
        return s.empty() ? NAN : std::stod(s);
    }
    std::string Str(std::size_t row, const std::string& name) const { return rows[row].at(col.at(name)); }
};

Table ReadTelemetry(const std::string& path) {
    Table t;
    auto rows = ReadCsv(path);
    EXPECT_FALSE(rows.empty()) << path << " is empty";
    if (rows.empty()) return t;
    for (std::size_t i = 0; i < rows[0].size(); ++i) t.col[rows[0][i]] = i;
    t.rows.assign(rows.begin() + 1, rows.end());
    return t;
}

std::string Probes() { return "--modules '" + ProbeModules() + "'"; }
std::string Markers() { return "--modules '" + MarkerModules() + "'"; }

class FlightTest : public HostsimTest {};

// A 10 s coast sampled every 2 s: the documented columns, one row per sample
// at the sample times, and a circular orbit where Kepler puts it.
TEST_F(FlightTest, CoastTelemetryHasTheDocumentedColumnsAndOneRowPerSample) {
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    RunResult r = Hostsim("run s.scn --until 10 --telemetry t.csv --every 2 --save end.scn " + Probes());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "stderr is not a terminal: no progress line";

    auto header = Lines(ReadFile(Path("t.csv"))).at(0);
    EXPECT_EQ(header,
              "time_s,mjd,vessel,ref,rx_m,ry_m,rz_m,vx_mps,vy_mps,vz_mps,alt_m,pe_alt_m,ap_alt_m,"
              "alpha_rad,beta_rad,gamma_rad,wx_radps,wy_radps,wz_radps,mass_kg,prop0_kg,"
              "lvl_main,lvl_retro,lvl_hover,lvl_pitchup,lvl_pitchdown,lvl_yawleft,lvl_yawright,lvl_bankleft,"
              "lvl_bankright,lvl_right,lvl_left,lvl_up,lvl_down,lvl_forward,lvl_back,dynp_pa,statp_pa,"
              "nongrav_dv_mps");
    Table t = ReadTelemetry(Path("t.csv"));
    ASSERT_EQ(t.rows.size(), 6u);
    const double omega = std::sqrt(kGM / (kOrbitRadius * kOrbitRadius * kOrbitRadius));
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        double time = 2.0 * static_cast<double>(i);
        EXPECT_EQ(t.rows[i].size(), t.col.size());
        EXPECT_NEAR(t.Num(i, "time_s"), time, 1e-6);
        EXPECT_NEAR(t.Num(i, "mjd"), 51982.0 + time / 86400.0, 1e-8);
        EXPECT_EQ(t.Str(i, "vessel"), "P1");
        EXPECT_EQ(t.Str(i, "ref"), "Earth");
        EXPECT_NEAR(t.Num(i, "rx_m"), kOrbitRadius * std::cos(omega * time), 1.0);
        EXPECT_NEAR(t.Num(i, "ry_m"), 0.0, 1e-3);
        EXPECT_NEAR(t.Num(i, "rz_m"), kOrbitRadius * std::sin(omega * time), 1.0);
        EXPECT_NEAR(t.Num(i, "vz_mps"), 7672.598 * std::cos(omega * time), 0.01);
        EXPECT_NEAR(t.Num(i, "alt_m"), kOrbitRadius - kEarthRadius, 1.0);
        EXPECT_NEAR(t.Num(i, "pe_alt_m"), 400000.0, 5.0);
        EXPECT_NEAR(t.Num(i, "ap_alt_m"), 400000.0, 5.0);
        EXPECT_NEAR(t.Num(i, "lvl_main"), 0.0, 0.0);
        EXPECT_EQ(t.Num(i, "dynp_pa"), 0.0) << "no air at 400 km";
        EXPECT_EQ(t.Num(i, "statp_pa"), 0.0);
        EXPECT_NEAR(t.Num(i, "nongrav_dv_mps"), 0.0, 1e-9) << "a coast feels no force";
        EXPECT_EQ(t.Num(i, "mass_kg"), t.Num(0, "mass_kg"));
    }
    EXPECT_NE(r.out.find("P1 (Probe): Earth, altitude 400.0 km, Pe 400.0 km, Ap 400.0 km"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Telemetry: t.csv (6 rows)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saved state: end.scn"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Log: end.log"), std::string::npos) << "the log goes beside the save:\n" << r.out;
    EXPECT_TRUE(Exists(Path("end.log")));
    EXPECT_NE(ReadFile(Path("end.scn")).find("P1:Probe"), std::string::npos);
}

// Five seconds at full main thrust: the group level, a propellant use at a
// steady rate and the accelerometer's velocity change of the rocket equation.
TEST_F(FlightTest, BurnShowsInLevelPropellantAndNonGravitationalVelocityChange) {
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    Write("burn.mis", "0 focus P1\n0 throttle main 1\n5 throttle main 0\n");
    RunResult r = Hostsim("run s.scn --script burn.mis --until 10 --telemetry t.csv --every 1 " + Probes());
    ASSERT_EQ(r.status, 0) << r.err;
    Table t = ReadTelemetry(Path("t.csv"));
    ASSERT_EQ(t.rows.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(t.Num(i, "lvl_main"), i < 5 ? 1.0 : 0.0) << "row " << i;

    const double used = t.Num(0, "prop0_kg") - t.Num(5, "prop0_kg");
    ASSERT_GT(used, 0.0);
    EXPECT_NEAR(t.Num(0, "prop0_kg") - t.Num(2, "prop0_kg"), used * 2.0 / 5.0, 1e-6) << "steady flow";
    EXPECT_DOUBLE_EQ(t.Num(10, "prop0_kg"), t.Num(5, "prop0_kg")) << "no flow after the cut-off";
    EXPECT_NEAR(t.Num(0, "mass_kg") - t.Num(10, "mass_kg"), used, 1e-6);

    const double m0 = t.Num(0, "mass_kg"), m1 = t.Num(5, "mass_kg");
    const double ve = kProbeThrust * 5.0 / used;  // exhaust velocity from the flow
    EXPECT_NEAR(t.Num(5, "nongrav_dv_mps"), ve * std::log(m0 / m1), 1e-3 * ve * std::log(m0 / m1));
    EXPECT_NEAR(t.Num(10, "nongrav_dv_mps"), t.Num(5, "nongrav_dv_mps"), 1e-9);
    EXPECT_NEAR(t.Num(2, "nongrav_dv_mps"), kProbeThrust * 2.0 / m0, 0.01 * kProbeThrust * 2.0 / m0);
    // Prograde thrust raises the apoapsis; the burn point stays the periapsis.
    EXPECT_GT(t.Num(10, "ap_alt_m"), t.Num(0, "ap_alt_m") + 10.0);
}

// Two vessels give two rows a sample; a vessel deleted by the script stops
// at once and is neither saved nor summed up.
TEST_F(FlightTest, DeletedVesselLeavesTelemetrySaveAndSummary) {
    Write("s.scn", Scenario(ProbeInOrbit("P1") + ProbeInOrbit("P2", 1000.0)));
    Write("del.mis", "4 delete P2\n");
    RunResult r = Hostsim("run s.scn --script del.mis --until 8 --telemetry t.csv --every 2 --save end.scn " + Probes());
    ASSERT_EQ(r.status, 0) << r.err;
    Table t = ReadTelemetry(Path("t.csv"));
    std::map<std::string, int> rowsOf;
    for (std::size_t i = 0; i < t.rows.size(); ++i) rowsOf[t.Str(i, "vessel")]++;
    EXPECT_EQ(rowsOf["P1"], 5);
    EXPECT_EQ(rowsOf["P2"], 2) << "rows at 0 and 2 s only";
    std::string saved = ReadFile(Path("end.scn"));
    EXPECT_NE(saved.find("P1:Probe"), std::string::npos);
    EXPECT_EQ(saved.find("P2:"), std::string::npos) << saved;
    EXPECT_EQ(r.out.find("P2 (Probe)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("P1 (Probe)"), std::string::npos) << r.out;
}

// --telemetry-state columns come from each vessel's own saved lines at the
// row's time: the module's line follows what the script typed into it, the
// host's FUEL line follows the burn (100 N at 3000 m/s: 1/30 kg/s), and a key
// no line has gives an empty field.
TEST_F(FlightTest, StateColumnsFollowTheVesselsSavedLines) {
    std::string marker = ProbeInOrbit("M1", 0.0, "Marker");
    marker.insert(marker.find("END\n"), "  MARKER_NOTE first\n");
    Write("s.scn", Scenario(marker));
    Write("s.mis", "0 focus M1\n0 throttle main 1\n2 key ALT+C\n+0 type second, with a comma\n");
    RunResult r = Hostsim("run s.scn --script s.mis --until 3 --telemetry t.csv --every 1 "
                          "--telemetry-state 'marker_note,FUEL, NO_SUCH_KEY' " + Markers());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ReadFile(Path("t.csv"));
    auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_NE(lines[0].find(",nongrav_dv_mps,marker_note,FUEL,NO_SUCH_KEY"), std::string::npos) << lines[0];
    for (int t = 0; t <= 3; ++t) {
        const std::string& row = lines[1 + t];
        const std::string note = t < 2 ? ",first," : ",\"second, with a comma\",";
        EXPECT_NE(row.find(note), std::string::npos) << row;
        std::size_t fuel = row.find(note) + note.size();
        ASSERT_EQ(row.substr(fuel, 2), "0:") << row;
        EXPECT_NEAR(std::stod(row.substr(fuel + 2)), 50.0 - t / 30.0, 1e-9) << row;
        EXPECT_EQ(row.back(), ',') << "no line has NO_SUCH_KEY: " << row;
    }
}

// A key with a control character is refused before the flight; a key that
// no row ever found gets one warning naming it (its column stays, empty).
TEST_F(FlightTest, StateKeysAreCheckedAndAMissingOneIsNamed) {
    Write("s.scn", Scenario(ProbeInOrbit("P1") + ProbeInOrbit("P2", 1000.0)));
    struct Case {
        std::string keys;  // as sh reads it
        int status;
        std::vector<std::string> warned;  // each once in stderr
        std::string refused;              // in stderr when the run is refused
    } cases[] = {
        {"'FUEL,STATUS'", 0, {}, ""},
        {"'fuel,BATTERY CHARG'", 0, {"'BATTERY CHARG'"}, ""},
        {"'NO_SUCH,FUEL,OTHER KEY'", 0, {"'NO_SUCH'", "'OTHER KEY'"}, ""},
        {"\"$(printf 'FU\\001EL')\"", 1, {}, "key 'FU?EL' holds a control character"},
        {"\"$(printf 'BATTERY\\tCHARGE')\"", 1, {}, "key 'BATTERY?CHARGE' holds a control character"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Path("t.csv"));
        RunResult r = Hostsim("run s.scn --until 2 --telemetry t.csv --every 1 -q --telemetry-state " + c.keys + " " +
                              Probes());
        EXPECT_EQ(r.status, c.status) << c.keys << ": " << r.err;
        std::size_t warnings = 0;
        for (std::size_t at = 0; (at = r.err.find("warning", at)) != std::string::npos; ++at) ++warnings;
        EXPECT_EQ(warnings, c.warned.size()) << c.keys << ": " << r.err;
        for (const std::string& w : c.warned) {
            const std::string line = "--telemetry-state key " + w + " is in no vessel's saved state";
            EXPECT_NE(r.err.find(line), std::string::npos) << c.keys << ": " << r.err;
            EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "one warning for " << w;
        }
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.refused), std::string::npos) << r.err;
            EXPECT_FALSE(Exists(Path("t.csv")));
        } else {
            EXPECT_EQ(Lines(ReadFile(Path("t.csv"))).size(), 7u) << "two vessels, three rows each";
        }
    }
}

// Paths with no angular momentum (straight up or down) and open ones: the
// apoapsis is where energy alone puts it, v^2/2 - GM/r = -GM/r_ap, the same
// at every row and in the summary, and the periapsis of a radial path is the
// centre; an open path has no apoapsis, "escape".
TEST_F(FlightTest, RadialAndOpenPathsHaveTheApoapsisTheirEnergyGives) {
    struct Case {
        const char* name;
        std::string vel;    // the VEL line at 400 km on the x axis; empty: at rest
        double apAlt;       // [m]; NAN: open
        double peAlt;       // [m]
        std::string shown;  // in the summary
    } cases[] = {
        {"at_rest", "", kOrbitRadius - kEarthRadius, -kEarthRadius, "Pe -6371.0 km, Ap 400.0 km"},
        {"straight_up", "VEL 5000 0 0", 1.0 / (1.0 / kOrbitRadius - 5000.0 * 5000.0 / (2 * kGM)) - kEarthRadius,
         -kEarthRadius, "Ap 2225."},
        {"straight_up_too_fast", "VEL 12000 0 0", NAN, -kEarthRadius, "Pe -6371.0 km, Ap escape"},
        // Sideways, faster than escape (10850 m/s): periapsis here, no apoapsis.
        {"hyperbola", "VEL 0 0 12000", NAN, kOrbitRadius - kEarthRadius, "Pe 400.0 km, Ap escape"},
    };
    for (const Case& c : cases) {
        Write("r.scn", Scenario("P:Probe\n  STATUS Orbiting Earth\n  POS 6771000 0 0\n" +
                                (c.vel.empty() ? "" : "  " + c.vel + "\n") + "END\n"));
        RunResult r = Hostsim("run r.scn --until 20 --telemetry t.csv --every 2 " + Probes());
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.name << ": " << r.out;
        Table t = ReadTelemetry(Path("t.csv"));
        ASSERT_EQ(t.rows.size(), 11u) << c.name;
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            if (std::isnan(c.apAlt)) {
                EXPECT_EQ(t.Str(i, "ap_alt_m"), "") << c.name << " row " << i;
            } else {
                EXPECT_NEAR(t.Num(i, "ap_alt_m"), c.apAlt, 5.0) << c.name << " row " << i;
            }
            EXPECT_NEAR(t.Num(i, "pe_alt_m"), c.peAlt, 5.0) << c.name << " row " << i;
        }
    }
}

struct StopCase {
    const char* name;
    std::string script;  // empty: none
    std::string args;
    std::string flew;    // expected in the summary
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopTest : public HostsimTest, public ::testing::WithParamInterface<StopCase> {};

// The run ends at --until (an accelerated frame is shortened to land on it,
// down to the base step and no further), or at the script's last action.
TEST_P(StopTest, RunEndsWhereItShould) {
    const StopCase& c = GetParam();
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    std::string args = c.args;
    if (!c.script.empty()) args += " --script s.mis", Write("s.mis", c.script);
    RunResult r = Hostsim("run s.scn " + args + " " + Probes());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.flew), std::string::npos) << "expected '" << c.flew << "' in:\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Hostsim, StopTest,
    ::testing::Values(
        StopCase{"until", "", "--until 2.5", "Flew 2.5 s of simulated time"},
        StopCase{"until_frames", "", "--until 2.5", ", 25 frames."},
        StopCase{"until_zero", "", "--until 0", "Flew 0.0 s of simulated time"},
        StopCase{"until_with_accel_lands_on_time", "", "--until 2.5 --accel 10", "Flew 2.5 s"},
        StopCase{"until_with_accel_frames", "", "--until 2.5 --accel 10", ", 3 frames."},
        StopCase{"until_between_steps_keeps_the_step", "", "--until 0.25", "Flew 0.3 s of simulated time in"},
        StopCase{"accel_frame_not_below_step", "", "--until 1.05 --accel 10", "Flew 1.1 s"},
        StopCase{"script_end", "0 focus P1\n+3 hud\n", "", "Flew 3.0 s"},
        StopCase{"accel_action", "1 accel 10\n3 hud P1\n", "", ", 12 frames."},
        StopCase{"until_before_script_end", "0 focus P1\n5 hud\n", "--until 1", "1 script action(s) after --until"},
        StopCase{"until_after_script_end", "0 focus P1\n", "--until 1.5", "Flew 1.5 s"}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// Docking from the script is saved on both vessels, survives loading the save
// back (the stack then moves as one body and can be undocked), and undocking
// removes it from the next save.
TEST_F(FlightTest, DockUndockSaveAndLoadBack) {
    Write("s.scn", Scenario(ProbeInOrbit("P1") + ProbeInOrbit("P2", 1000.0)));
    Write("dock.mis",
          "0 dock P1 0 P2 1\n"
          "1 save docked.scn\n"
          "2 undock P1 0\n"
          "3 save undocked.scn\n");
    RunResult r = Hostsim("run s.scn --script dock.mis " + Probes());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string docked = ReadFile(Path("docked.scn"));
    auto p2 = docked.find("P2:Probe");
    ASSERT_NE(p2, std::string::npos) << docked;
    EXPECT_NE(docked.substr(0, p2).find("DOCK 0:P2:1"), std::string::npos) << docked;
    EXPECT_NE(docked.substr(p2).find("DOCK 1:P1:0"), std::string::npos) << docked;
    EXPECT_EQ(ReadFile(Path("undocked.scn")).find("DOCK"), std::string::npos);
    std::string log = ReadFile(Path("s.log"));  // named after the scenario
    EXPECT_NE(log.find("hostsim: dock P1 port 0 to P2 port 1"), std::string::npos) << log;
    EXPECT_NE(log.find("hostsim: undock P1 port 0"), std::string::npos) << log;

    // Loaded back, the pair is still one rigid body: its spacing does not change.
    RunResult again = Hostsim("run docked.scn --until 5 --telemetry t.csv --every 5 --save again.scn " + Probes());
    ASSERT_EQ(again.status, 0) << again.err;
    std::string resaved = ReadFile(Path("again.scn"));
    EXPECT_NE(resaved.find("DOCK 0:P2:1"), std::string::npos) << resaved;
    EXPECT_NE(resaved.find("DOCK 1:P1:0"), std::string::npos) << resaved;
    Table t = ReadTelemetry(Path("t.csv"));
    ASSERT_EQ(t.rows.size(), 4u);
    auto spacing = [&t](std::size_t a, std::size_t b) {
        return std::hypot(t.Num(a, "rx_m") - t.Num(b, "rx_m"), t.Num(a, "ry_m") - t.Num(b, "ry_m"),
                          t.Num(a, "rz_m") - t.Num(b, "rz_m"));
    };
    EXPECT_LT(spacing(0, 1), 100.0) << "docking brought P2 to P1";
    EXPECT_NEAR(spacing(2, 3), spacing(0, 1), 1e-3);

    Write("undock.mis", "0 undock P2 1\n");
    RunResult parted = Hostsim("run docked.scn --script undock.mis --save parted.scn " + Probes());
    ASSERT_EQ(parted.status, 0) << parted.err;
    EXPECT_EQ(ReadFile(Path("parted.scn")).find("DOCK"), std::string::npos);
}

// Keys go to the focused vessel with their modifiers, typed text answers the
// box the key opened ('#' and all), generic messages carry their text, and
// the log records both what the script did and what the module answered.
TEST_F(FlightTest, KeysTypedTextAndGenericMessagesReachTheModule) {
    Write("m.scn", Scenario(ProbeInOrbit("M1", 0.0, "Marker") + ProbeInOrbit("M2", 500.0, "Marker")));
    Write("s.mis",
          "# keys and texts\n"
          "0 focus M2\n"
          "0.5 key ALT+C\n"
          "+0 type again\n"
          "+0 type first\n"
          "0.5 focus M1\n"
          "1 key ALT+C\n"
          "+0 type hello world # kept\n"
          "2 key ctrl+k   # a comment\n"
          "3 key DELETE\n"
          "4 generic M1 7 3 some text\n"
          "5 generic M2 1 1\n");
    RunResult r = Hostsim("run m.scn --script s.mis --save end.scn " + Markers());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log = ReadFile(Path("end.log"));
    const std::vector<std::string> inOrder = {
        "Marker M2 key 0x2E ctrl=0 alt=1",
        "Marker got 'again'",
        "(the box stays open)",
        "Marker got 'first'",
        "Marker M1 key 0x2E ctrl=0 alt=1",
        "Marker got 'hello world # kept'",
        "Marker M1 key 0x25 ctrl=1 alt=0",
        "Marker M1 key 0xD3 ctrl=0 alt=0",
        "hostsim: key DELETE on M1 (not consumed)",
        "Marker generic 7 3 some text",
        "hostsim: generic 7 3 to M1 'some text' returned 10",
        "Marker generic 1 1 (none)",
    };
    std::size_t at = 0;
    for (const std::string& s : inOrder) {
        std::size_t found = log.find(s, at);
        EXPECT_NE(found, std::string::npos) << "'" << s << "' missing or out of order in:\n" << log;
        if (found != std::string::npos) at = found + s.size();
    }
    std::string saved = ReadFile(Path("end.scn"));
    EXPECT_NE(saved.find("MARKER_NOTE hello world # kept"), std::string::npos) << saved;
    EXPECT_NE(saved.find("MARKER_NOTE first"), std::string::npos) << saved;
    // The terminal shows the log as it comes, with the time of each line.
    EXPECT_NE(r.out.find("[      1.0] Marker M1 key 0x2E ctrl=0 alt=1"), std::string::npos) << r.out;

    RunResult quiet = Hostsim("run m.scn --script s.mis --quiet --log q.log " + Markers());
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "") << "--quiet prints nothing";
    EXPECT_NE(ReadFile(Path("q.log")).find("Marker got 'hello world # kept'"), std::string::npos);
}

// A save is whole or absent. With the file size limited below the save's size
// the write fails: the run says so, the earlier file of that name is intact
// and no temporary file is left behind.
TEST_F(FlightTest, SaveIsNeverHalfWritten) {
    std::string ships;
    for (int i = 0; i < 60; ++i) ships += ProbeInOrbit("Probe-" + std::to_string(i), 100.0 * i);
    Write("many.scn", Scenario(ships));
    Write("end.scn", "OLD\n");
    Write("mid.scn", "OLD\n");
    Write("s.mis", "0 save mid.scn\n");
    // 4 blocks of 512 bytes (dash) or 1024 (bash): far below a 60-vessel save.
    const std::string limit = "trap '' XFSZ; ulimit -f 4;";

    RunResult r = Hostsim("run many.scn --until 0.1 --save end.scn --log run.log --quiet " + Probes(), limit);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("end.scn"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("end.scn")), "OLD\n");

    RunResult s = Hostsim("run many.scn --script s.mis --log run.log --quiet " + Probes(), limit);
    EXPECT_NE(s.status, 0);
    EXPECT_NE(s.err.find("s.mis:1: save: mid.scn"), std::string::npos) << s.err;
    EXPECT_EQ(ReadFile(Path("mid.scn")), "OLD\n");

    for (const std::string& f : Files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << "left behind: " << f;

    // Without the limit the same save goes through.
    RunResult ok = Hostsim("run many.scn --until 0.1 --save end.scn --quiet " + Probes());
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ReadFile(Path("end.scn")).find("Probe-59:Probe"), std::string::npos);
}

// Docking an orbiting vessel to a landed one gives one stack resting on the
// ground, whichever side the script names first: the landed probe keeps its
// place (r = 6371000 m + 1 m for its touchdown points below it), the other is
// brought to it port to port (the ports are 2 m ahead of and behind each
// probe: 4 m apart along z), and nothing of the stack moves, then or later.
TEST_F(FlightTest, DockingToALandedVesselGivesOneRestingStack) {
    Write("s.scn", Scenario("Probe-1:Probe\n  STATUS Landed Earth\n  POS 1 0 0\nEND\n" + ProbeInOrbit("Probe-2", 50.0)));
    for (const char* dock : {"0 dock Probe-1 0 Probe-2 1\n", "0 dock Probe-2 1 Probe-1 0\n"}) {
        SCOPED_TRACE(dock);
        Write("s.mis", dock);
        ASSERT_EQ(Hostsim("run s.scn --script s.mis --until 3 --save a.scn --quiet " + Probes()).status, 0);
        ASSERT_EQ(Hostsim("run a.scn --until 10 --save b.scn --quiet " + Probes()).status, 0);
        for (const char* file : {"a.scn", "b.scn"}) {
            const std::string saved = ReadFile(Path(file));
            for (const char* v : {"Probe-1:Probe\n", "Probe-2:Probe\n"}) {
                std::size_t at = saved.find(v);
                ASSERT_NE(at, std::string::npos) << saved;
                const std::string block = saved.substr(at, saved.find("END\n", at) - at);
                EXPECT_NE(block.find("  STATUS Landed Earth\n"), std::string::npos) << block;
                EXPECT_NE(block.find("  VEL 0 0 0\n"), std::string::npos) << block;
                EXPECT_NE(block.find("  ANGVEL 0 0 0\n"), std::string::npos) << block;
                const std::string pos = block.substr(block.find("  POS ") + 6);
                double x = NAN, y = NAN, z = NAN;
                std::sscanf(pos.c_str(), "%lf %lf %lf", &x, &y, &z);
                EXPECT_NEAR(x, kEarthRadius + 1.0, 1e-6) << block;
                EXPECT_NEAR(y, 0.0, 1e-6) << block;
                EXPECT_NEAR(z, std::string(v) == "Probe-1:Probe\n" ? 0.0 : 4.0, 1e-6) << block;
            }
        }
    }
}

// A save, the telemetry or a script's save whose name is a FIFO or a device
// is written into, never replaced by a regular file; a symbolic link stays a
// link while the file it points at is replaced.
TEST_F(FlightTest, SavesWriteIntoFifosAndDevicesWithoutReplacingThem) {
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    Write("s.mis", "1 save mid.fifo\n");
    for (const char* f : {"end.fifo", "t.fifo", "mid.fifo"}) ASSERT_EQ(mkfifo(Path(f).c_str(), 0600), 0) << f;
    // A reader on each FIFO, as a user's would be; opening each for reading and
    // writing afterwards lets a reader go even if the run never wrote to it.
    RunResult r = Shell("{ cat end.fifo > end.txt & cat t.fifo > t.txt & cat mid.fifo > mid.txt & '" HOSTSIM_EXE
                        "' run s.scn --script s.mis --until 2 --save end.fifo --telemetry t.fifo --every 1 --quiet " +
                        Probes() + "; rc=$?; for f in end.fifo t.fifo mid.fifo; do : <> $f; done; wait; exit $rc; }");
    ASSERT_EQ(r.status, 0) << r.err;
    auto isFifo = [&](const char* f) {
        struct stat st {};
        return lstat(Path(f).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    };
    for (const char* f : {"end.fifo", "t.fifo", "mid.fifo"}) EXPECT_TRUE(isFifo(f)) << f << " was replaced";
    EXPECT_NE(ReadFile(Path("end.txt")).find("P1:Probe\n"), std::string::npos);
    EXPECT_NE(ReadFile(Path("mid.txt")).find("P1:Probe\n"), std::string::npos);
    EXPECT_EQ(Lines(ReadFile(Path("t.txt"))).size(), 4u) << "header and rows at 0, 1 and 2 s";
    for (const std::string& f : Files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << "left behind: " << f;

    Write("real.scn", "OLD\n");
    std::filesystem::create_symlink("real.scn", Path("link.scn"));
    ASSERT_EQ(Hostsim("run s.scn --until 1 --save link.scn --quiet " + Probes()).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.scn")));
    EXPECT_NE(ReadFile(Path("real.scn")).find("P1:Probe\n"), std::string::npos);

    // A device node of our own (the null device's numbers), where the rights allow one.
    if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "no rights to make a device";
    ASSERT_EQ(Hostsim("run s.scn --until 1 --save null --telemetry null --quiet " + Probes()).status, 0);
    struct stat st {};
    ASSERT_EQ(lstat(Path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
}

// Stopped by a signal, a run ends cleanly between frames: a clear message,
// exit status 130, and neither a save nor telemetry, whole or partial. So it
// does at the largest time acceleration with a row every step, where each
// frame passes 100000 telemetry times.
TEST_F(FlightTest, InterruptedRunWritesNothing) {
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    for (const char* sig : {"TERM", "INT"}) {
        for (const char* args : {"--until 1e9 --every 1", "--until 1e10 --accel 1e5 --every 0.1"}) {
            SCOPED_TRACE(std::string(sig) + " " + args);
            // The signal goes once the run has created its log, which it does
            // after taking over the signals; the run is far too long to end by
            // itself first. (A background job of a shell ignores SIGINT unless
            // it is given back its default first.)
            RunResult r = Shell(std::string("{ (trap - INT; exec '" HOSTSIM_EXE "' run s.scn --save end.scn --log run.log "
                                            "--telemetry t.csv ") + args + " " + Probes() +
                                ") & pid=$!; while [ ! -e run.log ] && kill -0 $pid 2>/dev/null; do sleep 0.02; done; "
                                "kill -" + sig + " $pid; wait $pid; }");
            EXPECT_EQ(r.status, 130) << r.err;
            EXPECT_NE(r.err.find("interrupted at t = "), std::string::npos) << r.err;
            EXPECT_FALSE(Exists(Path("end.scn")));
            EXPECT_FALSE(Exists(Path("t.csv")));
            for (const std::string& f : Files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << "left behind: " << f;
            std::filesystem::remove(Path("run.log"));
        }
    }
}

// An unknown line is kept whole, however long, up to the longest line a
// scenario may hold.
TEST_F(FlightTest, LongUnknownLinesAreKeptWhole) {
    const std::string line = "MYLINE " + std::string(65529, 'A');  // 65536 characters
    std::string probe = ProbeInOrbit("P1");
    probe.insert(probe.find("END\n"), "  " + line + "\n  OTHER " + std::string(10000, 'B') + "\n");
    Write("s.scn", Scenario(probe));
    RunResult r = Hostsim("run s.scn --until 1 --save end.scn --quiet " + Probes());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = ReadFile(Path("end.scn"));
    EXPECT_NE(saved.find("\n  " + line + "\n"), std::string::npos);
    EXPECT_NE(saved.find("\n  OTHER " + std::string(10000, 'B') + "\n"), std::string::npos);
}

// A reader that stops reading early (| head) does not stop the run: the
// saved state and the telemetry are still written in full.
TEST_F(FlightTest, ClosedOutputPipeDoesNotLoseTheFiles) {
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    Write("s.mis", "0 focus P1\n+1 hud\n+1 hud\n+1 hud\n+1 hud\n+1 hud\n+1 hud\n+1 hud\n+1 hud\n");
    // Lines of log echo: far more than a pipe holds, written after head quits.
    RunResult r = Shell("'" HOSTSIM_EXE "' run s.scn --script s.mis --until 600 --hud P1 --hud-every 0.1 --save end.scn "
                        "--telemetry t.csv --every 100 " + Probes() + " | head -c 10");
    EXPECT_EQ(r.out.size(), 10u);
    EXPECT_NE(ReadFile(Path("end.scn")).find("P1:Probe"), std::string::npos);
    EXPECT_EQ(Lines(ReadFile(Path("t.csv"))).size(), 8u) << "header and 7 samples";
}

// Telemetry is an output like the save: a failed run leaves none behind.
TEST_F(FlightTest, FailedRunLeavesNoTelemetry) {
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    Write("s.mis", "0 focus P1\n2 type too early\n");
    RunResult r = Hostsim("run s.scn --script s.mis --telemetry t.csv --every 1 " + Probes());
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(Exists(Path("t.csv")));
    for (const std::string& f : Files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << "left behind: " << f;
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// On a terminal a run that has taken longer than --progress-after reports its
// progress on stderr; --quiet silences it, and so does a delay the run never
// reaches. (`script` gives the run a terminal.) The delays are chosen so that
// no outcome depends on how fast the machine flies the frames.
TEST_F(FlightTest, ProgressLineOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    const std::string run = "run s.scn --until 100 --dt 0.1 " + Probes();
    auto onTerminal = [&](const std::string& extra) {
        return Shell("script -q -c \"'" HOSTSIM_EXE "' " + run + extra + " >/dev/null\" /dev/null");
    };
    RunResult tty = onTerminal(" --progress-after 0");
    ASSERT_EQ(tty.status, 0) << tty.err;
    EXPECT_NE(tty.out.find("s simulated, x"), std::string::npos) << tty.out;
    RunResult quiet = onTerminal(" --progress-after 0 --quiet");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find("simulated, x"), std::string::npos) << quiet.out;
    RunResult notYet = onTerminal(" --progress-after 100000");
    ASSERT_EQ(notYet.status, 0) << notYet.err;
    EXPECT_EQ(notYet.out.find("simulated, x"), std::string::npos) << notYet.out;
    // Off a terminal there is never a progress line, however long the run.
    RunResult piped = Hostsim(run + " --progress-after 0");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find("simulated, x"), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A script's acceleration during a burn is flown at the burn's cap, and the
// log says so once, naming the vessel that holds it.
TEST_F(FlightTest, AnAccelerationAVesselHoldsLowerIsLoggedAsFlown) {
    Write("a.mis", "0 focus Pelmarin-1\n1 generic Pelmarin-1 11604 0 BURN FOR DV 100\n100 accel 1000\n");
    RunResult r = Hostsim("run '" + std::string(TEST_SOURCE_DIR) +
                          "/scenarios/commanded-burn.scn' --script a.mis --until 600 --quiet --log l.log --modules '" +
                          ProbeModules() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = ReadFile(Path("l.log"));
    const std::string line = "hostsim: time acceleration 1000 asked, flown at 10 (held by Pelmarin-1)\n";
    const std::size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged once";
    EXPECT_NE(log.find("Pelmarin-1: event: engines off, dV 99."), std::string::npos) << log;
}

// The pointing columns read the few saved lines they need: a burn to an orbit
// (the default mission's) owns the attitude from its turn on, and the track
// column says so, where the pilot's Sun mode stood before.
TEST_F(FlightTest, TrackColumnNamesTheBurnToAnOrbitFromItsTurnOn) {
    const std::string dir = std::string(TEST_SOURCE_DIR) + "/scenarios/";
    RunResult r = Hostsim("run '" + dir + "default.scn' --script '" + dir +
                          "default.mis' --until 2000 --quiet --telemetry t.csv --every 10 --telemetry-pointing "
                          "--modules '" + ProbeModules() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    Table t = ReadTelemetry(Path("t.csv"));
    std::vector<std::string> held;  // the Pelmarin's references, each change once
    for (std::size_t i = 0; i < t.rows.size(); ++i)
        if (t.Str(i, "vessel") == "Pelmarin-1" && (held.empty() || held.back() != t.Str(i, "track")))
            held.push_back(t.Str(i, "track"));
    EXPECT_EQ(held, (std::vector<std::string>{"FREE", "SUN", "BURN GUIDED"}));
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Two runs never write one log: a log another run holds is refused before
// the flight, and left as it was.
TEST_F(FlightTest, ALogAnotherRunWritesIsRefused) {
    Write("s.scn", Scenario(ProbeInOrbit("P1")));
    Write("busy.log", "the other run's lines\n");
    const int fd = open(Path("busy.log").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    RunResult r = Hostsim("run s.scn --until 1 --log busy.log " + Probes());
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("busy.log: another run is writing this log"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("busy.log")), "the other run's lines\n");
    EXPECT_EQ(Hostsim("run s.scn --until 1 --log busy.log " + Probes()).status, 0) << "free again";
}

}  // namespace
}  // namespace apptest
