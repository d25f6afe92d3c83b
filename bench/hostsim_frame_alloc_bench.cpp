// Heap allocations per frame of the whole hostsim process in steady state:
// the three-vessel stack of scenarios/pelmarin-two-tanks.scn (a Pelmarin with
// two Brantovelmisar) coasting, flown by hostsim::Run as `hostsim run` flies
// it. Two runs of different lengths are counted by this binary's own
// operator new (exported, so that the modules the host loads use it too);
// what the longer run allocates beyond the shorter, over the frames it flies
// beyond them, is the cost of a frame with the loading, the start-up and the
// end taken out (after a first run, for what only the first allocates).
// Target: 0, with or without a telemetry sample every frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "alloc_counter.h"
#include "runner.h"

namespace {

constexpr double kStep = 0.1;     // [s]
constexpr double kShort = 600.0;  // [s] simulated, past every start-up transient
constexpr double kLong = 1800.0;  // [s]

// Allocations of a whole run to simulated time until; -1 when it failed.
// With telemetry, a sample every frame with the pointing columns and four
// state keys, as scripts/run.sh records (into /dev/null).
long RunAllocations(double until, bool telemetry) {
    hostsim::RunOptions opt;
    opt.scenario = BENCH_SCENARIOS_DIR "/pelmarin-two-tanks.scn";
    opt.until = until;
    opt.dt = kStep;
    opt.quiet = true;
    opt.log = "/dev/null";
    opt.modules = BENCH_MODULES_DIR;
    if (telemetry) {
        opt.telemetry = "/dev/null";
        opt.every = kStep;
        opt.telemetryPointing = true;
        opt.telemetryState = {"THRUST", "XE135", "BATTERY CHARGE", "COMMANDED_DV"};
    }
    const std::size_t before = gAllocations;
    if (hostsim::Run(opt) != 0) return -1;
    return static_cast<long>(gAllocations - before);
}

void SteadyFrameAllocations(benchmark::State& state, bool telemetry) {
    double perFrame = 0;
    for (auto _ : state) {
        RunAllocations(kShort, telemetry);  // what only a first run allocates (statics, caches) is not a frame's
        const long shortRun = RunAllocations(kShort, telemetry);
        const long longRun = RunAllocations(kLong, telemetry);
        if (shortRun < 0 || longRun < 0) {
            state.SkipWithError("hostsim run failed");
            return;
        }
        perFrame = static_cast<double>(longRun - shortRun) / ((kLong - kShort) / kStep);
    }
    state.counters["allocs_per_frame"] = perFrame;
    state.counters["target"] = 0;
    if (perFrame > 0)
        std::fprintf(stderr, "hostsim allocates %.3f times a frame%s in steady state (target 0)\n", perFrame,
                     telemetry ? " with a telemetry sample" : "");
}

void BM_HostsimSteadyFrameAllocations(benchmark::State& state) { SteadyFrameAllocations(state, false); }
BENCHMARK(BM_HostsimSteadyFrameAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same frames, each with a telemetry sample.
void BM_HostsimSteadyFrameAllocationsWithTelemetry(benchmark::State& state) { SteadyFrameAllocations(state, true); }
BENCHMARK(BM_HostsimSteadyFrameAllocationsWithTelemetry)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
