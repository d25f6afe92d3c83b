/*
 * Defines the observer table once, its rows pulled in from an include.
 */
#include "cie1931.h"

namespace propulsion {

const double kCie1931[kCieRows][3] = {
#include "cie1931_table.inc"
};

}  // namespace propulsion
