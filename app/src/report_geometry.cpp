/*
 * Turns the telemetry rows of one vessel into drawable curves: its path and orbits in one plane,
 * its track over the ground, its spells in shadow and the angles of its nose. The functions that
 * take a table each walk the rows in time order through a small reader, Rows, which fetches
 * position, velocity, Euler angles and the name of the reference body. A row without usable values
 * is skipped or leaves NaN, so one bad row doesn't end a curve. Nothing is kept between calls, and
 * the burns given to the orbit view must already have their times worked out.
 */
#include "report_geometry.h"

#include <algorithm>
#include <cmath>

namespace hostsim::report {

namespace {

constexpr double kDeg = 180.0 / M_PI;
constexpr double kObliquity = 23.439291 / kDeg;  // [rad] the host's

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Len(const double a[3]) { return std::sqrt(Dot(a, a)); }
void Cross(const double a[3], const double b[3], double c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}
// Scales a to length one in place. A zero, NaN or infinite length returns false and leaves a as it
// was, so callers must test the result before using the direction.
bool Unit(double a[3]) {
    const double n = Len(a);
    if (!(n > 0) || !std::isfinite(n)) return false;
    for (int k = 0; k < 3; ++k) a[k] /= n;
    return true;
}

// Looks the columns up once, so that reading a row needs no search by name. It holds references:
// the table and the vessel must outlive it. A missing column reads as NaN, which makes State or
// Euler return false.
class Rows {
public:
    Rows(const Table& t, const VesselRows& v) : t_(t), v_(v) {
        const char* names[] = {"rx_m", "ry_m", "rz_m", "vx_mps", "vy_mps", "vz_mps", "alpha_rad", "beta_rad", "gamma_rad"};
        for (const char* n : names) cols_.push_back(t.Col(n));
        ref_ = t.Col("ref");
    }
    bool State(std::size_t i, double r[3], double v[3]) const {
        for (int k = 0; k < 3; ++k) {
            r[k] = t_.At(v_, i, cols_[static_cast<std::size_t>(k)]);
            v[k] = t_.At(v_, i, cols_[static_cast<std::size_t>(3 + k)]);
        }
        // One NaN or infinity among the six makes the sum non-finite, so a single test covers them
        // all.
        return std::isfinite(r[0] + r[1] + r[2] + v[0] + v[1] + v[2]);
    }
    bool Euler(std::size_t i, double e[3]) const {
        for (int k = 0; k < 3; ++k) e[k] = t_.At(v_, i, cols_[static_cast<std::size_t>(6 + k)]);
        return std::isfinite(e[0] + e[1] + e[2]);
    }
    std::string Ref(std::size_t i) const {
        if (!ref_) return "";
        // The search relies on words being in row order. Several cells of one row can hold text,
        // hence the walk on to the one in the ref column.
        auto it = std::lower_bound(v_.words.begin(), v_.words.end(), i,
                                   [](const VesselRows::Words& w, std::size_t r) { return w.row < r; });
        for (; it != v_.words.end() && it->row == i; ++it)
            if (it->column == *ref_) return it->text;
        return "";
    }

private:
    const Table& t_;
    const VesselRows& v_;
    std::vector<std::optional<std::size_t>> cols_;
    std::optional<std::size_t> ref_;
};

}  // namespace

// Fills m, row-major, with the product X Y Z. Its third column, m[2], m[5], m[8], is the +z axis
// in global axes and works out to (-sin b, sin a cos b, cos a cos b), so g turns the vessel about
// +z without moving it.
void EulerRotation(double a, double b, double g, double m[9]) {
    // FrameRotX(a) FrameRotY(b) FrameRotZ(g), each [1 0 0; 0 c s; 0 -s c] and its like.
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
                 sg = std::sin(g);
    const double x[9] = {1, 0, 0, 0, ca, sa, 0, -sa, ca};
    const double y[9] = {cb, 0, -sb, 0, 1, 0, sb, 0, cb};
    const double z[9] = {cg, sg, 0, -sg, cg, 0, 0, 0, 1};
    double xy[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            xy[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k) xy[3 * i + j] += x[3 * i + k] * y[3 * k + j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k) m[3 * i + j] += xy[3 * i + k] * z[3 * k + j];
        }
}

// Everything is projected on the plane of the first row's orbit, so a later orbit in another plane
// appears as its projection. An early return can leave the body's name set with no path or orbits.
OrbitView MakeOrbitView(const Table& t, const VesselRows& v, const std::vector<Burn>& burns) {
    OrbitView view;
    Rows rows(t, v);
    if (v.Rows() == 0) return view;
    view.body = rows.Ref(0);
    const BodyInfo body = BodyOf(view.body);
    double r0[3], v0[3];
    if (!std::isfinite(body.gm) || !rows.State(0, r0, v0)) return view;
    view.radius = body.radius;
    // The plane's axes: the first position, and the velocity's part across it.
    double e1[3] = {r0[0], r0[1], r0[2]}, e2[3];
    if (!Unit(e1)) return view;
    const double along = Dot(v0, e1);
    // Removing the part along e1 leaves e2 at right angles to it: r0 = (7, 0, 0) and v0 = (1, 0,
    // 2) give along = 1 and e2 = (0, 0, 1) once scaled. A purely radial velocity leaves nothing,
    // and no plane.
    for (int k = 0; k < 3; ++k) e2[k] = v0[k] - along * e1[k];
    if (!Unit(e2)) return view;
    // The path, at most a few thousand points.
    const std::size_t stride = std::max<std::size_t>(1, v.Rows() / 4000);
    for (std::size_t i = 0; i < v.Rows(); i += stride) {
        double r[3], vv[3];
        // Positions about another body have a different origin and can't share this drawing.
        if (!rows.State(i, r, vv) || rows.Ref(i) != view.body) continue;
        view.time.push_back(v.time[i]);
        view.x.push_back(Dot(r, e1));
        view.y.push_back(Dot(r, e2));
    }
    auto add = [&](std::size_t i, std::string label) {
        double r[3], vv[3];
        if (!rows.State(i, r, vv) || rows.Ref(i) != view.body) return;
        PlaneOrbit o;
        o.label = std::move(label);
        o.time = v.time[i];
        o.orbit = OrbitFromState(r, vv, body.gm, body.radius);
        double h[3];
        Cross(r, vv, h);
        const double rn = Len(r), v2 = Dot(vv, vv), rv = Dot(r, vv);
        double ev[3];
        // The eccentricity vector, which points from the body to periapsis; its length is the
        // eccentricity.
        for (int k = 0; k < 3; ++k) ev[k] = ((v2 - body.gm / rn) * r[k] - rv * vv[k]) / body.gm;
        o.p = Dot(h, h) / body.gm;
        o.e = Len(ev);
        // A circle has no periapsis: its place is taken from the position.
        o.omega = o.e > 1e-9 ? std::atan2(Dot(ev, e2), Dot(ev, e1)) : std::atan2(Dot(r, e2), Dot(r, e1));
        view.orbits.push_back(o);
    };
    add(0, burns.empty() ? "the orbit" : "before burn 1");
    for (std::size_t b = 0; b < burns.size(); ++b) {
        const Burn& burn = burns[b];
        const double from = std::isfinite(burn.ullage) ? burn.ullage : burn.ignition;
        // A burn not seen to end is marked up to the last row and gets no orbit after it.
        const double to = burn.complete ? burn.off : v.time.back();
        view.burns.push_back({from, to});
        if (!burn.complete) continue;
        // The first row at or after t1 gives the new orbit, since t1 needn't match a row exactly.
        auto it = std::lower_bound(v.time.begin(), v.time.end(), burn.t1);
        if (it != v.time.end()) add(static_cast<std::size_t>(it - v.time.begin()), "after burn " + std::to_string(b + 1));
    }
    return view;
}

// Latitude and longitude in degrees, one entry per row, with NaN where the vessel isn't about
// Earth or the state or date is missing.
GroundTrack MakeGroundTrack(const Table& t, const VesselRows& v) {
    GroundTrack g;
    Rows rows(t, v);
    auto mjd = t.Col("mjd");
    const double ce = std::cos(kObliquity), se = std::sin(kObliquity);
    bool any = false;
    for (std::size_t i = 0; i < v.Rows(); ++i) {
        double r[3], vv[3];
        double lat = kNaN, lon = kNaN;
        const double m = mjd ? t.At(v, i, mjd) : t.mjd0 + v.time[i] / 86400.0;
        if (rows.State(i, r, vv) && rows.Ref(i) == "Earth" && std::isfinite(m)) {
            // Ecliptic X, Y, Z are the global x, z, y; the equator is turned about X.
            const double X = r[0], Y = r[2], Z = r[1];
            const double xe = X, ye = Y * ce - Z * se, ze = Y * se + Z * ce;
            const double gmst = std::fmod(280.46061837 + 360.98564736629 * (m + 2400000.5 - 2451545.0), 360.0);
            lat = std::atan2(ze, std::hypot(xe, ye)) * kDeg;
            // Subtracting the Earth's turn makes the longitude fixed to the ground; remainder
            // brings it within +-180, so 10 - 280 = -270 becomes 90.
            lon = std::remainder(std::atan2(ye, xe) * kDeg - gmst, 360.0);
            any = true;
        }
        g.time.push_back(v.time[i]);
        g.lat.push_back(lat);
        g.lon.push_back(lon);
    }
    // Without a single usable row the lists are emptied, not left full of NaN.
    if (!any) g = GroundTrack{};
    return g;
}

// Takes the shadow as a cylinder of the body's radius, with no penumbra. Intervals are as fine as
// the rows: shadow at 10 and 20 s but not at 0 or 30 s gives {10, 30}.
std::vector<std::pair<double, double>> ShadowIntervals(const Table& t, const VesselRows& v) {
    std::vector<std::pair<double, double>> out;
    Rows rows(t, v);
    auto sx = t.Col("sun_dx"), sy = t.Col("sun_dy"), sz = t.Col("sun_dz");
    if (!sx || !sy || !sz) return out;
    bool in = false;
    double start = 0;
    for (std::size_t i = 0; i < v.Rows(); ++i) {
        double r[3], vv[3];
        const double s[3] = {t.At(v, i, sx), t.At(v, i, sy), t.At(v, i, sz)};
        const double radius = BodyOf(rows.Ref(i)).radius;
        bool shadow = false;
        if (rows.State(i, r, vv) && std::isfinite(s[0] + s[1] + s[2] + radius) && rows.Ref(i) != "Sun") {
            const double along = Dot(r, s);
            double c[3];
            Cross(r, s, c);
            // With s a unit vector towards the Sun, along < 0 puts the vessel on the night side
            // and the cross product's length is its distance from the shadow's axis.
            shadow = along < 0 && Len(c) < radius;
        }
        if (shadow && !in) start = v.time[i];
        if (!shadow && in) out.push_back({start, v.time[i]});
        in = shadow;
    }
    // A shadow still open at the end is closed at the last row.
    if (in) out.push_back({start, v.time.back()});
    return out;
}

// Each list gets one entry per row, in degrees. The angle turned needs only the Euler angles and
// counts from the first row that has them; elevation and azimuth need the state too.
NoseAngles MakeNoseAngles(const Table& t, const VesselRows& v) {
    NoseAngles n;
    Rows rows(t, v);
    double first[9];
    bool haveFirst = false;
    double lastAz = kNaN, offset = 0;
    for (std::size_t i = 0; i < v.Rows(); ++i) {
        double e[3], r[3], vv[3], m[9];
        double elev = kNaN, az = kNaN, turned = kNaN;
        if (rows.Euler(i, e)) {
            EulerRotation(e[0], e[1], e[2], m);
            if (!haveFirst) {
                std::copy(m, m + 9, first);
                haveFirst = true;
            }
            // The angle of the rotation first^T m, from its trace.
            double trace = 0;
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j) trace += first[3 * j + k] * m[3 * j + k];
            // A quarter turn has trace 1, so acos(0) gives 90. The clamp keeps rounding from
            // pushing the argument outside acos's domain, which would give NaN.
            turned = std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * kDeg;
            const double z[3] = {m[2], m[5], m[8]};
            double up[3], h[3], normal[3], ahead[3];
            if (rows.State(i, r, vv)) {
                std::copy(r, r + 3, up);
                Cross(vv, r, normal);  // the orbit normal, v x r in these left-handed axes
                if (Unit(up) && Unit(normal)) {
                    Cross(normal, up, h);
                    // Prograde's horizontal direction: the one of (n x up, up x n) along v.
                    const double sign = Dot(h, vv) >= 0 ? 1.0 : -1.0;
                    for (int k = 0; k < 3; ++k) ahead[k] = sign * h[k];
                    elev = std::asin(std::clamp(Dot(z, up), -1.0, 1.0)) * kDeg;
                    if (std::fabs(elev) >= 85.0) lastAz = kNaN;  // across the vertical it starts afresh
                    else {
                        // Zero is prograde along the horizon, positive towards the orbit normal.
                        // After 179, a raw -179 rounds to -1 turn, so the offset grows by 360 and
                        // the line goes on to 181.
                        az = std::atan2(Dot(z, normal), Dot(z, ahead)) * kDeg;
                        // Unwrapped: one line through +-180.
                        if (!std::isfinite(lastAz)) offset = 0;
                        else offset -= 360.0 * std::round((az + offset - lastAz) / 360.0);
                        az += offset;
                        lastAz = az;
                    }
                }
            }
        }
        n.elevation.push_back(elev);
        n.azimuth.push_back(az);
        n.turned.push_back(turned);
    }
    return n;
}

}  // namespace hostsim::report
