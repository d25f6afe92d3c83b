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

}  // namespace shared
