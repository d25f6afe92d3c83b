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

OrbitAltitudes Altitudes(const VESSEL& v) {
    VESSELSTATUS st{};
    v.GetStatus(st);
    return Altitudes(v, st, v.GetAltitude());
}

OrbitAltitudes Altitudes(const VESSEL& v, const VESSELSTATUS& st, double altitude) {
    OrbitAltitudes out;
    OBJHANDLE ref = v.GetGravityRef();
    ELEMENTS el{};
    ORBITPARAM prm{};
    // One set of elements gives both apsides (as GetPeDist and GetApDist
    // would, each working them out again).
    if (!ref || !v.GetElements(ref, el, &prm, 0.0, FRAME_ECL)) return out;
    // The reference's mean radius as seen from v: its distance minus the
    // altitude, which is exactly the radius GetAltitude uses.
    const double radius =
        std::sqrt(st.rpos.x * st.rpos.x + st.rpos.y * st.rpos.y + st.rpos.z * st.rpos.z) - altitude;
    // An open orbit never comes back: its apoapsis is infinitely far.
    const double pe = prm.periDist, ap = prm.apoDist < 0 ? HUGE_VAL : prm.apoDist;
    if (std::isfinite(pe)) out.pe = pe - radius;
    if (std::isfinite(ap) && ap > 0.0) out.ap = ap - radius;
    return out;
}

std::string ApoapsisText(const OrbitAltitudes& alt) {
    if (alt.ap) return Format("%.1f km", *alt.ap / 1000.0);
    return alt.pe ? "escape" : "none";
}

}  // namespace hostsim
