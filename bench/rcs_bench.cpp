// A whole RCS recomputation (the stack tables and twelve linear programs) on
// stacks of 1 to 20 vessels in a row: the Pelmarin and inline tanks, whose
// thrusters never take part, and the Pelmarin and vessels carrying its own
// eighteen RCS thrusters, which all take part. The recomputations repeat on an
// unchanged stack, so they run on the Pelmarin's kept programs (each only
// re-solved with its role's target); BM_RecomputeRcsHaulersMoved moves the
// centre of mass before each one (a Hauler's propellant alternates between two
// loads), so that both kept models are built afresh every time, as after a
// dock, an undock or propellant used. Reports the heap growth over 200
// repeated recomputations after the timed ones; the allocator's per-thread
// caches count as in use, so for an exact figure run it with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "Pelmarin.h"
#include "rcs_stack.h"

namespace {

using bench::MakeStack;

// Bytes in use from the heap and from mapped blocks (lp_solve's large ones).
std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void Recompute(benchmark::State& state, const std::string& cls, bool moveCentreOfMass = false) {
    host::World world(bench::Config());
    Pelmarin* p = MakeStack(world, static_cast<int>(state.range(0)), cls);
    VESSEL* hauler = p->stackState.stackList.size() > 1 ? p->stackState.stackList[1].vessel : nullptr;
    int recomputations = 0;
    auto recompute = [&] {
        if (moveCentreOfMass && hauler != nullptr) {
            hauler->SetPropellantMass(hauler->GetPropellantHandleByIndex(0), recomputations % 2 ? 1500.0 : 2000.0);
        }
        ++recomputations;
        // 10 N (N m): every program of these stacks has a solution, so no
        // failure line grows the host's log and the heap measure below is the
        // recomputation's.
        pelmarin::RecomputeRcs(p->stackState, p->rcs, 10.0);
    };
    for (auto _ : state) {
        recompute();
        benchmark::DoNotOptimize(p->rcs.rcsStringTable);
    }
    // Heap in use across 200 further recomputations, outside the timed loop.
    const std::size_t logLines = world.Log().size();
    const std::size_t before = HeapInUse();
    for (int i = 0; i < 200; ++i) recompute();
    const std::size_t after = HeapInUse();
    state.counters["vessels"] = static_cast<double>(p->stackState.stackList.size());
    state.counters["candidates"] = static_cast<double>(stack::RcsCandidates(p->rcs.stackThrusters).size());
    state.counters["strings"] = static_cast<double>(p->rcs.rcsStringTable.size());
    state.counters["heap_growth_200_B"] = static_cast<double>(after) - static_cast<double>(before);
    state.counters["log_lines_200"] = static_cast<double>(world.Log().size() - logLines);
}

void BM_RecomputeRcsInlineTanks(benchmark::State& state) { Recompute(state, "Brantovelmisar"); }
void BM_RecomputeRcsHaulers(benchmark::State& state) { Recompute(state, "Hauler"); }
void BM_RecomputeRcsHaulersMoved(benchmark::State& state) { Recompute(state, "Hauler", true); }

BENCHMARK(BM_RecomputeRcsInlineTanks)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecomputeRcsHaulers)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecomputeRcsHaulersMoved)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

// As hostsim runs it: freed heap kept for the solver's next solve.
int main(int argc, char** argv) {
    host::KeepFreedHeap();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
