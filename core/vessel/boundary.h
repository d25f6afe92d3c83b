// The error boundary of the module's host callbacks.
#pragma once

#include <exception>

namespace pelmarin {

// Runs one callback's work; an error raised inside (already logged where it
// was raised) abandons the rest of that work and never reaches the host.
template <class Work>
void AtBoundary(Work&& work) {
    try {
        work();
    } catch (const std::exception&) {
    } catch (...) {
    }
}

}  // namespace pelmarin
