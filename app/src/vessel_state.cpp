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

double Length(const VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Mean radius of body as seen from v: for its own reference body the distance
// minus the altitude, which is exactly the radius GetAltitude uses.
double BodyRadius(const VESSEL& v, OBJHANDLE body) {
    if (body == v.GetGravityRef()) {
        VESSELSTATUS st{};
        v.GetStatus(st);
        return Length(st.rpos) - v.GetAltitude();
    }
    return oapiGetSize(body);
}

}  // namespace

OrbitAltitudes Altitudes(const VESSEL& v) {
    OrbitAltitudes out;
    double pe = 0.0, ap = 0.0;
    OBJHANDLE peBody = v.GetPeDist(pe);
    OBJHANDLE apBody = v.GetApDist(ap);
    if (peBody && std::isfinite(pe)) out.pe = pe - BodyRadius(v, peBody);
    if (apBody && std::isfinite(ap) && ap > 0.0) out.ap = ap - BodyRadius(v, apBody);
    return out;
}

std::string ApoapsisText(const OrbitAltitudes& alt) {
    if (alt.ap) return Format("%.1f km", *alt.ap / 1000.0);
    return alt.pe ? "escape" : "none";
}

}  // namespace hostsim
