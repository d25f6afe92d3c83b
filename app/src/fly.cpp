#include "fly.h"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "file_clash.h"
#include "fly_keys.h"
#include "fly_state.h"
#include "hud_screen.h"
#include "runner.h"
#include "script_executor.h"
#include "telemetry.h"
#include "text_util.h"
#include "vessel_state.h"
#include "world.h"

namespace hostsim {

namespace {

volatile std::sig_atomic_t gFlySignal = 0;

// The terminal's modes before the screen took it over, for a handler that
// must give them back without the screen's help (tcsetattr may be called
// from a signal handler; the screen's own calls may not).
struct termios gSavedModes {};
volatile std::sig_atomic_t gModesSaved = 0;
constexpr char kPasteModeOff[] = "\033[?2004l";

void RestoreModesNow() {
    if (!gModesSaved) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedModes);
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kPasteModeOff, sizeof kPasteModeOff - 1);
}

// The status a flight ended by sig exits with: 130 for the ways out the
// keys list names (SIGINT, SIGTERM, SIGHUP), else 128 + the signal, as a
// shell reports a process it ended.
int StatusOf(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP ? 130 : 128 + sig; }

// The first signal is seen between frames and ends the flight the usual way;
// a second, for a flight stuck inside a frame, ends it at once.
extern "C" void OnFlySignal(int sig) {
    if (gFlySignal != 0) {
        RestoreModesNow();
        _exit(StatusOf(sig));
    }
    gFlySignal = sig;
}

// A crash must not leave the terminal in raw mode behind it.
extern "C" void OnFatalSignal(int sig) {
    RestoreModesNow();
    endwin();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Every signal whose default would end the process ends the flight through
// the screen's own way out, so the terminal is always given back; faults are
// passed on after the modes are restored. The handlers replaced are put back
// when the flight ends.
class FlySignals {
public:
    FlySignals() {
        gFlySignal = 0;
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGXCPU, SIGXFSZ, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
                        SIGSTKFLT,
#endif
                    })
            Install(sig, OnFlySignal, 0);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnFlySignal, 0);
        for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
            Install(sig, OnFatalSignal, SA_RESETHAND);
    }
    ~FlySignals() {
        for (const auto& [sig, old] : old_) sigaction(sig, &old, nullptr);
    }
    FlySignals(const FlySignals&) = delete;
    FlySignals& operator=(const FlySignals&) = delete;

private:
    void Install(int sig, void (*handler)(int), int flags) {
        struct sigaction sa {}, old {};
        sa.sa_handler = handler;
        sa.sa_flags = flags;
        sigemptyset(&sa.sa_mask);
        if (sigaction(sig, &sa, &old) == 0) old_.emplace_back(sig, old);
    }
    std::vector<std::pair<int, struct sigaction>> old_;
};

// ANSI SGR foreground codes of the HUD layout to curses colour pairs.
int PairOfSgr(int code) {
    if (code >= 30 && code <= 37) return 1 + (code - 30);
    if (code >= 90 && code <= 97) return 9 + (code - 90);
    return 0;
}

// Key codes of the keypad's +, - and * (the host's main-engine keys).
constexpr int kKeypadPlus = KEY_MAX + 1;
constexpr int kKeypadMinus = KEY_MAX + 2;
constexpr int kKeypadStar = KEY_MAX + 3;
// What a terminal in bracketed-paste mode sends around pasted text, as keys.
constexpr int kPasteBegin = KEY_MAX + 4;
constexpr int kPasteEnd = KEY_MAX + 5;

// The terminal, taken over for the flight and handed back whatever happens.
class Screen {
public:
    Screen() {
        std::setlocale(LC_ALL, "");
        utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        if (tcgetattr(STDIN_FILENO, &gSavedModes) == 0) gModesSaved = 1;
        term_ = newterm(nullptr, stdout, stdin);
        if (term_ == nullptr) {
            gModesSaved = 0;
            throw InputError("hostsim fly: cannot use this terminal (is TERM set?)");
        }
        // Bracketed paste: the terminal marks pasted text, so that a paste
        // is never read as keys.
        define_key("\033[200~", kPasteBegin);
        define_key("\033[201~", kPasteEnd);
        std::fputs("\033[?2004h", stdout);
        std::fflush(stdout);
        raw();  // Ctrl-C, Ctrl-Y and the like arrive as keys
        noecho();
        keypad(stdscr, TRUE);
        // The keypad's +, - and * in application mode, which curses has no names for.
        define_key("\033Ok", kKeypadPlus);
        define_key("\033Om", kKeypadMinus);
        define_key("\033Oj", kKeypadStar);
        set_escdelay(25);
        curs_set(0);
        if (has_colors()) {
            start_color();
            use_default_colors();
            const short base[8] = {COLOR_BLACK, COLOR_RED, COLOR_GREEN, COLOR_YELLOW,
                                   COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN, COLOR_WHITE};
            for (short i = 0; i < 8; ++i) {
                init_pair(static_cast<short>(1 + i), base[i], -1);
                init_pair(static_cast<short>(9 + i), base[i], -1);
            }
        }
    }
    ~Screen() {
        std::fputs(kPasteModeOff, stdout);
        std::fflush(stdout);
        endwin();
        delscreen(term_);
        gModesSaved = 0;
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Text at (row, col), cut at the screen's edge; bytes are UTF-8 (the
    // layout's Latin-1 characters), shown as '?' on a terminal without it.
    void Put(int row, int col, const std::string& text, attr_t attr = A_NORMAL) const {
        if (row < 0 || row >= LINES || col >= COLS) return;
        attron(attr);
        move(row, col);
        int column = col;
        for (std::size_t i = 0; i < text.size() && column < COLS; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c & 0xC0) == 0x80) {
                if (utf8_) addch(c);
                continue;
            }
            if (c >= 0x80 && !utf8_) {
                addch('?');
            } else {
                addch(c);
            }
            ++column;
        }
        attroff(attr);
    }

    // One row of the HUD layout with its ANSI colours.
    void PutHudLine(int row, int col, int width, const std::string& line) const {
        attr_t attr = A_NORMAL;
        std::string run;
        int used = 0;
        auto flush = [&] {
            if (run.empty() || used >= width) return;
            Put(row, col + used, run, attr);
            for (unsigned char c : run)
                if ((c & 0xC0) != 0x80) ++used;
            run.clear();
        };
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
                flush();
                std::size_t end = line.find('m', i);
                if (end == std::string::npos) break;
                const int code = std::atoi(line.substr(i + 2, end - i - 2).c_str());
                const int pair = PairOfSgr(code);
                attr = pair && has_colors() ? COLOR_PAIR(pair) | (code >= 90 ? A_BOLD : A_NORMAL) : A_NORMAL;
                i = end;
            } else {
                run += line[i];
            }
        }
        flush();
    }

private:
    SCREEN* term_ = nullptr;
    bool utf8_ = false;
};

// The thrust [N] the vessel's thrusters gave in the last physics step: the
// sum of each one's force (the level the host applied times its thrust at
// the ambient pressure, along its direction), so that engines outside the
// main group count and opposed RCS pairs cancel.
double Thrust(const host::World& w, OBJHANDLE h) {
    const VESSEL* v = w.Interface(h);
    if (v == nullptr) return 0.0;
    VECTOR3 f{0, 0, 0};
    const double p = v->GetAtmPressure();
    for (UINT i = 0; i < v->GetThrusterCount(); ++i) {
        THRUSTER_HANDLE th = v->GetThrusterHandleByIndex(i);
        VECTOR3 dir;
        v->GetThrusterDir(th, dir);
        f = f + dir * (w.AppliedThrusterLevel(h, th) * v->GetThrusterMax(th, p));
    }
    return std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
}

std::string Km(const std::optional<double>& m) { return m ? Format("%.1f km", *m / 1000.0) : std::string("none"); }

constexpr int kLogLines = 200;           // kept for the host panel
constexpr double kMaxStepWall = 0.04;    // [s] of frames a tick may spend, so keys stay responsive
constexpr double kMaxOwed = 0.5;         // [s] of real time the simulation may fall behind and catch up
constexpr int kTickMs = 30;              // key wait per tick
constexpr int kPanelWidth = 46;          // host panel beside the HUD
constexpr int kHudColumns = 128;         // 1024 px / 8 px

// The keys a vessel class takes, for the key list.
std::vector<std::string> VesselKeys(const std::string& cls) {
    if (cls == "Pelmarin")
        return {
            "Keys of a Pelmarin (free flight):",
            "  Alt-C       command box",
            "  Alt-M       commanded dV box (engines off);",
            "              then ] starts the burn",
            "  Alt-P       RA/Dec box, or end point tracking",
            "  Alt-S       Sun tracking on / off",
            "  Alt-L       autopilot on / off",
            "  Ctrl-K      shut the engines down",
            "  Ctrl-Y      next HUD page",
            "  Ctrl-X 1/2/3 autopilot channels",
            "  arrows      rates (autopilot on), else",
            "              the selected engines' gimbals",
            "  Insert/Del  roll rate",
            "  Alt-1/2/3   select an engine (running);",
            "  Alt-8 none, Alt-0 straighten, Alt-4/5 cant",
            "  K           fold / unfold the wings",
        };
    if (cls == "Brantovelmisar") return {"A Brantovelmisar takes no keys."};
    if (cls == "Probe")
        return {"Keys of a Probe:", "  M           main engine to full", "  K           main engine off",
                "  Alt-C       the Probe command box"};
    return {"Keys of " + TerminalSafe(cls) + ": not listed here."};
}

class Flight {
public:
    Flight(const FlyOptions& opt, std::string modules, std::string logPath)
        : opt_(opt), modules_(std::move(modules)), logPath_(std::move(logPath)),
          savePath_(opt.save.empty() ? "fly-save.scn" : opt.save) {}
    // The terminal first; then the world, whose modules may still log while
    // it ends, before the log lines they would be kept in.
    ~Flight() {
        screen_.reset();
        if (world_) world_->SetLogListener(nullptr);
        world_.reset();
    }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;

    int Run();

private:
    void Load();
    void HandleKey(int ch);
    void HandleBoxKey(int ch);
    void HandlePaste(int ch);
    void EndPaste();
    void Enter();
    void TypeChar(int ch);
    void DropRestOfRead();
    void Command(const FlyEvent& e);
    void Advance(double wall);
    void Draw() const;
    std::vector<std::string> HostView() const;
    void Say(const std::string& s) { message_ = s; }
    // What the pilot did, in the log: a report of the flight lists it.
    void Record(const std::string& s) { world_->WriteLog("hostsim fly: " + s); }
    void SampleTelemetry();
    void Throttle(FlyCommand c);
    void NoteHeldAcceleration();
    std::string EnginesRunning() const;

    const FlyOptions& opt_;
    std::string modules_, logPath_, savePath_;
    Script script_;
    std::size_t next_ = 0;
    std::unique_ptr<LogLock> logLock_;  // held while the world writes the log
    std::unique_ptr<host::World> world_;
    std::unique_ptr<ScriptExecutor> executor_;  // on world_
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Telemetry> telemetry_;
    double telemetryIndex_ = 0;  // the next row is due at this multiple of every
    FlyKeyDecoder keys_;
    std::deque<std::string> log_;
    std::string message_;
    std::string boxText_;
    bool paused_ = false;
    bool help_ = false;
    bool quit_ = false;
    bool quitAsked_ = false;    // q was pressed once while engines ran
    bool interrupted_ = false;  // Ctrl-C: the status is 130, as after SIGINT
    double owed_ = 0.0;  // [s] simulated time due but not flown yet
    // A paste (between the terminal's paste marks): its first line goes into
    // the open box, the rest is dropped, never read as keys.
    struct Paste {
        bool active = false;
        bool entered = false;        // a pasted line break ended the entry
        bool noBox = false;          // no box was open when it began
        std::size_t dropped = 0;     // characters after the entry, line breaks not counted
        std::size_t refused = 0;     // Tabs, control and non-ASCII bytes
        std::size_t overflow = 0;    // characters past what the box holds
        std::chrono::steady_clock::time_point last;  // of its latest character
    } paste_;
    bool entryEnded_ = false;  // Enter answered the box since the last read
    double wanted_ = 1.0;  // the time acceleration the pilot asked for
    std::string held_;     // why it is lower, while it is
};

void Flight::Load() {
    if (!opt_.script.empty()) script_ = LoadScript(opt_.script);
    std::vector<FileUse> files =
        FlightFiles(opt_.scenario, script_, savePath_, !opt_.save.empty(), logPath_, !opt_.log.empty());
    if (!opt_.telemetry.empty()) files.push_back({FileUse::OUTPUT, "--telemetry", opt_.telemetry});
    CheckNoClash(files);
    logLock_ = std::make_unique<LogLock>(logPath_);
    world_ = MakeWorld(opt_.dt, opt_.accel, modules_, logPath_);
    world_->SetLogListener([this](const std::string& line) {
        char t[32];
        std::snprintf(t, sizeof t, "[%8.1f] ", world_ ? world_->SimTime() : 0.0);
        log_.push_back(t + TerminalSafe(line));
        while (log_.size() > kLogLines) log_.pop_front();
    });
    world_->LoadScenario(opt_.scenario);
    // The first vessel has the focus until the pilot or the script moves it.
    const std::vector<OBJHANDLE> vessels = world_->Vessels();
    if (!vessels.empty()) world_->SetFocus(vessels.front());
    // The script's notes go to the log and the message line; the HUD is on
    // the screen all along.
    executor_ = std::make_unique<ScriptExecutor>(
        *world_, script_, "",
        [this](const std::string& text) {
            world_->WriteLog("hostsim fly: " + text);
            Say("script: " + TerminalSafe(text));
        },
        [](OBJHANDLE) {});
    // A mistake in the script stops the flight now, not halfway.
    executor_->Check();
    wanted_ = world_->TimeAcceleration();
    if (!opt_.telemetry.empty())
        telemetry_ = std::make_unique<Telemetry>(opt_.telemetry, *world_, opt_.telemetryState, opt_.telemetryPointing,
                                                 opt_.telemetryPower);
}

// A row when one is due, on the same grid of times as hostsim run's.
void Flight::SampleTelemetry() {
    host::World& w = *world_;
    const double tol = 1e-3 * w.Step();
    if (!telemetry_ || w.SimTime() < telemetryIndex_ * opt_.every - tol) return;
    telemetry_->Sample(w, executor_->PendingDeletes());
    telemetryIndex_ = std::max(telemetryIndex_ + 1.0, std::floor((w.SimTime() + tol) / opt_.every));
    while (w.SimTime() >= telemetryIndex_ * opt_.every - tol) telemetryIndex_ += 1.0;
}

// The time acceleration flown is lower than the one asked for: the status
// line says which vessel holds it there and why, worked out anew each frame
// from what the host flew the frame at (the factor set, or the cap a
// vessel's frame limits put in force) and the vessel it names, so the reason
// is the one in force now.
void Flight::NoteHeldAcceleration() {
    host::World& w = *world_;
    const host::World::FrameLimits& limits = w.LastFrameLimits();
    const bool capped = limits.maxAcceleration < w.TimeAcceleration();
    const double flown = capped ? limits.maxAcceleration : w.TimeAcceleration();
    if (flown >= wanted_) {
        held_.clear();
        return;
    }
    char x[64];
    std::snprintf(x, sizeof x, "x%g asked, held at x%g", wanted_, flown);
    held_ = x;
    // The vessel the host names first; else the one whose modes cap it there
    // (a module that lowered the factor itself).
    std::vector<OBJHANDLE> vessels = w.Vessels();
    if (capped && limits.heldBy) {
        vessels.erase(std::remove(vessels.begin(), vessels.end(), limits.heldBy), vessels.end());
        vessels.insert(vessels.begin(), limits.heldBy);
    }
    for (OBJHANDLE h : vessels) {
        VESSEL* v = w.Interface(h);
        if (!v) continue;
        const std::string why = HeldReason(ReadModuleModes(w.SavedStateLines(h)), flown);
        if (!why.empty() || (capped && h == limits.heldBy)) {
            held_ += " by " + TerminalSafe(v->GetName()) + (why.empty() ? std::string() : ": " + why);
            return;
        }
    }
    held_ += ": no vessel holds it there now (+ asks again)";
}

// The vessels whose engines run (or whose ullage burns), by name, or "".
std::string Flight::EnginesRunning() const {
    std::string names;
    for (OBJHANDLE h : world_->Vessels()) {
        const VESSEL* v = world_->Interface(h);
        if (!v) continue;
        const ModuleModes m = ReadModuleModes(world_->SavedStateLines(h));
        if (m.enginesRunning || m.ullage) names += (names.empty() ? "" : ", ") + TerminalSafe(v->GetName());
    }
    return names;
}

// The pilot's main-engine keys, in steps of a tenth, on the focused vessel.
void Flight::Throttle(FlyCommand c) {
    host::World& w = *world_;
    VESSEL* v = w.Interface(w.Focus());
    if (v == nullptr) {
        Say("no vessel has the focus");
        return;
    }
    if (!v->GetThrusterGroupHandle(THGROUP_MAIN)) {
        Say(TerminalSafe(v->GetName()) + " has no main engines");
        return;
    }
    // A burn set with "BURN AT" flies itself: a throttle step would start it
    // early in whatever attitude the ship has, and a cancel by a stray key
    // could not be undone (the xenon after it blocks a restart for hours).
    // So the keys refuse; Ctrl-K is the deliberate way to cancel it.
    const ModuleModes modes = ReadModuleModes(w.SavedStateLines(w.Focus()));
    if (const std::string no = ThrottleRefusal(modes); !no.empty()) {
        Say(no);
        return;
    }
    const double now = v->GetThrusterGroupLevel(THGROUP_MAIN);
    double level = 0.0;
    if (c == FlyCommand::THROTTLE_UP) level = std::min(1.0, std::round(now * 10.0 + 1.0) / 10.0);
    if (c == FlyCommand::THROTTLE_DOWN) level = std::max(0.0, std::round(now * 10.0 - 1.0) / 10.0);
    const bool starts = now <= 0.0 && level > 0.0 && !modes.enginesRunning && !modes.ullage;
    std::string note;
    if (starts && modes.commandedDv <= 0.0) {
        // Said before the ullage begins (in the next frame), on screen and in
        // the log: without a dV the burn has no cut-off of its own.
        note = "open burn, no dV set: the engines run until Ctrl-K or fuel low";
        w.WriteLog("hostsim fly: " + TerminalSafe(v->GetName()) + ": " + note);
    } else if (starts) {
        note = Format("burn for the commanded dV %.2f m/s", modes.commandedDv);
    } else if (modes.enginesRunning || modes.ullage) {
        note = "the burn follows the reactors' own sequence: Ctrl-K shuts them down";
    }
    v->SetThrusterGroupLevel(THGROUP_MAIN, level);
    Say(Format("main engines %.0f %%", level * 100.0) + (note.empty() ? "" : "; " + note));
    Record(Format("main engines %.0f %% on ", level * 100.0) + v->GetName());
}

// Frames for wall seconds of real time at the present acceleration, running
// the script's actions as they fall due.
void Flight::Advance(double wall) {
    host::World& w = *world_;
    if (paused_) return;
    owed_ = std::min(owed_ + wall * w.TimeAcceleration(), kMaxOwed * w.TimeAcceleration());
    const auto start = std::chrono::steady_clock::now();
    const double tol = 1e-3 * w.Step();
    for (;;) {
        while (next_ < script_.actions.size() && w.SimTime() >= script_.actions[next_].time - tol) {
            executor_->Execute(script_.actions[next_++]);
            wanted_ = w.TimeAcceleration();  // a script's accel is asked for as the pilot's is
        }
        SampleTelemetry();
        const double frame = w.Step() * w.TimeAcceleration();
        if (owed_ < frame) break;
        const double before = w.SimTime();
        w.Frame();  // a vessel's limits may make it shorter
        executor_->FrameDone();
        NoteHeldAcceleration();
        owed_ -= w.SimTime() - before;
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (spent > kMaxStepWall) {
            owed_ = 0.0;  // too slow for this acceleration: fall behind rather than freeze the keys
            break;
        }
    }
}

void Flight::Command(const FlyEvent& e) {
    host::World& w = *world_;
    // Any key but a second q answers the question "q again quits" with no.
    if (e.command != FlyCommand::QUIT && e.command != FlyCommand::NONE) quitAsked_ = false;
    switch (e.command) {
        case FlyCommand::NONE:
            break;
        case FlyCommand::VESSEL_KEY: {
            VESSEL* v = w.Interface(w.Focus());
            if (v == nullptr) {
                Say("no vessel has the focus");
                break;
            }
            const int r = w.PressKey(e.key.code, e.key.ctrl, e.key.alt, e.key.shift);
            Say(KeyName(e.key) + (r ? "" : ": not taken by " + TerminalSafe(v->GetName())));
            Record("key " + KeyName(e.key) + " on " + v->GetName() + (r ? " (consumed)" : " (not consumed)"));
            if (w.InputBoxOpen()) boxText_.clear();
            break;
        }
        case FlyCommand::QUIT:
            if (!quitAsked_ && !EnginesRunning().empty()) {
                quitAsked_ = true;
                Say("the engines of " + EnginesRunning() + " are running: q again quits (nothing is saved; w saves)");
                return;
            }
            quit_ = true;
            break;
        case FlyCommand::INTERRUPT:
            interrupted_ = true;
            quit_ = true;
            break;
        case FlyCommand::PAUSE:
            paused_ = !paused_;
            owed_ = 0.0;
            Record(paused_ ? "paused" : "resumed");
            break;
        case FlyCommand::FASTER:
        case FlyCommand::SLOWER: {
            const double x = w.TimeAcceleration() * (e.command == FlyCommand::FASTER ? 10.0 : 0.1);
            w.SetTimeAcceleration(std::clamp(x, kMinAccel, kMaxAccel));
            wanted_ = w.TimeAcceleration();
            held_.clear();
            owed_ = 0.0;
            Record("time acceleration " + Format("%g", w.TimeAcceleration()));
            break;
        }
        case FlyCommand::THROTTLE_UP:
        case FlyCommand::THROTTLE_DOWN:
        case FlyCommand::THROTTLE_OFF:
            Throttle(e.command);
            break;
        case FlyCommand::NEXT_VESSEL: {
            const std::vector<OBJHANDLE> vs = w.Vessels();
            if (vs.empty()) break;
            auto it = std::find(vs.begin(), vs.end(), w.Focus());
            executor_->SetFocus(it == vs.end() || it + 1 == vs.end() ? vs.front() : *(it + 1));
            if (const VESSEL* f = w.Interface(w.Focus())) Record(std::string("focus ") + f->GetName());
            break;
        }
        case FlyCommand::SAVE:
            try {
                WriteFileAtomic(savePath_, w.SaveScenarioText());
                Say("saved the state to " + TerminalSafe(savePath_));
                Record("saved the state to " + savePath_);
            } catch (const std::exception& ex) {
                Say(std::string("save failed: ") + TerminalSafe(ex.what()));
            }
            break;
        case FlyCommand::HELP:
            help_ = !help_;
            break;
    }
}

std::string Characters(std::size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

// The most a box holds: what the host's input-box buffer has room for.
constexpr std::size_t kMaxEntry = 1023;

void Flight::Enter() {
    const std::string text = boxText_;
    boxText_.clear();
    const host::InputBox* box = world_->PendingInputBox();
    const std::string title = box ? box->title : std::string();
    const bool closed = world_->AnswerInputBox(text);
    Record("type '" + text + "' into \"" + title + "\"" + (closed ? "" : " (the box stays open)"));
    Say("entered '" + TerminalSafe(text) + "'" + (closed ? "" : " (the box stays open)"));
    entryEnded_ = true;
}

// A character for the box: printable ASCII only, and no more than it holds;
// anything else is refused with a note rather than lost unseen.
void Flight::TypeChar(int ch) {
    const bool text = ch >= 32 && ch < 127;
    if (text && boxText_.size() < kMaxEntry) {
        boxText_ += static_cast<char>(ch);
    } else if (paste_.active) {
        if (text) ++paste_.overflow;
        else if (ch < 0x80 || ch >= 0xC0) ++paste_.refused;  // a UTF-8 character counts once
    } else if (text) {
        Say("the box is full: it holds at most " + std::to_string(kMaxEntry) + " characters");
    } else {
        Say(std::string(ch == '\t' ? "Tab" : ch >= 128 ? "a character that is not ASCII" : "a control key") +
            " is not taken: the box holds printable ASCII text only");
    }
}

void Flight::HandleBoxKey(int ch) {
    host::World& w = *world_;
    if (ch == 3) {  // Ctrl-C quits from the prompt too
        interrupted_ = true;
        quit_ = true;
    } else if (ch == '\n' || ch == '\r' || ch == KEY_ENTER) {
        Enter();
    } else if (ch == 27) {
        w.CancelInputBox();
        boxText_.clear();
        Say("input cancelled");
    } else if (ch == KEY_BACKSPACE || ch == 127 || ch == 8) {
        if (!boxText_.empty()) boxText_.pop_back();
    } else if (ch >= 0 && ch < 256) {
        TypeChar(ch);
    }
}

void Flight::HandlePaste(int ch) {
    paste_.last = std::chrono::steady_clock::now();
    const bool lineBreak = ch == '\n' || ch == '\r';
    if (paste_.noBox || paste_.entered || !world_->InputBoxOpen()) {
        if (!lineBreak) ++paste_.dropped;
    } else if (lineBreak) {
        Enter();
        paste_.entered = true;
    } else if (ch >= 0 && ch < 256) {
        TypeChar(ch);  // Esc, Backspace and Ctrl-C in a paste are text, never keys
    }
}

// Ends a paste with one note on what of it was not taken.
void Flight::EndPaste() {
    if (!paste_.active) return;
    std::string note;
    auto add = [&](std::size_t n, const std::string& what) {
        if (n) note += (note.empty() ? "paste: " : ", ") + Characters(n) + " " + what;
    };
    if (paste_.noBox) {
        if (paste_.dropped) note = "paste ignored: no input box is open (a paste is never read as keys)";
    } else {
        add(paste_.refused, "not taken (Tab, control or not ASCII)");
        add(paste_.overflow, "past the " + std::to_string(kMaxEntry) + " the box holds not taken");
        add(paste_.dropped, "after the first line dropped");
    }
    if (!note.empty()) Say(paste_.entered ? message_ + "; " + note : note);
    paste_ = Paste{};
    entryEnded_ = false;  // keys after the paste's end mark are typed again
}

// Keys that came in one read with the Enter that ended an entry were pasted
// by a terminal without paste marks; the rest of such a paste is dropped, so
// that it is never taken as flight keys (the 'q' of a pasted command).
void Flight::DropRestOfRead() {
    std::size_t dropped = 0;
    for (int ch = getch(); ch != ERR; ch = getch())
        if (ch != '\n' && ch != '\r' && ch != KEY_ENTER) ++dropped;
    if (dropped) Say(message_ + "; " + Characters(dropped) + " that came with the Enter dropped");
}

void Flight::HandleKey(int ch) {
    if (ch == kPasteBegin) {
        EndPaste();
        paste_.active = true;
        paste_.noBox = !world_->InputBoxOpen();
        paste_.last = std::chrono::steady_clock::now();
        return;
    }
    if (ch == kPasteEnd) {
        EndPaste();
        return;
    }
    if (paste_.active) {
        HandlePaste(ch);
        return;
    }
    if (world_->InputBoxOpen()) {
        HandleBoxKey(ch);
        return;
    }
    switch (ch) {
        case KEY_UP: Command(keys_.Special(SpecialKey::UP)); return;
        case KEY_DOWN: Command(keys_.Special(SpecialKey::DOWN)); return;
        case KEY_LEFT: Command(keys_.Special(SpecialKey::LEFT)); return;
        case KEY_RIGHT: Command(keys_.Special(SpecialKey::RIGHT)); return;
        case KEY_IC: Command(keys_.Special(SpecialKey::INSERT)); return;
        case KEY_DC: Command(keys_.Special(SpecialKey::DELETE)); return;
        case kKeypadPlus: Command({FlyCommand::THROTTLE_UP, {}}); return;
        case kKeypadMinus: Command({FlyCommand::THROTTLE_DOWN, {}}); return;
        case kKeypadStar: Command({FlyCommand::THROTTLE_OFF, {}}); return;
        case KEY_RESIZE: return;
        default: break;
    }
    if (ch >= 0 && ch < 256) Command(keys_.Char(ch));
}

std::vector<std::string> Flight::HostView() const {
    const host::World& w = *world_;
    std::vector<std::string> out;
    if (help_) {
        out = {
            "Keys of hostsim fly",
            "  q           quit (asks while engines run)",
            "  Ctrl-C      quit now (status 130)",
            "  p, Space    pause / resume",
            "  + / -       time acceleration x10 / /10",
            "  Tab         focus the next vessel",
            "  w           save the state to",
            "              " + TerminalSafe(savePath_),
            "  h, ?        this list",
            "  ] / [       main engines +10 % / -10 %",
            "              (also keypad + and -; refused",
            "              while a BURN AT burn is set)",
            "  \\           main engines off (keypad *)",
            "Every other key goes to the vessel:",
            "  Esc x       Alt-x (also Esc, then x)",
            "  Ctrl-x      Ctrl-x for letters",
            "  Ctrl-X x    Ctrl-x for any key (Ctrl-X 1)",
            "  Esc Ctrl-K  Ctrl-Alt-K",
            "Input box: type, Enter sends, Esc cancels.",
        };
        const VESSEL* focused = w.Focus() ? w.Interface(w.Focus()) : nullptr;
        if (focused) {
            out.push_back("");
            for (const std::string& l : VesselKeys(focused->GetClassNameA())) out.push_back(l);
        }
        return out;
    }
    OBJHANDLE h = w.Focus();
    const VESSEL* v = h ? w.Interface(h) : nullptr;
    if (v == nullptr) {
        out.push_back("No vessel has the focus.");
    } else {
        out.push_back("Host: " + TerminalSafe(v->GetName()) + " (" + TerminalSafe(v->GetClassNameA()) + ")");
        const std::string ref = ObjectName(v->GetGravityRef());
        if (v->GroundContact()) {
            out.push_back("  landed on " + TerminalSafe(ref));
        } else {
            const OrbitAltitudes alt = Altitudes(*v);
            out.push_back("  " + TerminalSafe(ref) + " alt " + Km(v->GetAltitude()));
            out.push_back("  Pe " + Km(alt.pe) + "  Ap " + ApoapsisText(alt));
        }
        VECTOR3 rv{0, 0, 0};
        if (v->GetGravityRef()) v->GetRelativeVel(v->GetGravityRef(), rv);
        out.push_back("  speed " + Format("%.1f m/s", std::sqrt(rv.x * rv.x + rv.y * rv.y + rv.z * rv.z)));
        out.push_back("  mass " + Format("%.1f kg", v->GetMass()) + "  fuel " + Format("%.1f kg", v->GetFuelMass()));
        out.push_back("  thrust " + Format("%.1f kN", Thrust(w, h) / 1000.0) + "  main level " +
                      Format("%.2f", v->GetThrusterGroupLevel(THGROUP_MAIN)));
        out.push_back("  accel dV " + Format("%.2f m/s", w.NonGravDeltaV(h)));
    }
    out.push_back("");
    out.push_back("Log:");
    return out;
}

void Flight::Draw() const {
    const host::World& w = *world_;
    erase();
    char status[256];
    OBJHANDLE h = w.Focus();
    const VESSEL* v = h ? w.Interface(h) : nullptr;
    std::snprintf(status, sizeof status, " hostsim fly | t = %.1f s | MJD %.5f | x%g%s | %s ", w.SimTime(), w.MJD(),
                  w.TimeAcceleration(), paused_ ? " | PAUSED" : "", v ? v->GetName() : "(no focus)");
    const std::string held = held_.empty() ? "" : "| " + held_ + " ";
    screen_->Put(0, 0, TerminalSafe(status) + held + std::string(std::max(0, COLS), ' '), A_REVERSE);

    // The HUD on the left; the host's view beside it, or under it on a
    // narrow terminal.
    const bool beside = COLS >= kHudColumns + kPanelWidth;
    const int hudWidth = beside ? kHudColumns : COLS;
    const int bottom = LINES - 2;  // rows above the message and prompt lines
    // On a narrow terminal the key list takes the HUD's place while it is asked for.
    std::vector<std::string> hud =
        h && (beside || !help_) ? LayoutHud(world_->DrawHUD(h), true) : std::vector<std::string>{};
    int row = 1;
    for (const std::string& line : hud) {
        if (row >= bottom) break;
        screen_->PutHudLine(row++, 0, hudWidth, line);
    }
    std::vector<std::string> view = HostView();
    int panelRow = beside ? 1 : row + 1;
    const int panelCol = beside ? kHudColumns : 0;
    for (const std::string& s : view) {
        if (panelRow >= bottom) break;
        screen_->Put(panelRow++, panelCol, s);
    }
    if (!help_) {
        // The newest lines that fit, each wrapped to the panel's width.
        const int room = std::max(0, bottom - panelRow);
        const int width = std::max(12, COLS - panelCol - 4);
        std::vector<std::string> rows;
        for (auto it = log_.rbegin(); it != log_.rend() && static_cast<int>(rows.size()) < room; ++it) {
            std::vector<std::string> wrapped = WrapText(*it, static_cast<std::size_t>(width));
            for (auto r = wrapped.rbegin(); r != wrapped.rend(); ++r)
                rows.push_back((r + 1 == wrapped.rend() ? "  " : "    ") + *r);
        }
        const int skip = std::max(0, static_cast<int>(rows.size()) - room);
        for (auto it = rows.rbegin() + skip; it != rows.rend() && panelRow < bottom; ++it)
            screen_->Put(panelRow++, panelCol, *it);
    }

    screen_->Put(LINES - 2, 0, message_);
    if (w.InputBoxOpen()) {
        const host::InputBox* box = w.PendingInputBox();
        const std::string title = box ? TerminalSafe(box->title) : std::string();
        // Only the last visible-width characters of a long entry are shown.
        const std::size_t width = box && box->visibleWidth > 0 ? static_cast<std::size_t>(box->visibleWidth) : 20;
        const std::string shown = boxText_.size() > width ? boxText_.substr(boxText_.size() - width) : boxText_;
        screen_->Put(LINES - 1, 0, title + ": " + shown + "_", A_BOLD);
    } else {
        screen_->Put(LINES - 1, 0,
                     keys_.Pending().empty() ? "q quit  p pause  +/- accel  Tab focus  w save  h keys  Esc=Alt  Ctrl-X=Ctrl"
                                             : "next key: " + keys_.Pending() + "...",
                     A_DIM);
    }
    refresh();
}

int Flight::Run() {
    FlySignals signals;
    Load();  // bad input is reported before the screen is taken over
    screen_ = std::make_unique<Screen>();
    timeout(kTickMs);
    auto last = std::chrono::steady_clock::now();
    while (!quit_ && !gFlySignal) {
        Draw();
        int ch = getch();
        if (ch != ERR) {
            timeout(0);
            entryEnded_ = false;
            while (ch != ERR && !quit_) {
                HandleKey(ch);
                if (entryEnded_ && !paste_.active) {
                    DropRestOfRead();
                    break;
                }
                ch = getch();
            }
            timeout(kTickMs);
        }
        const auto now = std::chrono::steady_clock::now();
        // A paste whose end mark never came ends after a second without input,
        // so the keys come back.
        if (ch == ERR && paste_.active && now - paste_.last > std::chrono::seconds(1)) EndPaste();
        Advance(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    screen_.reset();
    if (telemetry_) {
        telemetry_->Commit();
        for (const std::string& k : telemetry_->UnseenStateKeys())
            std::fputs(("hostsim: warning: --telemetry-state key '" + Printable(k) +
                        "' is in no vessel's saved state; its column is empty\n").c_str(), stderr);
    }
    return gFlySignal ? StatusOf(gFlySignal) : interrupted_ ? 130 : 0;
}

}  // namespace

int Fly(const FlyOptions& opt) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw InputError("hostsim fly needs a terminal; use 'hostsim run' to fly a scenario headless");
    Flight flight(opt, CheckInputs(opt.modules, opt.scenario),
                  opt.log.empty() ? DefaultLogPath(opt.save, opt.scenario) : opt.log);
    return flight.Run();
}

}  // namespace hostsim
