// The flight report as a user sees it: hostsim writes the page from the
// telemetry of a real flight, headless Chromium opens it with the network
// shut off, and the page's own status says whether every chart drew (it
// counts the series' stroke pixels on each canvas) and whether any script
// failed. Screenshots go to the build folder's report-artefacts/.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    std::string state, plots, drawn, errors, pictures, text;
};

// The value of name="..." inside text, or "".
std::string Attribute(const std::string& text, const std::string& name) {
    std::size_t p = text.find(" " + name + "=\"");
    if (p == std::string::npos) return "";
    p += name.size() + 3;
    std::size_t e = text.find('"', p);
    return e == std::string::npos ? "" : text.substr(p, e - p);
}

// The number at the start of the table cell after the row heading head.
double Figure(const std::string& dom, const std::string& head) {
    std::size_t p = dom.find("<th>" + head + "</th><td>");
    if (p == std::string::npos) return NAN;
    return std::atof(dom.c_str() + p + head.size() + 13);
}

// The tick labels each axis of a plot drew (its data-ticks: axis -> labels).
std::vector<std::vector<std::string>> TickLabels(const std::string& dom, const std::string& id) {
    std::vector<std::vector<std::string>> axes;
    std::size_t p = dom.find("id=\"plot-" + id + "\"");
    if (p == std::string::npos) return axes;
    std::string tag = dom.substr(p, dom.find('>', p) - p);
    std::string json = Attribute(tag, "data-ticks");
    for (std::size_t q; (q = json.find("&quot;")) != std::string::npos;) json.replace(q, 6, "\"");
    for (std::size_t a = json.find('['); a != std::string::npos; a = json.find('[', a + 1)) {
        std::size_t e = json.find(']', a);
        std::vector<std::string> labels;
        for (std::size_t q = json.find('"', a); q != std::string::npos && q < e; q = json.find('"', q + 1)) {
            std::size_t close = json.find('"', q + 1);
            labels.push_back(json.substr(q + 1, close - q - 1));
            q = close;
        }
        axes.push_back(labels);
    }
    return axes;
}

// The numbers of a JSON array of arrays ("[[1,2,3,4],[5,6,7,8]]", with
// &quot; or not), one inner array each.
std::vector<std::vector<double>> NumberArrays(std::string json) {
    std::vector<std::vector<double>> out;
    for (std::size_t a = json.find('[', 1); a != std::string::npos; a = json.find('[', a + 1)) {
        std::size_t e = json.find(']', a);
        std::vector<double> v;
        std::istringstream in(json.substr(a + 1, e - a - 1));
        for (std::string n; std::getline(in, n, ',');) v.push_back(std::atof(n.c_str()));
        out.push_back(v);
        a = e;
    }
    return out;
}

bool Overlap(const std::vector<double>& a, const std::vector<double>& b) {
    return a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1];
}

// Every event label of every plot inside its plotting area and clear of the
// others; the pictures' labels clear of each other. Returns the labels seen.
int CheckLabels(const std::string& dom) {
    int seen = 0;
    for (std::size_t p = dom.find("<figure class=\""); p != std::string::npos; p = dom.find("<figure class=\"", p + 1)) {
        std::string tag = dom.substr(p, dom.find('>', p) - p);
        std::string id = Attribute(tag, "id");
        std::vector<std::vector<double>> boxes = NumberArrays(Attribute(tag, "data-labels"));
        seen += static_cast<int>(boxes.size());
        if (tag.find("class=\"plot\"") != std::string::npos) {
            std::string area = Attribute(tag, "data-area");
            std::vector<std::vector<double>> a = NumberArrays("[" + area + "]");
            EXPECT_EQ(a.size(), 1u) << id;
            if (a.size() != 1 || a[0].size() != 4) continue;
            for (const auto& b : boxes) {
                EXPECT_GE(b[0], a[0][0]) << id << ": a label leaves the plot on the left, over the ticks";
                EXPECT_LE(b[2], a[0][2]) << id << ": a label leaves the plot on the right, over the ticks";
                EXPECT_GE(b[1], a[0][1]) << id;
                EXPECT_LE(b[3], a[0][3]) << id;
            }
        }
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << id << ": labels " << i << " and " << j << " overlap";
    }
    return seen;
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
    s.pictures = Attribute(attrs, "data-pictures");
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
    for (const char* id : {"thrust", "dv", "prop", "pointing", "nose", "rcs", "alt"})
        EXPECT_NE(dom.find(std::string("id=\"plot-") + id + "\""), std::string::npos) << id;
    EXPECT_EQ(s.plots, "7");  // no attitude rates: the flight never turns
    // The script's actions are the pilot's, in their own folded list, at their times.
    std::size_t commands = dom.find("id=\"events-commands\"");
    ASSERT_NE(commands, std::string::npos);
    EXPECT_NE(dom.find("hostsim: throttle main 1 on Pelmarin-1", commands), std::string::npos);
    EXPECT_NE(dom.find("0:10", commands), std::string::npos);
    // Nothing but the page's own text: the test's checks stay out of sight.
    EXPECT_TRUE(s.text.empty()) << s.text;
}

TEST_F(ReportTest, TheLogFileCarriesTheTimesAndGivesTheEvents) {
    // A burn of the Pelmarin by throttle: its event lines come at the frames
    // they happen in, and the script's keys at their script times.
    Write("flight.scn", ReadFile(TEST_SOURCE_DIR "/scenarios/pelmarin-orbit.scn"));
    Write("flight.mis",
          "0 focus Pelmarin-1\n"
          "10 throttle main 1\n"
          "+1 throttle main 0\n"
          "90 hud\n");
    auto run = Hostsim("run flight.scn --script flight.mis --telemetry f.csv --every 2 --log f.log --modules '" +
                       apptest::ProbeModules() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // Every line of the log as the run printed it, its time first.
    std::vector<std::string> printed;
    for (const std::string& l : apptest::Lines(run.out))
        if (l.rfind("[", 0) == 0) printed.push_back(l);
    std::vector<std::string> logged = apptest::Lines(ReadFile(Path("f.log")));
    while (!logged.empty() && logged.back().empty()) logged.pop_back();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged, printed);
    bool throttle = false;
    for (const std::string& l : logged) {
        if (l.find("hostsim: throttle main 1") == std::string::npos) continue;
        throttle = true;
        EXPECT_EQ(l.substr(0, 12), "[     10.0] ") << l;
    }
    EXPECT_TRUE(throttle);

    // The report takes its events from the log as from the printed run.
    Write("printed.txt", run.out);
    ASSERT_EQ(Hostsim("report f.csv --events printed.txt -o from-run.html").status, 0);
    auto fromLog = Hostsim("report f.csv --events f.log -o from-log.html");
    ASSERT_EQ(fromLog.status, 0) << fromLog.err;
    EXPECT_EQ(fromLog.err, "");
    const std::string a = ReadFile(Path("from-run.html")), b = ReadFile(Path("from-log.html"));
    EXPECT_NE(b.find("event: ignition"), std::string::npos);
    EXPECT_EQ(a.substr(a.find("\"events\":")), b.substr(b.find("\"events\":")));

    // A file without timed lines (a log written before they carried times) is said to give nothing.
    Write("old.log", "Pelmarin-1: event: ignition\nhostsim: throttle main 1 on Pelmarin-1\n");
    auto old = Hostsim("report f.csv --events old.log -o old.html");
    EXPECT_EQ(old.status, 0);
    EXPECT_NE(old.err.find("hostsim: warning: --events old.log: no timed lines"), std::string::npos) << old.err;
}

TEST_F(ReportTest, TwoFlightsAreOverlaidWithATableOfTheirDifferences) {
    // A coast, and the same start with the main-engine level raised: its ullage burn on the forward RCS.
    Write("flight.scn", ReadFile(TEST_SOURCE_DIR "/scenarios/pelmarin-orbit.scn"));
    double end[2];
    for (int k = 0; k < 2; ++k) {
        const std::string n = k ? "b" : "a";
        Write(n + ".mis", std::string("0 focus Pelmarin-1\n") + (k ? "10 throttle main 1\n+1 throttle main 0\n" : "") +
                              "60 hud\n");
        auto run = Hostsim("run flight.scn --script " + n + ".mis -q --telemetry " + n + ".csv --every 2 --log " + n +
                           ".log --modules '" + apptest::ProbeModules() + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        // The accelerometer at the end, from the telemetry's last row.
        std::vector<std::string> rows = apptest::Lines(ReadFile(Path(n + ".csv")));
        while (rows.back().empty()) rows.pop_back();
        const std::size_t col = [&] {
            std::istringstream head(rows.front());
            std::size_t i = 0;
            for (std::string c; std::getline(head, c, ','); ++i)
                if (c == "nongrav_dv_mps") return i;
            return i;
        }();
        std::istringstream last(rows.back());
        std::string f;
        for (std::size_t i = 0; i <= col; ++i) std::getline(last, f, ',');
        end[k] = std::atof(f.c_str());
    }
    ASSERT_GT(end[1], end[0] + 0.5) << "the ullage burn gains more than a coast";
    auto rep = Hostsim("report a.csv b.csv --events a.log --compare-events b.log -o ab.html");
    ASSERT_EQ(rep.status, 0) << rep.err;
    std::string dom = OpenInBrowser("ab.html", "two-flights-report.png");
    PageStatus s = StatusOf(dom);
    EXPECT_EQ(s.state, "done") << s.text;
    EXPECT_NE(dom.find("<h1 id=\"title\">Flight report: a.csv (A) against b.csv (B)</h1>"), std::string::npos);
    std::size_t row = dom.find("<th>Accelerometer \u0394v at the end</th>", dom.find("id=\"compare\""));
    ASSERT_NE(row, std::string::npos);
    std::vector<double> cells;
    for (std::size_t p = dom.find("<td>", row); cells.size() < 3 && p != std::string::npos; p = dom.find("<td>", p + 1))
        cells.push_back(std::atof(dom.c_str() + p + 4));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_NEAR(cells[0], end[0], 1e-3);
    EXPECT_NEAR(cells[1], end[1], 1e-3);
    EXPECT_NEAR(cells[2], end[1] - end[0], 2e-3);
    // B's lines over A's.
    EXPECT_NE(ReadFile(Path("ab.html")).find("\"label\":\"B: accelerometer dV\""), std::string::npos);
    // A second events file needs a second flight.
    auto lone = Hostsim("report a.csv --compare-events b.log -o lone.html");
    EXPECT_NE(lone.status, 0);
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
        {"huge.csv", header + "\n1e300" + good.substr(1) + "\n", "", "huge.csv:2: expected a time in seconds from -1e10 to 1e10"},
    };
    for (const Case& c : cases) {
        if (!c.content.empty()) Write(c.name, c.content);
        auto r = Hostsim(std::string("report ") + c.name + " " + c.extra);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(apptest::Exists(Path(fs::path(c.name).replace_extension(".html").string()))) << c.name;
    }
    EXPECT_EQ(ReadFile(Path("self.csv")), header + "\n" + good + "\n");
    // A time before the start is a time like any other.
    Write("neg.csv", header + "\n-100" + good.substr(1) + "\n50" + good.substr(1) + "\n");
    ASSERT_EQ(Hostsim("report neg.csv").status, 0);
    EXPECT_NE(ReadFile(Path("neg.html")).find("\"-0:01:40 to 0:00:50\""), std::string::npos);
}

TEST_F(ReportTest, DefaultMissionShowsItsBurnAndPointing) {
    // The default mission as scripts/run.sh flies it: one burn that raises
    // the apoapsis from the 400 km circle to 5349.4 km, steered.
    for (const char* f : {"default.scn", "default.mis"}) Write(f, ReadFile(std::string(TEST_SOURCE_DIR "/scenarios/") + f));
    auto run = Shell("'" HOSTSIM_EXE "' run default.scn --script default.mis --modules '" + apptest::ProbeModules() +
                     "' --telemetry m.csv --every 5 --telemetry-pointing --telemetry-power --telemetry-state "
                     "'THRUST,XE135,BATTERY CHARGE,COMMANDED_DV' > m-run.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    auto rep = Hostsim("report m.csv --events m-run.txt -o m.html");
    ASSERT_EQ(rep.status, 0) << rep.err;
    std::string dom = OpenInBrowser("m.html", "default-mission-report.png");
    PageStatus s = StatusOf(dom);
    EXPECT_EQ(s.state, "done") << s.text;
    EXPECT_EQ(s.drawn, s.plots) << s.text;
    EXPECT_NE(dom.find("id=\"plot-pointing\""), std::string::npos);
    ASSERT_NE(dom.find("id=\"burn-1\""), std::string::npos);
    EXPECT_EQ(dom.find("id=\"burn-2\""), std::string::npos);
    // Every section and picture drawn, every label clear of the others and of the ticks.
    EXPECT_EQ(s.pictures, "2");
    for (const char* id : {"summary", "burns", "pictures", "picture-orbit", "picture-ground", "plots", "plot-nose",
                           "euler-table", "vessel-events", "events-commands"})
        EXPECT_NE(dom.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_GT(CheckLabels(dom), 20);
    // The pointing plot has a line for each fixed reference held: the Sun. The
    // guided burn's attitude follows its law, with no fixed one to compare.
    EXPECT_NE(ReadFile(Path("m.html")).find("off the Sun (Sun tracking)"), std::string::npos);
    EXPECT_NE(dom.find("class=\"track\" data-points=\""), std::string::npos) << "no ground track drawn";

    // The orbit view's ellipse after the burn, read back from the curve drawn,
    // against the apsides the host wrote in the telemetry's last row.
    std::vector<std::string> rows = apptest::Lines(ReadFile(Path("m.csv")));
    std::size_t peCol = 0, apCol = 0, vesselCol = 0;
    {
        std::istringstream head(rows.front());
        std::size_t i = 0;
        for (std::string c; std::getline(head, c, ','); ++i) {
            if (c == "pe_alt_m") peCol = i;
            if (c == "ap_alt_m") apCol = i;
            if (c == "vessel") vesselCol = i;
        }
    }
    double pe = NAN, ap = NAN;
    for (const std::string& r : rows) {
        std::vector<std::string> f;
        std::istringstream in(r);
        for (std::string c; std::getline(in, c, ',');) f.push_back(c);
        if (f.size() > apCol && f[vesselCol] == "Pelmarin-1") {
            pe = std::atof(f[peCol].c_str());
            ap = std::atof(f[apCol].c_str());
        }
    }
    std::size_t after = dom.find("data-label=\"after burn 1\"");
    ASSERT_NE(after, std::string::npos);
    std::size_t open = dom.rfind('<', after);
    std::string path = dom.substr(open, dom.find('>', after) - open);
    EXPECT_NEAR(std::atof(Attribute(path, "data-pe-km").c_str()), pe / 1000, 5.0) << path.substr(0, 200);
    EXPECT_NEAR(std::atof(Attribute(path, "data-ap-km").c_str()), ap / 1000, 5.0);
    EXPECT_GT(ap, 5000e3);  // the burn raised it to about 5350 km

    // The burn by its motion: the accelerometer's path length lies above the
    // impulse of vis-viva (r = 6771 km to an apoapsis of 11720.4 km: 966.0
    // m/s) by the steering loss of a burn that sweeps some 60 deg of orbit,
    // well under the 3.5 % of one fixed direction; the motion's own change,
    // a vector sum of a turning thrust, is shorter than the path. The
    // engines' exhaust velocity, 9.81 x 819 m/s, is that change over ln(m0 /
    // m1) times their ratio (the ullage burn's RCS, at 9.81 x 320, takes a
    // little off the mean).
    const double r0 = 6771000.0, ra = 6371000.0 + 5349.4e3, mu = 3.986004418e14;
    const double impulse = std::sqrt(mu * (2.0 / r0 - 2.0 / (r0 + ra))) - std::sqrt(mu / r0);
    const double motion = Figure(dom, "Achieved \u0394v from the motion");
    const double accel = Figure(dom, "Achieved \u0394v by the accelerometer");
    EXPECT_GT(accel, impulse);
    EXPECT_LT(accel, 1.02 * impulse);
    EXPECT_LT(motion, accel);
    EXPECT_GT(motion, 0.97 * accel);
    const double ve = Figure(dom, "Effective exhaust velocity") * accel / motion;
    EXPECT_GT(ve, 0.99 * 9.81 * 819);
    EXPECT_LT(ve, 9.81 * 819 + 1);
    // From the 400 km circle: its period is 2 pi sqrt(r^3 / GM) = 5544.9 s.
    std::size_t before = dom.find("<th>Orbit just before</th>");
    ASSERT_NE(before, std::string::npos);
    EXPECT_NE(dom.find("Pe 400.0 km, Ap 400.", before), std::string::npos);
    EXPECT_NE(dom.find("(5544.", before), std::string::npos);
    for (const char* row : {"Ullage start", "Ignition", "Full thrust", "Cut-off", "Engines off",
                            "Burn time, ignition to engines off", "Propellant: Tank-1 tank 0", "Stack mass",
                            "Orbit just after", "Thrust axis off the velocity, at most (full thrust)"})
        EXPECT_NE(dom.find(std::string("<th>") + row + "</th>"), std::string::npos) << row;
}

TEST_F(ReportTest, TickLabelsOfTheEclipseOrbitAreDistinct) {
    // Two orbits at 400 km whose altitude varies by metres: each plot's
    // labels must tell their ticks apart.
    for (const char* f : {"eclipse-orbit.scn", "eclipse-orbit.mis"})
        Write(f, ReadFile(std::string(TEST_SOURCE_DIR "/scenarios/") + f));
    fs::create_directories(Path("out"));  // where its script saves
    auto run = Hostsim("run eclipse-orbit.scn --script eclipse-orbit.mis -q --telemetry e.csv --every 10 "
                       "--telemetry-pointing --telemetry-power --telemetry-state 'BATTERY CHARGE,BATTERY CYCLES' "
                       "--modules '" + apptest::ProbeModules() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // The power the report plots, as the mission's own account has it: in full
    // sunlight about 6879 W from the array, 95 % of it fed to the units (the
    // 7 W unit and the cryocooler) with the battery full; in the shadow
    // nothing from the array, the battery holding the bus at its 2600 W
    // threshold (2600 / 0.95 = 2736.8 W) and only the 7 W unit on; back in the
    // sunlight the charger storing 1404 W.
    {
        std::vector<std::string> rows = apptest::Lines(ReadFile(Path("e.csv")));
        std::vector<std::string> head;
        std::istringstream h(rows.front());
        for (std::string c; std::getline(h, c, ',');) head.push_back(c);
        auto col = [&](const char* n) { return std::find(head.begin(), head.end(), n) - head.begin(); };
        const auto array = col("array_w"), bus = col("bus_w"), battery = col("battery_w");
        ASSERT_LT(static_cast<std::size_t>(battery), head.size());
        int checked = 0;
        for (const std::string& r : rows) {
            std::vector<std::string> f;
            std::istringstream in(r);
            for (std::string c; std::getline(in, c, ',');) f.push_back(c);
            if (f.size() != head.size()) continue;
            const double t = std::atof(f[0].c_str()), a = std::atof(f[array].c_str()), u = std::atof(f[bus].c_str()),
                         b = std::atof(f[battery].c_str());
            if (t == 1200) {
                EXPECT_NEAR(a, 6879, 30);
                EXPECT_NEAR(u, 0.95 * a, 1e-6);
                EXPECT_EQ(b, 0.0);
                ++checked;
            } else if (t == 2600) {
                EXPECT_EQ(a, 0.0);
                EXPECT_NEAR(u, 7.0, 1e-9);
                EXPECT_NEAR(b, 2600 / 0.95, 1e-6);
                ++checked;
            } else if (t == 3800) {
                EXPECT_NEAR(b, -1404.0, 1e-6);
                EXPECT_NEAR(u, 0.95 * a - 1404 / 0.85, 1e-6);
                ++checked;
            }
        }
        EXPECT_EQ(checked, 3);
    }
    ASSERT_EQ(Hostsim("report e.csv").status, 0);
    std::string dom = OpenInBrowser("e.html", "eclipse-orbit-report.png");
    PageStatus s = StatusOf(dom);
    EXPECT_EQ(s.state, "done") << s.text;
    CheckLabels(dom);
    // The shadows shaded: the Earth's, two orbits, at the times its mission
    // script gives (the umbra from 1595 s to 3749 s and from 7139 s to 9299 s;
    // a cylinder's edge falls inside the penumbra's 8 s, the rows 10 s apart).
    std::string html = ReadFile(Path("e.html"));
    std::size_t sh = html.find("\"shadow\":");
    ASSERT_NE(sh, std::string::npos);
    std::vector<std::vector<double>> shadow = NumberArrays(html.substr(sh + 9, html.find("]]", sh) - sh - 7));
    ASSERT_EQ(shadow.size(), 2u);
    EXPECT_NEAR(shadow[0][0], 1591, 15);
    EXPECT_NEAR(shadow[0][1], 3753, 15);
    EXPECT_NEAR(shadow[1][0], 7139, 15);
    EXPECT_NEAR(shadow[1][1], 9299, 15);
    int plots = 0;
    for (const char* id : {"prop", "pointing", "att", "nose", "rcs", "alt", "power"}) {
        auto axes = TickLabels(dom, id);
        EXPECT_GE(axes.size(), 2u) << id;
        plots += !axes.empty();
        for (const auto& labels : axes) {
            std::vector<std::string> drawn;
            for (const std::string& l : labels)
                if (!l.empty()) drawn.push_back(l);
            EXPECT_GE(drawn.size(), 2u) << id;
            for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_NE(drawn[i], drawn[i - 1]) << id << " axis labels";
        }
    }
    EXPECT_EQ(plots, 7);
}

TEST_F(ReportTest, HudSvgKeepsTheEngineTableColumns) {
    // During the default mission's burn: the engine table as text and as SVG.
    for (const char* f : {"default.scn", "default.mis"}) Write(f, ReadFile(std::string(TEST_SOURCE_DIR "/scenarios/") + f));
    auto run = Hostsim("run default.scn --script default.mis --until 3000 --hud Pelmarin-1 --hud-every 3000 "
                       "--hud-svg h.svg --colour never --modules '" + apptest::ProbeModules() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string row;
    for (const std::string& l : apptest::Lines(run.out))
        if (l.find("[ALICE]") != std::string::npos) row = l;
    ASSERT_NE(row.find(" N "), std::string::npos) << "no engine table in the last snapshot:\n" << run.out;
    // Where each word starts in the text snapshot, from the row's first character.
    std::vector<std::size_t> starts;
    const std::size_t first = row.find('[');
    for (std::size_t i = first; i < row.size(); ++i)
        if (row[i] != ' ' && (i == first || row[i - 1] == ' ')) starts.push_back(i - first);
    ASSERT_GE(starts.size(), 8u) << row;

    // The same row drawn by the browser: the x of each of those characters.
    std::string svg = ReadFile(Path("h.svg"));
    std::string list;
    for (std::size_t c : starts) list += (list.empty() ? "" : ",") + std::to_string(c);
    Write("h.html", "<!DOCTYPE html><html><body>" + svg.substr(svg.find("<svg")) +
                        "<pre id=\"out\"></pre><script>var t=[].slice.call(document.querySelectorAll('text'))"
                        ".filter(function(e){return e.textContent.indexOf('[ALICE]')===0;})[0];"
                        "document.getElementById('out').textContent='columns at '+[" + list +
                        "].map(function(i){return t.getStartPositionOfChar(i).x.toFixed(2);}).join(' ')+';';"
                        "</script></body></html>");
    std::string dom = OpenInBrowser("h.html", "hud-svg.png");
    std::size_t p = dom.find("columns at ");
    ASSERT_NE(p, std::string::npos) << dom.substr(0, 2000);
    std::istringstream xs(dom.substr(p + 11, dom.find(';', p) - p - 11));
    std::vector<double> x;
    for (double v; xs >> v;) x.push_back(v);
    ASSERT_EQ(x.size(), starts.size());
    // A monospace font: every column as wide as the others.
    const double width = (x.back() - x.front()) / static_cast<double>(starts.back());
    EXPECT_GT(width, 5.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR((x[i] - x.front()) / width, static_cast<double>(starts[i]), 0.3) << "column " << starts[i] << " of " << row;
}

TEST_F(ReportTest, MemoryGrowsWithTheInputOnly) {
    // 25 MB of telemetry (three vessels, 0.1 s rows) and 2000 vessels of one
    // row each: each is reported within a bound far above what either needs.
    std::string header = hostsim::TelemetryHeader(2);
    const std::size_t fields = std::count(header.begin(), header.end(), ',') + 1;
    {
        std::ofstream big(Path("big.csv"));
        big << header << "\n";
        std::size_t bytes = 0;
        char buf[64];
        for (long i = 0; bytes < 25u << 20; ++i) {
            for (const char* v : {"Pelmarin-1", "Tank-1", "Tank-2"}) {
                std::string row;
                std::snprintf(buf, sizeof buf, "%.4f,51982.1234567,%s,Earth", i * 0.1, v);
                row = buf;
                for (std::size_t f = 4; f < fields; ++f) {
                    std::snprintf(buf, sizeof buf, ",%.10g", 6771000.123456 + static_cast<double>(i * f));
                    row += buf;
                }
                big << row << "\n";
                bytes += row.size() + 1;
            }
        }
    }
    {
        std::ofstream many(Path("many.csv"));
        many << header << "\n";
        for (int i = 0; i < 2000; ++i) {
            many << i << ",51982,V" << i << ",Earth";
            for (std::size_t f = 4; f < fields; ++f) many << ",1";
            many << "\n";
        }
    }
    for (const char* name : {"big", "many"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            apptest::ResetSignalsForExec();
            std::string out = Path(std::string(name) + ".html"), in = Path(std::string(name) + ".csv");
            execl(HOSTSIM_EXE, HOSTSIM_EXE, "report", in.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage use {};
        ASSERT_EQ(wait4(pid, &status, 0, &use), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        EXPECT_LT(use.ru_maxrss, 200L * 1024) << name << ": peak RSS " << use.ru_maxrss << " KiB";
        EXPECT_TRUE(apptest::Exists(Path(std::string(name) + ".html"))) << name;
    }
}

}  // namespace
