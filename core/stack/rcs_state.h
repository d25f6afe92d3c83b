// The state of the stack-wide RCS: the strings that replace the core's
// rotation groups, the tables and programs they were solved from, and the
// settings the commands change.
#pragma once

#include <string>
#include <vector>

#include "hostapi.h"
#include "rcs_allocation.h"
#include "rcs_types.h"

namespace stack {

struct Rcs {
    // Settings: strings enabled, recomputed on stack changes, their level.
    bool rcsStringsEnabled = false;
    bool rcsAutoRecompute = true;
    double rcsLevel = 1000.0;                      // [N m] rotation, [N] translation
    // The strings, with the tables they were solved from.
    RcsStringTable rcsStringTable;
    std::vector<StackThruster> stackThrusters;
    std::vector<StackTank> stackTanks;
    VECTOR3 stackCentreOfMass{0, 0, 0};            // [m] core frame
    // lp_solve's status of each role's last program, by role - 4
    // (kRcsNotSolved before the first); text by RcsStatusText.
    int rcsSolveStatus[12] = {kRcsNotSolved, kRcsNotSolved, kRcsNotSolved, kRcsNotSolved,
                              kRcsNotSolved, kRcsNotSolved, kRcsNotSolved, kRcsNotSolved,
                              kRcsNotSolved, kRcsNotSolved, kRcsNotSolved, kRcsNotSolved};
    RcsPrograms rcsPrograms;                       // the roles' programs, kept between recomputations
    // Scenario "AUTORCS SET" texts waiting for the first stack rebuild.
    std::vector<std::string> pendingRcsStrings;
    // The core's own RCS thrusters R1..R18 as the host made them.
    THRUSTER_HANDLE rcsThrusters[18] = {};
};

// Roles 4..15, ascending, that have no string in the table (for the HUD);
// rcsSolveStatus tells why when the last recomputation failed for them.
std::vector<int> RcsRolesWithoutString(const Rcs& r);

}  // namespace stack
