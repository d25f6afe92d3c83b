/*
 * Walks the role range rather than the hashed table, so the result comes out ascending.
 */
#include "rcs_state.h"

namespace stack {

std::vector<int> RcsRolesWithoutString(const Rcs& r) {
    std::vector<int> out;
    for (int role = kFirstRcsRole; role <= kLastRcsRole; ++role) {
        if (r.rcsStringTable.find(role) == r.rcsStringTable.end()) out.push_back(role);
    }
    return out;
}

}  // namespace stack
