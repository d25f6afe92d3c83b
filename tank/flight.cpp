// The tank's frame: wing motion, then launch mode, checkout mode or free flight.
#include <cstdio>
#include <exception>

#include "brantovelmisar.h"
#include "deployables.h"
#include "launch_safety.h"

namespace tank {

void Brantovelmisar::clbkPreStep(double, double simdt, double) {
    // Errors stop at this boundary: their line is already in the log.
    try {
        StepDeployables(simdt);
        if (launchMode) {
            UpdateLaunchMode(simdt);
            return;
        }
        if (checkoutMode) {
            UpdateCheckoutMode();
            return;
        }
        UpdateFreeFlight();
    } catch (const shared::LaunchModeError&) {
    } catch (const std::exception& e) {
        char line[1024];
        std::snprintf(line, sizeof line, "%s: pre-step failed: %s", GetName(), e.what());
        oapiWriteLog(line);
    }
}

void Brantovelmisar::clbkPostStep(double, double, double) {}

void Brantovelmisar::StepDeployables(double dt) {
    for (int i = 0; i < kDeployableCount; ++i) {
        // A wing at rest has nothing to step: most frames both are.
        if (deployState[i] != DEPLOYING && deployState[i] != STOWING) continue;
        if (shared::StepDeployable(deployState[i], deployPosition[i], dt)) {
            SetAnimation(animationIds[i], deployPosition[i]);
        }
    }
}

void Brantovelmisar::UpdateLaunchMode(double dt) {
    // Wings held stowed; the host animation keeps whatever it showed last.
    for (int i = 0; i < kDeployableCount; ++i) {
        deployState[i] = STOWED;
        deployPosition[i] = 0.0;
    }
    if (shared::RunLaunchChecks(*this, gLimitCount, pressureRiseCount, lastStaticPressure, dt, orbitErrorLog)) {
        launchMode = false;
        checkoutMode = true;
    }
}

void Brantovelmisar::UpdateCheckoutMode() {
    if (shared::CheckoutDeployables(deployState, kDeployableCount)) {
        checkoutMode = false;
        hudPage = ENGINE_CONTROL;
        return;
    }
    SetBeaconsActive(true);
}

void Brantovelmisar::UpdateFreeFlight() {
    if (GetDynPressure() >= shared::kDynPressureLimit) {
        shared::SelfDestruct(*this, shared::kDynPressureReason);
        return;
    }
    // Set only when it differs: a tank at rest has nothing to tell the host,
    // and its load's PMI is the one worked out before.
    const double load = GetPropellantMass(mainTank) + GetPropellantMass(secondTank);
    if (!(load == pmiLoad)) {
        pmiLoad = load;
        pmiOfLoad = PmiForPropellant(load);
    }
    const VECTOR3& pmi = pmiOfLoad;
    VECTOR3 now;
    GetPMI(now);
    if (pmi.x != now.x || pmi.y != now.y || pmi.z != now.z) SetPMI(pmi);
}

void Brantovelmisar::SetBeaconsActive(bool active) {
    for (BEACONLIGHTSPEC& b : beacons) b.active = active;
}

}  // namespace tank
