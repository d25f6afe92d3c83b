// What a frame of the Pelmarin costs, on the default mission's stack (the
// Pelmarin with two Brantovelmisar docked ahead of it), each figure a ratio
// or a count measured in one run:
//   - the Pelmarin's pre-step plus post-step against the host's own physics
//     step for the stack, with the engines NOMINAL, the autopilot tracking
//     the Sun and power and thermal running (target 1.0 or less, aim 0.5);
//   - heap allocations per frame in that steady state (target 0), counted by
//     this binary's own operator new, which the modules the host loads use too;
//     a frame that writes a log line (an event, such as the cryocooler
//     switching on) formats text and is counted apart;
//   - hostsim's throughput on a six-hour coast of the stack at 0.1 s steps, as
//     times real time (target 60000 or more).
// With --benchmark_repetitions the table reads each figure's median.
// The frame is stepped here the way World::Frame steps it, with a clock
// around each part; the last table says where each figure stands.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <unistd.h>
#include <string>

#include "alloc_counter.h"
#include "hooked_frame.h"
#include "internal.h"
#include "runner.h"
#include "stack_scenario.h"
#include "world.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::StackScenario;
using bench::kBurning;
using bench::kCoasting;

struct Times {
    double pelmarin = 0;  // [s] its pre-step plus post-step
    double physics = 0;   // [s] the host's step of every stack
    double others = 0;    // [s] the tanks' callbacks
    std::size_t pelmarinAllocs = 0;  // in frames that log nothing
    std::size_t frameAllocs = 0;     // in frames that log nothing
    long frames = 0;
    long eventFrames = 0;            // frames that wrote a log line
    std::size_t eventAllocs = 0;     // the whole frame's, in those frames
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One frame with the clock read around each callback and the physics step.
void TimedFrame(host::World& world, VESSEL* pelmarin, Times& t) {
    const std::size_t allocs0 = gAllocations;
    const std::size_t lines0 = world.impl().log.size();
    std::size_t a = 0, pelmarinAllocs = 0;
    Clock::time_point c0;
    bench::HookedFrame(
        world.impl(),
        [&](VESSEL* v, bool start) {
            const bool mine = v == pelmarin;
            if (start) {
                a = gAllocations;
                c0 = Clock::now();
                return;
            }
            (mine ? t.pelmarin : t.others) += Seconds(c0, Clock::now());
            if (mine) pelmarinAllocs += gAllocations - a;
        },
        [&](bool start) {
            if (start) {
                c0 = Clock::now();
                return;
            }
            t.physics += Seconds(c0, Clock::now());
        });
    ++t.frames;
    if (world.impl().log.size() != lines0) {
        ++t.eventFrames;
        t.eventAllocs += gAllocations - allocs0;
    } else {
        t.pelmarinAllocs += pelmarinAllocs;
        t.frameAllocs += gAllocations - allocs0;
    }
}

std::unique_ptr<host::World> MakeWorld(const char* pelmarinLines) {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    cfg.step = 0.1;
    auto world = std::make_unique<host::World>(cfg);
    world->LoadScenarioText(StackScenario(pelmarinLines), "frame_bench");
    return world;
}

// The Pelmarin's saved lines hold what it is doing; the run is worth its
// numbers only if the stack is in the state it claims.
std::string SteadyStateFault(host::World& world, OBJHANDLE pel) {
    std::string missing;
    auto lines = world.SavedStateLines(pel);
    for (const char* key : {"NOMINAL", "RATE_DAP", "TRACK SUN"}) {
        bool found = false;
        for (const std::string& l : lines) found = found || l.find(key) != std::string::npos;
        if (!found) missing += std::string(missing.empty() ? "" : ", ") + key;
    }
    if (world.Superstructure(pel).size() != 3) missing += " (the stack is not three vessels)";
    return missing.empty() ? "" : "the Pelmarin is not in its steady state: no " + missing;
}

void BM_StackFrame(benchmark::State& state) {
    constexpr int kWarmup = 200;         // first frames: stack rebuild and RCS allocation
    constexpr int kFramesPerWorld = 3000;  // 300 s of full thrust, well before the tanks run dry
    std::unique_ptr<host::World> world;
    VESSEL* pel = nullptr;
    Times t, scratch;
    int framesInWorld = 0;
    auto fresh = [&] {
        world.reset();
        world = MakeWorld(kBurning);
        OBJHANDLE h = world->VesselByName("Pelmarin-1");
        pel = world->Interface(h);
        for (int i = 0; i < kWarmup; ++i) TimedFrame(*world, pel, scratch);
        framesInWorld = 0;
    };
    fresh();
    for (auto _ : state) {
        if (framesInWorld == kFramesPerWorld) {
            state.PauseTiming();
            std::string fault = SteadyStateFault(*world, world->VesselByName("Pelmarin-1"));
            if (!fault.empty()) {
                state.SkipWithError(fault.c_str());
                break;
            }
            fresh();
            state.ResumeTiming();
        }
        TimedFrame(*world, pel, t);
        ++framesInWorld;
    }
    std::string fault = SteadyStateFault(*world, world->VesselByName("Pelmarin-1"));
    if (!fault.empty()) state.SkipWithError(fault.c_str());
    double n = t.frames > 0 ? static_cast<double>(t.frames) : 1.0;
    double steady = t.frames > t.eventFrames ? static_cast<double>(t.frames - t.eventFrames) : 1.0;
    state.counters["pelmarin_us"] = t.pelmarin / n * 1e6;
    state.counters["physics_us"] = t.physics / n * 1e6;
    state.counters["tanks_us"] = t.others / n * 1e6;
    state.counters["ratio"] = t.physics > 0 ? t.pelmarin / t.physics : 0.0;
    state.counters["pelmarin_allocs_per_frame"] = static_cast<double>(t.pelmarinAllocs) / steady;
    state.counters["frame_allocs_per_frame"] = static_cast<double>(t.frameAllocs) / steady;
    state.counters["event_frames"] = static_cast<double>(t.eventFrames);
    state.counters["allocs_per_event_frame"] =
        t.eventFrames > 0 ? static_cast<double>(t.eventAllocs) / static_cast<double>(t.eventFrames) : 0.0;
}
BENCHMARK(BM_StackFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_CoastThroughput(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("frame-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string scn = (dir / "coast.scn").string();
    {
        std::ofstream out(scn);
        out << StackScenario(kCoasting);
    }
    constexpr double kSixHours = 6 * 3600.0;
    double total = 0;
    for (auto _ : state) {
        hostsim::RunOptions opt;
        opt.scenario = scn;
        opt.until = kSixHours;
        opt.dt = 0.1;
        opt.quiet = true;
        opt.log = (dir / "coast.log").string();
        opt.modules = BENCH_MODULES_DIR;
        auto c0 = Clock::now();
        int rc = hostsim::Run(opt);
        double s = Seconds(c0, Clock::now());
        if (rc != 0) {
            state.SkipWithError("hostsim run failed");
            break;
        }
        state.SetIterationTime(s);
        total += s;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    double runs = static_cast<double>(state.iterations());
    state.counters["x_real_time"] = total > 0 ? kSixHours * runs / total : 0.0;
    state.counters["frames"] = kSixHours / 0.1;
}
BENCHMARK(BM_CoastThroughput)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Keeps every run's counters for the closing table: a single run's, or with
// repetitions their median.
class TableReporter : public benchmark::ConsoleReporter {
public:
    TableReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) errors[r.run_name.function_name] = r.error_message;
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median") continue;
            const std::string name = r.run_name.function_name;
            if (!aggregate && medians.count(name)) continue;
            if (aggregate) medians.insert(name);
            for (const auto& [k, c] : r.counters) counters[name + "/" + k] = c.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> counters;
    std::map<std::string, std::string> errors;
    std::set<std::string> medians;  // benchmarks whose figures are medians
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();

    auto value = [&](const char* key) -> std::optional<double> {
        auto it = rep.counters.find(key);
        if (it == rep.counters.end()) return std::nullopt;
        return it->second;
    };
    struct Row {
        const char* what;
        const char* key;
        const char* format;
        const char* target;
        bool (*met)(double);
    } rows[] = {
        {"Pelmarin pre+post-step / host physics step", "BM_StackFrame/ratio", "%.3f", "<= 1.0 (aim 0.5)",
         [](double v) { return v <= 1.0; }},
        {"  Pelmarin pre+post-step [us/frame]", "BM_StackFrame/pelmarin_us", "%.2f", "", nullptr},
        {"  host physics step [us/frame]", "BM_StackFrame/physics_us", "%.2f", "", nullptr},
        {"  tanks' pre+post-steps [us/frame]", "BM_StackFrame/tanks_us", "%.2f", "", nullptr},
        {"Heap allocations per frame, Pelmarin", "BM_StackFrame/pelmarin_allocs_per_frame", "%.3f", "0",
         [](double v) { return v == 0.0; }},
        {"Heap allocations per frame, whole frame", "BM_StackFrame/frame_allocs_per_frame", "%.3f", "0",
         [](double v) { return v == 0.0; }},
        {"  frames that wrote a log line (counted apart)", "BM_StackFrame/event_frames", "%.0f", "", nullptr},
        {"  heap allocations in each of those", "BM_StackFrame/allocs_per_event_frame", "%.1f", "", nullptr},
        {"hostsim 6 h coast at 0.1 s [x real time]", "BM_CoastThroughput/x_real_time", "%.0f", ">= 60000",
         [](double v) { return v >= 60000.0; }},
    };
    std::printf("\n%-46s %14s  %-18s %s\n", "Measure", "Value", "Target", "Met");
    for (const Row& r : rows) {
        auto v = value(r.key);
        char buf[32] = "n/a";
        if (v) std::snprintf(buf, sizeof buf, r.format, *v);
        const char* met = !r.met ? "" : !v ? "not measured" : r.met(*v) ? "yes" : "NO";
        std::printf("%-46s %14s  %-18s %s\n", r.what, buf, r.target, met);
    }
    for (const auto& [name, msg] : rep.errors) std::printf("%s: %s\n", name.c_str(), msg.c_str());
    return rep.errors.empty() ? 0 : 1;
}
