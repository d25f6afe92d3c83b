/*
 * Builds attitude targets from an orbit's position and velocity, and carries that orbit forward or
 * back in time. A direction becomes a unit vector, then a full frame once an up axis is chosen,
 * then an Euler triple if the caller wants one. PropagateCoast stands apart: it solves Kepler's
 * equation in universal variables and overwrites the state it is given. No state is kept between
 * calls.
 */
#include "orbital_frame.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "math/pmath.h"

namespace attitude {

namespace {

struct DirectionWord {
    OrbitalDirection direction;
    const char* word;
};

// No word here begins another, so the order of the rows does not affect parsing. A new word that
// is a prefix of another would have to come after it.
constexpr DirectionWord kWords[] = {
    {OrbitalDirection::PROGRADE, "PROGRADE"},     {OrbitalDirection::RETROGRADE, "RETROGRADE"},
    {OrbitalDirection::ORBIT_NORMAL, "NORMAL"},         {OrbitalDirection::ORBIT_ANTINORMAL, "ANTINORMAL"},
    {OrbitalDirection::RADIAL_OUT, "RADIAL OUT"}, {OrbitalDirection::RADIAL_IN, "RADIAL IN"},
};

// The orbit normal, along the angular momentum: v x r in the left-handed
// global frame.
VECTOR3 Normal(const VECTOR3& rpos, const VECTOR3& rvel) { return pmath::Unit(pmath::Cross(rvel, rpos)); }

// Stumpff functions C(z), S(z); series near 0, where the closed forms lose
// their digits.
void Stumpff(double z, double& C, double& S) {
    // At z = 0 the closed forms are 0/0; the series tend to 1/2 and 1/6.
    if (std::fabs(z) < 1e-6) {
        C = 0.5 - z / 24.0 + z * z / 720.0;
        S = 1.0 / 6.0 - z / 120.0 + z * z / 5040.0;
    } else if (z > 0.0) {
        const double s = std::sqrt(z);
        C = (1.0 - std::cos(s)) / z;
        S = (s - std::sin(s)) / (s * s * s);
    } else {
        const double s = std::sqrt(-z);
        C = (std::cosh(s) - 1.0) / (-z);
        S = (std::sinh(s) - s) / (s * s * s);
    }
}

}  // namespace

const char* OrbitalDirectionName(OrbitalDirection d) {
    for (const DirectionWord& w : kWords) {
        if (w.direction == d) return w.word;
    }
    return "";
}

// Only the start of text is compared, so anything may follow the word; length tells the caller
// where the rest begins.
OrbitalDirection ParseOrbitalDirection(const char* text, std::size_t& length) {
    if (text == nullptr) return OrbitalDirection::NONE;
    for (const DirectionWord& w : kWords) {
        const std::size_t n = std::strlen(w.word);
        if (strncasecmp(text, w.word, n) == 0) {
            length = n;
            return w.direction;
        }
    }
    return OrbitalDirection::NONE;
}

VECTOR3 OrbitalDirectionVector(OrbitalDirection d, const VECTOR3& rpos, const VECTOR3& rvel) {
    switch (d) {
        case OrbitalDirection::PROGRADE: return pmath::Unit(rvel);
        case OrbitalDirection::RETROGRADE: return pmath::Scale(-1.0, pmath::Unit(rvel));
        case OrbitalDirection::ORBIT_NORMAL: return Normal(rpos, rvel);
        case OrbitalDirection::ORBIT_ANTINORMAL: return pmath::Scale(-1.0, Normal(rpos, rvel));
        case OrbitalDirection::RADIAL_OUT: return pmath::Unit(rpos);
        case OrbitalDirection::RADIAL_IN: return pmath::Scale(-1.0, pmath::Unit(rpos));
        case OrbitalDirection::NONE: break;
    }
    return {0.0, 0.0, 1.0};
}

MATRIX3 OrbitalFrame(OrbitalDirection d, const VECTOR3& rpos, const VECTOR3& rvel) {
    const VECTOR3 z = OrbitalDirectionVector(d, rpos, rvel);
    const bool normalHold = d == OrbitalDirection::ORBIT_NORMAL || d == OrbitalDirection::ORBIT_ANTINORMAL;
    // In the normal and antinormal holds z already lies along the orbit normal, which would leave
    // no perpendicular part for up, so the radius takes its place.
    const VECTOR3 up = normalHold ? pmath::Unit(rpos) : Normal(rpos, rvel);
    // Up made exactly perpendicular to z (prograde on an ellipse is not
    // perpendicular to the radius); then x = y x z, as the vessel's axes are.
    const VECTOR3 y = pmath::Unit(up - pmath::Scale(pmath::Dot(up, z), z));
    return pmath::FromColumns(pmath::Cross(y, z), y, z);
}

VECTOR3 OrbitalTarget(OrbitalDirection d, const VECTOR3& rpos, const VECTOR3& rvel) {
    // Factored from the matrix, not through EulerFromAxes, whose angles lose
    // the roll when the nose lies along the global x axis (radial in at the
    // equinox, for one).
    const pmath::EulerFactors f = pmath::FactorEuler(OrbitalFrame(d, rpos, rvel), 0, 1, 2);
    return {f.angle3, f.angle2, f.angle1};
}

VECTOR3 OrbitalFrameRate(const VECTOR3& rpos, const VECTOR3& rvel) {
    const double r2 = pmath::Dot(rpos, rpos);
    // Written as a negated test so that a NaN radius also gives zero rate.
    if (!(r2 > 0.0)) return {0.0, 0.0, 0.0};
    // On a circular orbit this is v / r: 7672.598 / 6771000 is about 0.00113 rad/s, or 0.065
    // deg/s.
    return pmath::Scale(1.0 / r2, pmath::Cross(rvel, rpos));
}

bool PropagateCoast(VECTOR3& rpos, VECTOR3& rvel, double mu, double dt) {
    const double r0 = pmath::Length(rpos);
    if (!(r0 > 0.0) || !(mu > 0.0)) return false;
    if (dt == 0.0) return true;
    const double sqrtMu = std::sqrt(mu);
    const double vr0 = pmath::Dot(rpos, rvel) / r0;
    // Positive for an ellipse, zero for a parabola, negative for a hyperbola. On a circular orbit
    // v^2 = mu / r0, so it comes to 1 / r0, and the first guess below already solves the equation.
    const double alpha = 2.0 / r0 - pmath::Dot(rvel, rvel) / mu;  // 1/a
    // Newton on the universal anomaly chi, from the elliptic first guess.
    double chi = sqrtMu * std::fabs(alpha) * dt;
    if (!(std::fabs(alpha) > 1e-12)) chi = sqrtMu * dt / r0;
    bool converged = false;
    double C = 0.5, S = 1.0 / 6.0;
    for (int i = 0; i < 60; ++i) {
        const double z = alpha * chi * chi;
        Stumpff(z, C, S);
        const double F = r0 * vr0 / sqrtMu * chi * chi * C + (1.0 - alpha * r0) * chi * chi * chi * S + r0 * chi -
                         sqrtMu * dt;
        // The derivative of F by chi, which equals the orbital radius at chi.
        const double dF = r0 * vr0 / sqrtMu * chi * (1.0 - z * S) + (1.0 - alpha * r0) * chi * chi * C + r0;
        const double step = F / dF;
        chi -= step;
        if (std::fabs(step) <= 1e-12 * (1.0 + std::fabs(chi))) {
            converged = true;
            break;
        }
    }
    // An infinite step passes the convergence test, its bound being infinite too, so chi is
    // checked separately.
    if (!converged || !std::isfinite(chi)) return false;
    // chi moved after the last Stumpff call, so C and S are worked out again for its final value.
    const double z = alpha * chi * chi;
    Stumpff(z, C, S);
    const double f = 1.0 - chi * chi / r0 * C;
    const double g = dt - chi * chi * chi / sqrtMu * S;
    const VECTOR3 r = pmath::Scale(f, rpos) + pmath::Scale(g, rvel);
    const double rn = pmath::Length(r);
    if (!(rn > 0.0)) return false;
    const double fdot = sqrtMu / (rn * r0) * (alpha * chi * chi * chi * S - chi);
    const double gdot = 1.0 - chi * chi / rn * C;
    // The velocity is written first because it needs the starting rpos; both writes wait until the
    // last failure return is past.
    rvel = pmath::Scale(fdot, rpos) + pmath::Scale(gdot, rvel);
    rpos = r;
    return true;
}

}  // namespace attitude
