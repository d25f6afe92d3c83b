/*
 * Turns the text of one RCS string back into entries and files them in the table under their role.
 * ParseRcsText splits the text into fields, takes the first as the role and the rest in groups of
 * three, and checks each against the stack description. The first field that fails ends the parse
 * with a refusal number and its text, which RcsRefusalText turns into a message.
 */
#include "rcs_parse.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace stack {
namespace {

// The role names in the order they are tried.
struct RoleName {
    const char* name;
    int role;
};
constexpr RoleName kRoleNames[12] = {{"P+", 10}, {"P-", 11}, {"B-", 14}, {"B+", 15}, {"Y-", 12}, {"Y+", 13},
                                     {"FW", 4},  {"BK", 5},  {"UP", 6},  {"DN", 7},  {"LF", 8},  {"RT", 9}};

// atoi's reading, without its undefined result for numbers beyond int.
int ReadIndex(const std::string& field) {
    // Characters after the number are ignored, so "7x" reads as 7, and text without a leading
    // number reads as 0.
    const long v = std::strtol(field.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The fields of text between ':' separators; empty fields are skipped.
std::vector<std::string> Fields(const char* text) {
    std::vector<std::string> out;
    const char* p = text;
    // Each pass skips separators and then copies up to the next one or the end: ":P+::Ship:3"
    // gives "P+", "Ship" and "3".
    while (*p != '\0') {
        while (*p == ':') ++p;
        if (*p == '\0') break;
        const char* end = std::strchr(p, ':');
        if (end == nullptr) end = p + std::strlen(p);
        out.emplace_back(p, end);
        p = end;
    }
    return out;
}

}  // namespace

std::string RcsRefusalText(const RcsParseResult& r) {
    // A field is the pilot's or the file's text: quoted, and cut to a length
    // a log line can carry.
    std::string f = r.field.substr(0, 255);
    // The sizes differ only if the field was cut: 300 characters become 255 plus the dots.
    if (f.size() < r.field.size()) f += "...";
    switch (r.refusal) {
        case 1: return "no RCS strings to edit yet (a recomputation on a stack makes them)";
        case 2: return "unknown role \"" + f + "\" (P+ P- B- B+ Y- Y+ FW BK UP DN LF RT)";
        case 3: return "vessel \"" + f + "\" is not in the stack";
        case 4: return "thruster index \"" + f + "\" is not one of that vessel's";
        case 5: return "level \"" + f + "\" is not within 0 to 1";
        default: return "";
    }
}

int RcsRoleOfName(const char* field) {
    if (field == nullptr) return 0;
    for (const RoleName& r : kRoleNames) {
        // Two characters decide, whatever follows them, so "p+" and "P+abc" both give 10. A
        // shorter field fails at its terminator. 0 is free to mean unknown because the roles start
        // at 4.
        if (strncasecmp(field, r.name, 2) == 0) return r.role;
    }
    return 0;
}

RcsParseResult ParseRcsText(const char* text, const RcsParseStack& stack, RcsStringTable& table,
                            bool requireStrings) {
    RcsParseResult result;
    if (text == nullptr || (requireStrings && table.empty())) {
        result.refusal = 1;
        return result;
    }
    // Later vessels of the same name win.
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < stack.vessels.size(); ++i) position[stack.vessels[i].name] = i;

    const std::vector<std::string> fields = Fields(text);
    // Text with no fields is not refused; the table stays as it was.
    if (fields.empty()) return result;

    int role = 0;
    std::vector<RcsEntry> string;
    RcsEntry entry;
    std::size_t vessel = 0;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::string& field = fields[f];
        if (f == 0) {
            role = RcsRoleOfName(field.c_str());
            if (role == 0) {
                result.refusal = 2;
                result.field = field;
                return result;
            }
            continue;
        }
        // Field 0 was the role, so fields 1, 2 and 3 are vessel, index and level, and the pattern
        // repeats: field 5 gives (5 - 1) % 3 = 1, an index.
        switch ((f - 1) % 3) {
            case 0: {
                auto it = position.find(field);
                if (it == position.end()) {
                    result.refusal = 3;
                    result.field = field;
                    return result;
                }
                vessel = it->second;
                entry = RcsEntry{};
                entry.vesselName = field;
                break;
            }
            case 1: {
                const int index = ReadIndex(field);
                // The vessel was set by the name field just before, so the index is judged against
                // that vessel's own count.
                if (index < 0 || index >= stack.vessels[vessel].thrusterCount) {
                    result.refusal = 4;
                    result.field = field;
                    return result;
                }
                entry.thrusterIndex = index;
                break;
            }
            default: {
                const double level = std::atof(field.c_str());
                // A level that is no number would pass both bounds and reach
                // the thrusters: refused with the out-of-range ones.
                if (!(level >= 0.0 && level <= 1.0)) {
                    result.refusal = 5;
                    result.field = field;
                    return result;
                }
                entry.level = level;
                // Stays -1 if no thruster of the table has this owner and index; the entry is kept
                // all the same.
                entry.stackIndex = -1;
                for (std::size_t i = 0; i < stack.thrusters.size(); ++i) {
                    if (stack.thrusters[i].ownerName == entry.vesselName &&
                        stack.thrusters[i].thrusterIndex == entry.thrusterIndex) {
                        entry.stackIndex = static_cast<int>(i);
                        break;
                    }
                }
                // An entry joins the string only here, with its level, so a name or index at the
                // end of the text without one adds nothing.
                string.push_back(entry);
                break;
            }
        }
    }
    // Reached only when no field was refused, so a refusal leaves the table untouched. The new
    // string replaces the role's old one, and a role code alone stores an empty string.
    table[role] = std::move(string);
    return result;
}

}  // namespace stack
