/*
 * Turns a temperature into a display colour. The black-body spectrum is summed against the
 * observer table, scaled by its largest sum, solved for the three primaries and clamped. The cache
 * wraps that calculation and repeats it only when the temperature changes.
 */
#include "glow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cie1931.h"

namespace propulsion {
namespace {

// The scale cancels in the division by the largest sum; it only shifts where faint samples
// underflow.
constexpr double kFirstRadiation = 3.74183e-16;      // with the wavelength in nm
// hc in eV nm over Boltzmann's constant in eV/K, about 1.439e7.
const double kSecondRadiation = 1240.0 / 8.617e-5;   // [nm K]

// Chromaticities (x, y) of the EBU primaries; z = 1 - x - y.
constexpr double kRed[2] = {0.64, 0.33};
constexpr double kGreen[2] = {0.29, 0.60};
constexpr double kBlue[2] = {0.15, 0.06};

double Det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
            double a33) {
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
}

double Limit01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

}  // namespace

std::optional<RgbColour> BlackbodyColour(double t) {
    // Written as a negated test so that NaN is turned away too.
    if (!(t > 0.0) || !std::isfinite(t)) return std::nullopt;

    double X = 0.0, Y = 0.0, Z = 0.0;
    for (int i = 0; i < kCieRows; ++i) {
        const double lambda = kCieFirstNm + kCieStepNm * i;
        // The end rows count half, as the trapezoid rule asks; the constant 5 nm step is left out
        // because it cancels as well.
        const double w = (i == 0 || i == kCieRows - 1) ? 0.5 : 1.0;
        const double M = kFirstRadiation / std::pow(lambda, 5) / (std::exp(kSecondRadiation / (lambda * t)) - 1.0);
        X += w * M * kCie1931[i][0];
        Y += w * M * kCie1931[i][1];
        Z += w * M * kCie1931[i][2];
    }
    const double largest = std::max({X, Y, Z});
    // Every sample underflows to zero for a cold core; 0/0 would give NaN.
    if (!(largest > 0.0) || !std::isfinite(largest)) return std::nullopt;
    X /= largest;
    Y /= largest;
    Z /= largest;

    const double xr = kRed[0], yr = kRed[1], zr = 1.0 - xr - yr;
    const double xg = kGreen[0], yg = kGreen[1], zg = 1.0 - xg - yg;
    const double xb = kBlue[0], yb = kBlue[1], zb = 1.0 - xb - yb;
    // Cramer's rule on the columns of the primaries' (x, y, z).
    const double d = Det3(xr, xg, xb, yr, yg, yb, zr, zg, zb);
    const double r = Det3(X, xg, xb, Y, yg, yb, Z, zg, zb) / d;
    const double g = Det3(xr, X, xb, yr, Y, yb, zr, Z, zb) / d;
    const double b = Det3(xr, xg, X, yr, yg, Y, zr, zg, Z) / d;
    // A colour outside the primaries' triangle solves to a negative share, which is cut to 0.
    return RgbColour{Limit01(r), Limit01(g), Limit01(b)};
}

std::optional<RgbColour> BlackbodyColourCache::operator()(double t) {
    std::uint64_t key;
    std::memcpy(&key, &t, sizeof key);
    // Comparing bits lets a repeated NaN match, which == on doubles never would; an empty result
    // is remembered too.
    if (!valid_ || key != key_) {
        colour_ = BlackbodyColour(t);
        key_ = key;
        valid_ = true;
    }
    return colour_;
}

}  // namespace propulsion
