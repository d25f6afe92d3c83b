#include "stack_generation.h"

#include "hostapi.h"

// Weak: resolves to null in a host that does not define it. Only this file
// refers to the counter, so no strong reference reaches the module.
unsigned long long oapiStackGeneration() __attribute__((weak));

namespace stack {

StackGeneration StackGeneration::FromHost() {
    return StackGeneration(&oapiStackGeneration != nullptr ? &oapiStackGeneration : nullptr);
}

}  // namespace stack
