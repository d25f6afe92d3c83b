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
// The same from the vessel's status and altitude, already read: its apsides
// from that state (host::Apsides), not from a whole set of elements.
OrbitAltitudes Altitudes(host::World& world, const VESSELSTATUS& st, double altitude);

// The apoapsis altitude as the summary and fly show it, "123.4 km", or
// "escape" for an open orbit (a periapsis but no apoapsis); "none" without
// either.
std::string ApoapsisText(const OrbitAltitudes& alt);

}  // namespace hostsim
