#include "tvc.h"

#include <cmath>

#include "math/angles.h"

namespace propulsion {

bool GimbalAccepted(double pitchDeg, double yawDeg) {
    return std::fabs(pitchDeg) <= kGimbalLimit && std::fabs(yawDeg) <= kGimbalLimit;
}

VECTOR3 GimbalDirection(double pitchDeg, double yawDeg) {
    const double p = pitchDeg * pmath::kRadPerDeg, y = yawDeg * pmath::kRadPerDeg;
    // About x by -p: (0, 0, 1) -> (0, -sin p, cos p); then about y by -y,
    // whose sine is -sin y: one sine and cosine per angle.
    const double sinY = std::sin(y), cosY = std::cos(y);
    const VECTOR3 d1{0.0, -std::sin(p), std::cos(p)};
    return {d1.x * cosY + d1.z * sinY, d1.y, d1.x * -sinY + d1.z * cosY};
}

bool CantAccepted(double amplitude) { return std::fabs(amplitude) < std::sin(kGimbalLimit * pmath::kRadPerDeg); }

VECTOR3 CantDirection(int engine, double amplitude, double phaseDeg) {
    // With phase 90, engine 1 gets theta = -30 deg, so x = -0.5 and y = 0.866 times the amplitude.
    const double theta = (phaseDeg - 120.0 * engine) * pmath::kRadPerDeg;
    const double x = amplitude * std::sin(theta), y = amplitude * std::cos(theta);
    // x and y square-sum to amplitude squared, so the root is real only up to amplitude 1.
    return {x, y, std::sqrt(1.0 - x * x - y * y)};
}

}  // namespace propulsion
