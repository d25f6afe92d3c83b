// Parsing of one command line. Words and arguments sit at fixed offsets, so
// the words of a command are separated by exactly one blank.
#include "interpreter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace commands {

namespace {

// Case-insensitive comparison of n characters at the start of s.
bool Starts(const char* s, const char* word, std::size_t n) { return strncasecmp(s, word, n) == 0; }
bool Starts(const char* s, const char* word) { return Starts(s, word, std::strlen(word)); }

// The number at a fixed offset of a line of length len; past the end there is
// no number.
struct Line {
    const char* s;
    std::size_t len;
    const char* At(std::size_t offset) const { return offset <= len ? s + offset : s + len; }
    double Number(std::size_t offset) const { return CommandNumber(At(offset)); }
};

double AtLeast(double v, double floor) { return v > floor ? v : floor; }
double PositiveOr(double v, double fallback) { return v > 0.0 ? v : fallback; }

Command Make(Action a, double value = 0.0, const char* text = nullptr) {
    Command c;
    c.action = a;
    c.value = value;
    c.text = text;
    return c;
}

// Pitch, yaw or roll at the start of word; returns the axis and the length of
// the word, or -1 for anything else.
int AxisWord(const char* word, std::size_t& length, bool rollAllowed = true) {
    if (Starts(word, "PITCH")) {
        length = 5;
        return 0;
    }
    if (Starts(word, "YAW")) {
        length = 3;
        return 1;
    }
    if (rollAllowed && Starts(word, "ROLL")) {
        length = 4;
        return 2;
    }
    return -1;
}

// "PROP", "INT" or "DERIV" with its number, for the controller given.
Command GainClause(const char* clause, int controller) {
    Command c = Make(Action::SET_GAIN);
    c.controller = controller;
    if (Starts(clause, "PROP")) {
        c.gain = Gain::KP;
        c.value = CommandNumber(clause + 4);
    } else if (Starts(clause, "INT")) {
        c.gain = Gain::KI;
        c.value = CommandNumber(clause + 3);
    } else if (Starts(clause, "DERIV")) {
        c.gain = Gain::KD;
        c.value = CommandNumber(clause + 5);
    } else {
        return Command{};
    }
    return c;
}

// "TVC PITCH|YAW <clause>" (first controller 0) or "RCS PITCH|YAW|ROLL <clause>" (first 2).
Command Gains(const Line& l, int firstController, bool rollAllowed) {
    std::size_t n = 0;
    const int axis = AxisWord(l.At(4), n, rollAllowed);
    if (axis < 0) return Command{};
    // The clause follows the axis word and one blank.
    return GainClause(l.At(4 + n + 1), firstController + axis);
}

// "ATT DB" (sub-word at 7) or "RATE DB" (at 8) with its number after the word and one blank.
Command Deadband(const Line& l, std::size_t wordAt, Action a, double fallback) {
    std::size_t n = 0;
    const int axis = AxisWord(l.At(wordAt), n);
    if (axis < 0) return Command{};
    Command c = Make(a, PositiveOr(l.Number(wordAt + n + 1), fallback));
    c.axis = axis;
    return c;
}

// "AUTO RCS ENABLE|INHIBIT|LEVEL <n>|SET <string>".
Command AutoRcs(const Line& l) {
    if (!Starts(l.At(5), "RCS")) return Command{};
    const char* w = l.At(9);
    if (Starts(w, "ENABLE")) return Make(Action::RCS_ENABLE);
    if (Starts(w, "INHIBIT")) return Make(Action::RCS_INHIBIT);
    // 0 (no number too) becomes the default; any other number is the level.
    if (Starts(w, "LEVEL")) return Make(Action::RCS_LEVEL, l.Number(15) == 0.0 ? 1000.0 : l.Number(15));
    if (Starts(w, "SET")) return Make(Action::RCS_SET, 0.0, l.At(13));
    return Command{};
}

// A direction word of kOrbitalDirectionWords, the whole rest of text
// (trailing blanks aside), with its length; 0 for none ("PROGRADEX",
// "RADIAL OUTWARD" and "NORMAL 2" are none).
int OrbitalWord(const char* text, std::size_t& length) {
    for (int d = 1; d < 7; ++d) {
        const std::size_t n = std::strlen(kOrbitalDirectionWords[d]);
        if (!Starts(text, kOrbitalDirectionWords[d], n)) continue;
        const char* rest = text + n;
        while (*rest == ' ' || *rest == '\t') ++rest;
        if (*rest != '\0') return 0;
        length = n;
        return d;
    }
    return 0;
}

// "TRACK <direction>", the direction word whole.
Command TrackOrbital(const Line& l) {
    std::size_t n = 0;
    Command c = Make(Action::TRACK_ORBITAL);
    c.direction = OrbitalWord(l.At(6), n);
    return c.direction != 0 ? c : Command{};
}

// 1 for "APOAPSIS", 2 for "PERIAPSIS" at the start of text, with the
// word's length; 0 for neither.
int ApsisWord(const char* text, std::size_t& length) {
    length = 8;
    if (Starts(text, "APOAPSIS", 8)) return 1;
    if (Starts(text, "PERIAPSIS", 9)) {
        length = 9;
        return 2;
    }
    return 0;
}

// A number at p, its end in end; false when there is none. "inf" and "nan"
// are numbers here, so that the command can be refused for them by name.
bool ReadNumber(const char*& p, double& x, bool& finite) {
    char* end = nullptr;
    x = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    if (!std::isfinite(x)) finite = false;
    while (*p == ' ') ++p;
    return true;
}

// A command made only to be refused for a number that is not finite carries
// none: every number of a command is finite.
Command NotFinite(Command c) {
    c.finite = false;
    c.value = 0.0;
    c.deltaV = 0.0;
    c.targetKm = 0.0;
    return c;
}

// "BURN AT <MJD> ..." and "BURN IN <seconds> ..." (at = the text after the
// keyword and its blank), each with "FOR DV <m/s> <direction>" or "TO
// APOAPSIS <km>" / "TO PERIAPSIS <km>". The numbers have no fixed width, so
// the words after them are found by the blanks, not by offsets.
Command BurnAt(const char* p, bool relative) {
    double when = 0.0;
    bool finite = true;
    if (!ReadNumber(p, when, finite)) return Command{};
    if (Starts(p, "TO ")) {
        p += 3;
        std::size_t n = 0;
        Command c = Make(Action::BURN_TO, when);
        c.relative = relative;
        c.apsis = ApsisWord(p, n);
        if (c.apsis == 0 || p[n] != ' ') return Command{};
        p += n + 1;
        if (!ReadNumber(p, c.targetKm, finite)) return Command{};
        return finite ? c : NotFinite(c);
    }
    // The older form keeps its lines: a number that is not finite, or a
    // change not above 0, makes no command.
    if (!finite && !relative) return Command{};
    if (!Starts(p, "FOR DV ")) return Command{};
    p += 7;
    double dv = 0.0;
    if (!ReadNumber(p, dv, finite) || (std::isfinite(dv) && !(dv > 0.0))) return Command{};
    if (!finite && !relative) return Command{};
    std::size_t n = 0;
    Command c = Make(Action::BURN_AT, when);
    c.deltaV = dv;
    c.relative = relative;
    c.direction = OrbitalWord(p, n);
    if (c.direction == 0) return Command{};
    return finite ? c : NotFinite(c);
}

// "CIRCULARIZE AT APOAPSIS" / "CIRCULARIZE AT PERIAPSIS".
Command Circularize(const Line& l) {
    std::size_t n = 0;
    Command c = Make(Action::CIRCULARIZE);
    c.apsis = ApsisWord(l.At(15), n);
    return c.apsis != 0 ? c : Command{};
}

}  // namespace

double CommandNumber(const char* text) {
    if (text == nullptr) return 0.0;
    const double x = std::strtod(text, nullptr);
    return std::isfinite(x) ? x : 0.0;
}

Command ParseCommand(const char* s) {
    if (s == nullptr) return Command{};
    const Line l{s, std::strlen(s)};
    // In this order: the first word that matches decides.
    if (Starts(s, "LOAD COMMANDS", 13)) return Make(Action::LOAD_COMMANDS, 0.0, l.At(14));
    if (Starts(s, "PDOT", 4)) return Make(Action::PITCH_RATE, l.Number(4));
    if (Starts(s, "YDOT", 4)) return Make(Action::YAW_RATE, l.Number(4));
    if (Starts(s, "RDOT", 4)) return Make(Action::ROLL_RATE, l.Number(4));
    if (Starts(s, "BURN FOR DV", 11)) return Make(Action::BURN_FOR_DV, 0.0, l.At(11));
    if (Starts(s, "SHUTDOWN NOW", 12)) return Make(Action::SHUTDOWN_NOW);
    if (Starts(s, "SHUTDOWN AT DV", 14)) return Make(Action::SHUTDOWN_AT_DV, 0.0, l.At(14));
    if (Starts(s, "DISCHARGE THRESHOLD", 19)) return Make(Action::DISCHARGE_THRESHOLD, AtLeast(l.Number(19), 7.0), l.At(19));
    if (Starts(s, "RECOMPUTE RCS AUTO", 18)) return Make(Action::RECOMPUTE_RCS_AUTO);
    if (Starts(s, "RECOMPUTE RCS MANUAL", 20)) return Make(Action::RECOMPUTE_RCS_MANUAL);
    if (Starts(s, "BEACONS ON", 10)) return Make(Action::BEACONS_ON);
    if (Starts(s, "BEACONS OF", 10)) return Make(Action::BEACONS_OFF);
    if (Starts(s, "AUTO", 4)) return AutoRcs(l);
    if (Starts(s, "TVC", 3)) return Gains(l, 0, false);
    if (Starts(s, "RCS", 3)) return Gains(l, 2, true);
    if (Starts(s, "STEADY RATE", 11)) return Make(Action::STEADY_RATE, PositiveOr(l.Number(11), 0.2));
    if (Starts(s, "SLOW RATE", 9)) return Make(Action::SLOW_RATE, PositiveOr(l.Number(9), 0.05));
    if (Starts(s, "TRACK QUAT", 10)) return Make(Action::TRACK_QUAT, 0.0, l.At(11));
    if (Starts(s, "TRACK EULER", 11)) return Make(Action::TRACK_EULER, 0.0, l.At(12));
    if (Starts(s, "TRACK SUN ON", 12)) return Make(Action::TRACK_SUN_ON);
    if (Starts(s, "TRACK SUN OFF", 13)) return Make(Action::TRACK_SUN_OFF);
    if (Starts(s, "ATT DB", 6)) return Deadband(l, 7, Action::ATT_DEADBAND, 0.05);
    if (Starts(s, "RATE DB", 7)) return Deadband(l, 8, Action::RATE_DEADBAND, 1e-7);
    if (Starts(s, "TRACK ", 6)) return TrackOrbital(l);
    if (Starts(s, "BURN AT ", 8)) return BurnAt(l.At(8), false);
    if (Starts(s, "BURN IN ", 8)) return BurnAt(l.At(8), true);
    if (Starts(s, "CIRCULARIZE AT ", 15)) return Circularize(l);
    if (Starts(s, "DAP STACK ON", 12)) return Make(Action::DAP_STACK_ON);
    if (Starts(s, "DAP STACK OFF", 13)) return Make(Action::DAP_STACK_OFF);
    return Command{};
}

}  // namespace commands
