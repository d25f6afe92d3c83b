// Motion of a deployable part (solar wing and the like), shared by both vessels.
#pragma once

#include "enums.h"

namespace shared {

constexpr double kDeploySpeed = 0.1;  // [1/s]: a full deployment takes 10 s

// One pre-step of a deployable. Only DEPLOYING and STOWING parts move; the state
// changes in the first step that starts with the position at its end, so it
// trails the position by one frame. Returns true when the part was in motion
// (the caller then sets the host animation to the position).
bool StepDeployable(DeployState& state, double& position, double dt);

// One checkout-mode step over a vessel's deployables: true when parts 0 and
// 1 are both DEPLOYED (checkout ends; the others are not waited for);
// otherwise every part is set DEPLOYING.
bool CheckoutDeployables(DeployState* states, int count);

// A four-character text such as "1O2O": "1", the code of part 0, "2", the code
// of part 1 (O deployed, X stowed, o deploying, x stowing, ? anything else).
void DeploymentText(DeployState first, DeployState second, char out[5]);

}  // namespace shared
