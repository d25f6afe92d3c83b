// The command language: one line of text names one command. Parsing finds the
// first command word that the line starts with (case-insensitive, over a fixed
// number of characters), reads its arguments at fixed offsets from the start
// of the line and applies the floors and defaults of the language; the vessel
// then carries the command out. A line that matches nothing is no command.
#pragma once

namespace commands {

enum class Action {
    NONE,                 // no command: the line is ignored
    LOAD_COMMANDS,        // text: file name
    PITCH_RATE,           // value [deg/s] commanded rate
    YAW_RATE,
    ROLL_RATE,
    BURN_FOR_DV,          // text: the commanded velocity change
    SHUTDOWN_NOW,
    SHUTDOWN_AT_DV,       // text: the velocity change of the cut-off
    DISCHARGE_THRESHOLD,  // value [W], at least 7; text: the number as typed
    RECOMPUTE_RCS_AUTO,
    RECOMPUTE_RCS_MANUAL,
    BEACONS_ON,
    BEACONS_OFF,
    RCS_ENABLE,
    RCS_INHIBIT,
    RCS_LEVEL,            // value [N m or N], 1000 for a level not above 0
    RCS_SET,              // text: an RCS string
    SET_GAIN,             // controller, gain, value
    STEADY_RATE,          // value [deg/s], 0.2 when not above 0
    SLOW_RATE,            // value [deg/s], 0.05 when not above 0
    TRACK_QUAT,           // text: four numbers
    TRACK_EULER,          // text: three angles [deg]
    TRACK_SUN_ON,
    TRACK_SUN_OFF,
    ATT_DEADBAND,         // axis, value [deg], 0.05 when not above 0
    RATE_DEADBAND,        // axis, value [deg/s], 1e-7 when not above 0
    TRACK_ORBITAL,        // direction: hold +z along that direction of the orbit
    BURN_AT,              // value: MJD of half the velocity change; deltaV [m/s]; direction
    DAP_STACK_ON,         // the autopilot's stack mode
    DAP_STACK_OFF,
    BURN_TO,              // value: MJD (or seconds from now); apsis: the one aimed at; targetKm
    CIRCULARIZE,          // apsis: the one to circularise at
};

// The orbital directions of "TRACK <direction>" and "BURN AT", numbered as
// the attitude reference numbers them (0 is none).
inline constexpr const char* kOrbitalDirectionWords[7] = {"",       "PROGRADE",   "RETROGRADE", "NORMAL",
                                                          "ANTINORMAL", "RADIAL OUT", "RADIAL IN"};

enum class Gain { KP, KI, KD };

// Controllers whose gains a command sets, in the vessel's controller order.
inline constexpr const char* kControllerNames[5] = {"TVC Pitch", "TVC Yaw", "RCS Pitch", "RCS Yaw", "RCS Roll"};

struct Command {
    Action action = Action::NONE;
    double value = 0.0;          // the number argument, floors applied
    const char* text = nullptr;  // text argument: points into the parsed line
    int axis = 0;                // 0 pitch, 1 yaw, 2 roll
    int controller = 0;          // into kControllerNames
    Gain gain = Gain::KP;
    double deltaV = 0.0;         // "BURN AT": the velocity change [m/s]
    int direction = 0;           // into kOrbitalDirectionWords
    bool relative = false;       // "BURN IN": value is seconds from now, not an MJD
    int apsis = 0;               // "... TO", "CIRCULARIZE AT": 1 apoapsis, 2 periapsis
    double targetKm = 0.0;       // "... TO": the apsis' altitude [km]
    bool finite = true;          // false: a number of the line is not finite (the command is refused)
};

// Parses one command line (null: no command). The text of the result points
// into line, which must outlive it.
Command ParseCommand(const char* line);

// The number at the start of text as the language reads it: leading white
// space skipped, the longest numeric prefix; 0 when there is none and for a
// value that is not finite.
double CommandNumber(const char* text);

}  // namespace commands
