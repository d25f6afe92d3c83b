// Launch-mode safety of both vessels: the ascent abort criteria, the safe
// parking orbit about Earth, the configuration errors of that check and the
// memory that logs a lasting error once. Each vessel keeps its own counters
// and holds its own deployables; the rest of a launch-mode step is here.
#pragma once

#include <stdexcept>
#include <limits>
#include <string>

#include "hostapi.h"

namespace shared {

constexpr double kG0 = 9.81;                     // [m/s^2] per g
constexpr double kAccelLimitG = 7.0;             // strictly above counts
constexpr int kAccelPersistence = 5;             // counted steps that destroy
constexpr double kPressureRiseLimit = 100.0;     // [Pa/s], strictly above counts
constexpr int kPressurePersistence = 3;
constexpr double kParkingPerigeeKm = 280.0;      // at least
constexpr double kParkingApogeeKm = 420.0;       // at most
constexpr double kDynPressureLimit = 1000.0;     // [Pa], reaching it destroys

// The body the launch is into, looked up by name every launch-mode step.
constexpr const char* kEarthName = "Earth";

// Self-destruct reasons.
constexpr const char* kGLimitReason = "g limit exceeded";
constexpr const char* kPressureReason = "static pressure increased";
constexpr const char* kDynPressureReason = "dynamic pressure limit exceeded";

// Texts of the two configuration errors of launch mode: the log line, then
// the message the error carries.
constexpr const char* kNoEarthLog = "No Earth in the system";
constexpr const char* kNoEarthMessage = "No Earth detected";
constexpr const char* kNotEarthOrbitLog = "Not an Earth orbit";
constexpr const char* kNotEarthOrbitMessage = "Not an Earth orbit";

// Proper acceleration of one vessel in g: |force - weight| / own mass / 9.81.
double ProperAccelerationG(const VESSEL& v);

// Counts a step above the acceleration limit (else restarts the count).
// Returns true when the count reaches the persistence.
bool CountAccelerationStep(int& gLimitCount, double accelG);

// Counts a step whose static-pressure rise (p - lastP) / dt is above the limit
// (else restarts the count) and replaces lastP by p. Returns true when the
// count reaches the persistence. A step with dt <= 0 changes nothing.
bool CountPressureRiseStep(int& pressureRiseCount, double& lastStaticPressure, double p, double dt);

// Perigee altitude >= 280 km and apogee altitude <= 420 km above a body of
// radius R (distances from its centre, in metres). An open orbit (apoapsis
// distance not above 0) is never a parking orbit.
bool IsSafeParkingOrbit(double periDist, double apoDist, double R);

// Writes "<name> self-destructed because <reason>" to the host log and asks
// the host to delete the vessel.
void SelfDestruct(VESSEL& v, const char* reason);

// The vessel's orbit about Earth as the host reports it.
struct EarthOrbit {
    bool earthFound = false;   // a body named "Earth" exists
    double earthRadius = 0.0;  // [m] its mean radius
    bool aboutEarth = false;   // periapsis and apoapsis both refer to Earth
    double periDist = 0.0;     // [m] from Earth's centre
    double apoDist = 0.0;      // [m] from Earth's centre
};

// Looks up "Earth" and the vessel's periapsis and apoapsis with their
// reference bodies. Without an Earth only earthFound (false) is meaningful.
EarthOrbit ReadEarthOrbit(const VESSEL& v);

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

// Returns the verdict on an orbit: the two configuration errors first, then
// the parking-orbit test.
OrbitVerdict JudgeOrbit(const EarthOrbit& orbit);

// One launch-mode step of dt seconds as plain rules: counts the acceleration
// (accelG, in g) and the static-pressure rise (staticPressure now, in Pa,
// against lastStaticPressure, which it replaces), then judges the orbit. Both
// criteria are evaluated every step, whatever the other one says.
LaunchVerdict EvaluateLaunchStep(int& gLimitCount, int& pressureRiseCount, double& lastStaticPressure, double accelG,
                                 double staticPressure, double dt, const EarthOrbit& orbit);

// A launch-mode configuration error. Raised after its line went to the log
// (or was withheld as a repeat); the vessel's callback boundary catches it.
class LaunchModeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Remembers the error line written last, so that an error which persists from
// step to step is logged on its first step only, and again only after it
// cleared or changed. Keeps its own copy of the line.
class ErrorLogOnce {
public:
    // True when `line` differs from the line remembered; remembers it. A null
    // line is nothing to write.
    bool ShouldWrite(const char* line);
    // The condition cleared: the next error is written whatever it is.
    void Clear() { written_ = false; }
    // Writes logLine to the host log unless it is the one remembered, then
    // throws LaunchModeError carrying message.
    [[noreturn]] void Raise(const char* logLine, const char* message);

private:
    bool written_ = false;
    std::string last_;
};

// A vessel's launch and checkout modes and the counts of the launch checks.
struct LaunchState {
    bool launchMode = false;
    bool checkoutMode = false;
    int pressureRiseCount = 0;
    int gLimitCount = 0;
    double lastStaticPressure = std::numeric_limits<double>::infinity();  // [Pa]
    ErrorLogOnce launchErrorLog;  // a lasting configuration error is logged once
};

// Everything of a launch-mode step after the vessel held its deployables, in
// this order: every thruster with a level above 0 is set to 0 (a lasting
// level); the acceleration and static-pressure criteria are counted, either
// one self-destructing the vessel without ending the step; then "Earth" and
// the orbit are checked. A missing Earth or an orbit about another body is
// raised through `errors` as LaunchModeError, which ends the step; a step
// without such an error clears `errors`. Returns true when the orbit is a
// safe parking orbit (launch mode ends, checkout mode begins).
bool RunLaunchChecks(VESSEL& v, int& gLimitCount, int& pressureRiseCount, double& lastStaticPressure, double dt,
                     ErrorLogOnce& errors);

}  // namespace shared
