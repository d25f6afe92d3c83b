// The runner's parts that need no world: script lines, key names, the HUD
// text screen and its colours, atomic output files.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "atomic_file.h"
#include "fly_state.h"
#include "hud_screen.h"
#include "runner.h"
#include "script.h"
#include "telemetry.h"
#include "text_util.h"
#include "hostsim_run.h"
#include "world.h"

namespace hostsim {
namespace {

// Exercises the runner's helpers through their text, exceptions and files, and only the telemetry
// round trip near the end builds a simulated world. Most script checks go through One, which
// parses a single line, expects exactly one action and returns a default Action if there is none,
// so the remaining checks still run and report. Tests that touch the disk work in temporary
// folders named after the process id and remove them afterwards. Output written through AtomicFile
// or Telemetry is committed before its new content is read back.
Action One(const std::string& line) {
    Script s = ParseScript(line + "\n", "t.mis");
    EXPECT_EQ(s.actions.size(), 1u) << line;
    return s.actions.empty() ? Action{} : s.actions[0];
}

TEST(ScriptTest, ActionsParseToTheirFields) {
    // The '# join' must be gone before the words are counted, since dock takes exactly four. Ports
    // 0 and 1 differ so that swapped fields would show.
    Action a = One("12.5 dock P1 0 P2 1   # join");
    EXPECT_EQ(a.kind, ActionKind::DOCK);
    EXPECT_EQ(a.time, 12.5);
    EXPECT_EQ(a.vessel, "P1");
    EXPECT_EQ(a.port, 0);
    EXPECT_EQ(a.vessel2, "P2");
    EXPECT_EQ(a.port2, 1);

    a = One("0 throttle hover 0.25");
    EXPECT_EQ(a.kind, ActionKind::THROTTLE);
    EXPECT_EQ(a.group, THGROUP_HOVER);
    EXPECT_EQ(a.value, 0.25);
    EXPECT_EQ(One("0 throttle retro 1").group, THGROUP_RETRO);

    // The text is everything after the parameter, so this '#' belongs to it, while the one on the
    // dock line above began a comment.
    a = One("3 generic Tank-1 11604 0 SET LEVEL # 5  ");
    EXPECT_EQ(a.kind, ActionKind::GENERIC);
    EXPECT_EQ(a.msg, 11604);
    EXPECT_EQ(a.text, "SET LEVEL # 5") << "text keeps '#', loses the trailing blanks";
    EXPECT_TRUE(a.hasText);
    // hasText tells a message sent without text from one with text, and the same line shows that
    // the parameter may be negative.
    EXPECT_FALSE(One("3 generic Tank-1 1 -2").hasText);
    EXPECT_EQ(One("3 generic Tank-1 1 -2").prm, -2);

    // The extra blank after the action word and the carriage return of a CRLF file both fall away
    // from the text.
    a = One("1 type  BURN FOR DV 10\r");
    EXPECT_EQ(a.kind, ActionKind::TYPE);
    EXPECT_EQ(a.text, "BURN FOR DV 10");

    // A bare hud is valid and leaves the vessel name empty, which is how later code can tell it
    // from a hud for a named vessel.
    EXPECT_EQ(One("1 hud").vessel, "");
    EXPECT_EQ(One("1 hud P1").vessel, "P1");
    EXPECT_EQ(One("1 accel 100").value, 100.0);
    EXPECT_EQ(One("1 save out/a.scn").text, "out/a.scn");
    EXPECT_EQ(One("1 delete P2").kind, ActionKind::DELETE);
    EXPECT_EQ(One("1 undock P2 3").port, 3);
}

TEST(ScriptTest, RelativeTimesFollowThePreviousLine) {
    // The first '+' counts from 0, giving 5, and the next gives 5 + 2.5 = 7.5. The plain 10 is
    // absolute, and '+0' then repeats it, so two actions may share one time.
    Script s = ParseScript("# start\n\n+5 focus A\n+2.5 key K\n10 key K\n+0 key K\n   # indented comment\n", "t.mis");
    ASSERT_EQ(s.actions.size(), 4u);
    EXPECT_EQ(s.actions[0].time, 5.0);
    EXPECT_EQ(s.actions[1].time, 7.5);
    EXPECT_EQ(s.actions[2].time, 10.0);
    EXPECT_EQ(s.actions[3].time, 10.0);
    EXPECT_EQ(s.actions[3].line, 6);
}

TEST(ScriptTest, KeysWithModifiers) {
    struct Case {
        const char* text;
        bool ok;
        DWORD code;
        bool ctrl, alt, shift;
    };
    // Letter case and the order of modifiers don't matter. A modifier without a key, an unknown
    // modifier, two letters, a key name outside the known set and an empty text are all refused.
    const Case cases[] = {
        {"K", true, OAPI_KEY_K, false, false, false},
        {"ctrl+alt+k", true, OAPI_KEY_K, true, true, false},
        {"ALT+CTRL+1", true, OAPI_KEY_1, true, true, false},
        {"ALT+0", true, OAPI_KEY_0, false, true, false},
        {"SHIFT+UP", true, OAPI_KEY_UP, false, false, true},
        {"DOWN", true, OAPI_KEY_DOWN, false, false, false},
        {"LEFT", true, OAPI_KEY_LEFT, false, false, false},
        {"RIGHT", true, OAPI_KEY_RIGHT, false, false, false},
        {"INSERT", true, OAPI_KEY_INSERT, false, false, false},
        {"DELETE", true, OAPI_KEY_DELETE, false, false, false},
        {"Z", true, OAPI_KEY_Z, false, false, false},
        {"CTRL+", false, 0, false, false, false},
        {"META+K", false, 0, false, false, false},
        {"KK", false, 0, false, false, false},
        {"F1", false, 0, false, false, false},
        {"", false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        KeyPress k;
        ASSERT_EQ(ParseKey(c.text, k), c.ok) << c.text;
        // A refused text promises nothing about k, so the zeros and falses in those rows are never
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(k.code, c.code) << c.text;
        EXPECT_EQ(k.ctrl, c.ctrl) << c.text;
        EXPECT_EQ(k.alt, c.alt) << c.text;
        EXPECT_EQ(k.shift, c.shift) << c.text;
    }
}

TEST(ScriptTest, BadLinesNameTheLineAndTheExpectation) {
    // Each second string is the start of the expected message: file, line, then what was wanted.
    // The time must be a plain finite decimal, so a second sign, nan, an overflowing 1e999 and
    // hexadecimal all fail. In the two-line case 1e10 itself passes and 1e10 + 1 does not, and the
    // message quotes '+1' as written. The long line has 7 characters of '1 type ' plus 70000,
    // hence 70007.
    const std::pair<std::string, std::string> cases[] = {
        {"1 focus", "t.mis:1: expected 'focus VESSEL'"},
        {"1 focus A B", "t.mis:1: expected 'focus VESSEL'"},
        {"-1 focus A", "t.mis:1: expected a time"},
        {"+-1 focus A", "t.mis:1: expected a time"},
        {"nan focus A", "t.mis:1: expected a time"},
        {"1e999 focus A", "t.mis:1: expected a time"},
        {"0x10 focus A", "t.mis:1: expected a time"},
        {"5", "t.mis:1: expected an action after the time"},
        {"1 Focus A", "t.mis:1: unknown action 'Focus'"},
        {"1 type", "t.mis:1: expected 'type TEXT'"},
        {"1 throttle main", "t.mis:1: expected 'throttle main|retro|hover LEVEL'"},
        {"1 throttle main -0.1", "t.mis:1: expected a throttle level from 0 to 1"},
        {"1 dock A 0 B", "t.mis:1: expected 'dock VESSEL PORT VESSEL PORT'"},
        {"1 dock A -1 B 0", "t.mis:1: expected a port number"},
        {"1 undock A x", "t.mis:1: expected a port number"},
        {"1 generic A 1", "t.mis:1: expected 'generic VESSEL MSG PARAM [TEXT]'"},
        {"1 generic A 99999999999 0", "t.mis:1: expected a whole message number"},
        {"1 generic A 1 2.5", "t.mis:1: expected a whole parameter"},
        {"1 accel 0", "t.mis:1: expected a time acceleration from 0.001 to 100000"},
        {"1 accel 1e6", "t.mis:1: expected a time acceleration from 0.001 to 100000"},
        {"1e11 hud", "t.mis:1: time 1e11 lies beyond the longest run"},
        {"1e10 hud\n+1 hud", "t.mis:2: time +1 lies beyond the longest run"},
        {"1 type " + std::string(70000, 'x'), "t.mis:1: line of 70007 characters; expected at most 65536"},
        {"1 hud A B", "t.mis:1: expected 'hud' or 'hud VESSEL'"},
        {"1 save", "t.mis:1: expected 'save FILE'"},
        {"1 key ALT+", "t.mis:1: expected a key"},
    };
    for (const auto& [line, message] : cases) {
        try {
            ParseScript(line, "t.mis");
            // Reached only when ParseScript returns, so a bad line that is accepted fails the test
            // instead of passing unnoticed.
            ADD_FAILURE() << "accepted: " << line;
        } catch (const InputError& e) {
            // rfind from position 0 can match only at the very start, which makes this a prefix
            // test. The message may go on after the expected part.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << line << " -> " << e.what();
        }
    }
    // The line number counts comments and blank lines.
    try {
        ParseScript("# one\n\n0 focus A\n0 jump\n", "t.mis");
        ADD_FAILURE();
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("t.mis:4: unknown action 'jump'", 0), 0u) << e.what();
    }
}

TEST(ScriptTest, UnprintableInputIsNotEchoedRaw) {
    try {
        // The bytes 0xff and 0xfe never occur in valid UTF-8, so echoing them would spoil a
        // terminal or a log.
        ParseScript(std::string("1 \xff\xfe focus A\n"), "t.mis");
        ADD_FAILURE();
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()).find('\xff'), std::string::npos) << "bytes of the file in the message";
    }
    // The length 11 is given because a string built from the bare literal would end at the NUL,
    // leaving the valid line '1 type a'.
    EXPECT_THROW(ParseScript(std::string("1 type a\0b\n", 11), "t.mis"), InputError);
}

// fly's log panel: each line cut into rows of the panel's width.
TEST(WrapTextTest, RowsBreakAtBlanksAndNeverExceedTheWidth) {
    // An empty text still gives one empty row. In the third case 'burn pending,' has 13 characters
    // and misses the width of 12 by one, so 'burn' stands alone, and 'PROGRADE 5' fits with 10
    // while adding ' m/s' would make 14.
    const struct {
        const char* text;
        std::size_t width;
        std::vector<std::string> rows;
    } cases[] = {
        {"", 10, {""}},
        {"short line", 10, {"short line"}},
        {"burn pending, PROGRADE 5 m/s", 12, {"burn", "pending,", "PROGRADE 5", "m/s"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},              // no blank: cut hard
        {"a  b", 1, {"a", "b"}},                                    // blanks at a cut are dropped
        {"\xc3\xa9t\xc3\xa9 ok", 4, {"\xc3\xa9t\xc3\xa9", "ok"}},  // a UTF-8 character counts once
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.rows) << c.text;
}

// What fly reads of a Pelmarin's modes from its saved lines, and the reason
// it gives for a held time acceleration: the cap that matches the factor flown.
TEST(FlyStateTest, HeldReasonIsTheCapInForce) {
    const ModuleModes burning = ReadModuleModes({"  RATE_DAP", "  NOMINAL", "  BURN AT 51982.05 FOR DV 10 PROGRADE",
                                                 "  BURN STARTED 0 1 0", "  COMMANDED_DV 10.5"});
    EXPECT_TRUE(burning.enginesRunning && burning.autopilot && burning.burnSet && burning.burnStarted);
    EXPECT_EQ(burning.commandedDv, 10.5);
    EXPECT_EQ(HeldReason(burning, 1.0), "its BURN AT burn flies at x1");
    // The autopilot is on as well and also caps at 10, so this fixes the order: running engines
    // are named before the autopilot.
    EXPECT_EQ(HeldReason(burning, 10.0), "engines running (the burn monitor caps it at 10)");
    // The ULLAGE_BURN line does not count as engines running here, or the reason would be the
    // engines.
    EXPECT_EQ(HeldReason(ReadModuleModes({"  RATE_DAP", "  ULLAGE_BURN 3.5"}), 10.0), "autopilot on (it caps it at 10)");
    // No mode of this vessel caps at x100, nor anything with the modes off.
    EXPECT_EQ(HeldReason(burning, 100.0), "");
    // RATE_DAPX must not pass for RATE_DAP, so mode names are matched as whole words, and a
    // commanded DV of 0 holds nothing either.
    EXPECT_EQ(HeldReason(ReadModuleModes({"  COMMANDED_DV 0", "  RATE_DAPX"}), 10.0), "");
    // A burn set refuses the throttle, pending or flying; none lets it act.
    EXPECT_NE(ThrottleRefusal(ReadModuleModes({"  BURN AT 51982.05 FOR DV 10 PROGRADE"})).find("pending"),
              std::string::npos);
    EXPECT_NE(ThrottleRefusal(burning).find("flying"), std::string::npos);
    // A commanded DV without a BURN AT line is no burn set, so the empty string, meaning no
    // refusal, comes back.
    EXPECT_EQ(ThrottleRefusal(ReadModuleModes({"  NOMINAL", "  COMMANDED_DV 100"})), "");
}

TEST(HudScreenTest, HudColoursMapToTheirAnsiColours) {
    // Codes 30 to 37 are the normal ANSI foreground colours and 90 to 97 the bright ones, so this
    // light grey must land on normal white and not on bright white.
    EXPECT_EQ(NearestAnsiColour(0xE0E0E0), 37);  // grey
    // Red sits in the low byte, so 0x00FFFF is green plus red. Read as RRGGBB it would come out
    // cyan, and the red below it blue.
    EXPECT_EQ(NearestAnsiColour(0x00FFFF), 93);  // yellow
    EXPECT_EQ(NearestAnsiColour(0x0000FF), 91);  // red
    EXPECT_EQ(NearestAnsiColour(0x00FF00), 92);  // green
    EXPECT_EQ(NearestAnsiColour(0x000000), 30);
    EXPECT_EQ(NearestAnsiColour(0xFFFFFF), 97);
    EXPECT_EQ(NearestAnsiColour(0xF00000), 34);  // blue: 0x00BBGGRR keeps blue on top
    EXPECT_EQ(NearestAnsiColour(0x000080), 31);  // dark red
}

TEST(HudScreenTest, TextsLandInTheirCells) {
    using host::HudText;
    // A cell is 8 wide and 16 high, and the topmost text, at y 152, gives row 0. So x 10 falls in
    // column 1, and x 26 in column 3, over the C. Later texts win over earlier ones in the same
    // cell.
    std::vector<HudText> texts = {
        {10, 152, 0xFFFFFF, "ABCDEF"},
        {10 + 8 * 2, 152, 0xFFFFFF, "xy"},     // overwrites C and D
        {0, 152 + 16 * 2, 0xFFFFFF, "row2"},
        {-16, 152 + 16 * 3, 0xFFFFFF, "cut"},  // two cells off the left edge
        {0, 600, 0xFFFFFF, ""},                // draws nothing, adds no row
        {40, 152 + 16 * 4, 0xFFFFFF, std::string("a\tb\x1b") + "\xb0"},
    };
    std::vector<std::string> rows = LayoutHud(texts, false);
    // Row 1 has no text but keeps its place as an empty string. In the last row x 40 gives five
    // leading blanks, the tab and the escape character become '?', and the single byte 0xb0
    // becomes the two-byte UTF-8 degree sign.
    std::vector<std::string> expected = {" ABxyEF", "", "row2", "t", "     a?b?\xC2\xB0"};
    EXPECT_EQ(rows, expected);
    // No texts give no rows at all, not one empty row.
    EXPECT_TRUE(LayoutHud({}, false).empty());
}

TEST(HudScreenTest, LongGapsOfEmptyRowsAreToldInOneLine) {
    using host::HudText;
    std::vector<HudText> texts = {
        {0, 0, 0xFFFFFF, "top"},
        {0, 16 * 4, 0xFFFFFF, "after three"},  // rows 1..3 empty: kept
        {0, 16 * 9, 0xFFFFFF, "after four"},   // rows 5..8 empty: one line
        {0, 16 * 40, 0xFFFFFF, "foot"},
    };
    // Three empty rows are kept as they are and four are already folded into one line. Between row
    // 9 and row 40 lie rows 10 to 39, which makes 30.
    std::vector<std::string> expected = {"top", "", "", "", "after three", "(4 empty rows)", "after four",
                                         "(30 empty rows)", "foot"};
    EXPECT_EQ(LayoutHud(texts, false), expected);
}

TEST(HudScreenTest, ColourEscapesOnlyWhereTheColourChanges) {
    using host::HudText;
    std::vector<HudText> texts = {
        {0, 0, 0x00FFFF, "ab"},
        {16, 0, 0x00FFFF, "cd"},
        {40, 0, 0x0000FF, "e"},
    };
    std::vector<std::string> rows = LayoutHud(texts, true);
    ASSERT_EQ(rows.size(), 1u);
    // The texts fill cells 0 to 3 and cell 5. The empty cell 4 causes no change of colour, so the
    // red escape comes just before the 'e', and a reset ends the row so that its colour can't
    // spill into later output.
    EXPECT_EQ(rows[0], "\033[93mabcd \033[91me\033[0m");
}

TEST(HudScreenTest, SvgEscapesText) {
    // Title and text both hold markup characters, since a raw '<' or '&' from either would break
    // the XML.
    std::string svg = HudSvg({{5, 20, 0x0000FF, "a<b & \"c\""}}, 640, 480, "t<1>");
    EXPECT_NE(svg.find("<title>t&lt;1&gt;</title>"), std::string::npos) << svg;
    // SVG places text by its baseline, so y 20 comes out as 32. The colour 0x0000FF has red in its
    // low byte and must turn into #ff0000, and the white-space settings keep runs of blanks.
    EXPECT_NE(svg.find("<text x=\"5\" y=\"32\" fill=\"#ff0000\" xml:space=\"preserve\" style=\"white-space:pre\">a&lt;b &amp; &quot;c&quot;</text>"),
              std::string::npos)
        << svg;
}

// Each test starts with a folder holding just out.txt with the content 'old', so a count of 1
// later means that no working file was left behind.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the name, so TearDown has to empty it between them.
        dir_ = std::filesystem::temp_directory_path() / ("atomic-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        target_ = (dir_ / "out.txt").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the test body starts.
        std::ofstream(target_) << "old";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Opens the file afresh at each call, so it sees whatever now stands under the target's name,
    // also after a rename has replaced it.
    std::string Content() {
        std::ifstream in(target_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts the direct entries of the folder, subfolders included, without going into them.
    std::size_t FileCount() {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
    }
    std::filesystem::path dir_;
    std::string target_;
};

TEST_F(AtomicFileTest, TargetChangesOnlyOnCommit) {
    {
        AtomicFile f(target_);
        f.Write("new content");
        EXPECT_EQ(Content(), "old");
        // The second entry is the working file. It lies in the target's own folder, so the final
        // rename stays within one file system.
        EXPECT_EQ(FileCount(), 2u);
    }  // dropped without Commit
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(FileCount(), 1u);

    // This object lives to the end of the test, so the count of 1 below shows that Commit itself
    // leaves no working file, without help from the destructor.
    AtomicFile f(target_);
    f.Write("new ");
    f.Write(std::string("content"));
    f.Commit();
    EXPECT_EQ(Content(), "new content");
    EXPECT_EQ(FileCount(), 1u);
}

TEST_F(AtomicFileTest, FailuresAreReportedAndLeaveNothing) {
    std::filesystem::create_directories(dir_ / "sub");
    // Renaming a file over a folder fails: the error names the target.
    EXPECT_THROW(
        {
            try {
                WriteFileAtomic((dir_ / "sub").string(), "x");
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("sub"), std::string::npos);
                // EXPECT_THROW sees only an exception that leaves its block, so after the message
                // is checked the exception must be passed on.
                throw;
            }
        },
        std::runtime_error);
    // A missing parent folder is an error and is not created, which the count of 2 below confirms.
    EXPECT_THROW(WriteFileAtomic((dir_ / "missing" / "x.txt").string(), "x"), std::runtime_error);
    EXPECT_EQ(FileCount(), 2u) << "only out.txt and sub";
    EXPECT_EQ(Content(), "old");
}

TEST(RunnerPathsTest, DefaultLogGoesBesideTheSaveElseIsNamedAfterTheScenario) {
    // With neither a save nor a scenario the log gets a fixed name. In the cases below an ending
    // '.scn' is replaced by '.log', while a name without it has '.log' appended.
    EXPECT_EQ(DefaultLogPath(""), "hostsim.log");
    EXPECT_EQ(DefaultLogPath("", "scenarios/default.scn"), "default.log") << "in the working folder";
    EXPECT_EQ(DefaultLogPath("", "/abs/orbit"), "orbit.log");
    EXPECT_EQ(DefaultLogPath("", "orbit.log"), "orbit.log.log") << "never the scenario itself";
    // The save decides when both are given, and its folder is kept, whereas a scenario lends only
    // its file name.
    EXPECT_EQ(DefaultLogPath("out/end.scn", "scenarios/default.scn"), "out/end.log");
    EXPECT_EQ(DefaultLogPath("out/end.scn"), "out/end.log");
    EXPECT_EQ(DefaultLogPath("end"), "end.log");
    EXPECT_EQ(DefaultLogPath("end.log"), "end.log.log") << "never the save itself";
}

// The build's layout (app/hostsim beside modules/) first, then the installed
// one (bin/hostsim, lib/hostsim/modules), both relative to the program only.
TEST(RunnerPathsTest, ModulesFolderIsFoundOrNamed) {
    auto tmp = std::filesystem::temp_directory_path() / ("mods-" + std::to_string(getpid()));
    const std::string installed = "../lib/hostsim/modules";
    std::filesystem::create_directories(tmp / "modules");
    std::filesystem::create_directories(tmp / "app");
    std::filesystem::create_directories(tmp / "usr" / "bin");
    std::filesystem::create_directories(tmp / "usr" / "lib" / "hostsim" / "modules");
    // From app the first candidate, ../modules, exists and wins. The results are compared as plain
    // strings, so they must come back with the '..' resolved.
    EXPECT_EQ(ResolveModulesDir("", (tmp / "app").string(), installed), (tmp / "modules").string());
    // From usr/bin the first candidate would be usr/modules, which was not created, so the search
    // goes on to the installed path.
    EXPECT_EQ(ResolveModulesDir("", (tmp / "usr" / "bin").string(), installed),
              (tmp / "usr" / "lib" / "hostsim" / "modules").string());
    // A folder named outright is taken as it is, though this one is empty, and nothing is searched
    // for. It must exist, as the throw further down shows.
    EXPECT_EQ(ResolveModulesDir((tmp / "app").string(), "", ""), (tmp / "app").string());
    try {
        ResolveModulesDir("", "/nonexistent/bin", installed);
        ADD_FAILURE();
    } catch (const InputError& e) {
        // The message has to name both places tried, so that a user can see where the modules were
        // expected.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/modules"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("/nonexistent/lib/hostsim/modules"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ResolveModulesDir((tmp / "none").string(), "", ""), InputError);
    std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace hostsim

namespace hostsim {
namespace {

// A key is matched by whole leading words, without regard to case; the first
// line that has it gives the rest of the line.
TEST(TelemetryStateTest, KeysPickTheRestOfTheirLine) {
    const std::vector<std::string> lines = {"  STATUS Orbiting Earth", "  BATTERY CHARGE 3200",
                                            "  BATTERYX 1",            "  ANIMATION 0 0 0.25",
                                            "  ANIMATION 1 3 0.5",     "  LAUNCH_MODE"};
    EXPECT_EQ(StateValue(lines, "battery charge"), "3200");
    // A shorter key takes the rest of the first matching line, so CHARGE becomes part of the
    // value, and BATTERYX is no match.
    EXPECT_EQ(StateValue(lines, "BATTERY"), "CHARGE 3200");
    EXPECT_EQ(StateValue(lines, "ANIMATION"), "0 0 0.25");
    // Blanks around the key are ignored, and adding the index to the key reaches the second
    // ANIMATION line, which the bare word never would.
    EXPECT_EQ(StateValue(lines, " ANIMATION 1 "), "3 0.5");
    // A key that is present without a value gives an empty string, while an absent key gives
    // nullopt. Callers can rely on the difference.
    EXPECT_EQ(StateValue(lines, "LAUNCH_MODE"), "");
    EXPECT_EQ(StateValue(lines, "ANIM"), std::nullopt) << "a key is whole words";
    EXPECT_EQ(StateValue(lines, "TRACK SUN"), std::nullopt);
    // Commas separate the keys and blanks around them are dropped, but a blank inside a key stays.
    // The trailing comma below leaves an empty key, which is refused.
    EXPECT_EQ(ParseStateKeys("BATTERY CHARGE, XE135"), (std::vector<std::string>{"BATTERY CHARGE", "XE135"}));
    EXPECT_THROW(ParseStateKeys("XE135,"), InputError);
}

// The executor's burn attitude owns the attitude over the pilot's mode, which
// the save writes one of.
TEST(TelemetryStateTest, HeldReferenceOfEachMode) {
    using L = std::vector<std::string>;
    EXPECT_EQ(HeldReference(L{"  RATE_DAP", "  TRACK SUN"}), "SUN");
    EXPECT_EQ(HeldReference(L{"  TRACK POINT 0.1 -0.2 3"}), "POINT 0.1 -0.2 3");
    EXPECT_EQ(HeldReference(L{"  TRACK RADIAL OUT"}), "RADIAL OUT");
    EXPECT_EQ(HeldReference(L{"  TRACK SUN", "  BURN AT 51982.1 FOR DV 100 PROGRADE", "  BURN TURNING"}),
              "BURN TURNING");
    EXPECT_EQ(HeldReference(L{"  TRACK PROGRADE", "  BURN AT 51982.1 FOR DV 100 PROGRADE", "  BURN STARTED 1 2 3"}),
              "BURN 1 2 3");
    EXPECT_EQ(HeldReference(L{"  BURN AT 51982.1 FOR DV 100 PROGRADE"}), "FREE") << "a burn not yet turning holds nothing";
    EXPECT_EQ(HeldReference(L{"  RATE_DAP"}), "FREE");
    // A burn to an orbit: from its turn (the 23rd number) or once burning.
    const std::string numbers = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 ";
    EXPECT_EQ(HeldReference(L{"  TRACK SUN", "  TARGET_BURN PLANNED APOAPSIS" + numbers + "1 0 0 0"}), "BURN GUIDED");
    EXPECT_EQ(HeldReference(L{"  TRACK SUN", "  TARGET_BURN PLANNED APOAPSIS" + numbers + "0 0 0 0"}), "SUN");
    EXPECT_EQ(HeldReference(L{"  TARGET_BURN BURNING CIRCULAR" + numbers + "1 0 0"}), "BURN GUIDED");
}

// The default mission's stack a minute into its checkout, turning to the
// Sun: every number of a row is the shortest text that reads back as the
// very double the host holds at the sample, and a state key's value is its
// saved line's own text.
class TelemetryNumbersTest : public apptest::HostsimTest {};

// Runs the world, takes two samples, and after each reads the same quantities straight from the
// host before any further frame, so both sides see one state. The CSV is then parsed back and
// compared field by field.
TEST_F(TelemetryNumbersTest, ReadBackAsTheHostsValues) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.step = 0.1;
    host::World world(cfg);
    world.LoadScenario(std::string(TEST_SOURCE_DIR) + "/scenarios/default.scn");
    // 600 frames of 0.1 s make the 60 s of checkout.
    world.RunFrames(600);
    // What each row must say, read from the host at the sample.
    std::vector<std::map<std::string, double>> expected;
    std::vector<std::string> names, charge;
    auto read = [&] {
        for (OBJHANDLE h : world.Vessels()) {
            VESSEL* v = world.Interface(h);
            std::map<std::string, double> e;
            e["time_s"] = world.SimTime();
            e["mjd"] = world.MJD();
            VESSELSTATUS st{};
            v->GetStatus(st);
            VECTOR3 arot{}, avel{}, sun{};
            v->GetGlobalOrientation(arot);
            v->GetAngularVel(avel);
            v->GetRelativePos(oapiGetGbodyByIndex(0), sun);
            // The results are later compared bit for bit, so the order of these operations
            // matters: an algebraically equal form could round differently in the last place.
            const double len = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
            const char* axes[] = {"x", "y", "z"};
            for (int k = 0; k < 3; ++k) {
                const std::string a = axes[k];
                e["r" + a + "_m"] = (&st.rpos.x)[k];
                e["v" + a + "_mps"] = (&st.rvel.x)[k];
                e["w" + a + "_radps"] = (&avel.x)[k];
                // The position was taken relative to body 0, so it points from the Sun to the
                // vessel and is negated to point at the Sun.
                e["sun_d" + a] = -(&sun.x)[k] / len;
            }
            e["alpha_rad"] = arot.x;
            e["beta_rad"] = arot.y;
            e["gamma_rad"] = arot.z;
            e["alt_m"] = v->GetAltitude();
            // The apsides as a whole set of elements gives them, above the
            // radius the altitude is measured from.
            ELEMENTS el{};
            ORBITPARAM prm{};
            EXPECT_TRUE(v->GetElements(v->GetGravityRef(), el, &prm, 0.0, FRAME_ECL));
            const double radius = std::sqrt(st.rpos.x * st.rpos.x + st.rpos.y * st.rpos.y + st.rpos.z * st.rpos.z) -
                                  e["alt_m"];
            e["pe_alt_m"] = prm.periDist - radius;
            e["ap_alt_m"] = prm.apoDist - radius;
            e["mass_kg"] = v->GetMass();
            e["prop0_kg"] = v->GetPropellantMass(v->GetPropellantHandleByIndex(0));
            // A vessel without a main group gets no entry, so its lvl_main field is neither
            // checked nor counted for that row.
            if (v->GetThrusterGroupHandle(THGROUP_MAIN)) e["lvl_main"] = v->GetThrusterGroupLevel(THGROUP_MAIN);
            e["nongrav_dv_mps"] = world.NonGravDeltaV(h);
            expected.push_back(e);
            names.push_back(v->GetName());
            // A vessel that saves no such line is expected to have an empty field.
            charge.push_back(StateValue(world.SavedStateLines(h), "BATTERY CHARGE").value_or(""));
        }
    };
    const std::string path = Path("t.csv");
    {
        Telemetry t(path, world, ParseStateKeys("BATTERY CHARGE"), true);
        t.Sample(world);
        read();
        // Another 3.7 s let the state move on, so values held over from the first sample would
        // show up in the second.
        world.RunFrames(37);
        t.Sample(world);
        read();
        t.Commit();
    }
    const auto csv = apptest::ReadCsv(path);
    ASSERT_EQ(csv.size(), 1 + expected.size());
    const std::vector<std::string>& header = csv[0];
    std::size_t numbers = 0, asked = 0;
    // Totals the expected values. The loop below walks the header and would never notice a value
    // whose column is missing, but its count would then fall short of this one.
    for (const auto& e : expected) asked += e.size();
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const std::vector<std::string>& row = csv[1 + r];
        ASSERT_EQ(row.size(), header.size());
        for (std::size_t c = 0; c < header.size(); ++c) {
            const std::string& field = row[c];
            if (header[c] == "vessel") {
                EXPECT_EQ(field, names[r]);
            }
            if (header[c] == "BATTERY CHARGE") {
                EXPECT_EQ(field, charge[r]) << "the saved line's own text";
            }
            const auto e = expected[r].find(header[c]);
            // Columns with no expected number, such as the vessel's name, are passed over.
            if (e == expected[r].end()) continue;
            double back = 0;
            const auto end = std::from_chars(field.data(), field.data() + field.size(), back);
            // The number must use up the whole field, so trailing characters or an empty field
            // fail here.
            ASSERT_TRUE(end.ec == std::errc() && end.ptr == field.data() + field.size()) << header[c] << " " << field;
            // Comparing the bytes also tells -0.0 from 0.0, which == treats as equal.
            EXPECT_EQ(std::memcmp(&back, &e->second, sizeof back), 0)
                << names[r] << " " << header[c] << ": " << field << " for " << std::hexfloat << e->second;
            char shortest[40];
            // to_chars without a precision writes the shortest text that reads back exactly, so
            // extra digits in the field fail even when its value is right.
            EXPECT_EQ(field, std::string(shortest, std::to_chars(shortest, shortest + sizeof shortest, back).ptr))
                << "the fewest digits";
            ++numbers;
        }
    }
    EXPECT_EQ(numbers, asked) << "every value has its column";
    // Without this the comparison of charge texts could pass on empty strings alone. It relies on
    // the Pelmarin being the first vessel listed.
    EXPECT_EQ(charge[0].empty(), false) << "the Pelmarin saves its battery's charge";
}

}  // namespace
}  // namespace hostsim
