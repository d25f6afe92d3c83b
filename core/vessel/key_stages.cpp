// The vessel's keyboard: the key table's effect applied to the vessel, and the
// three input boxes the keys open.
#include "Pelmarin.h"
#include "stages.h"
#include "crew/keys.h"

// Applies one keyboard event to the vessel. The safety, autopilot and engine state is first copied
// into a context, from which crew::DecodeKey picks an effect with its index, amount or angles. The
// switch then carries that effect out, either directly on the vessel's state or through the
// attitude and engine functions. A key that decodes to NONE returns 0 and changes nothing here.
int Pelmarin::ConsumeKey(DWORD key, bool down, char* kstate) {
    crew::KeyContext context;
    context.launchMode = safety.launchMode;
    context.checkoutMode = safety.checkoutMode;
    context.dapActive = autopilot.dapActive;
    // Alt-P ends an orbital-frame hold as it ends point tracking.
    context.trackPoint = autopilot.trackPoint || autopilot.orbitalHold != attitude::OrbitalDirection::NONE;
    context.engineState = engines.engineState;
    const crew::KeyCommand k = crew::DecodeKey(key, down, kstate, context);

    switch (k.effect) {
        case crew::KeyEffect::NONE:
            return 0;
        case crew::KeyEffect::TOGGLE_DEPLOYABLES:
            // An element in any state but STOWED or DEPLOYED is left alone, so a press in
            // mid-travel does not reverse it.
            for (DeployState& s : body.deployState) {
                if (s == STOWED) s = DEPLOYING;
                else if (s == DEPLOYED) s = STOWING;
            }
            break;
        // Index 0 is x, 1 is y and anything else z; amounts add up over repeated presses.
        case crew::KeyEffect::ADJUST_RATE:
            (k.index == 0 ? autopilot.commandedRates.x : k.index == 1 ? autopilot.commandedRates.y : autopilot.commandedRates.z) += k.amount;
            break;
        case crew::KeyEffect::STEP_GIMBALS:
            // Steps start from the stored angles. A refused pair straightens the engine but leaves
            // those angles, so the next press steps from the last accepted pair.
            for (int i = 0; i < 3; ++i) {
                if (engines.tvcSelected[i]) pelmarin::SetEngineGimbal(*this, engines, i, engines.tvcPitch[i] + k.pitch, engines.tvcYaw[i] + k.yaw);
            }
            break;
        case crew::KeyEffect::OPEN_DV_BOX:
            // The box hands this pointer back as a void*, which PlanBurnBox casts to Pelmarin.
            oapiOpenInputBox(crew::kDvBoxTitle, pelmarin::PlanBurnBox, nullptr, crew::kDvBoxWidth, this);
            break;
        case crew::KeyEffect::OPEN_COMMAND_BOX:
            oapiOpenInputBox(crew::kCommandBoxTitle, CommandBox, nullptr, crew::kCommandBoxWidth, this);
            break;
        case crew::KeyEffect::TOGGLE_SUN_TRACKING:
            attitude::SetSunTracking(autopilot, !autopilot.trackSun);
            break;
        case crew::KeyEffect::CLEAR_POINT_TRACKING:
            attitude::ClearPointTracking(autopilot);
            break;
        case crew::KeyEffect::OPEN_RADEC_BOX:
            oapiOpenInputBox(crew::kRaDecBoxTitle, pelmarin::TrackRaDecBox, nullptr, crew::kRaDecBoxWidth, this);
            break;
        case crew::KeyEffect::TOGGLE_TVC:
            engines.tvcSelected[k.index] = !engines.tvcSelected[k.index];
            break;
        case crew::KeyEffect::DESELECT_TVC:
            // Deselecting keeps the angles; only RESET_TVC also zeroes them.
            for (bool& s : engines.tvcSelected) s = false;
            break;
        case crew::KeyEffect::RESET_TVC:
            for (int i = 0; i < 3; ++i) {
                engines.tvcSelected[i] = false;
                pelmarin::SetEngineGimbal(*this, engines, i, 0.0, 0.0);
            }
            break;
        case crew::KeyEffect::CANT_ENGINES:
            // Here the amount is the phase in degrees, and all three engines are canted whatever
            // the selection.
            pelmarin::CantEngines(*this, engines, crew::kCantAmplitude, k.amount);
            break;
        case crew::KeyEffect::SWITCH_AUTOPILOT:
            SwitchAutopilot();
            break;
        case crew::KeyEffect::REQUEST_SHUTDOWN:
            // The reply text is dropped; a shutdown that begins is still logged inside.
            RequestShutdown();
            break;
        case crew::KeyEffect::NEXT_PAGE:
            hudPage = crew::NextPage(hudPage);
            break;
        case crew::KeyEffect::TOGGLE_DAP_CHANNEL:
            autopilot.dapChannels[k.index] = !autopilot.dapChannels[k.index];
            break;
    }
    // Reached even when the action itself was refused, such as a gimbal step out of range.
    return 1;
}
