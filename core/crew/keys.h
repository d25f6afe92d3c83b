// The key table of the core vessel: which effect a buffered key event has,
// from the key, its modifiers and the few vessel states the table tests. The
// vessel applies the effect (core/vessel/key_stages.cpp).
#pragma once

#include "enums.h"
#include "hostapi.h"

namespace crew {

enum class KeyEffect {
    NONE,                  // not consumed
    TOGGLE_DEPLOYABLES,    // stowed parts deploy, deployed parts stow
    ADJUST_RATE,           // commanded rate of axis `index` += `amount` [deg/s]
    STEP_GIMBALS,          // selected engines' gimbals += (`pitch`, `yaw`) [deg]
    OPEN_DV_BOX,           // "Enter commanded dV (in m/s)"
    OPEN_COMMAND_BOX,      // "Enter configuration parameter"
    TOGGLE_SUN_TRACKING,
    CLEAR_POINT_TRACKING,
    OPEN_RADEC_BOX,        // "Enter right ascension and declination of aimpoint"
    TOGGLE_TVC,            // tvcSelected of engine `index`
    DESELECT_TVC,          // all three cleared
    RESET_TVC,             // all three cleared and straightened
    CANT_ENGINES,          // amplitude 0.01, phase `amount` [deg]
    SWITCH_AUTOPILOT,
    REQUEST_SHUTDOWN,
    NEXT_PAGE,
    TOGGLE_DAP_CHANNEL,    // channel `index`: pitch, yaw, roll
};

struct KeyCommand {
    KeyEffect effect = KeyEffect::NONE;
    int index = 0;
    double amount = 0.0;
    double pitch = 0.0, yaw = 0.0;
};

// The vessel states the table looks at.
struct KeyContext {
    bool launchMode = false;
    bool checkoutMode = false;
    bool dapActive = false;
    bool trackPoint = false;
    EngineState engineState = OFF;
};

constexpr double kRateStep = 0.001;    // [deg/s] per press
constexpr double kGimbalStep = 0.1;    // [deg] per press
constexpr double kCantAmplitude = 0.01;
constexpr int kDvBoxWidth = 20;
constexpr int kCommandBoxWidth = 90;
constexpr int kRaDecBoxWidth = 90;
constexpr const char* kDvBoxTitle = "Enter commanded dV (in m/s)";
constexpr const char* kCommandBoxTitle = "Enter configuration parameter";
constexpr const char* kRaDecBoxTitle = "Enter right ascension and declination of aimpoint";

// The effect of one key event. In launch or checkout mode, and on a release,
// nothing is consumed. Ctrl (left or right) selects the Ctrl table whatever
// Alt does; else Alt (left or right) the Alt table; else the plain table.
// kstate is the host's 256-entry key-state array.
KeyCommand DecodeKey(DWORD key, bool down, const char* kstate, const KeyContext& c);

// Ctrl-Y: ENGINE_CONTROL -> DAP_CONFIG -> POWER_CONTROL -> ENGINE_CONTROL;
// any other page becomes ENGINE_CONTROL.
HudPage NextPage(HudPage page);

}  // namespace crew
