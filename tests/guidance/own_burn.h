// This test's own finite burn, written apart from the guidance: two-body
// gravity, the engines' profile (20 s of the four 200 N forward thrusters at
// 3139.2 m/s, then 3 x 1000 N rising by e every 35 s to 3 x 111000 N, full
// thrust, and from the shutdown a fall by e every 70 s to 3 x 1000 N), the
// thrust at pitch a + b t above the local horizontal, t from ignition. Its
// least-propellant burn to an apoapsis or periapsis target: for each law the
// shutdown that meets the target by bisection, the law by nested
// golden-section searches.
#pragma once

#include <cmath>
#include <functional>

namespace own {

constexpr double kMu = 3.986004418e14;
constexpr double ve = 9.81 * 819.0;
constexpr double kRcsVe = 9.81 * 320.0;

struct V {
    double x, y;  // in the orbit plane
};
inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
inline V operator*(double s, V a) { return {s * a.x, s * a.y}; }
inline double Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
inline double Norm(V a) { return std::sqrt(Dot(a, a)); }

struct Orbit {
    double peri, apo;  // radii [m]
};
inline Orbit Apsides(V r, V v) {
    const double rr = Norm(r), h = r.x * v.y - r.y * v.x;
    const double a = 1.0 / (2.0 / rr - Dot(v, v) / kMu);
    const double e = std::sqrt(std::fmax(0.0, 1.0 - h * h / (kMu * a)));
    return {a * (1.0 - e), a * (1.0 + e)};
}

// The whole push [N] and the flow [kg/s] at time t from the ullage's start,
// the shutdown beginning at ts (from ullage start).
inline void Engines(double t, double ts, double& force, double& flow) {
    force = flow = 0.0;
    if (t < 20.0) {
        force = 800.0;
        flow = 800.0 / kRcsVe;
        return;
    }
    const double tsEff = std::fmax(ts, 20.0);
    auto rising = [](double tau) { return std::fmin(3000.0 * std::exp(tau / 35.0), 333000.0); };
    double f = t < tsEff ? rising(t - 20.0) : rising(tsEff - 20.0) * std::exp(-(t - tsEff) / 70.0);
    if (t >= tsEff && f <= 3000.0) f = 0.0;
    force = f;
    flow = f / ve;
}

struct Flight {
    V r, v;
    double mass, deltaV, end;
};

// Flies from the ullage's start at (r, v, mass), thrust at pitch a + b t.
inline Flight Fly(V r, V v, double mass, double a, double b, double ts, double h = 1.0) {
    Flight f{r, v, mass, 0.0, 0.0};
    const double tEnd = std::fmax(ts, 20.0) + 70.0 * std::log(333000.0 / 3000.0) + 1.0;
    auto acc = [&](V rr, V vv, double m, double t) {
        double force, flow;
        Engines(t, ts, force, flow);
        const double d = Norm(rr);
        V g = (-kMu / (d * d * d)) * rr;
        if (force <= 0.0) return g;
        const V up = (1.0 / d) * rr;
        V hor = vv + (-Dot(vv, up)) * up;
        hor = (1.0 / Norm(hor)) * hor;
        const double th = a + b * t;
        return g + (force / m) * (std::cos(th) * hor + std::sin(th) * up);
    };
    for (double t = 0.0; t < tEnd; t += h) {
        double force, flow;
        Engines(t + 0.5 * h, ts, force, flow);
        const double m0 = f.mass, m1 = f.mass - flow * h, mh = 0.5 * (m0 + m1);
        const V a1 = acc(f.r, f.v, m0, t);
        const V r2 = f.r + (h / 2) * f.v, v2 = f.v + (h / 2) * a1;
        const V a2 = acc(r2, v2, mh, t + h / 2);
        const V r3 = f.r + (h / 2) * v2, v3 = f.v + (h / 2) * a2;
        const V a3 = acc(r3, v3, mh, t + h / 2);
        const V r4 = f.r + h * v3, v4 = f.v + h * a3;
        const V a4 = acc(r4, v4, m1, t + h);
        f.r = f.r + (h / 6) * (f.v + 2.0 * v2 + 2.0 * v3 + v4);
        f.v = f.v + (h / 6) * (a1 + 2.0 * a2 + 2.0 * a3 + a4);
        if (flow > 0.0) f.deltaV += force / flow * std::log(m0 / m1);
        f.mass = m1;
    }
    f.end = tEnd;
    return f;
}

// Golden-section minimum of g over [lo, hi].
inline double Golden(const std::function<double(double)>& g, double lo, double hi, int iterations) {
    const double k = 0.5 * (std::sqrt(5.0) - 1.0);
    double x1 = hi - k * (hi - lo), x2 = lo + k * (hi - lo), f1 = g(x1), f2 = g(x2);
    for (int i = 0; i < iterations; ++i) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - k * (hi - lo);
            f1 = g(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + k * (hi - lo);
            f2 = g(x2);
        }
    }
    return 0.5 * (lo + hi);
}

// The least velocity change [m/s] that brings the apoapsis (apo) or the
// periapsis to target [m] from (r, v, mass) at the ullage's start; raise: the
// burn along the motion, else against it. pitchRange bounds |a| [rad].
inline double LeastPropellantBurn(V r, V v, double mass, double target, bool apo, bool raise) {
    auto quantity = [&](const Flight& f) {
        const Orbit o = Apsides(f.r, f.v);
        return apo ? o.apo : o.peri;
    };
    auto deltaV = [&](double a, double b) {
        double lo = 20.0, hi = 4000.0;
        for (int i = 0; i < 30; ++i) {
            const double mid = 0.5 * (lo + hi);
            const bool over = raise ? quantity(Fly(r, v, mass, a, b, mid, 2.0)) > target
                                    : quantity(Fly(r, v, mass, a, b, mid, 2.0)) < target;
            (over ? hi : lo) = mid;
        }
        return Fly(r, v, mass, a, b, 0.5 * (lo + hi), 1.0).deltaV;
    };
    const double w = std::sqrt(kMu / std::pow(Norm(r), 3));
    const double base = raise ? 0.0 : 3.14159265358979323846;
    double best = 1e30;
    Golden(
        [&](double b) {
            const double a = Golden([&](double a) { return deltaV(base + a, b); }, -0.6, 0.6, 18);
            const double dv = deltaV(base + a, b);
            if (dv < best) best = dv;
            return dv;
        },
        -0.5 * w, 1.5 * w, 14);
    return best;
}

}  // namespace own
