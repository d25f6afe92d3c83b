// Heap allocations per frame of the whole hostsim process in steady state:
// the three-vessel stack of scenarios/pelmarin-two-tanks.scn (a Pelmarin with
// two Brantovelmisar) coasting, flown by hostsim::Run as `hostsim run` flies
// it. Two runs of different lengths are counted by this binary's own
// operator new (exported, so that the modules the host loads use it too);
// what the longer run allocates beyond the shorter, over the frames it flies
// beyond them, is the cost of a frame with the loading, the start-up and the
// end taken out (after a first run, for what only the first allocates).
// Target: 0.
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
long RunAllocations(double until) {
    hostsim::RunOptions opt;
    opt.scenario = BENCH_SCENARIOS_DIR "/pelmarin-two-tanks.scn";
    opt.until = until;
    opt.dt = kStep;
    opt.quiet = true;
    opt.log = "/dev/null";
    opt.modules = BENCH_MODULES_DIR;
    const std::size_t before = gAllocations;
    if (hostsim::Run(opt) != 0) return -1;
    return static_cast<long>(gAllocations - before);
}

void BM_HostsimSteadyFrameAllocations(benchmark::State& state) {
    double perFrame = 0;
    for (auto _ : state) {
        RunAllocations(kShort);  // what only a first run allocates (statics, caches) is not a frame's
        const long shortRun = RunAllocations(kShort);
        const long longRun = RunAllocations(kLong);
        if (shortRun < 0 || longRun < 0) {
            state.SkipWithError("hostsim run failed");
            return;
        }
        perFrame = static_cast<double>(longRun - shortRun) / ((kLong - kShort) / kStep);
    }
    state.counters["allocs_per_frame"] = perFrame;
    state.counters["target"] = 0;
    if (perFrame > 0) std::fprintf(stderr, "hostsim allocates %.3f times a frame in steady state (target 0)\n", perFrame);
}
BENCHMARK(BM_HostsimSteadyFrameAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
