// The command language by example: which command a line names, its argument
// as read at its fixed offset, and the floors and defaults applied.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/interpreter.h"

namespace {

using commands::Action;
using commands::Gain;

struct Row {
    const char* line;
    Action action;
    double value = 0.0;
    const char* text = nullptr;  // expected text argument; null: not checked
    int axisOrController = -1;   // -1: not checked
    Gain gain = Gain::KP;
};

TEST(CommandParse, TableOfLines) {
    const Row rows[] = {
        // Rates: the number right after the word, any case, 0 when missing.
        {"PDOT 0.1", Action::PITCH_RATE, 0.1},
        {"pdot 0.1", Action::PITCH_RATE, 0.1},
        {"PDOTx", Action::PITCH_RATE, 0.0},
        {"PDOT", Action::PITCH_RATE, 0.0},
        {"PDOT-2.5", Action::PITCH_RATE, -2.5},
        {"PDOT 0.1 and more", Action::PITCH_RATE, 0.1},
        {"PDOT nan", Action::PITCH_RATE, 0.0},
        {"PDOT 1e999", Action::PITCH_RATE, 0.0},
        {"YDOT 1e-3", Action::YAW_RATE, 1e-3},
        {"RDOT -0.3", Action::ROLL_RATE, -0.3},
        // Text arguments at their offsets.
        {"LOAD COMMANDS plan.txt", Action::LOAD_COMMANDS, 0.0, "plan.txt"},
        {"load commands", Action::LOAD_COMMANDS, 0.0, ""},
        {"LOAD COMMANDSX", Action::LOAD_COMMANDS, 0.0, ""},
        {"BURN FOR DV 100", Action::BURN_FOR_DV, 0.0, " 100"},
        {"SHUTDOWN NOW", Action::SHUTDOWN_NOW},
        {"shutdown now, please", Action::SHUTDOWN_NOW},
        {"SHUTDOWN AT DV 50", Action::SHUTDOWN_AT_DV, 0.0, " 50"},
        {"SHUTDOWN", Action::NONE},
        // Floors and defaults.
        {"DISCHARGE THRESHOLD 5", Action::DISCHARGE_THRESHOLD, 7.0},
        {"DISCHARGE THRESHOLD 3000", Action::DISCHARGE_THRESHOLD, 3000.0},
        {"DISCHARGE THRESHOLD", Action::DISCHARGE_THRESHOLD, 7.0},
        {"DISCHARGE THRESHOLD9", Action::DISCHARGE_THRESHOLD, 9.0},
        {"STEADY RATE -1", Action::STEADY_RATE, 0.2},
        {"STEADY RATE 0.5", Action::STEADY_RATE, 0.5},
        {"SLOW RATE 0", Action::SLOW_RATE, 0.05},
        {"SLOW RATE abc", Action::SLOW_RATE, 0.05},
        {"SLOW RATE 0.01", Action::SLOW_RATE, 0.01},
        {"RECOMPUTE RCS AUTO", Action::RECOMPUTE_RCS_AUTO},
        {"RECOMPUTE RCS MANUAL", Action::RECOMPUTE_RCS_MANUAL},
        {"RECOMPUTE RCS", Action::NONE},
        // Only ten characters of the beacon words are compared.
        {"BEACONS ON", Action::BEACONS_ON},
        {"BEACONS OFF", Action::BEACONS_OFF},
        {"beacons of!", Action::BEACONS_OFF},
        {"BEACONS OFTEN", Action::BEACONS_OFF},
        {"BEACONS", Action::NONE},
        // AUTO RCS and its sub-words at offsets 5 and 9.
        {"AUTO RCS ENABLE", Action::RCS_ENABLE},
        {"auto rcs inhibit", Action::RCS_INHIBIT},
        {"AUTO RCS LEVEL 500", Action::RCS_LEVEL, 500.0},
        {"AUTO RCS LEVEL 0", Action::RCS_LEVEL, 1000.0},
        {"AUTO RCS LEVEL -5", Action::RCS_LEVEL, -5.0},
        {"AUTO RCS LEVEL", Action::RCS_LEVEL, 1000.0},
        {"AUTO RCS SET FW:Pelmarin-1:16:1.000", Action::RCS_SET, 0.0, "FW:Pelmarin-1:16:1.000"},
        {"AUTO XYZ ENABLE", Action::NONE},
        {"AUTO RCS STOP", Action::NONE},
        {"AUTO RCS  LEVEL 5", Action::NONE},
        {"AUTORCS LEVEL 5", Action::NONE},
        {"RCS LEVEL 5", Action::NONE},
        // Gains: the clause after the axis word and one blank.
        {"TVC Pitch Prop 100.0", Action::SET_GAIN, 100.0, nullptr, 0, Gain::KP},
        {"TVC YAW INT 0.5", Action::SET_GAIN, 0.5, nullptr, 1, Gain::KI},
        {"TVC PITCH DERIV 3", Action::SET_GAIN, 3.0, nullptr, 0, Gain::KD},
        {"TVC ROLL PROP 1", Action::NONE},
        {"TVC PITCH GAIN 3", Action::NONE},
        {"TVC  PITCH PROP 3", Action::NONE},
        {"RCS ROLL DERIV 2", Action::SET_GAIN, 2.0, nullptr, 4, Gain::KD},
        {"RCS PITCH PROP 3", Action::SET_GAIN, 3.0, nullptr, 2, Gain::KP},
        {"rcs yaw int x", Action::SET_GAIN, 0.0, nullptr, 3, Gain::KI},
        {"RCS ROLL PROP -1", Action::SET_GAIN, -1.0, nullptr, 4, Gain::KP},
        // Tracking.
        {"TRACK QUAT 1 0 0 0", Action::TRACK_QUAT, 0.0, "1 0 0 0"},
        {"TRACK EULER 10 20 30", Action::TRACK_EULER, 0.0, "10 20 30"},
        {"TRACK SUN ON", Action::TRACK_SUN_ON},
        {"track sun off", Action::TRACK_SUN_OFF},
        {"TRACK SUN", Action::NONE},
        {"TRACK SUNSHINE", Action::NONE},
        // Deadbands: the axis word at offset 7 (8), the number after it and one blank.
        {"ATT DB PITCH 0.1", Action::ATT_DEADBAND, 0.1, nullptr, 0},
        {"ATT DB YAW 0", Action::ATT_DEADBAND, 0.05, nullptr, 1},
        {"att db roll 0.2", Action::ATT_DEADBAND, 0.2, nullptr, 2},
        {"ATT DB PITCH0.3", Action::ATT_DEADBAND, 0.3, nullptr, 0},
        {"ATT DB  PITCH 0.1", Action::NONE},
        {"ATT DB SIDE 1", Action::NONE},
        {"RATE DB PITCH 1e-5", Action::RATE_DEADBAND, 1e-5, nullptr, 0},
        {"RATE DB YAW 2e-6", Action::RATE_DEADBAND, 2e-6, nullptr, 1},
        {"RATE DB ROLL -1", Action::RATE_DEADBAND, 1e-7, nullptr, 2},
        {"RATE DB", Action::NONE},
        // The autopilot's stack mode.
        {"DAP STACK ON", Action::DAP_STACK_ON},
        {"dap stack off", Action::DAP_STACK_OFF},
        {"DAP STACK", Action::NONE},
        {"DAP  STACK ON", Action::NONE},
        // Not commands.
        {"DEADBANDS 0.1 0.1 0.1 1e-6 1e-6 1e-6", Action::NONE},
        {"", Action::NONE},
        {"HELLO", Action::NONE},
        {" PDOT 1", Action::NONE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        const commands::Command c = commands::ParseCommand(r.line);
        ASSERT_EQ(c.action, r.action);
        EXPECT_DOUBLE_EQ(c.value, r.value);
        if (r.text != nullptr) {
            ASSERT_NE(c.text, nullptr);
            EXPECT_STREQ(c.text, r.text);
            // The argument is the line's own text, not a copy.
            EXPECT_GE(c.text, r.line);
            EXPECT_LE(c.text, r.line + std::strlen(r.line));
        }
        if (r.axisOrController >= 0) {
            if (r.action == Action::SET_GAIN) {
                EXPECT_EQ(c.controller, r.axisOrController);
                EXPECT_EQ(c.gain, r.gain);
            } else {
                EXPECT_EQ(c.axis, r.axisOrController);
            }
        }
    }
    EXPECT_EQ(commands::ParseCommand(nullptr).action, Action::NONE);
}

}  // namespace

// The orbital-frame holds and the burn executor: the direction word whole,
// the two numbers of "BURN AT" wherever their digits end; a line that does
// not make a whole command is none, and the older TRACK and BURN words keep
// their lines.
TEST(CommandParse, OrbitalHoldsAndBurnAt) {
    struct OrbitalRow {
        const char* line;
        Action action;
        int direction;
        double value = 0.0;
        double deltaV = 0.0;
    };
    const OrbitalRow rows[] = {
        {"TRACK PROGRADE", Action::TRACK_ORBITAL, 1},
        {"track retrograde", Action::TRACK_ORBITAL, 2},
        {"TRACK NORMAL", Action::TRACK_ORBITAL, 3},
        {"TRACK ANTINORMAL", Action::TRACK_ORBITAL, 4},
        {"TRACK RADIAL OUT", Action::TRACK_ORBITAL, 5},
        {"TRACK RADIAL IN", Action::TRACK_ORBITAL, 6},
        {"TRACK RADIAL", Action::NONE, 0},
        // The direction word whole: nothing but blanks after it.
        {"TRACK PROGRADEX", Action::NONE, 0},
        {"TRACK NORMALLY", Action::NONE, 0},
        {"TRACK RADIAL OUTWARD", Action::NONE, 0},
        {"TRACK PROGRADE  ", Action::TRACK_ORBITAL, 1},
        {"BURN AT 51982.5 FOR DV 100 RETROGRADES", Action::NONE, 0},
        {"TRACK  PROGRADE", Action::NONE, 0},
        {"TRACK SUN", Action::NONE, 0},
        {"TRACK SUN ON", Action::TRACK_SUN_ON, 0},
        {"TRACK EULER 0 211.7 0", Action::TRACK_EULER, 0},
        {"BURN AT 51982.0377 FOR DV 1000 PROGRADE", Action::BURN_AT, 1, 51982.0377, 1000.0},
        {"burn at 51982.5 for dv 12.5 radial in", Action::BURN_AT, 6, 51982.5, 12.5},
        {"BURN AT 51982.5  FOR DV 3e2  NORMAL", Action::BURN_AT, 3, 51982.5, 300.0},
        {"BURN AT 51982.5 FOR DV 0 PROGRADE", Action::NONE, 0},
        {"BURN AT 51982.5 FOR DV -5 PROGRADE", Action::NONE, 0},
        {"BURN AT 51982.5 FOR DV 100", Action::NONE, 0},
        {"BURN AT 51982.5 FOR DV 100 SUNWARD", Action::NONE, 0},
        {"BURN AT FOR DV 100 PROGRADE", Action::NONE, 0},
        {"BURN AT 51982.5 DV 100 PROGRADE", Action::NONE, 0},
        {"BURN FOR DV 1000", Action::BURN_FOR_DV, 0},
    };
    for (const OrbitalRow& r : rows) {
        SCOPED_TRACE(r.line);
        const commands::Command c = commands::ParseCommand(r.line);
        EXPECT_EQ(c.action, r.action);
        EXPECT_EQ(c.direction, r.direction);
        if (r.action == Action::BURN_AT) {
            EXPECT_DOUBLE_EQ(c.value, r.value);
            EXPECT_DOUBLE_EQ(c.deltaV, r.deltaV);
        }
    }
}

// The orbit targets: "BURN AT <MJD> TO ..." and "BURN IN <s> ..." in each
// form, "CIRCULARIZE AT ..."; a number that is not finite still makes the
// command, so that the vessel refuses it by name, except in the older form,
// whose lines stay as they were.
TEST(CommandParse, OrbitTargets) {
    struct TargetRow {
        const char* line;
        Action action;
        int apsis = 0;
        bool relative = false;
        double value = 0.0;
        double km = 0.0;
        bool finite = true;
    };
    const TargetRow rows[] = {
        {"BURN AT 51982.03 TO APOAPSIS 5349.4", Action::BURN_TO, 1, false, 51982.03, 5349.4},
        {"burn in 120 to periapsis 250", Action::BURN_TO, 2, true, 120.0, 250.0},
        {"BURN IN 60 TO APOAPSIS -7000", Action::BURN_TO, 1, true, 60.0, -7000.0},
        {"BURN IN nan TO APOAPSIS 5000", Action::BURN_TO, 1, true, 0.0, 5000.0, false},
        {"BURN AT 51982 TO PERIAPSIS inf", Action::BURN_TO, 2, false, 51982.0, 0.0, false},
        {"BURN IN 60 TO APOAPSIS", Action::NONE},
        {"BURN IN 60 TO APSIS 300", Action::NONE},
        {"BURN IN TO APOAPSIS 300", Action::NONE},
        {"BURN IN 100 FOR DV 50 RETROGRADE", Action::BURN_AT, 0, true, 100.0},
        {"BURN IN 100 FOR DV inf RETROGRADE", Action::BURN_AT, 0, true, 100.0, 0.0, false},
        {"BURN AT nan FOR DV 50 PROGRADE", Action::NONE},
        {"CIRCULARIZE AT APOAPSIS", Action::CIRCULARIZE, 1},
        {"circularize at periapsis", Action::CIRCULARIZE, 2},
        {"CIRCULARIZE AT NOON", Action::NONE},
    };
    for (const TargetRow& r : rows) {
        SCOPED_TRACE(r.line);
        const commands::Command c = commands::ParseCommand(r.line);
        EXPECT_EQ(c.action, r.action);
        if (r.action == Action::NONE) continue;
        EXPECT_EQ(c.relative, r.relative);
        EXPECT_EQ(c.finite, r.finite);
        if (r.action == Action::BURN_TO || r.action == Action::CIRCULARIZE) {
            EXPECT_EQ(c.apsis, r.apsis);
        }
        if (r.finite && r.action != Action::CIRCULARIZE) {
            EXPECT_DOUBLE_EQ(c.value, r.value);
        }
        if (r.finite && r.action == Action::BURN_TO) {
            EXPECT_DOUBLE_EQ(c.targetKm, r.km);
        }
        if (!r.finite) {
            // Refused by its flag, it carries no number that is not finite.
            EXPECT_EQ(c.value, 0.0);
            EXPECT_EQ(c.deltaV, 0.0);
            EXPECT_EQ(c.targetKm, 0.0);
        }
    }
}
