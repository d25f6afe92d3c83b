// The configuration errors of flight safety and how they reach the log: an
// error that persists from frame to frame is written once, when it starts.
#pragma once

#include <stdexcept>

#include "hostapi.h"
#include "launch_mode.h"

namespace safety {

// Raised after the log line was written (or withheld as a repeat); the
// vessel's callback boundary catches it.
class SafetyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The memory of which error line was written last is one pointer, held by the
// vessel: null when the last step met no error, else one of this library's
// literals. A condition that lasts is logged on its first step only, and again
// only after it cleared or changed.

// True when line differs from the one remembered in lastLine; remembers it.
bool ShouldWriteErrorLine(const char*& lastLine, const char* line);

// Writes logLine to the host log unless lastLine holds it already, then throws
// SafetyError carrying message. Both texts are this library's own.
[[noreturn]] void RaiseSafetyError(const char*& lastLine, const char* logLine, const char* message);

// Looks up "Earth" and the vessel's periapsis and apoapsis with their
// reference bodies.
EarthOrbit ReadEarthOrbit(const VESSEL& v);

}  // namespace safety
