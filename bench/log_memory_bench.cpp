// Memory over a long run that writes its log to a file, as hostsim runs: the
// log streams to the file and keeps no lines, so the heap in use does not grow
// with the log, however long; and the default mission's stack undocked and
// docked again thousands of times (each cycle recomputes the RCS strings and
// logs a dozen lines) keeps it flat too. Reports the heap growth per log line
// and per cycle after a warm-up; for an exact figure run it with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0, since the
// allocator's per-thread caches count as in use.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "stack_scenario.h"
#include "world.h"

namespace {

std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A world as hostsim makes it: its log in a file of its own, no lines kept.
host::WorldConfig RunConfig(const std::string& log) {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    cfg.logPath = log;
    cfg.keepLog = false;
    return cfg;
}

std::string LogPath(const char* what) {
    return "/tmp/log_memory_bench_" + std::to_string(::getpid()) + "_" + what + ".log";
}

void BM_LongLog(benchmark::State& state) {
    const std::string path = LogPath("lines");
    const long lines = state.range(0);
    double growth = 0.0;
    for (auto _ : state) {
        host::World world(RunConfig(path));
        const std::string line(70, 'x');  // about the length of a vessel's event line
        for (int i = 0; i < 1000; ++i) world.WriteLog(line);
        const std::size_t before = HeapInUse();
        for (long i = 0; i < lines; ++i) world.WriteLog(line);
        growth = static_cast<double>(HeapInUse()) - static_cast<double>(before);
    }
    std::remove(path.c_str());
    state.counters["heap_growth_B"] = growth;
    state.counters["heap_growth_per_line_B"] = growth / static_cast<double>(lines);
}
BENCHMARK(BM_LongLog)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DockCycles(benchmark::State& state) {
    const std::string path = LogPath("dock");
    const long cycles = state.range(0);
    double growth = 0.0;
    for (auto _ : state) {
        host::World world(RunConfig(path));
        world.LoadScenarioText(bench::StackScenario(bench::kCoasting));
        const OBJHANDLE t1 = world.VesselByName("Tank-1"), t2 = world.VesselByName("Tank-2");
        auto cycle = [&] {
            world.Undock(t2, 1);
            world.Frame();
            world.Dock(t2, 1, t1, 0);
            world.Frame();
        };
        for (int i = 0; i < 500; ++i) cycle();
        const std::size_t before = HeapInUse();
        for (long i = 0; i < cycles; ++i) cycle();
        growth = static_cast<double>(HeapInUse()) - static_cast<double>(before);
    }
    std::remove(path.c_str());
    state.counters["heap_growth_B"] = growth;
    state.counters["heap_growth_per_cycle_B"] = growth / static_cast<double>(cycles);
}
BENCHMARK(BM_DockCycles)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
