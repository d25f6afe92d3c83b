// A named PID controller of the autopilot's rate layer.
#pragma once

#include <cstddef>
#include <string>

namespace attitude {

constexpr std::size_t kPidNameLength = 18;  // longest name kept [characters]

struct PidController {
    double previousError = 0.0;
    double integral = 0.0;      // trapezoidal integral of the error
    double Kp = 0.0;
    double Kd = 0.0;
    double Ki = 0.0;
    bool outputLimited = false;
    double maxOut = 0.0;
    double minOut = 0.0;
    bool firstUpdate = true;    // the next update skips derivative and integration
    std::string name;           // at most kPidNameLength characters

    // Without output limits. Note the order: derivative gain before integral gain.
    PidController(const std::string& name, double kp, double kd, double ki);
    // With output limited to minOut..maxOut.
    PidController(const std::string& name, double kp, double kd, double ki, double minOut, double maxOut);

    // Output for error e after a step of dt seconds; always finite: when the
    // arithmetic overflows (an error near the largest double) the controller
    // is reset and gives 0.
    double Update(double e, double dt);
    // Previous error and integral to 0; the next update is a first one.
    void Reset();
};

}  // namespace attitude
