// Instructions of one part of a frame, counted by callgrind, which (unlike a
// clock on a shared machine) gives the same figure on every run. Run as
//   valgrind --tool=callgrind --collect-atstart=no frame_cost PART
// with PART one of
//   pelmarin  the Pelmarin's pre-step plus post-step on the default mission's
//             stack, engines NOMINAL, tracking the Sun, power and thermal on,
//             over a burn of 1 200 s in windows of 100 s, each dumped apart;
//   physics   the host's physics step of those same frames;
//   rcs       a whole RCS recomputation (twelve programs) of the Pelmarin and
//             two Haulers, every thruster a candidate, repeated on the
//             unchanged stack at alternating levels: the Pelmarin's kept
//             programs, each re-solved with its role's target (a stack whose
//             centre of mass moved builds its two models afresh, which this
//             does not count).
//   telemetry one telemetry sample of the default mission's three vessels
//             with the pointing columns and four state keys, as
//             scripts/run.sh records it.
// "frame_cost coast" prints the scenario of that stack coasting while it
// tracks the Sun, for hostsim to fly; "frame_cost probes|tanks|stacks N" and
// "frame_cost deletions N" print the scaling scenarios (scaling_scenarios.h)
// and the script that deletes all probes but one.
// Collection is on only inside the part, after a warm-up; the program prints
// how many times the part ran, for scripts/bench.sh to divide by.
// The whole hostsim frame of a coast is measured by bench.sh from two runs of
// hostsim of different lengths, so it needs nothing here.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "hooked_frame.h"
#include "internal.h"
#include "rcs_stack.h"
#include "scaling_scenarios.h"
#include "stack_scenario.h"
#include "telemetry.h"
#include "world.h"

namespace {

constexpr int kWarmup = 200;   // frames: the stack rebuild and RCS allocation come first
constexpr int kFrames = 1000;  // measured frames in a window: 100 s
constexpr int kBurnWindows = 12;
constexpr int kRecomputations = 20;

// One frame with collection on around the Pelmarin's callbacks or around the
// physics step.
void Frame(host::World::Impl& w, VESSEL* pelmarin, bool measurePelmarin, bool measurePhysics) {
    bench::HookedFrame(
        w, [&](VESSEL* v, bool) { if (measurePelmarin && v == pelmarin) CALLGRIND_TOGGLE_COLLECT; },
        [&](bool) { if (measurePhysics) CALLGRIND_TOGGLE_COLLECT; });
}

// A burn as long as the default mission's (1 180 s of full thrust), from the
// warm-up on, in windows of kFrames frames, each window's count dumped apart
// (CALLGRIND_DUMP_STATS) so that scripts/bench.sh can give the dearest window.
// Returns the frames per window.
int BurningFrames(bool pelmarin, bool physics) {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    cfg.step = 0.1;
    host::World world(cfg);
    world.LoadScenarioText(bench::StackScenario(bench::kBurning), "frame_cost");
    VESSEL* pel = world.Interface(world.VesselByName("Pelmarin-1"));
    for (int i = 0; i < kWarmup; ++i) Frame(world.impl(), pel, false, false);
    for (int w = 0; w < kBurnWindows; ++w) {
        for (int i = 0; i < kFrames; ++i) Frame(world.impl(), pel, pelmarin, physics);
        CALLGRIND_DUMP_STATS;
    }
    return kFrames;
}

int RcsRecomputations() {
    host::World world(bench::Config());
    Pelmarin* p = bench::MakeStack(world, 3, "Hauler");
    pelmarin::RecomputeRcs(p->stackState, p->rcs, 10.0);  // builds the kept programs: not what repeats
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < kRecomputations; ++i) pelmarin::RecomputeRcs(p->stackState, p->rcs, i % 2 ? 10.0 : 20.0);
    CALLGRIND_TOGGLE_COLLECT;
    return kRecomputations;
}

// Samples of the default mission's telemetry a minute into the flight, as
// scripts/run.sh asks for them.
int TelemetrySamples(const char* scenario) {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    cfg.step = 0.1;
    host::World world(cfg);
    world.LoadScenario(scenario);
    char path[] = "/tmp/frame_cost_telemetryXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    close(fd);
    int samples = 0;
    {
        hostsim::Telemetry t(path, world, hostsim::ParseStateKeys("THRUST,XE135,BATTERY CHARGE,COMMANDED_DV"), true);
        world.RunFrames(600);
        for (int i = 0; i < kWarmup; ++i) t.Sample(world);
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < kFrames; ++i) t.Sample(world);
        CALLGRIND_TOGGLE_COLLECT;
        samples = kFrames;
    }
    std::remove(path);
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    host::KeepFreedHeap();  // as hostsim runs
    const std::string part = argc > 1 ? argv[1] : "";
    int count = 0;
    if (part == "pelmarin") count = BurningFrames(true, false);
    else if (part == "physics") count = BurningFrames(false, true);
    else if (part == "rcs") count = RcsRecomputations();
    else if (part == "telemetry" && argc > 2) count = TelemetrySamples(argv[2]);
    else if ((part == "probes" || part == "tanks" || part == "stacks" || part == "deletions") && argc > 2) {
        const int n = std::atoi(argv[2]);
        const std::string text = part == "probes"      ? bench::ProbesScenario(n)
                                 : part == "tanks"     ? bench::TanksScenario(n)
                                 : part == "stacks"    ? bench::StacksScenario(n)
                                                       : bench::DeleteAllButOneScript(n);
        std::fputs(text.c_str(), stdout);
        return 0;
    } else if (part == "coast") {
        std::fputs(bench::StackScenario(bench::kCoasting).c_str(), stdout);
        return 0;
    } else {
        std::fprintf(stderr, "usage: frame_cost pelmarin|physics|rcs|telemetry SCN (under callgrind, --collect-atstart=no) | coast |"
                     " probes|tanks|stacks|deletions N\n");
        return 2;
    }
    std::printf("%d\n", count);
    return 0;
}
