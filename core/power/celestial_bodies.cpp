/*
 * Settles the star at construction or throws, so no finished object holds a null handle.
 */
#include "celestial_bodies.h"

#include <stdexcept>

namespace power {

CelestialBodySet::CelestialBodySet() {
    // With no bodies, index 0 is never requested; null takes the same error path.
    OBJHANDLE first = oapiGetGbodyCount() >= 1 ? oapiGetGbodyByIndex(0) : nullptr;
    if (first == nullptr || oapiGetObjectType(first) != OBJTP_STAR) {
        static const char kText[] = "first body is not a star";
        oapiWriteLog(kText);
        throw std::runtime_error(kText);
    }
    star_ = first;
}

}  // namespace power
