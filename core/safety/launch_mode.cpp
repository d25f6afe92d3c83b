/*
 * Advances the two abort counters by one step, then classifies the orbit. The counters and the
 * last pressure belong to the caller and must persist between calls.
 */
#include "launch_mode.h"

#include "launch_safety.h"

namespace safety {

LaunchVerdict EvaluateLaunchStep(int& gLimitCount, int& pressureRiseCount, double& lastStaticPressure, double accelG,
                                 double staticPressure, double dt, const EarthOrbit& orbit) {
    LaunchVerdict v;
    v.gLimitExceeded = shared::CountAccelerationStep(gLimitCount, accelG);
    v.pressureIncreased = shared::CountPressureRiseStep(pressureRiseCount, lastStaticPressure, staticPressure, dt);
    // Order matters: the distances are compared with Earth's radius only once Earth exists and the
    // orbit refers to it.
    if (!orbit.earthFound) {
        v.orbit = OrbitVerdict::NO_EARTH;
    } else if (!orbit.aboutEarth) {
        v.orbit = OrbitVerdict::NOT_EARTH_ORBIT;
    } else if (shared::IsSafeParkingOrbit(orbit.periDist, orbit.apoDist, orbit.earthRadius)) {
        v.orbit = OrbitVerdict::PARKED;
    } else {
        v.orbit = OrbitVerdict::NOT_PARKED;
    }
    return v;
}

}  // namespace safety
