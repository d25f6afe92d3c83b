/*
 * Chooses between one eigen-axis slew and three independent per-axis schedules by SlewTurn's
 * verdict, adding the feed-forward to either result.
 */
#include "hold_command.h"

#include "math/pmath.h"

namespace attitude {

bool HoldRateCommand(const MATRIX3& A, const MATRIX3& T, const VECTOR3& err, const VECTOR3& feedForward,
                     const SlewSettings& s, VECTOR3& rates) {
    VECTOR3 axis;
    bool slews = false;
    try {
        slews = SlewTurn(A, T, axis);
    } catch (const pmath::MathError&) {
        return false;
    }
    if (slews) {
        // Unit drops the axis's length, so the slew part has magnitude steadyRate.
        rates = pmath::Scale(-s.steadyRate, pmath::Unit(axis)) + feedForward;
        return true;
    }
    // With the default settings, an error of 0.3 deg exceeds 5 x 0.05 = 0.25, giving -0.05 deg/s.
    rates = VECTOR3{RateSchedule(err.x * pmath::kDegPerRad, s.attDeadband[0], s.steadyRate, s.slowRate),
                    RateSchedule(err.y * pmath::kDegPerRad, s.attDeadband[1], s.steadyRate, s.slowRate),
                    RateSchedule(err.z * pmath::kDegPerRad, s.attDeadband[2], s.steadyRate, s.slowRate)} +
            feedForward;
    return true;
}

}  // namespace attitude
