// Instructions of one part of a frame, counted by callgrind, which (unlike a
// clock on a shared machine) gives the same figure on every run. Run as
//   valgrind --tool=callgrind --collect-atstart=no frame_cost PART
// with PART one of
//   pelmarin  the Pelmarin's pre-step plus post-step on the default mission's
//             stack, engines NOMINAL, tracking the Sun, power and thermal on;
//   physics   the host's physics step of that same frame;
//   rcs       a whole RCS recomputation (twelve programs) of the Pelmarin and
//             two Haulers, every thruster a candidate, repeated on the
//             unchanged stack at alternating levels: the Pelmarin's kept
//             programs, each re-solved with its role's target (a stack whose
//             centre of mass moved builds its two models afresh, which this
//             does not count).
// "frame_cost coast" prints the scenario of that stack coasting while it
// tracks the Sun, for hostsim to fly.
// Collection is on only inside the part, after a warm-up; the program prints
// how many times the part ran, for scripts/bench.sh to divide by.
// The whole hostsim frame of a coast is measured by bench.sh from two runs of
// hostsim of different lengths, so it needs nothing here.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hooked_frame.h"
#include "internal.h"
#include "rcs_stack.h"
#include "stack_scenario.h"
#include "world.h"

namespace {

constexpr int kWarmup = 200;   // frames: the stack rebuild and RCS allocation come first
constexpr int kFrames = 1000;  // measured frames: 100 s of full thrust
constexpr int kRecomputations = 20;

// One frame with collection on around the Pelmarin's callbacks or around the
// physics step.
void Frame(host::World::Impl& w, VESSEL* pelmarin, bool measurePelmarin, bool measurePhysics) {
    bench::HookedFrame(
        w, [&](VESSEL* v, bool) { if (measurePelmarin && v == pelmarin) CALLGRIND_TOGGLE_COLLECT; },
        [&](bool) { if (measurePhysics) CALLGRIND_TOGGLE_COLLECT; });
}

int BurningFrames(bool pelmarin, bool physics) {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    cfg.step = 0.1;
    host::World world(cfg);
    world.LoadScenarioText(bench::StackScenario(bench::kBurning), "frame_cost");
    VESSEL* pel = world.Interface(world.VesselByName("Pelmarin-1"));
    for (int i = 0; i < kWarmup; ++i) Frame(world.impl(), pel, false, false);
    for (int i = 0; i < kFrames; ++i) Frame(world.impl(), pel, pelmarin, physics);
    return kFrames;
}

int RcsRecomputations() {
    host::World world(bench::Config());
    Pelmarin* p = bench::MakeStack(world, 3, "Hauler");
    p->RecomputeRcs(10.0);  // builds the kept programs: not what repeats
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < kRecomputations; ++i) p->RecomputeRcs(i % 2 ? 10.0 : 20.0);
    CALLGRIND_TOGGLE_COLLECT;
    return kRecomputations;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    int count = 0;
    if (part == "pelmarin") count = BurningFrames(true, false);
    else if (part == "physics") count = BurningFrames(false, true);
    else if (part == "rcs") count = RcsRecomputations();
    else if (part == "coast") {
        std::fputs(bench::StackScenario(bench::kCoasting).c_str(), stdout);
        return 0;
    } else {
        std::fprintf(stderr, "usage: frame_cost pelmarin|physics|rcs (under callgrind, --collect-atstart=no) | coast\n");
        return 2;
    }
    std::printf("%d\n", count);
    return 0;
}
