// The vessel's flight-safety stages: launch mode, checkout mode and the
// dynamic-pressure limit, wired from the launch-mode safety both vessels
// share to the host.
#include "deployables.h"
#include "launch_safety.h"
#include "stages.h"

namespace pelmarin {

void UpdateLaunchMode(VESSEL& host, shared::LaunchState& s, Body& body, double dt) {
    for (int i = 0; i < 3; ++i) {
        body.deployState[i] = STOWING;
        body.deployPosition[i] = 0.0;
    }
    if (shared::RunLaunchChecks(host, s.gLimitCount, s.pressureRiseCount, s.lastStaticPressure, dt,
                                s.launchErrorLog)) {
        s.launchMode = false;
        s.checkoutMode = true;
    }
}

void UpdateCheckoutMode(shared::LaunchState& s, Body& body, HudPage& page) {
    if (shared::CheckoutDeployables(body.deployState, 3)) {
        s.checkoutMode = false;
        page = ENGINE_CONTROL;
        return;
    }
    SetBeaconsActive(body, true);
}

bool CheckDynamicPressure(VESSEL& host) {
    if (!(host.GetDynPressure() >= shared::kDynPressureLimit)) return false;
    shared::SelfDestruct(host, shared::kDynPressureReason);
    return true;
}

}  // namespace pelmarin
