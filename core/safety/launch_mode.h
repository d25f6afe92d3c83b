// Launch mode of the core vessel as plain rules: the two ascent abort criteria
// and the safe-parking-orbit test, in the order the launch step applies them.
// The vessel reads the host, acts on the verdict (self-destruct, errors, mode
// change) and holds the counters.
#pragma once

namespace safety {

// Texts of the two configuration errors of launch mode: the log line, then
// the message the error carries.
constexpr const char* kNoEarthLog = "No Earth in the system";
constexpr const char* kNoEarthMessage = "No Earth detected";
constexpr const char* kNotEarthOrbitLog = "Not an Earth orbit";
constexpr const char* kNotEarthOrbitMessage = "Not an Earth orbit";

// Self-destruct reasons.
constexpr const char* kGLimitReason = "g limit exceeded";
constexpr const char* kPressureReason = "static pressure increased";
constexpr const char* kDynPressureReason = "dynamic pressure limit exceeded";

// The vessel's orbit about Earth as the host reports it.
struct EarthOrbit {
    bool earthFound = false;   // a body named "Earth" exists
    double earthRadius = 0.0;  // [m] its mean radius
    bool aboutEarth = false;   // periapsis and apoapsis both refer to Earth
    double periDist = 0.0;     // [m] from Earth's centre
    double apoDist = 0.0;      // [m] from Earth's centre
};

enum class OrbitVerdict {
    NO_EARTH,         // configuration error: no Earth in the system
    NOT_EARTH_ORBIT,  // configuration error: the orbit refers to another body
    NOT_PARKED,       // still climbing (or suborbital)
    PARKED,           // safe parking orbit: launch mode ends
};

struct LaunchVerdict {
    bool gLimitExceeded = false;     // self-destruct "g limit exceeded"
    bool pressureIncreased = false;  // self-destruct "static pressure increased"
    OrbitVerdict orbit = OrbitVerdict::NOT_PARKED;
};

// One launch-mode step of dt seconds: counts the acceleration (accelG, in g)
// and the static-pressure rise (staticPressure now, in Pa, against
// lastStaticPressure, which it replaces), then judges the orbit. Both criteria
// are evaluated every step, whatever the other one says.
LaunchVerdict EvaluateLaunchStep(int& gLimitCount, int& pressureRiseCount, double& lastStaticPressure, double accelG,
                                 double staticPressure, double dt, const EarthOrbit& orbit);

}  // namespace safety
