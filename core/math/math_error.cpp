/*
 * A failure reported here reaches the host log even if a caller swallows the exception.
 */
#include "math_error.h"

#include "hostapi.h"

namespace pmath {

void LogAndThrow(const char* message) {
    oapiWriteLog(message);
    throw MathError(message);
}

void CheckAxis(int axis) {
    if (axis < 0 || axis > 2) LogAndThrow("No such axis");
}

}  // namespace pmath
