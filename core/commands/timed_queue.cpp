// Timed command queue and the commands-file reader.
#include "timed_queue.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace commands {

void PushCommand(CommandQueue& queue, TimedCommand command) {
    queue.push_back(std::move(command));
    std::push_heap(queue.begin(), queue.end(), LaterCommand{});
}

bool PopDueCommand(CommandQueue& queue, double mjd, TimedCommand& out) {
    if (!CommandDue(queue, mjd)) return false;
    std::pop_heap(queue.begin(), queue.end(), LaterCommand{});
    out = std::move(queue.back());
    queue.pop_back();
    return true;
}

bool ParseCommandLine(const char* line, TimedCommand& out) {
    if (line == nullptr || line[0] == ';') return false;
    char* end = nullptr;
    // Read in double precision: near MJD 55000 a single-precision time is off
    // by up to three minutes.
    const double time = std::strtod(line, &end);
    // No number, or none that orders the queue (a NaN would break the heap).
    if (end == line || !std::isfinite(time)) return false;
    const char* text = end;
    // Any run of white space, then the text up to a carriage return.
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    const std::size_t length = std::strcspn(text, "\r");
    if (length == 0) return false;
    out.time = time;
    out.text.assign(text, length);
    return true;
}

int ReadCommands(std::FILE* in, const std::string& source, CommandQueue& queue, std::vector<std::string>& problems) {
    return ReadCommandsLimited(in, source, queue, problems).added;
}

ReadResult ReadCommandsLimited(std::FILE* in, const std::string& source, CommandQueue& queue,
                               std::vector<std::string>& problems, int nesting) {
    ReadResult result;
    long lineNumber = 0;
    std::string line;
    line.reserve(kMaxCommandLength + 1);
    bool more = true;
    while (more) {
        // One line, its break removed; the characters past the limit are
        // read and dropped so that a long line costs no memory.
        line.clear();
        bool tooLong = false, nul = false;
        int c;
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
            if (c == '\0') nul = true;
            if (line.size() < kMaxCommandLength + 1) {
                line.push_back(static_cast<char>(c));
            } else {
                tooLong = true;
            }
        }
        more = c != EOF;
        if (!more && line.empty()) break;  // nothing after the last line break
        ++lineNumber;
        if (line.size() > kMaxCommandLength) tooLong = true;
        if (tooLong || nul) {
            problems.push_back("commands file " + source + " line " + std::to_string(lineNumber) +
                               (tooLong ? ": longer than 1022 characters, skipped"
                                        : ": holds a NUL character, skipped"));
            continue;
        }
        TimedCommand command;
        if (!ParseCommandLine(line.c_str(), command)) continue;
        if (queue.size() >= kMaxQueuedCommands) {
            ++result.dropped;
            continue;
        }
        command.nesting = nesting;
        PushCommand(queue, std::move(command));
        ++result.added;
    }
    return result;
}

bool LoadCommandsFile(const std::string& path, CommandQueue& queue, std::vector<std::string>& problems, int nesting,
                      ReadResult* result) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        problems.push_back("commands file " + path + ": " + std::strerror(errno));
        return false;
    }
    // Only a file has an end: a device or a pipe (/dev/zero, a FIFO) would
    // hold the simulation in this read for ever.
    struct stat info;
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(in);
        problems.push_back("commands file " + path + ": not a regular file");
        return false;
    }
    const ReadResult r = ReadCommandsLimited(in, path, queue, problems, nesting);
    if (result != nullptr) *result = r;
    std::fclose(in);
    return true;
}

}  // namespace commands
