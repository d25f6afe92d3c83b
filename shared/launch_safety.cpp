/*
 * Runs one launch-mode step: thrusters are zeroed, force, weight, pressure and orbit are read from
 * the host, and plain functions turn the readings into a verdict that RunLaunchChecks acts on. The
 * two counters and the previous pressure belong to the caller and must survive between steps,
 * since each abort criterion needs several consecutive steps over its limit. Those criteria are
 * acted on before orbit errors, because the errors leave by exception.
 */
#include "launch_safety.h"

#include <cmath>
#include <cstdio>

namespace shared {

double ProperAccelerationG(const VESSEL& v) {
    VECTOR3 F, W;
    v.GetForceVector(F);
    v.GetWeightVector(W);
    // Weight is taken out so that free fall reads 0 g, however strong the local gravity is.
    const VECTOR3 a = (F - W) / v.GetMass();
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) / kG0;
}

bool CountAccelerationStep(int& gLimitCount, double accelG) {
    // One step at or below the limit restarts the count, so the persistence means five consecutive
    // steps, whatever their length in seconds.
    gLimitCount = accelG > kAccelLimitG ? gLimitCount + 1 : 0;
    return gLimitCount >= kAccelPersistence;
}

bool CountPressureRiseStep(int& pressureRiseCount, double& lastStaticPressure, double p, double dt) {
    // A step of no length measures no rate (it would read as an infinite rise
    // or as 0/0); the count and the reference pressure wait for a real step.
    if (!(dt > 0.0)) return false;
    // A rise of 3 Pa in 0.02 s is 150 Pa/s and counts; the third such step in a row returns true.
    const double rate = (p - lastStaticPressure) / dt;
    lastStaticPressure = p;
    pressureRiseCount = rate > kPressureRiseLimit ? pressureRiseCount + 1 : 0;
    return pressureRiseCount >= kPressurePersistence;
}

bool IsSafeParkingOrbit(double periDist, double apoDist, double R) {
    // An open orbit reports a negative apoapsis distance: escaping, not parked.
    if (!(apoDist > 0.0)) return false;
    // With R 6371000, distances of 6661000 and 6781000 give altitudes of 290 and 410 km, which
    // pass.
    const double pe = (periDist - R) / 1000.0;
    const double ap = (apoDist - R) / 1000.0;
    return pe >= kParkingPerigeeKm && ap <= kParkingApogeeKm;
}

void SelfDestruct(VESSEL& v, const char* reason) {
    char line[1024];
    std::snprintf(line, sizeof line, "%s self-destructed because %s", v.GetName(), reason);
    oapiWriteLog(line);
    // The same moment among the vessel's other events.
    std::snprintf(line, sizeof line, "%s: event: self-destruct, %s", v.GetName(), reason);
    oapiWriteLog(line);
    oapiDeleteVessel(v.GetHandle(), nullptr);
}

EarthOrbit ReadEarthOrbit(const VESSEL& v) {
    EarthOrbit o;
    OBJHANDLE earth = oapiGetGbodyByName(kEarthName);
    if (earth == nullptr) return o;
    o.earthFound = true;
    o.earthRadius = oapiGetSize(earth);
    OBJHANDLE periRef = v.GetPeDist(o.periDist);
    OBJHANDLE apoRef = v.GetApDist(o.apoDist);
    // The distances may refer to another body, so aboutEarth has to be checked before they are
    // compared with Earth's radius.
    o.aboutEarth = periRef == earth && apoRef == earth;
    return o;
}

OrbitVerdict JudgeOrbit(const EarthOrbit& orbit) {
    if (!orbit.earthFound) return OrbitVerdict::NO_EARTH;
    if (!orbit.aboutEarth) return OrbitVerdict::NOT_EARTH_ORBIT;
    return IsSafeParkingOrbit(orbit.periDist, orbit.apoDist, orbit.earthRadius) ? OrbitVerdict::PARKED
                                                                                 : OrbitVerdict::NOT_PARKED;
}

LaunchVerdict EvaluateLaunchStep(int& gLimitCount, int& pressureRiseCount, double& lastStaticPressure, double accelG,
                                 double staticPressure, double dt, const EarthOrbit& orbit) {
    LaunchVerdict v;
    // Two statements rather than one || expression, which would skip the second count whenever the
    // first criterion had tripped.
    v.gLimitExceeded = CountAccelerationStep(gLimitCount, accelG);
    v.pressureIncreased = CountPressureRiseStep(pressureRiseCount, lastStaticPressure, staticPressure, dt);
    v.orbit = JudgeOrbit(orbit);
    return v;
}

bool ErrorLogOnce::ShouldWrite(const char* line) {
    if (line == nullptr) return false;
    if (written_ && last_ == line) return false;
    last_ = line;
    written_ = true;
    return true;
}

void ErrorLogOnce::Raise(const char* logLine, const char* message) {
    if (ShouldWrite(logLine)) oapiWriteLog(logLine);
    // The throw happens even when the log line is withheld; a null message becomes an empty one
    // because std::runtime_error cannot be built from null.
    throw LaunchModeError(message != nullptr ? message : "");
}

namespace {

// Safed: whatever level anyone set is taken back before the physics step.
void SafeThrusters(VESSEL& v) {
    const UINT n = v.GetThrusterCount();
    for (UINT i = 0; i < n; ++i) {
        THRUSTER_HANDLE th = v.GetThrusterHandleByIndex(i);
        if (th != nullptr && v.GetThrusterLevel(th) > 0.0) v.SetThrusterLevel(th, 0.0);
    }
}

}  // namespace

bool RunLaunchChecks(VESSEL& v, int& gLimitCount, int& pressureRiseCount, double& lastStaticPressure, double dt,
                     ErrorLogOnce& errors) {
    SafeThrusters(v);
    const LaunchVerdict verdict = EvaluateLaunchStep(gLimitCount, pressureRiseCount, lastStaticPressure,
                                                     ProperAccelerationG(v), v.GetAtmPressure(), dt, ReadEarthOrbit(v));
    // A destruct request does not end the step: the vessel goes at the end of the frame.
    if (verdict.gLimitExceeded) SelfDestruct(v, kGLimitReason);
    if (verdict.pressureIncreased) SelfDestruct(v, kPressureReason);
    switch (verdict.orbit) {
    case OrbitVerdict::NO_EARTH:
        // Raise never returns, so this case cannot run on into the next.
        errors.Raise(kNoEarthLog, kNoEarthMessage);
    case OrbitVerdict::NOT_EARTH_ORBIT:
        errors.Raise(kNotEarthOrbitLog, kNotEarthOrbitMessage);
    case OrbitVerdict::PARKED:
    case OrbitVerdict::NOT_PARKED:
        break;
    }
    // Reached only without an orbit error, so an error that lasts keeps its remembered line and is
    // not logged again.
    errors.Clear();
    return verdict.orbit == OrbitVerdict::PARKED;
}

}  // namespace shared
