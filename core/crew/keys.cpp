/*
 * Turns one key event into at most one KeyCommand and changes no state itself, so the result
 * depends on the arguments alone. DecodeKey first turns away events that must not be consumed,
 * then picks one of three tables by modifier. No table falls back on another: Ctrl-C gives NONE,
 * although Alt-C opens a box. Inside a table the order of the tests is the priority, and a key
 * that matches nothing returns a default KeyCommand, whose effect is NONE.
 */
#include "keys.h"

namespace crew {

namespace {

KeyCommand Effect(KeyEffect e, int index = 0, double amount = 0.0) {
    KeyCommand k;
    k.effect = e;
    k.index = index;
    k.amount = amount;
    return k;
}

KeyCommand Gimbal(double pitch, double yaw) {
    KeyCommand k;
    k.effect = KeyEffect::STEP_GIMBALS;
    k.pitch = pitch;
    k.yaw = yaw;
    return k;
}

KeyCommand PlainKey(DWORD key, const KeyContext& c) {
    if (key == OAPI_KEY_K) return Effect(KeyEffect::TOGGLE_DEPLOYABLES);
    // An active DAP claims the arrow keys even while the engines thrust: the return in default
    // keeps every key from reaching the gimbal steps below. One press of Down adds 0.001 deg/s to
    // axis 0.
    if (c.dapActive) {
        switch (key) {
            case OAPI_KEY_DOWN: return Effect(KeyEffect::ADJUST_RATE, 0, +kRateStep);
            case OAPI_KEY_UP: return Effect(KeyEffect::ADJUST_RATE, 0, -kRateStep);
            case OAPI_KEY_LEFT: return Effect(KeyEffect::ADJUST_RATE, 1, +kRateStep);
            case OAPI_KEY_RIGHT: return Effect(KeyEffect::ADJUST_RATE, 1, -kRateStep);
            case OAPI_KEY_INSERT: return Effect(KeyEffect::ADJUST_RATE, 2, -kRateStep);
            case OAPI_KEY_DELETE: return Effect(KeyEffect::ADJUST_RATE, 2, +kRateStep);
            default: return {};
        }
    }
    if (EnginesThrusting(c.engineState)) {
        switch (key) {
            case OAPI_KEY_DOWN: return Gimbal(+kGimbalStep, 0.0);
            case OAPI_KEY_UP: return Gimbal(-kGimbalStep, 0.0);
            case OAPI_KEY_LEFT: return Gimbal(0.0, -kGimbalStep);
            case OAPI_KEY_RIGHT: return Gimbal(0.0, +kGimbalStep);
            default: return {};
        }
    }
    return {};
}

KeyCommand AltKey(DWORD key, const KeyContext& c) {
    // With the engines in any state but OFF, Alt-M matches nothing further down either and ends as
    // NONE.
    if (key == OAPI_KEY_M && c.engineState == OFF) return Effect(KeyEffect::OPEN_DV_BOX);
    if (key == OAPI_KEY_C) return Effect(KeyEffect::OPEN_COMMAND_BOX);
    if (key == OAPI_KEY_S) return Effect(KeyEffect::TOGGLE_SUN_TRACKING);
    // One key both ways: it ends point tracking when that is on, and otherwise asks for a new
    // aimpoint.
    if (key == OAPI_KEY_P) return Effect(c.trackPoint ? KeyEffect::CLEAR_POINT_TRACKING : KeyEffect::OPEN_RADEC_BOX);
    if (EnginesThrusting(c.engineState)) {
        switch (key) {
            case OAPI_KEY_1: return Effect(KeyEffect::TOGGLE_TVC, 0);
            case OAPI_KEY_2: return Effect(KeyEffect::TOGGLE_TVC, 1);
            case OAPI_KEY_3: return Effect(KeyEffect::TOGGLE_TVC, 2);
            case OAPI_KEY_8: return Effect(KeyEffect::DESELECT_TVC);
            case OAPI_KEY_0: return Effect(KeyEffect::RESET_TVC);
            case OAPI_KEY_4: return Effect(KeyEffect::CANT_ENGINES, 0, -90.0);
            case OAPI_KEY_5: return Effect(KeyEffect::CANT_ENGINES, 0, +90.0);
            // Leaves the switch instead of returning, so that Alt-L below still works while the
            // engines thrust.
            default: break;
        }
    }
    if (key == OAPI_KEY_L) return Effect(KeyEffect::SWITCH_AUTOPILOT);
    return {};
}

KeyCommand CtrlKey(DWORD key, const KeyContext& c) {
    if (key == OAPI_KEY_K) return Effect(KeyEffect::REQUEST_SHUTDOWN);
    if (key == OAPI_KEY_Y) return Effect(KeyEffect::NEXT_PAGE);
    // The digits count only with the DAP active; shutdown and paging are tested above so that they
    // work without it.
    if (c.dapActive) {
        if (key == OAPI_KEY_1) return Effect(KeyEffect::TOGGLE_DAP_CHANNEL, 0);
        if (key == OAPI_KEY_2) return Effect(KeyEffect::TOGGLE_DAP_CHANNEL, 1);
        if (key == OAPI_KEY_3) return Effect(KeyEffect::TOGGLE_DAP_CHANNEL, 2);
    }
    return {};
}

}  // namespace

KeyCommand DecodeKey(DWORD key, bool down, const char* kstate, const KeyContext& c) {
    if (c.launchMode || c.checkoutMode) return {};
    // The null test has to come before the modifier macros, which read kstate.
    if (!down || kstate == nullptr) return {};
    if (KEYMOD_CONTROL(kstate)) return CtrlKey(key, c);
    if (KEYMOD_ALT(kstate)) return AltKey(key, c);
    return PlainKey(key, c);
}

HudPage NextPage(HudPage page) {
    switch (page) {
        case ENGINE_CONTROL: return DAP_CONFIG;
        case DAP_CONFIG: return POWER_CONTROL;
        default: return ENGINE_CONTROL;
    }
}

}  // namespace crew
