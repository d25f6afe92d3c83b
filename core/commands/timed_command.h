// A command of the command language with the date it is due at.
#pragma once

#include <string>

namespace commands {

struct TimedCommand {
    double time = 0.0;  // Modified Julian Date
    std::string text;   // at most 1022 characters
    // Commands files between the pilot and this command: 1 for a line of a
    // file the pilot loaded, 2 for one loaded by a command of that file...
    int nesting = 1;
};

// Heap order for the standard heap algorithms that puts the earliest time on top.
struct LaterCommand {
    bool operator()(const TimedCommand& a, const TimedCommand& b) const { return a.time > b.time; }
};

}  // namespace commands
