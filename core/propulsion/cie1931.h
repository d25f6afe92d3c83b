// The CIE 1931 2-degree standard observer, sampled for the engine glow.
#pragma once

namespace propulsion {

constexpr int kCieRows = 81;             // 380..780 nm
constexpr double kCieFirstNm = 380.0;    // [nm]
constexpr double kCieStepNm = 5.0;       // [nm]

// Colour-matching functions x, y, z of row i (wavelength 380 + 5 i nm).
extern const double kCie1931[kCieRows][3];

}  // namespace propulsion
