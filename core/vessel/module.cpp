// Entry points the host looks up in the module by name.
#include "Pelmarin.h"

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

DLLCLBK const char* ModuleDate() { return __DATE__; }

DLLCLBK int GetModuleVersion() { return kModuleVersion; }
