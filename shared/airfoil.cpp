#include "airfoil.h"

#include <cmath>

namespace shared {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRad = kPi / 180.0;

// Entries from -180 to +190 degrees; the last is read only with weight 0 at +180.
constexpr double kVerticalLift[38] = {
    -0.1, -0.5, -0.4, -0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.2, -0.6, -0.6, -0.4, 0.2,
    0.5, 0.9, 0.8, 0.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1, 0.4, 0.5, 0.3, -0.1, -0.5,
};
// Entries from -180 to +225 degrees.
constexpr double kHorizontalLift[10] = {0, 0.4, 0, -0.4, 0, 0.4, 0, -0.4, 0, 0.4};

}  // namespace

double InterpolateLift(const double* table, double stepRad, double aoa) {
    double whole = 0.0;
    const double f = std::modf((aoa + kPi) / stepRad, &whole);
    // Rounding the integral part keeps an exact multiple of the step on its own entry.
    const long i = std::lround(whole);
    return (1.0 - f) * table[i] + f * table[i + 1];
}

void VerticalLiftCoeff(VESSEL*, double aoa, double M, double, void*, double* cl, double* cm, double* cd) {
    *cl = InterpolateLift(kVerticalLift, 10.0 * kRad, aoa);
    *cm = 0.0;
    const double s = std::sin(aoa);
    *cd = 0.03 + 0.4 * s * s + oapiGetInducedDrag(*cl, 1.0, 0.5) + oapiGetWaveDrag(M, 0.75, 1.0, 1.1, 0.04);
}

void HorizontalLiftCoeff(VESSEL*, double aoa, double M, double, void*, double* cl, double* cm, double* cd) {
    *cl = InterpolateLift(kHorizontalLift, 45.0 * kRad, aoa);
    *cm = 0.0;
    *cd = 0.03 + oapiGetInducedDrag(*cl, 1.5, 0.6) + oapiGetWaveDrag(M, 0.75, 1.0, 1.1, 0.04);
}

}  // namespace shared
