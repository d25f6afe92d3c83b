/*
 * Errors are reported through one remembered log line, compared by text rather than address, and
 * Earth's radius and the vessel's apsides are read from the host.
 */
#include "safety_error.h"

#include <cstring>

namespace safety {

bool ShouldWriteErrorLine(const char*& lastLine, const char* line) {
    if (lastLine != nullptr && std::strcmp(lastLine, line) == 0) return false;
    lastLine = line;
    return true;
}

void RaiseSafetyError(const char*& lastLine, const char* logLine, const char* message) {
    if (ShouldWriteErrorLine(lastLine, logLine)) oapiWriteLog(logLine);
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
    // Both apsides must refer to Earth; the distances are read even when this is false.
    o.aboutEarth = periRef == earth && apoRef == earth;
    return o;
}

}  // namespace safety
