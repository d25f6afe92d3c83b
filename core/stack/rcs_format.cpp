#include "rcs_format.h"

#include <cstdio>
#include <cstring>

namespace stack {

const char* RcsRoleCode(int role) {
    static const char* const kCodes[12] = {"FW", "BK", "UP", "DN", "LF", "RT", "P+", "P-", "Y-", "Y+", "B-", "B+"};
    return role >= 4 && role <= 15 ? kCodes[role - 4] : nullptr;
}

bool FormatRcsString(int role, const std::vector<RcsEntry>& entries, std::string& out) {
    const char* code = RcsRoleCode(role);
    if (code == nullptr || entries.empty()) return false;
    out = code;
    for (const RcsEntry& e : entries) {
        char item[255];
        // The name is an argument, never the format.
        std::snprintf(item, sizeof item, ":%s:%d:%.3f", e.vesselName.c_str(), e.thrusterIndex, e.level);
        out += item;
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
