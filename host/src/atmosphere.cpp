// The air: an isothermal atmosphere and the aerodynamic loads in it.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace host {

// Models air that thins exponentially with altitude and sums the forces and torques it puts on the
// vessels of a stack. Density comes from pressure, and the loads start from density, so a body
// without an atmosphere yields zero loads. Each vessel's loads are worked out in its own frame,
// then turned by its Q and added to the shared totals, with airfoil torques taken about com.
double World::Impl::AtmPressure(const Body* b, double alt) const {
    if (!b || !b->spec.atmosphere || alt >= b->spec.atmosphereTop || !(b->spec.scaleHeight > 0)) return 0.0;
    return b->spec.seaLevelPressure * std::exp(-alt / b->spec.scaleHeight);
}

double World::Impl::AtmDensity(const Body* b, double alt) const {
    double p = AtmPressure(b, alt);
    // A null body has already given zero pressure, so the test on p must come before b is read.
    if (p <= 0 || !(b->spec.seaLevelPressure > 0)) return 0.0;
    return kSeaLevelDensity * p / b->spec.seaLevelPressure;
}

void World::Impl::AirLoads(Stack& s, const VECTOR3& com, const VECTOR3& vs, const VECTOR3& omega, double alt,
                           VECTOR3& F, VECTOR3& T) {
    F = {0, 0, 0};
    T = {0, 0, 0};
    const double rho = AtmDensity(s.ref, alt);
    if (rho <= 0) return;
    const double speed = Len(vs);
    const double qdyn = 0.5 * rho * speed * speed;
    const double mach = speed / kSpeedOfSound;
    for (VesselRec* v : s.members) {
        // Rotational drag: each vessel's spin decays at rotDrag * rho/rho0 per second.
        VECTOR3 wv = TMul(v->Q, omega);
        // The mass and pmi factors cancel the vessel's own inertia, leaving a pure decay rate.
        // This precedes the speed test, so spin is damped even without airspeed.
        T += Mul(v->Q, Hadamard(Hadamard(v->rotDrag, v->pmi), wv) * (-v->Mass() * rho / kSeaLevelDensity));
        if (!(speed > 1e-9)) continue;
        VECTOR3 vv = TMul(v->Q, vs);  // air-relative velocity, vessel frame
        VECTOR3 vhat = vv / speed;
        if (v->airfoils.empty()) {
            double area = std::fabs(vhat.x) * v->crossSections.x + std::fabs(vhat.y) * v->crossSections.y +
                          std::fabs(vhat.z) * v->crossSections.z;
            F += Mul(v->Q, vhat * (-qdyn * area));
        }
        for (auto& af : v->airfoils) {
            if (!af->cf || af->failed) continue;
            double aoa, plane;
            VECTOR3 liftDir;
            if (af->align == LIFT_VERTICAL) {
                plane = std::sqrt(vv.y * vv.y + vv.z * vv.z);
                // Sinking through the air gives a positive angle: vv = (0, -10, 100) yields
                // atan2(10, 100), about 0.1 rad, with lift mostly along +y.
                aoa = std::atan2(-vv.y, vv.z);
                liftDir = plane > 0 ? VECTOR3{0, vv.z / plane, -vv.y / plane} : VECTOR3{0, 1, 0};
            } else {
                plane = std::sqrt(vv.x * vv.x + vv.z * vv.z);
                aoa = std::atan2(-vv.x, vv.z);
                liftDir = plane > 0 ? VECTOR3{vv.z / plane, 0, -vv.x / plane} : VECTOR3{1, 0, 0};
            }
            double Re = rho * speed * af->c / kAirViscosity;
            double cl = 0, cm = 0, cd = 0;
            bool ok = Guard(v, "airfoil coefficient function",
                            [&] { af->cf(v->iface, aoa, mach, Re, af->context, &cl, &cm, &cd); });
            if (!ok || !std::isfinite(cl) || !std::isfinite(cm) || !std::isfinite(cd)) {
                if (ok) WriteLog("Airfoil of " + v->name + " gave a non-finite coefficient; it is switched off");
                // The mark lasts beyond this call, so a bad airfoil is not called again and its
                // log line is not repeated every step.
                af->failed = true;
                continue;
            }
            VECTOR3 fv = liftDir * (qdyn * af->S * cl) - vhat * (qdyn * af->S * cd);
            VECTOR3 fs = Mul(v->Q, fv);
            F += fs;
            VECTOR3 r = v->o + Mul(v->Q, af->ref) - com;
            T += Cross(fs, r);
            // Pitching (vertical) or yawing (horizontal) moment.
            double mom = qdyn * af->S * af->c * cm;
            VECTOR3 mv = af->align == LIFT_VERTICAL ? VECTOR3{mom, 0, 0} : VECTOR3{0, -mom, 0};
            T += Mul(v->Q, mv);
        }
    }
}

}  // namespace host
