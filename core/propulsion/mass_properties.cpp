/*
 * Blends inertia and centre of gravity linearly by tank fill.
 */
#include "mass_properties.h"

namespace propulsion {

MassProperties ComputeMassProperties(double mainMass, double secondMass, double capacity, double cogEmpty,
                                     double cogFull) {
    // Not clamped: a load above capacity extrapolates past the full values, and capacity must not
    // be 0.
    const double f = (mainMass + secondMass) / capacity;
    MassProperties p;
    p.fill = f;
    p.pmi = (1.0 - f) * kPmiEmpty + f * kPmiFull;
    p.cogElevation = (1.0 - f) * cogEmpty + f * cogFull;
    return p;
}

}  // namespace propulsion
