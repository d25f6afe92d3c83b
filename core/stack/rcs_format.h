// Text form of one RCS string, as saved in the scenario and shown on the HUD:
// the role's two-letter code, then ":name:index:level" per entry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rcs_types.h"

namespace stack {

// Two-letter code of role 4..15 ("FW", "BK", ...), or null for any other role.
const char* RcsRoleCode(int role);

// Writes the text of role's string into out, the levels with three decimals
// (as the HUD shows them) or, with exactLevels, in the fewest digits that
// read back as the same level (as a save keeps them). Returns false, and
// writes nothing, for a role outside 4..15 or a string without entries.
bool FormatRcsString(int role, const std::vector<RcsEntry>& entries, std::string& out, bool exactLevels = false);

// The same into a buffer of size characters (terminator included); a text
// that does not fit is cut at the buffer's end, never past it.
bool FormatRcsString(int role, const std::vector<RcsEntry>& entries, char* buffer, std::size_t size);

}  // namespace stack
