// The celestial bodies the power and thermal models light the vessel with.
#pragma once

#include "hostapi.h"

namespace power {

// Identifies the star of the solar system once: body 0 of the host's
// gravitational bodies, which must be a star.
class CelestialBodySet {
public:
    // Raises "first body is not a star" (after logging it) when body 0 is
    // missing or not of the star type.
    CelestialBodySet();

    // The star's host handle.
    OBJHANDLE GetStar() const { return star_; }

private:
    OBJHANDLE star_ = nullptr;
};

}  // namespace power
