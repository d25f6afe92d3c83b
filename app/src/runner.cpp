#include "runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "atomic_file.h"
#include "file_clash.h"
#include "hud_screen.h"
#include "script.h"
#include "script_executor.h"
#include "telemetry.h"
#include "text_util.h"
#include "vessel_state.h"
#include "world.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int sig) { gStopSignal = sig; }

// SIGINT and SIGTERM stop the run between frames; a second one, for a run
// stuck inside a frame or a module, ends the process at once (the handler
// is reset by the first). The handlers the runner replaced are restored when
// it ends.
class StopSignals {
public:
    StopSignals() {
        gStopSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        // Output piped into a reader that quits (| head) must not kill the
        // run before its files are written; the lost terminal text is all.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldPipe_ {};
};

void Out(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
}

// A vessel's motion as the checks after each frame read it: each part once,
// relative to its gravity reference (where a global position or velocity is
// finite exactly when the relative one is, the bodies' own being finite).
struct Motion {
    OBJHANDLE ref = nullptr;
    VECTOR3 pos{}, vel{}, spin{};
    MATRIX3 R{};
    double mass = 0;
};

Motion ReadMotion(const VESSEL& v) {
    Motion m;
    m.ref = v.GetGravityRef();
    if (m.ref) {
        v.GetRelativePos(m.ref, m.pos);
        v.GetRelativeVel(m.ref, m.vel);
    } else {
        v.GetGlobalPos(m.pos);
        v.GetGlobalVel(m.vel);
    }
    v.GetRotationMatrix(m.R);
    v.GetAngularVel(m.spin);
    m.mass = v.GetMass();
    return m;
}

// The first of position, velocity, attitude, spin and mass that is not
// finite, or null when all are.
const char* NonFinitePart(const Motion& m) {
    auto finite = [](const VECTOR3& x) { return std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z); };
    if (!finite(m.pos)) return "position";
    if (!finite(m.vel)) return "velocity";
    const MATRIX3& R = m.R;
    if (!finite({R.m11, R.m12, R.m13}) || !finite({R.m21, R.m22, R.m23}) || !finite({R.m31, R.m32, R.m33}))
        return "attitude";
    if (!finite(m.spin)) return "angular velocity";
    if (!std::isfinite(m.mass)) return "mass";
    return nullptr;
}

// What of a vessel's state a scenario could not hold: beyond the distance,
// speed or spin a scenario may give; empty when all is within them. Checked
// every frame, so it makes text only for a fault.
std::string BeyondScenario(const Motion& m) {
    auto len = [](const VECTOR3& x) { return std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z); };
    if (m.ref && len(m.pos) > host::kMaxScenarioDistance)
        return "distance of " + Format("%.10g", len(m.pos)) + " m from " + ObjectName(m.ref) + " is beyond 1e15 m";
    if (m.ref && len(m.vel) >= host::kMaxScenarioSpeed)
        return "speed of " + Format("%.10g", len(m.vel)) + " m/s relative to " + ObjectName(m.ref) +
               " is not below that of light";
    if (len(m.spin) > host::kMaxScenarioSpin)
        return "angular velocity of " + Format("%.10g", len(m.spin)) + " rad/s is beyond 1000 rad/s";
    return "";
}

std::string Km(const std::optional<double>& m) {
    return m ? Format("%.1f km", *m / 1000.0) : std::string("none");
}

// Where a vessel is and what it carries, as the host reports it: reference
// body, altitude, periapsis and apoapsis, mass and propellant.
std::string VesselLine(const VESSEL& v) {
    std::string s;
    const std::string ref = ObjectName(v.GetGravityRef());
    if (v.GroundContact()) {
        s += "landed on " + TerminalSafe(ref);
    } else {
        OrbitAltitudes alt = Altitudes(v);
        s += TerminalSafe(ref) + ", altitude " + Km(v.GetAltitude()) + ", Pe " + Km(alt.pe) + ", Ap " + ApoapsisText(alt);
    }
    return s + ", mass " + Format("%.1f kg", v.GetMass()) + ", propellant " + Format("%.1f kg", v.GetFuelMass());
}

// The stderr progress line: shown only on a terminal, once the run has taken
// more than `after` seconds of real time, then at most a few times a second.
class Progress {
public:
    Progress(bool enabled, double after) : enabled_(enabled), after_(after), start_(Clock::now()), last_(start_) {}
    void Update(double simTime) {
        if (!enabled_) return;
        auto now = Clock::now();
        double elapsed = Seconds(now - start_);
        if (elapsed < after_ || (shown_ && Seconds(now - last_) < 0.25)) return;
        last_ = now;
        char buf[128];
        std::snprintf(buf, sizeof buf, "\rt = %.1f s simulated, x%.1f real time ", simTime, simTime / elapsed);
        std::fputs(buf, stderr);
        shown_ = true;
    }
    void Clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    double Elapsed() const { return Seconds(Clock::now() - start_); }

private:
    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
    bool enabled_;
    double after_;  // [s] of real time
    Clock::time_point start_, last_;
    bool shown_ = false;
};

class Runner {
public:
    Runner(const RunOptions& opt, std::string modulesDir, std::string logPath)
        : opt_(opt), modulesDir_(std::move(modulesDir)), logPath_(std::move(logPath)),
          colour_(opt.colour == ColourMode::ALWAYS || (opt.colour == ColourMode::AUTO && isatty(STDOUT_FILENO))),
          progress_(!opt.quiet && isatty(STDERR_FILENO), opt.progressAfter) {}

    ~Runner() {
        // Lines the modules log while the world shuts down still get a time.
        if (world_) endTime_ = world_->SimTime();
        clock_ = nullptr;
        world_.reset();
    }

    int Fly();

private:
    void Note(const std::string& text);
    void Snapshot(OBJHANDLE h);
    void Summary(double realSeconds) const;
    void CheckFinite();

    const RunOptions& opt_;
    std::string modulesDir_;
    std::string logPath_;
    bool colour_;
    Progress progress_;
    Script script_;
    std::unique_ptr<LogLock> logLock_;  // held while the world writes the log
    std::unique_ptr<host::World> world_;
    host::World* clock_ = nullptr;  // world_ while it is whole
    double endTime_ = 0.0;
    std::unique_ptr<Telemetry> telemetry_;
    std::vector<host::HudText> lastHud_;
    std::string lastHudTitle_;
    double lastHudTime_ = -1.0;
    std::unique_ptr<ScriptExecutor> executor_;  // on world_
    std::size_t notReached_ = 0;
    std::vector<OBJHANDLE> checked_;  // CheckFinite's vessel list, kept between frames
};

// A line of the runner's own in the host log, so that the log alone tells
// what the script did and when.
void Runner::Note(const std::string& text) { world_->WriteLog("hostsim: " + text); }

void Runner::Snapshot(OBJHANDLE h) {
    VESSEL* v = world_->Interface(h);
    if (!v) return;
    lastHud_ = world_->DrawHUD(h, opt_.hudWidth, opt_.hudHeight);
    lastHudTime_ = world_->SimTime();
    char head[160];
    std::snprintf(head, sizeof head, "at t = %.1f s (MJD %.6f)", world_->SimTime(), world_->MJD());
    lastHudTitle_ = std::string("HUD of ") + v->GetName() + " " + head;
    std::string text = "=== " + TerminalSafe(lastHudTitle_) + " ===\n";
    std::vector<std::string> rows = LayoutHud(lastHud_, colour_);
    if (rows.empty()) {
        // The host's own view instead, so the snapshot still tells where the
        // vessel is and what it carries.
        std::string tanks;
        for (UINT i = 0; v->GetPropellantCount() > 1 && i < v->GetPropellantCount(); ++i)
            tanks += (i ? " + " : " (") + Format("%.1f", v->GetPropellantMass(v->GetPropellantHandleByIndex(i)));
        text += "(no HUD text) host: " + VesselLine(*v) + (tanks.empty() ? "" : tanks + ")") +
                ", accelerometer dV " + Format("%.1f m/s", world_->NonGravDeltaV(h)) + "\n";
    }
    for (const std::string& r : rows) text += r + "\n";
    progress_.Clear();
    Out(text);
    std::fflush(stdout);
}

// A state that is no longer finite is a fault of the physics or of a module,
// never a result, and one beyond what a scenario holds could not be flown on:
// the run stops before either is saved or reported.
void Runner::CheckFinite() {
    // The host's quick test clears the common case; each vessel is looked at
    // only when it cannot.
    if (world_->MotionsWithinScenario()) return;
    world_->Vessels(checked_);  // a kept buffer: the check allocates nothing
    for (OBJHANDLE h : checked_) {
        const VESSEL* v = world_->Interface(h);
        if (!v) continue;
        const Motion m = ReadMotion(*v);
        const char* part = NonFinitePart(m);
        // A save that could not be loaded again would be a lost state.
        const std::string beyond = part ? std::string() : BeyondScenario(m);
        if (!part && beyond.empty()) continue;
        const std::string who = "vessel '" + Printable(v->GetName()) + "': its ";
        const std::string at = " at t = " + Format("%.3f", world_->SimTime()) + " s";
        if (part)
            throw std::runtime_error(who + part + " is no longer a finite number" + at + "; the run stops, nothing saved");
        throw std::runtime_error(who + beyond + at + ", more than a scenario can hold; the run stops, nothing saved");
    }
}

void Runner::Summary(double realSeconds) const {
    const host::World& w = *world_;
    std::string s;
    char buf[256];
    std::snprintf(buf, sizeof buf, "Flew %.1f s of simulated time in %.2f s (x%.0f real time), %ld frames.\n",
                  w.SimTime(), realSeconds, realSeconds > 0 ? w.SimTime() / realSeconds : 0.0, w.FrameCount());
    s += buf;
    if (notReached_ > 0)
        s += std::to_string(notReached_) + " script action(s) after --until were not run.\n";
    std::snprintf(buf, sizeof buf, "Vessels at t = %.1f s (MJD %.6f):\n", w.SimTime(), w.MJD());
    s += buf;
    for (OBJHANDLE h : w.Vessels()) {
        VESSEL* v = w.Interface(h);
        if (!v) continue;
        s += "  " + TerminalSafe(v->GetName()) + " (" + TerminalSafe(v->GetClassNameA()) + "): " + VesselLine(*v) +
             "\n";
    }
    if (w.Vessels().empty()) s += "  (none)\n";
    s += "Log: " + TerminalSafe(logPath_) + "\n";
    if (!opt_.save.empty()) s += "Saved state: " + TerminalSafe(opt_.save) + "\n";
    if (telemetry_)
        s += "Telemetry: " + TerminalSafe(opt_.telemetry) + " (" + std::to_string(telemetry_->Rows()) + " rows)\n";
    if (!opt_.hudSvg.empty()) s += "HUD image: " + TerminalSafe(opt_.hudSvg) + "\n";
    Out(s);
}

int Runner::Fly() {
    StopSignals signals;  // from here on a signal stops the run between frames
    if (!opt_.script.empty()) script_ = LoadScript(opt_.script);

    // Before anything is written (the log is started afresh just below), no
    // output may be an input or another output.
    std::vector<FileUse> files = FlightFiles(opt_.scenario, script_, opt_.save, true, logPath_, !opt_.log.empty());
    if (!opt_.telemetry.empty()) files.push_back({FileUse::OUTPUT, "--telemetry", opt_.telemetry});
    if (!opt_.hudSvg.empty()) files.push_back({FileUse::OUTPUT, "--hud-svg", opt_.hudSvg});
    CheckNoClash(files);

    // Outputs that cannot be written fail now, not after the flight.
    if (!opt_.save.empty()) AtomicFile::CheckWritable(opt_.save);
    if (!opt_.hudSvg.empty()) AtomicFile::CheckWritable(opt_.hudSvg);
    logLock_ = std::make_unique<LogLock>(logPath_);
    world_ = MakeWorld(opt_.dt, opt_.accel, modulesDir_, logPath_);
    host::World& w = *world_;
    clock_ = world_.get();
    if (!opt_.quiet) {
        w.SetLogListener([this](const std::string& line) {
            char t[32];
            std::snprintf(t, sizeof t, "[%9.1f] ", clock_ ? clock_->SimTime() : endTime_);
            progress_.Clear();
            Out(t + TerminalSafe(line) + "\n");
        });
    }
    w.LoadScenario(opt_.scenario);
    // The script's focus starts as the host's first.
    executor_ = std::make_unique<ScriptExecutor>(w, script_, opt_.hudVessel,
                                                 [this](const std::string& text) { Note(text); },
                                                 [this](OBJHANDLE h) { Snapshot(h); });
    executor_->Check();
    CheckFinite();
    if (!opt_.hudVessel.empty() && !w.VesselByName(opt_.hudVessel))
        throw InputError("--hud: no vessel named '" + Printable(opt_.hudVessel) + "' in " + opt_.scenario +
                         "; expected the name of one of its vessels");
    if (!opt_.telemetry.empty()) telemetry_ = std::make_unique<Telemetry>(opt_.telemetry, w, opt_.telemetryState, opt_.telemetryPointing,
                                                                      opt_.telemetryPower);

    const double tol = 1e-3 * opt_.dt;  // frame times carry rounding from summing steps
    auto due = [&](double t) { return w.SimTime() >= t - tol; };
    const std::vector<Action>& actions = script_.actions;
    std::size_t next = 0;
    double telemetryIndex = 0, hudIndex = 0;
    long frames = 0;
    // The acceleration asked for (--accel, a script's accel) and the one the
    // frames last flew at, which a vessel may hold lower.
    double asked = w.TimeAcceleration(), flownLogged = asked;
    for (;;) {
        while (next < actions.size() && due(actions[next].time)) {
            const Action& a = actions[next++];
            executor_->Execute(a);
            if (a.kind == ActionKind::ACCEL) asked = flownLogged = w.TimeAcceleration();
        }
        // The next sample index straight from the time: a long accelerated
        // frame skips the samples it passed over in one step.
        auto nextIndex = [&](double index, double every) {
            index = std::max(index + 1.0, std::floor((w.SimTime() + tol) / every));
            while (due(index * every)) index += 1.0;
            return index;
        };
        if (telemetry_ && due(telemetryIndex * opt_.every)) {
            telemetry_->Sample(w, executor_->PendingDeletes());
            telemetryIndex = nextIndex(telemetryIndex, opt_.every);
        }
        if (opt_.hudEvery && due(hudIndex * *opt_.hudEvery)) {
            if (OBJHANDLE h = w.VesselByName(opt_.hudVessel); h && w.Interface(h)) Snapshot(h);
            hudIndex = nextIndex(hudIndex, *opt_.hudEvery);
        }
        if (opt_.until ? due(*opt_.until) : next == actions.size()) break;
        if (gStopSignal) throw Interrupted{w.SimTime()};
        double nextEvent = opt_.until.value_or(INFINITY);
        if (next < actions.size()) nextEvent = std::min(nextEvent, actions[next].time);
        // A module may ask for any acceleration; frames stay within the bounds
        // a run can fly.
        if (const double x = w.TimeAcceleration(); x > kMaxAccel || x < kMinAccel) {
            w.SetTimeAcceleration(std::clamp(x, kMinAccel, kMaxAccel));
            Note("time acceleration " + Format("%g", x) + " limited to " + Format("%g", w.TimeAcceleration()));
        }
        // A frame that time acceleration would carry past the next script
        // action or the end is shortened to land on it, but never below the
        // base step: at 1x the step stays fixed and an event between two
        // steps happens at the next one.
        const double accel = w.TimeAcceleration();
        w.Frame(std::max(nextEvent - w.SimTime(), w.Step()));
        if (const host::World::FrameLimits& held = w.LastFrameLimits();
            std::min(accel, held.maxAcceleration) != flownLogged) {
            flownLogged = std::min(accel, held.maxAcceleration);
            if (flownLogged != asked) {
                const VESSEL* by = held.maxAcceleration <= flownLogged ? w.Interface(held.heldBy) : nullptr;
                Note("time acceleration " + Format("%g", asked) + " asked, flown at " + Format("%g", flownLogged) +
                     (by ? " (held by " + std::string(by->GetName()) + ")" : std::string()));
            }
        }
        executor_->FrameDone();
        CheckFinite();
        if ((++frames & 63) == 0) progress_.Update(w.SimTime());
    }
    // A deletion takes effect at the end of a frame; the saved state and the
    // summary must not show a vessel the script deleted.
    if (!executor_->PendingDeletes().empty()) w.Frame();
    notReached_ = actions.size() - next;
    progress_.Clear();

    if (!opt_.hudVessel.empty() && lastHudTime_ != w.SimTime()) {
        if (OBJHANDLE h = w.VesselByName(opt_.hudVessel); h && w.Interface(h)) Snapshot(h);
    }
    if (!opt_.hudSvg.empty()) {
        if (lastHudTime_ < 0.0) {
            OBJHANDLE h = w.Focus();
            if (h && w.Interface(h)) {
                lastHud_ = w.DrawHUD(h, opt_.hudWidth, opt_.hudHeight);
                lastHudTitle_ = std::string("HUD of ") + w.Interface(h)->GetName();
            }
        }
        WriteFileAtomic(opt_.hudSvg, HudSvg(lastHud_, opt_.hudWidth, opt_.hudHeight, lastHudTitle_));
    }
    if (telemetry_) {
        telemetry_->Commit();
        for (const std::string& k : telemetry_->UnseenStateKeys()) {
            progress_.Clear();
            std::fflush(stdout);
            std::fputs(("hostsim: warning: --telemetry-state key '" + Printable(k) +
                        "' is in no vessel's saved state; its column is empty\n").c_str(), stderr);
        }
    }
    if (!opt_.save.empty()) WriteFileAtomic(opt_.save, w.SaveScenarioText());
    if (!opt_.quiet) Summary(progress_.Elapsed());
    std::fflush(stdout);
    return 0;
}

}  // namespace

std::string DefaultLogPath(const std::string& save, const std::string& scenario) {
    if (save.empty() && scenario.empty()) return "hostsim.log";
    if (save.empty()) {
        fs::path p = fs::path(scenario).filename();
        if (p.empty() || p == "." || p == "..") return "hostsim.log";
        if (p.extension() == ".scn") return p.replace_extension(".log").string();
        return p.string() + ".log";
    }
    fs::path p(save);
    if (p.extension() == ".scn") return p.replace_extension(".log").string();
    return save + ".log";
}

std::string ResolveModulesDir(const std::string& dir, const std::string& exeDir, const std::string& installed) {
    std::error_code ec;
    if (!dir.empty()) {
        if (!fs::is_directory(dir, ec))
            throw InputError("--modules " + Printable(dir, 200) + ": no such folder; expected the folder holding lib<Class>.so");
        return dir;
    }
    // Beside the program only, so that a program never loads the modules of
    // another build or install: the build's folder, then the installed one.
    std::vector<std::string> candidates;
    if (!exeDir.empty()) {
        candidates.push_back((fs::path(exeDir) / ".." / "modules").lexically_normal().string());
        if (!installed.empty()) candidates.push_back((fs::path(exeDir) / installed).lexically_normal().string());
    }
    for (const std::string& c : candidates) {
        if (fs::is_directory(c, ec)) return c;
    }
    std::string list;
    for (const std::string& c : candidates) list += (list.empty() ? "" : ", ") + c;
    throw InputError("no modules folder found (looked in " + (list.empty() ? "no folder" : list) +
                     "); expected --modules DIR");
}

std::string CheckInputs(const std::string& modulesDir, const std::string& scenario) {
    std::string exeDir;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) exeDir = exe.parent_path().string();
#ifdef HOSTSIM_INSTALLED_MODULES
    const std::string installed = HOSTSIM_INSTALLED_MODULES;
#else
    const std::string installed;
#endif
    std::string modules = ResolveModulesDir(modulesDir, exeDir, installed);

    // A clear message of our own for the commonest mistake, before the host
    // is involved.
    if (fs::is_directory(scenario, ec))
        throw InputError(scenario + ": cannot read the scenario: it is a folder; expected a scenario file");
    std::ifstream in(scenario);
    if (!in) throw InputError(scenario + ": cannot read the scenario: " + std::strerror(errno));
    return modules;
}

std::unique_ptr<host::World> MakeWorld(double dt, double accel, const std::string& modulesDir,
                                       const std::string& logPath) {
    if (struct stat st {}; stat(logPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or FIFO is not probed: opening a FIFO would wait for its reader.
        if (access(logPath.c_str(), W_OK) != 0)
            throw InputError(logPath + ": cannot write the log: " + std::strerror(errno));
    } else {
        std::FILE* f = std::fopen(logPath.c_str(), "w");
        if (!f) throw InputError(logPath + ": cannot write the log: " + std::strerror(errno));
        std::fclose(f);
    }
    host::WorldConfig cfg;
    cfg.step = dt;
    cfg.timeAcceleration = accel;
    cfg.modulesDir = modulesDir;
    cfg.logPath = logPath;
    cfg.keepLog = false;  // streamed to its file: a long run keeps no lines
    // Times as the printed run shows them: the log alone gives a report its events.
    cfg.logFileTimes = true;
    return std::make_unique<host::World>(cfg);
}

LogLock::LogLock(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw InputError(path + ": cannot write the log: " + std::strerror(errno));
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        close(fd_);
        fd_ = -1;
        if (e == EWOULDBLOCK) {
            throw InputError(path + ": another run is writing this log; expected --log naming a file of this run's own");
        }
        throw InputError(path + ": cannot lock the log: " + std::strerror(e));
    }
}

LogLock::~LogLock() {
    if (fd_ >= 0) close(fd_);  // the lock goes with it
}

int Run(const RunOptions& opt) {
    Runner runner(opt, CheckInputs(opt.modules, opt.scenario),
                  opt.log.empty() ? DefaultLogPath(opt.save, opt.scenario) : opt.log);
    return runner.Fly();
}

}  // namespace hostsim
