#include "tank_logic.h"

#include <cstdlib>

namespace tank {

int GenericAnswer(int msgid, int prm) {
    switch (msgid) {
        case 11597:
            if (prm == 0) return 2;
            if (prm == 1) return 5;
            break;
        case 11598:
            if (prm == 0) return 2;
            if (prm == 1) return 8;
            break;
        case 11599:
            if (prm == 1) return 6;
            break;
        case 11602:
            return 0;
        case 11603:
            if (prm == 0) return 3;
            break;
        default:
            break;
    }
    return -1;
}

VECTOR3 PmiForPropellant(double propellant) {
    const double f = propellant / (kMainTankCapacity + kSecondTankCapacity);
    return kPmiEmpty * (1.0 - f) + kPmiFull * f;
}

bool ParseAnimationLine(const char* args, AnimationLine& out) {
    if (args == nullptr) return false;
    // strtol/strtof rather than sscanf: an out-of-range number must not be
    // undefined behaviour, it must simply fail the range checks below.
    char* end = nullptr;
    const long index = std::strtol(args, &end, 10);
    if (end == args) return false;
    const char* p = end;
    const long state = std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
    const float position = std::strtof(p, &end);
    if (end == p) return false;
    if (index < 0 || index > 1) return false;
    if (state < DEPLOYED || state > STOWING) return false;
    // Written so that a NaN position fails too.
    if (!(position >= 0.0f && position <= 1.0f)) return false;
    out = {static_cast<int>(index), static_cast<DeployState>(state), position};
    return true;
}

}  // namespace tank
