// The Brantovelmisar inline tank: a propellant tank with a docking port at
// each end, RCS, two solar wings, eight beacons and a small HUD, with the same
// launch and checkout modes as the core vessel.
#pragma once

#include <limits>

#include "enums.h"
#include "hostapi.h"
#include "launch_safety.h"
#include "scenario_text.h"
#include "tank_logic.h"

namespace tank {

constexpr int kBeaconCount = 8;
constexpr int kDeployableCount = 2;

// Host animation identifiers of the two wings, one table for the whole module
// (every tank's constructor rewrites it with the identifiers the host gave).
extern UINT animationIds[kDeployableCount];

class Brantovelmisar : public VESSEL3 {
public:
    Brantovelmisar(OBJHANDLE hVessel, int flightModel);
    ~Brantovelmisar() override = default;

    // Names of the host's callback table, in its order.
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    void clbkVisualCreated(VISHANDLE vis, int refcount) override;
    void clbkVisualDestroyed(VISHANDLE vis, int refcount) override;
    void clbkDockEvent(int dock, OBJHANDLE mate) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    int clbkGeneric(int msgid, int prm, void* context) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

private:
    // Pre-step stages, in the order they run.
    void StepDeployables(double dt);
    void UpdateLaunchMode(double dt);
    void UpdateCheckoutMode();
    void UpdateFreeFlight();

    void SetBeaconsActive(bool active);

    PROPELLANT_HANDLE mainTank = nullptr;
    PROPELLANT_HANDLE secondTank = nullptr;
    bool launchMode = false;
    bool checkoutMode = false;
    int pressureRiseCount = 0;
    int gLimitCount = 0;
    double lastStaticPressure;  // [Pa]; +infinity until clbkPostCreation
    // The PMI of the propellant load pmiLoad (NaN until one is worked out).
    double pmiLoad = std::numeric_limits<double>::quiet_NaN();
    VECTOR3 pmiOfLoad{0, 0, 0};
    DeployState deployState[kDeployableCount] = {DEPLOYED, DEPLOYED};
    double deployPosition[kDeployableCount] = {1.0, 1.0};  // 0 stowed .. 1 deployed
    HudPage hudPage = ENGINE_CONTROL;
    BEACONLIGHTSPEC beacons[kBeaconCount] = {};
    VISHANDLE visualHandle = nullptr;
    // Launch-mode orbit errors persist frame after frame; this keeps the log
    // to one line per change.
    shared::ErrorLogOnce orbitErrorLog;
    // Which lines a save writes (the host's optional filter, looked up once).
    const shared::SaveFilter saveFilter;
};

}  // namespace tank
