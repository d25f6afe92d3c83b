// The vessel's flight-safety stages: launch mode, checkout mode, the
// dynamic-pressure limit and the self-destruct, wired from core/safety and the
// shared ascent criteria to the host.
#include "Pelmarin.h"
#include "launch_safety.h"
#include "safety/launch_mode.h"
#include "safety/safety_error.h"

void Pelmarin::UpdateLaunchMode(double dt) {
    for (int i = 0; i < 3; ++i) {
        deployState[i] = STOWING;
        deployPosition[i] = 0.0;
    }
    // Safed: whatever level anyone set is taken back before the physics step.
    const UINT n = GetThrusterCount();
    for (UINT i = 0; i < n; ++i) {
        THRUSTER_HANDLE th = GetThrusterHandleByIndex(i);
        if (th != nullptr && GetThrusterLevel(th) > 0.0) SetThrusterLevel(th, 0.0);
    }
    const safety::LaunchVerdict verdict =
        safety::EvaluateLaunchStep(gLimitCount, pressureRiseCount, lastStaticPressure, shared::ProperAccelerationG(*this),
                                   GetAtmPressure(), dt, safety::ReadEarthOrbit(*this));
    // A destruct request does not end the step: the vessel goes at the end of the frame.
    if (verdict.gLimitExceeded) SelfDestruct(safety::kGLimitReason);
    if (verdict.pressureIncreased) SelfDestruct(safety::kPressureReason);
    switch (verdict.orbit) {
    case safety::OrbitVerdict::NO_EARTH:
        safety::RaiseSafetyError(lastSafetyErrorLine, safety::kNoEarthLog, safety::kNoEarthMessage);
    case safety::OrbitVerdict::NOT_EARTH_ORBIT:
        safety::RaiseSafetyError(lastSafetyErrorLine, safety::kNotEarthOrbitLog, safety::kNotEarthOrbitMessage);
    case safety::OrbitVerdict::PARKED:
        launchMode = false;
        checkoutMode = true;
        break;
    case safety::OrbitVerdict::NOT_PARKED:
        break;
    }
    lastSafetyErrorLine = nullptr;
}

void Pelmarin::UpdateCheckoutMode() {
    if (deployState[0] == DEPLOYED && deployState[1] == DEPLOYED) {
        checkoutMode = false;
        hudPage = ENGINE_CONTROL;
        return;
    }
    for (DeployState& s : deployState) s = DEPLOYING;
    SetBeaconsActive(true);
}

bool Pelmarin::CheckDynamicPressure() {
    if (!(GetDynPressure() >= shared::kDynPressureLimit)) return false;
    SelfDestruct(safety::kDynPressureReason);
    return true;
}

void Pelmarin::SelfDestruct(const char* reason) { shared::SelfDestruct(*this, reason); }
