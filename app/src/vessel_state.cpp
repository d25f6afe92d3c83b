#include "vessel_state.h"

#include <cmath>

#include "text_util.h"

namespace hostsim {

std::string ObjectName(OBJHANDLE h) {
    if (!h) return "";
    char buf[256] = {0};
    oapiGetObjectName(h, buf, sizeof buf);
    buf[sizeof buf - 1] = '\0';
    return buf;
}

namespace {

OrbitAltitudes FromApsides(double pe, double ap, const VESSELSTATUS& st, double altitude) {
    OrbitAltitudes out;
    // The reference's mean radius as seen from v: its distance minus the
    // altitude, which is exactly the radius GetAltitude uses.
    const double radius =
        std::sqrt(st.rpos.x * st.rpos.x + st.rpos.y * st.rpos.y + st.rpos.z * st.rpos.z) - altitude;
    // An open orbit never comes back: its apoapsis is infinitely far.
    if (ap < 0) ap = HUGE_VAL;
    if (std::isfinite(pe)) out.pe = pe - radius;
    if (std::isfinite(ap) && ap > 0.0) out.ap = ap - radius;
    return out;
}

}  // namespace

OrbitAltitudes Altitudes(const VESSEL& v) {
    OBJHANDLE ref = v.GetGravityRef();
    ELEMENTS el{};
    ORBITPARAM prm{};
    // One set of elements gives both apsides (as GetPeDist and GetApDist
    // would, each working them out again).
    if (!ref || !v.GetElements(ref, el, &prm, 0.0, FRAME_ECL)) return {};
    VESSELSTATUS st{};
    v.GetStatus(st);
    return FromApsides(prm.periDist, prm.apoDist, st, v.GetAltitude());
}

OrbitAltitudes Altitudes(host::World& world, const VESSELSTATUS& st, double altitude) {
    double pe = 0, ap = 0;
    if (!host::Apsides(world, st.rbody, st.rpos, st.rvel, pe, ap)) return {};
    return FromApsides(pe, ap, st, altitude);
}

std::string ApoapsisText(const OrbitAltitudes& alt) {
    if (alt.ap) return Format("%.1f km", *alt.ap / 1000.0);
    return alt.pe ? "escape" : "none";
}

}  // namespace hostsim
