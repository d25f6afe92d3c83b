// What the runner reports about a vessel: read from the host's vessel
// interface at one moment.
#pragma once

#include <optional>
#include <string>

#include "world.h"

namespace hostsim {

struct OrbitAltitudes {
    std::optional<double> pe;  // periapsis altitude [m]
    std::optional<double> ap;  // apoapsis altitude [m]; none for an open orbit
};

// Name of a body or vessel handle ("" for null).
std::string ObjectName(OBJHANDLE h);

// Periapsis and apoapsis altitudes above the mean radius of the body the
// host's GetPeDist/GetApDist refer to.
OrbitAltitudes Altitudes(const VESSEL& v);

}  // namespace hostsim
