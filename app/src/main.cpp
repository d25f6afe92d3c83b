// hostsim: flies a scenario headless. See the README's "Flying a scenario".
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <tuple>

#include "fly.h"
#include "report.h"
#include "runner.h"
#include "script.h"
#include "telemetry.h"
#include "version.h"
#include "world.h"

namespace {

// Number checks with plain messages; CLI11's own let "inf" and "nan" through
// and quote the largest double as the upper bound. A number from lo (or above
// it, when lo itself is not allowed) up to hi.
CLI::Validator Number(double lo, bool loAllowed, double hi = hostsim::kMaxSimTime) {
    // Built once here and captured by value below, since the validator is called after this
    // function has returned. Number(0.0, true, 10) gives "expected a number from 0 to 10"; with
    // loAllowed false the same bounds give "expected a number above 0 and at most 10".
    char want[96];
    std::snprintf(want, sizeof want, "expected a number %s %g %s %g", loAllowed ? "from" : "above", lo,
                  loAllowed ? "to" : "and at most", hi);
    return CLI::Validator(
        [lo, loAllowed, hi, msg = std::string(want)](std::string& s) -> std::string {
            // std::stod throws both for text that starts with no number and for one too large for
            // a double; the catch below turns either into the same message as a range error.
            try {
                std::size_t used = 0;
                double v = std::stod(s, &used);
                // stod stops at the first character it can't use, so "5s" yields 5 with used = 1
                // against a size of 2 and is refused. With lo = 0 not allowed, "0" is refused as
                // well, while 0.001 passes.
                if (used != s.size() || !std::isfinite(v) || v < lo || (!loAllowed && v == lo) || v > hi)
                    return msg + ", got " + s;
            } catch (const std::exception&) {
                return msg + ", got " + s;
            }
            // An empty string is how a CLI11 validator reports success.
            return "";
        },
        "NUMBER");
}

// "WxH" in pixels, each 1..16384.
bool ParseSize(const std::string& s, int& w, int& h) {
    int n = 0;
    char tail = 0;
    // The %n stores how many characters were read but isn't counted in the result, and %c matches
    // only if something follows the height. So "1024x768" returns 2 with n = 8, while "1024x768p"
    // returns 3 and is refused. w and h may have been written even when the result is false.
    if (std::sscanf(s.c_str(), "%dx%d%n%c", &w, &h, &n, &tail) != 2 || n != static_cast<int>(s.size())) return false;
    return w >= 1 && w <= 16384 && h >= 1 && h <= 16384;
}

}  // namespace

int main(int argc, char** argv) {
    host::KeepFreedHeap();
    // Named, so that the help says "hostsim" however the program was called.
    CLI::App app{"hostsim: flies a scenario of the headless simulator with its vessel modules", "hostsim"};
    // Exactly one subcommand has to be given. The code after the version, fly and report branches
    // relies on this: what is left there can only be a run.
    app.require_subcommand(1);
    const std::string version = std::string("hostsim ") + hostsim::VersionText();
    app.set_version_flag("-V,--version", version, "Print the version (and the git commit built from) and exit");
    CLI::App* versionCmd = app.add_subcommand("version", "Print the version (and the git commit built from)");
    // The options are bound by reference: parsing writes straight into these variables, and
    // capture_default_str puts the values they hold at that moment into the help. They must
    // therefore stay alive until app.parse has returned.
    hostsim::RunOptions opt;
    // Plain numbers for the parser to write to. They are copied into the optional fields of opt
    // after parsing, and only if the option was given, so that a missing option can be told from a
    // value of 0.
    double until = 0.0, hudEvery = 0.0;
    std::string colour = "auto";

    CLI::App* run = app.add_subcommand("run", "Load SCENARIO and fly it");
    run->add_option("SCENARIO", opt.scenario, "Scenario file")->required();
    auto* untilOpt = run->add_option("--until", until, "Stop at this simulated time [s] (default: when the script ends)")
                         ->check(Number(0.0, true));
    run->add_option("--dt", opt.dt, "Base step [s]")
        ->capture_default_str()
        ->check(Number(hostsim::kMinStep, true, hostsim::kMaxStep));
    run->add_option("--accel", opt.accel, "Time acceleration at the start")
        ->capture_default_str()
        ->check(Number(hostsim::kMinAccel, true, hostsim::kMaxAccel));
    run->add_option("--script", opt.script, "Mission script");
    run->add_option("--save", opt.save, "Write the end state to this scenario file");
    run->add_option("--log", opt.log, "Host log (default: beside --save, else named after the scenario)");
    auto* telOpt = run->add_option("--telemetry", opt.telemetry, "Telemetry CSV file");
    run->add_option("--every", opt.every, "Telemetry interval [s]")
        ->capture_default_str()
        ->check(Number(0.0, false))
        ->needs(telOpt);
    // Kept as raw text while parsing and split by ParseStateKeys later, inside the try block, so
    // that an exception from it ends in the same one-line message as other errors.
    std::string telemetryState;
    auto* stateOpt = run->add_option("--telemetry-state", telemetryState,
                                     "Extra telemetry columns: keys of each vessel's saved-state lines, KEY,KEY,...")
                         ->needs(telOpt);
    run->add_flag("--telemetry-pointing", opt.telemetryPointing,
                  "Extra telemetry columns: the direction to the Sun and what each vessel tracks (for the report)")
        ->needs(telOpt);
    run->add_flag("--telemetry-power", opt.telemetryPower,
                  "Extra telemetry columns: each vessel's array, bus and battery power, as its module reports them")
        ->needs(telOpt);
    auto* hudOpt = run->add_option("--hud", opt.hudVessel, "Print HUD snapshots of this vessel");
    auto* hudEveryOpt = run->add_option("--hud-every", hudEvery, "HUD snapshot interval [s]")
                            ->check(Number(0.0, false))
                            ->needs(hudOpt);
    run->add_option("--hud-svg", opt.hudSvg, "Write the last HUD snapshot as an SVG image");
    std::string hudSize = "1024x768";
    run->add_option("--hud-size", hudSize, "Size WxH in pixels of the HUD the modules draw on")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                // The parsed numbers are thrown away here, as the check only decides whether the
                // text is accepted. ParseSize runs again after parsing to fill opt.
                int w = 0, h = 0;
                return ParseSize(s, w, h) ? "" : "expected WxH in pixels (1 to 16384 each), got " + s;
            },
            "WxH"));
    run->add_option("--modules", opt.modules, "Folder of the vessel modules lib<Class>.so");
    run->add_option("--progress-after", opt.progressAfter,
                    "Real time [s] a run takes before its progress line shows on a terminal")
        ->capture_default_str()
        ->check(Number(0.0, true));
    run->add_flag("-q,--quiet", opt.quiet, "No log echo, progress or summary");
    run->add_option("--colour,--color", colour, "ANSI colour in HUD snapshots")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "always", "never"}));

    hostsim::FlyOptions flyOpt;
    CLI::App* fly = app.add_subcommand("fly", "Fly SCENARIO by hand in this terminal (see the README's keys)");
    fly->add_option("SCENARIO", flyOpt.scenario, "Scenario file")->required();
    fly->add_option("--script", flyOpt.script, "Mission script played alongside the pilot");
    fly->add_option("--dt", flyOpt.dt, "Base step [s]")
        ->capture_default_str()
        ->check(Number(hostsim::kMinStep, true, hostsim::kMaxStep));
    fly->add_option("--accel", flyOpt.accel, "Time acceleration at the start")
        ->capture_default_str()
        ->check(Number(hostsim::kMinAccel, true, hostsim::kMaxAccel));
    fly->add_option("--save", flyOpt.save, "Where the save key writes the state (default fly-save.scn)");
    fly->add_option("--log", flyOpt.log, "Host log (default: beside --save, else named after the scenario)");
    fly->add_option("--modules", flyOpt.modules, "Folder of the vessel modules lib<Class>.so");
    auto* flyTelOpt = fly->add_option("--telemetry", flyOpt.telemetry, "Telemetry CSV file (as run writes it)");
    fly->add_option("--every", flyOpt.every, "Telemetry interval [s]")
        ->capture_default_str()
        ->check(Number(0.0, false))
        ->needs(flyTelOpt);
    std::string flyTelemetryState;
    auto* flyStateOpt = fly->add_option("--telemetry-state", flyTelemetryState,
                                        "Extra telemetry columns: keys of each vessel's saved-state lines, KEY,KEY,...")
                            ->needs(flyTelOpt);
    fly->add_flag("--telemetry-pointing", flyOpt.telemetryPointing,
                  "Extra telemetry columns: the direction to the Sun and what each vessel tracks (for the report)")
        ->needs(flyTelOpt);
    fly->add_flag("--telemetry-power", flyOpt.telemetryPower,
                  "Extra telemetry columns: each vessel's array, bus and battery power, as its module reports them")
        ->needs(flyTelOpt);

    hostsim::ReportOptions rep;
    CLI::App* report = app.add_subcommand("report", "Write a flight report (an HTML page of plots) from telemetry");
    report->add_option("TELEMETRY", rep.telemetry, "Telemetry CSV written by hostsim run --telemetry")->required();
    report->add_option("COMPARE", rep.compare, "A second flight's telemetry: drawn over the first, with a table of differences");
    report->add_option("-o,--output", rep.output, "The page to write (default: the telemetry's name with .html)");
    report->add_option("--events", rep.events, "A run's log (--log) or printed output; its timed lines become the events");
    // get_option looks COMPARE up by name and throws if it isn't there yet, so the positional
    // argument has to be added before this option.
    report->add_option("--compare-events", rep.compareEvents, "The second flight's log or printed output")
        ->needs(report->get_option("COMPARE"));
    report->add_option("--vessel", rep.vessel, "The vessel to plot (default: the first in the telemetry)");
    report->add_option("--title", rep.title, "The page's title");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too. exit prints the text that belongs to the
        // exception and returns 0 for those two, and a nonzero code for a real parse error.
        return app.exit(e);
    }
    if (versionCmd->parsed()) {
        std::printf("%s\n", version.c_str());
        return 0;
    }
    if (fly->parsed()) {
        // The default interval is only held against the step when telemetry is written, so a large
        // --dt without --telemetry isn't refused. Command lines that make no sense return 2,
        // failures during the work return 1.
        if (!flyOpt.telemetry.empty() && flyOpt.every < flyOpt.dt) {
            std::fprintf(stderr, "hostsim: --every %g: expected an interval of at least the step --dt (%g s)\n",
                         flyOpt.every, flyOpt.dt);
            return 2;
        }
        try {
            // count() is zero when the option wasn't given; the field then keeps its initial value
            // and ParseStateKeys never sees the text.
            if (flyStateOpt->count()) flyOpt.telemetryState = hostsim::ParseStateKeys(flyTelemetryState);
            return hostsim::Fly(flyOpt);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hostsim: %s\n", e.what());
            return 1;
        }
    }
    if (report->parsed()) {
        try {
            std::vector<std::string> warnings;
            // WriteReport is finished, and the page written, before this line prints. If it
            // throws, nothing appears on stdout.
            std::printf("Report: %s\n", hostsim::WriteReport(rep, &warnings).c_str());
            // stdout may be buffered while stderr is not; without the flush the warnings could
            // come out ahead of the report line when both go to one place.
            std::fflush(stdout);
            for (const std::string& w : warnings) std::fprintf(stderr, "hostsim: warning: %s\n", w.c_str());
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hostsim: %s\n", e.what());
            return 1;
        }
    }
    // From here on the command is run. The two optionals must be set before the checks below,
    // which read opt.until and opt.hudEvery to learn whether the options were given.
    if (untilOpt->count()) opt.until = until;
    if (hudEveryOpt->count()) opt.hudEvery = hudEvery;
    // The result needs no test: the option's validator has already accepted the text, and the
    // default of 1024x768 is within the range.
    ParseSize(hudSize, opt.hudWidth, opt.hudHeight);
    // IsMember has let through only the three words, so whatever is neither "always" nor "never"
    // is "auto".
    opt.colour = colour == "always" ? hostsim::ColourMode::ALWAYS
                 : colour == "never" ? hostsim::ColourMode::NEVER
                                     : hostsim::ColourMode::AUTO;
    // A row or snapshot at most once a frame: a shorter interval is a mistake.
    for (auto [name, every, given] : {std::tuple{"--every", opt.every, !opt.telemetry.empty()},
                                      std::tuple{"--hud-every", hudEvery, opt.hudEvery.has_value()}}) {
        // given keeps values out of the check that nobody asked for: hudEvery is 0.0 without its
        // option and would otherwise fail against a positive step. An interval equal to the step
        // is accepted.
        if (given && every < opt.dt) {
            std::fprintf(stderr, "hostsim: %s %g: expected an interval of at least the step --dt (%g s)\n", name,
                         every, opt.dt);
            return 2;
        }
    }
    // --until 0 counts as an answer here, because the test asks whether the optional holds a value
    // and not whether that value is nonzero.
    if (!opt.until && opt.script.empty()) {
        std::fprintf(stderr, "hostsim: nothing says when to stop: expected --until T or --script FILE\n");
        return 2;
    }

    try {
        if (stateOpt->count()) opt.telemetryState = hostsim::ParseStateKeys(telemetryState);
        return hostsim::Run(opt);
    } catch (const hostsim::Interrupted& i) {
        // Output already printed goes out first, so that it stands before the error. The message
        // itself begins with a line break in case the last line on the terminal was left
        // unfinished.
        std::fflush(stdout);
        std::fprintf(stderr, "\nhostsim: interrupted at t = %.1f s; nothing was saved\n", i.simTime);
        // 130 is the usual shell code for a program stopped by Ctrl-C: 128 plus 2, the number of
        // SIGINT.
        return 130;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "hostsim: %s\n", e.what());
        return 1;
    }
}
