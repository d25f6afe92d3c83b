// The commands-file reader: whatever the bytes, every queued command has a
// finite time and a text of 1 to 1022 characters with no line break, and the
// queue gives them back in time order.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/timed_queue.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr) return 0;
    commands::CommandQueue queue;
    std::vector<std::string> problems;
    const int added = commands::ReadCommands(in, "fuzz.txt", queue, problems);
    std::fclose(in);
    fuzz::Check(added == static_cast<int>(queue.size()));
    double last = -INFINITY;
    commands::TimedCommand c;
    while (commands::PopDueCommand(queue, INFINITY, c)) {
        fuzz::Check(std::isfinite(c.time) && c.time >= last);
        fuzz::Check(!c.text.empty() && c.text.size() <= commands::kMaxCommandLength);
        fuzz::Check(c.text.find_first_of("\r\n") == std::string::npos);
        fuzz::Check(std::strlen(c.text.c_str()) == c.text.size());
        last = c.time;
    }
    fuzz::Check(queue.empty());
    return 0;
}
