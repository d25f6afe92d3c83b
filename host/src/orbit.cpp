// Osculating orbital elements of a vessel relative to any body.
//
// The elements are those of the usual right-handed frames: the ecliptic frame
// (X = global x, Y = global z, Z = global y) or the equatorial frame, which is
// the ecliptic frame turned by the obliquity about X.
#include <cmath>

#include "internal.h"

namespace host {

namespace {

// A path is near-radial when its semi-latus rectum is below this fraction of
// the distance: 1 - e is then under about 1e-7 (for a bound path), where |ev|
// has lost half its digits to rounding.
constexpr double kRadialPath = 1e-7;

double Wrap2Pi(double a) {
    double r = std::fmod(a, 2 * kPi);
    return r < 0 ? r + 2 * kPi : r;
}

VECTOR3 ToFrame(const VECTOR3& g, int frame) {
    VECTOR3 e{g.x, g.z, g.y};
    if (frame != FRAME_EQU) return e;
    double c = std::cos(kObliquity), s = std::sin(kObliquity);
    return {e.x, e.y * c - e.z * s, e.y * s + e.z * c};
}

}  // namespace

namespace {

// What the elements and the apsides take from the relative state (in the
// elements' frame) and the body's GM, worked out one way for both.
struct Shape {
    double rl, hl, v2, e, energy, p, a;
    VECTOR3 h, ev;
    bool radial, closed;
};

bool ShapeOf(const VECTOR3& r, const VECTOR3& w, double mu, Shape& s) {
    if (!(mu > 0)) return false;
    s.rl = Len(r);
    if (!(s.rl > 0)) return false;
    s.h = Cross(r, w);
    s.hl = Len(s.h);
    s.v2 = Dot(w, w);
    s.ev = (r * (s.v2 - mu / s.rl) - w * Dot(r, w)) / mu;
    s.e = Len(s.ev);
    s.energy = s.v2 / 2 - mu / s.rl;
    s.p = s.hl * s.hl / mu;  // semi-latus rectum
    s.a = std::fabs(s.energy) > 1e-300 ? -mu / (2 * s.energy) : HUGE_VAL;
    // On a near-radial path (almost no angular momentum) e and p both lose
    // their precision: |ev| comes out a rounding error either side of 1, and
    // the apoapsis p / (1 - e) is a ratio of two vanishing numbers. There the
    // eccentricity comes from the energy, e^2 = 1 + 2 energy p / mu, and the
    // apoapsis from rp + ra = 2a, so a vessel at rest has its apoapsis where
    // it is and an open path is told by its energy.
    s.radial = s.p < kRadialPath * s.rl;
    if (s.radial) s.e = std::sqrt(std::fmax(0.0, 1.0 + 2.0 * s.energy * s.p / mu));
    s.closed = s.radial ? s.energy < 0 : s.e < 1.0 - 1e-12;
    return true;
}

void ApsidesOf(const Shape& s, double& peri, double& apo) {
    peri = s.p / (1 + s.e);
    if (s.radial)
        apo = s.closed ? 2 * s.a - peri : -HUGE_VAL;  // open: never comes back
    else
        apo = s.e < 1 ? s.p / (1 - s.e) : (s.e > 1 ? s.a * (1 + s.e) : -HUGE_VAL);
}

}  // namespace

bool Apsides(World& world, OBJHANDLE body, const VECTOR3& rpos, const VECTOR3& rvel, double& peri, double& apo) {
    const Body* b = world.impl().AsBody(body);
    Shape s;
    if (!b || !ShapeOf(ToFrame(rpos, FRAME_ECL), ToFrame(rvel, FRAME_ECL), b->GM, s)) return false;
    ApsidesOf(s, peri, apo);
    return true;
}

bool World::Impl::Elements(const VesselRec* v, const Body* ref, ELEMENTS& el, ORBITPARAM* prm, double mjdRef,
                           int frame) const {
    el = ELEMENTS{};
    if (prm) *prm = ORBITPARAM{};
    const double mu = ref->GM;
    VECTOR3 r = ToFrame(RelPos(v, ref), frame);
    VECTOR3 w = ToFrame(RelVel(v, ref), frame);
    Shape s;
    if (!ShapeOf(r, w, mu, s)) return false;
    const double rl = s.rl, hl = s.hl, e = s.e, a = s.a;
    const VECTOR3 h = s.h, ev = s.ev;
    const bool radial = s.radial, closed = s.closed;

    const double eps = 1e-11;
    VECTOR3 hhat = hl > 0 ? h / hl : VECTOR3{0, 0, 1};
    double inc = std::acos(std::fmax(-1.0, std::fmin(1.0, hhat.z)));
    VECTOR3 n{-h.y, h.x, 0};
    double nl = Len(n);
    VECTOR3 nhat;
    double Omega;
    if (nl > eps * std::max(hl, 1.0)) {
        nhat = n / nl;
        Omega = Wrap2Pi(std::atan2(nhat.y, nhat.x));
    } else {
        nhat = {1, 0, 0};  // equatorial orbit: the node is put on X
        Omega = 0;
    }
    auto angleInPlane = [&](const VECTOR3& from, const VECTOR3& to) {
        return std::atan2(Dot(Cross(from, to), hhat), Dot(from, to));
    };
    double u = angleInPlane(nhat, r);                              // argument of latitude
    double omega = e > eps ? angleInPlane(nhat, ev) : 0.0;         // argument of periapsis
    double nu = Wrap2Pi(u - omega);                                // true anomaly
    double varpi = Wrap2Pi(Omega + omega);

    double E = 0, M = 0, nmot = 0, T = 0;
    if (closed) {
        if (radial) {
            // e cos E = 1 - r/a and e sin E = r.v / sqrt(mu a) hold on every
            // ellipse; the half-angle form below divides by nothing on one.
            E = e > 0 ? Wrap2Pi(std::atan2(Dot(r, w) / std::sqrt(mu * a), 1 - rl / a)) : 0.0;
        } else {
            E = 2 * std::atan(std::sqrt((1 - e) / (1 + e)) * std::tan(nu / 2));
            E = Wrap2Pi(E);
        }
        M = Wrap2Pi(E - e * std::sin(E));
        nmot = std::sqrt(mu / (a * a * a));
        T = 2 * kPi / nmot;
    } else if (e > 1.0 + 1e-12 && !radial) {
        double nuS = nu > kPi ? nu - 2 * kPi : nu;
        E = 2 * std::atanh(std::sqrt((e - 1) / (e + 1)) * std::tan(nuS / 2));
        M = e * std::sinh(E) - E;
        nmot = std::sqrt(mu / std::fabs(a * a * a));
    }
    double dt = mjdRef > 0 ? (mjdRef - MJD()) * 86400.0 : 0.0;
    double Mref = M + nmot * dt;
    el.a = a;
    el.e = e;
    el.i = inc;
    el.theta = Omega;
    el.omegab = varpi;
    el.L = Wrap2Pi(varpi + (e < 1 || (radial && closed) ? Wrap2Pi(Mref) : Mref));
    if (prm) {
        prm->semiMinor = e < 1 ? a * std::sqrt(std::max(0.0, 1 - e * e)) : std::fabs(a) * std::sqrt(e * e - 1);
        ApsidesOf(s, prm->periDist, prm->apoDist);
        prm->meanAnomaly = M;
        prm->trueAnomaly = nu;
        prm->eccAnomaly = E;
        prm->meanLong = Wrap2Pi(varpi + M);
        prm->trueLong = Wrap2Pi(varpi + nu);
        prm->T = T;
        if (closed && nmot > 0) {
            prm->timeToPeri = (2 * kPi - M) / nmot;
            prm->timeToApo = (M < kPi ? kPi - M : 3 * kPi - M) / nmot;
        } else if (nmot > 0) {
            prm->timeToPeri = -M / nmot;
            prm->timeToApo = 0;
        }
    }
    return true;
}

}  // namespace host
