#include "safety_error.h"

#include <cstring>

namespace safety {

bool ErrorLineMemory::ShouldWrite(const char* line) {
    if (last_ != nullptr && std::strcmp(last_, line) == 0) return false;
    last_ = line;
    return true;
}

void RaiseSafetyError(ErrorLineMemory& memory, const char* logLine, const char* message) {
    if (memory.ShouldWrite(logLine)) oapiWriteLog(logLine);
    throw SafetyError(message);
}

EarthOrbit ReadEarthOrbit(const VESSEL& v) {
    EarthOrbit o;
    OBJHANDLE earth = oapiGetGbodyByName("Earth");
    if (earth == nullptr) return o;
    o.earthFound = true;
    o.earthRadius = oapiGetSize(earth);
    OBJHANDLE periRef = v.GetPeDist(o.periDist);
    OBJHANDLE apoRef = v.GetApDist(o.apoDist);
    o.aboutEarth = periRef == earth && apoRef == earth;
    return o;
}

}  // namespace safety
