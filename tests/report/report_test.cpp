// The flight report as a user sees it: hostsim writes the page from the
// telemetry of a real flight, headless Chromium opens it with the network
// shut off, and the page's own status says whether every chart drew (it
// counts the series' stroke pixels on each canvas) and whether any script
// failed. Screenshots go to the build folder's report-artefacts/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "hostsim_run.h"
#include "telemetry.h"

namespace fs = std::filesystem;
using apptest::ReadFile;

namespace {

std::string FindChromium() {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        for (const char* name : {"chromium", "chromium-browser"}) {
            fs::path exe = fs::path(dir.empty() ? "." : dir) / name;
            if (access(exe.c_str(), X_OK) == 0) return exe.string();
        }
        start = end + 1;
    }
    return "";
}

struct PageStatus {
    std::string state, plots, drawn, errors, text;
};

// The value of name="..." inside text, or "".
std::string Attribute(const std::string& text, const std::string& name) {
    std::size_t p = text.find(" " + name + "=\"");
    if (p == std::string::npos) return "";
    p += name.size() + 3;
    std::size_t e = text.find('"', p);
    return e == std::string::npos ? "" : text.substr(p, e - p);
}

PageStatus StatusOf(const std::string& dom) {
    PageStatus s;
    std::size_t p = dom.find("<p id=\"report-status\"");
    if (p == std::string::npos) return s;
    std::size_t close = dom.find('>', p), end = dom.find('<', close);
    if (close == std::string::npos || end == std::string::npos) return s;
    std::string attrs = dom.substr(p, close - p);
    s.text = dom.substr(close + 1, end - close - 1);
    s.state = Attribute(attrs, "data-state");
    s.plots = Attribute(attrs, "data-plots");
    s.drawn = Attribute(attrs, "data-drawn");
    s.errors = Attribute(attrs, "data-errors");
    return s;
}

// Whether any element tag of the page has a src or href attribute.
bool LoadsAnything(const std::string& html) {
    for (std::size_t p = html.find('<'); p != std::string::npos; p = html.find('<', p + 1)) {
        std::size_t e = html.find('>', p);
        std::string tag = html.substr(p, e == std::string::npos ? std::string::npos : e - p);
        for (const char* el : {"<script", "<link", "<img", "<iframe"}) {
            if (tag.rfind(el, 0) == 0 && (tag.find(" src=") != std::string::npos || tag.find(" href=") != std::string::npos))
                return true;
        }
    }
    return false;
}

class ReportTest : public apptest::HostsimTest {
protected:
    // Opens a page in headless Chromium; returns the DOM after its scripts
    // ran and writes a screenshot to the artefacts folder.
    std::string OpenInBrowser(const std::string& page, const std::string& shotName) {
        std::string chromium = FindChromium();
        EXPECT_FALSE(chromium.empty()) << "chromium is not on PATH (scripts/setup.sh installs it)";
        if (chromium.empty()) return "";
        std::string flags = "--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
                            "--disable-component-update --disable-sync --hide-scrollbars "
                            "--host-resolver-rules='MAP * ~NOTFOUND' --virtual-time-budget=5000 "
                            "--window-size=1600,1800";
        if (geteuid() == 0) flags += " --no-sandbox";
        std::string file = "file://" + Path(page);
        auto dom = Shell("timeout 120 '" + chromium + "' " + flags + " --user-data-dir='" + Path("profile-dom") +
                         "' --dump-dom '" + file + "' 2>chromium-dom.log");
        EXPECT_EQ(dom.status, 0) << ReadFile(Path("chromium-dom.log"));
        fs::create_directories(REPORT_ARTEFACTS_DIR);
        std::string shot = std::string(REPORT_ARTEFACTS_DIR) + "/" + shotName;
        fs::remove(shot);
        auto r = Shell("timeout 120 '" + chromium + "' " + flags + " --user-data-dir='" + Path("profile-shot") +
                       "' --screenshot='" + shot + "' '" + file + "' 2>chromium-shot.log");
        EXPECT_EQ(r.status, 0) << ReadFile(Path("chromium-shot.log"));
        EXPECT_EQ(ReadFile(shot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "no screenshot in " << shot;
        return dom.out;
    }
};

TEST_F(ReportTest, FlownTelemetryDrawsEveryPlotOffline) {
    // A Pelmarin asked to burn: the ullage burn on the forward RCS, then the
    // reactor start-up; its propellant, levels and motion fill the plots.
    std::string scn = ReadFile(TEST_SOURCE_DIR "/scenarios/pelmarin-orbit.scn");
    ASSERT_FALSE(scn.empty());
    Write("flight.scn", scn);
    Write("flight.mis",
          "0 focus Pelmarin-1\n"
          "10 throttle main 1\n"
          "+1 throttle main 0\n"
          "120 hud\n");
    auto run = Shell("{ '" HOSTSIM_EXE "' run flight.scn --script flight.mis --modules '" + apptest::ProbeModules() +
                     "' --telemetry flight.csv --every 2 --log flight.log --colour always > flight-run.txt; }");
    ASSERT_EQ(run.status, 0) << run.err;
    auto rep = Hostsim("report flight.csv --events flight-run.txt -o flight.html");
    ASSERT_EQ(rep.status, 0) << rep.err;
    EXPECT_NE(rep.out.find("flight.html"), std::string::npos) << rep.out;

    std::string html = ReadFile(Path("flight.html"));
    // Self-contained: no element loads anything.
    EXPECT_FALSE(LoadsAnything(html));

    std::string dom = OpenInBrowser("flight.html", "flight-report.png");
    PageStatus s = StatusOf(dom);
    EXPECT_EQ(s.state, "done") << s.text;
    EXPECT_EQ(s.errors, "0") << s.text;
    EXPECT_EQ(s.drawn, s.plots) << s.text;
    for (const char* id : {"thrust", "dv", "prop", "att", "euler", "rcs", "alt"})
        EXPECT_NE(dom.find(std::string("id=\"plot-") + id + "\""), std::string::npos) << id;
    EXPECT_EQ(s.plots, "7");
    // The script's actions are the flight's events, at their times.
    EXPECT_NE(dom.find("hostsim: throttle main 1 on Pelmarin-1"), std::string::npos);
    EXPECT_NE(dom.find("0:10"), std::string::npos);
}

TEST_F(ReportTest, VesselStateColumnsGetPlotsAndEventsAndNamesStayText) {
    // Telemetry with the vessel's own state beside the host's columns, and a
    // vessel name that would close the page's script if pasted in raw.
    std::string header = hostsim::TelemetryHeader(2) + ",power_w,battery_wh,tank_temp_k,engine_state";
    std::size_t fields = std::count(header.begin(), header.end(), ',') + 1;
    std::string csv = header + "\n";
    const char* states[] = {"OFF", "OFF", "STARTUP", "NOMINAL"};
    for (int i = 0; i < 4; ++i) {
        std::string row = std::to_string(i * 10) + ",51982,\"Bad</script><b>x\",Earth";
        for (std::size_t f = 4; f < fields - 4; ++f) row += "," + std::to_string(i + f);
        row += "," + std::to_string(900 - i * 100) + "," + std::to_string(2000 + i) + "," +
               std::to_string(20.5 + i) + "," + states[i];
        csv += row + "\n";
    }
    Write("state.csv", csv);
    auto rep = Hostsim("report state.csv --title 'State & <columns>'");
    ASSERT_EQ(rep.status, 0) << rep.err;
    ASSERT_TRUE(apptest::Exists(Path("state.html")));

    std::string dom = OpenInBrowser("state.html", "state-report.png");
    PageStatus s = StatusOf(dom);
    EXPECT_EQ(s.state, "done") << s.text;
    EXPECT_EQ(s.drawn, s.plots) << s.text;
    EXPECT_NE(dom.find("id=\"plot-power\""), std::string::npos);
    EXPECT_NE(dom.find("id=\"plot-temp\""), std::string::npos);
    EXPECT_NE(dom.find("engine_state: STARTUP"), std::string::npos);
    EXPECT_NE(dom.find("engine_state: NOMINAL"), std::string::npos);
    EXPECT_NE(dom.find("Bad&lt;/script&gt;&lt;b&gt;x"), std::string::npos);
    EXPECT_NE(dom.find("<h1 id=\"title\">State &amp; &lt;columns&gt;</h1>"), std::string::npos);
}

TEST_F(ReportTest, BadInputIsRefusedNamingTheFileAndLine) {
    std::string header = hostsim::TelemetryHeader(1);
    std::size_t fields = std::count(header.begin(), header.end(), ',') + 1;
    std::string good = "0,51982,P,Earth" + std::string(fields - 4, ',');
    struct Case {
        const char* name;
        std::string content;  // empty: no file
        std::string extra;
        std::string message;
    } cases[] = {
        {"missing.csv", "", "", "missing.csv: cannot read the telemetry file"},
        {"empty.csv", "\n", "", "empty.csv: empty file"},
        {"notelemetry.csv", "a,b,c\n1,2,3\n", "", "notelemetry.csv:1: expected a hostsim telemetry header"},
        {"short.csv", header + "\n" + good + "\n1,51982,P\n", "", "short.csv:3: expected " + std::to_string(fields)},
        {"badtime.csv", header + "\nsoon" + good.substr(1) + "\n", "", "badtime.csv:2: expected a time in seconds"},
        {"norows.csv", header + "\n", "", "norows.csv: no telemetry rows"},
        {"vessel.csv", header + "\n" + good + "\n", "--vessel Q", "vessel.csv: no vessel \"Q\""},
        {"events.csv", header + "\n" + good + "\n", "--events nothing.txt", "nothing.txt: cannot read"},
        {"self.csv", header + "\n" + good + "\n", "-o ./self.csv", "-o ./self.csv is the same file as the telemetry self.csv"},
    };
    for (const Case& c : cases) {
        if (!c.content.empty()) Write(c.name, c.content);
        auto r = Hostsim(std::string("report ") + c.name + " " + c.extra);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(apptest::Exists(Path(fs::path(c.name).replace_extension(".html").string()))) << c.name;
    }
    EXPECT_EQ(ReadFile(Path("self.csv")), header + "\n" + good + "\n");
}

}  // namespace
