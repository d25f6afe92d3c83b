// Inertia and centre of mass of the core vessel as its own two tanks empty:
// linear between an empty and a full vessel by the tanks' common fill fraction.
#pragma once

#include "hostapi.h"

namespace propulsion {

// Principal moments of inertia per unit mass [m^2].
constexpr VECTOR3 kPmiEmpty{16.91, 16.91, 8.25};
constexpr VECTOR3 kPmiFull{53.58, 53.58, 9.31};

constexpr double kCogEmpty = 2.0;  // [m] centre-of-gravity elevation with empty tanks

struct MassProperties {
    double fill;         // 0..1 for a load within capacity
    VECTOR3 pmi;         // [m^2]
    double cogElevation; // [m] wanted elevation of the centre of gravity
};

// Properties for the given propellant in the two tanks [kg] against their
// combined capacity [kg], between cogEmpty and cogFull [m].
MassProperties ComputeMassProperties(double mainMass, double secondMass, double capacity, double cogEmpty,
                                     double cogFull);

}  // namespace propulsion
