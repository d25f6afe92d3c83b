// The runner: loads a scenario, flies it at a fixed step while playing a
// mission script, and writes the log, telemetry, HUD snapshots, the saved
// state and a summary.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "world.h"

namespace hostsim {

enum class ColourMode { AUTO, ALWAYS, NEVER };

// Bounds of a run, so that no option or script time asks for a run that
// cannot end: the longest simulated time (about 317 years), the base step
// and the time acceleration.
constexpr double kMaxSimTime = 1e10;  // [s]
constexpr double kMinStep = 1e-4;     // [s]
constexpr double kMaxStep = 100.0;    // [s]
constexpr double kMinAccel = 1e-3;
constexpr double kMaxAccel = 1e5;

struct RunOptions {
    std::string scenario;
    std::optional<double> until;      // [s] simulated; none: until the script ends
    double dt = 0.1;                  // base step [s]
    double accel = 1.0;               // time acceleration at the start
    std::string script;
    std::string save;
    std::string log;                  // empty: beside the save, else named after the scenario
    std::string telemetry;
    double every = 10.0;              // telemetry interval [s]
    std::vector<std::string> telemetryState;  // extra columns: keys of the vessels' saved-state lines
    bool telemetryPointing = false;           // extra columns: the Sun's direction and what the vessel tracks
    bool telemetryPower = false;              // extra columns: array, bus and battery power
    std::string hudVessel;
    std::optional<double> hudEvery;   // [s]
    std::string hudSvg;
    int hudWidth = 1024, hudHeight = 768;  // [px] of the HUD the modules draw on
    std::string modules;              // empty: the default folders
    double progressAfter = 1.0;       // [s] of real time before the progress line shows
    bool quiet = false;
    ColourMode colour = ColourMode::AUTO;
};

// Where the log goes when --log is not given: beside the saved state (its
// name with .log for .scn), else in the working folder, named after the
// scenario (default.scn -> default.log), so that runs of different
// scenarios side by side write logs of their own; hostsim.log with neither.
std::string DefaultLogPath(const std::string& save, const std::string& scenario = "");

// The run's log file held for the whole run: locked, so that two runs given
// the same file never write into it together. A device or FIFO is not locked.
class LogLock {
public:
    // Throws InputError when another run holds the file or it cannot be opened.
    explicit LogLock(const std::string& path);
    ~LogLock();
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

private:
    int fd_ = -1;
};

// The modules folder: dir when given (it must be a folder), else the first of
// exeDir/../modules (the build's) and exeDir/installed (an installed tree's,
// relative to the program's folder) that exists. Throws InputError naming
// the folders searched.
std::string ResolveModulesDir(const std::string& dir, const std::string& exeDir, const std::string& installed);

// What both subcommands check before a world is made: the modules folder
// (ResolveModulesDir's, looked for beside this program) and
// that the scenario can be read. Returns the modules folder; throws InputError.
std::string CheckInputs(const std::string& modulesDir, const std::string& scenario);

// The world a flight runs on. Its log is created or emptied first, so that
// one that cannot be written fails before the flight (a device or FIFO is
// only checked); throws InputError then.
std::unique_ptr<host::World> MakeWorld(double dt, double accel, const std::string& modulesDir,
                                       const std::string& logPath);

// Flies the run. Returns the exit status; throws InputError, host::HostError
// or std::runtime_error on bad input or a failed write, and Interrupted when
// SIGINT or SIGTERM arrived.
int Run(const RunOptions& opt);

struct Interrupted {
    double simTime;
};

}  // namespace hostsim
