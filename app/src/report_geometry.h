// The report's pictures worked out from the telemetry: the orbits between
// burns in one plane, the ground track, the Earth's shadow, and the nose's
// direction in the orbital frame (angles with no gimbal lock).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report_data.h"

namespace hostsim::report {

// One orbit between burns, as a conic in the view's plane.
struct PlaneOrbit {
    std::string label;     // "before burn 1", "after burn 1", ...
    double time = kNaN;    // [s] the row it is taken from
    double p = kNaN;       // [m] semi-latus rectum
    double e = kNaN;       // eccentricity
    double omega = kNaN;   // [rad] periapsis direction from the view's first axis
    Orbit orbit;
};

// The orbit plane of the flight's first row, seen from its north (the
// motion runs counter-clockwise): the orbits, the path flown and the burns on it.
struct OrbitView {
    std::string body;
    double radius = kNaN;  // [m]
    std::vector<PlaneOrbit> orbits;
    std::vector<double> time, x, y;               // the path [s], [m]
    std::vector<std::pair<double, double>> burns;  // [s] from ullage (or ignition) to engines off
};

// Empty orbits when the body is not known or the rows hold no state.
OrbitView MakeOrbitView(const Table& t, const VesselRows& v, const std::vector<Burn>& burns);

// Latitude and longitude under the vessel [deg] while it orbits the Earth
// (NaN elsewhere): the Earth's equator tilted from the ecliptic by the
// obliquity, its turning by Greenwich sidereal time at the row's MJD.
struct GroundTrack {
    std::vector<double> time, lat, lon;
};
GroundTrack MakeGroundTrack(const Table& t, const VesselRows& v);

// The intervals [s] the vessel spent in its reference body's shadow (a
// cylinder of the body's radius, away from the Sun): from the Sun's direction
// of --telemetry-pointing; none without it.
std::vector<std::pair<double, double>> ShadowIntervals(const Table& t, const VesselRows& v);

// The nose (+z) in the orbital frame, per row [deg]: elevation above the
// local horizontal, azimuth in it from prograde toward the orbit normal
// (NaN within 5 deg of the vertical, where it has no meaning), and the angle
// the vessel has turned through since the first row.
struct NoseAngles {
    std::vector<double> elevation, azimuth, turned;
};
NoseAngles MakeNoseAngles(const Table& t, const VesselRows& v);

// The rotation matrix (row-major) of an Euler triple.
void EulerRotation(double alpha, double beta, double gamma, double m[9]);

}  // namespace hostsim::report
