// The attitude stages run every frame and allocate nothing: every heap
// allocation of this test program is counted while the stages run.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "attitude_fixture.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// The modules' nothrow new (a vessel's ovcInit) must pair with the delete
// below too, or the sanitizer sees its own new freed by free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(n == 0 ? 1 : n);
}
// The replacement pair is malloc and free; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(AttitudeStages, AllocateNothing) {
    host::World world(att::Config(0.1));
    OBJHANDLE h = world.CreateVessel(att::Orbiting(400000.0, {0.3, -1.2, 0.4}));
    Pelmarin* p = att::AsPelmarin(world, h);
    world.Frame();  // the stack is built once, outside the measured calls
    {
        const long before = allocations.load();
        std::vector<int> probe(1000);
        ASSERT_EQ(allocations.load() - before, 1) << "the counter sees this program's allocations";
    }
    struct Mode {
        bool sun;
        EngineState engines;
    };
    for (Mode m : {Mode{true, OFF}, Mode{false, OFF}, Mode{true, NOMINAL}}) {
        if (m.sun) {
            attitude::SetSunTracking(p->autopilot, true);
        } else {
            char text[] = "30 -40 10";
            pelmarin::TrackEulerBox(nullptr, text, p);
        }
        p->engines.engineState = m.engines;
        const long before = allocations.load();
        for (int k = 0; k < 50; ++k) {
            pelmarin::UpdateAttitudeReference(*p, p->executorBurn, p->celestialBodies.get(), p->autopilot);
            pelmarin::UpdateAutopilot(*p, p->autopilot, p->engines, p->stackState, p->rcs, 0.1);
        }
        EXPECT_EQ(allocations.load() - before, 0) << "sun " << m.sun << " engines " << m.engines;
        EXPECT_TRUE(p->autopilot.dapActive);
        EXPECT_GT(att::Norm(p->autopilot.commandedRates), 0.0) << "the stages did their work";
    }
}

}  // namespace
