#include "orbit_target.h"

#include <cmath>
#include <limits>

#include "math/vector_ops.h"

namespace guidance {

Apsides ApsidesOf(const VECTOR3& r, const VECTOR3& v, double mu) {
    Apsides a;
    const double rr = pmath::Length(r);
    const double energy = 0.5 * pmath::Dot(v, v) - mu / rr;
    const VECTOR3 h = pmath::Cross(r, v);
    const double h2 = pmath::Dot(h, h);
    // e^2 = 1 + 2 E h^2 / mu^2, kept from going below 0 by rounding.
    const double e = std::sqrt(std::fmax(0.0, 1.0 + 2.0 * energy * h2 / (mu * mu)));
    const double p = h2 / mu;
    a.periapsis = p / (1.0 + e);
    a.closed = energy < 0.0 && e < 1.0;
    a.semiMajorAxis = -mu / (2.0 * energy);
    a.apoapsis = a.closed ? p / (1.0 - e) : std::numeric_limits<double>::infinity();
    return a;
}

const char* TargetWords(TargetKind kind) {
    switch (kind) {
        case TargetKind::APOAPSIS: return "TO APOAPSIS";
        case TargetKind::PERIAPSIS: return "TO PERIAPSIS";
        case TargetKind::CIRCULAR: return "CIRCULAR";
        case TargetKind::NONE: break;
    }
    return "";
}

double CutoffQuantity(TargetKind kind, const Apsides& a) {
    switch (kind) {
        case TargetKind::APOAPSIS: return a.apoapsis;
        case TargetKind::PERIAPSIS: return a.periapsis;
        case TargetKind::CIRCULAR: return a.semiMajorAxis;
        case TargetKind::NONE: break;
    }
    return 0.0;
}

double ShapeMiss(TargetKind kind, const Apsides& a) {
    return kind == TargetKind::CIRCULAR ? a.apoapsis - a.periapsis : 0.0;
}

double TimeToApsis(const VECTOR3& r, const VECTOR3& v, double mu, bool apoapsis) {
    const Apsides a = ApsidesOf(r, v, mu);
    if (!a.closed) return std::numeric_limits<double>::quiet_NaN();
    const double pi = 3.14159265358979323846;
    const double rr = pmath::Length(r);
    const double rv = pmath::Dot(r, v);
    // Eccentricity vector; its direction is the periapsis'.
    const VECTOR3 ev = pmath::Scale((pmath::Dot(v, v) - mu / rr) / mu, r) - pmath::Scale(rv / mu, v);
    const double e = pmath::Length(ev);
    const double n = std::sqrt(mu / (a.semiMajorAxis * a.semiMajorAxis * a.semiMajorAxis));
    double nu = 0.0;  // true anomaly; on a circle the point itself counts as the periapsis
    if (e > 1e-12) {
        nu = std::acos(std::fmax(-1.0, std::fmin(1.0, pmath::Dot(ev, r) / (e * rr))));
        if (rv < 0.0) nu = 2.0 * pi - nu;
    }
    const double E = 2.0 * std::atan2(std::sqrt(1.0 - e) * std::sin(nu / 2.0), std::sqrt(1.0 + e) * std::cos(nu / 2.0));
    double M = E - e * std::sin(E);
    if (M < 0.0) M += 2.0 * pi;
    double to = (apoapsis ? pi : 2.0 * pi) - M;
    if (to < 0.0) to += 2.0 * pi;
    return to / n;
}

double ImpulsiveDeltaV(const Target& target, const VECTOR3& r, const VECTOR3& v, double mu) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double speed = pmath::Length(v);
    if (!(speed > 0.0)) return nan;
    const VECTOR3 u = pmath::Scale(1.0 / speed, v);
    if (target.kind == TargetKind::CIRCULAR) {
        // At the apsis the velocity is horizontal: the circle's speed there.
        return std::fabs(std::sqrt(mu / pmath::Length(r)) - speed);
    }
    // The quantity grows with the speed along the velocity (and the apsis on
    // the far side swaps over at the circle): bisection over the change.
    auto miss = [&](double dv) {
        const Apsides a = ApsidesOf(r, v + pmath::Scale(dv, u), mu);
        return CutoffQuantity(target.kind, a) - target.radius;
    };
    const double escape = std::sqrt(2.0 * mu / pmath::Length(r));
    double lo = target.sense > 0 ? 0.0 : -speed;
    double hi = target.sense > 0 ? escape - speed : 0.0;
    if (target.sense > 0 && miss(0.0) >= 0.0) return 0.0;
    if (target.sense < 0 && miss(0.0) <= 0.0) return 0.0;
    // Just below escape the apoapsis is huge; the periapsis target has its top there too.
    hi = target.sense > 0 ? hi * (1.0 - 1e-12) : hi;
    const double fLo = miss(lo), fHi = miss(hi);
    if (!(fLo * fHi <= 0.0) || !std::isfinite(fLo)) return nan;
    for (int i = 0; i < 200 && hi - lo > 1e-9; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double f = miss(mid);
        if ((f < 0.0) == (fLo < 0.0)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return std::fabs(0.5 * (lo + hi));
}

}  // namespace guidance
