// Mission scripts: one timed host-level action per line.
//
//   # comment
//   0     focus Probe-1
//   +10   throttle main 1.0      # ten seconds later
//   120   key ALT+C
//   +0.1  type BURN FOR DV 10
//
// A time is seconds since the start, or +S after the previous line's time;
// times never decrease, so file order is run order. `type` and `generic` take
// the rest of the line as their text, '#' included.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "hostapi.h"

namespace hostsim {

// A bad input of the user's: the message names the file and line and says
// what was expected.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ActionKind { FOCUS, KEY, TYPE, THROTTLE, DOCK, UNDOCK, GENERIC, ACCEL, HUD, SAVE, DELETE };

// The name of an action as written in a script.
const char* ActionName(ActionKind k);

struct KeyPress {
    DWORD code = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

// Parses "[CTRL+][ALT+][SHIFT+]NAME" (any case, modifiers in any order); NAME
// is a letter, a digit, UP, DOWN, LEFT, RIGHT, INSERT or DELETE. Returns false
// on anything else.
bool ParseKey(const std::string& text, KeyPress& out);

struct Action {
    double time = 0.0;   // [s] since the start
    int line = 0;        // line number in the script, from 1
    ActionKind kind = ActionKind::FOCUS;
    std::string vessel;  // FOCUS, DOCK (first), UNDOCK, GENERIC, DELETE, HUD (may be empty)
    std::string vessel2; // DOCK (second)
    int port = 0;        // DOCK (first), UNDOCK
    int port2 = 0;       // DOCK (second)
    KeyPress key;        // KEY
    THGROUP_TYPE group = THGROUP_MAIN;  // THROTTLE
    double value = 0.0;  // THROTTLE level, ACCEL factor
    int msg = 0;         // GENERIC
    int prm = 0;         // GENERIC
    bool hasText = false;
    std::string text;    // TYPE text, GENERIC text, SAVE path
};

struct Script {
    std::string path;
    std::vector<Action> actions;  // in run order
};

constexpr std::size_t kMaxScriptBytes = 16u << 20;  // a larger file is not a mission script
constexpr std::size_t kMaxScriptLine = 65536;       // characters

// Parses a script text; source names it in messages. Throws InputError.
Script ParseScript(const std::string& text, const std::string& source);
// Reads and parses a script file. Throws InputError (also when unreadable).
Script LoadScript(const std::string& path);

// "file:line" of an action, for messages.
std::string Where(const Script& s, const Action& a);

}  // namespace hostsim
