#include "hold_command.h"

#include "math/pmath.h"

namespace attitude {

bool HoldRateCommand(const VECTOR3& A, const VECTOR3& T, const VECTOR3& err, const VECTOR3& feedForward,
                     const SlewSettings& s, VECTOR3& rates) {
    pmath::AxisAngle turn;
    try {
        turn = pmath::RelativeRotationEuler(A, T);
    } catch (const pmath::MathError&) {
        return false;
    }
    const VECTOR3 zAxis{0.0, 0.0, 1.0};
    const double zError =
        pmath::AngleBetween(pmath::RotateEuler(zAxis, A), pmath::RotateEuler(zAxis, T)) * pmath::kDegPerRad;
    if (turn.angle * pmath::kDegPerRad > 5.0 && zError > 5.0) {
        rates = pmath::Scale(-s.steadyRate, pmath::Unit(turn.axis)) + feedForward;
        return true;
    }
    rates = VECTOR3{RateSchedule(err.x * pmath::kDegPerRad, s.attDeadband[0], s.steadyRate, s.slowRate),
                    RateSchedule(err.y * pmath::kDegPerRad, s.attDeadband[1], s.steadyRate, s.slowRate),
                    RateSchedule(err.z * pmath::kDegPerRad, s.attDeadband[2], s.steadyRate, s.slowRate)} +
            feedForward;
    return true;
}

}  // namespace attitude
