// The flight report: a telemetry CSV (and, optionally, the timed lines a run
// printed) turned into one self-contained HTML page of plots drawn with the
// bundled uPlot library. The page fetches nothing.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct ReportOptions {
    std::string telemetry;  // hostsim telemetry CSV
    std::string output;     // empty: the telemetry's name with .html
    std::string events;     // optional: a run's log or printed output; its "[ t] text" lines become events
    std::string vessel;     // empty: the first vessel in the telemetry
    std::string title;      // empty: made from the telemetry's file name
    std::string compare;        // optional: a second flight's telemetry, drawn over the first
    std::string compareEvents;  // optional: the second flight's log or printed output
};

// One event of the flight: simulated time [s] and text.
struct ReportEvent {
    double time = 0.0;
    std::string text;
};

// Reads the "[   t] text" lines of a run's printed output (the log echo);
// other lines (HUD snapshots, the summary) are skipped. Throws InputError
// when the file cannot be read.
std::vector<ReportEvent> ReadEvents(const std::string& path);

// Builds the page from a telemetry text; source names it in messages and the
// page. Throws InputError on a file that is not hostsim telemetry (naming the
// line and what was expected).
std::string BuildReport(const std::string& csv, const std::string& source, const ReportOptions& opt,
                        const std::vector<ReportEvent>& events);

// Reads the files, writes the page (whole or not at all) and returns its path;
// what the user should know of the inputs goes to warnings. Throws InputError
// or std::runtime_error.
std::string WriteReport(const ReportOptions& opt, std::vector<std::string>* warnings = nullptr);

// Where the page goes when no -o is given: the telemetry's name with .html.
std::string DefaultReportPath(const std::string& telemetry);

}  // namespace hostsim
