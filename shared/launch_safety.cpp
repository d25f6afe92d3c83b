#include "launch_safety.h"

#include <cmath>
#include <cstdio>

namespace shared {

double ProperAccelerationG(const VESSEL& v) {
    VECTOR3 F, W;
    v.GetForceVector(F);
    v.GetWeightVector(W);
    const VECTOR3 a = (F - W) / v.GetMass();
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) / kG0;
}

bool CountAccelerationStep(int& gLimitCount, double accelG) {
    gLimitCount = accelG > kAccelLimitG ? gLimitCount + 1 : 0;
    return gLimitCount >= kAccelPersistence;
}

bool CountPressureRiseStep(int& pressureRiseCount, double& lastStaticPressure, double p, double dt) {
    // A step of no length measures no rate (it would read as an infinite rise
    // or as 0/0); the count and the reference pressure wait for a real step.
    if (!(dt > 0.0)) return false;
    const double rate = (p - lastStaticPressure) / dt;
    lastStaticPressure = p;
    pressureRiseCount = rate > kPressureRiseLimit ? pressureRiseCount + 1 : 0;
    return pressureRiseCount >= kPressurePersistence;
}

bool IsSafeParkingOrbit(double periDist, double apoDist, double R) {
    // An open orbit reports a negative apoapsis distance: escaping, not parked.
    if (!(apoDist > 0.0)) return false;
    const double pe = (periDist - R) / 1000.0;
    const double ap = (apoDist - R) / 1000.0;
    return pe >= kParkingPerigeeKm && ap <= kParkingApogeeKm;
}

void SelfDestruct(VESSEL& v, const char* reason) {
    char line[1024];
    std::snprintf(line, sizeof line, "%s self-destructed because %s", v.GetName(), reason);
    oapiWriteLog(line);
    oapiDeleteVessel(v.GetHandle(), nullptr);
}

}  // namespace shared
