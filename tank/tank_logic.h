// Host-free rules of the inline tank: the fixed answers to generic messages,
// the inertia over the propellant load and the ANIMATION scenario line.
#pragma once

#include "enums.h"
#include "hostapi.h"

namespace tank {

constexpr double kMainTankCapacity = 69900.0;    // [kg]
constexpr double kSecondTankCapacity = 100.0;    // [kg], feeds the RCS
constexpr VECTOR3 kPmiFull = {27.25, 27.25, 9.96};   // [m^2], both tanks full
constexpr VECTOR3 kPmiEmpty = {16.91, 16.91, 8.25};  // [m^2], both tanks empty

// Returns the fixed reply to a generic message: 11597 -> 2 (prm 0), 5 (prm 1);
// 11598 -> 2 (0), 8 (1); 11599 -> 6 (1); 11602 -> 0 (any); 11603 -> 3 (0);
// -1 for everything else.
int GenericAnswer(int msgid, int prm);

// Returns the principal moments of inertia for a propellant load of
// `propellant` kg in both tanks together: linear between the empty and the
// full moments in the load fraction of the 70000 kg capacity.
VECTOR3 PmiForPropellant(double propellant);

// One deployable as an ANIMATION line gives it.
struct AnimationLine {
    int index;
    DeployState state;
    double position;
};

// Reads "<index> <state> <position>" (the text after the key). Returns false,
// leaving `out` untouched, unless all three read, the index is 0 or 1, the
// state is 0..3 and the position (read as a 32-bit float) lies in 0..1.
bool ParseAnimationLine(const char* args, AnimationLine& out);

}  // namespace tank
