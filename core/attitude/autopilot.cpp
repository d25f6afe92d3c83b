/*
 * Supplies a new autopilot's controllers and switches what it tracks; turning on the Sun, a point
 * or an orbital hold clears the other two, so at most one is in force.
 */
#include "autopilot.h"

namespace attitude {

std::vector<PidController> DefaultControllers() {
    // The order must match the Controller enum, which indexes this vector.
    return {
        PidController("TVC Pitch", 5.0, 0.0, 0.0, -5.0, 5.0),
        PidController("TVC Yaw", 5.0, 0.0, 0.0, -5.0, 5.0),
        PidController("RCS Pitch", 5.0, 0.0, 0.0, -1.0, 1.0),
        PidController("RCS Yaw", 5.0, 0.0, 0.0, -1.0, 1.0),
        PidController("RCS Roll", 5.0, 0.0, 0.0, -1.0, 1.0),
    };
}

void SetSunTracking(Autopilot& a, bool on) {
    a.trackSun = on;
    // Turning Sun tracking off leaves a point or orbital hold in force.
    if (on) {
        a.trackPoint = false;
        a.orbitalHold = OrbitalDirection::NONE;
    }
    a.commandedRates = {0.0, 0.0, 0.0};
}

void ClearPointTracking(Autopilot& a) {
    a.trackPoint = false;
    a.orbitalHold = OrbitalDirection::NONE;
}

void SetOrbitalHold(Autopilot& a, OrbitalDirection d) {
    a.orbitalHold = d;
    a.trackSun = false;
    a.trackPoint = false;
}

void TrackPoint(Autopilot& a, const VECTOR3& target) {
    a.trackSun = false;
    a.trackTarget = target;
    a.trackPoint = true;
    a.orbitalHold = OrbitalDirection::NONE;
}

}  // namespace attitude
