// The timed command queue and the commands-file reader: ordering, one command
// per due check, comments, double-precision times and the lines skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/timed_queue.h"

namespace {

using commands::CommandQueue;
using commands::TimedCommand;

// Reads text as a commands file named "plan.txt".
CommandQueue Read(const std::string& text, std::vector<std::string>& problems, int* added = nullptr) {
    // The queue is built afresh for each call, so a test that loads two files calls ReadCommands
    // on the returned queue itself.
    CommandQueue q;
    // A tmpfile stream is binary, so the carriage returns and NUL characters in the tests reach
    // the reader unchanged.
    std::FILE* f = std::tmpfile();
    // An ASSERT would not compile here, since those macros return without a value.
    EXPECT_NE(f, nullptr);
    // Written by length, because a text may hold a NUL that would end an fputs early.
    std::fwrite(text.data(), 1, text.size(), f);
    // Switching a stream from writing to reading needs a reposition, and the reader must start at
    // the first byte.
    std::rewind(f);
    const int n = commands::ReadCommands(f, "plan.txt", q, problems);
    if (added) *added = n;
    std::fclose(f);
    return q;
}

// Texts in the order the due checks take them out, everything due.
std::vector<std::string> Drain(CommandQueue q) {
    // The queue comes in by value, so the caller's own stays full; 1e9 is later than any time
    // these tests load.
    std::vector<std::string> out;
    TimedCommand c;
    while (commands::PopDueCommand(q, 1e9, c)) out.push_back(c.text);
    return out;
}

TEST(TimedQueue, DescendingFileRunsAscendingOnePerCheck) {
    std::vector<std::string> problems;
    // File order is C, B, A, D, so neither reading it forwards nor backwards gives the expected
    // order.
    CommandQueue q = Read("55003 C\n55002 B\n55001 A\n55004 D", problems);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q.front().time, 55001.0) << "the top is the earliest";
    TimedCommand c;
    EXPECT_FALSE(commands::PopDueCommand(q, 55000.999, c));
    EXPECT_EQ(q.size(), 4u);
    // Two due at once come out in two checks, earliest first.
    ASSERT_TRUE(commands::PopDueCommand(q, 55002.5, c));
    EXPECT_EQ(c.text, "A");
    ASSERT_TRUE(commands::PopDueCommand(q, 55002.5, c));
    EXPECT_EQ(c.text, "B");
    // A and B are gone, and C at 55003 is still half a day ahead of 55002.5.
    EXPECT_FALSE(commands::PopDueCommand(q, 55002.5, c));
    ASSERT_TRUE(commands::PopDueCommand(q, 55003.0, c)) << "due at its own time";
    EXPECT_EQ(c.text, "C");
    EXPECT_TRUE(problems.empty());
}

TEST(TimedQueue, EqualTimesAllRunAndMergeWithLaterLoads) {
    std::vector<std::string> problems;
    // No order is promised among equal times, only that none is dropped as a duplicate.
    CommandQueue q = Read("10 X1\n10 X2\n10 X3\n5 E\n", problems);
    std::FILE* f = std::tmpfile();
    std::fputs("7 M\n20 Z\n", f);
    std::rewind(f);
    commands::ReadCommands(f, "second.txt", q, problems);
    std::fclose(f);
    std::vector<std::string> order = Drain(q);
    // Stops the test before order[5] could be read past the end.
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], "E");
    EXPECT_EQ(order[1], "M");
    // The three at time 10 in some order the heap chose.
    std::vector<std::string> ties(order.begin() + 2, order.begin() + 5);
    std::sort(ties.begin(), ties.end());
    EXPECT_EQ(ties, (std::vector<std::string>{"X1", "X2", "X3"}));
    EXPECT_EQ(order[5], "Z");
}

TEST(TimedQueue, LineForms) {
    struct Row {
        const char* line;
        bool taken;
        double time;
        const char* text;
    };
    const Row rows[] = {
        {"55000.5 TRACK SUN ON", true, 55000.5, "TRACK SUN ON"},
        {"55000.5\tPDOT 1", true, 55000.5, "PDOT 1"},
        {"55000.5PDOT 1", true, 55000.5, "PDOT 1"},
        {"  55000.5   SHUTDOWN NOW", true, 55000.5, "SHUTDOWN NOW"},
        {"55000.5 PDOT 1\r", true, 55000.5, "PDOT 1"},
        {"55000.5 PDOT 1\rYDOT 2", true, 55000.5, "PDOT 1"},
        {"1e1 X", true, 10.0, "X"},
        // Double precision: single precision would make this 55000.0.
        {"55000.0010 PDOT 1", true, 55000.0010, "PDOT 1"},
        {"51982.123456789012 X", true, 51982.123456789012, "X"},
        {";55000 PDOT 1", false, 0, nullptr},
        {"; comment", false, 0, nullptr},
        {"", false, 0, nullptr},
        {"   ", false, 0, nullptr},
        {"PDOT 1", false, 0, nullptr},
        {"55000", false, 0, nullptr},
        {"55000   ", false, 0, nullptr},
        {"55000 \r", false, 0, nullptr},
        {"nan PDOT 1", false, 0, nullptr},
        {"inf PDOT 1", false, 0, nullptr},
        {"1e999 PDOT 1", false, 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        TimedCommand c;
        ASSERT_EQ(commands::ParseCommandLine(r.line, c), r.taken);
        // Rows not taken carry a null text, which must not be compared with a std::string.
        if (!r.taken) continue;
        // Compared exactly: near 55000 single-precision values lie 1/256 apart, so 0.001 would be
        // lost.
        EXPECT_EQ(c.time, r.time);
        EXPECT_EQ(c.text, r.text);
    }
}

TEST(TimedQueue, FileLinesSkippedAndReported) {
    // 13 + 1100 = 1113 characters, past the limit of 1022.
    const std::string longLine = "55000 PDOT 1 " + std::string(1100, 'x');
    const std::string limitLine = "55002 " + std::string(1022 - 6, 'y');  // exactly 1022 characters
    std::vector<std::string> problems;
    int added = 0;
    // The explicit length 10 keeps the NUL and what follows it; without it the string would end at
    // "55004 C".
    CommandQueue q = Read("; plan\r\n55001 A\r\n\n" + longLine + "\n55003 B\n" + limitLine + "\n" +
                              std::string("55004 C\0D\n", 10) + "55005 E",
                          problems, &added);
    // A, B, the line of 1022 characters and E; the comment and the empty line add nothing and
    // report nothing.
    EXPECT_EQ(added, 4);
    const std::vector<std::string> order = Drain(q);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], "A") << "the carriage return ends the text";
    EXPECT_TRUE(order[1] == std::string(1022 - 6, 'y')) << "a line of 1022 characters is taken whole";
    EXPECT_EQ(order[2], "B") << "the tail of the long line is no command of its own";
    EXPECT_EQ(order[3], "E") << "the last line needs no line break";
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "commands file plan.txt line 4: longer than 1022 characters, skipped");
    EXPECT_EQ(problems[1], "commands file plan.txt line 7: holds a NUL character, skipped");
}

TEST(TimedQueue, MissingFileLeavesTheQueue) {
    CommandQueue q;
    std::vector<std::string> problems;
    // One command is queued beforehand to show that a failed load neither clears nor adds to the
    // queue.
    commands::PushCommand(q, {1.0, "A"});
    EXPECT_FALSE(commands::LoadCommandsFile("/nonexistent/dir/plan.txt", q, problems));
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(problems, std::vector<std::string>{"commands file /nonexistent/dir/plan.txt: No such file or directory"});
}

}  // namespace
