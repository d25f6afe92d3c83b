// What the flight report reads and works out before it draws anything: the
// telemetry kept per vessel, the log lines sorted into the vessel's events,
// the pilot's keys and commands and the rest, and each burn's figures.
#pragma once

#include <cstddef>
#include <istream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::report {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Times beyond this are refused: a clock of hours, minutes and seconds and
// every difference of two times stay exact far inside a long.
constexpr double kMaxTime = 1e10;  // [s]

// One vessel's rows, in time order; only the rows it has.
struct VesselRows {
    std::string name;
    std::vector<double> time;   // [s]
    std::vector<double> cells;  // row-major, one value per column; NaN where empty or words
    struct Words {
        std::size_t row, column;
        std::string text;
    };
    std::vector<Words> words;   // the cells that hold text, in row order

    std::size_t Rows() const { return time.size(); }
};

struct Table {
    std::vector<std::string> columns;
    std::vector<VesselRows> vessels;  // in order of first appearance
    long rows = 0;
    double mjd0 = kNaN;
    double first = kNaN, last = kNaN;  // earliest and latest time of any row [s]

    std::optional<std::size_t> Col(const std::string& name) const;
    const VesselRows* Vessel(const std::string& name) const;
    // The value of a column in a row (NaN when the column does not exist).
    double At(const VesselRows& v, std::size_t row, std::optional<std::size_t> col) const {
        return col ? v.cells[row * columns.size() + *col] : kNaN;
    }
    // The row of a vessel at exactly this time, if it has one.
    std::optional<std::size_t> RowAt(const VesselRows& v, double t) const;
};

// Reads hostsim telemetry; source names the file in messages. Throws
// InputError naming the line and what was expected.
Table ReadTable(std::istream& in, const std::string& source);

enum class EventKind {
    VESSEL,   // "<vessel>: event: ..." or a change in a column of words
    COMMAND,  // the pilot's keys and commands: "<vessel>: command (...)", "hostsim: ..."
    LOG,      // every other log line
};

struct Event {
    double time = 0.0;  // [s]
    std::string text;
    EventKind kind = EventKind::LOG;
    std::string vessel;  // of a vessel event
    std::string words;   // of a vessel event: what happened, before its numbers ("ullage start")
    std::string label;   // short text drawn on the plots
    int count = 1;       // identical lines folded into this one
};

// Sorts one timed log line (without its time) into an event.
Event ClassifyLogLine(double time, const std::string& text);
// The "[   120.0] text" lines of a run's printed output, classified. Other
// lines (HUD snapshots, the summary) are skipped.
std::vector<Event> ReadEventLines(std::istream& in);
// In time order; a log line (EventKind::LOG) repeated with the same text is
// kept once, with the count of its copies (the first time is kept).
std::vector<Event> FoldRepeats(std::vector<Event> events);

struct Orbit {
    double pe = kNaN, ap = kNaN;  // periapsis and apoapsis altitude [m]; ap NaN for an open orbit
    double inclination = kNaN;    // to the ecliptic [rad]
    double period = kNaN;         // [s]; NaN for an open orbit
    double eccentricity = kNaN;
    double c3 = kNaN;             // [m^2/s^2] twice the orbital energy: above zero an escape
    double vInfinity = kNaN;      // [m/s] speed left far away, for an escape
};

// A body the report knows: GM [m^3/s^2] and mean radius [m].
struct BodyInfo {
    double gm = kNaN, radius = kNaN;
};
BodyInfo BodyOf(const std::string& body);

// The orbit of a state about a body of gravitational parameter gm and mean
// radius R (altitudes above it); NaN figures where they do not exist.
Orbit OrbitFromState(const double r[3], const double v[3], double gm, double radius);

// The state a Kepler orbit reaches from (r, v) after dt seconds (dt may be
// negative). False when it cannot be propagated (no GM, a state of zero).
bool Propagate(const double r0[3], const double v0[3], double gm, double dt, double r[3], double v[3]);

// One value of the commanded dV and where it came from.
struct DvChange {
    double time = 0.0;  // [s]
    double dv = kNaN;   // [m/s]; 0: no automatic cut-off
    std::string what;   // the line that set it, shortened
};

// What an orbit-target burn aimed at and what its vessel says it reached.
struct TargetBurn {
    std::string target;                      // "TO APOAPSIS 5349.4 km"
    double plannedDv = kNaN, impulsiveDv = kNaN;  // [m/s]
    double ullage = kNaN;                    // [s] planned ullage start
    double burnTime = kNaN;                  // [s] planned, ignition to engines off
    double predictedAp = kNaN, predictedPe = kNaN;  // [m] altitudes
    double achievedAp = kNaN, achievedPe = kNaN;    // [m] altitudes, the vessel's own
    double vesselDv = kNaN, steeringLoss = kNaN;    // [m/s], the vessel's own
};

struct TankUse {
    std::string vessel;
    unsigned tank = 0;
    double before = kNaN, after = kNaN;  // [kg]
};

struct Burn {
    std::string vessel;
    bool fromLog = false;  // times from the vessel's event lines, else from the telemetry rows
    bool complete = false; // the engines were seen off again
    double ullage = kNaN, ignition = kNaN, fullThrust = kNaN, cutoff = kNaN, off = kNaN;  // [s]
    std::string cutoffReason;
    double commandedDv = kNaN;   // [m/s] in force at the cut-off (at the end when none); 0: no automatic cut-off
    std::vector<DvChange> commanded;  // each value it had, in time order
    double plannedTime = kNaN;   // [s] from ignition to engines off, as the vessel planned it
    double vesselDv = kNaN;      // [m/s] the vessel's own count when the engines were off
    double t0 = kNaN, t1 = kNaN; // rows the figures are taken between [s]
    double accelDv = kNaN;       // [m/s] accelerometer
    double motionDv = kNaN;      // [m/s] |v1 - v0 - integral of g dt|
    std::vector<std::string> stack;  // vessels moving with it
    std::vector<TankUse> tanks;
    double mass0 = kNaN, mass1 = kNaN;  // stack mass [kg]
    double exhaustVelocity = kNaN;      // [m/s] motionDv / ln(mass0 / mass1)
    Orbit before, after;
    double offDv = kNaN;        // [rad] largest angle of +z from the burn's velocity change, full thrust
    double offVelocity = kNaN;  // [rad] largest angle of +z from the velocity, full thrust
    double offVelocityWhole = kNaN;  // [rad] the same from ignition to engines off
    bool retrograde = false;    // the velocity line is taken against the velocity (the burn pointed back)

    // A burn the burn executor ran ("BURN AT ... FOR DV ... <direction>").
    std::string executor;       // "PROGRADE 1000 m/s"; empty for other burns
    double plannedMiddle = kNaN;  // [s] when the plan puts half the velocity change
    std::optional<TargetBurn> target;  // an orbit-target burn
    double flownMiddle = kNaN;  // [s] when the accelerometer had half of the burn's change
    bool haveAttitude = false;  // the planned burn attitude is known (attitude below)
    double attitude[3] = {kNaN, kNaN, kNaN};  // its +z, global axes
    double dvOffPlan = kNaN;    // [rad] the velocity change's direction from the planned attitude
    double offPlanWhole = kNaN; // [rad] largest angle of +z from the planned attitude, ignition to engines off
    double motion[3] = {kNaN, kNaN, kNaN};  // the velocity change from the motion [m/s], global axes

    // The impulse that joins the orbits before and after at their closest
    // approach within the burn, and what the burn lost against it.
    double impulsiveDv = kNaN;     // [m/s]
    double impulseTime = kNaN;     // [s]
    double impulseGap = kNaN;      // [m] how far apart the two orbits are there
    double steeringLoss = kNaN;    // [m/s] accelerometer minus the motion's change
    double gravityLoss = kNaN;     // [m/s] the motion's change minus the impulse
};

// GM of a body by its name [m^3/s^2]; NaN for a body the report does not know.
double BodyGM(const std::string& body);

// The burns of a vessel: from its event lines when the log has them, else
// from the telemetry (the THRUST column of its state, else the accelerometer).
std::vector<Burn> FindBurns(const Table& t, const std::string& vessel, const std::vector<Event>& events);

// The direction of a vessel's +z axis in global axes for an Euler triple.
void ThrustAxis(double alpha, double beta, double gamma, double out[3]);
// Angle between two vectors [rad], accurate for small angles too.
double Angle(const double a[3], const double b[3]);
// The Euler triple of "a b c" [rad], if the words are three numbers.
bool Triple(std::string_view words, double out[3]);
// The direction of an orbital hold's word ("PROGRADE", "RADIAL OUT", ...)
// for a state about the reference body; false for another word or a zero
// direction.
bool HoldDirection(const std::string& hold, const double r[3], const double v[3], double out[3]);

}  // namespace hostsim::report
