// A whole RCS recomputation (the stack tables and twelve linear programs) on
// stacks of 1 to 20 vessels in a row: the Pelmarin and inline tanks, whose
// thrusters never take part, and the Pelmarin and vessels carrying its own
// eighteen RCS thrusters, which all take part. Reports the heap growth over
// 200 repeated recomputations after the timed ones; the allocator's per-thread
// caches count as in use, so for an exact figure run it with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "Pelmarin.h"
#include "rcs_layout.h"
#include "world.h"

namespace {

// A vessel with the Pelmarin's RCS layout (200 N, one tank) and a dock at each
// end, so that every thruster is a candidate of every role.
class Hauler : public VESSEL3 {
public:
    using VESSEL3::VESSEL3;
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(10000.0);
        SetSize(5.0);
        SetPMI(_V(20, 20, 8));
        PROPELLANT_HANDLE tank = CreatePropellantResource(2000.0, 2000.0, 1.0);
        CreateDock(_V(0, 0, 8), _V(0, 0, 1), _V(0, 1, 0));
        CreateDock(_V(0, 0, -8), _V(0, 0, -1), _V(0, 1, 0));
        THRUSTER_HANDLE th[shared::kRcsThrusterCount];
        for (int i = 0; i < shared::kRcsThrusterCount; ++i) {
            th[i] = CreateThruster(shared::kRcsThrusters[i].pos, shared::kRcsThrusters[i].dir, 200.0, tank, 3139.2);
        }
        for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
            THRUSTER_HANDLE members[4];
            for (int k = 0; k < g.count; ++k) members[k] = th[g.members[k]];
            CreateThrusterGroup(members, g.count, g.type);
        }
    }
};
VESSEL* InitHauler(OBJHANDLE h, int fm) { return new Hauler(h, fm); }
void ExitHauler(VESSEL* v) { delete v; }

host::WorldConfig Config() {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    return cfg;
}

host::VesselSpawn Orbiting(const std::string& name, const std::string& cls) {
    host::VesselSpawn s;
    s.name = name;
    s.className = cls;
    host::CircularOrbit(3.986004418e14, 6371000.0, 400000.0, s.rpos, s.rvel);
    return s;
}

// The core and vessels - 1 others of cls in a row ahead, one frame flown.
Pelmarin* MakeStack(host::World& world, int vessels, const std::string& cls) {
    world.RegisterClass("Hauler", host::VesselClass{InitHauler, ExitHauler});
    OBJHANDLE core = world.CreateVessel(Orbiting("Pelmarin-1", "Pelmarin"));
    OBJHANDLE prev = core;
    for (int k = 1; k < vessels; ++k) {
        OBJHANDLE v = world.CreateVessel(Orbiting(cls + "-" + std::to_string(k), cls));
        world.Dock(prev, 0, v, 1);
        prev = v;
    }
    world.Frame();
    return static_cast<Pelmarin*>(world.Interface(core));
}

// Bytes in use from the heap and from mapped blocks (lp_solve's large ones).
std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void Recompute(benchmark::State& state, const std::string& cls) {
    host::World world(Config());
    Pelmarin* p = MakeStack(world, static_cast<int>(state.range(0)), cls);
    // 10 N (N m): every program of these stacks has a solution, so no failure
    // line grows the host's log and the heap measure below is the recomputation's.
    constexpr double kLevel = 10.0;
    for (auto _ : state) {
        p->RecomputeRcs(kLevel);
        benchmark::DoNotOptimize(p->rcsStringTable);
    }
    // Heap in use across 200 further recomputations, outside the timed loop.
    const std::size_t logLines = world.Log().size();
    const std::size_t before = HeapInUse();
    for (int i = 0; i < 200; ++i) p->RecomputeRcs(kLevel);
    const std::size_t after = HeapInUse();
    state.counters["vessels"] = static_cast<double>(p->stackList.size());
    state.counters["candidates"] = static_cast<double>(stack::RcsCandidates(p->stackThrusters).size());
    state.counters["strings"] = static_cast<double>(p->rcsStringTable.size());
    state.counters["heap_growth_200_B"] = static_cast<double>(after) - static_cast<double>(before);
    state.counters["log_lines_200"] = static_cast<double>(world.Log().size() - logLines);
}

void BM_RecomputeRcsInlineTanks(benchmark::State& state) { Recompute(state, "Brantovelmisar"); }
void BM_RecomputeRcsHaulers(benchmark::State& state) { Recompute(state, "Hauler"); }

BENCHMARK(BM_RecomputeRcsInlineTanks)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecomputeRcsHaulers)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
