/*
 * Parts move by a clamped step added to or taken from a stored position, with the state choosing
 * the direction; CheckoutDeployables only rewrites states, so the motion comes from StepDeployable
 * calls.
 */
#include "deployables.h"

namespace shared {

bool StepDeployable(DeployState& state, double& position, double dt) {
    const double step = kDeploySpeed * dt;
    if (state == STOWING) {
        if (position <= 0.0) {
            state = STOWED;
        } else {
            // The clamp makes the end exact: at dt 0.5 the step is 0.05, so 0.03 becomes 0, and
            // the next call sets STOWED.
            position = position - step < 0.0 ? 0.0 : position - step;
        }
        return true;
    }
    if (state == DEPLOYING) {
        if (position >= 1.0) {
            state = DEPLOYED;
        } else {
            position = position + step > 1.0 ? 1.0 : position + step;
        }
        return true;
    }
    return false;
}

bool CheckoutDeployables(DeployState* states, int count) {
    // Parts 0 and 1 are read whatever count is, so the array needs at least two entries.
    if (states[0] == DEPLOYED && states[1] == DEPLOYED) return true;
    for (int i = 0; i < count; ++i) states[i] = DEPLOYING;
    return false;
}

static char StateCode(DeployState s) {
    switch (s) {
        case DEPLOYED: return 'O';
        case STOWED: return 'X';
        case DEPLOYING: return 'o';
        case STOWING: return 'x';
    }
    return '?';
}

void DeploymentText(DeployState first, DeployState second, char out[5]) {
    out[0] = '1';
    out[1] = StateCode(first);
    out[2] = '2';
    out[3] = StateCode(second);
    out[4] = '\0';
}

}  // namespace shared
