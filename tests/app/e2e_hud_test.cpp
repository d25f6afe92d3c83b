// HUD snapshots as the user sees them: the Marker module draws rows at
// y = 152 + 16 * row, x = 10, in yellow, green and red.
#include "hostsim_run.h"

namespace apptest {
namespace {

std::string Markers() { return "--modules '" + MarkerModules() + "'"; }

std::string Snapshot(const std::string& time, const std::string& mjd, const std::string& note) {
    return "=== HUD of M1 at t = " + time + " s (MJD " + mjd + ") ===\n"
           " MARKER HUD          right\n"
           " t=" + time + "\n"
           "\n"
           " note:" + note + "\n";
}

class HudTest : public HostsimTest {};

// --hud-every gives a snapshot at 0, 1 and 2 s, each under its time; rows
// keep their spacing (row 2 is empty) and columns their x (8 px a column).
TEST_F(HudTest, PeriodicSnapshotsAreLaidOutByRowAndColumn) {
    Write("m.scn", Scenario(ProbeInOrbit("M1", 0.0, "Marker")));
    RunResult r = Hostsim("run m.scn --until 2 --hud M1 --hud-every 1 --quiet " + Markers());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Snapshot("0.0", "51982.000000", "") + Snapshot("1.0", "51982.000012", "") +
                         Snapshot("2.0", "51982.000023", ""));
}

// Output that is not a terminal is plain; --colour always maps the module's
// 0x00BBGGRR colours to the nearest ANSI colours (yellow 93, green 92, red 91).
TEST_F(HudTest, ColourIsAnsiOnlyWhenAsked) {
    Write("m.scn", Scenario(ProbeInOrbit("M1", 0.0, "Marker")));
    RunResult plain = Hostsim("run m.scn --until 0 --hud M1 --quiet " + Markers());
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find('\033'), std::string::npos);

    RunResult colour = Hostsim("run m.scn --until 0 --hud M1 --quiet --colour always " + Markers());
    ASSERT_EQ(colour.status, 0) << colour.err;
    EXPECT_EQ(colour.out,
              "=== HUD of M1 at t = 0.0 s (MJD 51982.000000) ===\n"
              " \033[93mMARKER HUD          right\033[0m\n"
              " \033[92mt=0.0\033[0m\n"
              "\n"
              " \033[91mnote:\033[0m\n");
}

// A vessel that draws nothing gets the host's own view instead: a 150 kg
// Marker (100 kg dry, 50 kg tank) in the 400 km circular orbit, not yet
// pushed by anything.
TEST_F(HudTest, EmptyHudShowsTheHostsView) {
    Write("m.scn", Scenario("M1:Marker\n  STATUS Orbiting Earth\n  POS 6771000 0 0\n  VEL 0 0 7672.598\n"
                            "  MARKER_BLANK\nEND\n"));
    RunResult r = Hostsim("run m.scn --until 0 --hud M1 --quiet " + Markers());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "=== HUD of M1 at t = 0.0 s (MJD 51982.000000) ===\n"
              "(no HUD text) host: Earth, altitude 400.0 km, Pe 400.0 km, Ap 400.0 km, mass 150.0 kg, "
              "propellant 50.0 kg, accelerometer dV 0.0 m/s\n");
}

// A module's text reaches the terminal as text: an escape byte is shown as
// '?', a Latin-1 degree sign as UTF-8.
TEST_F(HudTest, ModuleTextCannotDriveTheTerminal) {
    Write("m.scn", Scenario("M1:Marker\n  STATUS Orbiting Earth\n  POS 6771000 0 0\n  VEL 0 0 7672.598\n"
                            "  MARKER_NOTE 5\xB0 \033[2J\nEND\n"));
    RunResult r = Hostsim("run m.scn --until 0 --hud M1 --quiet " + Markers());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Snapshot("0.0", "51982.000000", " 5\xC2\xB0 ?[2J"));
}

// The script's hud action snapshots the focused vessel when no --hud is
// given, at its own time; --hud-svg keeps the last snapshot as an image.
TEST_F(HudTest, ScriptSnapshotAndSvgImage) {
    Write("m.scn", Scenario(ProbeInOrbit("M1", 0.0, "Marker")));
    Write("s.mis", "0 focus M1\n1 key ALT+C\n+0 type <b>&\n1.5 hud\n");
    RunResult r = Hostsim("run m.scn --script s.mis --quiet --hud-svg h.svg " + Markers());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Snapshot("1.5", "51982.000017", " <b>&"));
    std::string svg = ReadFile(Path("h.svg"));
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"768\"", 0), 0u) << svg;
    EXPECT_NE(svg.find("<text x=\"10\" y=\"164\" fill=\"#ffff00\" xml:space=\"preserve\" style=\"white-space:pre\">MARKER HUD</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<text x=\"170\" y=\"164\" fill=\"#ffff00\" xml:space=\"preserve\" style=\"white-space:pre\">right</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<text x=\"10\" y=\"180\" fill=\"#00ff00\" xml:space=\"preserve\" style=\"white-space:pre\">t=1.5</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("fill=\"#ff0000\" xml:space=\"preserve\" style=\"white-space:pre\">note: &lt;b&gt;&amp;</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// --hud-size sets the HUD the modules draw on (and the image); a size that is
// not WxH is refused before the run.
TEST_F(HudTest, HudSizeIsTheDrawingSurface) {
    Write("m.scn", Scenario(ProbeInOrbit("M1", 0.0, "Marker")));
    RunResult r = Hostsim("run m.scn --until 0 --hud M1 --quiet --hud-size 640x480 --hud-svg h.svg " + Markers());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string svg = ReadFile(Path("h.svg"));
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\"", 0), 0u) << svg;
    for (const char* bad : {"640", "640x", "0x480", "640x480x2", "-640x480"}) {
        RunResult b = Hostsim(std::string("run m.scn --until 0 --quiet --hud-size ") + bad + " " + Markers());
        EXPECT_NE(b.status, 0) << bad;
        EXPECT_NE(b.err.find("expected WxH"), std::string::npos) << bad << ": " << b.err;
    }
}

}  // namespace
}  // namespace apptest
