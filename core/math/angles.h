// Angle constants shared by the attitude code.
#pragma once

namespace pmath {

constexpr double kPi = 3.141592653589793;
constexpr double kRadPerDeg = kPi / 180.0;  // [rad/deg]
constexpr double kDegPerRad = 180.0 / kPi;  // [deg/rad]
// Single-precision radian-per-degree factor the target parsers and the sky
// conversion use (the float nearest pi/180).
constexpr float kRadPerDegSingle = 0.017453292f;  // [rad/deg]

}  // namespace pmath
