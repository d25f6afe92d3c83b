/*
 * Turns telemetry CSV text into per-vessel rows, a run's printed lines into typed events, and the
 * two together into measured burns. ReadTable stores a vessel's rows as a time list, a flat block
 * of cells and a sparse list of words; later lookups are binary searches that rely on the order it
 * sets up. ReadEventLines passes lines to ClassifyLogLine, and FindBurns walks the resulting
 * events as a small state machine, falling back to the thrust or accelerometer columns when they
 * give no burn. Measure then fills in a burn's figures from the rows and calls MeasurePlan for the
 * comparison with the plan. NaN marks an unknown figure along the way, so figures are tested with
 * isfinite or isnan rather than against zero.
 */
#include "report_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_map>

#include "script.h"
#include "text_util.h"

namespace hostsim::report {

namespace {

// Splits one CSV record; quoted fields may hold commas and doubled quotes.
// Returns false on an unterminated quote.
bool SplitCsv(const std::string& line, std::vector<std::string>& out) {
    // Counts the fields used so far. The strings already in out are cleared and reused, so reading
    // a long file does not allocate a new set for each line.
    std::size_t n = 0;
    auto next = [&]() -> std::string& {
        if (n == out.size()) out.emplace_back();
        std::string& f = out[n++];
        f.clear();
        return f;
    };
    // Points into out, which may move its strings when it grows; that is harmless because the
    // pointer is replaced by the result of each next() call.
    std::string* field = &next();
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote, so "a""b" reads as a"b. This
            // test must come before the closing-quote test, which would otherwise end the field at
            // the first of the pair.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                *field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                *field += c;
            }
        } else if (c == '"') {
            // Quotes may open in the middle of a field: ab"c,d" reads as the single field abc,d.
            quoted = true;
        } else if (c == ',') {
            field = &next();
        } else if (c != '\r') {
            *field += c;
        }
    }
    // Drops fields left over from a longer earlier record; without this the field count check in
    // ReadTable would see stale ones.
    out.resize(n);
    return !quoted;
}

std::string Where(const std::string& source, long line) { return source + ":" + std::to_string(line); }

}  // namespace

// The match is exact and case-sensitive, and the first of two columns with the same name wins.
std::optional<std::size_t> Table::Col(const std::string& name) const {
    auto it = std::find(columns.begin(), columns.end(), name);
    if (it == columns.end()) return std::nullopt;
    return static_cast<std::size_t>(it - columns.begin());
}

// The pointer goes into the vessels vector, so it holds only while that vector is not changed.
const VesselRows* Table::Vessel(const std::string& name) const {
    for (const VesselRows& v : vessels)
        if (v.name == name) return &v;
    return nullptr;
}

// Finds the row at time t within a tolerance that grows with t: 1e-9 s up to 1 s, but 1 ms at 1e6
// s. The search starts at the low edge of that window, then the row found is checked against the
// high edge. It needs v.time in ascending order.
std::optional<std::size_t> Table::RowAt(const VesselRows& v, double t) const {
    auto it = std::lower_bound(v.time.begin(), v.time.end(), t - 1e-9 * std::max(1.0, std::fabs(t)));
    if (it == v.time.end() || std::fabs(*it - t) > 1e-9 * std::max(1.0, std::fabs(t))) return std::nullopt;
    return static_cast<std::size_t>(it - v.time.begin());
}

// The first line that is not blank is the header, and rows of different vessels may be
// interleaved. Bad input throws InputError with the source and line number, so a caller gets a
// whole table or none.
Table ReadTable(std::istream& in, const std::string& source) {
    Table t;
    std::string line;
    long lineNo = 0;
    std::vector<std::string> f;
    std::size_t timeCol = 0, vesselCol = 0;
    std::optional<std::size_t> mjdCol;
    // Maps a vessel's name to its place in t.vessels, which keeps the vessels in the order they
    // first appear.
    std::unordered_map<std::string, std::size_t> index;
    bool sorted = true;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are skipped after being counted, so line numbers in messages match the file.
        if (Trim(line).empty()) continue;
        if (!SplitCsv(line, f)) throw InputError(Where(source, lineNo) + ": unterminated quote");
        if (t.columns.empty()) {
            t.columns = f;
            auto tc = t.Col("time_s"), vc = t.Col("vessel");
            if (!tc || !vc)
                throw InputError(Where(source, lineNo) +
                                 ": expected a hostsim telemetry header with time_s and vessel columns");
            timeCol = *tc;
            vesselCol = *vc;
            mjdCol = t.Col("mjd");
            continue;
        }
        // Cells are stored flat, one per column, so a row with a missing or extra field would
        // shift the rows after it.
        if (f.size() != t.columns.size())
            throw InputError(Where(source, lineNo) + ": expected " + std::to_string(t.columns.size()) +
                             " fields as in the header, got " + std::to_string(f.size()));
        auto time = ParseNumber(Trim(f[timeCol]));
        if (!time)
            throw InputError(Where(source, lineNo) + ": expected a time in seconds, got \"" + Printable(f[timeCol]) +
                             "\"");
        if (std::fabs(*time) > kMaxTime)
            throw InputError(Where(source, lineNo) + ": expected a time in seconds from -1e10 to 1e10, got " +
                             Printable(f[timeCol]));
        if (f[vesselCol].empty()) throw InputError(Where(source, lineNo) + ": no vessel name");
        // Works out the date at simulated time zero from the first row with a readable mjd:
        // 51982.5 at 43200 s gives 51982.0. FindBurns uses it to turn dates in the log into
        // simulated seconds.
        if (mjdCol && std::isnan(t.mjd0)) {
            if (auto m = ParseNumber(Trim(f[*mjdCol]))) t.mjd0 = *m - *time / 86400.0;
        }
        auto [it, added] = index.try_emplace(f[vesselCol], t.vessels.size());
        if (added) t.vessels.push_back({f[vesselCol], {}, {}, {}});
        // Taken after the push_back above, because growing t.vessels would leave an earlier
        // reference dangling.
        VesselRows& v = t.vessels[it->second];
        // Compares with the same vessel's last row only, so interleaved vessels do not count as
        // out of order, and neither do equal times.
        if (!v.time.empty() && *time < v.time.back()) sorted = false;
        const std::size_t row = v.time.size();
        v.time.push_back(*time);
        for (std::size_t c = 0; c < f.size(); ++c) {
            std::string_view s = Trim(f[c]);
            // Every field gets a cell to keep the block rectangular. Text that is not a number
            // becomes NaN there and is kept in words with its row and column; an empty field
            // leaves just the NaN. The vessel's name is left out of words since VesselRows already
            // holds it.
            auto n = ParseNumber(s);
            v.cells.push_back(n ? *n : kNaN);
            if (!n && !s.empty() && c != vesselCol) v.words.push_back({row, c, std::string(s)});
        }
        ++t.rows;
        // The first and last times cover all vessels, and the NaN test lets the first row set
        // both.
        t.first = std::isnan(t.first) ? *time : std::min(t.first, *time);
        t.last = std::isnan(t.last) ? *time : std::max(t.last, *time);
    }
    if (t.columns.empty()) throw InputError(source + ": empty file: expected a hostsim telemetry header");
    if (t.rows == 0) throw InputError(source + ": no telemetry rows after the header");
    if (!sorted) {
        // Rows written out of order (files joined by hand): each vessel's in time order.
        const std::size_t nc = t.columns.size();
        for (VesselRows& v : t.vessels) {
            // order[i] is the old row that goes to place i, and rank is its inverse, from old row
            // to new. Times 5, 3, 4 give order 1, 2, 0 and rank 2, 0, 1.
            std::vector<std::size_t> order(v.Rows());
            std::iota(order.begin(), order.end(), 0);
            // A stable sort keeps rows with equal times in file order.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v.time[a] < v.time[b]; });
            std::vector<std::size_t> rank(order.size());
            VesselRows s{v.name, {}, {}, {}};
            for (std::size_t i = 0; i < order.size(); ++i) {
                rank[order[i]] = i;
                s.time.push_back(v.time[order[i]]);
                // Copies the whole row of nc cells, so cells stay aligned with the time pushed
                // just before.
                s.cells.insert(s.cells.end(), v.cells.begin() + order[i] * nc, v.cells.begin() + (order[i] + 1) * nc);
            }
            // The words still carry old row numbers. They are renumbered and then sorted by row
            // again, because Reader::Word finds them by binary search.
            for (auto& w : v.words) w.row = rank[w.row];
            std::stable_sort(v.words.begin(), v.words.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
            s.words = std::move(v.words);
            v = std::move(s);
        }
    }
    return t;
}

// --- events -------------------------------------------------------------------

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The words of an event line before its numbers: "engines off, dV 999.8 m/s" gives "engines off".
std::string EventWords(std::string_view s) {
    // Without a comma, find gives npos and the whole text is taken.
    std::size_t comma = s.find(", ");
    return std::string(Trim(s.substr(0, comma)));
}

}  // namespace

// Decides the kind from fixed phrases in the raw text, while the shown text is cut to 200
// characters. The vessel's name is copied from the raw text so that FindBurns can compare it with
// the name in the telemetry.
Event ClassifyLogLine(double time, const std::string& text) {
    Event e;
    e.time = time;
    e.text = Printable(text, 200);
    if (StartsWith(text, "hostsim: ") || StartsWith(text, "hostsim fly: ")) {
        e.kind = EventKind::COMMAND;
        return e;
    }
    // "<vessel>: event: ..." and "<vessel>: command (...)"; a vessel name may hold ": ".
    std::size_t ev = text.find(": event: ");
    std::size_t cmd = text.find(": command (");
    // When both markers occur the earlier one decides, since the later one is then part of the
    // message. A marker at position 0 has no vessel name before it and does not count. "A: event:
    // engines off, dV 999.8 m/s" gives vessel A and the words "engines off".
    if (ev != std::string::npos && ev > 0 && (cmd == std::string::npos || ev < cmd)) {
        e.kind = EventKind::VESSEL;
        e.vessel = text.substr(0, ev);
        // 9 is the length of ": event: ".
        std::string_view rest = std::string_view(text).substr(ev + 9);
        e.words = EventWords(rest);
        // The short label: the words, without a shutdown's reason.
        std::string label = e.words.substr(0, e.words.find(": "));
        e.label = Printable(label, 24);
        return e;
    }
    if (cmd != std::string::npos && cmd > 0) {
        e.kind = EventKind::COMMAND;
        e.vessel = text.substr(0, cmd);
        return e;
    }
    e.kind = EventKind::LOG;
    return e;
}

std::vector<Event> ReadEventLines(std::istream& in) {
    std::vector<Event> out;
    std::string line;
    while (std::getline(in, line)) {
        // A run printed to a terminal may carry colour: drop ESC [ ... letter.
        for (std::size_t p; (p = line.find('\x1b')) != std::string::npos;) {
            // ESC[31m is removed as five characters. An ESC without a bracket goes together with
            // the character after it, and the erase length is clamped for a sequence cut off by
            // the end of the line. Each pass removes at least the ESC, so the loop ends.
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
        // The bracket must hold a number, so a line such as "[note] text" is skipped rather than
        // reported.
        auto t = ParseNumber(Trim(std::string_view(line).substr(1, close - 1)));
        // The same limit on time as for telemetry rows.
        if (!t || std::fabs(*t) > kMaxTime) continue;
        std::string text(Trim(std::string_view(line).substr(close + 1)));
        if (!text.empty()) out.push_back(ClassifyLogLine(*t, text));
    }
    return out;
}

std::vector<Event> FoldRepeats(std::vector<Event> events) {
    // Sorting first makes the entry that survives the earliest of its repeats; equal times keep
    // their given order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    std::vector<Event> out;
    std::map<std::pair<int, std::string>, std::size_t> seen;
    for (Event& e : events) {
        // Keys and commands are the pilot's: each press counts, so they stay;
        // the vessel's events and changes of mode each mark a moment of their own.
        if (e.kind == EventKind::LOG) {
            // out.size() is the index this event gets from the push_back below. The key holds its
            // own copy of the text, so moving the event afterwards does not disturb it.
            auto [it, added] = seen.try_emplace({static_cast<int>(e.kind), e.text}, out.size());
            if (!added) {
                out[it->second].count += e.count;
                continue;
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

// --- burns --------------------------------------------------------------------

BodyInfo BodyOf(const std::string& body) {
    // The host's default system.
    static const std::map<std::string, BodyInfo> kBodies = {{"Sun", {1.32712440018e20, 6.96e8}},
                                                            {"Earth", {3.986004418e14, 6371000.0}},
                                                            {"Moon", {4.9048695e12, 1737400.0}}};
    // Callers recognise an unknown body by a gm that is not finite and then skip the orbit
    // mechanics.
    auto it = kBodies.find(body);
    return it == kBodies.end() ? BodyInfo{} : it->second;
}

double BodyGM(const std::string& body) { return BodyOf(body).gm; }

namespace {

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const double a[3]) { return std::sqrt(Dot(a, a)); }
// c must not be the same array as a or b, since their components are still read after c[0] is
// written.
void CrossOf(const double a[3], const double b[3], double c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Stumpff functions C(z), S(z); series near 0, where the closed forms lose their digits.
void Stumpff(double z, double& c, double& s) {
    // At z = 0 the closed forms are 0/0, while the series give 1/2 and 1/6. Below 1e-6 the terms
    // left out are of the order of z cubed, under 1e-18.
    if (std::fabs(z) < 1e-6) {
        c = 0.5 - z / 24.0 + z * z / 720.0;
        s = 1.0 / 6.0 - z / 120.0 + z * z / 5040.0;
    } else if (z > 0) {
        const double q = std::sqrt(z);
        c = (1 - std::cos(q)) / z;
        s = (q - std::sin(q)) / (q * q * q);
    } else {
        // Negative z is the hyperbolic case, where the cosine and sine turn into cosh and sinh of
        // the root of -z.
        const double q = std::sqrt(-z);
        c = (std::cosh(q) - 1) / -z;
        s = (std::sinh(q) - q) / (q * q * q);
    }
}

}  // namespace

// Derives the orbit from the energy and angular momentum of one state relative to the body's
// centre. Apsides come out as altitudes above radius: a circular Earth orbit at 7000 km from the
// centre gives pe and ap of 629 km.
Orbit OrbitFromState(const double r[3], const double v[3], double gm, double radius) {
    Orbit o;
    const double rn = Length(r), v2 = Dot(v, v);
    // Written as negated comparisons so that NaN is rejected too; the orbit returned then has its
    // default values.
    if (!(rn > 0) || !(gm > 0) || !std::isfinite(rn + v2)) return o;
    double h[3];
    CrossOf(r, v, h);
    const double hn = Length(h);
    // The usual cross product in these left-handed axes points h to -y for a
    // prograde orbit in the ecliptic plane.
    if (hn > 0) o.inclination = std::acos(std::clamp(-h[1] / hn, -1.0, 1.0));
    const double energy = v2 / 2 - gm / rn;
    o.c3 = 2 * energy;
    // For a nearly circular orbit rounding can push the sum slightly below zero, and the clamp
    // keeps the square root from giving NaN.
    const double e = std::sqrt(std::max(0.0, 1 + 2 * energy * hn * hn / (gm * gm)));
    o.eccentricity = e;
    const double p = hn * hn / gm;  // semi-latus rectum
    // The periapsis from p and e holds for open orbits too. In a straight fall h is zero, so pe
    // becomes -radius, the body's centre.
    o.pe = p / (1 + e) - radius;
    // Apoapsis and period exist for a bound orbit only, and the excess speed for an unbound one
    // only. At exactly zero energy all three keep their defaults.
    if (energy < 0) {
        const double a = -gm / (2 * energy);
        o.ap = a * (1 + e) - radius;
        o.period = 2 * M_PI * std::sqrt(a * a * a / gm);
    } else if (energy > 0) {
        o.vInfinity = std::sqrt(o.c3);
    }
    return o;
}

// Moves a state dt seconds along its two-body orbit with universal variables, so one set of
// formulas serves ellipse, parabola and hyperbola. dt may be negative; MeasurePlan uses that to
// run the end state backwards. r and v must be separate from r0 and v0, because the start state is
// still read after r is written. On a false return their contents are not to be used.
bool Propagate(const double r0[3], const double v0[3], double gm, double dt, double r[3], double v[3]) {
    const double rn = Length(r0), vr = Dot(r0, v0) / rn;
    if (!(rn > 0) || !(gm > 0) || !std::isfinite(rn + vr + dt)) return false;
    // Positive for an ellipse, zero for a parabola and negative for a hyperbola. Using 1 / a
    // avoids the infinite a of the parabola.
    const double alpha = 2 / rn - Dot(v0, v0) / gm;  // 1 / a
    const double sq = std::sqrt(gm);
    // Universal anomaly by Newton's method from the usual first guess.
    double x = std::fabs(alpha) > 1e-12 && alpha > 0 ? sq * dt * alpha : sq * dt / rn;
    double c = 0, s = 0;
    for (int i = 0; i < 60; ++i) {
        const double z = alpha * x * x;
        Stumpff(z, c, s);
        // Kepler's equation in universal form: f is zero when x corresponds to a flight time of
        // dt. df is its derivative, which equals the distance from the body at x.
        const double f = rn * vr / sq * x * x * c + (1 - alpha * rn) * x * x * x * s + rn * x - sq * dt;
        const double df = rn * vr / sq * x * (1 - z * s) + (1 - alpha * rn) * x * x * c + rn;
        const double step = f / df;
        x -= step;
        if (!std::isfinite(x)) return false;
        // The limit is relative for large x and absolute below 1, so it can be met at either size.
        if (std::fabs(step) < 1e-10 * std::max(1.0, std::fabs(x))) break;
    }
    // The loop changes x after its last Stumpff call, so z, C and S are computed again for the
    // final x.
    const double z = alpha * x * x;
    Stumpff(z, c, s);
    // The Lagrange coefficients: the new position is f times the old position plus g times the old
    // velocity.
    const double f = 1 - x * x / rn * c, g = dt - x * x * x / sq * s;
    for (int k = 0; k < 3; ++k) r[k] = f * r0[k] + g * v0[k];
    const double rr = Length(r);
    // The rates of f and g need the new distance rr, so they can only follow the new position.
    const double fd = sq / (rr * rn) * (alpha * x * x * x * s - x), gd = 1 - x * x / rr * c;
    for (int k = 0; k < 3; ++k) v[k] = fd * r0[k] + gd * v0[k];
    return std::isfinite(r[0] + r[1] + r[2] + v[0] + v[1] + v[2]);
}

// Gives the vessel's +z axis as a unit vector. Angles of zero give (0, 0, 1), and beta of 90
// degrees gives (-1, 0, 0).
void ThrustAxis(double alpha, double beta, double gamma, double out[3]) {
    (void)gamma;  // a turn about +z leaves +z where it is
    out[0] = -std::sin(beta);
    out[1] = std::sin(alpha) * std::cos(beta);
    out[2] = std::cos(alpha) * std::cos(beta);
}

// Returns radians from 0 to pi. The atan2 form needs no unit vectors and stays accurate near 0 and
// pi, where acos loses digits. A zero vector would give 0, a perfect match, so callers check
// lengths first.
double Angle(const double a[3], const double b[3]) {
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double cross = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(cross, dot);
}

namespace {

struct StateVec {
    double r[3], v[3];
};

// Reads named values from the table's rows. It keeps a reference to the table, which must outlive
// it, and looks the six state columns up once because State runs for row after row.
class Reader {
public:
    Reader(const Table& t) : t_(t) {
        for (const char* n : {"rx_m", "ry_m", "rz_m", "vx_mps", "vy_mps", "vz_mps"}) rv_.push_back(t.Col(n));
    }
    // A missing or non-finite component makes the whole state unusable; s may then be partly
    // filled.
    bool State(const VesselRows& v, std::size_t row, StateVec& s) const {
        for (int i = 0; i < 3; ++i) {
            s.r[i] = t_.At(v, row, rv_[i]);
            s.v[i] = t_.At(v, row, rv_[3 + i]);
            if (!std::isfinite(s.r[i]) || !std::isfinite(s.v[i])) return false;
        }
        return true;
    }
    double Num(const VesselRows& v, std::size_t row, const char* col) const { return t_.At(v, row, t_.Col(col)); }
    std::string Ref(const VesselRows& v, std::size_t row) const { return Word(v, row, "ref"); }
    // Returns the text of a cell that did not parse as a number. An empty result means there is no
    // such column or no such text in that row. The binary search needs words sorted by row, as
    // ReadTable leaves them.
    std::string Word(const VesselRows& v, std::size_t row, const char* column) const {
        auto c = t_.Col(column);
        if (!c) return "";
        auto it = std::lower_bound(v.words.begin(), v.words.end(), row,
                                   [](const VesselRows::Words& w, std::size_t r) { return w.row < r; });
        for (; it != v.words.end() && it->row == row; ++it)
            if (it->column == *c) return it->text;
        return "";
    }

private:
    const Table& t_;
    std::vector<std::optional<std::size_t>> rv_;
};

double Norm(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Point-mass attraction towards the origin, so r must be measured from the centre of the body that
// gm belongs to.
void Gravity(const double r[3], double gm, double g[3]) {
    const double d = Norm(r);
    for (int i = 0; i < 3; ++i) g[i] = -gm * r[i] / (d * d * d);
}

// From the state where the body is known, else the telemetry's apsides.
Orbit OrbitOf(const Reader& rd, const VesselRows& v, std::size_t row) {
    StateVec s;
    const BodyInfo body = BodyOf(rd.Ref(v, row));
    if (rd.State(v, row, s) && std::isfinite(body.gm)) return OrbitFromState(s.r, s.v, body.gm, body.radius);
    Orbit o;
    // Only the apsides are filled in here; the other fields keep their defaults.
    o.pe = rd.Num(v, row, "pe_alt_m");
    o.ap = rd.Num(v, row, "ap_alt_m");
    return o;
}

// Rows of the vessel whose THRUST is above zero (its engines' thrust), else
// whose accelerometer gains more than 2 mm/s per second.
struct Span {
    std::size_t first, end;  // end: the first row off again, or the last row
    bool closed;
};

std::vector<Span> PoweredSpans(const Table& t, const VesselRows& v) {
    std::optional<std::size_t> thrust;
    // The column's name is compared without regard to case, and the last match is used.
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (Upper(t.columns[c]) == "THRUST") thrust = c;
    auto dvCol = t.Col("nongrav_dv_mps");
    std::vector<Span> spans;
    std::optional<std::size_t> open;
    for (std::size_t i = 0; i < v.Rows(); ++i) {
        bool on = false;
        if (thrust) {
            on = t.At(v, i, thrust) > 0;
        } else if (dvCol && i + 1 < v.Rows() && v.time[i + 1] > v.time[i]) {
            // A row counts as on when the counter rises towards the next row. Readings 0, 0, 1, 2,
            // 2 at one-second rows switch on at row 1 and off at row 3. A NaN reading compares
            // false and so counts as off.
            on = (t.At(v, i + 1, dvCol) - t.At(v, i, dvCol)) / (v.time[i + 1] - v.time[i]) > 2e-3;
        }
        if (on && !open) open = i;
        if (!on && open) {
            spans.push_back({*open, i, true});
            open.reset();
        }
    }
    // The thrust is still on in the last row, so the burn's end is not in the telemetry.
    if (open) spans.push_back({*open, v.Rows() - 1, false});
    return spans;
}

}  // namespace

// The Euler triple of "a b c", if the words are three numbers.
bool Triple(std::string_view words, double out[3]) {
    std::vector<std::string> w = SplitWords(std::string(words));
    if (w.size() != 3) return false;
    // A false return can leave out partly written.
    for (int k = 0; k < 3; ++k) {
        auto n = ParseNumber(w[static_cast<std::size_t>(k)]);
        if (!n) return false;
        out[k] = *n;
    }
    return true;
}

// The direction of an orbital hold's word ("PROGRADE", "RADIAL OUT", ...)
// for a state; false for another word.
bool HoldDirection(const std::string& hold, const double r[3], const double v[3], double out[3]) {
    double n[3];
    CrossOf(v, r, n);  // the orbit normal, v x r in these left-handed axes
    const double* d = nullptr;
    double sign = 1.0;
    if (hold == "PROGRADE") d = v;
    else if (hold == "RETROGRADE") d = v, sign = -1.0;
    else if (hold == "NORMAL") d = n;
    else if (hold == "ANTINORMAL") d = n, sign = -1.0;
    else if (hold == "RADIAL OUT") d = r;
    else if (hold == "RADIAL IN") d = r, sign = -1.0;
    if (!d) return false;
    // The result keeps the length of its source vector. That is enough for Angle, but it is not a
    // unit vector.
    for (int k = 0; k < 3; ++k) out[k] = sign * d[k];
    // The normal vanishes when the velocity points straight along the radius, and then there is no
    // direction to hold.
    return Length(out) > 0;
}

namespace {

// The executor's direction word of "PROGRADE 1000 m/s".
std::string ExecutorDirection(const std::string& what) {
    std::vector<std::string> w = SplitWords(what);
    std::string d;
    // Drops the last two words, the number and its unit, so "RADIAL OUT 50 m/s" gives "RADIAL
    // OUT". Writing i + 2 < size avoids the unsigned wrap that size - 2 would have with fewer than
    // two words.
    for (std::size_t i = 0; i + 2 < w.size(); ++i) d += (d.empty() ? "" : " ") + w[i];
    return d;
}

// The burn against its plan: when the flight had half its change, the
// planned attitude and the pointing against it and the velocity over the
// whole burn, and the impulse between the orbits before and after.
void MeasurePlan(const Table& t, const Reader& rd, const VesselRows& v, std::size_t i0, std::size_t i1, Burn& b) {
    // Reads accelDv, motionDv, motion, t0 and t1 from b, so Measure must have set them before
    // calling.
    auto dvCol = t.Col("nongrav_dv_mps");
    const double a0 = t.At(v, i0, dvCol), half = b.accelDv / 2;
    for (std::size_t i = i0; i < i1 && std::isfinite(half) && half > 0; ++i) {
        const double x = t.At(v, i, dvCol) - a0, y = t.At(v, i + 1, dvCol) - a0;
        if (x <= half && y >= half && y > x) {
            // Interpolates linearly between the two rows around half the change. For a burn of 100
            // m/s with 40 m/s at 10 s and 60 m/s at 20 s, the middle is 15 s. The y > x test above
            // rules out a division by zero.
            b.flownMiddle = v.time[i] + (half - x) / (y - x) * (v.time[i + 1] - v.time[i]);
            break;
        }
    }
    // The planned attitude: the executor's fixed burn attitude when the
    // telemetry holds it, else its direction at the planned middle.
    const std::string direction = ExecutorDirection(b.executor);
    // Stops at the first row whose track cell holds BURN and three numbers; these are the Euler
    // angles of the burn attitude.
    for (std::size_t i = i0; i <= i1 && !b.haveAttitude; ++i) {
        std::string held = rd.Word(v, i, "track");
        double e[3];
        if (held.rfind("BURN ", 0) == 0 && Triple(std::string_view(held).substr(5), e)) {
            ThrustAxis(e[0], e[1], e[2], b.attitude);
            b.haveAttitude = true;
        }
    }
    if (!b.haveAttitude && !direction.empty()) {
        // The planned middle is preferred, with the flown one as a stand-by. If both are NaN, the
        // isfinite test below discards whatever the search found.
        const double when = std::isfinite(b.plannedMiddle) ? b.plannedMiddle : b.flownMiddle;
        auto it = std::lower_bound(v.time.begin(), v.time.end(), when);
        if (std::isfinite(when) && it != v.time.end()) {
            StateVec s;
            if (rd.State(v, static_cast<std::size_t>(it - v.time.begin()), s))
                b.haveAttitude = HoldDirection(direction, s.r, s.v, b.attitude);
        }
    }
    if (b.haveAttitude && Length(b.motion) > 0) b.dvOffPlan = Angle(b.motion, b.attitude);
    // Pointing from ignition (or the first row) to engines off.
    const double from = std::isfinite(b.ignition) ? b.ignition : b.t0;
    auto al = t.Col("alpha_rad"), be = t.Col("beta_rad"), ga = t.Col("gamma_rad");
    // A retrograde burn is compared with the reversed velocity, so good pointing reads near 0
    // rather than near pi. Without an executor direction, the sign of the measured change against
    // the starting velocity decides.
    b.retrograde = direction == "RETROGRADE";
    StateVec s0;
    if (direction.empty() && std::isfinite(b.motion[0]) && rd.State(v, i0, s0)) b.retrograde = Dot(b.motion, s0.v) < 0;
    for (std::size_t i = i0; i <= i1; ++i) {
        if (v.time[i] < from - 1e-6) continue;
        double z[3];
        ThrustAxis(t.At(v, i, al), t.At(v, i, be), t.At(v, i, ga), z);
        StateVec s;
        if (!std::isfinite(z[0] + z[1] + z[2]) || !rd.State(v, i, s)) continue;
        if (b.retrograde)
            for (double& c : s.v) c = -c;
        // std::max would keep a NaN first argument, so the first angle measured starts from 0. The
        // figure stays NaN if no row could be measured.
        if (Length(s.v) > 0) b.offVelocityWhole = std::max(std::isnan(b.offVelocityWhole) ? 0.0 : b.offVelocityWhole, Angle(z, s.v));
        if (b.haveAttitude) b.offPlanWhole = std::max(std::isnan(b.offPlanWhole) ? 0.0 : b.offPlanWhole, Angle(z, b.attitude));
    }
    // The single impulse that joins the orbit before to the orbit after: at
    // the moment within the burn where the two come closest.
    StateVec s1;
    const double gm = BodyGM(rd.Ref(v, i0));
    // Both states must refer to the same body, as the two orbits are compared in one frame and
    // with one gm.
    if (rd.State(v, i0, s0) && rd.State(v, i1, s1) && std::isfinite(gm) && rd.Ref(v, i1) == rd.Ref(v, i0)) {
        double best = INFINITY;
        constexpr int kSteps = 400;
        for (int k = 0; k <= kSteps; ++k) {
            // Tries 401 evenly spaced moments, every 0.5 s for a burn of 200 s. The start state is
            // run forward to tm and the end state back to it, both without thrust.
            const double tm = b.t0 + (b.t1 - b.t0) * k / kSteps;
            double ra[3], va[3], rb[3], vb[3];
            if (!Propagate(s0.r, s0.v, gm, tm - b.t0, ra, va) || !Propagate(s1.r, s1.v, gm, tm - b.t1, rb, vb)) continue;
            double dr[3], dvv[3];
            for (int c = 0; c < 3; ++c) {
                dr[c] = rb[c] - ra[c];
                dvv[c] = vb[c] - va[c];
            }
            // The velocity difference at the closest approach is the impulse. The distance left
            // there is stored as impulseGap and shows how nearly the two orbits meet.
            if (Length(dr) < best) {
                best = Length(dr);
                b.impulsiveDv = Length(dvv);
                b.impulseTime = tm;
            }
        }
        b.impulseGap = best;
    }
    // With 1000 m/s on the accelerometer, 995 m/s from the motion and 990 m/s as a single impulse,
    // the steering loss is 5 m/s and the gravity loss 5 m/s.
    if (std::isfinite(b.accelDv) && std::isfinite(b.motionDv)) b.steeringLoss = b.accelDv - b.motionDv;
    if (std::isfinite(b.motionDv) && std::isfinite(b.impulsiveDv)) b.gravityLoss = b.motionDv - b.impulsiveDv;
}

// The figures of one burn between its rows.
void Measure(const Table& t, const VesselRows& v, Burn& b) {
    Reader rd(t);
    // The indexing below counts back from the last row, which needs at least one.
    if (v.Rows() == 0) return;
    // The last row at or before the start and the first at or after the end.
    const double start = std::isfinite(b.ullage) ? b.ullage : b.ignition;
    // Rows at 0, 10, 20 and 30 s and a burn from 12 to 18 s give the rows at 10 and 20 s. The 1e-6
    // s slack lets a row at the burn's own time count despite rounding. A burn that starts before
    // the telemetry uses row 0.
    auto i0 = static_cast<std::size_t>(std::upper_bound(v.time.begin(), v.time.end(), start + 1e-6) - v.time.begin());
    i0 = i0 == 0 ? 0 : i0 - 1;
    std::size_t i1 = v.Rows() - 1;
    if (b.complete) {
        // A burn that ends after the telemetry does is marked incomplete and measured to the last
        // row.
        auto it = std::lower_bound(v.time.begin(), v.time.end(), b.off - 1e-6);
        if (it == v.time.end()) b.complete = false;
        else i1 = static_cast<std::size_t>(it - v.time.begin());
    }
    // Two different rows are needed for a difference. A burn with neither ullage nor ignition time
    // ends here too: its NaN start puts i0 on the last row.
    if (i1 <= i0) return;
    b.t0 = v.time[i0];
    b.t1 = v.time[i1];
    b.accelDv = rd.Num(v, i1, "nongrav_dv_mps") - rd.Num(v, i0, "nongrav_dv_mps");
    b.before = OrbitOf(rd, v, i0);
    b.after = OrbitOf(rd, v, i1);

    // From the motion: v1 - v0 less what gravity gave. Between two rows the
    // path is the cubic through both positions and velocities, so Simpson's
    // rule on it is good to a few mm/s even at 10 s rows.
    StateVec s0, s1;
    const double gm = BodyGM(rd.Ref(v, i0));
    double dv[3] = {0, 0, 0};
    bool motion = rd.State(v, i0, s0) && rd.State(v, i1, s1) && std::isfinite(gm);
    for (int k = 0; k < 3; ++k) dv[k] = s1.v[k] - s0.v[k];
    for (std::size_t i = i0; motion && i < i1; ++i) {
        StateVec a, c;
        // States are relative to the reference body, so a change of body within the burn, or a row
        // without a state, gives up the figure from the motion.
        if (!rd.State(v, i, a) || !rd.State(v, i + 1, c) || rd.Ref(v, i + 1) != rd.Ref(v, i0)) {
            motion = false;
            break;
        }
        const double h = v.time[i + 1] - v.time[i];
        double mid[3], ga[3], gm_[3], gc[3];
        // The midpoint of the cubic. For 2 m/s^2 from rest over 2 s the ends are 0 and 4 m with
        // speeds 0 and 4 m/s, and the formula gives 2 - 1 = 1 m, the true position at 1 s.
        for (int k = 0; k < 3; ++k) mid[k] = 0.5 * (a.r[k] + c.r[k]) + h / 8.0 * (a.v[k] - c.v[k]);
        Gravity(a.r, gm, ga);
        Gravity(mid, gm, gm_);
        Gravity(c.r, gm, gc);
        // Simpson's weights 1, 4, 1 over 6. gm_ is the gravity vector at the midpoint, not the
        // constant gm.
        for (int k = 0; k < 3; ++k) dv[k] -= h / 6.0 * (ga[k] + 4.0 * gm_[k] + gc[k]);
    }
    if (motion) b.motionDv = Norm(dv);

    // The vessels moving with it (docked): close by and at its speed at both ends.
    StateVec p0, p1;
    const bool havePrimary = rd.State(v, i0, p0) && rd.State(v, i1, p1);
    double m0 = 0, m1 = 0;
    bool massKnown = true;
    for (const VesselRows& o : t.vessels) {
        // Only vessels with a row at both ends of the burn can be compared or weighed.
        auto j0 = t.RowAt(o, b.t0), j1 = t.RowAt(o, b.t1);
        if (!j0 || !j1) continue;
        if (&o != &v) {
            StateVec q0, q1;
            if (!havePrimary || !rd.State(o, *j0, q0) || !rd.State(o, *j1, q1)) continue;
            double dr0[3], dv0[3], dr1[3], dv1[3];
            for (int k = 0; k < 3; ++k) {
                dr0[k] = q0.r[k] - p0.r[k];
                dv0[k] = q0.v[k] - p0.v[k];
                dr1[k] = q1.r[k] - p1.r[k];
                dv1[k] = q1.v[k] - p1.v[k];
            }
            // Within 1000 m and 1 m/s at both ends. Checking both leaves out a vessel that merely
            // passes by at one of them, or one that separates during the burn.
            if (Norm(dr0) > 1000 || Norm(dr1) > 1000 || Norm(dv0) > 1 || Norm(dv1) > 1) continue;
        }
        b.stack.push_back(o.name);
        const double a = rd.Num(o, *j0, "mass_kg"), c = rd.Num(o, *j1, "mass_kg");
        if (std::isfinite(a) && std::isfinite(c)) {
            m0 += a;
            m1 += c;
        } else {
            // One unknown mass in the stack voids the total, because a partial sum would give a
            // wrong exhaust velocity.
            massKnown = false;
        }
        for (std::size_t col = 0; col < t.columns.size(); ++col) {
            const std::string& n = t.columns[col];
            // Picks columns named prop, an index and _kg: "prop12_kg" gives tank 12. Eight
            // characters is the shortest such name, with one digit.
            if (n.size() < 8 || n.compare(0, 4, "prop") != 0 || n.compare(n.size() - 3, 3, "_kg") != 0) continue;
            auto idx = ParseInt(std::string_view(n).substr(4, n.size() - 7));
            if (!idx || *idx < 0) continue;
            TankUse u{o.name, static_cast<unsigned>(*idx), t.At(o, *j0, col), t.At(o, *j1, col)};
            if (std::isfinite(u.before) || std::isfinite(u.after)) b.tanks.push_back(u);
        }
    }
    if (massKnown && m0 > 0 && m1 > 0) {
        b.mass0 = m0;
        b.mass1 = m1;
        // The rocket equation solved for exhaust speed: 693 m/s while the mass halves gives about
        // 1000 m/s. m1 < m0 keeps the logarithm above zero.
        if (m1 < m0 && std::isfinite(b.motionDv)) b.exhaustVelocity = b.motionDv / std::log(m0 / m1);
    }

    // Must come before MeasurePlan, which reads b.motion for the angle to the plan and for the
    // retrograde test.
    for (int k = 0; k < 3; ++k) b.motion[k] = motion ? dv[k] : kNaN;
    MeasurePlan(t, rd, v, i0, i1, b);

    // Pointing at full thrust: +z against the burn's velocity change and the velocity.
    const double fullFrom = std::isfinite(b.fullThrust) ? b.fullThrust : kNaN;
    // Without a recorded cut-off the pointing is followed to the last row of the burn.
    const double fullTo = std::isfinite(b.cutoff) ? b.cutoff : b.t1;
    if (std::isfinite(fullFrom)) {
        auto al = t.Col("alpha_rad"), be = t.Col("beta_rad"), ga = t.Col("gamma_rad");
        for (std::size_t i = i0; i <= i1; ++i) {
            if (v.time[i] < fullFrom - 1e-6 || v.time[i] > fullTo + 1e-6) continue;
            double z[3];
            ThrustAxis(t.At(v, i, al), t.At(v, i, be), t.At(v, i, ga), z);
            if (!std::isfinite(z[0] + z[1] + z[2])) continue;
            if (motion && Norm(dv) > 0) b.offDv = std::max(std::isnan(b.offDv) ? 0.0 : b.offDv, Angle(z, dv));
            StateVec s;
            if (rd.State(v, i, s) && Norm(s.v) > 0)
                b.offVelocity = std::max(std::isnan(b.offVelocity) ? 0.0 : b.offVelocity, Angle(z, s.v));
        }
    }
}

// "... commanded dV 1000 m/s, planned burn 672.8 s": the number after a phrase.
double NumberAfter(const std::string& text, const std::string& phrase) {
    // Takes the text up to the next space or comma: "planned burn 672.8 s" with the phrase
    // "planned burn " gives 672.8. A missing phrase or unreadable number gives NaN.
    std::size_t p = text.find(phrase);
    if (p == std::string::npos) return kNaN;
    p += phrase.size();
    std::size_t e = text.find_first_of(" ,", p);
    auto n = ParseNumber(std::string_view(text).substr(p, e == std::string::npos ? std::string::npos : e - p));
    return n ? *n : kNaN;
}

}  // namespace

// Expects the events in time order, as FoldRepeats returns them, since a burn is assembled from
// lines as they come. An unknown vessel gives an empty list.
std::vector<Burn> FindBurns(const Table& t, const std::string& vessel, const std::vector<Event>& events) {
    std::vector<Burn> burns;
    const VesselRows* v = t.Vessel(vessel);
    if (!v) return burns;
    // From the vessel's own event lines.
    std::optional<Burn> open;
    // Call only while a burn is open; it stores a copy and leaves open empty for the next one.
    auto close = [&](bool complete) {
        open->complete = complete;
        burns.push_back(*open);
        open.reset();
    };
    // What the burn executor set up, waiting for its ullage.
    std::string pendingExecutor;
    double pendingMiddle = kNaN;
    std::optional<TargetBurn> pendingTarget;
    const std::string prefix = vessel + ": ";
    for (const Event& e : events) {
        // The commands that move a running burn's cut-off: "SHUTDOWN AT DV",
        // "BURN FOR DV" and the dV box while the engines run.
        if (open && e.kind != EventKind::VESSEL && e.text.compare(0, prefix.size(), prefix) == 0) {
            const std::string rest = e.text.substr(prefix.size());
            double dv = kNaN;
            if (rest.find("SHUTDOWN AT DV") != std::string::npos) dv = NumberAfter(rest, "cut-off at ");
            else if (rest.find("only the cut-off changes") != std::string::npos || StartsWith(rest, "dV box: ")) {
                // Reads backwards from the last " m/s planned" to the space before the number, so
                // "now 979.3 m/s planned" gives 979.3.
                std::size_t p = rest.rfind(" m/s planned");
                std::size_t q = p == std::string::npos ? p : rest.rfind(' ', p - 1);
                if (q != std::string::npos) dv = NumberAfter(rest.substr(q), " ");
            }
            // A command without a readable dV does not enter the history, so the value before it
            // stays in force.
            if (std::isfinite(dv)) open->commanded.push_back({e.time, dv, Printable(rest, 80)});
            continue;
        }
        if (e.kind != EventKind::VESSEL || e.vessel != vessel) continue;
        if (e.words == "burn pending") {
            // "burn pending, PROGRADE 1000 m/s, half dV at MJD 51982.037731, ullage in ..."
            std::string rest = e.text.substr(e.text.find("burn pending, ") + 14);
            pendingExecutor = rest.substr(0, rest.find(", "));
            const double mjd = NumberAfter(rest, "half dV at MJD ");
            // Date to simulated seconds: with mjd0 at 51982.0, MJD 51982.25 is 21600 s. Without a
            // date in the telemetry the time stays unknown.
            pendingMiddle = std::isfinite(t.mjd0) ? (mjd - t.mjd0) * 86400.0 : kNaN;
            continue;
        }
        if (e.words == "burn planned") {
            // "burn planned, TO APOAPSIS 5349.4 km, dV 979.3 m/s, impulsive 966.0 m/s, ullage at MJD ..."
            std::string rest = e.text.substr(e.text.find("burn planned, ") + 14);
            TargetBurn tb;
            tb.target = Printable(rest.substr(0, rest.find(", dV ")), 80);
            tb.plannedDv = NumberAfter(rest, ", dV ");
            tb.impulsiveDv = NumberAfter(rest, "impulsive ");
            const double mjd = NumberAfter(rest, "ullage at MJD ");
            tb.ullage = std::isfinite(t.mjd0) ? (mjd - t.mjd0) * 86400.0 : kNaN;
            tb.burnTime = NumberAfter(rest, ", burn ");
            tb.predictedAp = NumberAfter(rest, "predicted apoapsis ") * 1000.0;
            // Searches after the predicted apoapsis so that an earlier "periapsis" in the target's
            // own name is not taken. If the phrase is missing, npos + 1 wraps to 0 and the whole
            // text is searched.
            tb.predictedPe = NumberAfter(rest.substr(rest.find("predicted apoapsis ") + 1), "periapsis ") * 1000.0;
            pendingTarget = tb;
            continue;
        }
        // Clears what was waiting, so that the next ullage start does not inherit a cancelled
        // plan.
        if (e.words == "burn cancelled") {
            pendingExecutor.clear();
            pendingTarget.reset();
            continue;
        }
        if (e.words == "burn done" && e.text.find(", achieved apoapsis ") != std::string::npos) {
            // The target burn's own account, once its engines are off.
            Burn* b = open ? &*open : burns.empty() ? nullptr : &burns.back();
            // "engines off" has normally closed the burn by now, so this is the last one stored
            // unless a burn is still open. A burn without a target plan ignores the line.
            if (b && b->target) {
                std::string rest = e.text.substr(e.text.find(", achieved apoapsis "));
                b->target->achievedAp = NumberAfter(rest, "achieved apoapsis ") * 1000.0;
                b->target->achievedPe = NumberAfter(rest, " km periapsis ") * 1000.0;
                b->target->vesselDv = NumberAfter(rest, ", dV ");
                b->target->steeringLoss = NumberAfter(rest, "steering loss ");
                // The plan's figures again, to the hundredth the plan's line rounds away.
                const double planned = NumberAfter(rest, ", planned "), impulsive = NumberAfter(rest, ", impulsive ");
                if (std::isfinite(planned)) b->target->plannedDv = planned;
                if (std::isfinite(impulsive)) b->target->impulsiveDv = impulsive;
            }
            continue;
        }
        if (e.words == "ullage start") {
            // A new ullage start while a burn is open means its "engines off" was not seen, so
            // that burn is kept as incomplete.
            if (open) close(false);
            open = Burn{};
            open->vessel = vessel;
            open->fromLog = true;
            open->ullage = e.time;
            const double dv = NumberAfter(e.text, "commanded dV ");
            open->commanded.push_back({e.time, dv, "ullage start"});
            open->plannedTime = NumberAfter(e.text, "planned burn ");
            open->executor = pendingExecutor;
            open->plannedMiddle = pendingExecutor.empty() ? kNaN : pendingMiddle;
            open->target = pendingTarget;
            // The plan now belongs to this burn; clearing it keeps a later manual burn from taking
            // it over.
            pendingExecutor.clear();
            pendingTarget.reset();
            continue;
        }
        if (!open && (e.words == "ignition" || StartsWith(e.words, "shutdown begun"))) {
            // A burn whose ullage start the log does not hold (a run resumed from a save).
            open = Burn{};
            open->vessel = vessel;
            open->fromLog = true;
        }
        if (!open) continue;
        if (e.words == "ignition") open->ignition = e.time;
        else if (e.words == "full thrust") open->fullThrust = e.time;
        else if (StartsWith(e.words, "shutdown begun")) {
            // Only the first shutdown line sets the time and reason; later ones in the same burn
            // do not move the cut-off.
            if (std::isnan(open->cutoff)) {
                open->cutoff = e.time;
                std::size_t colon = e.words.find(": ");
                open->cutoffReason = colon == std::string::npos ? "" : e.words.substr(colon + 2);
            }
        } else if (e.words == "engines off") {
            // This is the one event that completes a burn.
            open->off = e.time;
            open->vesselDv = NumberAfter(e.text, "dV ");
            close(true);
        }
    }
    if (open) close(false);
    // The commanded dV in force when the engines were cut off.
    for (Burn& b : burns) {
        // The last change at or before the cut-off wins: 1000 m/s at the start, 950 m/s at 300 s
        // and a cut-off at 500 s give 950 m/s. A burn with no known end accepts all its changes.
        const double at = std::isfinite(b.cutoff) ? b.cutoff : b.complete ? b.off : INFINITY;
        for (const DvChange& c : b.commanded)
            if (c.time <= at + 1e-9) b.commandedDv = c.dv;
    }

    if (burns.empty()) {
        // From the telemetry alone: to the row.
        std::optional<std::size_t> thrust, cmd;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (Upper(t.columns[c]) == "THRUST") thrust = c;
            if (Upper(t.columns[c]) == "COMMANDED_DV") cmd = c;
        }
        auto dvCol = t.Col("nongrav_dv_mps");
        for (auto [a, z, closed] : PoweredSpans(t, *v)) {
            Burn b;
            b.vessel = vessel;
            b.ignition = v->time[a];
            // The ullage burn before it pushes the accelerometer on too.
            std::size_t u = a;
            while (thrust && dvCol && u > 0 && t.At(*v, u, dvCol) - t.At(*v, u - 1, dvCol) > 1e-3) --u;
            // Set only if the walk back over rows gaining more than 1 mm/s moved at all. Otherwise
            // ullage stays unset and Measure starts from the ignition.
            if (u < a) b.ullage = v->time[u];
            b.complete = closed;
            b.off = v->time[z];
            if (thrust) {
                // Full thrust means at least 99.9% of the peak, and its first and last rows become
                // fullThrust and cutoff. Thrusts of 50, 100, 100 and 40 at 10, 20, 30 and 40 s
                // give 20 s and 30 s.
                double peak = 0;
                for (std::size_t i = a; i <= z; ++i) peak = std::max(peak, t.At(*v, i, thrust));
                for (std::size_t i = a; i <= z; ++i) {
                    if (t.At(*v, i, thrust) < peak * 0.999) continue;
                    if (std::isnan(b.fullThrust)) b.fullThrust = v->time[i];
                    b.cutoff = v->time[i];
                }
            }
            if (cmd) b.commandedDv = t.At(*v, a, cmd);
            // Zero, negative and NaN all mean that no dV was commanded.
            if (!(b.commandedDv > 0)) b.commandedDv = kNaN;
            burns.push_back(b);
        }
    }
    // Burns from the log and from the telemetry are measured by the same code, after their times
    // are settled.
    for (Burn& b : burns) Measure(t, *v, b);
    return burns;
}

}  // namespace hostsim::report
