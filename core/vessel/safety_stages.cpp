// The vessel's flight-safety stages: launch mode, checkout mode, the
// dynamic-pressure limit and the self-destruct, wired from the launch-mode
// safety both vessels share to the host.
#include "Pelmarin.h"
#include "deployables.h"
#include "launch_safety.h"

void Pelmarin::UpdateLaunchMode(double dt) {
    for (int i = 0; i < 3; ++i) {
        deployState[i] = STOWING;
        deployPosition[i] = 0.0;
    }
    if (shared::RunLaunchChecks(*this, gLimitCount, pressureRiseCount, lastStaticPressure, dt, launchErrorLog)) {
        launchMode = false;
        checkoutMode = true;
    }
}

void Pelmarin::UpdateCheckoutMode() {
    if (shared::CheckoutDeployables(deployState, 3)) {
        checkoutMode = false;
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
