#include "sunlight.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <strings.h>

#include "rotations.h"
#include "vector_ops.h"

namespace power {

namespace {

constexpr double kPi = 3.141592653589793;

using pmath::ClampUnit;
using pmath::Dot;
using pmath::Length;

// asin of a ratio that rounding may carry just past 1 (a point on the surface).
double SafeAsin(double x) { return std::asin(ClampUnit(x)); }
double SafeAcos(double x) { return std::acos(ClampUnit(x)); }

// 1 - cos x without the cancellation for the small angles of distant disks.
double OneMinusCos(double x) {
    const double s = std::sin(0.5 * x);
    return 2.0 * s * s;
}

struct AlbedoEntry {
    const char* name;
    size_t compared;  // leading characters that must match
    double albedo;
};

constexpr AlbedoEntry kAlbedoTable[] = {
    {"Earth", 5, 0.3},     {"Venus", 5, 0.8},     {"Mars", 4, 0.29},
    {"Moon", 4, 0.073},    {"Mercury", 7, 0.12},  {"Jupiter", 7, 0.343},
    {"Saturn", 6, 0.342},  {"Uranus", 6, 0.343},  {"Neptune", 7, 0.282},
};
constexpr double kDefaultAlbedo = 0.1;

}  // namespace

double PlanetInfraredFlux(double S, double albedo) { return S * (1.0 - albedo) / 4.0; }

double ProjectedArea(double angle, double L, double D) { return ProjectedAreaAtCosine(std::cos(angle), L, D); }

double ProjectedAreaAtCosine(double c, double L, double D) {
    const double cosine = std::min(std::fabs(c), 1.0);
    const double sine = std::sqrt((1.0 - cosine) * (1.0 + cosine));
    return cosine * kPi * D * D / 4.0 + sine * L * D;
}

double PlanetAlbedo(const char* name) {
    if (name == nullptr) return kDefaultAlbedo;
    for (const AlbedoEntry& e : kAlbedoTable) {
        if (strncasecmp(name, e.name, e.compared) == 0) return e.albedo;
    }
    return kDefaultAlbedo;
}

double IlluminationFromGeometry(double Rs, double Rp, const VECTOR3& starFromVessel,
                                const VECTOR3& planetFromVessel, double planetStarDistance) {
    const double Dvs = Length(starFromVessel);
    const double Dps = planetStarDistance;
    // A planet as large as its star or larger casts a shadow that never ends.
    const double Lu = Rs > Rp ? Dps * Rp / (Rs - Rp) : std::numeric_limits<double>::infinity();
    const bool behind = Dvs > Dps;  // only then can the planet stand in front of the star
    // Nearer the star than the planet and short of the shadow's end (the day
    // side): nothing below can cover any of the disk.
    if (!behind && !(Dvs > Dps + Lu)) return 1.0;

    const double Dvp = Length(planetFromVessel);
    const double as = SafeAsin(Rs / Dvs);
    const double ap = SafeAsin(Rp / Dvp);
    const double theta = pmath::AngleBetween(-starFromVessel, -planetFromVessel);
    if (behind && std::fabs(ap - as) < theta && theta < ap + as) {
        // The three angles of the overlap are acos((cp - ct ca)/(st sa)),
        // acos((ca - ct cp)/(st sp)) and acos((ct - cp ca)/(sp sa)). Near a
        // tangency those arguments sit at +-1, where rounding would swing the
        // acos by 1e-7 or carry it past 1 into NaN; written in half-angle form,
        // acos x = 2 atan2(sqrt(1 - x), sqrt(1 + x)), each 1 +- x becomes a
        // product of sines of the half-sums below, accurate to rounding.
        const double p = 0.5 * (ap + as + theta);
        const double q1 = std::sin(0.5 * (ap + as - theta));  // 0 at the outer tangency
        const double q2 = std::sin(0.5 * (theta + ap - as));
        const double q3 = std::sin(0.5 * (theta + as - ap));  // q2 or q3 is 0 at the inner one
        const double sinP = std::sin(p);
        auto halfAcos = [](double oneMinus, double onePlus) {
            return 2.0 * std::atan2(std::sqrt(std::max(0.0, oneMinus)), std::sqrt(std::max(0.0, onePlus)));
        };
        const double A1 = halfAcos(q2 * q1, sinP * q3);
        const double A2 = halfAcos(q3 * q1, sinP * q2);
        const double A3 = halfAcos(q2 * q3, sinP * q1);
        const double ca = std::cos(as), cp = std::cos(ap);
        const double overlap = 2.0 * (kPi - A3 - ca * A1 - cp * A2);
        return std::clamp(1.0 - overlap / (2.0 * kPi * OneMinusCos(as)), 0.0, 1.0);
    }
    if (behind && Dvs < Dps + Lu && theta < ap - as) return 0.0;
    if (Dvs > Dps + Lu && theta < as - ap) return 1.0 - OneMinusCos(ap) / OneMinusCos(as);
    return 1.0;
}

double IlluminationFraction(OBJHANDLE vessel, OBJHANDLE planet, OBJHANDLE star) {
    VECTOR3 planetFromStar, planetFromVessel, starFromVessel;
    oapiGetRelativePos(planet, star, &planetFromStar);
    oapiGetRelativePos(planet, vessel, &planetFromVessel);
    oapiGetRelativePos(star, vessel, &starFromVessel);
    return IlluminationFromGeometry(oapiGetSize(star), oapiGetSize(planet), starFromVessel, planetFromVessel,
                                    Length(planetFromStar));
}

double EclipseFraction(double R, double h, double beta) {
    const double betaStar = SafeAsin(R / (R + h));
    if (std::fabs(beta) >= betaStar) return 0.0;
    return SafeAcos(std::sqrt(std::max(0.0, 2.0 * R * h + h * h)) / (std::cos(beta) * (R + h))) / kPi;
}

double BetaAngle(const VESSEL& v, OBJHANDLE star) {
    const OBJHANDLE ref = v.GetGravityRef();
    if (ref == star) return 0.0;
    VECTOR3 p, w, s;
    oapiGetRelativePos(v.GetHandle(), ref, &p);
    oapiGetRelativeVel(v.GetHandle(), ref, &w);
    oapiGetRelativePos(star, ref, &s);
    const VECTOR3 h = pmath::Cross(p, w);
    return kQuarterTurn - SafeAcos(Dot(pmath::Unit(h), pmath::Unit(s)));
}

double EclipseDurationEstimate(const VESSEL& v, OBJHANDLE star) {
    const OBJHANDLE ref = v.GetGravityRef();
    if (ref == star) return 0.0;
    ELEMENTS el{};
    ORBITPARAM prm{};
    v.GetElements(ref, el, &prm, 0.0, FRAME_EQU);
    if (el.e >= 0.5) return 0.0;
    const double R = oapiGetSize(ref);
    return EclipseFraction(R, el.a - R, BetaAngle(v, star)) * prm.T;
}

SolarInput ComputeSolarInput(const VESSEL& v, OBJHANDLE star, SunlightBodies& bodies) {
    SolarInput out;
    // Each host query once: the star in the vessel's axes, as Global2Local
    // gives it, and the vessel's +z from the same rotation.
    MATRIX3 rot;
    VECTOR3 starGlobal, vesselGlobal;
    v.GetRotationMatrix(rot);
    oapiGetGlobalPos(star, &starGlobal);
    const OBJHANDLE ref = v.GetGravityRef();
    const bool aboutStar = ref == star;
    // The vessel's position from the reference body serves the shadow, the
    // view of the planet and its day side alike; with the body's global place
    // it gives the vessel's (the host's own sum for a vessel at its stack's
    // origin, so no other query is needed).
    VECTOR3 r{0, 0, 0}, refGlobal{0, 0, 0};
    if (ref != nullptr) {
        v.GetRelativePos(ref, r);
        if (aboutStar)
            refGlobal = starGlobal;
        else
            oapiGetGlobalPos(ref, &refGlobal);
        vesselGlobal = refGlobal + r;
    } else {
        v.GetGlobalPos(vesselGlobal);
    }
    const VECTOR3 s = pmath::TransposeMul(rot, starGlobal - vesselGlobal);
    const VECTOR3 z{rot.m13, rot.m23, rot.m33};
    const double d = Length(s);
    const double dAU = d / kAstronomicalUnit;
    const VECTOR3 u = s / d;
    const double S = kSolarConstant / (dAU * dAU);
    if (bodies.star != star || bodies.ref != ref) {
        // A body's name and size never change: looked up when the reference does.
        bodies.star = star;
        bodies.ref = ref;
        bodies.starRadius = oapiGetSize(star);
        bodies.refRadius = oapiGetSize(ref);
        char name[256];
        oapiGetObjectName(ref, name, sizeof name);
        bodies.refAlbedo = PlanetAlbedo(name);
    }
    // The position from the planet comes from the host, which keeps it
    // precise; the star is so far that its direction from the bodies' global
    // places is as good.
    VECTOR3 starFromVessel;
    double f = 1.0;
    if (!aboutStar) {
        const VECTOR3 planetFromStar = refGlobal - starGlobal;
        starFromVessel = -(r + planetFromStar);
        f = IlluminationFromGeometry(bodies.starRadius, bodies.refRadius, starFromVessel, -r, Length(planetFromStar));
    }

    const double c = u.z;
    const double cArray = c >= 0.0 ? c : kBackFaceFactor * std::fabs(c);
    double Q = kSolarAbsorptance * ProjectedAreaAtCosine(c, kBodyLength, kBodyDiameter) * S * f;
    double P = kArrayArea * kArrayEfficiency * S * f * cArray;

    if (!aboutStar) {
        const double R = Length(r);
        const double c2 = Dot(z, -r) / R;
        const double c2Array = c2 >= 0.0 ? c2 : kBackFaceFactor * std::fabs(c2);
        const double a = bodies.refAlbedo;
        const double Rp = bodies.refRadius;
        const double view = std::min(1.0, std::pow((Rp + kAtmosphereAllowance) / R, 2));
        const double A2 = ProjectedAreaAtCosine(c2, kBodyLength, kBodyDiameter);
        // Day-side factor: how much of the planet below is sunlit. Both
        // directions are compared in global axes, so the factor follows the
        // orbit alone; the array's attitude toward the planet is already in
        // c2Array. The lit side is the hemisphere under the star: over the
        // subsolar point (position along the star's direction) the planet
        // shines fully, over the night side not at all.
        const double g = std::max(0.0, Dot(pmath::Unit(starFromVessel), r) / R);
        // Reflected light comes from the day side only, as on the array. The
        // planet re-emits the sunlight it absorbs over its whole sphere, four
        // times its disk: S (1 - a) / 4 leaves every part of it, lit or not.
        Q += kSolarAbsorptance * a * A2 * view * S * f * g +
             kInfraredAbsorptance * PlanetInfraredFlux(S, a) * A2 * view;
        P += kArrayArea * kArrayEfficiency * a * view * S * f * c2Array * g;
    }
    out.arrayPower = P;
    out.heatLoad = Q;
    return out;
}

}  // namespace power
