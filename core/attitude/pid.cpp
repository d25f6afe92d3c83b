#include "pid.h"

#include <cmath>

namespace attitude {

PidController::PidController(const std::string& name_, double kp, double kd, double ki)
    : Kp(kp), Kd(kd), Ki(ki), name(name_.substr(0, kPidNameLength)) {}

PidController::PidController(const std::string& name_, double kp, double kd, double ki, double minOut_,
                             double maxOut_)
    : Kp(kp), Kd(kd), Ki(ki), outputLimited(true), maxOut(maxOut_), minOut(minOut_),
      name(name_.substr(0, kPidNameLength)) {}

double PidController::Update(double e, double dt) {
    double d = 0.0;
    if (firstUpdate) {
        firstUpdate = false;
    } else if (dt > 0.0) {
        // A zero step has no rate of change; skipping it keeps the output finite.
        d = (e - previousError) / dt;
        integral += dt * (previousError + e) / 2.0;
    }
    previousError = e;
    double u = Kp * e + Kd * d + Ki * integral;
    // An error too large for the arithmetic (or not a number) would leave the
    // memory non-finite and the channel dead for good: the controller starts
    // afresh instead and asks for nothing this step.
    const bool memoryLost = !std::isfinite(previousError) || !std::isfinite(integral);
    if (memoryLost || std::isnan(u) || (std::isinf(u) && !outputLimited)) {
        Reset();
        return 0.0;
    }
    if (outputLimited) {
        if (u < minOut) u = minOut;
        if (u > maxOut) u = maxOut;
    }
    return u;
}

// Gains, limits and name are kept.
void PidController::Reset() {
    previousError = 0.0;
    integral = 0.0;
    firstUpdate = true;
}

}  // namespace attitude
