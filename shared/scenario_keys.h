// Matching of scenario keys and command words: a key matches when the line
// begins with it, compared without regard to case over exactly n characters.
#pragma once

#include <cstddef>
#include <cstring>
#include <strings.h>

namespace shared {

inline bool MatchesKey(const char* line, const char* key, std::size_t n) {
    return line != nullptr && strncasecmp(line, key, n) == 0;
}
inline bool MatchesKey(const char* line, const char* key) { return MatchesKey(line, key, std::strlen(key)); }

// A scenario line of the key: the key of length n, compared as above, then a
// blank or the line's end, so that "STARTUP_DELAY 5" is not "STARTUP" and
// "THRUSTER_COUNT 3" is not "THRUST" (a key that ends in its blank, "TRACK ",
// needs no other). Saved lines always have the blank.
inline bool MatchesScenarioKey(const char* line, const char* key, std::size_t n) {
    if (!MatchesKey(line, key, n)) return false;
    return (n > 0 && key[n - 1] == ' ') || line[n] == '\0' || line[n] == ' ' || line[n] == '\t';
}

}  // namespace shared
