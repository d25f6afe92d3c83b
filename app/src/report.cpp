/*
 * Turns a flight's telemetry, with an optional log and an optional second flight, into one HTML
 * page that carries its styles, scripts and data inside it. WriteReport reads the files and
 * BuildReport takes text already in memory; both end in BuildPage. There WorkOut handles each
 * flight in a fixed order: pick the vessel, sort the events, find the burns, build the plots
 * (which add events of their own), then fold repeats. Overlay next resamples the second flight's
 * lines onto the first's times, and the result is written as one JSON object for the page's
 * script. Plotted lines have one value per row of the plotted vessel, with NaN for a missing
 * value, and share a single time array.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "atomic_file.h"
#include "file_clash.h"
#include "report_assets.h"
#include "report_data.h"
#include "report_geometry.h"
#include "script.h"
#include "telemetry.h"
#include "text_util.h"

namespace hostsim {

namespace {

using report::Burn;
using report::Event;
using report::EventKind;
using report::kNaN;
using report::Table;
using report::VesselRows;

constexpr double kDeg = 180.0 / 3.14159265358979323846;

// One line of a plot. values has one entry for each row of the plotted vessel, in row order,
// because the page gets the times only once for all lines; a vector of another length would be out
// of step with them.
struct Series {
    Series(std::string l, std::string s, std::vector<double> v)
        : label(std::move(l)), scale(std::move(s)), values(std::move(v)) {}
    std::string label;
    std::string scale;  // which axis of its plot
    std::vector<double> values;
    double hoverDivisor = 0;  // > 0: the hover also shows value / divisor ("per engine")
    std::string hoverText;
    // An index into the series of the same plot. It holds only as long as nothing is inserted
    // before that series, so Overlay sets it after BuildPlots has put the total thrust at the
    // front.
    int like = -1;  // >= 0: the compared flight's line of that series (drawn dashed in its colour)
};

// One vertical axis. scale is the key that ties it to its lines: a Series belongs to the axis with
// the same scale text, and BuildPlots drops an axis that no line names.
struct Axis {
    std::string scale;
    std::string label;  // with its unit
    // In the axis' own units, after scaling: 1e-6 on the thrust axis is 1e-6 kN, a thousandth of a
    // newton. Zero switches the rounding off.
    double floor = 0;   // values nearer zero than this are drawn as zero
    bool logScale = false;
};

// id is the fixed key by which Overlay pairs the plots of two flights. The title can't serve for
// that, since AddApsides and the rates-only case change it with the data.
struct Plot {
    std::string id;
    std::string title;
    std::vector<Axis> axes;  // first on the left, second on the right
    std::vector<Series> series;
};

bool AnyFinite(const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Missing values don't count, so an empty vector and one of nothing but NaN both give false, just
// like a line of zeros.
bool AnyNonZero(const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return std::isfinite(x) && x != 0.0; });
}

// The tank index of a "propN_kg" column.
std::optional<unsigned> PropIndex(const std::string& c) {
    // The shortest name that fits is "prop0_kg" with 8 characters. Testing the length first also
    // keeps the index and the subtraction below within the string.
    if (c.size() < 8 || c.compare(0, 4, "prop") != 0 || c.compare(c.size() - 3, 3, "_kg") != 0) return std::nullopt;
    // A digit has to follow at once, so a signed name such as "prop-1_kg" is no tank column,
    // whatever ParseInt would make of the sign.
    if (!std::isdigit(static_cast<unsigned char>(c[4]))) return std::nullopt;
    // Seven characters are fixed, four in front and three behind: "prop12_kg" has 9, which leaves
    // the 2 characters "12".
    auto n = ParseInt(std::string_view(c).substr(4, c.size() - 7));
    if (!n || *n < 0) return std::nullopt;
    return static_cast<unsigned>(*n);
}

// The columns hostsim always writes, and those of --telemetry-pointing;
// anything else came from the vessel's own state and is sorted into plots by
// its name.
std::set<std::string> StandardColumns(const std::vector<std::string>& columns) {
    // One more than the highest tank index found, not the number of tank columns: "prop0_kg" and
    // "prop2_kg" alone give 3. The header made for that many tanks then names the columns to be
    // treated as standard.
    unsigned tanks = 0;
    for (const std::string& c : columns) {
        if (auto i = PropIndex(c)) tanks = std::max(tanks, *i + 1);
    }
    std::set<std::string> out;
    std::string h = TelemetryHeader(tanks);
    // Splits the header at its commas. The last name has no comma after it, so e becomes the
    // length and a ends up one past it, which stops the loop. For "a,b" a takes the values 0, 2
    // and 4.
    for (std::size_t a = 0; a <= h.size();) {
        std::size_t e = h.find(',', a);
        if (e == std::string::npos) e = h.size();
        out.insert(h.substr(a, e - a));
        a = e + 1;
    }
    for (const char* c : kPointingColumns) out.insert(c);
    for (const char* c : kPowerColumns) out.insert(c);
    return out;
}

// True if at least one of the words occurs anywhere in the name. The name must already be in lower
// case and so must the words, as the comparison doesn't fold case.
bool Has(const std::string& lower, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.find(w) != std::string::npos; });
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can have from 0x80 up.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The short label of a change of the held reference.
std::string TrackLabel(const std::string& held) {
    if (held.empty() || held == "FREE") return "no reference held";
    if (held == "SUN") return "Sun tracking";
    if (held.rfind("POINT", 0) == 0) return "point tracking";
    // Tested before the general BURN prefix, which would match this text too and label the turn as
    // a hold. A name that fits none of the cases falls to the last line: "PROGRADE" becomes "hold
    // prograde".
    if (held == "BURN TURNING") return "turn to burn attitude";
    if (held.rfind("BURN", 0) == 0) return "burn attitude hold";
    return "hold " + Lower(held);
}

class Builder {
public:
    // Only references are kept, so the table must outlive the Builder. primary has to be the
    // element of t.vessels itself and not a copy, since ValuesOf and BuildPlots recognise it by
    // its address.
    Builder(const Table& t, const VesselRows& primary) : t_(t), p_(primary) {}

    // A column of the primary vessel, scaled; NaN where missing.
    std::vector<double> Values(std::size_t col, double scale = 1.0) const { return ValuesOf(p_, col, scale); }

    // A column of another vessel at the primary's times (NaN where it has no row then).
    std::vector<double> ValuesOf(const VesselRows& v, std::size_t col, double scale = 1.0) const {
        // Sized by the plotted vessel's rows whichever vessel is read, so that the result fits the
        // shared time array.
        std::vector<double> out(p_.Rows(), kNaN);
        if (&v == &p_) {
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = t_.At(p_, i, col) * scale;
            return out;
        }
        // Places each row of the other vessel at the plotted vessel's row of the same time. Rows
        // with no such partner are dropped, and plotted rows that nobody fills stay NaN and show
        // as a gap.
        for (std::size_t j = 0; j < v.Rows(); ++j) {
            if (auto i = t_.RowAt(p_, v.time[j])) out[*i] = t_.At(v, j, col) * scale;
        }
        return out;
    }

    // Adds a series of the primary vessel when the column exists and holds a number.
    void Add(Plot& p, const std::string& column, const std::string& label, const std::string& scale,
             double factor = 1.0, bool onlyNonZero = false) const {
        auto c = t_.Col(column);
        // A missing column isn't an error: telemetry written without the optional columns simply
        // gives fewer lines, and a plot left without any line is dropped at the end of BuildPlots.
        if (!c) return;
        auto v = Values(*c, factor);
        if (!AnyFinite(v) || (onlyNonZero && !AnyNonZero(v))) return;
        p.series.push_back({label, scale, std::move(v)});
    }

    // The words of a column of the primary, by row ("" where none).
    std::vector<std::string> Words(std::size_t col) const {
        // The table stores words as a sparse list of column, row and text; this spreads one column
        // out so that it can be read by row number.
        std::vector<std::string> out(p_.Rows());
        for (const auto& w : p_.words)
            if (w.column == col) out[w.row] = w.text;
        return out;
    }

    const Table& t_;
    const VesselRows& p_;
};

// The angle of +z from the reference the vessel held in each row, as the
// telemetry's track column names it: one trace per reference. Rows where it
// held none, with the engines running, show the angle from the velocity line.
void AddPointing(const Builder& b, const std::vector<Burn>& burns, Plot& plot) {
    const Table& t = b.t_;
    const VesselRows& p = b.p_;
    auto al = t.Col("alpha_rad"), be = t.Col("beta_rad"), ga = t.Col("gamma_rad");
    // All three Euler angles are needed to know where +z points. Without them the plot stays empty
    // and is left out of the page.
    if (!al || !be || !ga) return;
    auto track = t.Col("track");
    auto sx = t.Col("sun_dx"), sy = t.Col("sun_dy"), sz = t.Col("sun_dz");
    auto rx = t.Col("rx_m"), ry = t.Col("ry_m"), rz = t.Col("rz_m");
    auto vx = t.Col("vx_mps"), vy = t.Col("vy_mps"), vz = t.Col("vz_mps");
    std::vector<std::string> mode = track ? b.Words(*track) : std::vector<std::string>(p.Rows());
    // While the executor turns, its target is the attitude it then holds
    // fixed: the next "BURN a b c" row's.
    std::vector<std::string> burnTarget(p.Rows());
    // Runs from the last row to the first, so that a turning row can copy the target already
    // settled for the row after it. With "BURN TURNING", "BURN TURNING", "BURN 0.1 0.2 0.3" the
    // last row yields "0.1 0.2 0.3" and the two before it take that over. A turn that no such row
    // follows directly keeps an empty target.
    for (std::size_t i = p.Rows(); i-- > 0;) {
        if (mode[i].rfind("BURN ", 0) == 0 && mode[i] != "BURN TURNING") burnTarget[i] = mode[i].substr(5);
        else if (mode[i] == "BURN TURNING" && i + 1 < p.Rows()) burnTarget[i] = burnTarget[i + 1];
    }
    struct Trace {
        std::string label;
        std::vector<double> values;
    };
    std::vector<Trace> traces;
    // Writes one angle into the trace with this label, creating the trace at its first use. Traces
    // thus come in the order in which the references were first held, and a trace is NaN in the
    // rows where another reference was held.
    auto put = [&](const std::string& label, std::size_t i, double deg) {
        auto it = std::find_if(traces.begin(), traces.end(), [&](const Trace& x) { return x.label == label; });
        if (it == traces.end()) {
            traces.push_back({label, std::vector<double>(p.Rows(), kNaN)});
            // push_back may have moved the vector's storage, which makes the iterator from the
            // search unusable; it is taken anew.
            it = traces.end() - 1;
        }
        it->values[i] = deg;
    };
    for (std::size_t i = 0; i < p.Rows(); ++i) {
        double z[3];
        report::ThrustAxis(t.At(p, i, al), t.At(p, i, be), t.At(p, i, ga), z);
        // A NaN or an infinity in one component makes the sum non-finite, so a single test covers
        // all three. The same trick is used for the other vectors below.
        if (!std::isfinite(z[0] + z[1] + z[2])) continue;
        const std::string& m = mode[i];
        const double r[3] = {t.At(p, i, rx), t.At(p, i, ry), t.At(p, i, rz)};
        const double v[3] = {t.At(p, i, vx), t.At(p, i, vy), t.At(p, i, vz)};
        double target[3];
        // The cases are tried from the named modes to the general one: the Sun, a designated
        // point, the burn executor, an orbital hold and at last no usable reference. A row lands
        // in at most one trace.
        if (m == "SUN") {
            const double d[3] = {t.At(p, i, sx), t.At(p, i, sy), t.At(p, i, sz)};
            // The Sun's direction comes from the optional pointing columns. Where they are missing
            // the row gets no angle, and it isn't passed on to the velocity case either.
            if (std::isfinite(d[0] + d[1] + d[2])) put("off the Sun (Sun tracking)", i, report::Angle(z, d) * kDeg);
        } else if (m.rfind("POINT ", 0) == 0) {
            double e[3];
            if (report::Triple(m.substr(6), e)) {
                report::ThrustAxis(e[0], e[1], e[2], target);
                put("off the designated attitude (point tracking)", i, report::Angle(z, target) * kDeg);
            }
        } else if (m.rfind("BURN", 0) == 0) {
            double e[3];
            // Reads the prepared target and not the mode text, because "BURN TURNING" has no
            // angles in it. A turn is thus measured against the attitude it is heading for.
            if (report::Triple(burnTarget[i], e)) {
                report::ThrustAxis(e[0], e[1], e[2], target);
                put("off the burn attitude (burn executor)", i, report::Angle(z, target) * kDeg);
            }
        } else if (report::HoldDirection(m, r, v, target)) {
            put("off " + Lower(m) + " (orbital hold)", i, report::Angle(z, target) * kDeg);
        } else if (std::isfinite(v[0] + v[1] + v[2])) {
            for (const Burn& burn : burns) {
                // A burn that never ignited counts from its ullage start.
                const double from = std::isfinite(burn.ignition) ? burn.ignition : burn.ullage;
                // A burn still running at the end of the data has no end time. NaN stands for
                // that, and the test below then lets all later rows through.
                const double to = burn.complete ? burn.off : kNaN;
                if (p.time[i] < from || (std::isfinite(to) && p.time[i] > to)) continue;
                // Along or against the velocity, whichever is nearer: a free
                // retrograde burn reads as well as a prograde one.
                const double a = report::Angle(z, v) * kDeg;
                // An angle of 175 degrees from the velocity is 5 degrees from its opposite, so 5
                // is drawn.
                put("off the velocity line (engines running, no reference held)", i, std::min(a, 180.0 - a));
                // The first burn that covers the row settles it; going on would only write the
                // same angle again.
                break;
            }
        }
    }
    for (Trace& tr : traces) plot.series.push_back({tr.label, "deg", std::move(tr.values)});
    // A log axis where the angles span decades (a slew of tens of degrees
    // down to a hold inside hundredths).
    double lo = INFINITY, hi = 0;
    // Only angles above the floor count for the range. A hold that reaches exactly zero would
    // otherwise make the ratio below meaningless.
    for (const Series& s : plot.series)
        for (double x : s.values)
            if (std::isfinite(x) && x > plot.axes[0].floor) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    // The log axis comes in from a ratio of 100: angles from 40 down to 0.02 degrees span 2000 and
    // get it, angles from 40 down to 1 span 40 and stay linear. With no angle at all hi is still 0
    // and the division isn't reached.
    if (hi > 0 && hi / lo >= 100) {
        plot.axes[0].logScale = true;
        plot.axes[0].label = "deg (log scale)";
    }
}

// Periapsis and apoapsis from each row's state where the body is known
// (the telemetry's own columns elsewhere); the axis turns logarithmic when
// the flight goes far (an escape, or beyond 100000 km), where the orbit near
// the body would be a flat line.
void AddApsides(const Table& t, const VesselRows& p, Plot& alt) {
    std::vector<double> pe(p.Rows(), kNaN), ap(p.Rows(), kNaN);
    const char* names[] = {"rx_m", "ry_m", "rz_m", "vx_mps", "vy_mps", "vz_mps"};
    std::optional<std::size_t> cols[6];
    // The first three names are the position and the last three the velocity, in the order x, y,
    // z; the loops below use k and 3 + k on that footing. A column that doesn't exist leaves its
    // entry empty.
    for (int k = 0; k < 6; ++k) cols[k] = t.Col(names[k]);
    auto peCol = t.Col("pe_alt_m"), apCol = t.Col("ap_alt_m"), refCol = t.Col("ref");
    std::vector<std::string> ref(p.Rows());
    if (refCol)
        for (const auto& w : p.words)
            if (w.column == *refCol) ref[w.row] = w.text;
    bool escape = false;
    for (std::size_t i = 0; i < p.Rows(); ++i) {
        double r[3], v[3];
        for (int k = 0; k < 3; ++k) {
            r[k] = t.At(p, i, cols[k]);
            v[k] = t.At(p, i, cols[3 + k]);
        }
        const report::BodyInfo body = report::BodyOf(ref[i]);
        // The choice is made row by row, as the reference body may change during a flight. The
        // state is used only if the body's gravity constant is known and all six components are
        // finite.
        if (std::isfinite(body.gm) && std::isfinite(r[0] + r[1] + r[2] + v[0] + v[1] + v[2])) {
            const report::Orbit o = report::OrbitFromState(r, v, body.gm, body.radius);
            pe[i] = o.pe * 1e-3;
            ap[i] = o.ap * 1e-3;
            // A positive C3 means an open orbit. One such row is enough to mark the whole flight
            // as an escape.
            escape = escape || o.c3 > 0;
        } else {
            pe[i] = t.At(p, i, peCol) * 1e-3;
            ap[i] = t.At(p, i, apCol) * 1e-3;
        }
    }
    if (AnyFinite(pe)) alt.series.push_back({"periapsis", "km", std::move(pe)});
    if (AnyFinite(ap)) alt.series.push_back({"apoapsis", "km", std::move(ap)});
    double hi = 0;
    // Goes over all lines in the plot, the altitude among them, so a vessel that is far out
    // switches the axis even where its apsides aren't known.
    for (const Series& s : alt.series)
        for (double x : s.values)
            if (std::isfinite(x)) hi = std::max(hi, x);
    // The values are in km here, so the limit is 100000 km. The test for an escape stands beside
    // it because an open orbit need not bring a large number with it.
    if (escape || hi > 1e5) {
        alt.axes[0].logScale = true;
        alt.axes[0].label = "km (log scale)";
        alt.title += escape ? " (an escape: log scale)" : " (log scale)";
        // Below the surface (a periapsis inside the body) has no place on a log axis.
        for (Series& s : alt.series)
            for (double& x : s.values)
                if (!(x > 0)) x = kNaN;
    }
}

// Makes the plots of one flight in the order in which the page shows them. It also has a side
// effect that WorkOut depends on: changes in columns of words are appended to events, so repeats
// must not be folded before this has run.
std::vector<Plot> BuildPlots(const Table& t, const VesselRows& primary, const std::vector<Burn>& burns,
                             std::vector<Event>& events) {
    Builder b(t, primary);
    std::vector<Plot> plots;
    // Each axis is given as its key, its label and its floor. The key must be the same text as the
    // scale passed with the lines below, or the axis is thrown out as unused at the end.
    Plot thrust{"thrust", "Thrust and main-engine level", {{"N", "thrust (kN)", 1e-6}, {"lvl", "level (0 to 1)", 1e-6}}, {}};
    Plot dv{"dv", "Velocity change", {{"mps", "m/s", 1e-6}}, {}};
    Plot prop{"prop", "Propellant per tank", {{"kg", "kg", 1e-6}}, {}};
    Plot point{"pointing", "Pointing: angle of +z from its target", {{"deg", "deg", 1e-6}}, {}};
    Plot att{"att", "Attitude errors and rates", {{"deg", "error (deg)", 1e-9}, {"degps", "rate (deg/s)", 1e-9}}, {}};
    Plot nose{"nose", "Attitude: the nose (+z) in the orbital frame, and the turn since the start", {{"deg", "deg", 1e-9}}, {}};
    Plot rcs{"rcs", "RCS group levels (+ one group of a pair, - the other)", {{"lvl", "level (-1 to 1)", 1e-6}}, {}};
    Plot alt{"alt", "Altitude", {{"km", "km", 1e-9}}, {}};
    Plot power{"power", "Power and battery", {{"W", "power (W)", 1e-6}, {"Wh", "battery charge (Wh)", 1e-6}}, {}};
    Plot temp{"temp", "Temperatures", {{"K", "K", 1e-6}}, {}};
    Plot xenon{"xenon", "Xenon-135 poisoning", {{"xe", "level (0 to 1)", 1e-9}}, {}};
    Plot other{"other", "Other vessel state", {{"v", "value (as saved)", 0}}, {}};

    // The last argument leaves out an engine group that never fired, so a vessel without retro or
    // hover engines gets no flat line for them.
    b.Add(thrust, "lvl_main", "main level", "lvl", 1.0, true);
    b.Add(thrust, "lvl_retro", "retro level", "lvl", 1.0, true);
    b.Add(thrust, "lvl_hover", "hover level", "lvl", 1.0, true);
    b.Add(dv, "nongrav_dv_mps", "accelerometer dV", "mps");
    AddPointing(b, burns, point);
    // Telemetry has rad/s and the axis deg/s: 0.01 rad/s is drawn as about 0.573.
    b.Add(att, "wx_radps", "pitch rate wx", "degps", kDeg);
    b.Add(att, "wy_radps", "yaw rate wy", "degps", kDeg);
    b.Add(att, "wz_radps", "roll rate wz", "degps", kDeg);
    // Angles with no gimbal lock: the Euler angles are in a table of their own.
    report::NoseAngles na = report::MakeNoseAngles(t, primary);
    if (AnyFinite(na.elevation)) nose.series.push_back({"nose above the local horizontal", "deg", std::move(na.elevation)});
    if (AnyFinite(na.azimuth))
        nose.series.push_back({"nose from prograde toward the orbit normal (unwrapped)", "deg", std::move(na.azimuth)});
    if (AnyFinite(na.turned)) nose.series.push_back({"turned since the first row", "deg", std::move(na.turned)});
    // The RCS groups in their pairs: one line each, for the pairs that fired.
    struct Pair {
        const char *plus, *minus, *label;
    };
    for (const Pair& pr : {Pair{"pitchup", "pitchdown", "pitch (up +, down -)"},
                           Pair{"yawleft", "yawright", "yaw (left +, right -)"},
                           Pair{"bankright", "bankleft", "bank (right +, left -)"},
                           Pair{"forward", "back", "forward +, back -"}, Pair{"up", "down", "up +, down -"},
                           Pair{"right", "left", "right +, left -"}}) {
        // Either half of a pair may be missing from the telemetry. The missing one becomes a row
        // of NaN and the pair is skipped only if both are absent.
        auto cp = t.Col(std::string("lvl_") + pr.plus), cm = t.Col(std::string("lvl_") + pr.minus);
        if (!cp && !cm) continue;
        std::vector<double> plus = cp ? b.Values(*cp) : std::vector<double>(primary.Rows(), kNaN);
        std::vector<double> minus = cm ? b.Values(*cm) : std::vector<double>(primary.Rows(), kNaN);
        std::vector<double> v(primary.Rows(), kNaN);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The two groups share one line with opposite signs: plus at 0.2 and minus at 0.7 give
            // -0.5. A half without a value counts as zero as long as the other has one; if neither
            // has, the row stays NaN.
            if (std::isfinite(plus[i]) || std::isfinite(minus[i]))
                v[i] = (std::isfinite(plus[i]) ? plus[i] : 0.0) - (std::isfinite(minus[i]) ? minus[i] : 0.0);
        }
        if (AnyNonZero(v)) rcs.series.push_back({pr.label, "lvl", std::move(v)});
    }
    b.Add(alt, "alt_m", "altitude", "km", 1e-3);
    b.Add(power, "array_w", "solar array output", "W");
    b.Add(power, "bus_w", "drawn from the bus by the units", "W");
    b.Add(power, "battery_w", "battery output (below zero: charging)", "W");
    // Must come after the altitude line has been added, because AddApsides picks the axis from all
    // the lines the plot holds at that point and blanks their values that a log axis can't show.
    AddApsides(t, primary, alt);

    // Propellant of every tank of every vessel that has rows at the plotted
    // vessel's times (the vessels of its stack, among others).
    for (const VesselRows& v : t.vessels) {
        // The row count is tested first, since back() and front() are undefined for an empty
        // vector. The rest drops vessels whose rows all end before, or all begin after, the
        // plotted vessel's.
        if (&v != &primary && (v.Rows() == 0 || v.time.back() < primary.time.front() ||
                               v.time.front() > primary.time.back()))
            continue;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            auto tank = PropIndex(t.columns[c]);
            if (!tank) continue;
            auto vals = b.ValuesOf(v, c);
            // The tank columns are the same for all vessels, so one with fewer tanks has nothing
            // in the higher ones; no line is made for those.
            if (AnyFinite(vals))
                prop.series.push_back({Printable(v.name, 60) + " tank " + std::to_string(*tank), "kg", std::move(vals)});
        }
    }

    // The vessel's own state columns, by what their names say.
    std::set<std::string> standard = StandardColumns(t.columns);
    auto trackCol = t.Col("track");
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const std::string& name = t.columns[c];
        // The track column is one of the standard ones but is let through here, because its
        // changes are wanted as events. The other standard columns have been dealt with above or
        // aren't plotted.
        const bool isTrack = trackCol && c == *trackCol;
        if (standard.count(name) && !isTrack) continue;
        std::string lower = Lower(name);
        for (const VesselRows& v : t.vessels) {
            // What the other vessels hold is theirs: only the plotted vessel's reference is an event.
            if (isTrack && &v != &primary) continue;
            const std::string label = Printable(&v == &primary ? name : v.name + " " + name, 80);
            // A column of words (an engine state, a mode) tells events: one per change.
            bool words = std::any_of(v.words.begin(), v.words.end(), [&](const auto& w) { return w.column == c; });
            // Decided for each vessel by itself: one cell of text makes the column a column of
            // words for it, while another vessel may have numbers in the same column.
            if (words || isTrack) {
                std::vector<std::string> text(v.Rows());
                for (const auto& w : v.words)
                    if (w.column == c) text[w.row] = w.text;
                std::string last;
                // Gives one event per change and not one per row. last starts out empty, so a word
                // in the first row is an event there, while an empty first cell is none.
                for (std::size_t i = 0; i < v.Rows(); ++i) {
                    std::string now = text[i];
                    // A column of words may hold numbers in some rows. They are written out as
                    // text so that a change from a word to a number is noticed too.
                    if (now.empty() && std::isfinite(t.At(v, i, c))) now = Format("%g", t.At(v, i, c));
                    if (now == last) continue;
                    // Losing the word is an event only for the track column, where it means that
                    // no reference is held any more.
                    if (!now.empty() || isTrack) {
                        Event e;
                        e.time = v.time[i];
                        e.kind = EventKind::VESSEL;
                        e.vessel = v.name;
                        e.text = label + ": " + (now.empty() ? "(none)" : Printable(now, 80));
                        if (isTrack) e.label = TrackLabel(now);
                        else
                            e.label = Printable(now.empty() ? name + " off" : now, 24);
                        events.push_back(std::move(e));
                    }
                    // Updated even where no event was made. A word that vanishes and then returns
                    // is therefore reported a second time.
                    last = now;
                }
                continue;
            }
            // Words of other vessels have become events above, but their numbers aren't drawn.
            // Only their tanks are, further up.
            if (&v != &primary) continue;
            std::vector<double> vals = b.Values(c);
            if (!AnyFinite(vals)) continue;
            // Where no name below fits, the column goes to the plot of other values, unscaled.
            Plot* p = &other;
            std::string scale = "v";
            Series s{label, scale, {}};
            // The first match wins, so the order carries meaning: the exact name comes before
            // names that merely contain it, and the counts come before the battery words. "BATTERY
            // CYCLES" contains "batt" and would otherwise be drawn as a charge in Wh.
            if (lower == "thrust") {
                // The Pelmarin's THRUST is each of its three engines' thrust.
                p = &thrust;
                s.scale = "N";
                s.label = "total thrust (3 engines)";
                s.hoverDivisor = 3;
                s.hoverText = " per engine";
                // Three engines and newtons to kilonewtons in one factor: 5000 per engine becomes
                // 15 kN in total, and the hover divides by 3 again to show 5 per engine.
                for (double& x : vals) x *= 3e-3;
            } else if (Has(lower, {"thrust"})) {
                p = &thrust;
                s.scale = "N";
                for (double& x : vals) x *= 1e-3;
            } else if (Has(lower, {"dv"})) {
                p = &dv;
                s.scale = "mps";
            } else if (Has(lower, {"xe135", "xenon"})) {
                p = &xenon;
                s.scale = "xe";
            } else if (Has(lower, {"err"})) {
                p = &att;
                s.scale = "deg";
            } else if (Has(lower, {"temp", "_k"})) {
                p = &temp;
                s.scale = "K";
            } else if (Has(lower, {"cycle", "count"})) {
                // A count (BATTERY CYCLES) is no charge: it goes with the other values.
            } else if (Has(lower, {"batt", "charge", "soc", "_wh"})) {
                p = &power;
                s.scale = "Wh";
            } else if (Has(lower, {"power", "solar", "_w", "load"})) {
                p = &power;
                s.scale = "W";
            }
            // Moved out of vals only now, after the branches above have done their scaling on it.
            s.values = std::move(vals);
            // The total thrust goes first, where the eye looks.
            if (s.hoverDivisor > 0) p->series.insert(p->series.begin(), std::move(s));
            else p->series.push_back(std::move(s));
        }
    }

    // Without error columns the attitude plot shows the rates alone.
    if (std::none_of(att.series.begin(), att.series.end(), [](const Series& s) { return s.scale == "deg"; }))
        att.title = "Attitude rates";
    for (Plot* p : {&thrust, &dv, &prop, &point, &att, &nose, &rcs, &alt, &power, &temp, &xenon, &other}) {
        if (p->series.empty()) continue;
        // Keep only the axes that carry a series, the first on the left.
        std::vector<Axis> used;
        // The order of the axes is kept. If the thrust plot has engine levels but no thrust, its
        // level axis becomes the first one and moves to the left.
        for (const Axis& a : p->axes) {
            if (std::any_of(p->series.begin(), p->series.end(), [&](const Series& s) { return s.scale == a.scale; }))
                used.push_back(a);
        }
        p->axes = used;
        // Values nearer zero than the axis' floor are noise of the arithmetic
        // (a 1e-18 m/s velocity change): drawn as zero, or at the floor of a log axis.
        for (Series& s : p->series) {
            for (const Axis& a : p->axes) {
                if (a.scale != s.scale || a.floor <= 0) continue;
                // A log axis has no place for zero, so a perfect hold at 0 degrees is lifted to
                // the floor of 1e-6 there; on a linear axis a thrust of 1e-7 kN becomes 0. NaN is
                // passed over and remains a gap.
                for (double& x : s.values)
                    if (std::isfinite(x) && std::fabs(x) < a.floor) x = a.logScale ? a.floor : 0.0;
            }
        }
        plots.push_back(std::move(*p));
    }
    return plots;
}

// --- JSON and HTML output ---------------------------------------------------

// A JSON string that is also safe inside a <script> element. Text from
// outside is not promised to be UTF-8: its other bytes become '?'; the
// report's own texts (own) keep theirs.
void JsonString(std::string& out, const std::string& s, bool own = false) {
    // With own set, bytes from 0x80 up pass through unchanged, so the caller answers for the text
    // being valid UTF-8. Without it each such byte becomes one '?', which means several for one
    // character.
    out += '"';
    // Read as unsigned, since a plain char may be negative from 0x80 up and would then pass for a
    // control character in the test below.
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
                } else if (c >= 0x80 && !own) {
                    out += '?';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void JsonNumber(std::string& out, double v) {
    // JSON has no way to write NaN or infinity. null stands for a missing value, so the arrays
    // keep their length and stay in step with the times.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    // Nine significant digits keep the page smaller than full precision would: 123456.789012 is
    // written as 123456.789.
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

// The quote is replaced as well, so the result can stand in a double-quoted attribute and not just
// between tags.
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
    // Turns "</script" into "<\/script". In a JavaScript or JSON string the backslash before the
    // slash changes nothing, but the HTML parser no longer sees an end tag. The search goes on 2
    // characters further, inside the replaced text, which can't match again.
    for (std::size_t p = 0; (p = out.find(close, p)) != std::string::npos; p += 2) out.replace(p, 2, "<\\/");
    return out;
}

// h:mm:ss of a time within the report's bounds (|s| <= 1e10).
std::string Clock(double s, bool tenths = false) {
    if (!std::isfinite(s)) return "none";
    const bool neg = s < 0;
    // Rounded once, before the split into hours, minutes and seconds, so that a carry goes all the
    // way up. 59.96 s with tenths is 600 tenths and prints as 0:01:00.0; rounding the seconds
    // alone would print 0:00:60.0. Hours aren't wrapped into days: 90000 s is 25:00:00.
    const long long t = std::llround(std::fabs(s) * (tenths ? 10 : 1));
    const long long whole = tenths ? t / 10 : t;
    char buf[64];
    if (tenths)
        std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld.%lld", neg ? "-" : "", whole / 3600, whole / 60 % 60,
                      whole % 60, t % 10);
    else
        std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld", neg ? "-" : "", whole / 3600, whole / 60 % 60,
                      whole % 60);
    return buf;
}

std::string Fixed(double v, int digits, const char* unit) {
    // The one place where a missing figure becomes the word "none", which is why the functions
    // below can pass NaN on without testing it first.
    if (!std::isfinite(v)) return "none";
    char buf[64];
    // The space is left out together with an empty unit, so that plain numbers such as the
    // eccentricity have no trailing blank.
    std::snprintf(buf, sizeof buf, "%.*f%s%s", digits, v, *unit ? " " : "", unit);
    return buf;
}

// The apoapsis as hostsim's summary words it: an open orbit (a periapsis but
// no apoapsis) is an escape.
std::string ApText(double pe, double ap) {
    if (std::isfinite(ap)) return Fixed(ap / 1000, 1, "km");
    return std::isfinite(pe) ? "escape" : "none";
}

// A column's value in a vessel's first and last rows (NaN where empty).
std::pair<double, double> FirstLast(const Table& t, const VesselRows& v, const std::string& column) {
    auto c = t.Col(column);
    // NaN for a missing column and for a vessel without rows, which Fixed then prints as "none".
    if (!c || v.Rows() == 0) return {kNaN, kNaN};
    // Takes the last row as it is and doesn't search back: if that cell is empty, the result is
    // NaN even though earlier rows had a value.
    return {t.At(v, 0, c), t.At(v, v.Rows() - 1, c)};
}

std::string OrbitText(const report::Orbit& o) {
    // Expects lengths in metres, angles in radians and speeds in m/s. The parts from the period on
    // are added only where the orbit has a finite value for them, so an orbit known by its apsides
    // alone gives a shorter line.
    std::string s = "Pe " + Fixed(o.pe / 1000, 1, "km") + ", Ap " + ApText(o.pe, o.ap) + ", inclination " +
                    Fixed(o.inclination * kDeg, 3, "\u00b0") + " (to the ecliptic)";
    if (std::isfinite(o.period)) s += ", period " + Clock(o.period) + " (" + Fixed(o.period, 1, "s") + ")";
    if (std::isfinite(o.vInfinity))
        s += ", C3 " + Fixed(o.c3 * 1e-6, 3, "km\u00b2/s\u00b2") + ", v\u221e " + Fixed(o.vInfinity / 1000, 3, "km/s");
    if (std::isfinite(o.eccentricity)) s += ", eccentricity " + Fixed(o.eccentricity, 4, "");
    return s;
}

// The orbit of the vessel's last row: from its state where the body is
// known, else the telemetry's apsides.
report::Orbit EndOrbit(const Table& t, const VesselRows& v) {
    // The vessel must have at least one row; with none the unsigned subtraction would wrap around.
    const std::size_t last = v.Rows() - 1;
    double r[3], vel[3];
    const char* names[] = {"rx_m", "ry_m", "rz_m", "vx_mps", "vy_mps", "vz_mps"};
    for (int k = 0; k < 3; ++k) {
        r[k] = t.At(v, last, t.Col(names[k]));
        vel[k] = t.At(v, last, t.Col(names[3 + k]));
    }
    std::string ref;
    if (auto c = t.Col("ref"))
        for (const auto& w : v.words)
            if (w.row == last && w.column == *c) ref = w.text;
    const report::BodyInfo body = report::BodyOf(ref);
    report::Orbit o;
    if (std::isfinite(body.gm)) o = report::OrbitFromState(r, vel, body.gm, body.radius);
    // Both apsides are replaced together, so that a periapsis from one source is never paired with
    // an apoapsis from the other.
    if (std::isnan(o.pe)) {
        o.pe = FirstLast(t, v, "pe_alt_m").second;
        o.ap = FirstLast(t, v, "ap_alt_m").second;
    }
    return o;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows Summary(const Table& t, const VesselRows& primary, const std::string& source, std::size_t nBurns) {
    Rows s;
    s.push_back({"Telemetry", Printable(source, 200) + " (" + std::to_string(t.rows) + " rows, " +
                                  std::to_string(t.vessels.size()) + " vessels)"});
    s.push_back({"Flight time", Clock(t.first) + " to " + Clock(t.last)});
    if (std::isfinite(t.mjd0)) s.push_back({"Start (MJD)", Fixed(t.mjd0, 6, "")});
    s.push_back({"Vessel plotted", Printable(primary.name, 200)});
    auto dv = FirstLast(t, primary, "nongrav_dv_mps");
    s.push_back({"Accelerometer dV at the end", Fixed(dv.second, 3, "m/s")});
    s.push_back({"Burns", std::to_string(nBurns)});
    double p0 = 0, p1 = 0;
    // Adds up the tanks of all vessels, each from its own first row to its own last. With 100 to
    // 80 kg in one vessel and 50 to 50 in another the line reads 150 to 130, 20 used. Empty cells
    // add nothing.
    for (const VesselRows& v : t.vessels) {
        for (const std::string& c : t.columns) {
            if (!PropIndex(c)) continue;
            auto fl = FirstLast(t, v, c);
            if (std::isfinite(fl.first)) p0 += fl.first;
            if (std::isfinite(fl.second)) p1 += fl.second;
        }
    }
    s.push_back({"Propellant of all vessels", Fixed(p0, 1, "kg") + " to " + Fixed(p1, 1, "kg") + " (" +
                                                  Fixed(p0 - p1, 1, "kg used") + ")"});
    auto mass = FirstLast(t, primary, "mass_kg");
    s.push_back({"Mass of " + Printable(primary.name, 200), Fixed(mass.first, 1, "kg") + " to " + Fixed(mass.second, 1, "kg")});
    auto altv = FirstLast(t, primary, "alt_m");
    s.push_back({"Orbit at the end", "altitude " + Fixed(altv.second / 1000, 1, "km") + ", " + OrbitText(EndOrbit(t, primary))});
    return s;
}


std::string Moment(double t) { return std::isfinite(t) ? Clock(t, true) + " (" + Fixed(t, 1, "s") + ")" : "none"; }

std::string Error(double got, double want) {
    // Gives an empty text and not "none", because the result is appended to a figure that stands
    // without it. A wanted value of zero is ruled out since the percentage divides by it.
    if (!std::isfinite(got) || !std::isfinite(want) || want == 0) return "";
    char buf[96];
    // For 101 achieved against 100 wanted this adds " (error +1.00 m/s, +1.000 %)".
    std::snprintf(buf, sizeof buf, " (error %+.2f m/s, %+.3f %%)", got - want, 100.0 * (got - want) / want);
    return buf;
}

std::string Degrees(double rad) { return Fixed(rad * kDeg, 3, "\u00b0"); }

std::string Signed(double x, int digits, const char* unit) {
    if (!std::isfinite(x)) return "none";
    char buf[64];
    // The plus sign in the format shows the sign of gains too: 2.5 with one digit and "s" gives
    // "+2.5 s".
    std::snprintf(buf, sizeof buf, "%+.*f %s", digits, x, unit);
    return buf;
}

// Lists one burn as pairs of name and text for the page. Missing figures print as "none", while
// lines that make sense only with a burn executor, a target or a known attitude are added on
// condition.
Rows BurnRows(const Burn& b) {
    Rows r;
    // A commanded value of zero or less counts as no automatic cut-off.
    const bool automatic = b.commandedDv > 0;
    // What was asked when the engines were cut off, with each change.
    std::string asked;
    if (automatic) asked = Fixed(b.commandedDv, 2, "m/s");
    else if (b.fromLog) asked = "no automatic cut-off (no commanded \u0394v in force)";
    else asked = "not known: no commanded \u0394v in the telemetry or the log";
    // A single entry is the value already shown, so the history is written only when there was a
    // change. It reads "; set X at T1 (...), then Y at T2 (...)".
    if (b.commanded.size() > 1) {
        asked += "; set ";
        for (std::size_t i = 0; i < b.commanded.size(); ++i) {
            const report::DvChange& c = b.commanded[i];
            asked += (i ? ", then " : "") + Fixed(c.dv, 2, "m/s") + " at " + Clock(c.time, true) + " (" + c.what + ")";
        }
    }
    r.push_back({"Commanded \u0394v at the cut-off", asked});
    // NaN for a manual burn makes Error return an empty text, so the achieved figures below appear
    // without a deviation and need no branch of their own.
    const double want = automatic ? b.commandedDv : kNaN;
    r.push_back({"Achieved \u0394v from the motion",
                 Fixed(b.motionDv, 2, "m/s") + Error(b.motionDv, want) +
                     ": |v\u2081 \u2212 v\u2080 \u2212 \u222bg dt| between the rows at " + Fixed(b.t0, 1, "s") +
                     " and " + Fixed(b.t1, 1, "s")});
    r.push_back({"Achieved \u0394v by the accelerometer", Fixed(b.accelDv, 2, "m/s") + Error(b.accelDv, want)});
    if (std::isfinite(b.vesselDv)) r.push_back({"The vessel's own count at engines off", Fixed(b.vesselDv, 2, "m/s")});
    if (!b.executor.empty()) r.push_back({"Burn executor", Printable(b.executor, 80)});
    if (b.target) {
        const report::TargetBurn& tb = *b.target;
        r.push_back({"Target", tb.target});
        r.push_back({"Target against achieved",
                     "predicted Ap " + Fixed(tb.predictedAp / 1000, 1, "km") + ", Pe " + Fixed(tb.predictedPe / 1000, 1, "km") +
                         "; achieved (the vessel's count) Ap " + Fixed(tb.achievedAp / 1000, 1, "km") + ", Pe " +
                         Fixed(tb.achievedPe / 1000, 1, "km") + "; from the telemetry after the burn Ap " +
                         ApText(b.after.pe, b.after.ap) + ", Pe " + Fixed(b.after.pe / 1000, 1, "km")});
        r.push_back({"Planned \u0394v", Fixed(tb.plannedDv, 2, "m/s") + " (impulsive " + Fixed(tb.impulsiveDv, 2, "m/s") +
                                           "); flown by the accelerometer " + Fixed(b.accelDv, 2, "m/s") +
                                           Error(b.accelDv, tb.plannedDv)});
        // The difference is flown minus planned, so a plus sign means that the ullage began late.
        // It is added only if both times are known.
        r.push_back({"Planned ullage start", Moment(tb.ullage) + (std::isfinite(tb.ullage) && std::isfinite(b.ullage)
                                                                     ? " (flown " + Signed(b.ullage - tb.ullage, 1, "s") + ")"
                                                                     : "")});
        // Not the steering loss below: this one is against one impulse from the orbit before.
        if (std::isfinite(tb.steeringLoss))
            r.push_back({"The vessel's steering loss", Fixed(tb.steeringLoss, 2, "m/s") + " (its accelerometer \u2212 its impulsive " +
                                                           Fixed(tb.impulsiveDv, 2, "m/s") + " from the orbit before)"});
    }
    if (!b.executor.empty() || b.target) {
        // Starts with the flown time alone; if a planned one is known, the text is rebuilt around
        // it as "planned ..., flown ... (difference)".
        std::string middle = "flown " + Moment(b.flownMiddle);
        if (std::isfinite(b.plannedMiddle))
            middle = "planned " + Moment(b.plannedMiddle) + ", " + middle + " (" +
                     Signed(b.flownMiddle - b.plannedMiddle, 1, "s") + ")";
        r.push_back({"Half the \u0394v delivered", middle});
        r.push_back({"\u0394v direction off the planned attitude",
                     b.haveAttitude ? Degrees(b.dvOffPlan) : "none: the planned attitude is not known"});
    }
    r.push_back({"Ullage start", Moment(b.ullage)});
    r.push_back({"Ignition", Moment(b.ignition)});
    r.push_back({"Full thrust", std::isfinite(b.fullThrust) ? Moment(b.fullThrust) : "never reached"});
    r.push_back({"Cut-off", Moment(b.cutoff) + (b.cutoffReason.empty() ? "" : ": " + Printable(b.cutoffReason, 80))});
    r.push_back({"Engines off", b.complete ? Moment(b.off) : "not seen before the end of the flight"});
    std::string duration = "none";
    if (std::isfinite(b.ignition) && b.complete) {
        const double d = b.off - b.ignition;
        duration = Fixed(d, 1, "s");
        // The planned time belongs to the first commanded value, so a percentage is given only if
        // that value was never changed. 102 s against 100 s planned reads "+2.0 s, +2.00 %". After
        // a change the plan is still named, but not compared.
        if (b.plannedTime > 0 && b.commanded.size() <= 1) {
            duration += ", planned " + Fixed(b.plannedTime, 1, "s") + " (" + Signed(d - b.plannedTime, 1, "s") + ", " +
                        Signed(100.0 * (d - b.plannedTime) / b.plannedTime, 2, "%") + ")";
        } else if (b.plannedTime > 0) {
            duration += ", planned " + Fixed(b.plannedTime, 1, "s") + " for the first commanded " +
                        Fixed(b.commanded.front().dv, 2, "m/s") + " (the cut-off was moved since)";
        } else if (b.fromLog && !automatic) {
            duration += ", no planned time (no automatic cut-off)";
        } else if (!b.fromLog) {
            duration += ", planned time not in the log";
        }
    }
    r.push_back({"Burn time, ignition to engines off", duration});
    // One line per tank the burn lists, with its vessel's name, since tanks with the same number
    // can belong to different vessels of the stack.
    for (const report::TankUse& u : b.tanks) {
        r.push_back({"Propellant: " + Printable(u.vessel, 80) + " tank " + std::to_string(u.tank),
                     Fixed(u.before, 1, "kg") + " \u2192 " + Fixed(u.after, 1, "kg") + " (" +
                         Fixed(u.before - u.after, 1, "kg used") + ")"});
    }
    std::string stack;
    for (const std::string& s : b.stack) stack += (stack.empty() ? "" : ", ") + Printable(s, 80);
    r.push_back({"Stack mass", Fixed(b.mass0, 1, "kg") + " \u2192 " + Fixed(b.mass1, 1, "kg") + " (" +
                                   Fixed(b.mass0 - b.mass1, 1, "kg") + "), of " + stack});
    r.push_back({"Effective exhaust velocity",
                 Fixed(b.exhaustVelocity, 1, "m/s") + " (\u0394v from the motion \u00f7 ln(m\u2080 / m\u2081))"});
    r.push_back({"Orbit just before", OrbitText(b.before)});
    r.push_back({"Orbit just after", OrbitText(b.after)});
    r.push_back({"Impulsive \u0394v between the same two orbits",
                 Fixed(b.impulsiveDv, 2, "m/s") +
                     (std::isfinite(b.impulsiveDv) ? " (one impulse where they come closest: " +
                                                         Fixed(b.impulseGap / 1000, 2, "km") + " apart at " +
                                                         Clock(b.impulseTime, true) + ")"
                                                   : "")});
    // As the two loss lines are defined, they add up to the accelerometer's figure minus the
    // impulsive one. With 105 by the accelerometer, 103 from the motion and 100 impulsive,
    // steering takes 2, gravity 3, and the total loss is 5.
    r.push_back({"Steering loss", Fixed(b.steeringLoss, 2, "m/s") + " (accelerometer \u2212 \u0394v from the motion)"});
    r.push_back({"Gravity loss", Fixed(b.gravityLoss, 2, "m/s") + " (\u0394v from the motion \u2212 impulsive)"});
    const std::string line = b.retrograde ? "the velocity's opposite (a retrograde burn)" : "the velocity";
    r.push_back({"Thrust axis off " + line + ", at most (ignition to engines off)", Degrees(b.offVelocityWhole)});
    // The prograde line gives a reason when full thrust was never reached; the retrograde one
    // leaves it to Degrees, which prints "none" for a value that isn't finite.
    if (b.retrograde) {
        r.push_back({"Thrust axis off the velocity, at most (full thrust)", Degrees(b.offVelocity)});
    } else {
        r.push_back({"Thrust axis off the velocity, at most (full thrust)",
                     std::isfinite(b.fullThrust) ? Degrees(b.offVelocity) : "none: full thrust never reached"});
    }
    if (b.haveAttitude)
        r.push_back({"Thrust axis off the planned attitude, at most (ignition to engines off)", Degrees(b.offPlanWhole)});
    return r;
}

void JsonRows(std::string& out, const Rows& rows) {
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out += '[';
        // Both texts are written as the report's own, to keep the degree sign, the deltas and the
        // arrows. Bytes from 0x80 up are thus no longer replaced, and whoever fills the rows has
        // to see to it that they are UTF-8.
        JsonString(out, rows[i].first, true);
        out += ',';
        JsonString(out, rows[i].second, true);
        out += ']';
    }
    out += ']';
}

// Each event is an array of time, text, label and count, told apart by position alone; a change in
// their order must be made in the page's script as well.
void JsonEvents(std::string& out, const std::vector<Event>& events, EventKind kind) {
    out += '[';
    // A flag and not the index decides on the comma, because events of other kinds are skipped and
    // the first one written need not be the first in the list.
    bool first = true;
    for (const Event& e : events) {
        if (e.kind != kind) continue;
        if (!first) out += ',';
        first = false;
        out += '[';
        JsonNumber(out, e.time);
        out += ',';
        JsonString(out, e.text);
        out += ',';
        JsonString(out, e.label);
        out += ',';
        out += std::to_string(e.count);
        out += ']';
    }
    out += ']';
}

void JsonPairs(std::string& out, const std::vector<std::pair<double, double>>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        out += '[';
        JsonNumber(out, v[i].first);
        out += ',';
        JsonNumber(out, v[i].second);
        out += ']';
    }
    out += ']';
}

// The orbit view, the ground track and the shadow intervals.
void JsonPictures(std::string& out, const Table& t, const VesselRows& p, const std::vector<Burn>& burns) {
    // Writes one complete JSON object. The braces are opened and closed by hand across the whole
    // function, so a field that is added or removed must keep its comma and its bracket.
    report::OrbitView view = report::MakeOrbitView(t, p, burns);
    out += "{\"orbit\":{\"body\":";
    JsonString(out, view.body);
    out += ",\"radius\":";
    JsonNumber(out, view.radius);
    out += ",\"orbits\":[";
    for (std::size_t i = 0; i < view.orbits.size(); ++i) {
        const report::PlaneOrbit& o = view.orbits[i];
        if (i) out += ',';
        out += "{\"label\":";
        JsonString(out, o.label, true);
        out += ",\"time\":";
        JsonNumber(out, o.time);
        out += ",\"p\":";
        JsonNumber(out, o.p);
        out += ",\"e\":";
        JsonNumber(out, o.e);
        out += ",\"omega\":";
        JsonNumber(out, o.omega);
        out += ",\"pe\":";
        JsonNumber(out, o.orbit.pe);
        out += ",\"ap\":";
        JsonNumber(out, o.orbit.ap);
        out += ",\"text\":";
        // The orbit goes out twice: as numbers above for drawing, and here as the same sentence
        // the summary and the burn tables use.
        JsonString(out, OrbitText(o.orbit), true);
        out += '}';
    }
    out += "],\"time\":";
    JsonNumbers(out, view.time);
    out += ",\"x\":";
    JsonNumbers(out, view.x);
    out += ",\"y\":";
    JsonNumbers(out, view.y);
    out += ",\"burns\":";
    JsonPairs(out, view.burns);
    report::GroundTrack g = report::MakeGroundTrack(t, p);
    out += "},\"ground\":{\"time\":";
    JsonNumbers(out, g.time);
    out += ",\"lat\":";
    JsonNumbers(out, g.lat);
    out += ",\"lon\":";
    JsonNumbers(out, g.lon);
    out += "},\"shadow\":";
    JsonPairs(out, report::ShadowIntervals(t, p));
    // An empty list of intervals could mean sunlight throughout or telemetry without the Sun's
    // direction. This flag tells the two apart.
    out += ",\"shadowKnown\":";
    out += t.Col("sun_dx") ? "true" : "false";
    out += '}';
}

// The Euler angles at the vessel's events (the last row at or before each),
// and at the first and last rows.
Rows EulerTable(const Table& t, const VesselRows& p, const std::vector<Event>& events) {
    Rows rows;
    auto al = t.Col("alpha_rad"), be = t.Col("beta_rad"), ga = t.Col("gamma_rad");
    // An empty result, not an error, if an angle column is missing or there are no rows; front()
    // and back() below need at least one.
    if (!al || !be || !ga || p.Rows() == 0) return rows;
    auto add = [&](double time, const std::string& what) {
        // Finds the first row later than the event; the one before it is the row wanted. With rows
        // at 0, 10 and 20, an event at 12 lands on 20 and steps back to 10. The 1e-6 lets an event
        // at 9.9999999 still take the row at 10. The times must be in ascending order.
        auto it = std::upper_bound(p.time.begin(), p.time.end(), time + 1e-6);
        // The event lies before the first row, so there is no attitude to show and it is left out.
        if (it == p.time.begin()) return;
        const std::size_t i = static_cast<std::size_t>(it - p.time.begin()) - 1;
        rows.push_back({Clock(time) + "  " + what,
                        Format("\u03b1 %+.3f\u00b0", t.At(p, i, al) * kDeg) + Format(", \u03b2 %+.3f\u00b0", t.At(p, i, be) * kDeg) +
                            Format(", \u03b3 %+.3f\u00b0", t.At(p, i, ga) * kDeg) + " (row at " + Clock(p.time[i]) + ")"});
    };
    add(p.time.front(), "first row");
    // Takes only changes of the plotted vessel itself. No more events are added once the table has
    // 500 rows, but the last row is still appended after the loop, so there can be 501.
    for (const Event& e : events)
        if (e.kind == EventKind::VESSEL && e.vessel == p.name && rows.size() < 500) add(e.time, e.label.empty() ? Printable(e.text, 60) : e.label);
    add(p.time.back(), "last row");
    return rows;
}

}  // namespace

std::vector<ReportEvent> ReadEvents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read the events file");
    std::vector<ReportEvent> out;
    // Only the time and the text are handed out. BuildReport works out kind and label again with
    // ClassifyLogLine, so a caller may change or add events in between.
    for (Event& e : report::ReadEventLines(in)) out.push_back({e.time, std::move(e.text)});
    return out;
}

namespace {

// A second flight to compare with the first.
struct Other {
    // A reference: the table must live as long as this object. WriteReport keeps it in a local
    // variable next to it.
    const Table& t;
    std::string source;
    std::vector<Event> events;
};

// One flight's figures, worked out as the page shows them.
struct Flown {
    // Points into the table's list of vessels. The table has to stay alive and unchanged for as
    // long as these results are used.
    const VesselRows* primary = nullptr;
    std::vector<Burn> burns;
    std::vector<Plot> plots;
    std::vector<Event> events;  // folded
};

Flown WorkOut(const Table& t, const std::string& source, const std::string& vessel, std::vector<Event> events) {
    Flown f;
    // Without a wish the first vessel is taken, which requires that the table has one.
    const std::string primaryName = vessel.empty() ? t.vessels.front().name : vessel;
    f.primary = t.Vessel(primaryName);
    if (!f.primary) throw InputError(source + ": no vessel \"" + Printable(primaryName) + "\" in the telemetry");
    // Stable, so that log lines with the same time keep the order in which they were logged.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    f.burns = report::FindBurns(t, f.primary->name, events);
    // Needs the burns for the pointing plot and appends the vessel's own changes to events, so it
    // stands between FindBurns and the folding of repeats.
    f.plots = BuildPlots(t, *f.primary, f.burns, events);
    f.events = report::FoldRepeats(std::move(events));
    return f;
}

// Values at times `at` from a series known at times `from`: linear between
// rows, none outside them or across a gap.
std::vector<double> Resample(const std::vector<double>& from, const std::vector<double>& values,
                             const std::vector<double>& at) {
    std::vector<double> out(at.size(), kNaN);
    for (std::size_t i = 0; i < at.size(); ++i) {
        // Finds the first known time not before the wanted one, which requires from to be
        // ascending; at may come in any order. Past the last known time there is nothing to find
        // and the value stays NaN.
        auto it = std::lower_bound(from.begin(), from.end(), at[i]);
        if (it == from.end()) continue;
        const std::size_t j = static_cast<std::size_t>(it - from.begin());
        // An exact hit takes the value as it is and needs no neighbour. This also covers the very
        // first row, where there is none.
        if (*it == at[i]) {
            out[i] = values[j];
        } else if (j > 0 && std::isfinite(values[j]) && std::isfinite(values[j - 1])) {
            // The wanted time lies strictly between the two rows here, so the divisor can't be
            // zero. With 100 at 0 s and 200 at 10 s, a time of 4 s gives w = 0.4 and a value of
            // 140.
            const double w = (at[i] - from[j - 1]) / (from[j] - from[j - 1]);
            out[i] = values[j - 1] + w * (values[j] - values[j - 1]);
        }
    }
    return out;
}

// The second flight's lines over the first's, on the first's times.
void Overlay(Flown& a, const Flown& b) {
    // The flights are laid over each other by simulated time as recorded, without shifting one to
    // make ignitions meet. Plots that only the second flight has aren't shown.
    for (Plot& p : a.plots) {
        auto q = std::find_if(b.plots.begin(), b.plots.end(), [&](const Plot& x) { return x.id == p.id; });
        if (q == b.plots.end()) continue;
        // Counted before anything is appended, so the search below runs over the first flight's
        // lines alone and never matches one just added.
        const std::size_t own = p.series.size();
        for (const Series& s : q->series) {
            for (std::size_t i = 0; i < own; ++i) {
                // Lines are paired by their label, and a line of the second flight with no partner
                // is left out. A change to a label must therefore apply to both flights.
                if (p.series[i].label != s.label) continue;
                Series o("B: " + s.label, s.scale, Resample(b.primary->time, s.values, a.primary->time));
                o.like = static_cast<int>(i);
                // If the two flights have no times in common, the resampled line is all NaN and is
                // not added.
                if (AnyFinite(o.values)) p.series.push_back(std::move(o));
                break;
            }
        }
    }
}

// A vessel's figures for the table of differences: the flight's end, then each burn.
struct Figures {
    // values and units run in parallel: entry i of one belongs to entry i of the other. Add is the
    // way to fill them, as it extends both.
    std::vector<std::pair<std::string, double>> values;
    std::vector<std::string> units;
    void Add(const std::string& name, double v, const char* unit) {
        values.push_back({name, v});
        units.push_back(unit);
    }
};

// The names serve as keys: JsonCompare pairs the figures of the two flights by them, so they must
// be unique within a flight and worded alike in both.
Figures FiguresOf(const Table& t, const Flown& f) {
    Figures g;
    const VesselRows& p = *f.primary;
    g.Add("Flight time", t.last - t.first, "s");
    g.Add("Accelerometer \u0394v at the end", FirstLast(t, p, "nongrav_dv_mps").second, "m/s");
    g.Add("Mass at the end", FirstLast(t, p, "mass_kg").second, "kg");
    const report::Orbit end = EndOrbit(t, p);
    g.Add("Periapsis at the end", end.pe / 1000, "km");
    g.Add("Apoapsis at the end", end.ap / 1000, "km");
    g.Add("Period at the end", end.period, "s");
    g.Add("Burns", static_cast<double>(f.burns.size()), "");
    for (std::size_t i = 0; i < f.burns.size(); ++i) {
        const Burn& b = f.burns[i];
        // Burns are paired by their number and not by their time. If one flight has an extra burn
        // early on, the later ones are compared with a different burn.
        const std::string n = "Burn " + std::to_string(i + 1) + ": ";
        g.Add(n + "\u0394v from the motion", b.motionDv, "m/s");
        g.Add(n + "\u0394v by the accelerometer", b.accelDv, "m/s");
        g.Add(n + "ignition", b.ignition, "s");
        g.Add(n + "cut-off", b.cutoff, "s");
        g.Add(n + "engines off", b.complete ? b.off : kNaN, "s");
        g.Add(n + "half the \u0394v delivered", b.flownMiddle, "s");
        g.Add(n + "gravity loss", b.gravityLoss, "m/s");
        g.Add(n + "stack mass used", b.mass0 - b.mass1, "kg");
        g.Add(n + "periapsis after", b.after.pe / 1000, "km");
        g.Add(n + "apoapsis after", b.after.ap / 1000, "km");
    }
    return g;
}

// The figures of both flights side by side with B - A.
void JsonCompare(std::string& out, const Figures& a, const Figures& b) {
    out += '[';
    bool first = true;
    auto cell = [](double v, const std::string& unit, bool sign) {
        if (!std::isfinite(v)) return std::string("none");
        char buf[64];
        // A count (no unit) as a whole number.
        const char* fmt = unit.empty() ? (sign ? "%+.0f%s%s" : "%.0f%s%s") : sign ? "%+.3f%s%s" : "%.3f%s%s";
        std::snprintf(buf, sizeof buf, fmt, v, unit.empty() ? "" : " ", unit.c_str());
        return std::string(buf);
    };
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const std::string& name = a.values[i].first;
        // Stays NaN if the second flight lacks the figure. The difference is then NaN too, and
        // both cells print "none".
        double vb = kNaN;
        for (const auto& x : b.values)
            if (x.first == name) vb = x.second;
        const double va = a.values[i].second;
        if (!first) out += ',';
        first = false;
        out += '[';
        JsonString(out, name, true);
        for (const std::string& c : {cell(va, a.units[i], false), cell(vb, a.units[i], false),
                                     cell(vb - va, a.units[i], true)}) {
            out += ',';
            JsonString(out, c, true);
        }
        out += ']';
    }
    // Second pass for figures that only the second flight has, such as those of a further burn.
    // They follow at the end, with "none" for the first flight and for the difference.
    for (const auto& x : b.values) {
        if (std::any_of(a.values.begin(), a.values.end(), [&](const auto& y) { return y.first == x.first; })) continue;
        out += first ? "" : ",";
        first = false;
        out += '[';
        JsonString(out, x.first, true);
        out += ",\"none\",";
        JsonString(out, cell(x.second, "", false), true);
        out += ",\"none\"]";
    }
    out += ']';
}

std::string BuildPage(const Table& t, const std::string& source, const ReportOptions& opt,
                      std::vector<Event> inEvents, const Other* other = nullptr) {
    // Has to be read before the next line moves the events away.
    const bool haveLog = !inEvents.empty();
    Flown a = WorkOut(t, source, opt.vessel, std::move(inEvents));
    std::optional<Flown> b;
    if (other) {
        // The same vessel in the second flight where it has one, else its first.
        const std::string name = other->t.Vessel(a.primary->name) ? a.primary->name : std::string();
        b = WorkOut(other->t, other->source, name, other->events);
        // Done before the plots of nothing but zeros are removed: a plot that is zero in the first
        // flight stays if the second flight's line in it is not.
        Overlay(a, *b);
    }
    // A plot whose every line is zero (no burn: thrust, xenon) tells nothing.
    a.plots.erase(std::remove_if(a.plots.begin(), a.plots.end(),
                                 [](const Plot& p) {
                                     return std::none_of(p.series.begin(), p.series.end(),
                                                         [](const Series& x) { return AnyNonZero(x.values); });
                                 }),
                  a.plots.end());
    const VesselRows* primary = a.primary;
    std::vector<Burn>& burns = a.burns;
    std::vector<Plot>& plots = a.plots;
    std::vector<Event>& events = a.events;
    const std::string nameA = std::filesystem::path(source).filename().string();
    std::string title = !opt.title.empty() ? opt.title
                        : other ? "Flight report: " + nameA + " (A) against " +
                                      std::filesystem::path(other->source).filename().string() + " (B)"
                                : "Flight report: " + nameA;

    std::string data = "{\"title\":";
    JsonString(data, title);
    data += ",\"summary\":";
    JsonRows(data, Summary(t, *primary, source, burns.size()));
    data += ",\"burns\":[";
    for (std::size_t i = 0; i < burns.size(); ++i) {
        const Burn& b = burns[i];
        if (i) data += ',';
        data += "{\"title\":";
        std::string head = "Burn " + std::to_string(i + 1) + ": " + Printable(b.vessel, 80) + ", " +
                           Clock(std::isfinite(b.ullage) ? b.ullage : b.ignition) + " to " +
                           (b.complete ? Clock(b.off) : std::string("the end of the flight"));
        JsonString(data, head, true);
        data += ",\"note\":";
        // Decided burn by burn: a log may hold the event lines of one burn and not of another, and
        // the note then says where the times of this one come from.
        JsonString(data,
                   b.fromLog       ? "Times from the vessel's event lines in the log."
                   : haveLog       ? "Times from the telemetry rows (to the row): the log holds no event lines of "
                                     "this burn (ullage start, ignition, ..., engines off)."
                                   : "Times from the telemetry rows (to the row); give the run's printed output with "
                                     "--events for the vessel's own times, the commanded \u0394v and the plan.",
                   true);
        data += ",\"rows\":";
        JsonRows(data, BurnRows(b));
        data += '}';
    }
    data += "],\"compare\":";
    if (b) {
        data += "{\"a\":";
        JsonString(data, Printable(source, 200));
        data += ",\"b\":";
        JsonString(data, Printable(other->source, 200));
        data += ",\"vesselB\":";
        JsonString(data, Printable(b->primary->name, 200));
        data += ",\"rows\":";
        JsonCompare(data, FiguresOf(t, a), FiguresOf(other->t, *b));
        data += '}';
    } else {
        // The key is written in either case; null says that there is no second flight.
        data += "null";
    }
    data += ",\"pictures\":";
    JsonPictures(data, t, *primary, burns);
    data += ",\"euler\":";
    JsonRows(data, EulerTable(t, *primary, events));
    data += ",\"events\":";
    JsonEvents(data, events, EventKind::VESSEL);
    data += ",\"commands\":";
    JsonEvents(data, events, EventKind::COMMAND);
    data += ",\"log\":";
    JsonEvents(data, events, EventKind::LOG);
    data += ",\"time\":";
    // The one time array for all the plots, which is why the lines were brought to the plotted
    // vessel's rows beforehand.
    JsonNumbers(data, primary->time);
    data += ",\"plots\":[";
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const Plot& p = plots[i];
        if (i) data += ',';
        data += "{\"id\":";
        JsonString(data, p.id);
        data += ",\"title\":";
        JsonString(data, p.title, true);
        data += ",\"axes\":[";
        // Inside this loop the index a hides the flight of the same name.
        for (std::size_t a = 0; a < p.axes.size(); ++a) {
            if (a) data += ',';
            data += "{\"scale\":";
            JsonString(data, p.axes[a].scale);
            data += ",\"label\":";
            JsonString(data, p.axes[a].label, true);
            data += ",\"log\":";
            data += p.axes[a].logScale ? "true" : "false";
            data += '}';
        }
        data += "],\"series\":[";
        for (std::size_t s = 0; s < p.series.size(); ++s) {
            if (s) data += ',';
            const Series& se = p.series[s];
            data += "{\"label\":";
            // Written as outside text, since many labels contain names of columns or vessels from
            // the telemetry file.
            JsonString(data, se.label);
            data += ",\"scale\":";
            JsonString(data, se.scale);
            // The field is left out for the flight's own lines, so its presence marks a line of
            // the second flight.
            if (se.like >= 0) data += ",\"like\":" + std::to_string(se.like);
            if (se.hoverDivisor > 0) {
                data += ",\"hoverDivisor\":";
                JsonNumber(data, se.hoverDivisor);
                data += ",\"hoverText\":";
                JsonString(data, se.hoverText);
            }
            data += ",\"values\":";
            JsonNumbers(data, se.values);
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
    // This text is in the page from the start, so a browser that runs no scripts goes on showing
    // it.
    html += "<p id=\"report-status\" data-state=\"loading\">The plots need JavaScript.</p></header>\n";
    html += "<section id=\"summary\"></section>\n<section id=\"burns\"></section>\n<section id=\"pictures\"></section>\n"
            "<section id=\"plots\"></section>\n"
            "<section id=\"events\"></section>\n";
    // Scripts placed inline run in the order in which they stand. The libraries come first and the
    // page's own script last, so that it finds them and both data elements already there.
    html += "<script>\n" + Embedded(report_assets::UplotJs(), "script") + "\n</script>\n";
    html += "<script>\n" + Embedded(report_assets::D3ArrayJs(), "script") + "\n</script>\n";
    html += "<script>\n" + Embedded(report_assets::D3GeoJs(), "script") + "\n</script>\n";
    html += "<script>\n" + Embedded(report_assets::TopojsonJs(), "script") + "\n</script>\n";
    // Browsers don't execute a script element of type application/json; it only carries text for
    // the page's script to read.
    html += "<script id=\"land-data\" type=\"application/json\">" + Embedded(report_assets::LandJson(), "script") +
            "</script>\n";
    // Goes in without Embedded, because JsonString has already replaced each '<' and the fixed
    // keys contain none.
    html += "<script id=\"report-data\" type=\"application/json\">" + data + "</script>\n";
    html += "<script>\n" + Embedded(report_assets::PageJs(), "script") + "\n</script>\n";
    html += "</body>\n</html>\n";
    return html;
}

}  // namespace

// Works without touching a file. Of the options only the vessel and the title take effect here;
// the paths are used by WriteReport alone. source serves as the flight's name on the page and in
// error messages.
std::string BuildReport(const std::string& csv, const std::string& source, const ReportOptions& opt,
                        const std::vector<ReportEvent>& inEvents) {
    std::istringstream in(csv);
    Table t = report::ReadTable(in, source);
    std::vector<Event> events;
    for (const ReportEvent& e : inEvents) events.push_back(report::ClassifyLogLine(e.time, e.text));
    return BuildPage(t, source, opt, std::move(events));
}

std::string DefaultReportPath(const std::string& telemetry) {
    // The page goes beside the telemetry: "flights/a.csv" gives "flights/a.html", and a name
    // without an extension gets one added.
    std::filesystem::path p(telemetry);
    return p.replace_extension(".html").string();
}

namespace {

Table ReadTelemetryFile(const std::string& path) {
    // Opened as binary so that the reader sees the bytes as they are in the file, the same on all
    // platforms.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read the telemetry file");
    // Read as it streams: the rows are kept once, per vessel.
    return report::ReadTable(in, path);
}

std::vector<Event> ReadEventsFile(const std::string& path, const char* option, std::vector<std::string>* warnings) {
    // An empty path means that the option wasn't given, which is no error and no reason for a
    // warning.
    if (path.empty()) return {};
    std::ifstream ev(path, std::ios::binary);
    if (!ev) throw InputError(path + ": cannot read the events file");
    std::vector<Event> events = report::ReadEventLines(ev);
    // A file that can be read but has no timed lines still gives a report, just with a warning.
    // warnings may be null, and the message is then dropped.
    if (events.empty() && warnings)
        warnings->push_back(std::string(option) + " " + Printable(path) +
                            ": no timed lines (\"[     t] text\") in it; the report has no events. Give the "
                            "run's log (--log) or its printed output");
    return events;
}

}  // namespace

std::string WriteReport(const ReportOptions& opt, std::vector<std::string>* warnings) {
    const std::string out = opt.output.empty() ? DefaultReportPath(opt.telemetry) : opt.output;
    // Checked before a file is opened. The default path can be the input itself: telemetry already
    // named "a.html" would get "a.html" as its page.
    CheckNoClash({{FileUse::INPUT, "the telemetry", opt.telemetry},
                  {FileUse::INPUT, "--events", opt.events},
                  {FileUse::INPUT, "the compared telemetry", opt.compare},
                  {FileUse::INPUT, "--compare-events", opt.compareEvents},
                  {FileUse::OUTPUT, opt.output.empty() ? "the report" : "-o", out}});
    // The command line already demands COMPARE for this option; the test covers callers that fill
    // the options themselves.
    if (!opt.compareEvents.empty() && opt.compare.empty())
        throw InputError("--compare-events " + opt.compareEvents + ": no second telemetry file to compare with");
    Table t = ReadTelemetryFile(opt.telemetry);
    std::vector<Event> events = ReadEventsFile(opt.events, "--events", warnings);
    if (opt.compare.empty()) {
        // The page is complete in memory before WriteFileAtomic is called, so an exception while
        // reading or building leaves an earlier report as it was.
        WriteFileAtomic(out, BuildPage(t, opt.telemetry, opt, std::move(events)));
        return out;
    }
    Table t2 = ReadTelemetryFile(opt.compare);
    // other refers to t2, which is declared before it and so outlives it.
    Other other{t2, opt.compare, ReadEventsFile(opt.compareEvents, "--compare-events", warnings)};
    WriteFileAtomic(out, BuildPage(t, opt.telemetry, opt, std::move(events), &other));
    return out;
}

}  // namespace hostsim
