// Outputs that would destroy an input or each other: every file a command
// reads or writes is compared with the others by what it is on disk (device
// and inode, links followed), so no spelling, absolute path, hard or symbolic
// link gets one past the check.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct FileUse {
    enum Kind {
        INPUT,     // read
        SCENARIO,  // the scenario, read whole before anything is written
        OUTPUT,    // written
        SAVE,      // the end state, which may replace the scenario it was loaded from
        SCRIPT_SAVE,  // a script's save: the script may write one file more than once
    };
    Kind kind;
    std::string what;  // as a message names it: "--log", "the scenario"
    std::string path;
};

// Throws InputError naming both when an output is the same file as an input
// or as another output (a SAVE may be the SCENARIO). Only regular files and
// names not yet taken are compared: a device or a FIFO is written into, never
// replaced, so /dev/null may serve several outputs. Files that do not exist
// yet are compared by their full path with links resolved.
void CheckNoClash(const std::vector<FileUse>& uses);

struct Script;

// The files every flight reads and writes: the scenario, the script, the
// commands files its typed or sent "LOAD COMMANDS" lines name and those the
// scenario's saved "QUEUED COMMAND" lines name, with every commands file they
// load in turn (read now, as deep as a vessel follows them), the script's
// saves, the end state (save, unless empty) and the log. The given flags say
// whether the save and the log were named by --save and --log, for messages.
std::vector<FileUse> FlightFiles(const std::string& scenario, const Script& script, const std::string& save,
                                 bool saveGiven, const std::string& log, bool logGiven);

// The file a typed command "LOAD COMMANDS FILE" reads (the command's words
// in any case), or "" when text is no such command.
std::string CommandsFileOf(const std::string& text);

}  // namespace hostsim
