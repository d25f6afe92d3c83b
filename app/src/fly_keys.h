// Keys of `hostsim fly`: what a terminal sends, turned into the host's own
// commands or into a key for the focused vessel.
//
// A terminal cannot send every combination the vessels use: Alt arrives as
// Esc before the key, and Ctrl exists only for letters. So Esc is also an Alt
// prefix typed on its own (Esc then c = Alt-C), and Ctrl-X is a Ctrl prefix
// for the rest (Ctrl-X 1 = Ctrl-1; Esc Ctrl-K or Ctrl-X Esc k = Ctrl-Alt-K).
#pragma once

#include <string>

#include "script.h"

namespace hostsim {

enum class FlyCommand {
    NONE,         // nothing yet (a prefix is pending) or an unknown key
    VESSEL_KEY,   // `key` goes to the focused vessel
    QUIT,         // q (asked once more while engines run)
    INTERRUPT,    // Ctrl-C: quit at once, status 130 as after SIGINT
    PAUSE,        // p or Space: pause or resume
    FASTER,       // + or =: time acceleration x10
    SLOWER,       // -: time acceleration /10
    NEXT_VESSEL,  // Tab: the focus moves to the next vessel
    SAVE,         // w: the state is written as a scenario
    HELP,         // h or ?: the key list shown or hidden
    THROTTLE_UP,    // ] or keypad +: the focused vessel's main engines 10 % up
    THROTTLE_DOWN,  // [ or keypad -: 10 % down
    THROTTLE_OFF,   // \ or keypad *: off
};

struct FlyEvent {
    FlyCommand command = FlyCommand::NONE;
    KeyPress key;  // VESSEL_KEY
};

// Terminal keys that are not characters, as the caller's terminal library
// reports them.
enum class SpecialKey { UP, DOWN, LEFT, RIGHT, INSERT, DELETE };

class FlyKeyDecoder {
public:
    // A byte or character code from the terminal (Esc is 27).
    FlyEvent Char(int c);
    // An arrow, Insert or Delete.
    FlyEvent Special(SpecialKey k);
    // The prefixes waiting for the next key, for the status line ("Alt-",
    // "Ctrl-", "Ctrl-Alt-" or "").
    std::string Pending() const;

private:
    FlyEvent Vessel(DWORD code, bool ctrl);
    bool alt_ = false;
    bool ctrl_ = false;
};

// "Ctrl-Alt-K", "Alt-C", "Down": a vessel key as the status line shows it.
std::string KeyName(const KeyPress& k);

}  // namespace hostsim
