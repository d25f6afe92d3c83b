// Every bad input ends the run with a message naming the file, the line and
// what was expected, a non-zero exit, and no saved state.
#include <signal.h>

#include <filesystem>

#include "hostsim_run.h"

namespace apptest {
namespace {

// Runs hostsim on broken scenarios, scripts and command lines and checks what it says and what it
// leaves behind. Cases() is a table of inputs; for each row BadInputTest writes the files into the
// test's folder, swaps the module placeholders for real folders, runs the program and searches
// stderr for the expected texts. Plain tests beside it cover the command line without a flight, a
// module's request that is refused while the run goes on, and the signal state a started program
// inherits. Rows share nothing but the constant scenario strings.
struct BadInput {
    // Becomes the last part of the test's name, so gtest needs it to be unique and made of
    // letters, digits and underscores only.
    const char* name;
    // The contents are std::string, so they can hold a NUL: nul_in_a_line joins in std::string(1,
    // '\0') because a plain literal would be cut at that byte. A name may include a folder, as
    // mods/libBroken.so does.
    std::vector<std::pair<std::string, std::string>> files;  // written into the test's folder
    std::string args;                                       // after "run"; PROBE / MARKER name the modules
    // All of them must be found, but in whatever order and place, so a short one such as "--dt"
    // shows only that the message names the option.
    std::vector<std::string> expected;  // each found in stderr; "a|b" means a or b
};

// Names the case in gtest's messages rather than dumping its bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// A valid scenario, so a row that uses it fails for its script or its options alone. It holds two
// vessels because scripts dock, focus and delete P2 as well as P1.
const std::string kOk = Scenario(ProbeInOrbit("P1") + ProbeInOrbit("P2", 1000.0));
// Goes with the MARKER placeholder, which names the modules that provide this class. Its rows need
// a vessel whose ALT+C opens an input box that the first typed text closes, and one without a
// retro thruster group.
const std::string kMarker = Scenario(ProbeInOrbit("M1", 0.0, "Marker"));

// A ships block alone, so that line numbers read as in the text: the first
// vessel's header is line 2.
std::string Ships(const std::string& vessels) { return "BEGIN_SHIPS\n" + vessels + "END_SHIPS\n"; }
// Listed second in pos_missing_docked_to_later_vessel, so that Probe-1 is joined to a vessel the
// reader has not reached yet. It has a sound position of its own, 6771 km from the centre or 400
// km above a 6371 km Earth, which leaves Probe-1's missing POS as the one thing to complain about.
const std::string kProbe2 = "Probe-2:Probe\n  POS 6771000 0 0\n  VEL 0 0 7672.598\nEND\n";

// Expected line numbers count from 1 in the file as written, so adding a line to an input moves
// them. What is missing at the end of a file is reported one past its last line:
// scenario_without_ships has three lines and expects x.scn:4, the empty file expects x.scn:1. The
// 70007 characters of line_too_long are "MYLINE " (7) and 70000 letters, without the two leading
// blanks.
std::vector<BadInput> Cases() {
    return {
        {"missing_scenario", {}, "nofile.scn --until 1 PROBE", {"nofile.scn", "cannot read the scenario"}},
        {"scenario_is_folder", {}, ". --until 1 PROBE", {"it is a folder"}},
        {"missing_script", {{"ok.scn", kOk}}, "ok.scn --script none.mis PROBE", {"none.mis", "mission script"}},
        {"script_is_folder", {{"ok.scn", kOk}}, "ok.scn --script . PROBE", {"it is a folder"}},
        {"unknown_class",
         {{"u.scn", Scenario(ProbeInOrbit("X1", 0.0, "NoSuchClass"))}},
         "u.scn --until 1 PROBE",
         {"NoSuchClass", "u.scn"}},
        {"module_not_loadable",
         {{"b.scn", Scenario(ProbeInOrbit("B1", 0.0, "Broken"))}, {"mods/libBroken.so", "not a shared library"}},
         "b.scn --until 1 --modules mods",
         {"Broken"}},
        {"malformed_pos_line",
         {{"bad.scn", Scenario("P1:Probe\n  STATUS Orbiting Earth\n  POS 6771000 0\nEND\n")}},
         "bad.scn --until 1 PROBE",
         {"bad.scn:9:|bad.scn line 9", "POS"}},
        {"malformed_vel_line",
         {{"bad.scn", Scenario("P1:Probe\n  STATUS Orbiting Earth\n  POS 6771000 0 0\n  VEL a b c\nEND\n")}},
         "bad.scn --until 1 PROBE",
         {"bad.scn:10:|bad.scn line 10", "VEL"}},
        {"unknown_action",
         {{"ok.scn", kOk}, {"s.mis", "# a comment\n0 focus P1\n5 fly away\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:3:", "unknown action 'fly'", "expected focus, key, type"}},
        {"bad_time",
         {{"ok.scn", kOk}, {"s.mis", "soon focus P1\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1:", "expected a time"}},
        {"time_goes_back",
         {{"ok.scn", kOk}, {"s.mis", "10 focus P1\n5 focus P2\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2:", "before the previous line"}},
        {"bad_key",
         {{"ok.scn", kOk}, {"s.mis", "0 key CTRL+F13\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1:", "expected a key", "F13"}},
        {"throttle_level_out_of_range",
         {{"ok.scn", kOk}, {"s.mis", "0 throttle main 1.5\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1:", "from 0 to 1"}},
        {"throttle_unknown_group",
         {{"ok.scn", kOk}, {"s.mis", "0 throttle sideways 1\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1:", "main, retro or hover"}},
        {"unknown_vessel",
         {{"ok.scn", kOk}, {"s.mis", "0 focus P1\n+1 focus Ghost\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2:", "no vessel named 'Ghost'"}},
        {"unknown_port",
         {{"ok.scn", kOk}, {"s.mis", "0 dock P1 7 P2 0\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1:", "has no port 7"}},
        {"dock_port_in_use",
         {{"ok.scn", kOk}, {"s.mis", "0 dock P1 0 P2 1\n1 dock P1 0 P2 0\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2:", "in use"}},
        {"undock_free_port",
         {{"ok.scn", kOk}, {"s.mis", "0 undock P1 0\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1:", "nothing is docked at port 0"}},
        {"type_with_no_box",
         {{"ok.scn", kOk}, {"s.mis", "0 focus P1\n1 type hello\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2:", "no input box is open"}},
        {"type_after_box_closed",
         {{"m.scn", kMarker}, {"s.mis", "0 focus M1\n1 key ALT+C\n+0 type first\n+0 type second\n"}},
         "m.scn --script s.mis MARKER",
         {"s.mis:4:", "no input box is open"}},
        {"vessel_used_after_delete",
         {{"ok.scn", kOk}, {"s.mis", "0 delete P2\n1 focus P2\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2:", "deleted by an earlier line"}},
        {"throttle_group_missing",
         {{"m.scn", kMarker}, {"s.mis", "0 focus M1\n1 throttle retro 1\n"}},
         "m.scn --script s.mis MARKER",
         {"s.mis:2:", "no retro thruster group"}},
        {"hud_unknown_vessel", {{"ok.scn", kOk}}, "ok.scn --until 1 --hud Ghost PROBE", {"--hud", "Ghost"}},
        {"nothing_says_when_to_stop", {{"ok.scn", kOk}}, "ok.scn PROBE", {"--until T or --script FILE"}},
        {"modules_folder_missing", {{"ok.scn", kOk}}, "ok.scn --until 1 --modules nowhere", {"nowhere", "no such folder"}},
        {"save_into_missing_folder", {{"ok.scn", kOk}}, "ok.scn --until 1 --save nodir/x.scn PROBE", {"nodir/x.scn"}},
        {"script_save_into_missing_folder",
         {{"ok.scn", kOk}, {"s.mis", "1 save nodir/x.scn\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1:", "nodir/x.scn"}},
        {"control_character_in_script",
         {{"ok.scn", kOk}, {"s.mis", "0 focus P1\n1 type a\033[2Jb\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2:", "control character"}},
        {"step_not_positive", {{"ok.scn", kOk}}, "ok.scn --until 1 --dt 0 PROBE", {"--dt"}},
        {"until_not_finite", {{"ok.scn", kOk}}, "ok.scn --until inf PROBE", {"--until"}},
        {"every_without_telemetry", {{"ok.scn", kOk}}, "ok.scn --until 1 --every 2 PROBE", {"--every", "--telemetry"}},

        // Scenarios that flew into NaN or a blow-up, or lost a line, or named no line.
        {"pos_missing_docked_to_later_vessel",
         {{"x.scn", Ships("Probe-1:Probe\n  DOCK 0:Probe-2:1\nEND\n" + kProbe2)}},
         "x.scn --until 0.1 PROBE",
         {"x.scn:3: vessel Probe-1 has no POS line and is joined only to vessels listed after it"}},
        {"inside_the_earth_near_its_centre",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 1000 0 0\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:3: POS lies 6370.0 km below the surface of Earth", "or STATUS Landed Earth"}},
        {"inside_the_earth_not_landed",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6000000 0 0\n  VEL 0 0 7672.598\nEND\n")}},
         "x.scn --until 0.1 PROBE",
         {"x.scn:3: POS lies 371.0 km below the surface of Earth"}},
        {"inside_the_moon",
         {{"x.scn", Ships("Probe-1:Probe\n  STATUS Orbiting Moon\n  POS 0 0 1000\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:4: POS lies", "below the surface of Moon"}},
        {"velocity_beyond_light",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6771000 0 0\n  VEL 1e308 0 0\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:4: VEL expects a velocity below the speed of light"}},
        {"position_out_of_range",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6771000 1e300 0\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:3: POS expects a position within 1e15 m"}},
        {"spin_out_of_range",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6771000 0 0\n  ANGVEL 0 2000 0\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:4: ANGVEL expects an angular velocity of at most 1000 rad/s"}},
        {"nul_in_a_line",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6771000 0 0" + std::string(1, '\0') + " garbage\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:3: control character NUL in the line; expected plain text"}},
        {"line_too_long",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6771000 0 0\n  MYLINE " + std::string(70000, 'A') + "\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:4: line of 70007 characters; expected at most 65536"}},
        {"invalid_vessel_name",
         {{"x.scn", Ships("A#B:Probe\n  POS 6771000 0 0\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:2: invalid vessel name \"A#B\""}},
        {"fuel_tank_past_the_tanks",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6771000 0 0\n  FUEL 3:10\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"x.scn:4: FUEL of vessel Probe-1 names tank 3, but it has 1 tank(s); expected a tank from 0 to 0"}},
        {"empty_scenario", {{"x.scn", ""}}, "x.scn --until 1 PROBE", {"x.scn:1: the file is empty; expected BEGIN_SHIPS"}},
        {"scenario_without_ships",
         {{"x.scn", "BEGIN_ENVIRONMENT\n  SYSTEM Sol\nEND_ENVIRONMENT\n"}},
         "x.scn --until 1 PROBE",
         {"x.scn:4: no BEGIN_SHIPS block"}},
        {"ships_block_without_vessels",
         {{"x.scn", "BEGIN_SHIPS\nEND_SHIPS\n"}},
         "x.scn --until 1 PROBE",
         {"x.scn:3: no vessel between BEGIN_SHIPS and END_SHIPS"}},
        {"endless_scenario_file", {}, "/dev/zero --until 1 PROBE", {"/dev/zero: the scenario is larger than 16 MiB"}},
        {"endless_script_file",
         {{"ok.scn", kOk}},
         "ok.scn --script /dev/zero PROBE",
         {"/dev/zero: the mission script is larger than 16 MiB"}},

        // 1e15 m from the Earth is within what a scenario holds, but the probe is
        // then the Sun's, 1e15 m + 11000 km from it: a save could not be loaded.
        {"state_beyond_what_a_save_holds",
         {{"x.scn", Ships("Probe-1:Probe\n  POS 6771000 1e15 0\nEND\n")}},
         "x.scn --until 1 PROBE",
         {"vessel 'Probe-1': its distance of 1.00000001", "m from Sun is beyond 1e15 m at t = 0.100 s"}},

        // Runs that would never end.
        {"script_times_summing_to_infinity",
         {{"ok.scn", kOk}, {"s.mis", "0 focus P1\n+1e308 hud\n+1e308 hud\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2: time +1e308 lies beyond the longest run"}},
        {"telemetry_interval_below_the_step",
         {{"ok.scn", kOk}},
         "ok.scn --until 1 --telemetry t.csv --every 1e-300 PROBE",
         {"--every 1e-300: expected an interval of at least the step --dt (0.1 s)"}},
        {"hud_interval_below_the_step",
         {{"ok.scn", kOk}},
         "ok.scn --until 1 --hud P1 --hud-every 1e-300 PROBE",
         {"--hud-every 1e-300: expected an interval of at least the step"}},
        {"until_beyond_the_longest_run",
         {{"ok.scn", kOk}},
         "ok.scn --until 1e20 --telemetry t.csv PROBE",
         {"--until: expected a number from 0 to 1e+10, got 1e20"}},
        {"accel_beyond_the_largest",
         {{"ok.scn", kOk}},
         "ok.scn --until 10 --accel 1e19 PROBE",
         {"--accel: expected a number from 0.001 to 100000, got 1e19"}},
        {"script_accel_beyond_the_largest",
         {{"ok.scn", kOk}, {"s.mis", "0 accel 1e19\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:1: expected a time acceleration from 0.001 to 100000"}},
        {"step_too_small", {{"ok.scn", kOk}}, "ok.scn --until 1 --dt 1e-300 PROBE", {"--dt: expected a number from 0.0001"}},

        // The focused vessel is gone: nothing acts on another one instead.
        {"throttle_after_the_focus_is_deleted",
         {{"ok.scn", kOk}, {"s.mis", "0 focus P2\n0 delete P2\n+1 throttle main 1\n+0 hud\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:3: throttle: no vessel has the focus: 'P2' was deleted at s.mis:2; expected a 'focus VESSEL' line"}},
        {"key_after_the_first_focus_is_deleted",
         {{"ok.scn", kOk}, {"s.mis", "0 delete P1\n1 key ALT+C\n"}},
         "ok.scn --script s.mis PROBE",
         {"s.mis:2: key: no vessel has the focus: 'P1' was deleted at s.mis:1"}},
    };
}

// The command line outside a flight: the version in its usual forms, the
// help, and what a missing subcommand says.
TEST_F(HostsimTest, CommandLineAnswersWithoutAScenario) {
    // Only the part that is the same in every build; a commit mark may follow it in the real
    // output.
    const std::string version = std::string("hostsim ") + HOSTSIM_PROJECT_VERSION;
    const struct {
        const char* args;
        int status;
        std::string out;  // found at the start of stdout; in stderr for a failure
    } cases[] = {
        {"--version", 0, version},
        {"-V", 0, version},
        {"version", 0, version},
        {"--help", 0, "hostsim: flies a scenario"},
        {"run --help", 0, "Load SCENARIO and fly it\nUsage: hostsim run [OPTIONS] SCENARIO"},
        {"", 106, "A subcommand is required"},
    };
    // The exit status is compared exactly here, 106 for the missing subcommand, whereas the bad
    // inputs below only need a non-zero one.
    for (const auto& c : cases) {
        RunResult r = Hostsim(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // An answer that was asked for belongs on stdout and a complaint on stderr, so text on the
        // wrong stream fails the case.
        const std::string& text = c.status == 0 ? r.out : r.err;
        // Comparing the start alone lets "hostsim 1.0.0 (git 1a2b3c4d5e6f)" match the 13
        // characters of "hostsim 1.0.0". From position 0 substr accepts a text that is too short,
        // even an empty one, and the comparison then fails with the text shown.
        EXPECT_EQ(text.substr(0, c.out.size()), c.out) << c.args << ":\n" << text;
    }
    // Built from a checkout, the version names the commit: "hostsim 1.0.0 (git 1a2b3c4d5e6f)".
    RunResult r = Hostsim("--version");
    // Git succeeds here only in a checkout that has a commit; without one, or without git, nothing
    // is asked of the version. The hash itself is not compared, so a commit made after the build
    // does not fail the test.
    if (Shell("git -C '" TEST_SOURCE_DIR "' rev-parse HEAD").status == 0) {
        EXPECT_NE(r.out.find(" (git "), std::string::npos) << r.out;
    }
}

// The parameter is added beside HostsimTest rather than in it, so the same fixture also serves the
// plain TEST_F tests of this file.
class BadInputTest : public HostsimTest, public ::testing::WithParamInterface<BadInput> {};

// Takes one row from files on disk to the checks on exit status, stderr and the folder. The checks
// are EXPECTs, so one run reports every text that is missing and not just the first.
TEST_P(BadInputTest, FailsWithAClearMessageAndSavesNothing) {
    const BadInput& c = GetParam();
    for (const auto& [name, content] : c.files) {
        // Has to come before Write, which needs the folder to exist: mods/libBroken.so gets its
        // mods here. For a plain name the parent is already there, and create_directories accepts
        // that without an error.
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        Write(name, content);
    }
    std::string args = c.args;
    // Replaces the first occurrence only and does nothing when there is none, so a row may name
    // its own folder instead, as "--modules mods" does. The search is case-sensitive: the class
    // name Probe is never taken for the placeholder.
    auto replace = [&args](const std::string& what, const std::string& with) {
        auto pos = args.find(what);
        if (pos != std::string::npos) args.replace(pos, what.size(), with);
    };
    // The single quotes keep a path with blanks in one piece for the shell.
    replace("PROBE", "--modules '" + ProbeModules() + "'");
    replace("MARKER", "--modules '" + MarkerModules() + "'");
    // Every case that loads a scenario would save its end state here.
    if (args.find("--save") == std::string::npos) args += " --save end.scn";
    // The inputs are named relative to the test's folder, and messages are expected to repeat the
    // names as given, such as "s.mis:3:".
    RunResult r = Hostsim("run " + args);
    EXPECT_NE(r.status, 0) << r.out;
    // A crash also gives a status other than 0, so without this second check it could pass for a
    // proper refusal.
    EXPECT_NE(r.status, -1) << "hostsim did not exit normally: " << r.err;
    for (const std::string& e : c.expected) {
        bool found = false;
        for (std::size_t at = 0; at <= e.size();) {
            std::size_t bar = e.find('|', at);
            // Without a further bar the piece runs to the end of the text, and the step past it
            // below is what ends the loop.
            if (bar == std::string::npos) bar = e.size();
            // Keeps an earlier match: one alternative found is enough, and a later one that is
            // absent must not undo it.
            found = found || r.err.find(e.substr(at, bar - at)) != std::string::npos;
            at = bar + 1;
        }
        EXPECT_TRUE(found) << "expected '" << e << "' in stderr:\n" << r.err;
    }
    // Shows something only for rows that were given this save option; save_into_missing_folder
    // brings its own --save and would pass here in any case.
    EXPECT_FALSE(Exists(Path("end.scn"))) << "a failed run wrote its end state";
}

// ValuesIn copies the rows, so the vector that Cases() returns need not outlive this statement. A
// new row in the table becomes a test of its own with no change here.
INSTANTIATE_TEST_SUITE_P(Hostsim, BadInputTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

// A module asking for a spin no vessel can fly (finite, but as large as a
// double goes) is refused by the host with a log line; the run goes on and
// its end state holds only finite numbers.
TEST_F(HostsimTest, AbsurdSpinFromAModuleIsRefusedAndTheRunGoesOn) {
    // The spin goes in through the module's own MARKER_SPIN line because the scenario reader would
    // itself refuse such an ANGVEL, as spin_out_of_range shows. A test for finite numbers alone
    // would let 1e300 through, yet its square already overflows to infinity.
    Write("m.scn", Ships("M1:Marker\n  POS 6771000 0 0\n  VEL 0 0 7672.598\n  MARKER_SPIN 1e300\nEND\n"));
    RunResult r = Hostsim("run m.scn --until 1 --save end.scn --modules '" + MarkerModules() + "'");
    // An ASSERT, since the checks on the saved file mean nothing if the run failed.
    ASSERT_EQ(r.status, 0) << r.err;
    // The refusal is looked for on stdout, among the log lines, because it does not end the run as
    // the errors above do.
    EXPECT_NE(r.out.find("SetAngularVel of M1 refused a non-finite or out-of-range value"), std::string::npos)
        << r.out;
    const std::string saved = ReadFile(Path("end.scn"));
    // Shows that the vessel was really saved; an empty file would pass the two searches that
    // follow.
    EXPECT_NE(saved.find("M1:Marker"), std::string::npos);
    // Both searches look at the whole file, names included, so no vessel or class in this scenario
    // may contain "nan" or "inf".
    EXPECT_EQ(saved.find("nan"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
}

// What a program started by these tests sees does not depend on the signal
// state the test runner left: with signals ignored and blocked here, the
// child has every disposition at its default and nothing blocked.
TEST_F(HostsimTest, ChildStartsWithDefaultSignalsWhateverTheRunnerLeft) {
    // The word struct is needed because the function sigaction hides the type of the same name.
    // The braces zero the structures, which leaves ignore with no flags.
    struct sigaction ignore {}, oldUsr1 {}, oldPipe {};
    ignore.sa_handler = SIG_IGN;
    // Ignoring is the disposition to test with: exec puts a caught signal back to its default but
    // leaves an ignored one ignored, so the child would inherit this unless it is reset.
    sigaction(SIGUSR1, &ignore, &oldUsr1);
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t block, oldMask;
    sigemptyset(&block);
    // Other signals than the two ignored ones, so each of the two masks read below has bits of its
    // own to show. A blocked signal also stays blocked across fork and exec.
    sigaddset(&block, SIGUSR2);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &oldMask);
    // The process that /proc/self stands for is grep itself, so the masks are those of a program
    // started by Shell and not those of this test.
    RunResult r = Shell("grep -E '^Sig(Ign|Blk):' /proc/self/status");
    // Sets the whole old mask instead of unblocking the two signals, so one that the runner had
    // already blocked stays blocked. All three restores come before the ASSERT, which returns on
    // failure and would otherwise leave later tests with the changed state.
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    // Signal n is bit n - 1 of a mask. With the usual Linux numbers an inherited state would read
    // 4800 at the end of SigBlk (12 and 15) and 1200 at the end of SigIgn (10 and 13). SigBlk
    // comes first because grep keeps the order of the file, not that of the pattern.
    EXPECT_EQ(r.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

}  // namespace
}  // namespace apptest
