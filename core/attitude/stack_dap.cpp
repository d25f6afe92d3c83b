#include "stack_dap.h"

#include <algorithm>
#include <cmath>

#include "math/pmath.h"

namespace attitude {

StackAuthority AuthorityFromAccelerations(const double positive[3], const double negative[3]) {
    StackAuthority a;
    a.valid = true;
    for (int i = 0; i < 3; ++i) {
        const double weaker = std::min(positive[i], -negative[i]);
        if (!(weaker > 0.0) || !std::isfinite(weaker)) {
            a.valid = false;
            continue;
        }
        a.accel[i] = weaker;
        a.gainScale[i] = kReferenceAcceleration / weaker;
    }
    if (!a.valid) return StackAuthority{};
    return a;
}

double BrakingRate(double e, double brake, double steadyRate) {
    const double m = std::fabs(e);
    const double rate = std::min({steadyRate, std::sqrt(2.0 * brake * m), kApproachGain * m});
    return e > 0.0 ? -rate : rate;
}

namespace {

constexpr double kRollHoldNose = 5.0;  // [deg] nose error below which a hold corrects its roll

// The nose's turn toward the target (pitch and yaw rates, deg/s) and its
// angle [deg] from the pitch and yaw errors [deg].
struct NoseTurn {
    double pitchRate;
    double yawRate;
    double nose;
};

NoseTurn TurnNose(double pitchErr, double yawErr, const SlewSettings& s, const StackAuthority& a) {
    // The target's z axis in body axes, back from its error angles (pitch
    // = -atan2(t.y, t.z), yaw = asin(t.x)).
    const double p = pitchErr * pmath::kRadPerDeg, y = yawErr * pmath::kRadPerDeg;
    const VECTOR3 t{std::sin(y), -std::cos(y) * std::sin(p), std::cos(y) * std::cos(p)};
    const double nose = std::acos(pmath::ClampUnit(t.z)) * pmath::kDegPerRad;
    // The turn's axis, -unit(z x t) = unit(t.y, -t.x, 0): with the host's
    // kinematics dz/dt = z x w it moves the nose toward t. Straight behind,
    // any axis at right angles serves.
    const double side = std::hypot(t.x, t.y);
    const double ux = side > 0.0 ? t.y / side : -1.0;
    const double uy = side > 0.0 ? -t.x / side : 0.0;
    // Braked on the weaker of the two axes the turn shares out.
    double accel = HUGE_VAL;
    if (ux != 0.0) accel = std::min(accel, a.accel[0] / std::fabs(ux));
    if (uy != 0.0) accel = std::min(accel, a.accel[1] / std::fabs(uy));
    const double rate = -BrakingRate(nose, kBrakingShare * accel, s.steadyRate);
    return {rate * ux, rate * uy, nose};
}

}  // namespace

VECTOR3 StackRates(double pitchErr, double yawErr, double rollRate, const SlewSettings& s,
                   const StackAuthority& a) {
    const NoseTurn n = TurnNose(pitchErr, yawErr, s, a);
    return {n.pitchRate, n.yawRate, RateSchedule(rollRate, s.attDeadband[2], s.steadyRate, s.slowRate)};
}

VECTOR3 StackHoldRates(double pitchErr, double yawErr, double rollErr, const VECTOR3& feedForward,
                       const SlewSettings& s, const StackAuthority& a) {
    const NoseTurn n = TurnNose(pitchErr, yawErr, s, a);
    const double roll = n.nose < kRollHoldNose ? BrakingRate(rollErr, kBrakingShare * a.accel[2], s.steadyRate) : 0.0;
    return {n.pitchRate + feedForward.x, n.yawRate + feedForward.y, roll + feedForward.z};
}

}  // namespace attitude
