// The one error type of the mathematics: its what() is exactly the message the
// caller may show or log.
#pragma once

#include <stdexcept>

namespace pmath {

class MathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes message to the host log, then throws MathError carrying it.
// message is a fixed text of this library, never text from outside.
[[noreturn]] void LogAndThrow(const char* message);

// Axis indices: 0 = x, 1 = y, 2 = z. Throws (logged) "No such axis" otherwise.
void CheckAxis(int axis);

}  // namespace pmath
