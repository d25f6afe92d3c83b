// The timed command queue (a binary min-heap of TimedCommand by time over a
// growable array, with the standard heap algorithms) and the commands file
// that fills it: lines of a Modified Julian Date and a command.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "timed_command.h"

namespace commands {

// Longest command line (and commands-file line) taken, in characters.
inline constexpr std::size_t kMaxCommandLength = 1022;

using CommandQueue = std::vector<TimedCommand>;

// A file that loads itself (directly or through others) would grow the queue
// without end: the queue holds at most this many commands, and a commands
// file may be loaded by a command of a file nested at most this deep.
inline constexpr std::size_t kMaxQueuedCommands = 10000;
inline constexpr int kMaxLoadNesting = 64;

// Adds a command; logarithmic in the queue's length.
void PushCommand(CommandQueue& queue, TimedCommand command);

// True when the earliest command's time is at or before mjd (a constant-time
// look at the top).
inline bool CommandDue(const CommandQueue& queue, double mjd) { return !queue.empty() && mjd >= queue.front().time; }

// Takes out the earliest command when its time is at or before mjd: true and
// the command in out; otherwise false and the queue unchanged (a constant-time
// look at the top).
bool PopDueCommand(CommandQueue& queue, double mjd, TimedCommand& out);

// The command of one commands-file line (without its line break): true when
// the line holds one. Comments (";" first), and lines without a finite time
// or without text after it, hold none.
bool ParseCommandLine(const char* line, TimedCommand& out);

// What one reading of a commands file did.
struct ReadResult {
    int added = 0;    // commands queued
    int dropped = 0;  // commands not queued because the queue was full
};

// Reads a commands file's lines into the queue, each command with the given
// nesting. Lines longer than kMaxCommandLength are skipped; each skipped line
// adds one message to problems naming source and line number. Once the queue
// holds kMaxQueuedCommands, the file's further commands are counted as
// dropped, not queued.
ReadResult ReadCommandsLimited(std::FILE* in, const std::string& source, CommandQueue& queue,
                               std::vector<std::string>& problems, int nesting = 1);
// As ReadCommandsLimited; returns the number of commands added.
int ReadCommands(std::FILE* in, const std::string& source, CommandQueue& queue, std::vector<std::string>& problems);

// Opens and reads a commands file. False when it cannot be opened or is no
// regular file (the queue is then unchanged; problems says why for the latter).
// result (if given) tells what was queued.
bool LoadCommandsFile(const std::string& path, CommandQueue& queue, std::vector<std::string>& problems,
                      int nesting = 1, ReadResult* result = nullptr);

}  // namespace commands
