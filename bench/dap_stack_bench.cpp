// What the autopilot's stack mode adds to a frame of the Pelmarin on the
// default mission's stack, and what reading the stack's authority costs at a
// stack change. Two ways to run it:
//   dap_stack_bench                      timed (Google Benchmark): the
//       Pelmarin's pre- plus post-step with the mode off and on, burning and
//       coasting, and one authority reading;
//   valgrind --tool=callgrind --collect-atstart=no dap_stack_bench PART
//       instructions, the same on every run, with PART one of burning-off,
//       burning-on, coasting-off, coasting-on (the Pelmarin's callbacks only)
//       or authority (UpdateStackAuthority alone); it prints how many times
//       the part ran, to divide the callgrind total by.
// The mode's cost per frame is the difference of the "on" and "off" figures.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Pelmarin.h"
#include "hooked_frame.h"
#include "internal.h"
#include "stack_scenario.h"
#include "world.h"

namespace {

constexpr int kWarmup = 200;   // frames: the stack rebuild, RCS allocation and authority come first
constexpr int kFrames = 1000;  // measured frames: 100 s of the flight, the same in every run
constexpr int kReadings = 100;

host::WorldConfig Config() {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    cfg.step = 0.1;
    return cfg;
}

std::string Scenario(bool burning, bool stackMode) {
    return bench::StackScenario(std::string(burning ? bench::kBurning : bench::kCoasting) +
                                (stackMode ? "  DAP STACK\n" : ""));
}

// One frame; `measure` runs around each of the Pelmarin's two callbacks
// (toggled on, then off).
template <typename Measure>
void Frame(host::World::Impl& w, VESSEL* pelmarin, Measure&& measure) {
    bench::HookedFrame(
        w, [&](VESSEL* v, bool start) { if (v == pelmarin) measure(start); }, [](bool) {});
}

struct Stack {
    host::World world{Config()};
    Pelmarin* p = nullptr;
    Stack(bool burning, bool stackMode) {
        world.LoadScenarioText(Scenario(burning, stackMode), "dap_stack_bench");
        p = static_cast<Pelmarin*>(world.Interface(world.VesselByName("Pelmarin-1")));
        for (int i = 0; i < kWarmup; ++i) Frame(world.impl(), p, [](bool) {});
    }
};

void PelmarinFrame(benchmark::State& state, bool burning, bool stackMode) {
    Stack s(burning, stackMode);
    if (stackMode && !s.p->autopilot.stackAuthority.valid) state.SkipWithError("the stack mode has no authority");
    // Timed by hand around the two callbacks only: the physics step between
    // them is not the mode's.
    for (auto _ : state) {
        std::chrono::steady_clock::time_point t0;
        double seconds = 0.0;
        Frame(s.world.impl(), s.p, [&](bool start) {
            if (start) t0 = std::chrono::steady_clock::now();
            else seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        });
        state.SetIterationTime(seconds);
    }
}

void Authority(benchmark::State& state) {
    Stack s(false, true);
    for (auto _ : state) {
        pelmarin::UpdateStackAuthority(*s.p, s.p->autopilot, s.p->stackState, s.p->rcs);
        benchmark::DoNotOptimize(s.p->autopilot.stackAuthority);
    }
}

BENCHMARK_CAPTURE(PelmarinFrame, burning_plain, true, false)->UseManualTime()->Iterations(kFrames);
BENCHMARK_CAPTURE(PelmarinFrame, burning_stack_mode, true, true)->UseManualTime()->Iterations(kFrames);
BENCHMARK_CAPTURE(PelmarinFrame, coasting_plain, false, false)->UseManualTime()->Iterations(kFrames);
BENCHMARK_CAPTURE(PelmarinFrame, coasting_stack_mode, false, true)->UseManualTime()->Iterations(kFrames);
BENCHMARK(Authority)->Iterations(kReadings);

int Callgrind(const std::string& part) {
    if (part == "authority") {
        Stack s(false, true);
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < kReadings; ++i) pelmarin::UpdateStackAuthority(*s.p, s.p->autopilot, s.p->stackState, s.p->rcs);
        CALLGRIND_TOGGLE_COLLECT;
        return kReadings;
    }
    const bool burning = part.rfind("burning", 0) == 0;
    const bool stackMode = part.size() > 3 && part.compare(part.size() - 3, 3, "-on") == 0;
    Stack s(burning, stackMode);
    for (int i = 0; i < kFrames; ++i) Frame(s.world.impl(), s.p, [](bool) { CALLGRIND_TOGGLE_COLLECT; });
    return kFrames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1][0] != '-') {
        const std::string part = argv[1];
        if (part != "burning-off" && part != "burning-on" && part != "coasting-off" && part != "coasting-on" &&
            part != "authority") {
            std::fprintf(stderr, "usage: dap_stack_bench [burning-off|burning-on|coasting-off|coasting-on|authority]\n");
            return 2;
        }
        std::printf("%d\n", Callgrind(part));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
