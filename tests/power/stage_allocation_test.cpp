// The power and thermal stages run every frame and take nothing from the heap.
#include <atomic>
#include <cstdlib>
#include <new>

#include "power_fixture.h"

namespace {
std::atomic<long> allocations{0};
}

// Every allocation of the process counts, through malloc; the matching
// deletes free what malloc gave (which gcc cannot see through).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(PowerStages, AllocateNothingOnTheHeap) {
    powerflight::World w(1.0);
    Pelmarin* p = w.SunPointedOrbit(400000.0);
    ASSERT_NE(p, nullptr);
    w.world->Frame();  // the unit switch entries are made on the first step
    const long before = allocations.load();
    for (int i = 0; i < 100; ++i) {
        pelmarin::UpdateSolarInput(*p, *p->celestialBodies, p->electrical);
        pelmarin::UpdatePower(*p, p->body, p->electrical, 1.0);
        pelmarin::UpdateThermal(*p, p->body, p->electrical, p->thermal, 1.0);
        power::BetaAngle(*p, p->celestialBodies->GetStar());
        power::EclipseDurationEstimate(*p, p->celestialBodies->GetStar());
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(p->electrical.cryocoolerPower, 0.0);  // the stages did run
}

}  // namespace
