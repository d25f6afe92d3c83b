// Reading an RCS string from its text form ("P+:Tank-1:3:0.250:..."), checked
// against the stack, without the host: the fuzz target calls it as it stands.
#pragma once

#include <string>
#include <vector>

#include "rcs_types.h"

namespace stack {

// What the parser checks a text against, taken from the stack at the time.
struct RcsParseStack {
    struct Vessel {
        std::string name;  // as in the stack list
        int thrusterCount = 0;
    };
    struct Thruster {
        std::string ownerName;  // the owner's current name
        int thrusterIndex = 0;
    };
    std::vector<Vessel> vessels;      // stack-list order
    std::vector<Thruster> thrusters;  // stack thruster table order
};

// Outcome of one parse: refusal 0 when the text was taken (or held no field),
// else 1..5 for the log texts "rs1".."rs5"; after a refusal 2 to 5, field
// holds the offending field (the role, the vessel name, the index, the level).
struct RcsParseResult {
    int refusal = 0;
    std::string field;
};

// The reason for a refusal 1..5 in words, naming the offending field where
// there is one, e.g. "vessel \"Tank-9\" is not in the stack"; "" for 0.
std::string RcsRefusalText(const RcsParseResult& r);

// Role code (4..15) of the first two characters of field, ignoring case, or 0.
int RcsRoleOfName(const char* field);

// Reads text and, when every field checks, replaces its role's string in
// table. Refuses (and leaves table as it was) with 1 when text is null or,
// unless requireStrings is false, the table is empty; 2 for an unknown role; 3
// for a vessel not in the stack; 4 for a thruster index outside that vessel; 5
// for a level outside 0..1 (or not a number). Fields are separated by ':'; two
// adjacent ':' count as one; an incomplete last entry is dropped.
RcsParseResult ParseRcsText(const char* text, const RcsParseStack& stack, RcsStringTable& table,
                            bool requireStrings = true);

}  // namespace stack
