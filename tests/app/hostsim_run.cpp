/*
 * Gives each end-to-end test a temporary folder, builds scenario text for it and runs shell
 * commands there. A run goes from Hostsim through Shell to RunShellCommand, which forks, resets
 * the signals and execs the shell; Shell then turns the wait status and two capture files into a
 * RunResult. The folder name in dir_ ties the steps together: SetUp fills it, paths and commands
 * are built from it, and TearDown removes the folder.
 */
#include "hostsim_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace apptest {

std::string ProbeInOrbit(const std::string& name, double zOffset, const std::string& cls) {
    // r = 6771000 m, v = sqrt(GM / r) = 7672.598 m/s along +z: circular.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%s:%s\n"
                  "  STATUS Orbiting Earth\n"
                  "  POS 6771000 0 %.3f\n"
                  "  VEL 0 0 7672.598\n"
                  "  ATT 0 0 0\n"
                  "  ANGVEL 0 0 0\n"
                  "END\n",
                  name.c_str(), cls.c_str(), zOffset);
    return buf;
}

std::string Scenario(const std::string& ships) {
    // ships has to end with a newline, or END_SHIPS would join its last line.
    return "# written by the hostsim tests\n"
           "BEGIN_ENVIRONMENT\n"
           "  SYSTEM Sol\n"
           "  DATE 51982.0\n"
           "END_ENVIRONMENT\n"
           "BEGIN_SHIPS\n" +
           ships + "END_SHIPS\n";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(ReadFile(path))) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream in(line);
        while (std::getline(in, cell, ',')) cells.push_back(cell);
        // getline yields no cell after a final comma: "a,b," gives a and b, and this adds the
        // empty third. An empty line stays a row with no cells.
        if (!line.empty() && line.back() == ',') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

void ResetSignalsForExec() {
    // Through the system call: the C library refuses to touch the two signals
    // it keeps for itself (32 and 33), and its posix_spawn and system() leave
    // those ignored in the child, which exec would pass on. A zeroed kernel
    // sigaction is SIG_DFL with no flags and an empty mask.
    const unsigned long dfl[4] = {0, 0, 0, 0};
    // The kernel refuses a set of another size; 64 signals at one bit each make 8 bytes.
    constexpr long kKernelSigsetBytes = 8;
    for (int sig = 1; sig <= 64; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        syscall(SYS_rt_sigaction, sig, dfl, nullptr, kKernelSigsetBytes);
    }
    const unsigned long long none = 0;
    // Unblocked last, so that a signal held back until now meets the default action and not a
    // handler inherited through fork.
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kKernelSigsetBytes);
}

int RunShellCommand(const std::string& command) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ResetSignalsForExec();
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and unflushed stdio buffers
        // copied from the parent, which would otherwise run or print twice.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

void HostsimTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "hostsim-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
}

void HostsimTest::TearDown() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string HostsimTest::Write(const std::string& name, const std::string& content) {
    std::ofstream out(Path(name), std::ios::binary);
    out << content;
    // The bare name is enough for a command line, because Shell changes into dir_ first; the
    // stream closes on return, so a later run sees the full content.
    return name;
}

RunResult HostsimTest::Hostsim(const std::string& args, const std::string& prefix) {
    return Shell(prefix + " '" HOSTSIM_EXE "' " + args);
}

RunResult HostsimTest::Shell(const std::string& command) {
    std::string cmd = "cd '" + dir_ + "' && " + command + " >'" + dir_ + "/.stdout' 2>'" + dir_ + "/.stderr'";
    int rc = RunShellCommand(cmd);
    RunResult r;
    if (rc != -1 && WIFEXITED(rc)) r.status = WEXITSTATUS(rc);
    r.out = ReadFile(dir_ + "/.stdout");
    r.err = ReadFile(dir_ + "/.stderr");
    // Removed before returning, so that Files() does not list the capture files.
    fs::remove(dir_ + "/.stdout");
    fs::remove(dir_ + "/.stderr");
    // Under the sanitizer build every run is also a memory and UB check.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    return r;
}

std::vector<std::string> HostsimTest::Files() const {
    std::vector<std::string> out;
    // Directory order is unspecified, so sort the result before comparing it with a fixed list.
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
}

}  // namespace apptest
