// The vessel's flight-safety stages: launch mode, checkout mode, the
// dynamic-pressure limit and the self-destruct, wired from the launch-mode
// safety both vessels share to the host.
#include "Pelmarin.h"
#include "deployables.h"
#include "launch_safety.h"

void Pelmarin::UpdateLaunchMode(double dt) {
    for (int i = 0; i < 3; ++i) {
        body.deployState[i] = STOWING;
        body.deployPosition[i] = 0.0;
    }
    if (shared::RunLaunchChecks(*this, safety.gLimitCount, safety.pressureRiseCount, safety.lastStaticPressure, dt, safety.launchErrorLog)) {
        safety.launchMode = false;
        safety.checkoutMode = true;
    }
}

void Pelmarin::UpdateCheckoutMode() {
    if (shared::CheckoutDeployables(body.deployState, 3)) {
        safety.checkoutMode = false;
        hudPage = ENGINE_CONTROL;
        return;
    }
    SetBeaconsActive(true);
}

bool Pelmarin::CheckDynamicPressure() {
    if (!(GetDynPressure() >= shared::kDynPressureLimit)) return false;
    SelfDestruct(shared::kDynPressureReason);
    return true;
}

void Pelmarin::SelfDestruct(const char* reason) { shared::SelfDestruct(*this, reason); }
