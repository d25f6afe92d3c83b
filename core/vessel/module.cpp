// Entry points the host looks up in the module by name.
#include <type_traits>

#include "Pelmarin.h"
#include "boundary.h"

namespace {
// The date of the host interface this module was built against, formed once.
const int kModuleVersion = Date2Int("Aug 30 2010");
}  // namespace

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    try {
        return new Pelmarin(hvessel, flightmodel);
    } catch (...) {
        // A failed allocation, or a constructor that logged why it failed
        // ("first body is not a star"): no vessel, and the host keeps running.
        return nullptr;
    }
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    delete static_cast<Pelmarin*>(vessel);
}

// Asked by a host that offers it before each frame (see VesselFrameLimitsFunc);
// the vessel is one this module made.
DLLCLBK void hostsimFrameLimits(VESSEL* vessel, double* maxAcceleration, double* wakeIn) {
    if (vessel == nullptr || maxAcceleration == nullptr || wakeIn == nullptr) return;
    const Pelmarin& v = *static_cast<const Pelmarin*>(vessel);
    pelmarin::AtBoundary([&] { v.FrameLimits(*maxAcceleration, *wakeIn); });
}

static_assert(std::is_same_v<decltype(&hostsimFrameLimits), VesselFrameLimitsFunc>,
              "the entry the host looks up by kVesselFrameLimitsEntry");

// Asked by a host that offers it for its telemetry (see VesselPowerFunc).
DLLCLBK int hostsimPower(VESSEL* vessel, double* arrayW, double* busW, double* batteryW) {
    if (vessel == nullptr || arrayW == nullptr || busW == nullptr || batteryW == nullptr) return 0;
    const Pelmarin& v = *static_cast<const Pelmarin*>(vessel);
    int has = 0;
    pelmarin::AtBoundary([&] { has = v.PowerFigures(*arrayW, *busW, *batteryW) ? 1 : 0; });
    return has;
}

static_assert(std::is_same_v<decltype(&hostsimPower), VesselPowerFunc>, "the entry the host looks up by kVesselPowerEntry");

DLLCLBK const char* ModuleDate() { return __DATE__; }

DLLCLBK int GetModuleVersion() { return kModuleVersion; }
