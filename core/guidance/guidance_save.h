// The guidance's state as one line of text, for the vessel's save: every
// number exact (17 significant digits), so that a resumed burn flies on as
// the one flown straight through. The plan's search itself is not written:
// a state loaded while PLANNING begins its search anew.
#pragma once

#include <cstddef>
#include <string>

#include "guidance.h"

namespace guidance {

// Returns the state as text: the stage's and the target's words, then the numbers.
std::string SaveText(const GuidanceState& s);

// The same text into text (NUL-terminated), without allocating; returns its
// length. The longest text (the longest words, every number 24 characters)
// is 843 characters.
constexpr std::size_t kSaveTextSize = 1024;
std::size_t SaveTextTo(const GuidanceState& s, char (&text)[kSaveTextSize]);

// Reads SaveText's text into s; false (s unchanged) when it is not such a
// text or a number is missing or not a number.
bool LoadText(const char* text, GuidanceState& s);

}  // namespace guidance
