// The orbit-target guidance's cost, on its own state (no host): the default
// stack raising its apoapsis from 400 km to 5349.4 km.
//   BM_PlanWhole      the whole least-propellant plan, all its frames
//   BM_PlanFrame      one frame's share of the plan (its evaluations)
//   BM_BurningFrame   the closed loop's average per 0.1 s frame of the burn,
//                     ullage to engines off: re-solves every 10 s, the
//                     cut-off test near the shutdown, the tail-off's trim
#include <benchmark/benchmark.h>

#include <cmath>

#include "guidance/burn_model.h"
#include "guidance/guidance.h"

namespace {

using namespace guidance;

constexpr double kMu = 3.986004418e14;
constexpr double kRe = 6371000.0;
const EngineModel kEngines{800.0, 9.81 * 320.0, 20.0, 0.1};
const Target kTarget{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};

BurnPoint Start() {
    BurnPoint p;
    p.r = {kRe + 400e3, 0.0, 0.0};
    p.v = {0.0, 0.0, std::sqrt(kMu / (kRe + 400e3))};
    p.mass = 279500.0;
    return p;
}

void Begin(GuidanceState& s) {
    const BurnPoint p = Start();
    BeginPlanning(s, kTarget, 0.0, p, 3000.0, 100.0, 199000.0, ImpulsiveDeltaV(kTarget, p.r, p.v, kMu), kMu,
                  kEngines);
}

void BM_PlanWhole(benchmark::State& state) {
    int frames = 0, evaluations = 0;
    for (auto _ : state) {
        GuidanceState s;
        Begin(s);
        frames = 1;
        while (!StepPlanning(s, kPlanEvaluationsPerFrame, kMu, kEngines)) ++frames;
        evaluations = s.search.Evaluations();
        benchmark::DoNotOptimize(s.plannedDeltaV);
    }
    state.counters["frames"] = frames;
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(BM_PlanWhole)->Unit(benchmark::kMillisecond);

void BM_PlanFrame(benchmark::State& state) {
    GuidanceState s;
    Begin(s);
    for (auto _ : state) {
        if (StepPlanning(s, kPlanEvaluationsPerFrame, kMu, kEngines)) {
            state.PauseTiming();
            Begin(s);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PlanFrame)->Unit(benchmark::kMicrosecond);

void BM_BurningFrame(benchmark::State& state) {
    GuidanceState planned;
    Begin(planned);
    while (!StepPlanning(planned, 1000, kMu, kEngines)) {}
    long frames = 0;
    for (auto _ : state) {
        GuidanceState s = planned;
        BurnPoint p = Start();
        p.phaseEnd = s.ullageStart;
        Fly(p, s.law, 1e30, s.ullageStart, kMu, kEngines, 10.0);
        s.stage = GuidanceStage::BURNING;
        s.nextSolve = p.t;
        bool shutdown = false;
        while (p.phase != BurnPhase::DONE) {
            state.PauseTiming();
            Fly(p, s.law, shutdown ? p.t : 1e30, p.t + 0.1, kMu, kEngines, 0.1);
            state.ResumeTiming();
            Resolve(s, p, 150000.0, kMu, kEngines);
            if (!shutdown && ShutdownDue(s, p, kMu, kEngines)) {
                shutdown = s.shutdownCommanded = true;
                s.nextSolve = p.t;
            }
            ++frames;
        }
    }
    state.SetItemsProcessed(frames);
    state.counters["per_frame_us"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BurningFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
