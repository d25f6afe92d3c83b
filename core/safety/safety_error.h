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

// Remembers which error line was written last, so that a condition that lasts
// is logged on its first step only, and again only after it cleared or changed.
class ErrorLineMemory {
public:
    // True when line differs from the one remembered; remembers it.
    bool ShouldWrite(const char* line);
    // The condition cleared: the next error is written whatever it is.
    void Clear() { last_ = nullptr; }

private:
    const char* last_ = nullptr;  // one of this library's literals
};

// Writes logLine to the host log unless memory holds it already, then throws
// SafetyError carrying message. Both texts are this library's own.
[[noreturn]] void RaiseSafetyError(ErrorLineMemory& memory, const char* logLine, const char* message);

// Looks up "Earth" and the vessel's periapsis and apoapsis with their
// reference bodies.
EarthOrbit ReadEarthOrbit(const VESSEL& v);

}  // namespace safety
