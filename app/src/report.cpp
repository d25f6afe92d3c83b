#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "atomic_file.h"
#include "report_assets.h"
#include "script.h"
#include "file_clash.h"
#include "telemetry.h"
#include "text_util.h"

namespace hostsim {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// Splits one CSV record; quoted fields may hold commas and doubled quotes.
// Returns false on an unterminated quote.
bool SplitCsv(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(field);
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (quoted) return false;
    out.push_back(field);
    return true;
}

// One value of a column: a number, nothing, or a text (state columns may hold words).
struct Cell {
    double num = kNaN;
    std::string text;
};

struct Table {
    std::vector<std::string> columns;
    std::vector<double> times;                      // sorted, unique
    std::vector<std::string> vessels;               // in order of first appearance
    // cells[vessel][column][time index]
    std::map<std::string, std::vector<std::vector<Cell>>> cells;
    long rows = 0;
    double mjd0 = kNaN;
};

Table ReadTable(const std::string& csv, const std::string& source) {
    Table t;
    std::istringstream in(csv);
    std::string line;
    int lineNo = 0;
    std::vector<std::string> f;
    struct Row {
        double time;
        std::string vessel;
        std::vector<std::string> fields;
    };
    std::vector<Row> rows;
    std::size_t timeCol = 0, vesselCol = 0, mjdCol = 0;
    bool haveMjd = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (Trim(line).empty()) continue;
        if (!SplitCsv(line, f)) throw InputError(source + ":" + std::to_string(lineNo) + ": unterminated quote");
        if (t.columns.empty()) {
            t.columns = f;
            auto find = [&](const char* name) -> std::optional<std::size_t> {
                auto it = std::find(t.columns.begin(), t.columns.end(), name);
                if (it == t.columns.end()) return std::nullopt;
                return static_cast<std::size_t>(it - t.columns.begin());
            };
            auto tc = find("time_s"), vc = find("vessel"), mc = find("mjd");
            if (!tc || !vc)
                throw InputError(source + ":" + std::to_string(lineNo) +
                                 ": expected a hostsim telemetry header with time_s and vessel columns");
            timeCol = *tc;
            vesselCol = *vc;
            if (mc) {
                mjdCol = *mc;
                haveMjd = true;
            }
            continue;
        }
        if (f.size() != t.columns.size())
            throw InputError(source + ":" + std::to_string(lineNo) + ": expected " +
                             std::to_string(t.columns.size()) + " fields as in the header, got " +
                             std::to_string(f.size()));
        auto time = ParseNumber(Trim(f[timeCol]));
        if (!time)
            throw InputError(source + ":" + std::to_string(lineNo) + ": expected a time in seconds, got \"" +
                             Printable(f[timeCol]) + "\"");
        if (f[vesselCol].empty()) throw InputError(source + ":" + std::to_string(lineNo) + ": no vessel name");
        if (haveMjd && std::isnan(t.mjd0)) {
            if (auto m = ParseNumber(Trim(f[mjdCol]))) t.mjd0 = *m - *time / 86400.0;
        }
        rows.push_back({*time, f[vesselCol], f});
    }
    if (t.columns.empty()) throw InputError(source + ": empty file: expected a hostsim telemetry header");
    if (rows.empty()) throw InputError(source + ": no telemetry rows after the header");
    t.rows = static_cast<long>(rows.size());
    for (const Row& r : rows) t.times.push_back(r.time);
    std::sort(t.times.begin(), t.times.end());
    t.times.erase(std::unique(t.times.begin(), t.times.end()), t.times.end());
    for (const Row& r : rows) {
        auto& cols = t.cells[r.vessel];
        if (cols.empty()) {
            t.vessels.push_back(r.vessel);
            cols.assign(t.columns.size(), std::vector<Cell>(t.times.size()));
        }
        std::size_t ti = std::lower_bound(t.times.begin(), t.times.end(), r.time) - t.times.begin();
        for (std::size_t c = 0; c < r.fields.size(); ++c) {
            std::string_view v = Trim(r.fields[c]);
            Cell& cell = cols[c][ti];
            if (auto n = ParseNumber(v)) cell.num = *n;
            else cell.text = std::string(v);
        }
    }
    return t;
}

struct Series {
    std::string label;
    std::string scale;  // which axis of its plot
    std::vector<double> values;
};

struct Axis {
    std::string scale;
    std::string label;
};

struct Plot {
    std::string id;
    std::string title;
    std::vector<Axis> axes;  // first on the left, second on the right
    std::vector<Series> series;
};

bool AnyFinite(const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

bool AnyNonZero(const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return std::isfinite(x) && x != 0.0; });
}

class Builder {
public:
    Builder(const Table& t, std::string primary) : t_(t), primary_(std::move(primary)) {}

    std::optional<std::size_t> Col(const std::string& name) const {
        auto it = std::find(t_.columns.begin(), t_.columns.end(), name);
        if (it == t_.columns.end()) return std::nullopt;
        return static_cast<std::size_t>(it - t_.columns.begin());
    }

    // The values of a column for a vessel, scaled; NaN where missing.
    std::vector<double> Values(const std::string& vessel, std::size_t col, double scale = 1.0) const {
        const auto& cells = t_.cells.at(vessel)[col];
        std::vector<double> out(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) out[i] = cells[i].num * scale;
        return out;
    }

    // Adds a series of the primary vessel when the column exists and holds a number.
    void Add(Plot& p, const std::string& column, const std::string& label, const std::string& scale,
             double factor = 1.0, bool onlyNonZero = false) const {
        auto c = Col(column);
        if (!c) return;
        auto v = Values(primary_, *c, factor);
        if (!AnyFinite(v) || (onlyNonZero && !AnyNonZero(v))) return;
        p.series.push_back({label, scale, std::move(v)});
    }

    const Table& t_;
    std::string primary_;
};

// The tank index of a "propN_kg" column.
std::optional<unsigned> PropIndex(const std::string& c) {
    if (c.size() < 8 || c.compare(0, 4, "prop") != 0 || c.compare(c.size() - 3, 3, "_kg") != 0) return std::nullopt;
    auto n = ParseInt(std::string_view(c).substr(4, c.size() - 7));
    if (!n || *n < 0 || !std::isdigit(static_cast<unsigned char>(c[4]))) return std::nullopt;
    return static_cast<unsigned>(*n);
}

// The columns hostsim always writes; anything else came from the vessel's
// own state (--telemetry-state) and is sorted into plots by its name.
std::set<std::string> StandardColumns(const std::vector<std::string>& columns) {
    unsigned tanks = 0;
    for (const std::string& c : columns) {
        if (auto i = PropIndex(c)) tanks = std::max(tanks, *i + 1);
    }
    std::set<std::string> out;
    std::vector<std::string> f;
    SplitCsv(TelemetryHeader(tanks), f);
    out.insert(f.begin(), f.end());
    return out;
}

bool Has(const std::string& lower, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.find(w) != std::string::npos; });
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<Plot> BuildPlots(const Table& t, const std::string& primary, std::vector<ReportEvent>& events) {
    Builder b(t, primary);
    std::vector<Plot> plots;
    Plot thrust{"thrust", "Thrust and throttle levels", {{"lvl", "level (0 to 1)"}, {"N", "thrust (kN)"}}, {}};
    Plot dv{"dv", "Velocity change", {{"mps", "m/s"}}, {}};
    Plot prop{"prop", "Propellant per tank", {{"kg", "kg"}}, {}};
    Plot att{"att", "Attitude errors and rates", {{"deg", "error (deg)"}, {"degps", "rate (deg/s)"}}, {}};
    Plot euler{"euler", "Attitude (Euler angles)", {{"deg", "deg"}}, {}};
    Plot rcs{"rcs", "RCS group levels", {{"lvl", "level (0 to 1)"}}, {}};
    Plot alt{"alt", "Altitude", {{"km", "km"}}, {}};
    Plot power{"power", "Power and battery", {{"W", "power (W)"}, {"Wh", "battery charge (Wh)"}}, {}};
    Plot temp{"temp", "Temperatures", {{"K", "K"}}, {}};
    Plot xenon{"xenon", "Xenon-135 poisoning", {{"xe", "level (0 to 1)"}}, {}};
    Plot other{"other", "Other vessel state", {{"v", "value"}}, {}};

    b.Add(thrust, "lvl_main", "main level", "lvl");
    b.Add(thrust, "lvl_retro", "retro level", "lvl", 1.0, true);
    b.Add(thrust, "lvl_hover", "hover level", "lvl", 1.0, true);
    b.Add(dv, "nongrav_dv_mps", "accelerometer dV", "mps");
    b.Add(att, "wx_radps", "pitch rate wx", "degps", kDeg);
    b.Add(att, "wy_radps", "yaw rate wy", "degps", kDeg);
    b.Add(att, "wz_radps", "roll rate wz", "degps", kDeg);
    b.Add(euler, "alpha_rad", "alpha", "deg", kDeg);
    b.Add(euler, "beta_rad", "beta", "deg", kDeg);
    b.Add(euler, "gamma_rad", "gamma", "deg", kDeg);
    for (const char* g : {"pitchup", "pitchdown", "yawleft", "yawright", "bankleft", "bankright", "right", "left",
                          "up", "down", "forward", "back"})
        b.Add(rcs, std::string("lvl_") + g, g, "lvl", 1.0, true);
    b.Add(alt, "alt_m", "altitude", "km", 1e-3);
    b.Add(alt, "pe_alt_m", "periapsis", "km", 1e-3);
    b.Add(alt, "ap_alt_m", "apoapsis", "km", 1e-3);

    // Propellant of every tank of every vessel.
    for (const std::string& v : t.vessels) {
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            auto tank = PropIndex(t.columns[c]);
            if (!tank) continue;
            auto vals = b.Values(v, c);
            if (AnyFinite(vals)) prop.series.push_back({v + " tank " + std::to_string(*tank), "kg", std::move(vals)});
        }
    }

    // The vessel's own state columns, by what their names say.
    std::set<std::string> standard = StandardColumns(t.columns);
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const std::string& name = t.columns[c];
        if (standard.count(name)) continue;
        std::string lower = Lower(name);
        for (const std::string& v : t.vessels) {
            const auto& cells = t.cells.at(v)[c];
            std::vector<double> vals = b.Values(v, c);
            std::string label = v == primary ? name : v + " " + name;
            // A column of words (an engine state, a mode) tells events: one per change.
            bool words = std::any_of(cells.begin(), cells.end(), [](const Cell& x) { return !x.text.empty(); });
            if (words) {
                std::string last;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    std::string now = cells[i].text.empty() && std::isfinite(cells[i].num)
                                          ? Printable(std::to_string(cells[i].num), 40)
                                          : cells[i].text;
                    if (now.empty() || now == last) continue;
                    events.push_back({t.times[i], label + ": " + Printable(now, 80)});
                    last = now;
                }
                continue;
            }
            if (!AnyFinite(vals)) continue;
            Plot* p = &other;
            std::string scale = "v";
            if (Has(lower, {"thrust"})) {
                p = &thrust;
                scale = "N";
                for (double& x : vals) x *= 1e-3;
            } else if (Has(lower, {"dv"})) {
                p = &dv;
                scale = "mps";
            } else if (Has(lower, {"xe135", "xenon"})) {
                p = &xenon;
                scale = "xe";
            } else if (Has(lower, {"err"})) {
                p = &att;
                scale = "deg";
            } else if (Has(lower, {"temp", "_k"})) {
                p = &temp;
                scale = "K";
            } else if (Has(lower, {"batt", "charge", "soc", "_wh"})) {
                p = &power;
                scale = "Wh";
            } else if (Has(lower, {"power", "solar", "_w", "load"})) {
                p = &power;
                scale = "W";
            }
            p->series.push_back({label, scale, std::move(vals)});
        }
    }

    // Without error columns the attitude plot shows the rates alone.
    if (std::none_of(att.series.begin(), att.series.end(), [](const Series& s) { return s.scale == "deg"; }))
        att.title = "Attitude rates";
    for (Plot* p : {&thrust, &dv, &prop, &att, &euler, &rcs, &alt, &power, &temp, &xenon, &other}) {
        if (p->series.empty()) continue;
        // Keep only the axes that carry a series, the first on the left.
        std::vector<Axis> used;
        for (const Axis& a : p->axes) {
            if (std::any_of(p->series.begin(), p->series.end(), [&](const Series& s) { return s.scale == a.scale; }))
                used.push_back(a);
        }
        p->axes = used;
        plots.push_back(std::move(*p));
    }
    return plots;
}

// --- JSON and HTML output ---------------------------------------------------

// A JSON string that is also safe inside a <script> element.
void JsonString(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else if (c >= 0x80) {
                    // Telemetry and logs are not promised to be UTF-8: keep them readable and valid.
                    out += '?';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void JsonNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    out += buf;
}

void JsonNumbers(std::string& out, const std::vector<double>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        JsonNumber(out, v[i]);
    }
    out += ']';
}

std::string HtmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Text to place inside a <script> or <style> element: no closing tag may appear in it.
std::string Embedded(std::string_view s, const char* tag) {
    std::string out(s);
    std::string close = std::string("</") + tag;
    for (std::size_t p = 0; (p = out.find(close, p)) != std::string::npos; p += 2) out.replace(p, 2, "<\\/");
    return out;
}

std::string Clock(double s) {
    long t = std::lround(s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

std::string Fixed(double v, int digits, const char* unit) {
    if (!std::isfinite(v)) return "none";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f %s", digits, v, unit);
    return buf;
}

// A column's value in a vessel's first and last rows (NaN where empty).
std::pair<double, double> FirstLast(const Builder& b, const std::string& vessel, const std::string& column) {
    auto c = b.Col(column);
    auto tc = b.Col("time_s");
    if (!c || !tc) return {kNaN, kNaN};
    auto v = b.Values(vessel, *c);
    auto rowAt = b.Values(vessel, *tc);
    double first = kNaN, last = kNaN;
    bool seen = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(rowAt[i])) continue;
        if (!seen) first = v[i];
        seen = true;
        last = v[i];
    }
    return {first, last};
}

std::vector<std::pair<std::string, std::string>> Summary(const Table& t, const std::string& primary,
                                                         const std::string& source, std::size_t nEvents) {
    Builder b(t, primary);
    std::vector<std::pair<std::string, std::string>> s;
    s.push_back({"Telemetry", source + " (" + std::to_string(t.rows) + " rows, " +
                                  std::to_string(t.vessels.size()) + " vessels)"});
    s.push_back({"Flight time", Clock(t.times.front()) + " to " + Clock(t.times.back())});
    if (std::isfinite(t.mjd0)) s.push_back({"Start (MJD)", Fixed(t.mjd0, 6, "")});
    s.push_back({"Vessel plotted", primary});
    auto dv = FirstLast(b, primary, "nongrav_dv_mps");
    s.push_back({"Accelerometer dV at the end", Fixed(dv.second, 3, "m/s")});
    double p0 = 0, p1 = 0;
    for (const std::string& v : t.vessels) {
        for (const std::string& c : t.columns) {
            if (!PropIndex(c)) continue;
            auto fl = FirstLast(b, v, c);
            if (std::isfinite(fl.first)) p0 += fl.first;
            if (std::isfinite(fl.second)) p1 += fl.second;
        }
    }
    s.push_back({"Propellant of all vessels", Fixed(p0, 1, "kg") + " to " + Fixed(p1, 1, "kg") + " (" +
                                                  Fixed(p0 - p1, 1, "kg used") + ")"});
    auto mass = FirstLast(b, primary, "mass_kg");
    s.push_back({"Mass of " + primary, Fixed(mass.first, 1, "kg") + " to " + Fixed(mass.second, 1, "kg")});
    auto altv = FirstLast(b, primary, "alt_m"), pe = FirstLast(b, primary, "pe_alt_m"),
         ap = FirstLast(b, primary, "ap_alt_m");
    s.push_back({"Orbit at the end", "altitude " + Fixed(altv.second / 1000, 1, "km") + ", Pe " +
                                         Fixed(pe.second / 1000, 1, "km") + ", Ap " +
                                         (std::isfinite(ap.second) ? Fixed(ap.second / 1000, 1, "km") : "none")});
    s.push_back({"Events", std::to_string(nEvents)});
    return s;
}

}  // namespace

std::vector<ReportEvent> ReadEvents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read the events file");
    std::vector<ReportEvent> out;
    std::string line;
    while (std::getline(in, line)) {
        // A run printed to a terminal may carry colour: drop ESC [ ... letter.
        for (std::size_t p; (p = line.find('\x1b')) != std::string::npos;) {
            std::size_t e = p + 1;
            if (e < line.size() && line[e] == '[') {
                ++e;
                while (e < line.size() && !std::isalpha(static_cast<unsigned char>(line[e]))) ++e;
            }
            line.erase(p, std::min(e + 1, line.size()) - p);
        }
        // "[   120.0] text": the time in brackets at the very start of the line.
        if (line.size() < 3 || line[0] != '[') continue;
        std::size_t close = line.find(']');
        if (close == std::string::npos) continue;
        auto t = ParseNumber(Trim(std::string_view(line).substr(1, close - 1)));
        if (!t) continue;
        std::string text(Trim(std::string_view(line).substr(close + 1)));
        if (!text.empty()) out.push_back({*t, Printable(text, 200)});
    }
    return out;
}

std::string BuildReport(const std::string& csv, const std::string& source, const ReportOptions& opt,
                        const std::vector<ReportEvent>& inEvents) {
    Table t = ReadTable(csv, source);
    std::string primary = opt.vessel.empty() ? t.vessels.front() : opt.vessel;
    if (!t.cells.count(primary)) throw InputError(source + ": no vessel \"" + Printable(primary) + "\" in the telemetry");
    std::vector<ReportEvent> events = inEvents;
    std::vector<Plot> plots = BuildPlots(t, primary, events);
    std::stable_sort(events.begin(), events.end(),
                     [](const ReportEvent& a, const ReportEvent& b) { return a.time < b.time; });
    std::string title = opt.title.empty() ? "Flight report: " + std::filesystem::path(source).filename().string()
                                          : opt.title;

    std::string data = "{\"title\":";
    JsonString(data, title);
    data += ",\"summary\":[";
    auto summary = Summary(t, primary, source, events.size());
    for (std::size_t i = 0; i < summary.size(); ++i) {
        if (i) data += ',';
        data += '[';
        JsonString(data, summary[i].first);
        data += ',';
        JsonString(data, summary[i].second);
        data += ']';
    }
    data += "],\"events\":[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i) data += ',';
        data += '[';
        JsonNumber(data, events[i].time);
        data += ',';
        JsonString(data, events[i].text);
        data += ']';
    }
    data += "],\"time\":";
    JsonNumbers(data, t.times);
    data += ",\"plots\":[";
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const Plot& p = plots[i];
        if (i) data += ',';
        data += "{\"id\":";
        JsonString(data, p.id);
        data += ",\"title\":";
        JsonString(data, p.title);
        data += ",\"axes\":[";
        for (std::size_t a = 0; a < p.axes.size(); ++a) {
            if (a) data += ',';
            data += "{\"scale\":";
            JsonString(data, p.axes[a].scale);
            data += ",\"label\":";
            JsonString(data, p.axes[a].label);
            data += '}';
        }
        data += "],\"series\":[";
        for (std::size_t s = 0; s < p.series.size(); ++s) {
            if (s) data += ',';
            data += "{\"label\":";
            JsonString(data, p.series[s].label);
            data += ",\"scale\":";
            JsonString(data, p.series[s].scale);
            data += ",\"values\":";
            JsonNumbers(data, p.series[s].values);
            data += '}';
        }
        data += "]}";
    }
    data += "]}";

    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + HtmlText(title) + "</title>\n";
    // Script errors are counted from the first moment, so that even a library
    // that fails to load shows up in the page's status.
    html += "<script>window.reportErrors=[];window.addEventListener('error',function(e){"
            "window.reportErrors.push(String(e.message||e.type));});"
            "window.addEventListener('unhandledrejection',function(e){window.reportErrors.push(String(e.reason));});"
            "</script>\n";
    html += "<style>\n" + Embedded(report_assets::UplotCss(), "style") + "\n</style>\n";
    html += "<style>\n" + Embedded(report_assets::PageCss(), "style") + "\n</style>\n";
    html += "</head>\n<body>\n";
    html += "<header><h1 id=\"title\">" + HtmlText(title) + "</h1>\n";
    html += "<p id=\"report-status\" data-state=\"loading\">The plots need JavaScript.</p></header>\n";
    html += "<section id=\"summary\"></section>\n<section id=\"plots\"></section>\n<section id=\"events\"></section>\n";
    html += "<script>\n" + Embedded(report_assets::UplotJs(), "script") + "\n</script>\n";
    html += "<script id=\"report-data\" type=\"application/json\">" + data + "</script>\n";
    html += "<script>\n" + Embedded(report_assets::PageJs(), "script") + "\n</script>\n";
    html += "</body>\n</html>\n";
    return html;
}

std::string DefaultReportPath(const std::string& telemetry) {
    std::filesystem::path p(telemetry);
    return p.replace_extension(".html").string();
}

std::string WriteReport(const ReportOptions& opt) {
    const std::string out = opt.output.empty() ? DefaultReportPath(opt.telemetry) : opt.output;
    CheckNoClash({{FileUse::INPUT, "the telemetry", opt.telemetry},
                  {FileUse::INPUT, "--events", opt.events},
                  {FileUse::OUTPUT, opt.output.empty() ? "the report" : "-o", out}});
    std::ifstream in(opt.telemetry, std::ios::binary);
    if (!in) throw InputError(opt.telemetry + ": cannot read the telemetry file");
    std::ostringstream csv;
    csv << in.rdbuf();
    std::vector<ReportEvent> events;
    if (!opt.events.empty()) events = ReadEvents(opt.events);
    std::string html = BuildReport(csv.str(), opt.telemetry, opt, events);
    WriteFileAtomic(out, html);
    return out;
}

}  // namespace hostsim
