// Colour of the reactor core's glow: a black body at a temperature that
// follows the reactor thrust.
#pragma once

#include <cstdint>
#include <optional>

namespace propulsion {

constexpr double kGlowTemperatureAtFullThrust = 2900.0;  // [K]

struct RgbColour {
    double r, g, b;  // each 0..1
};

// Colour of a black body at temperature t [K]: Planck's law integrated over the
// CIE 1931 table by the trapezoid rule, normalised to the largest of X, Y, Z,
// converted with the EBU primaries and limited to 0..1. Returns nothing when
// the spectrum is too faint to normalise (about 27.8 K and below, where every
// sample underflows to zero) or t is not a usable temperature.
std::optional<RgbColour> BlackbodyColour(double t);

// BlackbodyColour remembering its last answer, keyed by the temperature's
// exact bits: the same input gives the very same result without the sums.
class BlackbodyColourCache {
public:
    std::optional<RgbColour> operator()(double t);

private:
    bool valid_ = false;
    std::uint64_t key_ = 0;
    std::optional<RgbColour> colour_;
};

// Glow temperature [K] of a reactor thrust [N], given the full thrust [N].
inline double GlowTemperature(double thrust, double fullThrust) {
    return thrust * kGlowTemperatureAtFullThrust / fullThrust;
}

}  // namespace propulsion
