// Lift, moment and drag coefficients of the two airfoils both vessels declare.
#pragma once

#include "hostapi.h"

namespace shared {

// Lift in the vessel's y-z plane: tabulated every 10 degrees of angle of attack.
void VerticalLiftCoeff(VESSEL* v, double aoa, double M, double Re, void* context, double* cl, double* cm,
                       double* cd);
// Lift in the vessel's x-z plane: tabulated every 45 degrees.
void HorizontalLiftCoeff(VESSEL* v, double aoa, double M, double Re, void* context, double* cl, double* cm,
                         double* cd);

// Linear interpolation in a lift table whose first entry is at -180 degrees and
// whose entries are stepRad apart.
double InterpolateLift(const double* table, double stepRad, double aoa);

}  // namespace shared
