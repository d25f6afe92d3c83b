// What the vessel asks of the frame about to be flown. The pre-step lowers the
// host's time acceleration while the autopilot is on or the engines run, but a
// frame's length is fixed before its pre-step: a host that asks here first
// flies that very frame at the cap, and ends a frame at the moment a stage is
// due rather than flying past it. The caps are the ones the stages set; the
// calls that set them stay, so a host that never asks flies as before.
#include <cmath>

#include "Pelmarin.h"
#include "propulsion/burn.h"
#include "propulsion/reactor.h"
#include "vessel_constants.h"

namespace {

using pelmarin::kSecondsPerDay;

void Lower(double& x, double to) {
    if (to < x) x = to;
}

}  // namespace

void Pelmarin::FrameLimits(double& maxAcceleration, double& wakeIn) const {
    // The date comes with the step callbacks: before the first step it is not
    // known, and what waits for a date wakes at once (one base step).
    const bool dateKnown = stepMjd != 0.0;
    const double mjd = stepMjd;
    // Timed commands run first in every pre-step, launch and checkout modes
    // too. What a due one will do is not known before it runs: woken at once,
    // its frame lasts one base step, and the next is sized from what it did.
    if (!timedCommands.empty()) {
        Lower(wakeIn, dateKnown ? std::max(0.0, (timedCommands.front().time - mjd) * kSecondsPerDay) : 0.0);
    }
    // In these modes the pre-step ends before any stage that sets a cap.
    if (safety.launchMode || safety.checkoutMode) return;
    if (dateKnown) {
        ExecutorFrameLimits(mjd, maxAcceleration, wakeIn);
        TargetFrameLimits(mjd, maxAcceleration, wakeIn);
    } else if (executorBurn.direction != attitude::OrbitalDirection::NONE ||
               deferredBurn.direction != attitude::OrbitalDirection::NONE) {
        Lower(wakeIn, 0.0);
    }
    // A tracking mode switches the autopilot on in the attitude stage, ahead of
    // the autopilot's own stage.
    const attitude::Autopilot& a = autopilot;
    const bool piloted = a.dapActive || a.trackSun || a.trackPoint || a.orbitalHold != attitude::OrbitalDirection::NONE;
    if (piloted) Lower(maxAcceleration, pelmarin::kAutopilotTimeAccelerationCap);
    // The engines thrust in this frame when they run already, when the ullage
    // may end in it (it ignites in the step its timer runs out, and the
    // reactors then run the whole frame), or when a burn asked for begins it.
    const bool thrustComing =
        EnginesThrusting(engines.engineState) || engines.engineState == ULLAGE_BURN ||
        (engines.engineState == OFF && propulsion::BurnRequested(GetThrusterGroupLevel(THGROUP_MAIN), engines.engineState, engines.xenonLevel));
    if (thrustComing) Lower(maxAcceleration, propulsion::kRunningTimeAccelerationCap);
}
