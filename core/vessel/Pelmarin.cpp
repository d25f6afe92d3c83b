// Construction, destruction and the frame cycle of the Pelmarin vessel.
#include <array>

#include "Pelmarin.h"

#include "boundary.h"

using pelmarin::AtBoundary;

namespace {

// The mesh groups the three deployables' rotations turn.
const UINT kWing1Groups[3] = {25, 17, 13};
const UINT kWing2Groups[3] = {24, 16, 14};
const UINT kThirdGroups[1] = {27};

// Each rotation is a quarter turn, the third in the negative sense. The transforms keep pointers
// to their group arrays, which is why those arrays have static lifetime.
std::array<MGROUP_ROTATE, 3> DeployRotations() {
    return {
        MGROUP_ROTATE(0, kWing1Groups, 3, {3.19, -3.19, 13.3}, {-0.707107, -0.707107, 0},
                      static_cast<float>(3.141592653589793 / 2.0)),
        MGROUP_ROTATE(0, kWing2Groups, 3, {-3.19, 3.19, 13.3}, {0.707107, 0.707107, 0},
                      static_cast<float>(3.141592653589793 / 2.0)),
        MGROUP_ROTATE(0, kThirdGroups, 1, {3.273904, 3.273904, 6.265}, {-0.707107, 0.707107, 0},
                      static_cast<float>(-3.141592653589793 / 2.0)),
    };
}

}  // namespace

Pelmarin::Pelmarin(OBJHANDLE hVessel, int flightmodel)
    : VESSEL3(hVessel, flightmodel), deployRotations(DeployRotations()) {
    // The animation components take the addresses of deployRotations' elements, so the array is
    // filled in the initializer list first and must not move afterwards.
    for (int i = 0; i < 3; ++i) {
        body.deployAnimations[i] = CreateAnimation(1.0);
        AddAnimationComponent(body.deployAnimations[i], 0.0, 1.0, &deployRotations[i]);
    }
    body.cogFull = GetCOG_elev();
}

void Pelmarin::clbkPreStep(double, double simdt, double mjd) {
    using namespace pelmarin;
    // A return inside this lambda ends the remaining stages of the frame. The stages above the
    // mode checks, among them the timed commands and deployables, therefore still run in launch
    // and checkout mode.
    AtBoundary([&] {
        stepMjd = mjd;
        SetDeferredExecutorBurn();
        RunDueTimedCommand(mjd);
        UpdateDeployables(*this, body, simdt);
        if (safety.launchMode) {
            UpdateLaunchMode(*this, safety, body, simdt);  // ends the frame
            return;
        }
        if (safety.checkoutMode) {
            UpdateCheckoutMode(safety, body, hudPage);  // ends the frame
            return;
        }
        // A flagged change short-circuits the membership test, which is needed only to notice
        // changes that raised no flag.
        if (stackState.stackChanged || StackMembershipChanged(*this, stackState)) {
            // Cleared before the rebuild, so this line cannot wipe a flag raised while the rebuild
            // runs.
            stackState.stackChanged = false;
            RecomputeStack();
        }
        if (CheckDynamicPressure(*this)) return;
        UpdateGlow(*this, body, engines);
        // Nothing in the pre-step draws on the main tank: read once for the
        // mass properties and the reactors.
        const double mainTankMass = GetPropellantMass(body.mainTank);
        UpdateMassProperties(*this, body, mainTankMass);
        UpdateBurnExecutor(mjd);
        if (TargetBurnUnderway()) UpdateTargetBurn(mjd, simdt);
        StartBurnIfRequested(*this, engines, stackState);
        UpdateUllage(*this, engines, simdt);
        FrameRates rates;
        // The target burn's attitude takes precedence. When it holds one, the reference stage is
        // skipped and rates reaches the autopilot as constructed; when it holds none, the usual
        // reference applies.
        if (!(TargetBurnUnderway() && HoldTargetBurnAttitude())) UpdateAttitudeReference(*this, executorBurn, celestialBodies.get(), autopilot, &rates);
        UpdateAutopilot(*this, autopilot, engines, stackState, rcs, simdt, &rates);
        UpdateReactors(*this, engines, mainTankMass, simdt);
    });
}

void Pelmarin::clbkPostStep(double, double simdt, double mjd) {
    using namespace pelmarin;
    AtBoundary([&] {
        stepMjd = mjd;
        // In launch and checkout mode the date is still kept up, but mission time, power, thermal
        // and burn stages stand still.
        if (safety.launchMode || safety.checkoutMode) return;
        body.missionTime += simdt;
        UpdateSolarInput(*this, *celestialBodies, electrical);
        UpdatePower(*this, body, electrical, simdt);
        UpdateThermal(*this, body, electrical, thermal, simdt);
        // Gated once: a state change inside the burn monitor (a shutdown, a
        // meltdown) still lets this step's drawdown run.
        if (EnginesThrusting(engines.engineState)) {
            // The monitor leaves the main tank as it found it.
            const double mainTankMass = GetPropellantMass(body.mainTank);
            UpdateBurnMonitor(*this, engines, stackState, mainTankMass, simdt);
            DrawDownPropellant(*this, stackState, body.mainTank, mainTankMass, GetPropellantMaxMass(body.mainTank));
        }
        // Outside the thrust gate, so a target burn is still monitored in a step where the engines
        // give no thrust.
        if (TargetBurnUnderway()) MonitorTargetBurn(simdt);
    });
}

int Pelmarin::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    // Declared outside the lambda so that an error leaves the default: the assignment never
    // happens and the host gets 0, a key not consumed.
    int result = 0;
    AtBoundary([&] { result = ConsumeKey(key, down, kstate); });
    return result;
}

int Pelmarin::clbkGeneric(int msgid, int prm, void* context) {
    int result = 0;
    AtBoundary([&] { result = AnswerGeneric(msgid, prm, context); });
    return result;
}

bool Pelmarin::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    // Stays false when drawing raises, even if part of the page was already drawn.
    bool result = false;
    AtBoundary([&] { result = DrawHudPage(mode, hps, skp); });
    return result;
}
