#include "rate_command.h"

#include <cmath>
#include <utility>

#include "math/pmath.h"

namespace attitude {

namespace {

// The schedule's line through the band, k e + b: k = LineRise(s) / (4 db)
// and b = LineOffset(s), for the slow rate s.
double LineRise(double slowRate) { return 0.001 - slowRate; }
double LineOffset(double slowRate) { return 1.2 * (slowRate / 10.0) - 0.25 * slowRate; }

}  // namespace

double RateSchedule(double e, double db, double steadyRate, double slowRate) {
    const double a = std::fabs(e);
    if (a < db - kScheduleDeadbandWidth) return 0.0;
    if (a > 20.0 * db) return e > 0.0 ? -steadyRate : steadyRate;
    if (a > 5.0 * db) return e > 0.0 ? -slowRate : slowRate;
    const double k = LineRise(slowRate) / (4.0 * db);
    const double b = LineOffset(slowRate);
    return k * e + b;
}

double SmallestRollDeadband(double slowRate) {
    const double w = kScheduleDeadbandWidth;
    const double offset = std::fabs(LineOffset(slowRate));
    const double B = -LineRise(slowRate) - 4.0 * (w + offset);
    const double C = w * LineRise(slowRate);
    const double root = std::sqrt(B * B - 16.0 * C);
    // Larger root of 4 x^2 + B x + C, in the form that does not cancel.
    return B <= 0.0 ? (root - B) / 8.0 : -2.0 * C / (B + root);
}

namespace {

const double kSlewCosine = std::cos(kSlewThresholdDeg * pmath::kRadPerDeg);
const double kSlewSine = std::sin(kSlewThresholdDeg * pmath::kRadPerDeg);
// Cosines that put the turn's angle on one side of the slew threshold or of
// the skew branch's limit whatever the rounding: there the arc cosine moves at
// most 12 times the cosine, and a margin of 1e-9 lies far beyond the rounding
// of either.
constexpr double kCosineMargin = 1e-9;
const double kSurelyWithinSlewCosine = kSlewCosine + kCosineMargin;
const double kSurelyBeyondSlewCosine = kSlewCosine - kCosineMargin;
const double kSurelySkewCosine = std::cos(pmath::kSkewBranchLimitDeg * pmath::kRadPerDeg) + kCosineMargin;

// The angle between the z axes beyond kSlewThresholdDeg.
bool NosesBeyondSlewThreshold(const MATRIX3& A, const MATRIX3& T) {
    const VECTOR3 u = pmath::Unit(pmath::Column(A, 2)), w = pmath::Unit(pmath::Column(T, 2));
    const double d = pmath::Dot(u, w);
    if (d >= 0.01) return d < kSlewCosine;  // AngleBetween's arc cosine branch
    return pmath::Length(pmath::Cross(u, w)) > kSlewSine;  // and its arc sine one
}

}  // namespace

bool Slews(double turnAngle, const MATRIX3& A, const MATRIX3& T) {
    return turnAngle * pmath::kDegPerRad > kSlewThresholdDeg && NosesBeyondSlewThreshold(A, T);
}

bool SlewTurn(const MATRIX3& A, const MATRIX3& T, VECTOR3& axis) {
    const double c = pmath::TurnCosine(A, T);
    // Outside this (or NaN) RelativeRotation fails, and must say so.
    if (std::fabs(c) <= 1.0 + pmath::kTurnCosineRounding) {
        if (c > kSurelyWithinSlewCosine || !NosesBeyondSlewThreshold(A, T)) return false;
        if (c < kSurelyBeyondSlewCosine && c > kSurelySkewCosine) {
            axis = pmath::SkewAxis(A, T);
            return true;
        }
    }
    const pmath::AxisAngle turn = pmath::RelativeRotation(A, T);
    axis = turn.axis;
    return Slews(turn.angle, A, T);
}

namespace {

// AttitudeRateCommand with the pitch and yaw rates from schedule(), asked
// only when the command does not slew.
template <class Schedule>
bool RateCommandWith(const MATRIX3& A, const MATRIX3& T, Schedule schedule, const VECTOR3& omega,
                     const SlewSettings& s, VECTOR3& rates) {
    VECTOR3 axis;
    bool slews = false;
    try {
        slews = SlewTurn(A, T, axis);
    } catch (const pmath::MathError&) {
        // No eigen-axis this step: the rates commanded last stay in force.
        return false;
    }
    if (slews) {
        rates = pmath::Scale(-s.steadyRate, pmath::Unit(axis));
        return true;
    }
    const auto pitchYaw = schedule();
    rates = {pitchYaw.first, pitchYaw.second, RateSchedule(omega.z, s.attDeadband[2], s.steadyRate, s.slowRate)};
    return true;
}

// RateSchedule of an error angle [rad] known to be at most bound in size:
// 0, without the angle, when the bound lies inside the schedule's band for
// 0 (the margin is far beyond the rounding of the angle and of the bound),
// else the schedule of angle().
template <class Angle>
double RateWithin(double bound, Angle angle, double db, const SlewSettings& s) {
    if (bound < (db - kScheduleDeadbandWidth) * pmath::kRadPerDeg * (1.0 - 1e-9)) return 0.0;
    return RateSchedule(angle() * pmath::kDegPerRad, db, s.steadyRate, s.slowRate);
}

}  // namespace

bool AttitudeRateCommand(const MATRIX3& A, const MATRIX3& T, const VECTOR3& err, const VECTOR3& omega,
                         const SlewSettings& s, VECTOR3& rates) {
    auto schedule = [&] {
        return std::pair{RateSchedule(err.x * pmath::kDegPerRad, s.attDeadband[0], s.steadyRate, s.slowRate),
                         RateSchedule(err.y * pmath::kDegPerRad, s.attDeadband[1], s.steadyRate, s.slowRate)};
    };
    return RateCommandWith(A, T, schedule, omega, s, rates);
}

bool TrackRateCommand(const MATRIX3& A, const MATRIX3& T, const VECTOR3& omega, const SlewSettings& s,
                      VECTOR3& rates) {
    auto schedule = [&] {
        // The errors are NoseErrors(A, T's z axis). Held on the target, both
        // lie inside the band where the schedule gives 0, which bounds of
        // them tell without the arc tangent and arc sine: |atan2(y, z)| is
        // at most |y|/z for z > 0, |asin x| at most |x|/sqrt(1 - x^2).
        const VECTOR3 u = pmath::Unit(pmath::TransposeMul(A, pmath::Column(T, 2)));
        const double pitchBound = u.z > 0.0 ? std::fabs(u.y) / u.z : HUGE_VAL;
        const double yawBound = std::fabs(u.x) / std::sqrt(1.0 - u.x * u.x);
        return std::pair{RateWithin(pitchBound, [&] { return pmath::NosePitchError(u); }, s.attDeadband[0], s),
                         RateWithin(yawBound, [&] { return pmath::NoseYawError(u); }, s.attDeadband[1], s)};
    };
    return RateCommandWith(A, T, schedule, omega, s, rates);
}

}  // namespace attitude
