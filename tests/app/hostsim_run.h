// Helpers of the end-to-end tests: a temporary folder per test and a way to
// run the hostsim binary in it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace apptest {

struct RunResult {
    int status = -1;   // exit status; -1 when it did not exit normally
    std::string out;   // stdout
    std::string err;   // stderr
};

// The probe in a circular 400 km Earth orbit, as a ships-block entry.
std::string ProbeInOrbit(const std::string& name, double zOffset = 0.0, const std::string& cls = "Probe");
// A whole scenario around the given ships-block entries.
std::string Scenario(const std::string& ships);

std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Rows of a CSV file, split at commas (the tests' names hold none).
std::vector<std::vector<std::string>> ReadCsv(const std::string& path);
// Lines of a text.
std::vector<std::string> Lines(const std::string& text);

// In a child between fork and exec: every signal back to its default
// disposition and none blocked, whatever this process inherited or set.
void ResetSignalsForExec();
// Runs command with /bin/sh -c in a child that starts from that clean signal
// state; returns the wait status (-1 when it could not be started).
int RunShellCommand(const std::string& command);

class HostsimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file into the test's folder and returns its name.
    std::string Write(const std::string& name, const std::string& content);
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Runs "hostsim ARGS" in the test's folder; prefix goes before the command
    // in the shell (limits, traps).
    RunResult Hostsim(const std::string& args, const std::string& prefix = "");
    // Runs a shell command in the test's folder.
    RunResult Shell(const std::string& command);
    // Files of the test's folder.
    std::vector<std::string> Files() const;

    std::string dir_;
};

// Where the test modules are: Probe (the project's) and Marker (the tests').
inline std::string ProbeModules() { return TEST_MODULES_DIR; }
inline std::string MarkerModules() { return MARKER_MODULES_DIR; }

}  // namespace apptest
