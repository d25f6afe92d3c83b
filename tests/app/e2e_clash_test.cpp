// No output may replace an input or another output, however it is spelled:
// each clash is refused naming both files, with a non-zero exit, and every
// file of the folder is left as it was.
#include <filesystem>
#include <map>

#include "hostsim_run.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

struct Clash {
    const char* name;
    std::string args;                   // after "hostsim"; PROBE names the modules
    std::vector<std::string> expected;  // each found in stderr
};

void PrintTo(const Clash& c, std::ostream* os) { *os << c.name; }

class ClashTest : public HostsimTest, public ::testing::WithParamInterface<Clash> {
protected:
    // Every file of the folder (links as what they point to) and its content.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out[e.path().filename().string() + (fs::is_symlink(e.symlink_status()) ? " (link)" : "")] =
                ReadFile(e.path().string());
        return out;
    }
    void SetUp() override {
        HostsimTest::SetUp();
        Write("orbit.scn", Scenario(ProbeInOrbit("P1")));
        Write("m.mis", "0 focus P1\n+1 type LOAD COMMANDS c.cmd\n+1 save mid.scn\n");
        Write("c.cmd", "; nothing to do\n");
        // A commands file loaded only by another, and one only a saved queue loads.
        Write("outer.cmd", "51982.001 LOAD COMMANDS inner.cmd\n");
        Write("inner.cmd", "51982.002 PDOT 0.1\n");
        Write("nest.mis", "0 focus P1\n+1 type LOAD COMMANDS outer.cmd\n");
        Write("nest-save.mis", "0 focus P1\n+1 type LOAD COMMANDS outer.cmd\n+1 save inner.cmd\n");
        std::string queued = Scenario(ProbeInOrbit("P1"));
        queued.insert(queued.find("END\n"), "  QUEUED COMMAND 51982.001 1 LOAD COMMANDS inner.cmd\n");
        Write("queued.scn", queued);
        Write("tel.csv", "time_s,vessel\n0,P1\n");
        Write("events.txt", "[      0.0] hello\n");
        Write("orbit.log", Scenario(ProbeInOrbit("P1")));  // a scenario named like a log
        Write("mid.scn", Scenario(ProbeInOrbit("P1")));
        fs::create_symlink("tel.csv", Path("tel-link.csv"));
        fs::create_hard_link(Path("orbit.scn"), Path("orbit-hard.scn"));
    }
};

TEST_P(ClashTest, IsRefusedNamingBothAndNothingChanges) {
    const Clash& c = GetParam();
    std::string args = c.args;
    for (std::size_t at; (at = args.find("PROBE")) != std::string::npos;)
        args.replace(at, 5, "--modules '" + ProbeModules() + "'");
    for (std::size_t at; (at = args.find("ABS/")) != std::string::npos;) args.replace(at, 4, dir_ + "/");
    const auto before = Snapshot();
    RunResult r = Hostsim(args);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string& e : c.expected) EXPECT_NE(r.err.find(e), std::string::npos) << e << " in: " << r.err;
    EXPECT_NE(r.err.find("is the same file as"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ClashTest,
    ::testing::Values(
        Clash{"log_is_scenario", "run orbit.scn --until 1 --log orbit.scn PROBE", {"--log orbit.scn", "the scenario orbit.scn"}},
        Clash{"log_is_script", "run orbit.scn --script m.mis --log ./m.mis PROBE", {"--log ./m.mis", "the script m.mis"}},
        Clash{"default_log_is_scenario", "run orbit.log --until 1 --save orbit.scn PROBE",
              {"the log orbit.log", "the scenario orbit.log"}},
        Clash{"save_is_telemetry", "run orbit.scn --until 20 --save out.scn --telemetry out.scn PROBE",
              {"--telemetry out.scn", "--save out.scn", "not another output"}},
        Clash{"svg_is_telemetry_by_link", "run orbit.scn --until 1 --telemetry tel.csv --hud-svg tel-link.csv PROBE",
              {"--hud-svg tel-link.csv", "--telemetry tel.csv"}},
        Clash{"telemetry_is_scenario_by_hard_link", "run orbit.scn --until 1 --telemetry orbit-hard.scn PROBE",
              {"--telemetry orbit-hard.scn", "the scenario orbit.scn"}},
        Clash{"script_save_is_scenario", "run mid.scn --script m.mis PROBE",
              {"the script's save (m.mis:3) mid.scn", "the scenario mid.scn"}},
        Clash{"log_is_commands_file", "run orbit.scn --script m.mis --log c.cmd PROBE",
              {"--log c.cmd", "the commands file (m.mis:2) c.cmd"}},
        Clash{"log_is_nested_commands_file", "run orbit.scn --script nest.mis --log inner.cmd PROBE",
              {"--log inner.cmd", "the commands file (loaded by outer.cmd) inner.cmd"}},
        Clash{"script_save_is_nested_commands_file", "run orbit.scn --script nest-save.mis PROBE",
              {"the script's save (nest-save.mis:3) inner.cmd", "the commands file (loaded by outer.cmd) inner.cmd"}},
        Clash{"log_is_commands_file_of_saved_queue", "run queued.scn --until 1 --log inner.cmd PROBE",
              {"--log inner.cmd", "the commands file (queued in the scenario) inner.cmd"}},
        Clash{"report_over_telemetry_by_absolute_path", "report tel.csv -o ABS/tel.csv",
              {"the telemetry tel.csv"}},
        Clash{"report_over_telemetry_by_link", "report tel.csv -o tel-link.csv", {"-o tel-link.csv", "the telemetry tel.csv"}},
        Clash{"report_over_events", "report tel.csv --events events.txt -o ./events.txt",
              {"-o ./events.txt", "--events events.txt"}}),
    [](const ::testing::TestParamInfo<Clash>& i) { return std::string(i.param.name); });

// What stays allowed: the end state saved over the scenario it came from
// (read whole first, replaced atomically), a script saving one file more
// than once, and devices, which several outputs may write into.
TEST_F(ClashTest, SaveOverItsScenarioScriptResavesAndDevicesAreAllowed) {
    Write("twice.mis", "0 save again.scn\n+1 save ./again.scn\n");
    RunResult r = Hostsim("run orbit.scn --script twice.mis --save orbit.scn --log /dev/null --telemetry /dev/null "
                          "-q --modules '" + ProbeModules() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(Path("orbit.scn")).find("P1:Probe"), std::string::npos);
    EXPECT_NE(ReadFile(Path("again.scn")).find("P1:Probe"), std::string::npos);
}

}  // namespace
}  // namespace apptest
