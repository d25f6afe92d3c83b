#include "rcs_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stack {

const char* RcsRoleCode(int role) {
    static const char* const kCodes[12] = {"FW", "BK", "UP", "DN", "LF", "RT", "P+", "P-", "Y-", "Y+", "B-", "B+"};
    return role >= 4 && role <= 15 ? kCodes[role - 4] : nullptr;
}

namespace {

// A level in the fewest digits that read back as the same double.
std::string ExactLevel(double level) {
    char text[32];
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, level);
        if (std::strtod(text, nullptr) == level) break;
    }
    return text;
}

}  // namespace

bool FormatRcsString(int role, const std::vector<RcsEntry>& entries, std::string& out, bool exactLevels) {
    const char* code = RcsRoleCode(role);
    if (code == nullptr || entries.empty()) return false;
    out = code;
    // Each item built whole, however long the vessel's name: the name is
    // copied as text, never used as a format.
    for (const RcsEntry& e : entries) {
        char level[32];
        if (exactLevels) {
            std::snprintf(level, sizeof level, "%s", ExactLevel(e.level).c_str());
        } else {
            std::snprintf(level, sizeof level, "%.3f", e.level);
        }
        out += ':';
        out += e.vesselName;
        out += ':';
        out += std::to_string(e.thrusterIndex);
        out += ':';
        out += level;
    }
    return true;
}

bool FormatRcsString(int role, const std::vector<RcsEntry>& entries, char* buffer, std::size_t size) {
    std::string text;
    if (buffer == nullptr || size == 0 || !FormatRcsString(role, entries, text)) return false;
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

}  // namespace stack
